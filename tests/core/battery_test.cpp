// Battery-backed saves: written whole or not at all.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include "core/bus.h"
#include "core/files/names.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace {

// Blocks the temporary path, saves and expects the old bytes to survive, then clears the path and
// saves again, so one file shows both outcomes.
TEST(BatterySave, FailedWriteKeepsTheOldSaveAndSaysSo) {
  TestHostInstall();
  TestHostClear();
  std::string base = testing::TempDir() + "zorven-battery";
  std::string sav_dir = base + "/sav";
  std::string sav = sav_dir + "/game.sav";
  mkdir(base.c_str(), 0777);
  mkdir(sav_dir.c_str(), 0777);
  ASSERT_TRUE(TestWriteFile(sav, std::string("old!")));
  // A directory where the temporary file would go makes the write fail.
  mkdir((sav + ".tmp").c_str(), 0777);
  EmuSetBaseDirectory(base.c_str());
  // Together with the base directory this must lead the save to the same path as sav, sav/game.sav
  // under base, or the checks below would look at the wrong file.
  EmuSetGameFileBase("game.nes");

  uint8_t area[4] = {'n', 'e', 'w', '!'};
  CartInfo info{};
  info.battery = 1;
  info.save_area[0] = area;
  info.save_size[0] = sizeof area;
  CartSaveBatterySave(&info);
  EXPECT_NE(TestHostErrors().find("WRAM file \"" + sav + "\" cannot be written to."), std::string::npos)
      << TestHostErrors();
  EXPECT_EQ(TestReadText(sav), "old!");

  rmdir((sav + ".tmp").c_str());
  TestHostClear();
  CartSaveBatterySave(&info);
  EXPECT_EQ(TestHostErrors(), "");
  EXPECT_EQ(TestReadText(sav), "new!");
  struct stat st;
  // A stat that fails means no temporary file stayed behind after the successful save.
  EXPECT_NE(stat((sav + ".tmp").c_str(), &st), 0);
  remove(sav.c_str());
}

}  // namespace
