// Unlicensed single-game boards (112, 132/22211, 185, 188, MARIO1-MALEE2):
// one row per sequence of writes with the banks and name tables it selects
// on BoardTest's tagged image, then the ports a table cannot show: the TXC
// chip's read-back, the Karaoke Studio's inputs and MARIO1-MALEE2's extra
// ROM and RAM.
// Also the Future Media board (117) with its scanline counter and the SMB2J
// conversion (43) with its fixed banks, small chip and cycle counter.
// Boards: Pirate112Init Txc132Init Cnrom185Init Karaoke188Init Mario1Malee2Init
// FutureMedia117Init Smb2j43Init.
#include "core/boards/families.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "tests/boards/bank_table.h"
#include "tests/boards/idle_hooks.h"

namespace {

// Checks the registers of several unlicensed boards, first by table and then by direct port
// access. A row names the board, the writes, the expected PRG and CHR slots and, optionally, the
// name tables and image sizes in KiB. The fixture tests follow one order: MakeCart when the
// default image will not do, the board's Init on info, then Power. After that they read ports or
// call game_hooks by hand, presetting cpu.data_bus where undriven bits matter.
#define CHR8(n) {8 * (n), 8 * (n) + 1, 8 * (n) + 2, 8 * (n) + 3, 8 * (n) + 4, 8 * (n) + 5, 8 * (n) + 6, 8 * (n) + 7}
#define CHR_OFF {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}

// For 132, bit 2 of the output picks the 32 KiB PRG bank and bits 0-1 the 8 KiB CHR bank: 5 gives
// PRG 4-7 and CHR 1, and inverted it gives PRG 0-3 and CHR 2. For 188, the written byte is ANDed
// with the ROM byte under it: $FF over tag 15 gives $0F and banks 30-31, over tag 0 it gives 0 and
// banks 16-17.
const BankCase kPirateAsic[] = {
    {"b112_power", Pirate112Init, {}, {0, 1, 126, 127}, {0, 1, 0, 1, 0, 0, 0, 0}, NT_VERTICAL},
    {"b112_registers", Pirate112Init,
     {{0x8000, 0}, {0xA000, 5}, {0x8000, 1}, {0xA000, 6}, {0x8000, 2}, {0xA000, 10}, {0x8000, 3}, {0xA000, 21},
      {0x8000, 4}, {0xA000, 40}, {0x8000, 7}, {0xA000, 77}, {0xE000, 1}},
     {5, 6, 126, 127}, {10, 11, 20, 21, 40, 0, 0, 77}, NT_HORIZONTAL},
    {"b112_a0_set_ignored", Pirate112Init, {{0x8001, 3}, {0xA000, 9}}, {9, 1, 126, 127}, CHR_ANY},
    {"b132_load", Txc132Init, {{0x4102, 0x05}, {0x4100, 0}, {0x8000, 0}}, {4, 5, 6, 7}, CHR8(1)},
    {"b132_output_waits_for_rom_write", Txc132Init, {{0x4102, 0x05}, {0x4100, 0}}, {0, 1, 2, 3}, CHR8(0)},
    {"b132_invert", Txc132Init, {{0x4101, 1}, {0x4102, 0x05}, {0x4100, 0}, {0xC000, 0}}, {0, 1, 2, 3}, CHR8(2)},
    {"b132_increment", Txc132Init, {{0x4103, 1}, {0x4100, 0}, {0x4100, 0}, {0x4100, 0}, {0xFFFF, 0}},
     {0, 1, 2, 3}, CHR8(3)},
    {"b185_power_disabled", Cnrom185Init, {}, {0, 1, 126, 127}, CHR_OFF},
    {"b185_enabled", Cnrom185Init, {{0xC000, 0x0F}}, {0, 1, 126, 127}, CHR_DEFAULT},
    {"b185_13_disables", Cnrom185Init, {{0xC000, 0x0F}, {0xE000, 0x13}}, {0, 1, 126, 127}, CHR_OFF},
    {"b188_power", Karaoke188Init, {}, {0, 1, 14, 15}, CHR_ANY, NT_VERTICAL, 256, 0},
    {"b188_expansion", Karaoke188Init, {{0xE000, 0xFF}}, {30, 31, 14, 15}, CHR_ANY, NT_VERTICAL, 256, 0},
    {"b188_bus_conflict", Karaoke188Init, {{0x8000, 0xFF}}, {16, 17, 14, 15}, CHR_ANY, NT_ANY, 256, 0},
    {"b117_power", FutureMedia117Init, {}, {0, 1, 126, 127}, CHR_DEFAULT},
    {"b117_banks", FutureMedia117Init, {{0x8000, 5}, {0x8001, 6}, {0x8002, 7}, {0xA003, 33}, {0xA008, 44}},
     {5, 6, 7, 127}, {0, 1, 2, 33, 4, 5, 6, 7}},
    {"b43_power", Smb2j43Init, {}, {1, 0, 4, 9}, CHR_DEFAULT, NT_ANY, 80, 8},
    {"b43_bank_table", Smb2j43Init, {{0x4022, 5}}, {1, 0, 7, 9}, CHR_DEFAULT, NT_ANY, 80, 8},
    {"b43_bank_mirror", Smb2j43Init, {{0x4022, 7}, {0xC022, 1}}, {1, 0, 3, 9}, CHR_DEFAULT, NT_ANY, 80, 8},
    {"malee2", Mario1Malee2Init, {{0x8000, 0xFF}}, {0, 1, 2, 3}, CHR_DEFAULT, NT_ANY, 48, 8},
};
BANK_TABLE_TEST(PirateAsicBanks, kPirateAsic);

class PirateAsic : public BoardTest {};

TEST_F(PirateAsic, Txc132ReadsBackRegisterAndInvertedS) {
  Txc132Init(&info);
  Power();
  Write(0x4102, 0x0D);   // S = 1, P = 5
  Write(0x4100, 0);
  // The chip drives only the low four bits; the high nibble of the result is whatever the bus
  // held, so it is preset before each read.
  cpu.data_bus = 0xA0;
  EXPECT_EQ(Read(0x4100), 0xAD);
  Write(0x4101, 1);      // S reads inverted
  cpu.data_bus = 0xA0;
  EXPECT_EQ(Read(0x5F00), 0xA5);
  cpu.data_bus = 0xA0;
  EXPECT_EQ(Read(0x4000), 0xA0);   // A8 clear: open bus
}

TEST_F(PirateAsic, KaraokeInputsReadIdle) {
  MakeCart(256, 0);
  Karaoke188Init(&info);
  Power();
  cpu.data_bus = 0xF0;
  // Bits 0 and 1 read as 1 with no input active; the rest comes from the bus value $F0.
  EXPECT_EQ(Read(0x6000), 0xF3);
}

TEST_F(PirateAsic, Malee2ExtraRomAndRamAreMirrored) {
  MakeCart(48, 8);
  Mario1Malee2Init(&info);
  Power();
  // Tag 4 is the fifth 8 KiB bank, which starts at 32 KiB.
  EXPECT_EQ(Read(0x6000), 4);   // the 2 KiB after the first 32 KiB
  EXPECT_EQ(Read(0x6FFF), 4);
  Write(0x7001, 0x5A);
  // $7001 and $7801 are $800 apart, so the RAM repeats every 2 KiB.
  EXPECT_EQ(Read(0x7801), 0x5A);
  EXPECT_EQ(Read(0x7FFF), 0);
}

TEST_F(PirateAsic, Malee2WithoutTheExtraRomReadsOpenBus) {
  // The image ends at 32 KiB, so nothing is left to map at $6000.
  MakeCart(32, 8);
  Mario1Malee2Init(&info);
  Power();
  cpu.data_bus = 0x66;
  EXPECT_EQ(Read(0x6000), 0x66);
}

TEST_F(PirateAsic, FutureMedia117CountsScanlines) {
  FutureMedia117Init(&info);
  Power();
  Write(0xC001, 3);
  // Counting is still off. If this line counted, the interrupt would come one line early and break
  // the first check below.
  game_hooks.scanline();
  Write(0xE000, 1);
  game_hooks.scanline();
  game_hooks.scanline();
  EXPECT_FALSE(cpu.irq_lines & IrqExternal);
  game_hooks.scanline();
  EXPECT_TRUE(cpu.irq_lines & IrqExternal);
  game_hooks.scanline();  // stopped at zero
  Write(0xC000, 2);
  EXPECT_FALSE(cpu.irq_lines & IrqExternal) << "a load acknowledges";
  // Two lines would bring the loaded 2 to zero, so only the cleared enable bit keeps the interrupt
  // away.
  Write(0xE000, 0);
  game_hooks.scanline();
  game_hooks.scanline();
  EXPECT_FALSE(cpu.irq_lines & IrqExternal) << "disabled";
}

TEST_F(PirateAsic, Smb2j43SmallChipAndCounter) {
  MakeCart(80, 8);
  Smb2j43Init(&info);
  Power();
  // Tag 8 marks the part of the image that starts at 64 KiB; it fills $5000-$5FFF.
  EXPECT_EQ(Read(0x5000), 8);
  EXPECT_EQ(Read(0x5FFF), 8);
  EXPECT_EQ(Read(0x6000), 2);
  EXPECT_TRUE(CycleHookIdle());
  // Both addresses reach the same control port. The second pass again needs all 4096 cycles, which
  // shows that stopping the counter also clears its count.
  for (uint16_t port : {0x4122, 0x8122}) {
    Write(port, 1);
    ASSERT_NE(game_hooks.cpu_cycle, nullptr);
    game_hooks.cpu_cycle(4095);
    EXPECT_FALSE(cpu.irq_lines & IrqExternal);
    game_hooks.cpu_cycle(1);
    EXPECT_TRUE(cpu.irq_lines & IrqExternal);
    Write(port, 0);
    EXPECT_FALSE(cpu.irq_lines & IrqExternal);
    EXPECT_TRUE(CycleHookIdle());
  }
}

}  // namespace

