// The chip slots: each kind of slot fills its own memory, size, RAM flag and
// bank masks, and a PRG window of a split ROM holds no more than the image.
#include "core/boards/chip_slots.h"
#include <cstring>
#include <gtest/gtest.h>
#include "core/bus.h"

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

class ChipSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override { memset(&chip_slots, 0, sizeof chip_slots); }
  void TearDown() override { CartResetMapping(); }
  static uint8_t memory[512 * 1024];
};
uint8_t ChipSlotsTest::memory[512 * 1024];

TEST_F(ChipSlotsTest, PrgMasksCountBanksOfEachSize) {
  const struct {
    uint32_t size;
    uint32_t mask2, mask4, mask8, mask16, mask32;
  } kCases[] = {
      {2048, 0, kAll, kAll, kAll, kAll},
      {8192, 3, 1, 0, kAll, kAll},
      {48 * 1024, 23, 11, 5, 2, 0},
      {512 * 1024, 255, 127, 63, 31, 15},
  };
  for (const auto& c : kCases) {
    CartSetupPrg(3, memory, c.size, true);
    EXPECT_EQ(chip_slots.prg[3], memory);
    EXPECT_EQ(chip_slots.prg_size[3], c.size);
    EXPECT_TRUE(chip_slots.prg_is_ram[3]);
    EXPECT_EQ(chip_slots.prg_image[3], c.size);
    EXPECT_EQ(chip_slots.prg_mask2[3], c.mask2) << c.size;
    EXPECT_EQ(chip_slots.prg_mask4[3], c.mask4) << c.size;
    EXPECT_EQ(chip_slots.prg_mask8[3], c.mask8) << c.size;
    EXPECT_EQ(chip_slots.prg_mask16[3], c.mask16) << c.size;
    EXPECT_EQ(chip_slots.prg_mask32[3], c.mask32) << c.size;
  }
  // The CHR side of the slot was not touched.
  EXPECT_EQ(chip_slots.chr[3], nullptr);
  EXPECT_EQ(chip_slots.chr_size[3], 0u);
  EXPECT_EQ(chip_slots.chr_mask1[3], 0u);
}

TEST_F(ChipSlotsTest, ChrMasksCountBanksOfEachSize) {
  const struct {
    uint32_t size;
    uint32_t mask1, mask2, mask4, mask8;
  } kCases[] = {
      {1024, 0, kAll, kAll, kAll},
      {8192, 7, 3, 1, 0},
      {256 * 1024, 255, 127, 63, 31},
  };
  for (const auto& c : kCases) {
    CartSetupChr(5, memory, c.size, false);
    EXPECT_EQ(chip_slots.chr[5], memory);
    EXPECT_EQ(chip_slots.chr_size[5], c.size);
    EXPECT_FALSE(chip_slots.chr_is_ram[5]);
    EXPECT_EQ(chip_slots.chr_mask1[5], c.mask1) << c.size;
    EXPECT_EQ(chip_slots.chr_mask2[5], c.mask2) << c.size;
    EXPECT_EQ(chip_slots.chr_mask4[5], c.mask4) << c.size;
    EXPECT_EQ(chip_slots.chr_mask8[5], c.mask8) << c.size;
  }
  EXPECT_EQ(chip_slots.prg[5], nullptr);
  EXPECT_EQ(chip_slots.prg_size[5], 0u);
  EXPECT_EQ(chip_slots.prg_image[5], 0u);
  EXPECT_EQ(chip_slots.prg_mask2[5], 0u);
}

TEST_F(ChipSlotsTest, ChipNumbersOutsideTheSlotsAreIgnored) {
  CartSetupPrg(-1, memory, 8192, true);
  CartSetupPrg(kChipSlots, memory, 8192, true);
  CartSetupChr(kChipSlots, memory, 8192, true);
  for (int i = 0; i < kChipSlots; i++) {
    EXPECT_EQ(chip_slots.prg[i], nullptr) << i;
    EXPECT_EQ(chip_slots.chr[i], nullptr) << i;
  }
}

TEST_F(ChipSlotsTest, AWindowOfASplitRomEndsWithTheImage) {
  // A 48 KiB image in a 64 KiB chip, split into 32 KiB windows: the second
  // window holds the image's last 16 KiB only.
  CartSetupPrg(0, memory, 64 * 1024, false);
  CartSetPrgImageSize(0, 48 * 1024);
  CartSetupPrg(1, memory, 32 * 1024, false);
  CartSetupPrg(2, memory + 32 * 1024, 32 * 1024, false);
  EXPECT_EQ(chip_slots.prg_image[1], 32u * 1024);
  EXPECT_EQ(chip_slots.prg_image[2], 16u * 1024);
}

}  // namespace
