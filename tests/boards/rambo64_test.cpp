// Board 64: the command/data pair with ten CHR registers, its counter in
// line and cycle mode, and its own restore.
#include "tests/boards/bank_table.h"
#include "core/boards/board.h"
#include "core/cpu.h"
#include "core/ppu/ppu.h"

namespace {

#define FF_CHR {254, 255, 254, 255, 255, 255, 255, 255}

const BankCase k64[] = {
    {"power", OldStyle<64>, {}, {127, 127, 127, 127}, FF_CHR, NT_VERTICAL},
    {"prg_r6", OldStyle<64>, {{0x8000, 0x06}, {0x8001, 5}}, {5, 127, 127, 127}, FF_CHR},
    {"bit6_swaps_nothing", OldStyle<64>, {{0x8000, 0x46}, {0x8001, 5}}, {5, 127, 127, 127}, FF_CHR},
    {"prg_r7_rf", OldStyle<64>, {{0x8000, 0x07}, {0x8001, 6}, {0x8000, 0x0F}, {0x8001, 7}}, {127, 6, 7, 127}, FF_CHR},
    {"one_k_mode", OldStyle<64>, {{0x8000, 0x28}, {0x8001, 9}, {0x8000, 0x29}, {0x8001, 11}, {0x8000, 0x20}, {0x8001, 3}},
     {127, 127, 127, 127}, {3, 9, 255, 11, 255, 255, 255, 255}},
    {"two_k_mode_hides_r8", OldStyle<64>, {{0x8000, 0x08}, {0x8001, 9}}, {127, 127, 127, 127}, FF_CHR},
    {"two_k_pairs", OldStyle<64>, {{0x8000, 0x00}, {0x8001, 7}, {0x8000, 0x01}, {0x8001, 12}}, {127, 127, 127, 127},
     {6, 7, 12, 13, 255, 255, 255, 255}},
    {"upper_chr", OldStyle<64>, {{0x8000, 2}, {0x8001, 20}, {0x8000, 5}, {0x8001, 23}}, {127, 127, 127, 127},
     {254, 255, 254, 255, 20, 255, 255, 23}},
    {"cmd_0c_stores_nothing", OldStyle<64>, {{0x8000, 0x0C}, {0x8001, 1}}, {127, 127, 127, 127}, FF_CHR},
    {"horizontal", OldStyle<64>, {{0xA000, 1}}, {127, 127, 127, 127}, FF_CHR, NT_HORIZONTAL},
    {"vertical", OldStyle<64>, {{0xA000, 1}, {0xA000, 0}}, {127, 127, 127, 127}, FF_CHR, NT_VERTICAL},
};
BANK_TABLE_TEST(Board64Banks, k64);

class Board64 : public BankTable {
 protected:
  void Start(std::vector<std::pair<uint16_t, uint8_t>> writes) {
    BankCase c{"start", OldStyle<64>, writes, {kAny, kAny, kAny, kAny}, CHR_ANY};
    RunCase(c);
    ppu.scanline = 10;
  }
  static bool Irq() { return (cpu.irq_lines & IrqExternal) != 0; }
};

// Reload 2: 1, 0, $FF over three lines, fires on the third; $E000 then
// acknowledges and reloads because the counter just fired.
TEST_F(Board64, LineCounterFiresOnTheThirdLine) {
  Start({{0xC000, 2}, {0xC001, 0}, {0xE001, 0}});
  game_hooks.scanline();
  game_hooks.scanline();
  EXPECT_FALSE(Irq());
  game_hooks.scanline();
  EXPECT_TRUE(Irq());
  Write(0xE000, 0);
  EXPECT_FALSE(Irq());
  Write(0xE001, 0);
  game_hooks.scanline();
  game_hooks.scanline();
  EXPECT_FALSE(Irq());
  game_hooks.scanline();
  EXPECT_TRUE(Irq());
}

TEST_F(Board64, PreRenderLineDoesNotCount) {
  Start({{0xC000, 0}, {0xC001, 0}, {0xE001, 0}});
  ppu.scanline = 240;
  game_hooks.scanline();
  EXPECT_FALSE(Irq());
  ppu.scanline = 0;
  game_hooks.scanline();
  EXPECT_TRUE(Irq());
}

// Cycle mode: one counter step per four cycles, the rest carried over.
TEST_F(Board64, CycleCounterStepsEveryFourCycles) {
  Start({{0xC000, 2}, {0xC001, 1}, {0xE001, 0}});
  game_hooks.cpu_cycle(6);  // one step, accumulator 2
  EXPECT_FALSE(Irq());
  game_hooks.cpu_cycle(7);  // two steps (1 -> 0 -> $FF), accumulator 1
  EXPECT_TRUE(Irq());
  Write(0xE000, 0);
  game_hooks.scanline();  // the line clock is off in cycle mode
  EXPECT_FALSE(Irq());
}

TEST_F(Board64, RestoreReappliesBanksAndMirroring) {
  Start({{0x8000, 0x06}, {0x8001, 9}, {0xA000, 1}});
  CartMapPrg8(0x8000, 0);
  CartSetMirroring(1);
  game_hooks.state_restore(7300);
  EXPECT_EQ(Prg(0x8000), 9);
  EXPECT_EQ(Nt(1), 0);   // horizontal
}

}  // namespace
