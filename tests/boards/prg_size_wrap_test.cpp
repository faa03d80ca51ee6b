// Program ROM images whose size is no power of two: the chip they sit in is
// the next power of two, and banks past the image wrap as the address lines
// of a ROM that size do, so every board's fixed last bank is the image's.
#include <gtest/gtest.h>
#include <string>
#include "core/boards/board.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ines.h"
#include "tests/boards/cart_image.h"
#include "tests/support/fixture.h"

namespace {

TEST(PrgImageWrap, OffsetsPastTheImageLandInItsLastParts) {
  static uint8_t chip[256 * 1024];
  const struct {
    uint32_t image_kib, offset_kib, lands_kib;
  } kCases[] = {
      // 48 KiB = 32 + 16: the 16 KiB part fills 48-64 KiB.
      {48, 0, 0},
      {48, 47, 47},
      {48, 48, 32},
      {48, 63, 47},
      // 80 KiB = 64 + 16: the 16 KiB part repeats four times over 64-128 KiB.
      {80, 80, 64},
      {80, 100, 68},
      {80, 112, 64},
      {80, 127, 79},
      // 112 KiB = 64 + 32 + 16.
      {112, 100, 100},
      {112, 112, 96},
      {112, 127, 111},
      // 160 KiB = 128 + 32, in a 256 KiB chip.
      {160, 160, 128},
      {160, 200, 136},
      {160, 255, 159},
  };
  for (const auto& c : kCases) {
    uint32_t room = 16;
    while (room < c.image_kib) room <<= 1;
    CartResetMapping();
    CartSetupPrg(0, chip, room * 1024, false);
    CartSetPrgImageSize(0, c.image_kib * 1024);
    EXPECT_EQ(CartPrgImageOffset(0, c.offset_kib * 1024 + 5), c.lands_kib * 1024 + 5)
        << c.image_kib << " KiB image, offset " << c.offset_kib << " KiB";
  }
  // A power-of-two image (or no size given) is the whole chip.
  CartSetupPrg(0, chip, 64 * 1024, false);
  CartSetPrgImageSize(0, 64 * 1024);
  EXPECT_EQ(chip_slots.prg_image[0], 64u * 1024);
  CartResetMapping();
}

class PrgSizeTest : public CartImageTest {};

TEST_F(PrgSizeTest, A48KibNromStartsAtItsResetVector) {
  Load(Ines(0, 48, 8));
  // First 16 KiB at $8000, the image's last 16 KiB (8 KiB banks 4, 5) at $C000.
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xA000), 1);
  EXPECT_EQ(Prg(0xC000), 4);
  EXPECT_EQ(Prg(0xE000), 5);
  EXPECT_EQ(Read(0xFFFC) | Read(0xFFFD) << 8, 0xE000);
  TestRunFrames(1);
  EXPECT_EQ(cpu.pc, 0xE000);  // the loop there
}

TEST_F(PrgSizeTest, An80KibMmc1FixesTheImagesLastBankAndWrapsTheOthers) {
  Load(Ines(1, 80, 8));
  TestRunFrames(1);
  EXPECT_EQ(cpu.pc, 0xE000);
  EXPECT_EQ(Prg(0xC000), 8);  // 16 KiB bank 4, the last
  EXPECT_EQ(Prg(0xE000), 9);
  auto select = [](uint8_t bank) {  // five serial writes to the PRG register
    for (int i = 0; i < 5; i++) {
      cpu_timestamp += 4;
      Write(0xE000, static_cast<uint8_t>((bank >> i) & 1));
    }
  };
  const struct {
    uint8_t bank;
    int at_8000;
  } kBanks[] = {{0, 0}, {3, 6}, {4, 8}, {5, 8}, {6, 8}, {7, 8}, {15, 8}};
  for (const auto& b : kBanks) {
    select(b.bank);
    EXPECT_EQ(Prg(0x8000), b.at_8000) << "bank " << int(b.bank);
    EXPECT_EQ(Prg(0xA000), b.at_8000 + 1) << "bank " << int(b.bank);
    EXPECT_EQ(Prg(0xC000), 8) << "bank " << int(b.bank);
  }
}

TEST_F(PrgSizeTest, A48KibUnifNromStartsAtItsResetVector) {
  Load(Unif("NROM", 48, 8), "board.unf");
  EXPECT_EQ(Prg(0xC000), 4);
  TestRunFrames(1);
  EXPECT_EQ(cpu.pc, 0xE000);
}

// Every iNES board, at power-on and after a sweep of register writes, maps
// no page of the program ROM's chip beyond the image.
struct Sweep {
  int number;
  uint32_t prg_kib;
};

class PrgSizeSweep : public CartImageTest, public ::testing::WithParamInterface<Sweep> {};

std::vector<Sweep> AllNumbers() {
  std::vector<Sweep> out;
  for (uint32_t kib : {48u, 80u, 112u}) {
    for (int i = 0; i < BoardInesCount(); i++) out.push_back({BoardInesAt(i).number, kib});
    for (int i = 0; i < BoardOldStyleCount(); i++) out.push_back({BoardOldStyleAt(i).number, kib});
  }
  return out;
}

std::string PagesPastTheImage() {
  std::string bad;
  for (int page = 12; page < 32; page++) {
    if (!prg_pages[page]) continue;
    const uint8_t* p = prg_pages[page] + page * 2048;
    if (p >= ROM + ROM_size || p < ROM) continue;  // RAM or another chip
    if (p + 2048 > ROM + ROM_size - (ROM_size - chip_slots.prg_image[0]))
      bad += " $" + std::to_string(page * 2048);
  }
  return bad;
}

TEST_P(PrgSizeSweep, NoBankPastTheImage) {
  const Sweep s = GetParam();
  Load(Ines(s.number, s.prg_kib, 8));
  ASSERT_EQ(chip_slots.prg_image[0], s.prg_kib * 1024);
  EXPECT_EQ(PagesPastTheImage(), "") << "at power-on";
  const uint8_t values[] = {0x00, 0xFF, 0x80, 0x7F, 0x55, 0xAA, 0x47, 0xC1, 0x3E, 0x01};
  for (uint8_t v : values) {
    for (uint32_t a = 0x4020; a <= 0xFFFF; a += 0x1FD) {
      cpu_timestamp += 3;
      Write(a, v);
    }
    for (uint32_t r : {0x8000u, 0x8001u, 0xA000u, 0xA001u, 0xC000u, 0xE000u, 0x5000u, 0x6000u}) {
      for (int serial = 0; serial < 5; serial++) {  // MMC1-style serial writes too
        cpu_timestamp += 3;
        Write(r, static_cast<uint8_t>((v >> serial) & 1));
      }
      Write(r, static_cast<uint8_t>(v + r));
    }
    ASSERT_EQ(PagesPastTheImage(), "") << "after writes of " << int(v);
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, PrgSizeSweep, ::testing::ValuesIn(AllNumbers()),
                         [](const ::testing::TestParamInfo<Sweep>& p) {
                           return "ines_" + std::to_string(p.param.number) + "_" +
                                  std::to_string(p.param.prg_kib) + "k_" + std::to_string(p.index);
                         });

}  // namespace
