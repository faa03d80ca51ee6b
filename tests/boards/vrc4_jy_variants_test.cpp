// Boards built on existing chips: 183 (the VRC4 code with moved PRG
// registers and a $6000 ROM bank) and the 13-in-1 J.Y. multicart (UNIF
// "13in1JY110", the 90 family with 128 KiB outer blocks and a name-table
// switch in $D001). Bank tables; then 183's counter and state round trip,
// and the multicart's return to its menu block at reset.
#include <gtest/gtest.h>
#include <vector>
#include "core/boards/families.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/hooks.h"
#include "core/state/state.h"
#include "tests/boards/bank_table.h"
#include "tests/boards/cart_image.h"
#include "tests/boards/idle_hooks.h"

namespace {

#define CHR8(b) {8 * (b), 8 * (b) + 1, 8 * (b) + 2, 8 * (b) + 3, 8 * (b) + 4, 8 * (b) + 5, 8 * (b) + 6, 8 * (b) + 7}
#define ANY4 {kAny, kAny, kAny, kAny}

const BankCase k183[] = {
    {"power", Vrc4Ines183Init, {}, {0, 1, 126, 127}, CHR_DEFAULT},
    {"prg_registers", Vrc4Ines183Init, {{0x8800, 5}, {0xA800, 6}, {0xA000, 7}}, {5, 6, 7, 127}, CHR_ANY},
    {"vrc4_prg_addresses_ignored", Vrc4Ines183Init, {{0x8000, 9}, {0x9008, 2}}, {0, 1, 126, 127}, CHR_ANY},
    {"chr_nibbles_on_a2_a3", Vrc4Ines183Init,
     {{0xB000, 3}, {0xB004, 1}, {0xB008, 4}, {0xB00C, 2}, {0xE008, 0xF}, {0xE00C, 0xF}}, ANY4,
     {0x13, 0x24, 2, 3, 4, 5, 6, 0xFF}},
    {"mirroring_horizontal", Vrc4Ines183Init, {{0x9800, 1}}, ANY4, CHR_ANY, NT_HORIZONTAL},
    {"mirroring_screen_b", Vrc4Ines183Init, {{0x9800, 3}}, ANY4, CHR_ANY, NT_SCREEN_B},
    {"mirroring_vertical", Vrc4Ines183Init, {{0x9800, 1}, {0x9800, 0}}, ANY4, CHR_ANY, NT_VERTICAL},
};
BANK_TABLE_TEST(Board183Banks, k183);

// 128 KiB blocks: 16 PRG banks of 8 KiB, 128 CHR banks of 1 KiB each.
const BankCase k295[] = {
    {"power_block0_last_32k", Jy295Init, {}, {12, 13, 14, 15}, CHR8(15)},
    {"outer_block_prg_and_chr", Jy295Init, {{0xD003, 2}}, {44, 45, 46, 47}, CHR8(47)},
    {"mode2_inner_bits_cut", Jy295Init, {{0xD000, 2}, {0xD003, 1}, {0x8000, 0x15}, {0x8001, 0x3E}, {0x8002, 2}},
     {21, 30, 18, 31}, CHR_ANY},
    {"mode1_16k", Jy295Init, {{0xD000, 1}, {0xD003, 3}, {0x8001, 0x0B}}, {54, 55, 62, 63}, CHR_ANY},
    {"chr_1k_inner_bits_cut", Jy295Init, {{0xD000, 0x18}, {0xD003, 1}, {0x9000, 0x85}, {0xA000, 0}}, ANY4,
     {133, kAny, kAny, kAny, kAny, kAny, kAny, kAny}},
    {"chr_high_byte_ignored", Jy295Init, {{0xD000, 0x18}, {0x9001, 3}, {0xA001, 1}}, ANY4,
     {kAny, 3, kAny, kAny, kAny, kAny, kAny, kAny}},
    {"mirroring_horizontal", Jy295Init, {{0xD001, 1}}, ANY4, CHR_ANY, NT_HORIZONTAL},
    {"mirroring_screen_a", Jy295Init, {{0xD001, 2}}, ANY4, CHR_ANY, NT_SCREEN_A},
    {"mirroring_screen_b", Jy295Init, {{0xD001, 3}}, ANY4, CHR_ANY, NT_SCREEN_B},
    {"name_table_registers_by_d001_bit3", Jy295Init,
     {{0xB000, 0}, {0xB001, 1}, {0xB002, 1}, {0xB003, 0}, {0xD001, 0x08}}, ANY4, CHR_ANY, {0, 1, 1, 0}},
    {"d000_bit5_is_not_the_switch", Jy295Init, {{0xB000, 1}, {0xB001, 1}, {0xD000, 0x20}, {0xD001, 0}}, ANY4,
     CHR_ANY, NT_VERTICAL},
};
BANK_TABLE_TEST(Board295Banks, k295);

class Variants : public BankTable {
 protected:
  void Start(BoardInit init, std::vector<std::pair<uint16_t, uint8_t>> writes) {
    BankCase c{"start", init, writes, ANY4, CHR_ANY};
    RunCase(c);
  }
  static bool Irq() { return (cpu.irq_lines & IrqExternal) != 0; }
};

TEST_F(Variants, Board183RomAt6000FromTheWrittenAddress) {
  Start(Vrc4Ines183Init, {});
  EXPECT_EQ(Prg(0x6000), 0);
  Write(0x6805, 0xFF);
  EXPECT_EQ(Prg(0x6000), 5);
  EXPECT_EQ(Prg(0x7FFF), 5);
  Write(0x6000, 0x03);   // outside $6800-$6FFF: no register
  Write(0x7812, 0x03);
  EXPECT_EQ(Prg(0x6000), 5);
}

TEST_F(Variants, Board295ResetReturnsToTheMenuBlock) {
  Start(Jy295Init, {{0xD003, 3}, {0xD000, 4}, {0x8003, 1}});
  EXPECT_EQ(Prg(0x8000), 52);
  info.reset();
  EXPECT_EQ(Prg(0x8000), 12) << "block 0, mode 0";
}

class Loaded183 : public CartImageTest {};

// The VRC4 counter: latch $FE, two clocks of 341/3 CPU cycles to the
// interrupt, at the same cycle after a state load; a state gives back the
// banks and the mirroring.
TEST_F(Loaded183, CounterAndStateRoundTrip) {
  Load(Ines(183, 256, 128));
  for (auto w : std::vector<std::pair<uint16_t, uint8_t>>{
           {0x8800, 5}, {0xA000, 7}, {0xB000, 9}, {0x9800, 1}, {0x6803, 0}, {0xF000, 0xE}, {0xF004, 0xF}})
    Write(w.first, w.second);
  EXPECT_TRUE(CycleHookIdle());
  Write(0xF008, 2);
  ASSERT_NE(game_hooks.cpu_cycle, nullptr);
  game_hooks.cpu_cycle(200);
  ExpectCycleIrqAcrossState(28);
  Write(0xF00C, 0);
  EXPECT_FALSE(Irq());
  std::vector<uint8_t> state = Save();
  for (auto w : std::vector<std::pair<uint16_t, uint8_t>>{{0x8800, 1}, {0xA000, 2}, {0xB000, 3}, {0x9800, 0},
                                                          {0x6801, 0}})
    Write(w.first, w.second);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(Prg(0x8000), 5);
  EXPECT_EQ(Prg(0xC000), 7);
  EXPECT_EQ(Prg(0xE000), 31);
  EXPECT_EQ(Prg(0x6000), 3);
  EXPECT_EQ(Chr(0x0000), 9);
  EXPECT_EQ(Nt(1), 0) << "horizontal again";
}

}  // namespace
