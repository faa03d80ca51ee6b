// The outside mapper-22 cartridge counts its CHR register for the pattern
// table at $0400 up from 0, one step every few frames, and each 1 KiB bank
// draws its own number. The board drops the register's low bit, so two
// register values in turn show the same picture, and the 256 values show
// 128 different pictures. Board: Vrc2Ines22Init.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <zlib.h>
#include "core/boards/board.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/ppu/video.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace {

TEST(VrcCartridge, Mapper22ShowsEachChrBankForTwoRegisterValues) {
  std::string rom = TestRomPath("mappers/m22chrbankingtest/0-127.nes");
  ASSERT_TRUE(std::filesystem::exists(rom)) << "test cartridge missing: " << rom;
  TestHostInstall();
  std::string dir = TestMakeTempDir("zorven-m22");
  ASSERT_FALSE(dir.empty());
  EmuSetBaseDirectory(dir.c_str());
  ASSERT_TRUE(EmuInitialize());
  emu_settings.sound_rate = 0;
  ASSERT_NE(EmuLoadGame(rom.c_str()), nullptr) << TestHostErrors();
  // Register value -> pictures of the frames that begin and end with it.
  std::map<int, std::set<uLong>> pictures;
  std::vector<uint8_t> shape(256 * 240);
  int before = -1;
  for (int f = 0; f < 2200; f++) {
    uint8_t* frame;
    int32_t* samples;
    int32_t count;
    EmuFrame(&frame, &samples, &count);
    // The digits change colour as the test goes on; the shape names the bank.
    for (int i = 0; i < 256 * 240; i++) shape[i] = XBuf[i] != XBuf[0];
    int after = old_style.bytes[9];
    if (f >= 10 && after == before) pictures[after].insert(crc32(0, shape.data(), 256 * 240));
    before = after;
  }
  EmuCloseGame();
  ASSERT_EQ(pictures.size(), 256u);
  std::set<uLong> distinct;
  for (int value = 0; value < 256; value += 2) {
    ASSERT_EQ(pictures[value].size(), 1u) << "register " << value;
    EXPECT_EQ(pictures[value], pictures[value + 1]) << "registers " << value << " and " << value + 1;
    distinct.insert(*pictures[value].begin());
  }
  EXPECT_EQ(distinct.size(), 128u);
}

}  // namespace
