// Opening files: what a failed open or a refused image does to the loaded
// game, its battery save, and what the user is told.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "core/cpu.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace {

// Loads a small battery-backed game from a temporary folder, then tries to open something else and
// checks what is left of the first. A refused image closes the running game, whose work RAM is
// saved under the old name; a path that cannot be opened leaves the game loaded. Both outcomes are
// judged by game_info, the host's error text and the files under sav.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class LoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestHostInstall();
    ASSERT_TRUE(EmuInitialize());
  }
  void SetUp() override {
    TestHostClear();
    // A fresh folder each time: two suites running at once never share one.
    base = TestMakeTempDir("zorven-load");
    ASSERT_FALSE(base.empty());
    EmuSetBaseDirectory(base.c_str());
    // MMC1 with battery-backed work RAM at $6000.
    std::vector<uint8_t> image(16 + 32768 + 8192, 0);
    // Two 16 KiB PRG banks and one 8 KiB CHR bank match the image size above; 0x12 holds mapper 1
    // in its high nibble and the battery bit, 0x02.
    const uint8_t header[8] = {'N', 'E', 'S', 0x1A, 2, 1, 0x12, 0};
    std::copy(header, header + 8, image.begin());
    image[16 + 0x7FFC] = 0x00;
    image[16 + 0x7FFD] = 0xC0;
    game = base + "/battery.nes";
    ASSERT_TRUE(TestWriteFile(game, image));
  }
  void TearDown() override {
    // The game goes before its folder and base directory, since closing it may still write a save
    // there.
    EmuCloseGame();
    EmuSetBaseDirectory("");
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  std::string base, game;
};

TEST_F(LoadTest, RefusedFileClosesTheGameUnderItsOwnName) {
  ASSERT_NE(EmuLoadGame(game.c_str()), nullptr) << TestHostErrors();
  CpuDmaWrite(0x6000, 0x5A);
  ASSERT_EQ(CpuDmaRead(0x6000), 0x5A);
  std::string corrupt = base + "/corrupt.nes";
  TestWriteFile(corrupt, std::string(300, '\x07'));
  // Drops messages from the first load, so the text compared below comes from the refused file
  // alone.
  TestHostClear();
  EXPECT_EQ(EmuLoadGame(corrupt.c_str()), nullptr);
  EXPECT_EQ(game_info, nullptr);   // refused by every loader: no game now
  EXPECT_EQ(TestHostErrors(), "An error occurred while loading the file.\n\n" + corrupt +
                                  ": it is not an iNES, NSF, UNIF or Famicom Disk System image\n");
  EXPECT_EQ(TestReadText(base + "/sav/battery.sav").substr(0, 1), "\x5A");
  EXPECT_FALSE(Exists(base + "/sav/corrupt.sav"));
}

TEST_F(LoadTest, FailedOpenKeepsTheGameAndSaysWhy) {
  mkdir((base + "/folder.nes").c_str(), 0777);
  const std::pair<std::string, std::string> cases[] = {
      {base + "/missing.nes", "No such file or directory"},
      {base + "/folder.nes", "it is a directory, not a file"},
  };
  ASSERT_NE(EmuLoadGame(game.c_str()), nullptr) << TestHostErrors();
  for (const auto& [path, reason] : cases) {
    TestHostClear();
    EXPECT_EQ(EmuLoadGame(path.c_str()), nullptr) << path;
    // Fatal because the next line dereferences it. The second path also relies on the game having
    // survived the first.
    ASSERT_NE(game_info, nullptr) << path;
    EXPECT_EQ(std::string(game_info->filename), game);
    EXPECT_EQ(TestHostErrors(), "An error occurred while loading the file.\n\n" + path + ": " + reason + "\n");
  }
  EXPECT_FALSE(Exists(base + "/sav/missing.sav"));
}

}  // namespace
