// The select/data register pair boards (206, 88, 154, 95): value masks,
// fixed banks and name-table control.
#include "tests/boards/bank_table.h"
#include "core/boards/families.h"
#include "core/ines.h"

namespace {

// Drives the select/data pair and the name-table control of four related boards. Each table row
// powers a board, plays its writes in order and compares the 8 KiB PRG slots, 1 KiB CHR slots and,
// where given, the name tables. The SelectData tests reuse that setup through Start, then call the
// hooks directly on the board it left running, so Start has to come first.
const BankCase kSelectData[] = {
    {"m206_power", Namco206Init, {}, {0, 0, 14, 15}, {0, 1, 0, 1, 0, 0, 0, 0}},
    {"m206_chr_2k_halved", Namco206Init, {{0x8000, 0}, {0x8001, 0x0B}, {0x8000, 1}, {0x8001, 0xFF}}, {0, 0, 14, 15},
     {10, 11, 62, 63, 0, 0, 0, 0}},
    {"m206_chr_1k", Namco206Init, {{0x8000, 2}, {0x8001, 0xFF}, {0x8000, 5}, {0x8001, 7}}, {0, 0, 14, 15},
     {0, 1, 0, 1, 63, 0, 0, 7}},
    {"m206_prg_4bit", Namco206Init, {{0x8000, 6}, {0x8001, 0x1F}, {0x8000, 0xFF}, {0xFFFF, 0x23}}, {15, 3, 14, 15}, CHR_ANY},
    {"m206_fixed_on_256k", Namco206Init, {}, {0, 0, 14, 15}, CHR_ANY, NT_ANY, 256},
    {"m88_upper_table_high_64k", Namco88Init, {{0x8000, 2}, {0x8001, 3}}, {0, 0, 126, 127}, {0, 1, 0, 1, 67, 64, 64, 64}},
    {"m88_chr_2k_and_prg", Namco88Init, {{0x8000, 0}, {0x8001, 0x0B}, {0x8000, 7}, {0x8001, 9}}, {0, 9, 126, 127},
     {10, 11, 0, 1, 64, 64, 64, 64}},
    {"m154_screen_b", Namco154Init, {{0x8000, 0x40}}, {kAny, kAny, 126, 127}, CHR_ANY, NT_SCREEN_B},
    {"m154_screen_a", Namco154Init, {{0x8000, 0x40}, {0x8000, 0x80}}, {kAny, kAny, 126, 127}, CHR_ANY, NT_SCREEN_A},
    {"m95_power", Namco95Init, {}, {31, 31, 62, 63}, {62, 63, 62, 63, 31, 31, 31, 31}, NT_SCREEN_B},
    {"m95_r0_selects_screen", Namco95Init, {{0x8000, 0}, {0x8001, 0x20}}, {31, 31, 62, 63}, {32, 33, 62, 63, 31, 31, 31, 31},
     NT_SCREEN_B},
    {"m95_r0_screen_a", Namco95Init, {{0x8000, 0}, {0x8001, 0x00}}, {31, 31, 62, 63}, {0, 1, 62, 63, 31, 31, 31, 31},
     NT_SCREEN_A},
    {"m95_8002_is_8000", Namco95Init, {{0x8002, 6}, {0x8003, 0x25}, {0x8000, 2}, {0x8001, 0x07}}, {5, 31, 62, 63},
     {62, 63, 62, 63, 7, 31, 31, 31}},
    {"m95_a000_ignored", Namco95Init, {{0x8000, 6}, {0xA001, 3}, {0x9001, 3}}, {31, 31, 62, 63}, CHR_ANY},
};
BANK_TABLE_TEST(SelectDataBanks, kSelectData);

class SelectData : public BankTable {
 protected:
  // RunCase serves only as setup here: the wildcards leave the PRG and CHR slots unchecked, and
  // the board stays mapped for the test body.
  void Start(BoardInit init, std::vector<std::pair<uint16_t, uint8_t>> writes) {
    BankCase c{"start", init, writes, {kAny, kAny, kAny, kAny}, CHR_ANY};
    RunCase(c);
  }
};

// The same write selects screen B on 154; here the arrangement set by hand must survive it.
TEST_F(SelectData, Mapper88IgnoresBit6) {
  Start(Namco88Init, {});
  CartSetMirroring(0);
  Write(0x8000, 0x40);
  EXPECT_EQ(Nt(0), 0);
  EXPECT_EQ(Nt(2), 1);
}

// Pattern fetches from the slots of R0 (bit 4 set) and R2 (bit 5 clear)
// switch the page; name-table addresses do not count.
TEST_F(SelectData, Mapper95NameTablesFollowThePatternSlot) {
  // R0 = $20 has bit 5 set, so a fetch at $0123 picks page 1; R2 = $00 has it clear, so $1000
  // picks page 0.
  Start(Namco95Init, {{0x8000, 0}, {0x8001, 0x20}, {0x8000, 2}, {0x8001, 0x00}});
  game_hooks.ppu_address(0x1000);
  EXPECT_EQ(Nt(0), 0);
  game_hooks.ppu_address(0x2400);
  EXPECT_EQ(Nt(0), 0);
  game_hooks.ppu_address(0x0123);
  EXPECT_EQ(Nt(0), 1);
  EXPECT_EQ(Nt(3), 1);
}

TEST_F(SelectData, RestoreReappliesBanksAndArrangement) {
  Start(Namco154Init, {{0x8000, 6}, {0x8001, 9}, {0x8000, 0x40}});
  // Replaces bank 9 without going through the registers, so only a restore that reapplies them can
  // bring it back.
  CartMapPrg8(0x8000, 0);
  CartSetMirroring(2);
  game_hooks.state_restore(7300);
  EXPECT_EQ(Prg(0x8000), 9);
  EXPECT_EQ(Nt(0), 1);

  Start(Namco95Init, {{0x8000, 0}, {0x8001, 0x20}});
  game_hooks.ppu_address(0x1000);
  CartSetMirroring(3);
  game_hooks.state_restore(7300);
  EXPECT_EQ(Nt(0), 1);   // slot 4 (R2 = $3F, bit 5 set) chooses B
}

}  // namespace
