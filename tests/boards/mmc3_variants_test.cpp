// The boards built on the MMC3: each row of the bank table powers a board,
// makes its writes and checks the PRG and CHR banks they select, on the
// tagged 1 MiB PRG / 512 KiB CHR image; then the behaviours a table cannot show.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "core/boards/families.h"
#include "core/boards/mmc3/mmc3.h"
#include "core/cpu.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"
#include "tests/boards/bank_table.h"

namespace {

// Checks boards that wrap the MMC3 core with outer banks, locks, extra RAM or a second mapper's
// registers. Each table row powers a board, replays its writes and compares the PRG banks in 8 KiB
// units and the CHR banks in 1 KiB units, where kRam marks a slot that must show RAM. The fixture
// below covers what a row cannot hold: soft resets, register reads, latches driven by pattern
// fetches, and saved state. Its tests work on the global mmc3 and info, so those that try several
// boards in one loop start each with a fresh CartInfo.
const BankCase kMmc3Variants[] = {
    {"m12_upper_a18", Mmc3Ines12Init, {{0x4100, 0x10}}, PRG_DEFAULT, {0, 1, 2, 3, 260, 261, 262, 263}},
    {"m12_both_a18", Mmc3Ines12Init, {{0x5FFF, 0x11}}, PRG_DEFAULT, {256, 257, 258, 259, 260, 261, 262, 263}},
    {"m37_block3", Mmc3Ines37Init, {{0xA001, 0x80}, {0x6000, 3}}, {8, 9, 14, 15}, CHR_DEFAULT},
    {"m37_block4",
     Mmc3Ines37Init,
     {{0xA001, 0x80}, {0x7FFF, 4}},
     {16, 17, 30, 31},
     {128, 129, 130, 131, 132, 133, 134, 135}},
    {"m37_block7",
     Mmc3Ines37Init,
     {{0xA001, 0x80}, {0x6000, 0x0F}},
     {24, 25, 30, 31},
     {128, 129, 130, 131, 132, 133, 134, 135}},
    {"m37_write_protected", Mmc3Ines37Init, {{0xA001, 0xC0}, {0x6000, 4}}, {0, 1, 6, 7}, CHR_DEFAULT},
    {"m47_ram_disabled", Mmc3Ines47Init, {{0x6000, 1}}, {0, 1, 14, 15}, CHR_DEFAULT},
    {"m44_block2", Mmc3Ines44Init, {{0xA001, 2}}, {32, 33, 46, 47}, {256, 257, 258, 259, 260, 261, 262, 263}},
    {"m44_block6",
     Mmc3Ines44Init,
     {{0xA001, 6}},
     {96, 97, 126, 127},
     {256, 257, 258, 259, 260, 261, 262, 263}},
    {"m44_block7_like_6",
     Mmc3Ines44Init,
     {{0xA001, 0xFF}},
     {96, 97, 126, 127},
     {256, 257, 258, 259, 260, 261, 262, 263}},
    {"m45_outer",
     Mmc3Ines45Init,
     {{0x6000, 0x10}, {0x6000, 0x20}, {0x6000, 0x00}, {0x6000, 0x30}},
     {32, 33, 46, 47},
     {16, 17, 18, 19, 20, 21, 22, 23}},
    {"m45_locked",
     Mmc3Ines45Init,
     {{0x6000, 0}, {0x6000, 0x20}, {0x6000, 0}, {0x6000, 0x70}, {0x6000, 0x44}},
     {32, 33, 46, 47},
     CHR_DEFAULT},
    {"m47_second_half",
     Mmc3Ines47Init,
     {{0xA001, 0x80}, {0x6000, 1}},
     {16, 17, 30, 31},
     {128, 129, 130, 131, 132, 133, 134, 135}},
    {"m49_mmc3_block1",
     Mmc3Ines49Init,
     {{0xA001, 0x80}, {0x6000, 0x41}},
     {16, 17, 30, 31},
     {128, 129, 130, 131, 132, 133, 134, 135}},
    {"m49_32k_mode", Mmc3Ines49Init, {{0xA001, 0x80}, {0x6000, 0x20}}, {8, 9, 10, 11}, CHR_DEFAULT},
    {"m49_ram_disabled", Mmc3Ines49Init, {{0x6000, 0x41}}, {0, 1, 2, 3}, CHR_DEFAULT},
    {"m52_block", Mmc3Ines52Init, {{0x6000, 0x09}}, {16, 17, 30, 31}, CHR_DEFAULT},
    {"m52_locked",
     Mmc3Ines52Init,
     {{0x6000, 0x86}, {0x6000, 0x09}},
     {96, 97, 126, 127},
     {256, 257, 258, 259, 260, 261, 262, 263}},
    {"m74_ram_banks",
     Mmc3Ines74Init,
     {{0x8000, 2}, {0x8001, 8}, {0x8000, 3}, {0x8001, 10}},
     PRG_DEFAULT,
     {0, 1, 2, 3, kRam, 10, 6, 7}},
    {"m191_bit7", Mmc3Ines191Init, {{0x8000, 2}, {0x8001, 0x85}}, PRG_DEFAULT, {0, 1, 2, 3, kRam, 5, 6, 7}},
    {"m192_banks8to11",
     Mmc3Ines192Init,
     {{0x8000, 2}, {0x8001, 11}, {0x8000, 3}, {0x8001, 12}},
     PRG_DEFAULT,
     {0, 1, 2, 3, kRam, 12, 6, 7}},
    {"m194_banks0to1", Mmc3Ines194Init, {}, PRG_DEFAULT, {kRam, kRam, 2, 3, 4, 5, 6, 7}},
    {"m195_banks0to3", Mmc3Ines195Init, {}, PRG_DEFAULT, {kRam, kRam, kRam, kRam, 4, 5, 6, 7}},
    {"m114_scrambled", Mmc3Ines114Init, {{0xA000, 4}, {0xC000, 9}}, {9, 1, 62, 63}, CHR_DEFAULT},
    {"m114_override", Mmc3Ines114Init, {{0x6000, 0x83}}, {6, 7, 6, 7}, CHR_DEFAULT},
    {"m114_data_needs_command", Mmc3Ines114Init, {{0xC000, 9}}, PRG_DEFAULT, CHR_DEFAULT},
    {"m182_scrambled", Mmc3Ines182Init, {{0xA000, 4}, {0xC000, 9}}, {9, 1, 62, 63}, CHR_DEFAULT},
    {"m115_nrom128",
     Mmc3Ines115Init,
     {{0x6000, 0x82}, {0x6001, 1}},
     {4, 5, 4, 5},
     {256, 257, 258, 259, 260, 261, 262, 263}},
    {"m115_nrom256", Mmc3Ines115Init, {{0x6000, 0xA2}}, {4, 5, 6, 7}, CHR_DEFAULT},
    {"m116_vrc2",
     Mmc3Ines116Init,
     {{0x4100, 0}, {0x8000, 5}, {0xA000, 7}, {0xB000, 3}, {0xB001, 1}, {0xE002, 9}},
     {5, 7, 126, 127},
     {19, 1, 2, 3, 4, 5, 6, 9}},
    {"m116_mmc3_a18", Mmc3Ines116Init, {{0x4100, 5}}, PRG_DEFAULT, {256, 257, 258, 259, 260, 261, 262, 263}},
    {"m116_mmc1",
     Mmc3Ines116Init,
     {{0x4100, 2}, {0xE000, 1}, {0xE000, 1}, {0xE000, 0}, {0xE000, 0}, {0xE000, 0}},
     {6, 7, 30, 31},
     CHR_DEFAULT},
    {"m119_ram_bit6",
     Mmc3Ines119Init,
     {{0x8000, 2}, {0x8001, 0x41}, {0x8000, 3}, {0x8001, 5}},
     PRG_DEFAULT,
     {0, 1, 2, 3, kRam, 5, 6, 7}},
    {"m165_latches", Mmc3Ines165Init, {}, PRG_DEFAULT, {kRam, kRam, kRam, kRam, 4, 5, 6, 7}},
    {"m165_rom_bank", Mmc3Ines165Init, {{0x8000, 0}, {0x8001, 8}}, PRG_DEFAULT, {8, 9, 10, 11, 4, 5, 6, 7}},
    {"m187_override", Mmc3Ines187Init, {{0x5000, 0x83}}, {6, 7, 6, 7}, {256, 257, 258, 259, 4, 5, 6, 7}},
    {"m187_32k", Mmc3Ines187Init, {{0x5000, 0xA4}}, {8, 9, 10, 11}, CHR_ANY},
    {"m189_32k", Mmc3Ines189Init, {{0x4120, 0x12}}, {12, 13, 14, 15}, CHR_DEFAULT},
    {"m198_fold", Mmc3Ines198Init, {{0x8000, 6}, {0x8001, 0x55}}, {69, 1, 78, 79}, CHR_DEFAULT},
    {"m199_power", Mmc3Ines199Init, {}, {0, 1, 126, 127}, {kRam, kRam, kRam, kRam, kRam, kRam, kRam, kRam}},
    {"m199_extended",
     Mmc3Ines199Init,
     {{0x8000, 8}, {0x8001, 20}, {0x8000, 2}, {0x8001, 50}, {0x8000, 10}, {0x8001, 60}},
     {0, 1, 20, 127},
     {kRam, 60, kRam, kRam, 50, kRam, kRam, kRam}},
    {"m205_block1",
     Mmc3Ines205Init,
     {{0x6000, 1}},
     {16, 17, 30, 31},
     {128, 129, 130, 131, 132, 133, 134, 135}},
    {"m205_block2",
     Mmc3Ines205Init,
     {{0x6000, 2}},
     {32, 33, 46, 47},
     {256, 257, 258, 259, 260, 261, 262, 263}},
    {"m205_block3",
     Mmc3Ines205Init,
     {{0x6000, 0xFF}},
     {48, 49, 62, 63},
     {384, 385, 386, 387, 388, 389, 390, 391}},
    {"m208_power", Mmc3Ines208Init, {}, {12, 13, 14, 15}, CHR_DEFAULT},
    {"m208_prg", Mmc3Ines208Init, {{0x4800, 0x09}}, {4, 5, 6, 7}, CHR_DEFAULT},
    {"m215_power", Mmc3Ines215Init, {}, {96, 97, 126, 127}, CHR_DEFAULT},
    {"m215_outer0", Mmc3Ines215Init, {{0x5001, 0}}, {0, 1, 30, 31}, CHR_DEFAULT},
    {"m215_override", Mmc3Ines215Init, {{0x5000, 0x82}}, {100, 101, 100, 101}, CHR_DEFAULT},
    {"m215_scrambled",
     Mmc3Ines215Init,
     {{0x5007, 1}, {0xA000, 2}, {0xC000, 9}},
     {105, 97, 126, 127},
     CHR_DEFAULT},
    {"m217_power_scrambled",
     Mmc3Ines217Init,
     {{0xA000, 1}, {0x8001, 9}},
     {105, 97, 126, 127},
     {256, 257, 258, 259, 260, 261, 262, 263}},
    {"m217_plain", Mmc3Ines217Init, {{0x5007, 0}, {0x8000, 6}, {0x8001, 10}}, {106, 97, 126, 127}, CHR_ANY},
    {"m219_mmc3_a18", Mmc3Ines219Init, {{0xA131, 0x0A}}, PRG_DEFAULT, {256, 257, 258, 259, 4, 5, 6, 7}},
    {"m219_vrc2",
     Mmc3Ines219Init,
     {{0xA131, 0x80}, {0x8000, 5}, {0xD001, 2}},
     {5, 1, 126, 127},
     {0, 1, 2, 3, 0x24, 5, 6 | 0x100, 7 | 0x100}},
    {"m221_nrom128", Mmc3Ines221Init, {{0x5010, 3}, {0x5011, 5}}, {10, 11, 10, 11}, CHR_DEFAULT},
    {"m221_chr8",
     Mmc3Ines221Init,
     {{0x5010, 0x40}, {0x5012, 2}},
     PRG_DEFAULT,
     {16, 17, 18, 19, 20, 21, 22, 23}},
    {"m221_outer_mmc3", Mmc3Ines221Init, {{0x5010, 1}, {0x5011, 0x10}}, {32, 33, 62, 63}, CHR_DEFAULT},
    {"m245_prg_a19",
     Mmc3Ines245Init,
     {{0x8000, 0}, {0x8001, 2}},
     {64, 65, 126, 127},
     {2, 3, 2, 3, 4, 5, 6, 7}},
    {"m249_scrambled", Mmc3Ines249Init, {{0x5000, 2}}, {0, 1, 126, 127}, {0, 1, 2, 3, 32, 33, 34, 35}},
    {"h2288_override", Mmc3H2288Init, {{0x5800, 0x41}}, {2, 3, 2, 3}, CHR_DEFAULT},
    {"h2288_command", Mmc3H2288Init, {{0x8000, 4}, {0x8001, 9}}, {9, 1, 62, 63}, CHR_DEFAULT},
    {"kof97", Mmc3Kof97Init, {{0x8000, 0x21}, {0x9000, 0x0A}}, {9, 1, 62, 63}, CHR_DEFAULT},
    // Every address of a 4 KiB block answers, A12 standing for A0.
    {"kof97_whole_blocks", Mmc3Kof97Init, {{0x8FFE, 0x21}, {0x9FFE, 0x0A}}, {9, 1, 62, 63}, CHR_DEFAULT},
    {"shero_quarters", Mmc3SheroInit, {{0x4100, 0x09}}, PRG_DEFAULT, {256, 257, 2, 3, 260, 261, 6, 7}},
    {"shero_chr_ram",
     Mmc3SheroInit,
     {{0x4100, 0x40}},
     PRG_DEFAULT,
     {kRam, kRam, kRam, kRam, kRam, kRam, kRam, kRam}},
    {"sc03_power",
     Mmc3Super24in1Init,
     {},
     {62, 63, 62, 63},
     {kRam, kRam, kRam, kRam, kRam, kRam, kRam, kRam}},
    {"sc03_layout",
     Mmc3Super24in1Init,
     {{0x5FF0, 0}, {0x5FF1, 0}, {0x5FF2, 2}},
     {0, 1, 62, 63},
     {16, 17, 18, 19, 20, 21, 22, 23}},
};
// Outer blocks move the fixed banks too. In m44_block2 a block is sixteen 8 KiB banks, so R6 = 0
// shows 2 * 16 = 32 and the fixed pair is 46 and 47, the block's last two. Block 6 is twice as
// long, 96 to 127, and 7 selects it as well. In m45_outer successive writes to one address fill
// successive registers: the first moves CHR by 16, the second PRG by 32. m116_mmc1 loads a
// register serially, low bit first: 1, 1, 0, 0, 0 makes 3, and 16 KiB bank 3 is 8 KiB banks 6 and
// 7.
BANK_TABLE_TEST(Mmc3Variants, kMmc3Variants);

class Mmc3VariantTest : public BoardTest {
 protected:
  // The larger image replaces the one from BoardTest's SetUp. With only 32 PRG banks an outer
  // block starting at bank 32 would wrap to 0 and look like the first block.
  void SetUp() override {
    BoardTest::SetUp();
    MakeCart(1024, 512);
  }
  void Start(void (*init)(CartInfo*)) {
    init(&info);
    Power();
  }
};

// A soft reset returns 37 and 205 to their first block; 44 and 47 keep theirs.
TEST_F(Mmc3VariantTest, SoftResetReturnsToFirstBlockOnlyWhereTheBoardDoes) {
  struct Case {
    const char* name;
    void (*init)(CartInfo*);
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    int prg_after_reset;   // 8 KiB bank at $8000 (R6 is 0 again)
  };
  // 37 and 47 need $A001 = $80 first, since their outer register takes writes only while work RAM
  // is enabled and writable. The block number times the block size gives the last column: 2 * 16 =
  // 32 for 44, 1 * 16 = 16 for 47.
  const Case cases[] = {
      {"37", Mmc3Ines37Init, {{0xA001, 0x80}, {0x6000, 3}}, 0},
      {"205", Mmc3Ines205Init, {{0x6000, 1}}, 0},
      {"44", Mmc3Ines44Init, {{0xA001, 2}}, 32},
      {"47", Mmc3Ines47Init, {{0xA001, 0x80}, {0x6000, 1}}, 16},
  };
  for (const Case& c : cases) {
    // The loop runs the fixture's SetUp and TearDown itself, so each board gets a new image and no
    // board inherits the previous one's mapping.
    SetUp();
    Start(c.init);
    for (auto& w : c.writes) Write(w.first, w.second);
    // Without this check the rows that expect 0 after the reset would pass even if the write had
    // done nothing.
    EXPECT_NE(Prg(0x8000), 0) << c.name << ": the write selects another block";
    info.reset();
    EXPECT_EQ(Prg(0x8000), c.prg_after_reset) << c.name;
    TearDown();
    info = CartInfo{};
  }
}

TEST_F(Mmc3VariantTest, Board245BanksItsChrRam) {
  // No CHR size means 8 KiB of RAM, eight 1 KiB banks. The plain TLROM board leaves such RAM in
  // place, but this one goes on switching it.
  MakeCart(1024, 0);
  Start(Mmc3Ines245Init);
  Write(0x8000, 2);
  Write(0x8001, 13);   // slot 4: 1 KiB bank 13 of 8 -> 5
  // Slot 4 starts at PPU address $1000, which is subtracted from the stored pointer and so added
  // back here.
  EXPECT_EQ(chr_pages[4] + 0x1000, chr.data() + 5 * 1024);
  EXPECT_EQ(chr_page_is_ram, 0xFF);
}

TEST_F(Mmc3VariantTest, Board182MirroringAndCounterPorts) {
  Start(Mmc3Ines182Init);
  // $8001 is the mirroring port on this board, not the bank data port; 1 selects horizontal.
  Write(0x8001, 1);
  EXPECT_EQ(Nt(1), 0);
  // $C000 is never written: $C001 and $E001 alone have to leave the latch at 5, a reload requested
  // and the counter enabled.
  Write(0xC001, 5);
  Write(0xE001, 0);
  EXPECT_EQ(mmc3.irq_latch, 5);
  EXPECT_EQ(mmc3.irq_reload, 1);
  EXPECT_EQ(mmc3.irq_enabled, 1);
}

TEST_F(Mmc3VariantTest, Board199OneScreenMirroring) {
  Start(Mmc3Ines199Init);
  // The plain MMC3 looks at bit 0 only and would turn 3 into horizontal mirroring; here 3 puts all
  // four tables on page 1.
  Write(0xA000, 3);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Nt(i), 1);
  Write(0xA000, 1);
  EXPECT_EQ(Nt(1), 0);
}

