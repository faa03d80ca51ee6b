// The register-file boards (32, 33, 48, 40, 65, 80, 207, 82, 97): banks and
// mirroring per register, the counters of 48, 40 and 65 to the line or
// cycle, and 207's name tables following the fetched pattern slot.
#include "tests/boards/bank_table.h"
#include "core/boards/board.h"
#include "core/cpu.h"
#include "core/ines.h"

namespace {

// Drives old-style boards through their registers and compares the banks and name tables that
// result, then steps their hooks by hand for behaviour that depends on time or on fetches. The
// table rows go through the shared bank-table test. The fixture reuses the same path to power a
// board and apply its opening writes, after which a test calls game_hooks and inspects
// cpu.irq_lines and old_style. Those are globals, so the board has to be started before a hook is
// called.
#define CHR8(b) {8 * (b), 8 * (b) + 1, 8 * (b) + 2, 8 * (b) + 3, 8 * (b) + 4, 8 * (b) + 5, 8 * (b) + 6, 8 * (b) + 7}

// Expected PRG numbers are 8 KiB banks from $8000 up and CHR numbers are 1 KiB banks, whatever
// unit the register uses. 33's $8002 counts 2 KiB banks, so 2 gives 4 and 5; 80's $7EF0 counts 1
// KiB ones, so $0A gives 10 and 11. 82 drops the two low PRG bits ($0C gives 3). 97 puts a 16 KiB
// bank at $C000, so $45 gives 10 and 11.
const BankCase kRegisterFile[] = {
    {"m32_power", OldStyle<32>, {}, PRG_OLD_DEFAULT, CHR_DEFAULT},
    {"m32_mode0", OldStyle<32>, {{0x8000, 5}}, {5, 1, 126, 127}, CHR_DEFAULT},
    {"m32_mode1_swaps", OldStyle<32>, {{0x8000, 5}, {0x9000, 2}}, {126, 1, 5, 127}, CHR_DEFAULT, NT_VERTICAL},
    {"m32_horizontal", OldStyle<32>, {{0x8000, 5}, {0x9FFF, 1}}, {5, 1, 126, 127}, CHR_DEFAULT, NT_HORIZONTAL},
    {"m32_a000_and_chr", OldStyle<32>, {{0xA000, 7}, {0xB003, 9}, {0xB00F, 11}}, {0, 7, 126, 127},
     {0, 1, 2, 9, 4, 5, 6, 11}},
    {"m33_prg_and_mirroring", OldStyle<33>, {{0x8000, 0x45}, {0x8001, 3}}, {69, 3, 126, 127}, CHR_DEFAULT, NT_HORIZONTAL},
    {"m33_vertical", OldStyle<33>, {{0x8000, 0x45}, {0x8000, 0x05}}, {5, 1, 126, 127}, CHR_DEFAULT, NT_VERTICAL},
    {"m33_chr", OldStyle<33>, {{0x8002, 2}, {0x8003, 3}, {0xA000, 8}, {0xA002, 9}, {0xA003, 10}},
     PRG_OLD_DEFAULT, {4, 5, 6, 7, 8, 5, 9, 10}},
    {"m33_c000_ignored", OldStyle<33>, {{0xC000, 9}, {0xE000, 9}}, PRG_OLD_DEFAULT, CHR_DEFAULT},
    {"m48_8000_keeps_mirroring", OldStyle<48>, {{0xE000, 0x40}, {0x8000, 0x05}}, {5, 1, 126, 127}, CHR_DEFAULT, NT_HORIZONTAL},
    {"m48_e000_vertical", OldStyle<48>, {{0xE000, 0x40}, {0x8000, 0x45}, {0xE000, 0}}, {69, 1, 126, 127}, CHR_DEFAULT, NT_VERTICAL},
    {"m48_chr", OldStyle<48>, {{0x8002, 2}, {0xA001, 9}}, PRG_OLD_DEFAULT, {4, 5, 2, 3, 4, 9, 6, 7}},
    {"m40_power", OldStyle<40>, {}, {124, 125, 126, 127}, CHR_DEFAULT},
    {"m40_c000_bank", OldStyle<40>, {{0xE000, 0x0B}}, {124, 125, 3, 127}, CHR_DEFAULT},
    {"m65_prg", OldStyle<65>, {{0x8000, 4}, {0xA000, 5}, {0xC000, 6}}, {4, 5, 6, 127}, CHR_DEFAULT},
    {"m65_chr", OldStyle<65>, {{0xB000, 9}, {0xB005, 10}, {0xB007, 11}}, PRG_OLD_DEFAULT, {9, 1, 2, 3, 4, 10, 6, 11}},
    {"m65_horizontal", OldStyle<65>, {{0x9001, 0x80}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_HORIZONTAL},
    {"m65_vertical", OldStyle<65>, {{0x9001, 0x80}, {0x9001, 0x7F}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_VERTICAL},
    {"m65_other_addresses", OldStyle<65>, {{0x8001, 9}, {0x9002, 9}, {0xB008, 9}}, PRG_OLD_DEFAULT, CHR_DEFAULT},
    {"m80_chr", OldStyle<80>, {{0x7EF0, 0x0A}, {0x7EF1, 0x0C}, {0x7EF3, 9}, {0x7EF5, 20}}, PRG_OLD_DEFAULT,
     {10, 11, 12, 13, 4, 9, 6, 20}},
    {"m80_prg", OldStyle<80>, {{0x7EFA, 3}, {0x7EFD, 4}, {0x7EFE, 5}}, {3, 4, 5, 127}, CHR_DEFAULT},
    {"m80_vertical", OldStyle<80>, {{0x7EF6, 1}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_VERTICAL},
    {"m80_horizontal", OldStyle<80>, {{0x7EF6, 1}, {0x7EF6, 0}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_HORIZONTAL},
    {"m207_banks", OldStyle<207>, {{0x7EF0, 0x8A}, {0x7EFB, 3}, {0x7EFF, 5}}, {3, 1, 5, 127}, {10, 11, 2, 3, 4, 5, 6, 7}},
    {"m82_power", OldStyle<82>, {}, PRG_OLD_DEFAULT, CHR_DEFAULT},
    {"m82_prg", OldStyle<82>, {{0x7EFA, 0x0C}, {0x7EFB, 0x10}, {0x7EFC, 0x14}}, {3, 4, 5, 127}, CHR_DEFAULT},
    {"m82_chr", OldStyle<82>, {{0x7EF0, 0x0A}, {0x7EF1, 0x0C}, {0x7EF2, 20}, {0x7EF5, 21}}, PRG_OLD_DEFAULT,
     {10, 11, 12, 13, 20, 0, 0, 21}},
    {"m82_chr_swapped", OldStyle<82>, {{0x7EF0, 0x0A}, {0x7EF1, 0x0C}, {0x7EF2, 20}, {0x7EF5, 21}, {0x7EF6, 2}},
     PRG_OLD_DEFAULT, {20, 0, 0, 21, 10, 11, 12, 13}, NT_HORIZONTAL},
    {"m82_vertical", OldStyle<82>, {{0x7EF6, 1}}, PRG_OLD_DEFAULT, {0, 1, 0, 1, 0, 0, 0, 0}, NT_VERTICAL},
    {"m97_power", OldStyle<97>, {}, {126, 127, 126, 127}, CHR_DEFAULT},
    {"m97_horizontal", OldStyle<97>, {{0x8000, 0x45}}, {126, 127, 10, 11}, CHR_DEFAULT, NT_HORIZONTAL},
    {"m97_vertical", OldStyle<97>, {{0x8000, 0x45}, {0xFFFF, 0x86}}, {126, 127, 12, 13}, CHR_DEFAULT, NT_VERTICAL},
    {"m97_keeps_mirroring", OldStyle<97>, {{0x8000, 0x45}, {0x8000, 0xC5}, {0x8000, 0x07}}, {126, 127, 14, 15},
     CHR_DEFAULT, NT_HORIZONTAL},
};
BANK_TABLE_TEST(RegisterFileBanks, kRegisterFile);

class RegisterFile : public BankTable {
 protected:
  // Runs the writes, in list order, as a table case whose bank expectations accept anything, which
  // leaves the checking to the calling test.
  void Start(BoardInit init, std::vector<std::pair<uint16_t, uint8_t>> writes) {
    BankCase c{"start", init, writes, {kAny, kAny, kAny, kAny}, CHR_ANY};
    RunCase(c);
  }
  // Masks out the other bits of irq_lines, so only the cartridge's interrupt counts.
  static bool Irq() { return (cpu.irq_lines & IrqExternal) != 0; }
};

// 48: reload $FE, $C001, $C002: the counter reaches 256 at the second line.
TEST_F(RegisterFile, Mapper48FiresAfterTwoLines) {
  Start(OldStyle<48>, {{0xC000, 0xFE}, {0xC001, 0}, {0xC002, 0}});
  game_hooks.scanline();
  EXPECT_FALSE(Irq());
  game_hooks.scanline();
  EXPECT_TRUE(Irq());
  // Firing switches the counter off by itself; the write to $C003 then drops the line.
  EXPECT_EQ(old_style.irq_enabled, 0);
  Write(0xC003, 0);
  EXPECT_FALSE(Irq());
}

// 40: the check comes before the addition, so the interrupt comes at the
// first instruction that finds 4096 cycles already counted.
TEST_F(RegisterFile, Mapper40FiresAtTheInstructionAfter4096) {
  Start(OldStyle<40>, {{0xA000, 0}});
  EXPECT_EQ(CartRead(0x6000), 126);   // second-last 8 KiB read at $6000
  for (int i = 0; i < 4095 / 5; i++) game_hooks.cpu_cycle(5);  // 4095
  game_hooks.cpu_cycle(1);                                     // now 4096
  // The last call found 4095 before adding its 1, so 4096 is reached but not yet noticed.
  EXPECT_FALSE(Irq());
  game_hooks.cpu_cycle(3);
  EXPECT_TRUE(Irq());
  // The call that fires adds nothing: its 3 cycles are not counted.
  EXPECT_EQ(old_style.irq_counter, 4096);
  Write(0x8000, 0);
  EXPECT_FALSE(Irq());
  EXPECT_EQ(old_style.irq_counter, 0);
  // Two calls are needed, because a counter still running would pass 4096 in the first and fire
  // only in the second.
  game_hooks.cpu_cycle(5000);
  game_hooks.cpu_cycle(1);
  EXPECT_FALSE(Irq());   // stopped until $A000
}

// 65: reload R fires once more than R + 4 cycles were counted.
TEST_F(RegisterFile, Mapper65FiresBelowMinusFour) {
  // $9005 and $9006 hold the high and low reload bytes, here 16. $9004 copies them into the
  // counter, so it has to follow both, and bit 7 of $9003 turns counting on.
  Start(OldStyle<65>, {{0x9005, 0x00}, {0x9006, 0x10}, {0x9004, 0}, {0x9003, 0x80}});
  for (int i = 0; i < 20; i++) game_hooks.cpu_cycle(1);  // 16 - 20 = -4
  EXPECT_FALSE(Irq());
  game_hooks.cpu_cycle(1);
  EXPECT_TRUE(Irq());
  // The 21st cycle takes the counter to -5, below the limit; firing leaves $FFFF and turns
  // counting off.
  EXPECT_EQ(old_style.irq_counter, 0xFFFF);
  EXPECT_EQ(old_style.irq_enabled, 0);
  Write(0x9003, 0);
  EXPECT_FALSE(Irq());
}

// Starts from the lowest 32-bit value, where subtracting 7 would overflow a signed int. The
// expected result is that of an ordinary expiry: the interrupt and $FFFF.
TEST_F(RegisterFile, Mapper65DamagedCounterDoesNotOverflow) {
  Start(OldStyle<65>, {{0x9003, 0x80}});
  old_style.irq_counter = INT32_MIN;
  game_hooks.cpu_cycle(7);
  EXPECT_TRUE(Irq());
  EXPECT_EQ(old_style.irq_counter, 0xFFFF);
}

// 207: the one-screen page follows bit 7 of the CHR register of the pattern
// slot being fetched; 80's restore sets its mirroring again.
TEST_F(RegisterFile, Mapper207NameTablesFollowThePatternSlot) {
  Start(OldStyle<207>, {{0x7EF0, 0x80}, {0x7EF2, 0x00}});
  game_hooks.ppu_address(0x0010);  // background tile in slot 0
  EXPECT_EQ(Nt(0), 1);
  EXPECT_EQ(Nt(3), 1);
  game_hooks.ppu_address(0x1010);  // sprite in slot 4
  EXPECT_EQ(Nt(0), 0);
  game_hooks.ppu_address(0x2000);  // name-table fetches do not count
  EXPECT_EQ(Nt(0), 0);
  // $7EF0 covers the 2 KiB of slots 0 and 1, so slot 1 follows its bit 7 too.
  game_hooks.ppu_address(0x0400);
  EXPECT_EQ(Nt(0), 1);
  Write(0x7EF0, 0x00);      // refresh: slot 1 now chooses A
  EXPECT_EQ(Nt(0), 0);
}

TEST_F(RegisterFile, Mapper80RestoreRefreshesMirroring) {
  Start(OldStyle<80>, {{0x7EF6, 1}});
  // Changes the live name tables but not the value recorded from $7EF6, so Nt(1) can return to 1
  // only through the restore.
  CartSetMirroring(0);
  game_hooks.state_restore(7300);
  EXPECT_EQ(Nt(1), 1);   // vertical again
}

}  // namespace
