// Multicarts with two latches or a lock (57, 226, 235, 70in1, T-262, 8157,
// EDU2000, NovelDiamond9999999in1): one row per sequence of writes with the
// banks and name tables it selects on BoardTest's tagged image, then the
// work RAM banking of EDU2000, the lock of T-262 across a state round trip
// and 226's soft reset.
// Boards: Multi57Init Multi226Init Multi235Init Multi236Init MultiT262Init
// Multi8157Init MultiEdu2000Init AddrLatchNovelInit.
#include "tests/boards/bank_table.h"
#include "core/boards/families.h"
#include "core/state/state.h"

namespace {

// Checks which banks latch-driven boards show after given writes, with the bank number carried by
// the address, the data or both. Table rows cover single write sequences, which BANK_TABLE_TEST
// turns into tests. The hand-written tests cover what a row cannot express: an init function sets
// the board up in the shared info, Power starts it, Write drives it, and Prg or Read returns what
// is mapped. PRG numbers count 8 KiB banks and CHR numbers 1 KiB banks, so CHR8(3) is 24 to 31.
#define CHR8(n) {8 * (n), 8 * (n) + 1, 8 * (n) + 2, 8 * (n) + 3, 8 * (n) + 4, 8 * (n) + 5, 8 * (n) + 6, 8 * (n) + 7}

// A 16 KiB bank n shows as 2n, 2n + 1. In b226_16k, 0xA5 gives 5 from bits 0-4 and 32 from bit 7,
// while bit 5 picks 16 KiB mode: bank 37 appears as 74, 75 in both halves. The next row reaches
// bank 68 (136) because the 64 set through $8001 is still held when $8000 is written.
const BankCase kLatchMulticarts[] = {
    {"b57_power", Multi57Init, {}, {0, 1, 0, 1}, CHR8(0), NT_VERTICAL},
    {"b57_32k_horizontal", Multi57Init, {{0x8800, 0xF8}}, {12, 13, 14, 15}, CHR8(0), NT_HORIZONTAL},
    {"b57_nrom_chr", Multi57Init, {{0x8000, 0xC0}, {0x8800, 0x07}}, {0, 1, 0, 1}, CHR8(15), NT_VERTICAL},
    {"b57_cnrom_chr", Multi57Init, {{0x8800, 0x03}, {0x8000, 0x02}}, {0, 1, 0, 1}, CHR8(2)},
    {"b57_a11_decodes", Multi57Init, {{0x8FFF, 0x24}}, {2, 3, 2, 3}, CHR8(4)},
    {"b226_16k", Multi226Init, {{0x8000, 0xA5}}, {74, 75, 74, 75}, CHR_ANY, NT_HORIZONTAL, 2048, 0},
    {"b226_32k_bit6", Multi226Init, {{0x8001, 1}, {0x8000, 0x44}}, {136, 137, 138, 139}, CHR_ANY, NT_VERTICAL,
     2048, 0},
    {"b235_32k", Multi235Init, {{0x8805, 0}}, {20, 21, 22, 23}, CHR_ANY, NT_HORIZONTAL, 2048, 0},
    {"b235_second_chip_16k", Multi235Init, {{0xA203, 0}}, {140, 141, 140, 141}, CHR_ANY, NT_VERTICAL, 2048, 0},
    {"b235_upper_half", Multi235Init, {{0x9003, 0}}, {14, 15, 14, 15}, CHR_ANY, NT_HORIZONTAL, 2048, 0},
    {"b235_one_screen", Multi235Init, {{0x8400, 0}}, {0, 1, 0, 1}, CHR_ANY, NT_SCREEN_A, 2048, 0},
    {"b70in1_unrom", Multi236Init, {{0x8023, 0}, {0xC015, 0}}, {10, 11, 14, 15}, CHR8(3), NT_HORIZONTAL},
    {"b70in1_nrom256", Multi236Init, {{0xC026, 0}}, {12, 13, 14, 15}, CHR8(0), NT_VERTICAL},
    {"b70in1_nrom128", Multi236Init, {{0xC035, 0}}, {10, 11, 10, 11}, CHR8(0)},
    {"b70in1_chr_ram_outer", Multi236Init, {{0x8002, 0}, {0xC023, 0}}, {36, 37, 38, 39}, CHR_ANY, NT_ANY, 1024, 0},
    {"t262_nrom128", MultiT262Init, {{0x80A0, 3}}, {22, 23, 22, 23}, CHR_ANY, NT_VERTICAL, 1024, 0},
    {"t262_unrom_outer", MultiT262Init, {{0x8102, 2}}, {68, 69, 78, 79}, CHR_ANY, NT_HORIZONTAL, 1024, 0},
    {"t262_locked_address", MultiT262Init, {{0xA000, 0}, {0x80A1, 5}}, {10, 11, 14, 15}, CHR_ANY, NT_VERTICAL,
     1024, 0},
    {"b8157_low_half", Multi8157Init, {{0x802E, 0}}, {22, 23, 16, 17}, CHR_ANY, NT_HORIZONTAL, 1024, 0},
    {"b8157_nrom128", Multi8157Init, {{0x808C, 0}}, {6, 7, 6, 7}, CHR_ANY, NT_VERTICAL, 1024, 0},
    {"b8157_unrom", Multi8157Init, {{0x8204, 0}}, {2, 3, 14, 15}, CHR_ANY, NT_ANY, 1024, 0},
    {"b8157_512k_outer", Multi8157Init, {{0x8100, 0}}, {64, 65, 64, 65}, CHR_ANY, NT_ANY, 1024, 0},
    {"edu2000", MultiEdu2000Init, {{0x8000, 0x65}}, {20, 21, 22, 23}, CHR_ANY, NT_HORIZONTAL, 1024, 0},
    {"novel_diamond", AddrLatchNovelInit, {{0x8003, 0}}, {12, 13, 14, 15}, CHR8(3)},
};
BANK_TABLE_TEST(LatchMulticartBanks, kLatchMulticarts);

class LatchMulticart : public BoardTest {};

TEST_F(LatchMulticart, Edu2000BanksItsWorkRam) {
  MultiEdu2000Init(&info);
  Power();
  for (uint8_t bank = 0; bank < 4; bank++) {
    Write(0x8000, static_cast<uint8_t>(bank << 6));
    Write(0x6123, static_cast<uint8_t>(0xA0 + bank));
  }
  // Reading starts after the four banks are filled, so if two numbers led to the same RAM, the
  // later value would show in the earlier bank.
  for (uint8_t bank = 0; bank < 4; bank++) {
    Write(0x8000, static_cast<uint8_t>(bank << 6));
    EXPECT_EQ(Read(0x6123), 0xA0 + bank);
  }
}

TEST_F(LatchMulticart, T262LockSurvivesAStateRoundTrip) {
  MultiT262Init(&info);
  Power();
  Write(0xA0A0, 3);   // lock: NROM-128, outer 128 KiB bank 1, inner bank 3
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, -1));
  // The board is already locked, so just the inner bank moves, to 1. The load then has a visible
  // change to undo.
  Write(0xA0A0, 1);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  // Outer bank 1 begins at 16 KiB bank 8; inner bank 3 makes 11, which is 8 KiB bank 22.
  EXPECT_EQ(Prg(0x8000), 22);
  Write(0x8000, 4);   // address ignored, data taken
  // 8 + 4 = 12 gives 24 in both halves. Without the lock, address $8000 would have dropped the
  // outer bank and the NROM-128 mode.
  EXPECT_EQ(Prg(0x8000), 24);
  EXPECT_EQ(Prg(0xC000), 24);
}

TEST_F(LatchMulticart, Board226SoftResetReturnsToTheMenu) {
  MakeCart(1024, 0);
  Multi226Init(&info);
  Power();
  Write(0x8000, 0x25);
  EXPECT_EQ(Prg(0x8000), 10);
  info.reset();
  EXPECT_EQ(Prg(0x8000), 0);
  // Bank 2 here means the 16 KiB mode bit was cleared with the bank number; in 16 KiB mode both
  // halves would show 0.
  EXPECT_EQ(Prg(0xC000), 2);
}

}  // namespace