TEST_F(Mmc3VariantTest, Board165LatchesFollowPatternFetches) {
  Start(Mmc3Ines165Init);
  Write(0x8000, 1);
  Write(0x8001, 12);   // R1: 4 KiB bank 3
  Write(0x8000, 4);
  Write(0x8001, 20);   // R4: 4 KiB bank 5
  ASSERT_NE(game_hooks.ppu_address, nullptr);
  // A fetch in the $0FEx row sets the low latch to R1. Registers count 1 KiB banks, so 12 / 4 is 4
  // KiB bank 3, and it starts at 12.
  game_hooks.ppu_address(0x0FE8);
  EXPECT_EQ(Chr(0x0000), 12);
  game_hooks.ppu_address(0x1FE0);
  // $1C00 is the fourth 1 KiB slot of the upper half, hence 20 + 3. The upper latch follows $1FEx
  // and selects R4.
  EXPECT_EQ(Chr(0x1C00), 23);
  game_hooks.ppu_address(0x0FD8);
  // $0FDx flips the low latch to R0. Bit 0 of the mask stands for the 1 KiB slot at $0000.
  EXPECT_TRUE(chr_page_is_ram & 1);   // R0 = 0: the CHR RAM
}

TEST_F(Mmc3VariantTest, Board187SecurityReads) {
  Start(Mmc3Ines187Init);
  Write(0x5001, 2);
  EXPECT_EQ(Read(0x5000), 0x42);
  Write(0x5001, 3);
  // The reply depends on the value last written to $5001 and not on the address read: 2 gave $42
  // at $5000, and 3 gives 0 at the other end of the range.
  EXPECT_EQ(Read(0x5FFF), 0x00);
}

