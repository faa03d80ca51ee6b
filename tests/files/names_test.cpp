// Derived file names, directories and path splitting.
#include "core/files/names.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include "tests/files/files_support.h"

namespace {

// Checks how file names and directories are derived from the base directory, the game name, the
// movie name and the directory overrides. These settings are global, so the fixture puts them into
// one known state before a test, and the tests change single settings and compare the resulting
// strings. Most paths are made up, since only the search for a free movie number needs real files.
// Path splitting needs none of this state and is tested without the fixture.
class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EmuSetBaseDirectory("/emu");
    // The override slots are numbered 0 to 11, and a null pointer clears one.
    for (int i = 0; i < 12; i++) EmuSetDirOverride(i, nullptr);
    EmuSetGameFileBase("/games/mario.nes");
    EmuSetMovieFileName(nullptr);
    EmuSetBindSavestate(true);
  }
  // Running SetUp again drops whatever the test changed, so no override or movie name, nor a base
  // directory that has since been deleted, reaches later tests in the process.
  void TearDown() override { SetUp(); }
};

// One name to derive. The extension is null for kinds that bring their own, and the number is 0
// where it plays no part in the name.
struct NameCase {
  FileKind kind;
  int number;
  const char* extension;
  const char* expected;
};

TEST_F(NamesTest, EveryKindWithTheDefaultDirectories) {
  // The slot number becomes the last character of the extension, so slot 3 ends in ".zv3", while
  // an autosave carries its number in the base name. The listing kinds give wildcard patterns
  // instead of single files.
  const NameCase cases[] = {
      {FileKind::StateSlot, 3, nullptr, "/emu/zvs/mario.zv3"},
      {FileKind::AutoSave, 2, nullptr, "/emu/zvs/mario-autosave2.zvs"},
      {FileKind::StateListing, 0, nullptr, "/emu/zvs/mario*.zv?"},
      {FileKind::Snapshot, 7, "png", "/emu/snaps/mario-7.png"},
      {FileKind::BatterySave, 0, "sav", "/emu/sav/mario.sav"},
      {FileKind::DiskSave, 0, nullptr, "/emu/sav/mario.fds"},
      {FileKind::CheatFile, 0, nullptr, "/emu/cheats/mario.cht"},
      {FileKind::DiskBios, 0, nullptr, "/emu/disksys.rom"},
      {FileKind::GamePalette, 0, nullptr, "/emu/mario.pal"},
      {FileKind::GenieRom, 0, nullptr, "/emu/gg.rom"},
      {FileKind::MovieListing, 0, nullptr, "/emu/movies/*.???"},
      {FileKind::BaseListing, 0, nullptr, "/emu/*.???"},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(EmuMakeFileName(c.kind, c.number, c.extension), c.expected) << c.expected;
}

TEST_F(NamesTest, OverridesReplaceTheirDirectoriesOnly) {
  EmuSetDirOverride(1, "/nv");
  EmuSetDirOverride(2, "/st/");   // a trailing separator is not doubled
  // Slot 3 moves only the disk BIOS. The palette and the Genie ROM also live in the base directory
  // by default, but they stay there.
  EmuSetDirOverride(3, "/bios");
  EmuSetDirOverride(4, "/shots");
  EmuSetDirOverride(5, "/ch");
  EmuSetDirOverride(6, "/mv");
  // Slot 12 is one past the last and must be ignored without disturbing the others.
  EmuSetDirOverride(12, "/ignored");
  const NameCase cases[] = {
      {FileKind::StateSlot, 3, nullptr, "/st/mario.zv3"},
      {FileKind::AutoSave, 1, nullptr, "/st/mario-autosave1.zvs"},
      {FileKind::StateListing, 0, nullptr, "/st/mario*.zv?"},
      {FileKind::Snapshot, 2, "png", "/shots/mario-2.png"},
      {FileKind::BatterySave, 0, "sav", "/nv/mario.sav"},
      {FileKind::DiskSave, 0, nullptr, "/nv/mario.fds"},
      {FileKind::CheatFile, 0, nullptr, "/ch/mario.cht"},
      {FileKind::DiskBios, 0, nullptr, "/bios/disksys.rom"},
      {FileKind::GamePalette, 0, nullptr, "/emu/mario.pal"},
      {FileKind::GenieRom, 0, nullptr, "/emu/gg.rom"},
      {FileKind::MovieListing, 0, nullptr, "/mv/*.???"},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(EmuMakeFileName(c.kind, c.number, c.extension), c.expected) << c.expected;
  EmuSetDirOverride(2, "");
  EXPECT_EQ(EmuMakeFileName(FileKind::StateSlot, 3, nullptr), "/emu/zvs/mario.zv3");
}

TEST_F(NamesTest, MoviePartFollowsBindSavestateForSlotsButNotForAutoSaves) {
  EmuSetMovieFileName("/m/run.zm2");
  EXPECT_EQ(EmuMakeFileName(FileKind::StateSlot, 3, nullptr), "/emu/zvs/mario.run.zv3");
  EXPECT_EQ(EmuMakeFileName(FileKind::AutoSave, 2, nullptr), "/emu/zvs/mario.run-autosave2.zvs");
  // Without the binding a slot drops the movie part, but an autosave still has it.
  EmuSetBindSavestate(false);
  EXPECT_EQ(EmuMakeFileName(FileKind::StateSlot, 3, nullptr), "/emu/zvs/mario.zv3");
  EXPECT_EQ(EmuMakeFileName(FileKind::AutoSave, 2, nullptr), "/emu/zvs/mario.run-autosave2.zvs");
}

TEST_F(NamesTest, LongMovieNameIsCutForSlotsOnly) {
  // The movie name has 70 letters. A state slot keeps the first 59 of them, and an autosave keeps
  // all 70.
  std::string base(70, 'r');
  EmuSetMovieFileName(("/m/" + base + ".zm2").c_str());
  EXPECT_EQ(EmuMakeFileName(FileKind::StateSlot, 0, nullptr),
            "/emu/zvs/mario." + base.substr(0, 59) + ".zv0");
  EXPECT_EQ(EmuMakeFileName(FileKind::AutoSave, 0, nullptr),
            "/emu/zvs/mario." + base + "-autosave0.zvs");
}

TEST_F(NamesTest, NewMovieTakesTheFirstFreeNumber) {
  // This test needs a real directory because the name depends on which files exist. It is deleted
  // when the test body ends, before TearDown points the base directory elsewhere.
  ScratchDir dir;
  EmuSetBaseDirectory(dir.path().c_str());
  EXPECT_EQ(EmuMakeFileName(FileKind::NewMovie, 0, nullptr), dir.File("movie/mario-0.zm2"));
  TestWriteFile(dir.File("movie/mario-0.zm2"), Bytes{});
  TestWriteFile(dir.File("movie/mario-1.zm2"), Bytes{});
  TestWriteFile(dir.File("movie/mario-3.zm2"), Bytes{});
  // The number passed in is where the search starts. With 0, 1 and 3 taken, a start at 0 finds the
  // gap at 2, and a start at 3 moves on to 4.
  EXPECT_EQ(EmuMakeFileName(FileKind::NewMovie, 0, nullptr), dir.File("movie/mario-2.zm2"));
  EXPECT_EQ(EmuMakeFileName(FileKind::NewMovie, 3, nullptr), dir.File("movie/mario-4.zm2"));
}

TEST_F(NamesTest, VerticalBarsBecomeDots) {
  EmuSetGameFileBase("/games/pack|mario.nes");
  // The stored game name keeps its bar. Only the file name built from it gets the dot.
  EXPECT_STREQ(EmuGetGameFileBase(), "pack|mario");
  EXPECT_EQ(EmuMakeFileName(FileKind::BatterySave, 0, "sav"), "/emu/sav/pack.mario.sav");
}

TEST_F(NamesTest, DirectoriesForTheHostDialogs) {
  EXPECT_EQ(EmuGetDirectory(DirKind::States), "/emu/zvs");
  EXPECT_EQ(EmuGetDirectory(DirKind::Movies), "/emu/movies");
  EXPECT_EQ(EmuGetDirectory(DirKind::MemoryWatch), "/emu/tools");
  EXPECT_EQ(EmuGetDirectory(DirKind::Games), "/emu");
  EXPECT_EQ(EmuGetDirectory(DirKind::InputPresets), "/emu/tools");
  EXPECT_EQ(EmuGetDirectory(DirKind::Scripts), "/emu/tools");
  // Each of these slots belongs to one directory kind: 0 to games, 7 to memory watch, 10 to input
  // presets and 11 to scripts. The last three share the tools directory until they are overridden.
  EmuSetDirOverride(0, "/roms");
  EmuSetDirOverride(7, "/watch");
  EmuSetDirOverride(10, "/presets");
  EmuSetDirOverride(11, "/lua");
  EXPECT_EQ(EmuGetDirectory(DirKind::Games), "/roms");
  EXPECT_EQ(EmuGetDirectory(DirKind::MemoryWatch), "/watch");
  EXPECT_EQ(EmuGetDirectory(DirKind::InputPresets), "/presets");
  EXPECT_EQ(EmuGetDirectory(DirKind::Scripts), "/lua");
  EXPECT_EQ(EmuMakePath("a.zvs", DirKind::States), "/emu/zvs/a.zvs");
  EXPECT_EQ(EmuMakePath("b.zm2", DirKind::Movies), "/emu/movies/b.zm2");
  // Scripts have a directory, but EmuMakePath builds no path for them and returns an empty string.
  EXPECT_EQ(EmuMakePath("c", DirKind::Scripts), "");
}

TEST_F(NamesTest, BaseDirectoryDefaultsToZorvenHomeThenHome) {
  const char* saved_home = getenv("HOME");
  // The value is copied because the setenv call below may invalidate the pointer from getenv.
  // After that saved_home only tells whether HOME was set.
  std::string home = saved_home ? saved_home : "";
  EmuSetBaseDirectory(nullptr);
  setenv("ZORVEN_HOME", "/zh", 1);
  EXPECT_STREQ(EmuGetBaseDirectory(), "/zh");
  EXPECT_EQ(EmuMakeFileName(FileKind::GenieRom, 0, nullptr), "/zh/gg.rom");
  unsetenv("ZORVEN_HOME");
  setenv("HOME", "/home/player", 1);
  // ZORVEN_HOME is used exactly as given, whereas HOME gets "/.zorven" appended. A directory set
  // by the host wins over HOME. The checks are EXPECT and not ASSERT, so a failure still reaches
  // the lines that restore HOME.
  EXPECT_STREQ(EmuGetBaseDirectory(), "/home/player/.zorven");
  EmuSetBaseDirectory("/set/by/host");
  EXPECT_STREQ(EmuGetBaseDirectory(), "/set/by/host");
  if (saved_home) setenv("HOME", home.c_str(), 1);
  else unsetenv("HOME");
}

struct SplitCase {
  const char* path;
  const char* directory;
  const char* base;
  const char* extension;
};

TEST(SplitPathTest, DirectoryBaseAndExtension) {
  // The extension starts at the last dot after the last slash, so the dot in "my.dir" does not
  // count and "mario.tar.gz" gives ".gz". A directory keeps its trailing slash, and a path without
  // one gives ".". A name that starts with its only dot is all extension and has an empty base.
  const SplitCase cases[] = {
      {"/games/mario.nes", "/games/", "mario", ".nes"},
      {"mario.nes", ".", "mario", ".nes"},
      {"/games/mario", "/games/", "mario", ""},
      {"/games/my.dir/mario", "/games/my.dir/", "mario", ""},
      {"/games/mario.tar.gz", "/games/", "mario.tar", ".gz"},
      {"games/sub/x.nes", "games/sub/", "x", ".nes"},
      {".hidden", ".", "", ".hidden"},
      {"/a.nes", "/", "a", ".nes"},
      {"/games/", "/games/", "", ""},
      {"", ".", "", ""},
      {"/g/pack.zip|inner.nes", "/g/", "pack.zip|inner", ".nes"},
  };
  for (const SplitCase& c : cases) {
    SplitPath s = EmuSplitPath(c.path);
    EXPECT_EQ(s.directory, c.directory) << c.path;
    EXPECT_EQ(s.base, c.base) << c.path;
    EXPECT_EQ(s.extension, c.extension) << c.path;
  }
}

}  // namespace