// The Nanjing FC-001 (163): start-up mode, data-bit swap, feedback bit and
// the automatic CHR split.
// Boards: Nanjing163Init.
namespace {

// Banks are 32 KiB, so bank n fills the slots with tags 4n to 4n + 3. $5200 supplies bits 4 and
// up: 1 there and 2 in $5000 make bank 18, tags 72-75. With bit 0 of $5300 set, data bits 0 and 1
// trade places, so 1 selects bank 2, tags 8-11.
const BankCase kNanjing[] = {
    {"power_pins_bank_3", Nanjing163Init, {}, {12, 13, 14, 15}, CHR_ANY, NT_ANY, 1024, 0},
    {"mode_takes_5000", Nanjing163Init, {{0x5300, 4}, {0x5000, 5}}, {20, 21, 22, 23}, CHR_ANY, NT_ANY, 1024, 0},
    {"high_bits_5200", Nanjing163Init, {{0x5300, 4}, {0x5200, 1}, {0x5000, 2}}, {72, 73, 74, 75}, CHR_ANY, NT_ANY,
     1024, 0},
    {"swapped_data_bits", Nanjing163Init, {{0x5300, 5}, {0x5000, 1}}, {8, 9, 10, 11}, CHR_ANY, NT_ANY, 1024, 0},
};
BANK_TABLE_TEST(NanjingBanks, kNanjing);

class Nanjing : public BoardTest {};

TEST_F(Nanjing, FeedbackReadsInverted) {
  MakeCart(1024, 0);
  Nanjing163Init(&info);
  Power();
  cpu.data_bus = 0;
  // The feedback bit starts at 0 and appears inverted in bit 2, hence 4.
  EXPECT_EQ(Read(0x5500), 4);
  Write(0x5100, 4);
  EXPECT_EQ(Read(0x5500), 0);
  Write(0x5101, 1);   // flips
  EXPECT_EQ(Read(0x5501), 4);
  Write(0x5101, 0);   // no flip
  EXPECT_EQ(Read(0x5500), 4);
}

TEST_F(Nanjing, SplitFollowsNameTableRows) {
  MakeCart(1024, 0);
  Nanjing163Init(&info);
  Power();
  EXPECT_TRUE(AddressHookIdle()) << "no split: the watch is idle";
  Write(0x5000, 0x80);
  ASSERT_NE(game_hooks.ppu_address, nullptr);
  // Slot 0 has no address bias, so this is the real start of the lower 4 KiB.
  const uint8_t* low = &chr_pages[0][0];
  game_hooks.ppu_address(0x0010);
  // Going from $0010 to $2200 raises A13, and A9 at that moment picks the half.
  game_hooks.ppu_address(0x2200);  // A9 set: the upper 4 KiB
  EXPECT_EQ(&chr_pages[0][0], low + 0x1000);
  // Slot 4 is biased by $1000, so index $1000 is its first byte: both pattern tables show the same
  // 4 KiB.
  EXPECT_EQ(&chr_pages[4][0x1000], low + 0x1000);
  game_hooks.ppu_address(0x2000);  // no rise: kept
  EXPECT_EQ(&chr_pages[0][0], low + 0x1000);
  // Brings A13 low again, so the next $2000 counts as a rise, with A9 clear.
  game_hooks.ppu_address(0x1000);
  game_hooks.ppu_address(0x2000);
  EXPECT_EQ(&chr_pages[0][0], low);
}

TEST_F(Nanjing, WorkRamAtSixThousand) {
  MakeCart(1024, 0);
  Nanjing163Init(&info);
  Power();
  Write(0x6123, 0x5A);
  EXPECT_EQ(Read(0x6123), 0x5A);
  EXPECT_EQ(info.save_size[0], 8192u);
}

}  // namespace
