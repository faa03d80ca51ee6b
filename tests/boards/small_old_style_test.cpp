// The small old-style boards (8, 15, 34, 46, 71, 72, 76, 77, 79, 86, 92,
// 156): each register write and the banks and name tables it selects.
#include "tests/boards/bank_table.h"
#include "core/boards/board.h"
#include "core/ines.h"

namespace {

// Checks simple latch boards by writing their registers and reading back which tagged bank sits in
// each slot. Table rows cover the plain cases. The other tests use RunCase to set up a board, then
// disturb shared globals such as old_style or ines_mirroring and look at the outcome. The restore
// tests depend on their order: registers first, live mapping or recorded state changed next,
// game_hooks.state_restore last.
#define CHR8(b) {8 * (b), 8 * (b) + 1, 8 * (b) + 2, 8 * (b) + 3, 8 * (b) + 4, 8 * (b) + 5, 8 * (b) + 6, 8 * (b) + 7}

// Expected numbers are 8 KiB PRG and 1 KiB CHR banks, so register values appear multiplied. For 8,
// $1B splits into PRG 3 (bits 3 up) and CHR 3 (low bits): 16 KiB bank 3 is 6 and 7, and 8 KiB bank
// 3 starts at 24. For 46, $21 at $6000 gives CHR bank 16 and 32 KiB PRG bank 2; $31 at $8000 then
// adds 3 and 1 to them. For 92 the address carries the bank and the data is ignored: $80B3 ends in
// 3, so $C000 shows 6 and 7.
const BankCase kSmallBoards[] = {
    {"m8_power", OldStyle<8>, {}, {0, 1, 2, 3}, CHR_DEFAULT},
    {"m8_prg_and_chr", OldStyle<8>, {{0x8000, 0x1B}}, {6, 7, 2, 3}, CHR8(3)},
    {"m15_power", OldStyle<15>, {}, {0, 1, 2, 3}, CHR_DEFAULT, NT_VERTICAL},
    {"m15_mode0_flipped_pairs", OldStyle<15>, {{0x8000, 0x81}}, {3, 2, 5, 4}, CHR_DEFAULT, NT_VERTICAL},
    {"m15_mode2_one_bank", OldStyle<15>, {{0x8002, 0x81}}, {3, 3, 3, 3}, CHR_DEFAULT},
    {"m15_mode1_last_at_c000", OldStyle<15>, {{0x8001, 0x45}}, {10, 11, 126, 127}, CHR_DEFAULT, NT_HORIZONTAL},
    {"m15_mode3_mirrored_16k", OldStyle<15>, {{0x8003, 0x05}}, {10, 11, 10, 11}, CHR_DEFAULT, NT_VERTICAL},
    {"m34_prg_7ffd", OldStyle<34>, {{0x7FFD, 1}}, {4, 5, 6, 7}, CHR_DEFAULT},
    {"m34_chr_halves", OldStyle<34>, {{0x7FFE, 3}, {0x7FFF, 2}}, {0, 1, 2, 3}, {12, 13, 14, 15, 8, 9, 10, 11}},
    {"m34_prg_8000", OldStyle<34>, {{0x8000, 2}}, {8, 9, 10, 11}, CHR_DEFAULT},
    {"m46_power", OldStyle<46>, {}, {0, 1, 2, 3}, CHR_DEFAULT, NT_VERTICAL},
    {"m46_outer", OldStyle<46>, {{0x6000, 0x21}}, {8, 9, 10, 11}, CHR8(16)},
    {"m46_outer_and_inner", OldStyle<46>, {{0x6000, 0x21}, {0x8000, 0x31}}, {12, 13, 14, 15}, CHR8(19)},
    {"m71_8000_ignored", OldStyle<71>, {{0x8000, 5}}, PRG_OLD_DEFAULT, CHR_DEFAULT},
    {"m71_prg", OldStyle<71>, {{0xC000, 5}}, {10, 11, 126, 127}, CHR_DEFAULT},
    {"m71_screen_b", OldStyle<71>, {{0x9000, 0x10}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_SCREEN_B},
    {"m71_screen_a", OldStyle<71>, {{0x9000, 0x10}, {0x9FFF, 0}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_SCREEN_A},
    {"m72_prg_only", OldStyle<72>, {{0x8000, 0x85}}, {10, 11, 126, 127}, CHR_DEFAULT},
    {"m72_chr_only", OldStyle<72>, {{0x6000, 0x43}}, PRG_OLD_DEFAULT, CHR8(3)},
    {"m76_chr", OldStyle<76>, {{0x8000, 2}, {0x8001, 5}, {0x8000, 3}, {0x8001, 6}, {0x8000, 4}, {0x8001, 7},
                              {0x8000, 5}, {0x8001, 8}},
     PRG_OLD_DEFAULT, {10, 11, 12, 13, 14, 15, 16, 17}},
    {"m76_prg_8000", OldStyle<76>, {{0x8000, 6}, {0x8001, 9}, {0x8000, 7}, {0x8001, 20}}, {9, 20, 126, 127}, CHR_DEFAULT},
    {"m76_prg_c000", OldStyle<76>, {{0x8000, 0x46}, {0x8001, 9}}, {0, 1, 9, 127}, CHR_DEFAULT},
    {"m76_select_01_nothing", OldStyle<76>, {{0x8000, 0}, {0x8001, 9}, {0x8000, 1}, {0x8001, 9}}, PRG_OLD_DEFAULT, CHR_DEFAULT},
    {"m76_horizontal", OldStyle<76>, {{0xA000, 1}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_HORIZONTAL},
    {"m76_vertical", OldStyle<76>, {{0xA000, 1}, {0xA000, 0}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_VERTICAL},
    {"m77_power", OldStyle<77>, {}, {0, 1, 2, 3}, {0, 1, kRam, kRam, kRam, kRam, kRam, kRam}},
    {"m77_register", OldStyle<77>, {{0x6000, 0x31}}, {4, 5, 6, 7}, {6, 7, kRam, kRam, kRam, kRam, kRam, kRam}},
    {"m79_power", OldStyle<79>, {}, {124, 125, 126, 127}, CHR_DEFAULT},
    {"m79_4100", OldStyle<79>, {{0x4100, 0x0A}}, {4, 5, 6, 7}, CHR8(10)},
    {"m79_4101_chr_only", OldStyle<79>, {{0x4101, 0x0A}}, {124, 125, 126, 127}, CHR8(10)},
    {"m79_8000_chr_only", OldStyle<79>, {{0x8000, 0x0B}}, {124, 125, 126, 127}, CHR8(11)},
    {"m86_6000", OldStyle<86>, {{0x6000, 0x31}}, {12, 13, 14, 15}, CHR8(1)},
    {"m86_chr_bit2", OldStyle<86>, {{0x6FFF, 0x47}}, {0, 1, 2, 3}, CHR8(7)},
    {"m86_7000_ignored", OldStyle<86>, {{0x7000, 0x31}, {0x8000, 0x31}}, PRG_OLD_DEFAULT, CHR_DEFAULT},
    {"m92_low_prg", OldStyle<92>, {{0x80B3, 0}}, {0, 1, 6, 7}, CHR_DEFAULT},
    {"m92_low_chr", OldStyle<92>, {{0x8072, 0xFF}}, PRG_OLD_DEFAULT, CHR8(2)},
    {"m92_high_prg", OldStyle<92>, {{0x90D5, 0}}, {0, 1, 10, 11}, CHR_DEFAULT},
    {"m92_high_chr", OldStyle<92>, {{0x90E2, 0}}, PRG_OLD_DEFAULT, CHR8(2)},
    {"m92_other_codes", OldStyle<92>, {{0x80D5, 0}, {0x90B3, 0}, {0x90A2, 0}}, PRG_OLD_DEFAULT, CHR_DEFAULT},
    {"m156_power", OldStyle<156>, {}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_SCREEN_A},
    {"m156_chr", OldStyle<156>, {{0xC000, 5}, {0xC003, 6}, {0xC008, 7}, {0xC00B, 9}}, PRG_OLD_DEFAULT,
     {5, 1, 2, 6, 7, 5, 6, 9}},
    {"m156_prg", OldStyle<156>, {{0xC010, 3}, {0xC004, 1}}, {6, 7, 126, 127}, CHR_DEFAULT},
};
BANK_TABLE_TEST(SmallOldStyleBanks, kSmallBoards);

class SmallOldStyle : public BankTable {};

// A handler over part of $6000-$7FFF takes those writes from the work RAM;
// the rest still reaches it, and reads still return it.
TEST_F(SmallOldStyle, RegisterWritesDoNotReachWorkRam) {
  BankCase c{"m34", OldStyle<34>, {{0x7FFC, 0x11}, {0x7FFE, 0x22}}, {kAny, kAny, kAny, kAny}, CHR_ANY};
  RunCase(c);
  EXPECT_EQ(Read(0x7FFC), 0x11);
  // The register took this write, so the RAM byte under it still reads 0, while $7FFC beside it
  // kept its value.
  EXPECT_EQ(Read(0x7FFE), 0x00);
  // The register counts 4 KiB banks of four tags each: $22 is 34, so slot 0 shows 136.
  EXPECT_EQ(Chr(0x0000), 0x22 * 4);
}

// The framework's restore re-applies the recorded banks; 15 and 77 add their own.
TEST_F(SmallOldStyle, RestoreReappliesBanks) {
  BankCase c{"m8", OldStyle<8>, {{0x8000, 0x1B}}, {kAny, kAny, kAny, kAny}, CHR_ANY};
  RunCase(c);
  // Moves the live banks without changing the recorded ones, so the checks hold only if the
  // restore maps PRG 3 and CHR 3 again, tags 6 and 24.
  CartMapPrg32(0x8000, 9);
  CartMapChr8(9);
  game_hooks.state_restore(7300);
  EXPECT_EQ(Prg(0x8000), 6);
  EXPECT_EQ(Chr(0x0000), 24);

  BankCase c15{"m15", OldStyle<15>, {{0x8000, 0x41}}, {kAny, kAny, kAny, kAny}, CHR_ANY};
  RunCase(c15);
  CartMapPrg32(0x8000, 9);
  // Vertical puts page 1 in the second name table and horizontal puts page 0 there, so Nt(1) alone
  // tells whether the restore undid this call.
  CartSetMirroring(1);
  game_hooks.state_restore(7300);
  EXPECT_EQ(Prg(0x8000), 2);
  EXPECT_EQ(Nt(1), 0);   // horizontal again from bit 6
}

// Restores one state under two version numbers. Below 7200 the recorded banks decide; from 7200 on
// the register byte does. The two are made to disagree, so the result shows which was used.
TEST_F(SmallOldStyle, Mapper77RestoreDependsOnVersion) {
  BankCase c{"m77", OldStyle<77>, {{0x6000, 0x31}}, {kAny, kAny, kAny, kAny}, CHR_ANY};
  RunCase(c);
  // Low nibble 2 is the 32 KiB PRG bank, tag 8; high nibble 5 is the 2 KiB CHR bank, tag 10.
  old_style.bytes[0] = 0x52;  // as loaded from a state
  old_style.prg_bank_latch[0] = 0;
  for (int i = 0; i < 8; i++) old_style.chr_bank_latch[i] = static_cast<uint16_t>(i);
  game_hooks.state_restore(7199);
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Chr(0x0000), 0);
  // Bit n marks 1 KiB slot n as RAM, so slot 2 has to be RAM although a bank number is recorded
  // for it.
  EXPECT_TRUE(chr_page_is_ram & 0x04);
  game_hooks.state_restore(7200);
  EXPECT_EQ(Prg(0x8000), 8);
  EXPECT_EQ(Chr(0x0000), 10);
  // $FC covers slots 2 to 7; slots 0 and 1 are left out because they show the switched ROM bank.
  EXPECT_EQ(chr_page_is_ram & 0xFC, 0xFC);
}

// A four-screen image ignores every mirroring request of these boards.
TEST_F(SmallOldStyle, FourScreenIgnoresMirroring) {
  BankCase c{"m71", OldStyle<71>, {}, {kAny, kAny, kAny, kAny}, CHR_ANY};
  RunCase(c);
  // Set once the board is already running, and put back to 0 at the end because later tests share
  // this global.
  ines_mirroring = 2;
  uint8_t* before[4] = {nt_pages[0], nt_pages[1], nt_pages[2], nt_pages[3]};
  // Under ordinary mirroring this write selects screen B, as row m71_screen_b shows; comparing
  // page pointers catches any remapping.
  Write(0x9000, 0x10);
  for (int i = 0; i < 4; i++) EXPECT_EQ(nt_pages[i], before[i]);
  EXPECT_EQ(ines_mirroring, 2);
  ines_mirroring = 0;
}

}  // namespace
