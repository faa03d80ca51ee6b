// Namco 163 (19) and 210 on tagged images: bank and name-table rows, the
// internal RAM port, the cycle counter, battery areas and state round trips.
// Boards: Namco163Ines19Init, Namco163Ines210Init.
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/emu.h"
#include "core/ines.h"
#include "core/sound/namco163_sound.h"
#include "tests/boards/cart_image.h"

namespace {

// Runs the Namco 163 and its 210 relatives on images whose ROM bytes carry their bank number, so a
// read or a page pointer tells which bank is mapped. The kCases rows go through NamcoBanks, which
// loads a new image per row, plays the writes and compares the slots. The Namco163 tests cover
// what a row cannot hold: port auto-increment, the counter, save states, battery data and pointer
// bounds. All of them begin with Load and then act on global emulator state, through bus writes
// and game_hooks.
constexpr int kAny = -1000;
// The offset keeps CHR banks apart from console pages 0 and 1: bank $10 becomes $110.
constexpr int ChrNt(int bank) { return 0x100 + bank; }

// PRG and CHR entries are compared in every row; only nt honours kAny.
struct NamcoCase {
  const char* name;
  int mapper;
  int submapper;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  int prg[4];
  int chr[8];
  int nt[4];   // 0 A, 1 B, ChrNt(bank), kAny
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const NamcoCase& c, std::ostream* os) { *os << c.name; }

#define CHR0 {0, 0, 0, 0, 0, 0, 0, 0}   // the registers start at 0
#define NTX {kAny, kAny, kAny, kAny}

// 256 KiB PRG (8 KiB banks 0-31), 256 KiB CHR (1 KiB banks 0-255).
const NamcoCase kCases[] = {
    {"n163_power", 19, -1, {}, {0, 0, 0, 31}, CHR0, {1, 1, 1, 1}},
    {"n163_prg", 19, -1, {{0xE000, 0xC5}, {0xE800, 0x06}, {0xF000, 0x27}}, {5, 6, 7, 31}, CHR0, NTX},
    {"n163_chr", 19, -1, {{0x8000, 9}, {0x9800, 0x20}, {0xB800, 0xDF}}, {0, 0, 0, 31}, {9, 0, 0, 0x20, 0, 0, 0, 0xDF},
     NTX},
    {"n163_chr_e0_kept_without_lock_bit", 19, -1, {{0xE800, 0x00}, {0x8000, 9}, {0x8000, 0xE5}}, {0, 0, 0, 31},
     {9, 0, 0, 0, 0, 0, 0, 0}, NTX},
    {"n163_chr_e0_at_power_lock", 19, -1, {{0x8000, 0xE5}}, {0, 0, 0, 31}, {0xE5, 0, 0, 0, 0, 0, 0, 0}, NTX},
    // $E800 bit 6 opens the low four registers to ROM banks $E0-$FF; bit 7 the high four.
    {"n163_chr_e0_with_lock_bit", 19, -1, {{0xE800, 0x00}, {0x9000, 0xE5}, {0xB000, 0xE6}, {0xE800, 0x40}},
     {0, 0, 0, 31}, {0, 0, 0xE5, 0, 0, 0, 0, 0}, NTX},
    {"n163_chr_high_lock_bit", 19, -1, {{0xE800, 0x00}, {0x9000, 0xE5}, {0xB000, 0xE6}, {0xE800, 0x80}},
     {0, 0, 0, 31}, {0, 0, 0, 0, 0, 0, 0xE6, 0}, NTX},
    {"n163_nt_console_pages", 19, -1, {{0xC000, 0xE0}, {0xC800, 0xE1}, {0xD000, 0xE0}, {0xD800, 0xE1}},
     {0, 0, 0, 31}, CHR0, {0, 1, 0, 1}},
    {"n163_nt_rom_banks", 19, -1, {{0xC000, 0x10}, {0xC800, 0xE0}, {0xD000, 0xDF}, {0xD800, 0x33}},
     {0, 0, 0, 31}, CHR0, {ChrNt(0x10), 0, ChrNt(0xDF), ChrNt(0x33)}},
    {"n210_prg_chr", 210, -1, {{0xE000, 3}, {0xE800, 4}, {0xF000, 5}, {0x8800, 0xF0}}, {3, 4, 5, 31},
     {0, 0xF0, 0, 0, 0, 0, 0, 0}, NTX},
    {"n210_ignores_name_table_registers", 210, -1, {{0xC000, 0x10}, {0xC800, 0x10}}, {0, 0, 0, 31}, CHR0,
     {0, 1, 0, 1}},
    {"n340_mirroring_screen_a", 210, 2, {{0xE000, 0x02}}, {2, 0, 0, 31}, CHR0, {0, 0, 0, 0}},
    {"n340_mirroring_vertical", 210, 2, {{0xE000, 0x41}}, {1, 0, 0, 31}, CHR0, {0, 1, 0, 1}},
    {"n340_mirroring_screen_b", 210, 2, {{0xE000, 0x80}}, {0, 0, 0, 31}, CHR0, {1, 1, 1, 1}},
    {"n340_mirroring_horizontal", 210, 2, {{0xE000, 0xC0}}, {0, 0, 0, 31}, CHR0, {0, 0, 1, 1}},
};

// A negative page means the slot is not console RAM. The first byte of the mapped page is then its
// bank tag, so CHR bank $33 yields $133, matching ChrNt.
int NtCode(int slot) {
  int page = CartImageTest::Nt(slot);
  return page >= 0 ? page : 0x100 + nt_pages[slot][0];
}

class NamcoBanks : public CartImageTest, public ::testing::WithParamInterface<NamcoCase> {};

TEST_P(NamcoBanks, WritesSelectBanks) {
  const NamcoCase& c = GetParam();
  Load(Ines(c.mapper, 256, 256, 1, c.submapper));
  // Order matters: with $E800 = 0, a 9 and then $E5 written to $8000 leave bank 9, while $E5
  // written under the power-on lock bits is taken as a ROM bank.
  for (auto [a, v] : c.writes) Write(a, v);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Prg(0x8000 + i * 0x2000), c.prg[i]) << "PRG slot " << i;
  for (int i = 0; i < 8; i++) EXPECT_EQ(Chr(i * 0x400), c.chr[i]) << "CHR slot " << i;
  for (int i = 0; i < 4; i++) {
    if (c.nt[i] != kAny) {
      EXPECT_EQ(NtCode(i), c.nt[i]) << "name table " << i;
    }
  }
}

