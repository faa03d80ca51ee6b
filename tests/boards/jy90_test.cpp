// The 90 family (90, 160, 209, 211): the eight PRG modes and outer block,
// the four CHR sizes and outer bank, name tables from the registers, the
// multiplier and DIP read, and the counter with its three clock sources.
#include "tests/boards/bank_table.h"
#include "core/boards/families.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ppu/ppu.h"

namespace {

#define CHR8(b) {8 * (b), 8 * (b) + 1, 8 * (b) + 2, 8 * (b) + 3, 8 * (b) + 4, 8 * (b) + 5, 8 * (b) + 6, 8 * (b) + 7}
#define CHR4(lo, hi) {4 * (lo), 4 * (lo) + 1, 4 * (lo) + 2, 4 * (lo) + 3, 4 * (hi), 4 * (hi) + 1, 4 * (hi) + 2, 4 * (hi) + 3}

const BankCase k90[] = {
    {"power_mode0_last_32k", Jy90Init, {}, {60, 61, 62, 63}, CHR8(31)},
    {"mode0_ignores_registers", Jy90Init, {{0x8000, 1}, {0x8003, 2}}, {60, 61, 62, 63}, CHR_ANY},
    {"mode0_outer_block", Jy90Init, {{0xD003, 2}}, {124, 125, 126, 127}, CHR_ANY},
    {"mode1_16k", Jy90Init, {{0xD000, 1}, {0x8001, 3}}, {6, 7, 62, 63}, CHR_ANY},
    {"mode2_8k", Jy90Init, {{0xD000, 2}, {0x8000, 5}, {0x8001, 6}, {0x8002, 7}, {0x8003, 8}}, {5, 6, 7, 63}, CHR_ANY},
    {"mode3_as_2", Jy90Init, {{0xD000, 3}, {0x8000, 5}, {0x8001, 6}, {0x8002, 7}}, {5, 6, 7, 63}, CHR_ANY},
    {"mode4_32k", Jy90Init, {{0xD000, 4}, {0x8003, 2}}, {8, 9, 10, 11}, CHR_ANY},
    {"mode5_16k_pair", Jy90Init, {{0xD000, 5}, {0x8001, 3}, {0x8003, 4}}, {6, 7, 8, 9}, CHR_ANY},
    {"mode6_8k_all", Jy90Init, {{0xD000, 6}, {0x8000, 1}, {0x8001, 2}, {0x8002, 3}, {0x8003, 4}}, {1, 2, 3, 4}, CHR_ANY},
    {"mode7_outer", Jy90Init, {{0xD003, 2}, {0xD000, 7}, {0x8000, 1}, {0x8001, 2}, {0x8002, 3}, {0x8003, 4}},
     {65, 66, 67, 68}, CHR_ANY},
    {"prg_8ff1_not_a_register", Jy90Init, {{0xD000, 6}, {0x8FF1, 1}, {0x8FF0, 9}}, {9, 63, 63, 63}, CHR_ANY},
    {"chr_4k", Jy90Init, {{0xD000, 0x08}, {0x9000, 2}, {0xA000, 0}, {0x9004, 3}, {0xA004, 0}}, {kAny, kAny, kAny, kAny},
     CHR4(2, 3)},
    {"chr_2k", Jy90Init, {{0xD000, 0x10}, {0x9000, 1}, {0xA000, 0}, {0x9002, 2}, {0xA002, 0}, {0x9004, 3}, {0xA004, 0},
                         {0x9006, 4}, {0xA006, 0}},
     {kAny, kAny, kAny, kAny}, {2, 3, 4, 5, 6, 7, 8, 9}},
    {"chr_1k", Jy90Init, {{0xD000, 0x18}, {0x9000, 1}, {0x9001, 2}, {0x9002, 3}, {0x9003, 4}, {0x9004, 5}, {0x9005, 6},
                         {0x9006, 7}, {0x9007, 8}, {0xA000, 0}, {0xA001, 0}, {0xA002, 0}, {0xA003, 0}, {0xA004, 0},
                         {0xA005, 0}, {0xA006, 0}, {0xA007, 0}},
     {kAny, kAny, kAny, kAny}, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"chr_high_byte", Jy90Init, {{0xD003, 0x20}, {0xD000, 0x18}, {0x9000, 2}, {0xA000, 1}}, {kAny, kAny, kAny, kAny},
     {258, kAny, kAny, kAny, kAny, kAny, kAny, kAny}},
    {"chr_outer_bank", Jy90Init, {{0xD003, 1}}, {kAny, kAny, kAny, kAny}, CHR8(63)},
    {"chr_outer_bank_1k", Jy90Init, {{0xD003, 0x01}, {0xD000, 0x18}, {0x9000, 3}, {0xA000, 0}}, {kAny, kAny, kAny, kAny},
     {256 + 3, kAny, kAny, kAny, kAny, kAny, kAny, kAny}},
    {"nt_vertical", Jy90Init, {{0xD001, 1}, {0xD001, 0}}, {kAny, kAny, kAny, kAny}, CHR_ANY, NT_VERTICAL},
    {"nt_horizontal", Jy90Init, {{0xD001, 1}}, {kAny, kAny, kAny, kAny}, CHR_ANY, NT_HORIZONTAL},
    {"nt_screen_a", Jy90Init, {{0xD001, 2}}, {kAny, kAny, kAny, kAny}, CHR_ANY, NT_SCREEN_A},
    {"nt_screen_b", Jy90Init, {{0xD001, 3}}, {kAny, kAny, kAny, kAny}, CHR_ANY, NT_SCREEN_B},
    {"m90_ignores_nt_mode_bit", Jy90Init, {{0xB001, 1}, {0xD001, 1}, {0xD000, 0x20}}, {kAny, kAny, kAny, kAny}, CHR_ANY,
     NT_HORIZONTAL},
    {"m209_nt_registers", Jy209Init, {{0xB001, 1}, {0xB003, 1}, {0xD000, 0x20}}, {kAny, kAny, kAny, kAny}, CHR_ANY,
     NT_VERTICAL},
    {"m211_nt_always", Jy211Init, {{0xB000, 1}, {0xB001, 1}, {0xD000, 0}}, {kAny, kAny, kAny, kAny}, CHR_ANY,
     {1, 1, 0, 0}},
    {"m160_as_90", Jy160Init, {{0xD000, 4}, {0x8003, 2}}, {8, 9, 10, 11}, CHR_ANY},
};
BANK_TABLE_TEST(Board90Banks, k90);

class Board90 : public BankTable {
 protected:
  void Start(BoardInit init, std::vector<std::pair<uint16_t, uint8_t>> writes) {
    BankCase c{"start", init, writes, {kAny, kAny, kAny, kAny}, CHR_ANY};
    RunCase(c);
  }
  static bool Irq() { return (cpu.irq_lines & IrqExternal) != 0; }
  // The tag a name-table slot shows when it is a CHR ROM bank.
  static int NtChrBank(int slot) { return nt_pages[slot][0] | (nt_pages[slot][1] << 8); }
};

TEST_F(Board90, MultiplierAndScratch) {
  Start(Jy90Init, {{0x5800, 200}, {0x5801, 3}, {0x5803, 0x5A}});
  EXPECT_EQ(Read(0x5800), 0x58);
  EXPECT_EQ(Read(0x5801), 0x02);
  EXPECT_EQ(Read(0x5803), 0x5A);
  EXPECT_EQ(Read(0x5A00), 0x58);   // decoded with $5C03
  EXPECT_EQ(Read(0x5C00), 0);      // the DIP value
}

// 211 starts at $C0; every reset advances the DIP value by $40 and resets
// the mode bytes and PRG registers.
TEST_F(Board90, DipValueAdvancesAtReset) {
  const struct {
    BoardInit init;
    uint8_t power, after_reset;
  } cases[] = {{Jy211Init, 0xC0, 0x00}, {Jy90Init, 0x00, 0x40}, {Jy209Init, 0x00, 0x40}};
  for (const auto& c : cases) {
    Start(c.init, {{0xD000, 6}, {0x8000, 3}});
    EXPECT_EQ(Read(0x5000), c.power);
    EXPECT_EQ(Prg(0x8000), 3);
    info.reset();
    EXPECT_EQ(Read(0x5000), c.after_reset);
    EXPECT_EQ(Read(0x5FFF), c.after_reset);
    EXPECT_EQ(Prg(0x8000), 60);   // mode 0 again
  }
}

TEST_F(Board90, PrgAt6000OnlyWithBit7) {
  Start(Jy90Init, {{0xD000, 0x06}, {0x8003, 9}});
  uint8_t before = Read(0x6000);
  Write(0xD000, 0x86);
  EXPECT_EQ(Read(0x6000), 9);
  Write(0xD000, 0x84);   // mode 4: (R3 * 4 + 3) & $3F
  EXPECT_EQ(Read(0x6000), 39);
  Write(0xD000, 0x04);
  EXPECT_EQ(Read(0x6000), 39);   // keeps its mapping
  (void)before;
}

// Name tables from CHR ROM: all four with bit 6, or the slots whose bit 7
// differs from $D001's.
TEST_F(Board90, NameTablesFromChrRom) {
  Start(Jy211Init, {{0xB000, 0x85}, {0xB001, 0x01}, {0xB002, 0x80}, {0xB006, 0x01}, {0xD001, 0}});
  EXPECT_EQ(NtChrBank(0), 0x85);
  EXPECT_EQ(Nt(1), 1);
  EXPECT_EQ(NtChrBank(2), 0x180);
  EXPECT_FALSE(nt_page_is_ram & 1);
  EXPECT_TRUE(nt_page_is_ram & 2);
  Write(0xD000, 0x40);
  EXPECT_EQ(NtChrBank(1), 1);
  Write(0xD001, 0x80);
  Write(0xD000, 0x00);
  EXPECT_EQ(Nt(0), 1);   // bit 7 now equal: console page 1
}

// 209's latch: fetches from $0FD8 / $0FE8 choose register 0 or 2 for the
// low half in 4 KiB mode; 90 always uses registers 0 and 4.
TEST_F(Board90, Mapper209ChrLatch) {
  const std::vector<std::pair<uint16_t, uint8_t>> writes = {
      {0xD000, 0x08}, {0x9000, 1}, {0x9002, 2}, {0x9004, 3}, {0x9006, 4},
      {0xA000, 0},    {0xA002, 0}, {0xA004, 0}, {0xA006, 0}};
  Start(Jy209Init, writes);
  EXPECT_EQ(Chr(0x0000), 4);
  game_hooks.ppu_address(0x0FE8);
  EXPECT_EQ(Chr(0x0000), 8);
  game_hooks.ppu_address(0x1FE0);
  EXPECT_EQ(Chr(0x1000), 16);
  game_hooks.ppu_address(0x0FD0);
  EXPECT_EQ(Chr(0x0000), 4);
  Start(Jy90Init, writes);
  game_hooks.ppu_address(0x0FE8);
  EXPECT_EQ(Chr(0x0000), 4);
  EXPECT_EQ(Chr(0x1000), 12);
}

// Up, lines, 8-bit prescaler: from $FE the counter wraps to 0 after 64 lines.
TEST_F(Board90, LineSourceFiresAfter64Lines) {
  Start(Jy90Init, {{0xC006, 0}, {0xC001, 0x41}, {0xC004, 0}, {0xC005, 0xFE}, {0xC003, 0}});
  for (int line = 1; line < 64; line++) {
    game_hooks.scanline_end();
    ASSERT_FALSE(Irq()) << "line " << line;
  }
  game_hooks.scanline_end();
  EXPECT_TRUE(Irq());
  Write(0xC002, 0);
  EXPECT_FALSE(Irq());
}

// With the 3-bit prescaler a line is one counter step; down counts fire at $FF.
TEST_F(Board90, SmallPrescalerAndDownDirection) {
  Start(Jy90Init, {{0xC006, 0}, {0xC001, 0x85}, {0xC004, 0}, {0xC005, 2}, {0xC003, 0}});
  game_hooks.scanline_end();
  game_hooks.scanline_end();
  EXPECT_FALSE(Irq());
  EXPECT_EQ(Read(0x5000), 0);   // nothing else read here
  game_hooks.scanline_end();
  EXPECT_TRUE(Irq());
}

// CPU cycles: one prescaler step per cycle; the XOR applies to loads.
TEST_F(Board90, CycleSourceAndXor) {
  Start(Jy90Init, {{0xC006, 0x10}, {0xC001, 0x44}, {0xC004, 0x10}, {0xC005, 0x12}, {0xC003, 0}});
  // counter 2, prescaler 0: 8 cycles per step, 6 steps to wrap from 2 past $FF... up: 254 steps.
  int cycles = 0;
  while (!Irq() && cycles < 10000) {
    game_hooks.cpu_cycle(1);
    cycles++;
  }
  EXPECT_EQ(cycles, (256 - 2) * 8);
}

// PPU address changes: two steps per change, repeats do not count.
TEST_F(Board90, AddressSourceCountsChanges) {
  Start(Jy90Init, {{0xC006, 0}, {0xC001, 0x46}, {0xC005, 0xFF}, {0xC003, 0}});
  game_hooks.ppu_address(0x1000);
  Write(0xC004, 0);
  const uint32_t fetches[] = {0x1000, 0x1000, 0x1001, 0x1000, 0x1001, 0x1001};
  for (uint32_t a : fetches) game_hooks.ppu_address(a);
  EXPECT_FALSE(Irq());   // 6 steps of the 8 the 3-bit prescaler needs
  game_hooks.ppu_address(0x1002);
  EXPECT_TRUE(Irq());
}

// Down, address changes, 8-bit prescaler from 5: the first counter clock
// comes at the third change (6 steps reach $FF), then every 128 changes;
// register writes in between keep the count exact.
TEST_F(Board90, AddressSourceDownWithWritesBetween) {
  Start(Jy90Init, {{0xC006, 0}, {0xC002, 0}, {0xC001, 0x82}});
  game_hooks.ppu_address(0x0000);  // whatever this counts happens before the loads
  Write(0xC004, 5);
  Write(0xC005, 1);
  Write(0xC003, 0);
  game_hooks.ppu_address(0x0010);
  game_hooks.ppu_address(0x0020);
  EXPECT_FALSE(Irq());
  game_hooks.ppu_address(0x0030);  // counter 1 -> 0
  EXPECT_FALSE(Irq());
  for (int i = 0; i < 127; i++) {
    game_hooks.ppu_address(0x0040 + (i & 1) * 0x10);
    if (i == 60) Write(0xC007, 0x12);   // stored only, settles the count
  }
  EXPECT_FALSE(Irq());
  game_hooks.ppu_address(0x0100);  // 0 -> $FF
  EXPECT_TRUE(Irq());
}

TEST_F(Board90, StoppedDirectionAndSourceThree) {
  Start(Jy90Init, {{0xC006, 0}, {0xC001, 0x01}, {0xC005, 0xFF}, {0xC003, 0}});
  for (int i = 0; i < 300; i++) game_hooks.scanline_end();
  EXPECT_FALSE(Irq());
  Write(0xC001, 0x43);
  for (int i = 0; i < 300; i++) {
    game_hooks.scanline_end();
    game_hooks.cpu_cycle(7);
    game_hooks.ppu_address(static_cast<uint32_t>(i));
  }
  EXPECT_FALSE(Irq());
}

}  // namespace
