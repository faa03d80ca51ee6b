// The fighting-game ASICs: Cony/Yoko (83) in its three CHR-size submappers
// and J.Y. Company (91) in both submappers. Bank tables per register family;
// then the $6000 window, the DIP and scratch registers, the banked work RAM,
// and the two kinds of counter (CPU cycles, PPU A12 rises) with a state
// round trip while counting.
#include <gtest/gtest.h>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/hooks.h"
#include "core/ines.h"
#include "tests/boards/bank_table.h"
#include "tests/boards/cart_image.h"
#include "tests/boards/idle_hooks.h"

namespace {

#define CHR_FROM(b) {(b), (b) + 1, (b) + 2, (b) + 3, (b) + 4, (b) + 5, (b) + 6, (b) + 7}

// The default image has 512 KiB of CHR (submapper 1); 256 KiB gives 0, 1 MiB 2.
const BankCase k83[] = {
    {"power_16k_and_last_of_block", OldStyle<83>, {}, {0, 1, 30, 31}, CHR_DEFAULT, NT_VERTICAL},
    {"mode0_16k_bank", OldStyle<83>, {{0x8000, 0x05}}, {10, 11, 30, 31}, CHR_ANY},
    {"mode0_outer_block", OldStyle<83>, {{0x8000, 0x25}}, {74, 75, 94, 95}, CHR_ANY},
    {"mode1_32k", OldStyle<83>, {{0x8100, 0x08}, {0x8000, 0x03}}, {4, 5, 6, 7}, CHR_ANY},
    {"mode2_8k", OldStyle<83>, {{0x8100, 0x10}, {0x8300, 5}, {0x8301, 6}, {0x8302, 7}}, {5, 6, 7, 31}, CHR_ANY},
    {"mode3_8k_outer", OldStyle<83>, {{0x8100, 0x18}, {0x8000, 0x10}, {0x8300, 5}, {0x8301, 6}, {0x8302, 7}},
     {37, 38, 39, 63}, CHR_ANY},
    {"prg_register_mask", OldStyle<83>, {{0x8100, 0x10}, {0x8304, 9}, {0x8386, 4}}, {9, 0, 4, 31}, CHR_ANY},
    {"mirroring_horizontal", OldStyle<83>, {{0x8100, 1}}, {kAny, kAny, kAny, kAny}, CHR_ANY, NT_HORIZONTAL},
    {"mirroring_screen_a", OldStyle<83>, {{0x8100, 2}}, {kAny, kAny, kAny, kAny}, CHR_ANY, NT_SCREEN_A},
    {"mirroring_screen_b", OldStyle<83>, {{0x8100, 3}}, {kAny, kAny, kAny, kAny}, CHR_ANY, NT_SCREEN_B},
    {"sub0_chr_1k", OldStyle<83>,
     {{0x8310, 10}, {0x8311, 11}, {0x8312, 12}, {0x8313, 13}, {0x8314, 14}, {0x8315, 15}, {0x8316, 16}, {0x8317, 17}},
     {kAny, kAny, kAny, kAny}, {10, 11, 12, 13, 14, 15, 16, 17}, NT_ANY, 1024, 256},
    {"sub1_chr_2k_registers_0_1_6_7", OldStyle<83>,
     {{0x8310, 5}, {0x8311, 6}, {0x8312, 40}, {0x8313, 41}, {0x8316, 7}, {0x8317, 8}}, {kAny, kAny, kAny, kAny},
     {10, 11, 12, 13, 14, 15, 16, 17}},
    {"sub2_chr_outer", OldStyle<83>, {{0x8310, 3}, {0x8000, 0x20}}, {64, 65, 94, 95},
     {515, 513, 514, 515, 516, 517, 518, 519}, NT_ANY, 1024, 1024},
    {"sub0_ignores_chr_outer", OldStyle<83>, {{0x8310, 3}, {0x8000, 0x20}}, {kAny, kAny, kAny, kAny},
     {3, 1, 2, 3, 4, 5, 6, 7}, NT_ANY, 1024, 256},
};
BANK_TABLE_TEST(Board83Banks, k83);

const BankCase k91[] = {
    {"power_last_16k_fixed", OldStyle<91>, {}, PRG_OLD_DEFAULT, CHR_DEFAULT},
    {"prg_8k", OldStyle<91>, {{0x7000, 5}, {0x7001, 6}}, {5, 6, 126, 127}, CHR_ANY},
    {"prg_mirrors_through_7fff", OldStyle<91>, {{0x7FFC, 9}}, {9, 1, 126, 127}, CHR_ANY},
    {"chr_2k",
     OldStyle<91>,
     {{0x6000, 4}, {0x6001, 5}, {0x6002, 6}, {0x6003, 7}},
     {kAny, kAny, kAny, kAny},
     CHR_FROM(8)},
    {"sub0_6004_is_chr_0", OldStyle<91>, {{0x6004, 9}}, {kAny, kAny, kAny, kAny}, {18, 19, 2, 3, 4, 5, 6, 7}},
    // YY840238C multicarts: the address of a $8000-$9FFF write is the outer bank (A2-A1 PRG, A0 CHR).
    {"outer_prg_block", OldStyle<91>, {{0x7000, 5}, {0x9FFC, 0}}, {37, 33, 46, 47}, CHR_DEFAULT},
    {"outer_then_inner", OldStyle<91>, {{0x8002, 0}, {0x7001, 3}}, {16, 19, 30, 31}, CHR_DEFAULT},
    {"outer_chr_half",
     OldStyle<91>,
     {{0x6001, 9}, {0x8001, 0}},
     {0, 1, 14, 15},
     {512, 513, 530, 531, 516, 517, 518, 519},
     NT_ANY,
     128,
     1024},
};
BANK_TABLE_TEST(Board91Banks, k91);

class FightingAsic : public CartImageTest {};

char Arrangement() {
  int a = CartImageTest::Nt(0), b = CartImageTest::Nt(1), c = CartImageTest::Nt(2), d = CartImageTest::Nt(3);
  if (a == 0 && b == 1 && c == 0 && d == 1) return 'V';
  if (a == 0 && b == 0 && c == 1 && d == 1) return 'H';
  return '?';
}

TEST_F(FightingAsic, Board83WindowAt6000AndLowRegisters) {
  Load(Ines(83, 256, 256));
  Write(0x8303, 9);
  cpu.data_bus = 0xA5;
  EXPECT_EQ(Read(0x6000), 0xA5) << "open bus while $8100 bit 5 is clear";
  Write(0x8100, 0x20);
  EXPECT_EQ(Prg(0x6000), 9);
  EXPECT_EQ(Prg(0x7E00), 9);
  // Four scratch bytes repeated through $5100-$51FF; the DIP value at $5000.
  Write(0x5101, 0x5A);
  EXPECT_EQ(Read(0x5101), 0x5A);
  EXPECT_EQ(Read(0x51F5), 0x5A);
  EXPECT_EQ(Read(0x5000) & 3, 0);
  EmuReset();
  EXPECT_EQ(Read(0x5000) & 3, 1) << "each reset turns the DIP switches on";
  EXPECT_EQ(Prg(0x6000), 9) << "a reset keeps the registers";
  for (int i = 0; i < 3; i++) EmuReset();
  EXPECT_EQ(Read(0x5000) & 3, 0);
}

TEST_F(FightingAsic, Board83Sub2BanksItsWorkRamAndKeepsItInStates) {
  Load(Ines(83, 512, 1024));
  for (int bank = 0; bank < 4; bank++) {
    Write(0x8000, static_cast<uint8_t>(bank << 6));
    Write(0x6000, static_cast<uint8_t>(0xA0 + bank));
    Write(0x7FFF, static_cast<uint8_t>(0xB0 + bank));
  }
  std::vector<uint8_t> state = Save();
  for (int bank = 0; bank < 4; bank++) {
    Write(0x8000, static_cast<uint8_t>(bank << 6));
    EXPECT_EQ(Read(0x6000), 0xA0 + bank);
    EXPECT_EQ(Read(0x7FFF), 0xB0 + bank);
    Write(0x6000, 0);
  }
  ASSERT_TRUE(Restore(state));
  for (int bank = 0; bank < 4; bank++) {
    Write(0x8000, static_cast<uint8_t>(bank << 6));
    EXPECT_EQ(Read(0x6000), 0xA0 + bank) << "bank " << bank;
  }
}

// The sweep of tests/boards/board_bounds_test.cpp sees only small CHR
// images (submapper 0); the larger two, on a small PRG image, must keep every
// page inside the image for any register value too.
TEST_F(FightingAsic, Board83LargeChrSubmappersStayInsideTheImage) {
  for (uint32_t chr_kib : {512u, 1024u}) {
    SCOPED_TRACE(chr_kib);
    Load(Ines(83, 128, chr_kib));
    const uint16_t registers[] = {0x8000, 0x8100, 0x8300, 0x8301, 0x8302, 0x8303, 0x8310, 0x8311,
                                  0x8312, 0x8313, 0x8314, 0x8315, 0x8316, 0x8317};
    for (int v = 0; v < 256; v += 7) {
      for (uint16_t r : registers) Write(r, static_cast<uint8_t>(v ^ (r & 0xFF)));
      for (int page = 16; page < 32; page++) {
        const uint8_t* p = prg_pages[page] ? prg_pages[page] + page * 2048 : nullptr;
        ASSERT_TRUE(p && p >= ROM && p + 2048 <= ROM + ROM_size) << "PRG page " << page << " value " << v;
      }
      for (int page = 0; page < 8; page++) {
        const uint8_t* p = chr_pages[page] + page * 1024;
        ASSERT_TRUE(p >= VROM && p + 1024 <= VROM + VROM_size) << "CHR page " << page << " value " << v;
      }
      Write(0x6000 + v * 31, static_cast<uint8_t>(v));   // work RAM (submapper 2) or nothing
    }
    EmuCloseGame();
  }
}

// $8200/$8201 load the counter; $8201 takes the enable from $8100 bit 7;
// bit 6 sets the direction. The counter interrupts on reaching 0 and stops.
TEST_F(FightingAsic, Board83CounterBothDirections) {
  const struct {
    uint8_t mode, low, high;
    int cycles;
  } cases[] = {{0xC0, 100, 0, 100}, {0x80, 0xF0, 0xFF, 16}, {0xC0, 0x00, 0x02, 512}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Load(Ines(83, 256, 256));
    Write(0x8100, c.mode);
    Write(0x8200, c.low);
    EXPECT_TRUE(CycleHookIdle());
    Write(0x8201, c.high);
    ASSERT_NE(game_hooks.cpu_cycle, nullptr);
    game_hooks.cpu_cycle(c.cycles - 10);
    ExpectCycleIrqAcrossState(10);
    EXPECT_TRUE(CycleHookIdle()) << "the counter stops when it fires";
    Write(0x8200, 0);
    EXPECT_FALSE(Irq()) << "a load acknowledges";
    EmuCloseGame();
  }
  Load(Ines(83, 256, 256));
  Write(0x8100, 0x40);
  Write(0x8200, 5);
  Write(0x8201, 0);
  EXPECT_TRUE(CycleHookIdle()) << "bit 7 clear: the counter stays stopped";
}

// One rendered line as the PPU reports it: 34 background fetches (name
// table, pattern, name table) from the background table, then eight sprite
// fetches (a dummy name-table address, a pattern) from the sprite table.
// The renderer calls the hook without checking it again within a line.
void Fetch(uint32_t address) { game_hooks.ppu_address(address); }

void Line(uint32_t background, uint32_t sprites) {
  ASSERT_NE(game_hooks.ppu_address, nullptr);
  for (uint32_t t = 0; t < 34; t++) {
    Fetch(0x2000 | t);
    Fetch(background | (t * 16));
    Fetch(0x2001 | t);
  }
  for (uint32_t s = 0; s < 8; s++) {
    Fetch(0x2000);
    Fetch(sprites | (s * 16));
  }
}

TEST_F(FightingAsic, Board91Sub0CountsEightLinesOfA12) {
  const struct {
    uint32_t background, sprites;
  } layouts[] = {{0x0000, 0x1000}, {0x1000, 0x0000}};
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.background);
    Load(Ines(91, 256, 256));
    EXPECT_TRUE(AddressHookIdle()) << "a stopped counter counts nothing";
    Write(0x7003, 0);
    ASSERT_NE(game_hooks.ppu_address, nullptr);
    for (int line = 0; line < 6; line++) Line(l.background, l.sprites);
    std::vector<uint8_t> state = Save();
    Line(l.background, l.sprites);
    EXPECT_FALSE(Irq()) << "seven lines";
    Line(l.background, l.sprites);
    EXPECT_TRUE(Irq()) << "eight lines";
    Line(l.background, l.sprites);
    EXPECT_EQ(old_style.irq_counter, 8) << "the counter holds after the interrupt";
    ASSERT_TRUE(Restore(state));
    cpu.irq_lines = 0;
    ASSERT_NE(game_hooks.ppu_address, nullptr);
    Line(l.background, l.sprites);
    EXPECT_FALSE(Irq());
    Line(l.background, l.sprites);
    EXPECT_TRUE(Irq());
    Write(0x7002, 0);
    EXPECT_FALSE(Irq()) << "$7002 acknowledges";
    Write(0x7003, 0);
    Write(0x7006, 0);   // a mirror of $7002 on submapper 0
    EXPECT_TRUE(AddressHookIdle());
    EmuCloseGame();
  }
}

