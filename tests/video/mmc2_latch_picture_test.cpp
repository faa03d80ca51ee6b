// The MMC2's CHR latch seen in a rendered picture: every row of the name
// table holds tile $FD at column 8 and $FE at column 20, and the two 4 KiB
// banks behind the latch are solid in different colours. The latch flips
// at the trigger tile's own pattern fetch (the hook sees the address before
// the read), so the trigger tile already shows the new bank: green for
// columns 0-7, red for 8-19, green from 20. Compared pixel for pixel with
// tests/fixtures/video/mmc2_latch.png (ZORVEN_UPDATE_FIXTURES=1 writes it).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/emu.h"
#include "core/files/names.h"
#include "core/ppu/palette.h"
#include "core/ppu/video.h"
#include "tests/support/fixture.h"
#include "tests/video/png_reader.h"

namespace {

// Program at $E000 of the last bank: wait two frames, CHR registers
// ($B000 = 1 for the FD latch, $C000 = 2 for FE), palette, name table,
// background on, spin.
const uint8_t kProgram[] = {
    0x78, 0xD8, 0xA2, 0xFF, 0x9A,                          // SEI CLD LDX #$FF TXS
    0x2C, 0x02, 0x20, 0x10, 0xFB,                          // wait for VBlank
    0x2C, 0x02, 0x20, 0x10, 0xFB,                          // and again
    0xA9, 0x01, 0x8D, 0x00, 0xB0, 0xA9, 0x02, 0x8D, 0x00, 0xC0,
    0xA9, 0x03, 0x8D, 0x00, 0xD0, 0x8D, 0x00, 0xE0,
    0xA9, 0x3F, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20,   // $3F00
    0xA2, 0x00, 0xBD, 0x00, 0xE1, 0x8D, 0x07, 0x20, 0xE8, 0xE0, 0x04, 0xD0, 0xF5,
    0xA9, 0x20, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20,   // $2000
    0xA0, 0x1E, 0xA2, 0x00, 0xBD, 0x10, 0xE1, 0x8D, 0x07, 0x20, 0xE8, 0xE0, 0x20, 0xD0, 0xF5,
    0x88, 0xD0, 0xF0,
    0xA9, 0x00, 0xA2, 0x40, 0x8D, 0x07, 0x20, 0xCA, 0xD0, 0xFA,   // attributes 0
    0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,                            // scroll 0, 0
    0xA9, 0x08, 0x8D, 0x00, 0x20, 0xA9, 0x0A, 0x8D, 0x01, 0x20,   // sprites at $1000, background on
    0x4C, 0x6E, 0xE0,
};

std::vector<uint8_t> Mmc2Image() {
  std::vector<uint8_t> image(16, 0);
  memcpy(image.data(), "NES\x1A", 4);
  image[4] = 8;                  // 128 KiB PRG
  image[5] = 16;                 // 128 KiB CHR: 32 banks of 4 KiB
  image[6] = 0x91;               // mapper 9, vertical
  std::vector<uint8_t> prg(131072, 0xEA);
  uint8_t* last = &prg[15 * 8192];
  memcpy(last, kProgram, sizeof kProgram);
  const uint8_t palette[] = {0x0F, 0x16, 0x2A, 0x12};
  memcpy(last + 0x100, palette, sizeof palette);
  uint8_t* row = last + 0x110;
  memset(row, 0, 32);
  row[8] = 0xFD;
  row[20] = 0xFE;
  last[0x1FFC] = 0x00;
  last[0x1FFD] = 0xE0;
  image.insert(image.end(), prg.begin(), prg.end());
  // 4 KiB bank b: every tile solid in colour b & 3.
  for (int b = 0; b < 32; b++)
    for (int i = 0; i < 4096; i++) image.push_back((i & 8) ? ((b & 2) ? 0xFF : 0) : ((b & 1) ? 0xFF : 0));
  return image;
}

class Mmc2Picture : public ::testing::Test {
 protected:
  void SetUp() override {
    TestHostInstall();
    char dir[] = "/tmp/zorven-mmc2-picture-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    EmuSetBaseDirectory(dir);
    ASSERT_TRUE(EmuInitialize());
  }
  void TearDown() override { EmuCloseGame(); }
};

TEST_F(Mmc2Picture, LatchFlipsAfterTheTriggerTiles) {
  std::vector<uint8_t> image = Mmc2Image();
  ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "mmc2.nes"), nullptr);
  uint8_t* frame = nullptr;
  int32_t* samples;
  int32_t count;
  for (int i = 0; i < 8; i++) EmuFrame(&frame, &samples, &count);
  ASSERT_NE(frame, nullptr);
  // Before the $FD tile the FE bank (2, green), from it the FD bank (1,
  // red), from the $FE tile green again; the same on every line.
  for (int y : {8, 100, 200}) {
    EXPECT_EQ(frame[y * 256 + 4 * 8 + 3] & 0x3F, 0x2A) << "line " << y;
    EXPECT_EQ(frame[y * 256 + 12 * 8 + 3] & 0x3F, 0x16) << "line " << y;
    EXPECT_EQ(frame[y * 256 + 24 * 8 + 3] & 0x3F, 0x2A) << "line " << y;
  }
  std::string path = std::string(ZORVEN_SOURCE_DIR) + "/tests/fixtures/video/mmc2_latch.png";
  if (getenv("ZORVEN_UPDATE_FIXTURES")) {
    FILE* fp = fopen(path.c_str(), "wb");
    ASSERT_TRUE(fp);
    std::vector<uint8_t> work(PngWorkSize(240));
    ASSERT_TRUE(PngWriteIndexed(fp, frame, 240, ColorPalette, work.data()));
    ASSERT_EQ(fclose(fp), 0);
  }
  PngImage expected;
  std::string error;
  ASSERT_TRUE(PngRead(path, &expected, &error)) << error;
  ASSERT_EQ(expected.width, 256u);
  ASSERT_EQ(expected.height, 240u);
  for (int i = 0; i < 256 * 240; i++)
    ASSERT_EQ(frame[i], expected.pixels[i]) << "line " << i / 256 << ", column " << i % 256;
}

}  // namespace
