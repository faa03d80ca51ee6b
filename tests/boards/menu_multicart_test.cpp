// Multicarts whose menu comes back on a soft reset (Supervision16in1,
// 42in1ResetSwitch): one row per sequence of writes with the banks and name tables it selects
// on BoardTest's tagged image, then the Supervision's $6000 window, lock
// and two-part image, and what a soft reset does to each multicart.
// Boards: MenuSupervisionInit Menu42in1Init.
#include "tests/boards/bank_table.h"
#include "core/boards/families.h"
#include "core/emu.h"
#include "core/state/state.h"
#include "tests/boards/cart_image.h"

namespace {

#define CHR_RAM {kRam, kRam, kRam, kRam, kRam, kRam, kRam, kRam}

// The 1 MiB image splits into the 32 KiB menu (banks 0-3) and 512 KiB of
// games from bank 4 on: game 16 KiB bank n is image 8 KiB bank 4 + 2n.
const BankCase kMenuMulticarts[] = {
    {"sv_power_menu", MenuSupervisionInit, {}, {0, 1, 2, 3}, CHR_RAM, NT_VERTICAL, 1024, 0},
    {"sv_menu_ignores_latch", MenuSupervisionInit, {{0x8000, 5}}, {0, 1, 2, 3}, CHR_RAM, NT_VERTICAL, 1024, 0},
    {"sv_games_unrom", MenuSupervisionInit, {{0x6000, 0x11}, {0x8000, 2}}, {24, 25, 34, 35}, CHR_RAM,
     NT_VERTICAL, 1024, 0},
    {"sv_locked_outer", MenuSupervisionInit, {{0x7FFF, 0x31}, {0x6000, 0x02}, {0xFFFF, 1}}, {22, 23, 34, 35},
     CHR_RAM, NT_HORIZONTAL, 1024, 0},
    {"sv_mirroring_before_games", MenuSupervisionInit, {{0x6000, 0x20}}, {0, 1, 2, 3}, CHR_RAM, NT_HORIZONTAL,
     1024, 0},
    {"b233_power", Menu42in1Init, {}, {0, 1, 2, 3}, CHR_RAM, NT_SCREEN_A, 1024, 0},
    {"b233_16k", Menu42in1Init, {{0x8000, 0x25}}, {10, 11, 10, 11}, CHR_RAM, NT_SCREEN_A, 1024, 0},
    {"b233_32k_vertical", Menu42in1Init, {{0x8000, 0x47}}, {12, 13, 14, 15}, CHR_RAM, NT_VERTICAL, 1024, 0},
    {"b233_horizontal", Menu42in1Init, {{0xC123, 0x9F}}, {60, 61, 62, 63}, CHR_RAM, NT_HORIZONTAL, 1024, 0},
    {"b233_screen_b", Menu42in1Init, {{0x8000, 0xE3}}, {6, 7, 6, 7}, CHR_RAM, NT_SCREEN_B, 1024, 0},
};
BANK_TABLE_TEST(MenuMulticartBanks, kMenuMulticarts);

class MenuMulticart : public BoardTest {};

TEST_F(MenuMulticart, SupervisionReadsTheBlocksLast8KiBAt6000) {
  MakeCart(1024, 0);
  MenuSupervisionInit(&info);
  Power();
  EXPECT_EQ(Prg(0x6000), 4 + 15);   // block 0 in the menu too
  Write(0x6000, 0x12);
  EXPECT_EQ(Prg(0x7FFF), 4 + 0x2F);
  Write(0x8000, 0);
  EXPECT_EQ(Prg(0x6000), 4 + 0x2F);   // the latch leaves it
}

TEST_F(MenuMulticart, SupervisionTakesTheGamesFromASecondPart) {
  MakeCart(32, 0);
  std::vector<uint8_t> games(2048 * 1024);
  for (size_t i = 0; i < games.size(); i++) games[i] = static_cast<uint8_t>(0x80 | (i / 16384));
  CartSetupPrg(1, games.data(), static_cast<uint32_t>(games.size()), false);
  MenuSupervisionInit(&info);
  Power();
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xE000), 3);
  Write(0x6000, 0x1F);
  Write(0x8000, 6);
  EXPECT_EQ(Prg(0x8000), 0x80 | (15 * 8 + 6));
  EXPECT_EQ(Prg(0xC000), 0x80 | (15 * 8 + 7));
  EXPECT_EQ(Prg(0x6000), 0x80 | (15 * 8 + 7));
}

TEST_F(MenuMulticart, SupervisionSoftResetUnlocksAndReturnsToTheMenu) {
  MakeCart(1024, 0);
  MenuSupervisionInit(&info);
  Power();
  Write(0x6000, 0x33);
  Write(0x8000, 4);
  ASSERT_EQ(Prg(0x8000), 4 + 2 * (3 * 8 + 4));
  info.reset();
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xE000), 3);
  EXPECT_EQ(Nt(1), 1);   // vertical again
  Write(0x6000, 0x11);   // the lock is gone
  EXPECT_EQ(Prg(0xC000), 4 + 2 * 15);
}

TEST_F(MenuMulticart, ResetSwitchAlternatesBetweenTheTwoHalves) {
  MakeCart(1024, 0);
  Menu42in1Init(&info);
  Power();
  Write(0x8000, 0x25);
  ASSERT_EQ(Prg(0x8000), 10);
  info.reset();   // second half, latch cleared: its first 32 KiB
  EXPECT_EQ(Prg(0x8000), 64);
  EXPECT_EQ(Prg(0xE000), 67);
  Write(0x8000, 0x25);
  EXPECT_EQ(Prg(0x8000), 74);
  EXPECT_EQ(Prg(0xC000), 74);
  info.reset();   // and back to the first
  EXPECT_EQ(Prg(0x8000), 0);
  Power();        // power-on starts in the first half
  info.reset();
  info.reset();
  EXPECT_EQ(Prg(0x8000), 0);
}

TEST_F(MenuMulticart, ResetSwitchHalfSurvivesAStateRoundTrip) {
  MakeCart(1024, 0);
  Menu42in1Init(&info);
  Power();
  info.reset();
  Write(0x8000, 0x21);
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, -1));
  info.reset();
  Write(0x8000, 0x00);
  ASSERT_EQ(Prg(0x8000), 0);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  EXPECT_EQ(Prg(0x8000), 66);
  EXPECT_EQ(Prg(0xC000), 66);
  info.reset();
  EXPECT_EQ(Prg(0x8000), 0);
}

// Through the UNIF loader: the names select the boards and the console's
// soft reset reaches them.
class MenuMulticartUnif : public CartImageTest {};

TEST_F(MenuMulticartUnif, SupervisionImageWithTheMenuFirst) {
  Load(Unif("UNL-Supervision16in1", 2080, 0), "board.unf");
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xC000), 2);
  Write(0x6000, 0x30);
  Write(0x8000, 5);
  EXPECT_EQ(Prg(0x8000), 4 + 10);
  EXPECT_EQ(Prg(0xC000), 4 + 14);
  EXPECT_EQ(Nt(1), 0);   // horizontal
  EmuReset();
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xC000), 2);
}

TEST_F(MenuMulticartUnif, ResetSwitchChangesTheGameOnEachReset) {
  Load(Unif("BMC-42in1ResetSwitch", 1024, 0), "board.unf");
  EXPECT_EQ(Prg(0x8000), 0);
  EmuReset();
  EXPECT_EQ(Prg(0x8000), 64);
  EmuReset();
  EXPECT_EQ(Prg(0x8000), 0);
}

}  // namespace
