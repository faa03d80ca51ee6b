// Old-style boards banked by the written address (62, 213, 244), selected
// through the framework by their iNES numbers: one row per sequence of
// writes with the banks and name tables it selects, then what a soft reset
// does to each and a state round trip.
#include "tests/boards/bank_table.h"
#include <utility>
#include <vector>
#include "core/emu.h"
#include "tests/boards/cart_image.h"

namespace {

#define CHR8(n) {8 * (n), 8 * (n) + 1, 8 * (n) + 2, 8 * (n) + 3, 8 * (n) + 4, 8 * (n) + 5, 8 * (n) + 6, 8 * (n) + 7}

const BankCase kAddressBanked[] = {
    // 62: A~[..PP PPPP MpOC CCCC], D~[cc].
    {"b62_power", OldStyle<62>, {}, {0, 1, 2, 3}, CHR8(0), NT_VERTICAL, 2048},
    {"b62_32k", OldStyle<62>, {{0x8305, 2}}, {4, 5, 6, 7}, CHR8(22), NT_VERTICAL, 2048},
    {"b62_16k_high_bit_horizontal", OldStyle<62>, {{0xAAE1, 0}}, {212, 213, 212, 213}, CHR8(4), NT_HORIZONTAL,
     2048},
    {"b62_data_only_chr", OldStyle<62>, {{0x8000, 0xFF}}, {0, 1, 2, 3}, CHR8(3), NT_VERTICAL, 2048},
    // 213: A~[SQMQ].
    {"b213_power", OldStyle<213>, {}, {0, 1, 2, 3}, CHR8(0), NT_VERTICAL, 128, 32},
    {"b213_32k", OldStyle<213>, {{0x8005, 0xFF}}, {4, 5, 6, 7}, CHR8(3), NT_VERTICAL, 128, 32},
    {"b213_16k_horizontal", OldStyle<213>, {{0xFFEE, 0}}, {4, 5, 4, 5}, CHR8(2), NT_HORIZONTAL, 128, 32},
    // 244: PRG window $8065-$80A4, CHR window $80A5-$80E4.
    {"b244_power", OldStyle<244>, {}, {0, 1, 2, 3}, CHR8(0), NT_ANY, 128, 64},
    {"b244_prg_row0", OldStyle<244>, {{0x8068, 0}}, {12, 13, 14, 15}, CHR8(0), NT_ANY, 128, 64},
    {"b244_prg_row1", OldStyle<244>, {{0x8076, 0}}, {8, 9, 10, 11}, CHR8(0), NT_ANY, 128, 64},
    {"b244_prg_row3_repeats", OldStyle<244>, {{0x80A1, 0}}, {12, 13, 14, 15}, CHR8(0), NT_ANY, 128, 64},
    {"b244_chr_row3", OldStyle<244>, {{0x80BE, 0}}, {0, 1, 2, 3}, CHR8(4), NT_ANY, 128, 64},
    {"b244_chr_row7", OldStyle<244>, {{0x80DE, 0}}, {0, 1, 2, 3}, CHR8(6), NT_ANY, 128, 64},
    {"b244_outside_windows", OldStyle<244>, {{0x8068, 0}, {0x80BE, 0}, {0x8064, 0}, {0x80E5, 0}, {0xC065, 0}},
     {12, 13, 14, 15}, CHR8(4), NT_ANY, 128, 64},
};
BANK_TABLE_TEST(AddressBankedBanks, kAddressBanked);

class AddressBanked : public CartImageTest {};

TEST_F(AddressBanked, Board62SoftResetReturnsToTheMenu) {
  Load(Ines(62, 2048, 512));
  Write(0xAAE1, 3);
  ASSERT_EQ(Prg(0x8000), 212);
  EmuReset();
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xC000), 2);
  EXPECT_EQ(Chr(0), 0);
  EXPECT_EQ(Nt(1), 1);
}

// 213 and 244 have nothing to clear: a reset keeps the game running.
TEST_F(AddressBanked, Boards213And244KeepTheirBanksOnSoftReset) {
  Load(Ines(213, 128, 32));
  Write(0x800E, 0);
  EmuReset();
  EXPECT_EQ(Prg(0xC000), 4);
  EXPECT_EQ(Chr(0), 16);
  EmuCloseGame();
  Load(Ines(244, 128, 64));
  Write(0x8076, 0);
  Write(0x80BE, 0);
  EmuReset();
  EXPECT_EQ(Prg(0x8000), 8);
  EXPECT_EQ(Chr(0), 32);
}

// A state taken after the writes maps the same banks and mirroring back.
TEST_F(AddressBanked, StateRoundTripRestoresBanksAndMirroring) {
  struct Case {
    int mapper;
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    int prg8000, prgC000, chr0, nt1;
  } cases[] = {
      {62, {{0xAAE1, 2}}, 212, 212, 48, 0},
      {213, {{0x800E, 0}}, 4, 4, 16, 0},
      {244, {{0x8076, 0}, {0x80BE, 0}}, 8, 10, 32, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapper);
    Load(Ines(c.mapper, c.mapper == 62 ? 2048 : 128, 64));
    for (auto [a, v] : c.writes) Write(a, v);
    std::vector<uint8_t> state = Save();
    Write(0x8000, 0);
    Write(0x8065, 0);
    Write(0x80A5, 0);
    ASSERT_TRUE(Restore(state));
    EXPECT_EQ(Prg(0x8000), c.prg8000);
    EXPECT_EQ(Prg(0xC000), c.prgC000);
    EXPECT_EQ(Chr(0), c.chr0);
    if (c.nt1 != -2) {
      EXPECT_EQ(Nt(1), c.nt1);
    }
    EmuCloseGame();
  }
}

}  // namespace