// GoogleTest accepts only unique names made of letters, digits and underscores here, which limits
// what a row may be called.
INSTANTIATE_TEST_SUITE_P(Boards, NamcoBanks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NamcoCase>& p) { return std::string(p.param.name); });

class Namco163 : public CartImageTest {};

TEST_F(Namco163, RomNameTablesAreReadOnly) {
  Load(Ines(19, 256, 256));
  Write(0xC000, 0x10);
  // Two writes to $2006 set the PPU address, high byte first, to $2005: byte 5 of name table 0.
  Write(0x2006, 0x20);
  Write(0x2006, 0x05);
  Write(0x2007, 0x99);
  // The byte is still the tag of CHR bank $10, so the $99 was dropped.
  EXPECT_EQ(nt_pages[0][5], 0x10);
  // $E0 puts console page 0 in the slot, so the same PPU address now reaches nt_ram[5].
  Write(0xC000, 0xE0);
  Write(0x2006, 0x20);
  Write(0x2006, 0x05);
  Write(0x2007, 0x99);
  EXPECT_EQ(nt_ram[5], 0x99);
}

TEST_F(Namco163, PortFillsAndWrapsInternalRam) {
  Load(Ines(19, 256, 256));
  // Bits 0-6 are the internal address and bit 7 turns on auto-increment, so the three values land
  // in $00-$02.
  Write(0xF800, 0x80);
  for (uint8_t v : {0x11, 0x22, 0x33}) Write(0x4800, v);
  Write(0xF800, 0x80);
  EXPECT_EQ(Read(0x4800), 0x11);
  EXPECT_EQ(Read(0x4800), 0x22);
  EXPECT_EQ(Read(0x4800), 0x33);
  Write(0xF800, 0xFF);   // $7F with auto-increment
  Write(0x4800, 0x70);
  Write(0x4800, 0x01);   // wrapped to $00
  Write(0xF800, 0x00);
  EXPECT_EQ(Read(0x4800), 0x01);
  EXPECT_EQ(Read(0x4800), 0x01) << "no increment without bit 7";
  Write(0xF800, 0x7F);
  EXPECT_EQ(Read(0x4800), 0x70);
}