TEST_F(Mmc3VariantTest, Board198ExtraRamAt5000) {
  // Has to be set before Start, because init registers the save areas. The RAM at $5000 is the
  // second one, so $5123 is offset $123 in save_area[1].
  info.battery = 1;
  Start(Mmc3Ines198Init);
  Write(0x5123, 0x99);
  EXPECT_EQ(Read(0x5123), 0x99);
  ASSERT_NE(info.save_area[1], nullptr);
  EXPECT_EQ(info.save_area[1][0x123], 0x99);
}

TEST_F(Mmc3VariantTest, Board208SecurityLatch) {
  Start(Mmc3Ines208Init);
  Write(0x5801, 0x5A);
  // No other protection register has been written since power, and the latch returns the byte
  // unchanged.
  EXPECT_EQ(Read(0x5801), 0x5A);
}

TEST_F(Mmc3VariantTest, Board254ScramblesRamUntilUnlocked) {
  Start(Mmc3Ines254Init);
  Write(0xA001, 0x5A);
  Write(0x6000, 0x0F);
  // The value from $A001 is XORed into the read, $0F ^ $5A = $55. The RAM itself holds the plain
  // byte, which is why the same cell reads $0F once the $8000 write has ended the scrambling.
  EXPECT_EQ(Read(0x6000), 0x0F ^ 0x5A);
  Write(0x8000, 0);
  EXPECT_EQ(Read(0x6000), 0x0F);
}

