// NES 2.0 submappers that choose a variant of a board: one row per
// variant and, where it shows the difference, the iNES behaviour beside it.
// Boards: Sunsoft4Ines68Init Latch78HolyDiverInit Cnrom185Init Mmc3InesHardWiredInit Mmc3InesNecInit
// Mmc3InesAccInit.
#include "core/boards/families.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/hooks.h"
#include "core/nes20.h"
#include "core/ppu/ppu.h"
#include "tests/boards/bank_table.h"

namespace {

void SetSubmapper(int submapper) {
  ines_nes2 = Nes2Info{};
  ines_nes2.present = true;
  ines_nes2.submapper = submapper;
}
// Old-style number N under an NES 2.0 header with submapper S.
template <int N, int S>
void OldStyleSub(CartInfo* info) {
  CartSetupMirroring(0, false, nullptr);  // the header's horizontal arrangement
  BankTableSelectOldStyle(N, info);
  SetSubmapper(S);
}
// Number N with submapper S given before the board is chosen, as the loader
// has it (the submappers that rename N take effect in the choice).
template <int N, int S>
void Renamed(CartInfo* info) {
  SetSubmapper(S);
  BankTableSelectOldStyle(N, info);
}
// The header's vertical arrangement, then the MMC3 of 4.2.
void Mmc3HardWiredVertical(CartInfo* info) {
  info->mirroring = 1;
  Mmc3InesHardWiredInit(info);
}
template <int S>
void Cnrom185Sub(CartInfo* info) {
  SetSubmapper(S);
  Cnrom185Init(info);
}

// clang-format off
#define CHR_OFF {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}

const BankCase kSubmappers[] = {
    // VRC4a answers A1/A2 only; the iNES form takes A6 for A1 as well.
    {"vrc4a_ignores_a6", OldStyleSub<21, 1>, {{0xB040, 2}}, {kAny, kAny, kAny, kAny}, {2, 1, 2, 3, 4, 5, 6, 7}},
    {"ines21_takes_a6", OldStyle<21>, {{0xB040, 2}}, {kAny, kAny, kAny, kAny}, {32, 1, 2, 3, 4, 5, 6, 7}},
    {"vrc4c_a6_a7", OldStyleSub<21, 2>, {{0xB040, 1}, {0xB080, 3}}, {kAny, kAny, kAny, kAny},
     {16, 3, 2, 3, 4, 5, 6, 7}},
    {"vrc4e_a2_a3", OldStyleSub<23, 2>, {{0xB004, 1}, {0xB001, 5}}, {kAny, kAny, kAny, kAny},
     {21, 1, 2, 3, 4, 5, 6, 7}},
    // VRC2b: VRC2 registers whose CHR banks are whole 1 KiB ones.
    {"vrc2b_whole_chr_banks", OldStyleSub<23, 3>, {{0xB000, 4}}, {kAny, kAny, kAny, kAny},
     {4, 1, 2, 3, 4, 5, 6, 7}},
    {"vrc4d_a3_a2", OldStyleSub<25, 2>, {{0xC008, 1}}, {kAny, kAny, kAny, kAny}, {0, 1, 16, 3, 4, 5, 6, 7}},
    // 4.2: $A000 leaves the header's arrangement.
    {"mmc3_hard_wired", Mmc3HardWiredVertical, {{0xA000, 1}}, PRG_DEFAULT, CHR_ANY, NT_VERTICAL},
    {"mmc3_mirroring_register", Mmc3InesInit, {{0xA000, 1}}, PRG_DEFAULT, CHR_ANY, NT_HORIZONTAL},
    // 16.4 FCG registers at $6000-$7FFF only, 16.5 LZ93D50 ones at $8000-$FFFF only.
    {"m16_fcg_only", OldStyleSub<16, 4>, {{0x6008, 3}, {0x8008, 5}}, {6, 7, 126, 127}, CHR_ANY},
    {"m16_lz93d50_only", OldStyleSub<16, 5>, {{0x6008, 3}, {0x8008, 5}}, {10, 11, 126, 127}, CHR_ANY},
    {"m16_both", OldStyle<16>, {{0x8008, 5}, {0x6008, 3}}, {6, 7, 126, 127}, CHR_ANY},
    // 16.1 runs as 16.5; 16.3 is 153, whose $8000 bit 0 is the outer 256 KiB half.
    {"m16_sub1_lz93d50_only", Renamed<16, 1>, {{0x6008, 3}, {0x8008, 5}}, {10, 11, 126, 127}, CHR_ANY},
    {"m16_sub3_is_153", Renamed<16, 3>, {{0x8000, 1}, {0x8008, 2}}, {36, 37, 62, 63}, CHR_ANY},
    {"m16_sub0_not_153", OldStyle<16>, {{0x8000, 1}, {0x8008, 2}}, {4, 5, 126, 127}, CHR_ANY},
    // 32.1: one-screen B, no mode register.
    {"m32_major_league", OldStyleSub<32, 1>, {{0x9000, 2}, {0x8000, 5}}, {5, kAny, 126, 127}, CHR_ANY, NT_SCREEN_B},
    {"m32_mode_register", OldStyle<32>, {{0x9000, 2}, {0x8000, 5}}, {126, kAny, 5, 127}, CHR_ANY},
    // 34.1 NINA-001 ignores ROM-space writes, 34.2 BNROM the $7FFD-$7FFF ones.
    {"m34_nina_register", OldStyleSub<34, 1>, {{0x7FFD, 2}, {0x8000, 3}}, {8, 9, 10, 11}, CHR_ANY},
    {"m34_bnrom_latch", OldStyleSub<34, 2>, {{0x8000, 1}, {0x7FFD, 2}}, {4, 5, 6, 7}, CHR_ANY},
    // 71: only submapper 1 (Fire Hawk) has the one-screen register.
    {"m71_hard_wired", OldStyleSub<71, 0>, {{0x9000, 0x10}}, {kAny, kAny, kAny, kAny}, CHR_ANY, NT_HORIZONTAL},
    {"m71_fire_hawk", OldStyleSub<71, 1>, {{0x9000, 0x10}}, {kAny, kAny, kAny, kAny}, CHR_ANY, NT_SCREEN_B},
    // 78.3 Holy Diver: latch bit 3 horizontal / vertical.
    {"m78_holy_diver_v", Latch78HolyDiverInit, {{0x8000, 0x0A}}, {4, 5, 126, 127}, CHR_DEFAULT, NT_VERTICAL},
    {"m78_holy_diver_h", Latch78HolyDiverInit, {{0x8000, 0x02}}, {4, 5, 126, 127}, CHR_DEFAULT, NT_HORIZONTAL},
    // 185.4-185.7: the key is latch bits 1-0 = submapper - 4 ($A000 holds tag 1).
    {"m185_key_1", Cnrom185Sub<5>, {{0xA000, 0x01}}, {0, 1, 126, 127}, CHR_DEFAULT},
    {"m185_key_0_refuses_1", Cnrom185Sub<4>, {{0xA000, 0x01}}, {0, 1, 126, 127}, CHR_OFF},
};
// clang-format on
BANK_TABLE_TEST(SubmapperBanks, kSubmappers);

// 68.1 (the dual cartridge): $F000 bit 3 clear shows the option ROM (the
// image's lower 128 KiB) at $8000; in licensing mode (bit 4 clear) only
// while the timer a $6000-$7FFF write restarts runs, else open bus.
class DualCartridge : public BoardTest {};

TEST_F(DualCartridge, OptionRomAnswersWhileTheLicenceRuns) {
  struct Case {
    const char* name;
    int submapper;
    uint32_t prg_kib;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    int cycles;   // run after the writes
    int at_8000;  // tag read at $8000, -1 open bus
  } cases[] = {
      {"internal_bank", 1, 256, {{0xF000, 0x0A}}, 0, 20},
      {"option_outside_licensing", 1, 256, {{0xF000, 0x12}}, 200000, 4},
      {"licence_expired_at_power", 1, 256, {{0xF000, 0x02}}, 0, -1},
      {"licence_restarted", 1, 256, {{0xF000, 0x02}, {0x6000, 0}}, 107519, 4},
      {"licence_runs_out", 1, 256, {{0xF000, 0x02}, {0x7FFF, 0}}, 107520, -1},
      {"no_option_cartridge", 1, 128, {{0xF000, 0x12}}, 0, -1},
      {"sunsoft4_plain", 0, 256, {{0xF000, 0x02}}, 200000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeCart(c.prg_kib, 128);
    info = CartInfo{};
    SetSubmapper(c.submapper);
    BankTableSelectOldStyle(68, &info);
    Power();
    for (auto& w : c.writes) Write(w.first, w.second);
    for (int left = c.cycles; left > 0; left -= 7)
      if (game_hooks.cpu_cycle) game_hooks.cpu_cycle(left < 7 ? left : 7);
    cpu.data_bus = 0xEE;
    EXPECT_EQ(Read(0x8000), c.at_8000 < 0 ? 0xEE : c.at_8000);
    EXPECT_EQ(Read(0xC000), c.prg_kib / 8 - 2) << "the fixed bank is the internal ROM's last";
    EmuClearGameHooks();
  }
}

// 4.4 (the NEC chip): a counter that runs down and reloads 0 gives no
// interrupt; the Sharp chip of 4.0 interrupts on every such line.
class Mmc3Revisions : public BoardTest {};

TEST_F(Mmc3Revisions, NecChipIsSilentOnReloadsOfZero) {
  struct Case {
    BoardInit init;
    bool irq;
  } cases[] = {{Mmc3InesInit, true}, {Mmc3InesNecInit, false}};
  for (const Case& c : cases) {
    info = CartInfo{};
    cpu.irq_lines = 0;
    c.init(&info);
    Power();
    Write(0xC000, 0);
    Write(0xC001, 0);
    Write(0xE001, 0);
    game_hooks.scanline();  // the forced reload: both chips interrupt
    EXPECT_TRUE(cpu.irq_lines & IrqExternal);
    Write(0xE000, 0);
    Write(0xE001, 0);
    game_hooks.scanline();  // counter 0 reloads 0
    EXPECT_EQ((cpu.irq_lines & IrqExternal) != 0, c.irq);
    if (info.close) info.close();
  }
}

// 4.3 (Acclaim's MC-ACC): with rendering off, A12 moved by the CPU clocks
// the counter when it falls; the Sharp chip counts the rise.
TEST_F(Mmc3Revisions, AcclaimChipCountsTheFallOfA12) {
  struct Case {
    BoardInit init;
    bool after_rise, after_fall;
  } cases[] = {{Mmc3InesInit, true, true}, {Mmc3InesAccInit, false, true}};
  for (const Case& c : cases) {
    info = CartInfo{};
    cpu.irq_lines = 0;
    c.init(&info);
    Power();
    ppu.mask = 0;
    Write(0xC000, 1);
    Write(0xC001, 0);
    Write(0xE001, 0);
    game_hooks.ppu_address(0x0000);
    game_hooks.ppu_address(0x1000);  // rise: the Sharp chip reloads 1
    game_hooks.ppu_address(0x0000);  // fall: the MC-ACC reloads 1
    EXPECT_FALSE(cpu.irq_lines & IrqExternal);
    game_hooks.ppu_address(0x1000);
    EXPECT_EQ((cpu.irq_lines & IrqExternal) != 0, c.after_rise);
    game_hooks.ppu_address(0x0000);
    EXPECT_EQ((cpu.irq_lines & IrqExternal) != 0, c.after_fall);
    // Either chip with a reload of 0 interrupts on every clock.
    Write(0xE000, 0);
    Write(0xC000, 0);
    Write(0xE001, 0);
    for (int line = 0; line < 3; line++) {
      game_hooks.ppu_address(0x1000);
      game_hooks.ppu_address(0x0000);
      EXPECT_TRUE(cpu.irq_lines & IrqExternal) << line;
      Write(0xE000, 0);
      Write(0xE001, 0);
    }
    if (info.close) info.close();
  }
}

}  // namespace