TEST_F(Namco163, CounterStopsAtItsTopAndRestarts) {
  Load(Ines(19, 256, 256));
  Write(0x5000, 0xF0);
  // Bit 7 enables counting and the other seven bits are the high part of the 15-bit counter. The
  // enable bit does not read back, hence $7F below.
  Write(0x5800, 0xFF);   // counting, $7FF0
  EXPECT_EQ(Read(0x5000), 0xF0);
  EXPECT_EQ(Read(0x5800), 0x7F);
  // $7FF0 + 14 = $7FFE, one short of the top; the next cycle reaches $7FFF and raises the
  // interrupt.
  game_hooks.cpu_cycle(14);
  EXPECT_FALSE(Irq());
  game_hooks.cpu_cycle(1);
  EXPECT_TRUE(Irq());
  game_hooks.cpu_cycle(100);
  EXPECT_EQ(Read(0x5000), 0xFF);
  EXPECT_EQ(Read(0x5800), 0x7F);
  Write(0x5000, 0x00);
  EXPECT_FALSE(Irq()) << "a counter write acknowledges";
  Write(0x5800, 0xFF);
  // The two writes left the counter at $7F00, so $FF cycles bring it exactly to $7FFF.
  game_hooks.cpu_cycle(0xFF);
  EXPECT_TRUE(Irq()) << "writing $5800 with bit 7 restarts it";
}

TEST_F(Namco163, LongInstructionOvershootsToTheTop) {
  Load(Ines(19, 256, 256));
  Write(0x5000, 0xF0);
  Write(0x5800, 0xFF);
  // Only 15 steps remain, but the hook receives 20 cycles at once. The counter must stop at $7FFF;
  // wrapping would leave a low byte of $04.
  game_hooks.cpu_cycle(20);
  EXPECT_TRUE(Irq());
  EXPECT_EQ(Read(0x5000), 0xFF);
}

TEST_F(Namco163, StateTakenWhileCountingKeepsBanksRamAndSound) {
  Load(Ines(19, 256, 256));
  Write(0xE000, 7);
  Write(0x8000, 0x44);
  Write(0xC000, 0x12);
  Write(0x6123, 0x5A);
  Write(0xF800, 0xC0);
  Write(0x4800, 0x9E);   // internal $40
  Write(0x5000, 0x00);
  Write(0x5800, 0xF0);   // counting from $7000
  // $7000 + $800 = $7800, so the state is taken in mid-count, before any interrupt.
  game_hooks.cpu_cycle(0x800);
  std::vector<uint8_t> state = Save();
  // Everything checked later is overwritten first, so a value that Restore failed to bring back
  // would show.
  Write(0xE000, 1);
  Write(0x8000, 0);
  Write(0xC000, 0xE0);
  Write(0x6123, 0);
  Write(0xF800, 0x40);
  Write(0x4800, 0);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(Prg(0x8000), 7);
  EXPECT_EQ(Chr(0x0000), 0x44);
  EXPECT_EQ(NtCode(0), ChrNt(0x12));
  EXPECT_EQ(Read(0x6123), 0x5A);
  // The write with auto-increment moved the port on to $41 before the save, so $40 is selected
  // again.
  Write(0xF800, 0x40);
  EXPECT_EQ(Read(0x4800), 0x9E);
}

// NES 2.0 19.2 has no sound channels: writes to the sound registers keep
// the chip's renderers out of the frame. 19.3-19.5 mix at their own level.
TEST_F(Namco163, SubmapperTwoIsSilentAndThreeToFiveSetTheLevel) {
  struct Case {
    int submapper;
    bool sound;
    int32_t level_scale;
  } cases[] = {{-1, true, kNamco163LevelScale},
               {0, true, kNamco163LevelScale},
               {2, false, kNamco163LevelScale},
               {3, true, Namco163LevelScaleFor(3)},
               {5, true, Namco163LevelScaleFor(5)}};
  for (const Case& c : cases) {
    Load(Ines(19, 256, 256, 1, c.submapper));
    Write(0xF800, 0xFF);
    Write(0x4800, 0x0F);  // $7F: one channel, volume 15
    EXPECT_EQ(namco163_sound.installed, c.sound) << "submapper " << c.submapper;
    EXPECT_EQ(namco163_sound.level_scale, c.level_scale) << "submapper " << c.submapper;
    // The write to $7F wrapped the auto-incrementing address to $00, so it has to be set again
    // before reading back.
    Write(0xF800, 0xFF);
    EXPECT_EQ(Read(0x4800), 0x0F) << "the internal RAM keeps the byte";
  }
}