TEST_F(Mmc3VariantTest, Board6035052SecurityTable) {
  Start(Mmc36035052Init);
  Write(0x4020, 1);
  // Not an echo: 1 comes back as 2. The next pair writes at $7000 and reads at $6000, so the two
  // addresses reach the same register and not ordinary RAM.
  EXPECT_EQ(Read(0x4020), 2);
  Write(0x7000, 3);
  EXPECT_EQ(Read(0x6000), 3);
}

TEST_F(Mmc3VariantTest, Board45LockSendsWritesToRam) {
  Start(Mmc3Ines45Init);
  // The four writes fill expregs 0 to 3 in turn. The lock is bit 6 of the fourth, so its position
  // in the sequence matters.
  for (uint8_t v : {0, 0, 0, 0x40}) Write(0x6000, v);
  Write(0x6005, 0x77);
  EXPECT_EQ(mmc3.wram[5], 0x77);
  // The locked write must reach the RAM only and leave the outer registers as they were.
  EXPECT_EQ(mmc3.expregs[0], 0);
  info.reset();   // soft reset unlocks
  EXPECT_EQ(mmc3.expregs[3], 0);
}

TEST_F(Mmc3VariantTest, Board218UsesNameTableRamAsPatterns) {
  for (int mirroring : {0, 1}) {
    info = CartInfo{};
    info.mirroring = mirroring;
    Start(Mmc3Ines218Init);
    EXPECT_EQ(chr_page_is_ram, 0xFF);
    for (uint32_t i = 0; i < 8; i++) {
      // Eight pattern slots share the two 1 KiB name table pages. Mirroring 1 alternates them per
      // slot (0, 1, 0, 1, ...), mirroring 0 per pair (0, 0, 1, 1, ...).
      uint32_t page = mirroring ? i & 1 : (i >> 1) & 1;
      EXPECT_EQ(chr_pages[i] + i * 0x400, nt_ram + page * 0x400) << mirroring << " " << i;
    }
    EXPECT_EQ(Prg(0x8000), 0);
    EXPECT_EQ(Prg(0xE000), 3);
  }
}

