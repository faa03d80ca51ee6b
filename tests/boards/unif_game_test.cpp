// A UNIF image through the whole game loader: selection after the iNES and
// NSF loaders decline it, power-on, a frame, the battery file and close.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/boards/mmc3/mmc3.h"
#include "core/bus.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace {

void Chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
  out.insert(out.end(), id, id + 4);
  uint32_t n = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
}

// An MMC3 image whose program stores $A5 at $6000 and spins.
std::vector<uint8_t> TkromImage() {
  std::vector<uint8_t> image(32, 0);
  memcpy(image.data(), "UNIF", 4);
  std::string board = "NES-TKROM";
  Chunk(image, "MAPR", std::vector<uint8_t>(board.begin(), board.end() + 1));
  Chunk(image, "BATR", {0});
  std::vector<uint8_t> prg(65536, 0xEA);
  const uint8_t program[] = {0x78, 0xA9, 0xA5, 0x8D, 0x00, 0x60, 0x4C, 0x06, 0xE0};
  memcpy(&prg[0xE000], program, sizeof(program));
  prg[0xFFFC] = 0x00;
  prg[0xFFFD] = 0xE0;
  Chunk(image, "PRG0", prg);
  Chunk(image, "CHR0", std::vector<uint8_t>(8192, 0));
  return image;
}

TEST(UnifGame, LoadsRunsAndKeepsBatteryRam) {
  TestHostInstall();
  std::string dir = TestMakeTempDir("zorven-unif-game");
  ASSERT_FALSE(dir.empty());
  EmuSetBaseDirectory(dir.c_str());
  ASSERT_TRUE(EmuInitialize());
  std::vector<uint8_t> image = TkromImage();
  ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "tkrom.unf"), nullptr);
  uint8_t* frame;
  int32_t* samples;
  int32_t count;
  EmuFrame(&frame, &samples, &count);
  ASSERT_NE(mmc3.wram, nullptr);
  EXPECT_EQ(mmc3.wram[0], 0xA5);
  EmuCloseGame();
  std::string save = dir + "/sav/tkrom.sav";
  std::vector<uint8_t> saved = TestReadFile(save);
  ASSERT_FALSE(saved.empty()) << save;
  EXPECT_EQ(saved[0], 0xA5);
  // Loading again reads the battery file back.
  image[image.size() - 8192 - 8 - 65536 + 0xE002] = 0x5A;   // store $5A instead
  ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "tkrom.unf"), nullptr);
  EXPECT_EQ(mmc3.wram[0], 0xA5);
  EmuCloseGame();
}

}  // namespace