TEST_F(Namco163, PendingInterruptSurvivesTheRoundTrip) {
  Load(Ines(19, 256, 256));
  Write(0x5000, 0xFE);
  Write(0x5800, 0xFF);
  // $7FFE + 1 reaches the top, which leaves the interrupt pending when the state is saved.
  game_hooks.cpu_cycle(1);
  ASSERT_TRUE(Irq());
  std::vector<uint8_t> state = Save();
  // Drops the line by hand, so the final check passes only if Restore raises it again.
  cpu.irq_lines = 0;
  ASSERT_TRUE(Restore(state));
  EXPECT_TRUE(Irq());
}

TEST_F(Namco163, BatteryKeepsWorkRamAndInternalRam) {
  Load(Ines(19, 256, 256, 3));
  Write(0x7FFF, 0x66);
  Write(0xF800, 0x05);
  Write(0x4800, 0x77);
  // Closing and loading the same image sends both RAMs through the battery save; $7FFF and
  // internal $05 stand for one area each.
  EmuCloseGame();
  Load(Ines(19, 256, 256, 3));
  EXPECT_EQ(Read(0x7FFF), 0x66);
  Write(0xF800, 0x05);
  EXPECT_EQ(Read(0x4800), 0x77);
}

TEST_F(Namco163, WithoutBatteryPowerClearsTheRams) {
  Load(Ines(19, 256, 256));
  Write(0x7000, 0x66);
  EmuPower();
  EXPECT_EQ(Read(0x7000), 0);
}

TEST_F(Namco163, Board175OpensWorkRamAtC000) {
  Load(Ines(210, 256, 256, 1, 1));
  // $A5 differs from the $12 written, so the read tells open bus from enabled RAM.
  cpu.data_bus = 0xA5;
  Write(0x6000, 0x12);
  EXPECT_EQ(Read(0x6000), 0xA5);
  Write(0xC000, 1);
  Write(0x6000, 0x12);
  EXPECT_EQ(Read(0x6000), 0x12);
}

TEST_F(Namco163, Board210StateKeepsItsBanks) {
  Load(Ines(210, 256, 256));
  Write(0xE000, 9);
  // Register 3 feeds the slot at $0C00. The 210 takes $EE as a plain ROM bank, with no lock bit to
  // set first.
  Write(0x9800, 0xEE);
  std::vector<uint8_t> state = Save();
  Write(0xE000, 0);
  Write(0x9800, 0);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(Prg(0x8000), 9);
  EXPECT_EQ(Chr(0x0C00), 0xEE);
}

TEST_F(Namco163, SmallImagesStayInsideMemory) {
  for (int mapper : {19, 210}) {
    for (auto [prg, chr] : {std::pair<uint32_t, uint32_t>{16, 8}, {32, 0}, {128, 16}}) {
      SCOPED_TRACE(mapper);
      Load(Ines(mapper, prg, chr));
      // The step of $1F3 is smaller than the 2 KiB register ranges, so each range from $4800 up
      // receives every value.
      for (uint32_t a = 0x4800; a <= 0xFFFF; a += 0x1F3)
        for (uint8_t v : {0x00, 0xFF, 0x5A, 0xC3, 0xE1, 0x1F}) Write(a, v);
      for (int p = 16; p < 32; p++) {
        // prg_pages entries are biased by minus the CPU address; adding p * 2048 gives the real
        // start of the page. Pages 16-31 are $8000-$FFFF.
        const uint8_t* page = prg_pages[p] + p * 2048;
        EXPECT_TRUE(page >= ROM && page + 2048 <= ROM + ROM_size) << "PRG page " << p;
      }
      for (int p = 0; p < 8; p++) {
        // CHR pages carry the same bias, in 1 KiB units of PPU address.
        const uint8_t* page = chr_pages[p] + p * 1024;
        EXPECT_TRUE(page >= chip_slots.chr[0] && page + 1024 <= chip_slots.chr[0] + chip_slots.chr_size[0])
            << "CHR page " << p;
      }
      for (int s = 0; s < 4; s++) {
        // Name-table pointers are not biased, and may lie in the 2 KiB of console RAM or in the
        // CHR chip.
        const uint8_t* page = nt_pages[s];
        EXPECT_TRUE((page >= nt_ram && page + 1024 <= nt_ram + 2048) ||
                    (page >= chip_slots.chr[0] && page + 1024 <= chip_slots.chr[0] + chip_slots.chr_size[0]))
            << "name table " << s;
      }
      EmuCloseGame();
    }
  }
}

}  // namespace