TEST_F(FightingAsic, Board91Sub1CyclesAndMirroring) {
  Load(Ines(91, 256, 256, 1, 1));
  EXPECT_EQ(Arrangement(), 'V');
  Write(0x6004, 0);
  EXPECT_EQ(Arrangement(), 'H');
  Write(0x6005, 0);
  EXPECT_EQ(Arrangement(), 'V');
  Write(0x6004, 0);
  EXPECT_EQ(Chr(0x0000), 0) << "$6004 is no CHR register on submapper 1";
  Write(0x6006, 0x34);
  Write(0x6007, 0x12);
  EXPECT_TRUE(CycleHookIdle());
  Write(0x7007, 0);
  ASSERT_NE(game_hooks.cpu_cycle, nullptr);
  game_hooks.cpu_cycle(0x1234 - 1);
  EXPECT_FALSE(Irq());
  game_hooks.cpu_cycle(1);
  EXPECT_TRUE(Irq());
  EXPECT_TRUE(CycleHookIdle());
  Write(0x7006, 0);
  EXPECT_FALSE(Irq());
  Write(0x7007, 0);
  game_hooks.cpu_cycle(10);
  Write(0x7006, 0);
  EXPECT_TRUE(CycleHookIdle()) << "$7006 stops the count";
  cpu.data_bus = 0xA5;
  EXPECT_EQ(Read(0x6123), 0xA5) << "no work RAM behind the registers";
}

}  // namespace
