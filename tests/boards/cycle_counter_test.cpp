// The cycle-counter boards (16, 153, 157, 18, 17): banks and mirroring per
// register, and each counter's interrupt to the instruction.
#include "tests/boards/bank_table.h"
#include "core/boards/board.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ines.h"

namespace {

// Drives each board through register writes and fed CPU cycles, then reads back banks, name tables
// and counter state. The table rows are pure data: BANK_TABLE_TEST applies a row's writes in order
// and compares the resulting 8 KiB PRG banks, 1 KiB CHR banks and mirroring. The fixture below
// reuses that runner to set up a board, after which tests call the cycle hook directly and look at
// the shared old_style and cpu globals. A 16 KiB PRG value covers two table entries, so writing 5
// gives banks 10 and 11.
const BankCase kCycleCounter[] = {
    {"m16_prg_any_address", OldStyle<16>, {{0x6008, 5}}, {10, 11, 126, 127}, CHR_DEFAULT},
    {"m16_prg_fff8", OldStyle<16>, {{0xFFF8, 6}}, {12, 13, 126, 127}, CHR_DEFAULT},
    {"m16_chr", OldStyle<16>, {{0x6000, 9}, {0x8003, 10}, {0xFFF7, 11}}, PRG_OLD_DEFAULT, {9, 1, 2, 10, 4, 5, 6, 11}},
    {"m16_vertical", OldStyle<16>, {{0x6009, 1}, {0x6009, 0}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_VERTICAL},
    {"m16_horizontal", OldStyle<16>, {{0x6009, 1}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_HORIZONTAL},
    {"m16_screen_a", OldStyle<16>, {{0x6009, 2}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_SCREEN_A},
    {"m16_screen_b", OldStyle<16>, {{0x6009, 3}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_SCREEN_B},
    {"m16_ignored", OldStyle<16>, {{0x600D, 3}, {0x600E, 3}, {0x600F, 3}}, PRG_OLD_DEFAULT, CHR_DEFAULT},
    {"m157_prg", OldStyle<157>, {{0x7FF8, 5}}, {10, 11, 126, 127}, CHR_DEFAULT},
    {"m153_outer_half", OldStyle<153>, {{0x8000, 1}, {0x8008, 2}}, {36, 37, 62, 63}, CHR_DEFAULT},
    {"m153_inner_half", OldStyle<153>, {{0x8000, 1}, {0x8008, 2}, {0x8000, 0}}, {4, 5, 30, 31}, CHR_DEFAULT},
    {"m153_no_chr", OldStyle<153>, {{0x8003, 7}, {0x8009, 1}}, {0, 1, 30, 31}, CHR_DEFAULT, NT_HORIZONTAL},
    {"m18_prg_nibbles", OldStyle<18>, {{0x8000, 0x75}, {0x8001, 0x93}}, {0x35, 1, 126, 127}, CHR_DEFAULT},
    {"m18_prg_a000_c000", OldStyle<18>, {{0x8002, 4}, {0x8003, 0}, {0x9000, 6}, {0x9001, 1}}, {0, 4, 0x16, 127}, CHR_DEFAULT},
    {"m18_9002_ignored", OldStyle<18>, {{0x9002, 4}, {0x9003, 4}}, PRG_OLD_DEFAULT, CHR_DEFAULT},
    {"m18_chr", OldStyle<18>, {{0xA000, 9}, {0xA001, 1}, {0xB002, 12}, {0xD002, 7}, {0xD003, 1}}, PRG_OLD_DEFAULT,
     {0x19, 1, 2, 12, 4, 5, 6, 0x17}},
    {"m18_vertical", OldStyle<18>, {{0xF002, 1}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_VERTICAL},
    {"m18_horizontal", OldStyle<18>, {{0xF002, 1}, {0xF002, 0}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_HORIZONTAL},
    {"m18_3_is_screen_a", OldStyle<18>, {{0xF002, 3}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_SCREEN_A},
    {"m17_prg", OldStyle<17>, {{0x4504, 1}, {0x4505, 2}, {0x4506, 3}, {0x4507, 4}}, {1, 2, 3, 4}, CHR_DEFAULT},
    {"m17_chr", OldStyle<17>, {{0x4510, 8}, {0x4512, 9}, {0x4517, 10}, {0x4518, 11}}, PRG_OLD_DEFAULT,
     {8, 1, 9, 3, 4, 5, 6, 10}},
    {"m17_screen_b", OldStyle<17>, {{0x42FE, 0x10}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_SCREEN_B},
    {"m17_horizontal", OldStyle<17>, {{0x42FF, 0x10}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_HORIZONTAL},
    {"m17_vertical", OldStyle<17>, {{0x42FF, 0x10}, {0x42FF, 0}}, PRG_OLD_DEFAULT, CHR_DEFAULT, NT_VERTICAL},
};
BANK_TABLE_TEST(CycleCounterBanks, kCycleCounter);

class CycleCounter : public BankTable {
 protected:
  // Borrows the table runner for its setup and writes; the wildcard banks leave the checking to
  // the calling test. Writes run in list order, which matters because a counter's start or reload
  // register must follow its reload value.
  void Start(BoardInit init, std::vector<std::pair<uint16_t, uint8_t>> writes) {
    BankCase c{"start", init, writes, {kAny, kAny, kAny, kAny}, CHR_ANY};
    RunCase(c);
  }
  // Masks a single source, so other bits set in irq_lines do not count as the board's interrupt.
  static bool Irq() { return (cpu.irq_lines & IrqExternal) != 0; }
  // Feeds instructions of `cycles` each until the interrupt line rises;
  // the cycles counted up to and including that instruction, or -1.
  static int CyclesToIrq(int cycles, int limit) {
    // The line is tested only after an instruction has been fed, so one still high from before
    // would be reported at once as `cycles`. Acknowledge it before calling again.
    for (int total = 0; total < limit;) {
      game_hooks.cpu_cycle(cycles);
      total += cycles;
      if (Irq()) return total;
    }
    return -1;
  }
};

// 16, 153, 157: reaching 0 is not enough; the instruction that takes the
// count below 0 fires, the counter becomes $FFFF and stops.
TEST_F(CycleCounter, SharedDownCounterFiresBelowZero) {
  // The three boards share register offsets 10 to 12 and differ only in base address.
  const struct {
    BoardInit init;
    uint16_t base;
  } boards[] = {{OldStyle<16>, 0x6000}, {OldStyle<153>, 0x8000}, {OldStyle<157>, 0x8000}};
  for (const auto& b : boards) {
    Start(b.init, {{static_cast<uint16_t>(b.base + 11), 0x10}, {static_cast<uint16_t>(b.base + 12), 0},
                   {static_cast<uint16_t>(b.base + 10), 1}});
    // Four instructions of 4 cycles use up the reload of 0x10 exactly, leaving 0 with the line
    // still low.
    for (int i = 0; i < 4; i++) game_hooks.cpu_cycle(4);
    EXPECT_EQ(old_style.irq_counter, 0);
    EXPECT_FALSE(Irq());
    game_hooks.cpu_cycle(2);
    EXPECT_TRUE(Irq());
    EXPECT_EQ(old_style.irq_counter, 0xFFFF);
    EXPECT_EQ(old_style.irq_enabled, 0);
    // Shows the counter has stopped: if it were still running, 100 more cycles would leave 0xFF9B.
    game_hooks.cpu_cycle(100);
    EXPECT_EQ(old_style.irq_counter, 0xFFFF);
    Write(b.base + 10, 0);   // acknowledges
    EXPECT_FALSE(Irq());
  }
}

TEST_F(CycleCounter, SharedDownCounterFireTimeToTheCycle) {
  Start(OldStyle<16>, {{0x600B, 0x34}, {0x600C, 0x12}, {0x600A, 1}});
  // The extra cycle is the step from 0 to below 0: 4660 cycles reach 0 and the 4661st fires.
  EXPECT_EQ(CyclesToIrq(1, 0x20000), 0x1234 + 1);
  Write(0x600A, 1);   // reloads and starts again
  // Whole instructions overshoot: 665 of 7 cycles make 4655, still short of 4661, so the 666th
  // fires at 4662.
  EXPECT_EQ(CyclesToIrq(7, 0x20000), (0x1234 / 7 + 1) * 7);
}

// 18: a reload of 100 fires at the instruction that reaches exactly 100.
TEST_F(CycleCounter, Mapper18FiresAtZero) {
  // Each reload register supplies one nibble, lowest first: 4 and 6 make 0x64, which is 100. $F000
  // then copies it to the counter and $F001 enables counting.
  Start(OldStyle<18>, {{0xE000, 4}, {0xE001, 6}, {0xE002, 0}, {0xE003, 0}, {0xF000, 0}, {0xF001, 1}});
  EXPECT_EQ(old_style.irq_counter, 100);
  EXPECT_EQ(CyclesToIrq(4, 1000), 100);
  EXPECT_EQ(old_style.irq_counter, 0);
  EXPECT_EQ(old_style.irq_enabled, 0);
  Write(0xF001, 0);
  EXPECT_FALSE(Irq());
  // $F000 leaves enable and line alone.
  Write(0xF001, 1);
  Write(0xF000, 0);
  // 100 is not a multiple of 3, so the 34th instruction fires at 102. Getting there also proves
  // that the $F000 write after the enable did not switch it off.
  EXPECT_EQ(CyclesToIrq(3, 1000), 102);
}

TEST_F(CycleCounter, Mapper18ZeroReloadNeverFires) {
  // With no nibble written the reload stays 0, and an enabled counter at 0 must not be mistaken
  // for one that has just run out.
  Start(OldStyle<18>, {{0xF000, 0}, {0xF001, 1}});
  EXPECT_EQ(CyclesToIrq(7, 100000), -1);
}

// 17 counts up from the value written; $4503 starts it.
TEST_F(CycleCounter, Mapper17CountsUpTo10000) {
  Start(OldStyle<17>, {{0x4502, 0xF0}});
  game_hooks.cpu_cycle(1000);
  EXPECT_EQ(old_style.irq_counter, 0xF0);  // not started
  // Supplies the high byte as well as the start, making the counter 0xFFF0; 0x10 cycles then carry
  // it to 0x10000.
  Write(0x4503, 0xFF);
  EXPECT_EQ(CyclesToIrq(1, 1000), 0x10);
  EXPECT_EQ(old_style.irq_counter, 0);
  EXPECT_EQ(old_style.irq_enabled, 0);
  Write(0x4501, 0);
  EXPECT_FALSE(Irq());
}

// Counters out of range in a damaged state fire instead of overflowing.
TEST_F(CycleCounter, DamagedCountersDoNotOverflow) {
  Start(OldStyle<16>, {{0x600A, 1}});
  // Planted directly, as register writes cannot produce it. Subtracting 7 from INT32_MIN would be
  // signed overflow, which is undefined behaviour in C++.
  old_style.irq_counter = INT32_MIN;
  game_hooks.cpu_cycle(7);
  EXPECT_TRUE(Irq());
  Start(OldStyle<17>, {{0x4503, 0}});
  // The same hazard upwards: this board adds the cycles, so INT32_MAX is its dangerous end.
  old_style.irq_counter = INT32_MAX;
  game_hooks.cpu_cycle(7);
  EXPECT_TRUE(Irq());
  EXPECT_EQ(old_style.irq_counter, 0);
  Start(OldStyle<18>, {{0xF001, 1}});
  old_style.irq_counter = INT32_MIN;
  game_hooks.cpu_cycle(7);
  EXPECT_TRUE(Irq());
}

TEST_F(CycleCounter, Mapper157ReadsZeroAndWritesReachRegisters) {
  Start(OldStyle<157>, {});
  // Seeded behind the bus, so a read of 0 shows that work RAM is not mapped here, and the later
  // check shows that the write missed it.
  old_style.wram[0] = 0x55;
  EXPECT_EQ(Read(0x6000), 0);
  EXPECT_EQ(Read(0x7FFF), 0);
  Write(0x6000, 0x33);
  EXPECT_EQ(old_style.wram[0], 0x55);
  EXPECT_EQ(Chr(0x0000), 0x33);
}

TEST_F(CycleCounter, Mapper16ReadsWorkRamButWritesGoToRegisters) {
  Start(OldStyle<16>, {});
  old_style.wram[0x10] = 0x66;
  EXPECT_EQ(Read(0x6010), 0x66);
  // The address lies in the range just read as RAM, yet the seeded 0x66 must survive because reads
  // and writes are routed separately.
  Write(0x6010, 0x01);
  EXPECT_EQ(old_style.wram[0x10], 0x66);
}

TEST_F(CycleCounter, Mapper153WorkRamStays) {
  Start(OldStyle<153>, {});
  Write(0x6123, 0x77);
  EXPECT_EQ(Read(0x6123), 0x77);
}

TEST_F(CycleCounter, FourScreenIgnoresMirroring) {
  Start(OldStyle<16>, {});
  ines_mirroring = 2;
  // Taken after the board is loaded, so the comparison covers only what the mirroring writes do.
  uint8_t* before[4] = {nt_pages[0], nt_pages[1], nt_pages[2], nt_pages[3]};
  // Tries all four values that the m16 mirroring rows use to select an arrangement.
  for (uint8_t v = 0; v < 4; v++) Write(0x6009, v);
  for (int i = 0; i < 4; i++) EXPECT_EQ(nt_pages[i], before[i]);
  EXPECT_EQ(ines_mirroring, 2);
  // This is a global, so it is put back for later tests; EXPECT failures do not return early, so
  // the line is still reached after one.
  ines_mirroring = 0;
}

}  // namespace