TEST_F(Mmc3VariantTest, Board116SwitchesKeepEachRegisterFile) {
  Start(Mmc3Ines116Init);
  Write(0x8000, 6);
  Write(0x8001, 40);       // MMC3 R6
  Write(0x4100, 0);        // to VRC2
  // $8000 is a bank register on the VRC2 but the command port on the MMC3. Bank 40 can return
  // below only if R6 was kept apart from this write.
  Write(0x8000, 3);
  EXPECT_EQ(Prg(0x8000), 3);
  Write(0x4100, 1);        // back to MMC3
  EXPECT_EQ(Prg(0x8000), 40);
}

TEST_F(Mmc3VariantTest, RestoreReappliesOuterBanks) {
  Start(Mmc3Ines37Init);
  Write(0xA001, 0x80);
  Write(0x6000, 4);
  // The write of 4 left PRG at bank 16 and CHR at 128. Changing the register behind the mapper's
  // back leaves those mappings stale, so only the restore can bring the block 3 banks, PRG 8 and
  // CHR 0.
  mmc3.expregs[0] = 3;     // as a state load leaves it
  game_hooks.state_restore(0);
  EXPECT_EQ(Prg(0x8000), 8);
  EXPECT_EQ(Chr(0x0000), 0);
}

TEST_F(Mmc3VariantTest, OwnChrRamBesideLoaderChrRamHasItsOwnField) {
  MakeCart(256, 0);
  // Stands in for the loader, which has already saved the image's CHR RAM under this tag. The
  // board's own RAM needs another tag, or the two fields could not be told apart by name.
  AddExState(chr.data(), 8192, 0, "CHRR");
  Mmc3Ines119Init(&info);
  int chrr = 0, chrb = 0;
  for (int i = 0; i < state_extra.index; i++) {
    // Building a std::string from a null pointer is undefined, so entries without a tag are
    // skipped.
    if (!state_extra.fields[i].tag) continue;
    chrr += std::string(state_extra.fields[i].tag) == "CHRR";
    chrb += std::string(state_extra.fields[i].tag) == "CHRB";
  }
  EXPECT_EQ(chrr, 1);
  EXPECT_EQ(chrb, 1);
}

TEST_F(Mmc3VariantTest, ExtendedRegistersSavedWithTheirSizes) {
  struct Size {
    void (*init)(CartInfo*);
    uint32_t size;
  };
  for (Size s : {Size{Mmc3Ines12Init, 2}, Size{Mmc3Ines45Init, 5}, Size{Mmc3Ines52Init, 2},
                 Size{Mmc3Ines215Init, 3}, Size{Mmc3Ines47Init, 1}}) {
    // Drops the fields of the board before, so that an EXPR entry found below belongs to this one.
    // Init alone registers the fields; no Power is needed.
    StateResetExtra();
    info = CartInfo{};
    s.init(&info);
    bool found = false;
    for (int i = 0; i < state_extra.index; i++)
      if (state_extra.fields[i].tag && std::string(state_extra.fields[i].tag) == "EXPR") {
        // The size field also carries flag bits, which the mask removes to leave the byte count.
        EXPECT_EQ(state_extra.fields[i].size & STATE_SIZE_MASK, s.size);
        found = true;
      }
    // A board that registered no EXPR field would otherwise pass, because the size check inside
    // the loop would never run.
    EXPECT_TRUE(found);
    info.close();
  }
  info = CartInfo{};
}

}  // namespace
