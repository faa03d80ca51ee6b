// MMC2 (9) and MMC4 (10): PRG registers, the four CHR registers with their
// latches, and the latch flips at the trigger fetches.
#include "tests/boards/bank_table.h"
#include "core/boards/board.h"
#include "core/ines.h"

namespace {

#define CHR4(lo, hi) {4 * (lo), 4 * (lo) + 1, 4 * (lo) + 2, 4 * (lo) + 3, 4 * (hi), 4 * (hi) + 1, 4 * (hi) + 2, 4 * (hi) + 3}

const BankCase kMmc2Mmc4[] = {
    {"m9_power", OldStyle<9>, {}, {0, 125, 126, 127}, CHR_DEFAULT},
    {"m9_prg", OldStyle<9>, {{0xA000, 5}}, {5, 125, 126, 127}, CHR_DEFAULT},
    {"m9_fe_registers_show", OldStyle<9>, {{0xC000, 3}, {0xE000, 4}}, {0, 125, 126, 127}, CHR4(3, 4)},
    {"m9_fd_registers_wait", OldStyle<9>, {{0xB000, 2}, {0xD000, 5}}, {0, 125, 126, 127}, CHR_DEFAULT},
    {"m9_vertical", OldStyle<9>, {{0xF000, 1}, {0xF000, 0}}, {0, 125, 126, 127}, CHR_DEFAULT, NT_VERTICAL},
    {"m9_horizontal", OldStyle<9>, {{0xFFFF, 1}}, {0, 125, 126, 127}, CHR_DEFAULT, NT_HORIZONTAL},
    {"m10_power", OldStyle<10>, {}, PRG_OLD_DEFAULT, CHR_DEFAULT},
    {"m10_prg16", OldStyle<10>, {{0xA000, 3}}, {6, 7, 126, 127}, CHR_DEFAULT},
    {"m10_chr", OldStyle<10>, {{0xC000, 7}, {0xE000, 9}, {0xB000, 1}}, PRG_OLD_DEFAULT, CHR4(7, 9)},
};
BANK_TABLE_TEST(Mmc2Mmc4Banks, kMmc2Mmc4);

class Mmc2Latch : public BankTable {
 protected:
  void Start(BoardInit init) {
    BankCase c{"start", init, {{0xB000, 2}, {0xC000, 3}, {0xD000, 5}, {0xE000, 6}}, {kAny, kAny, kAny, kAny}, CHR_ANY};
    RunCase(c);
  }
};

// Each half flips at its own $xFDx / $xFEx fetches, and only there.
TEST_F(Mmc2Latch, FlipsAtTheTriggerFetches) {
  struct Step {
    uint32_t address;
    int low, high;   // 4 KiB banks at $0000 and $1000 afterwards
  };
  const Step steps[] = {
      {0x0FC8, 3, 6},   // not a trigger row
      {0x0FD8, 2, 6},   // latch 0 := FD
      {0x0ED8, 2, 6},   // $0Exx: no
      {0x2FD8, 2, 6},   // name-table space: no
      {0x0FDF, 2, 6},
      {0x1FD0, 2, 5},   // latch 1 := FD
      {0x0FE0, 3, 5},   // latch 0 := FE, any fine row of the tile
      {0x1FEF, 3, 6},
      {0x0FF0, 3, 6},
  };
  for (int board = 0; board < 2; board++) {
    Start(board == 0 ? OldStyle<9> : OldStyle<10>);
    for (const Step& s : steps) {
      game_hooks.ppu_address(s.address);
      EXPECT_EQ(Chr(0x0000), 4 * s.low) << "after $" << std::hex << s.address;
      EXPECT_EQ(Chr(0x1000), 4 * s.high) << "after $" << std::hex << s.address;
    }
  }
}

// A write to the register the latch selects switches at once; the other
// register is only stored, and the next trigger fetch shows it.
TEST_F(Mmc2Latch, WritesWaitForTheirLatch) {
  Start(OldStyle<9>);
  Write(0xB000, 9);
  EXPECT_EQ(Chr(0x0000), 12);
  game_hooks.ppu_address(0x0FD8);
  EXPECT_EQ(Chr(0x0000), 36);
  Write(0xB000, 10);
  EXPECT_EQ(Chr(0x0000), 40);
  EXPECT_EQ(old_style.bytes[8], 0xFD);
}

// The state keeps registers and latches in old_style.bytes and the banks in
// the latches, so the framework's restore brings the picture back.
TEST_F(Mmc2Latch, RestoreBringsBackTheLatchedBank) {
  Start(OldStyle<9>);
  game_hooks.ppu_address(0x0FD8);
  CartMapChr8(50);
  game_hooks.state_restore(7300);
  EXPECT_EQ(Chr(0x0000), 8);
  EXPECT_EQ(Chr(0x1000), 24);
}

TEST_F(Mmc2Latch, FourScreenIgnoresF000) {
  Start(OldStyle<9>);
  ines_mirroring = 2;
  uint8_t* before = nt_pages[1];
  Write(0xF000, 1);
  EXPECT_EQ(nt_pages[1], before);
  ines_mirroring = 0;
}

}  // namespace
