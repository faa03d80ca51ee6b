// Configuration file: defaults, encodings, damaged values and files, the
// atomic write, and the command line applied over the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdio>
#include <sstream>
#include "host/command_line.h"
#include "host/commands.h"
#include "host/config.h"
#include "host/keys.h"
#include "host/settings.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace {

// Makes the directory again on each call and ignores what mkdir returns, so one that already
// exists does no harm. The parent has to come first because mkdir creates a single level.
std::string TempDir() {
  std::string dir = std::string(ZORVEN_TEST_TMP) + "/config";
  mkdir(ZORVEN_TEST_TMP, 0755);
  mkdir(dir.c_str(), 0755);
  return dir;
}

// True for directories as well as files, since only the success of stat counts.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Keeps the ConfigFile next to the settings it filled, so a test can go on to Store or Save with
// the lines that Load remembered.
struct Loaded {
  HostSettings settings;
  ConfigFile file;
  ConfigLoadResult result;
};

// Each test its own file: CTest runs them side by side.
std::string TestFile(const std::string& suffix) {
  // Puts the running test's name in front, so LineRules with "_load.cfg" gives
  // ".../config/LineRules_load.cfg". It works only while a test runs: outside one,
  // current_test_info() is null.
  return TempDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
}

// Writes the text to disk and loads it over freshly constructed settings, so a key missing from
// the text shows its default afterwards. The name matters to tests that later look for the ".bad"
// copy beside the file.
std::unique_ptr<Loaded> LoadText(const std::string& text, const std::string& name = "load.cfg") {
  auto l = std::make_unique<Loaded>();
  std::string path = TestFile("_" + name);
  TestWriteFile(path, text);
  // The table refers to the fields of l->settings, which is how Load fills them. The struct lives
  // on the heap, so that address stays the same when the pointer is returned.
  l->result = l->file.Load(path, ConfigTable(&l->settings));
  return l;
}

class ConfigTest : public ::testing::Test {
 protected:
  // Clears the collected errors, so TestHostErrors() later holds only what the current test
  // caused.
  void SetUp() override {
    TestHostInstall();
    TestHostClear();
  }
};

TEST_F(ConfigTest, VersionOnlyFileKeepsEveryDefault) {
  auto l = LoadText("!version 1\n");
  HostSettings defaults;
  EXPECT_EQ(l->result.bad_values, 0);
  EXPECT_EQ(l->settings.sound_rate, 44100);
  // 16385 is 0x4001, that is bits 14 and 0 set.
  EXPECT_EQ(l->settings.eoptions, 16385u);
  EXPECT_EQ(l->settings.first_line, 8);
  EXPECT_EQ(l->settings.last_line, 231);
  EXPECT_EQ(l->settings.debugger_size_x, -1);
  EXPECT_EQ(l->settings.win_size_x, 1.0);
  EXPECT_EQ(memcmp(l->settings.gamepad, defaults.gamepad, sizeof defaults.gamepad), 0);
  // A mapping is one number: the key code with the modifier bits ORed in.
  EXPECT_EQ(l->settings.command_mapping[CmdReset], MapCtrl | uint32_t(KeyR));
  EXPECT_TRUE(TestHostErrors().empty());
}

// The sizes are bytes and fix how much data a value must decode to; 0 marks text of free length.
// The quotation marks in some names belong to the key and must match too.
TEST_F(ConfigTest, TableHasEveryKeyWithItsSize) {
  HostSettings s;
  struct Want {
    const char* key;
    uint32_t size;
  };
  const Want wants[] = {{"\"palyo\"", 4},          {"\"eoptions\"", 4},      {"\"cpalette\"", 192},
                        {"\"InputType\"", 12},     {"winsizemulx", 8},       {"\"saspectw987\"", 8},
                        {"powerpadsc", 2016},      {"QuizKingButtons", 504}, {"FTrainerButtons", 1008},
                        {"HyperShotButtons", 336}, {"MahjongButtons", 1764}, {"GamePadConfig", 3360},
                        {"GamePadPreset3", 3360},  {"fkbmap", 6048},         {"suborkbmap", 8064},
                        {"ZORVD_CommandMapping", 372}, {"muteTurbo", 1},     {"gNoBGFillColor", 1},
                        {"\"odbase\"", 0},         {"recent_files[9]", 0},   {"TasEdit_wndy", 4},
                        {"\"988fssync\"", 4},      {"bindSavestate", 1},     {"netpassword", 0}};
  std::vector<ConfigSetting> table = ConfigTable(&s);
  for (const Want& w : wants) {
    bool found = false;
    for (const ConfigSetting& e : table)
      if (e.key == w.key) {
        // The loop goes on after a match, so a key listed twice would have both sizes checked.
        found = true;
        EXPECT_EQ(e.size, w.size) << w.key;
      }
    EXPECT_TRUE(found) << w.key;
  }
}

TEST_F(ConfigTest, SavedFileReadsBackTheSameValues) {
  HostSettings s;
  s.sound_rate = 48000;
  // 2.5 is exact in binary, so the comparison after reading back can ask for equality.
  s.win_size_x = 2.5;
  s.debugger_size_y = -1;
  // The blanks show that a text value runs to the end of its line and not just to the next blank.
  s.recent_files[0] = "/games/with blanks inside.nes";
  s.gamepad[1][3] = KeyBinding(KeyZ);
  s.command_mapping[CmdPause] = MapLeftAlt | uint32_t(KeyP);
  std::string path = TempDir() + "/round.cfg";
  ConfigFile out;
  ASSERT_TRUE(out.Save(path, ConfigTable(&s)));
  std::string text = TestReadText(path);
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with the version line.
  EXPECT_EQ(text.rfind("!version 1\n", 0), 0u);   // sorted: "!" first
  EXPECT_NE(text.find("soundrate 48000\n"), std::string::npos);
  EXPECT_NE(text.find("DbgSizeY -1\n"), std::string::npos);   // signed keys keep their sign
  EXPECT_NE(text.find("\"odbase\" \n"), std::string::npos);   // unset text: key, blank, nothing
  // The temporary name must be gone after a successful save, or the new text was not moved into
  // place.
  EXPECT_FALSE(Exists(path + ".tmp"));

  // A second settings object and a second ConfigFile make sure the values come from the disk and
  // not from memory.
  HostSettings back;
  ConfigFile in;
  ConfigLoadResult r = in.Load(path, ConfigTable(&back));
  EXPECT_EQ(r.bad_values, 0);
  EXPECT_EQ(back.sound_rate, 48000);
  EXPECT_EQ(back.win_size_x, 2.5);
  EXPECT_EQ(back.debugger_size_y, -1);
  EXPECT_EQ(back.recent_files[0], "/games/with blanks inside.nes");
  EXPECT_TRUE(back.directories[DirOdBase].empty());
  EXPECT_EQ(memcmp(&back.gamepad[1][3], &s.gamepad[1][3], sizeof(ButtonBinding)), 0);
  EXPECT_EQ(back.command_mapping[CmdPause], MapLeftAlt | uint32_t(KeyP));
}

// Signed keys accept a minus sign or the unsigned 32-bit form: 4294967295 is 2^32 - 1 and reads as
// -1. The default is -1 too, so in the rejected rows it is the bad count that shows the refusal.
TEST_F(ConfigTest, SignedKeysReadBothFormsAndRejectWhatDoesNotFit) {
  struct Case {
    const char* line;
    int32_t want;
    int bad;
  };
  const Case cases[] = {
      {"DbgSizeX -1\n", -1, 0},
      {"DbgSizeX 4294967295\n", -1, 0},   // as older files wrote it
      {"DbgSizeX -2147483648\n", INT32_MIN, 0},
      {"DbgSizeX -2147483649\n", -1, 1},  // out of range: the default stays
      {"DbgSizeX -\n", -1, 1},
      {"MainWindow_wndx -40\n", 0, 0},
  };
  for (const Case& c : cases) {
    auto l = LoadText(c.line);
    EXPECT_EQ(l->result.bad_values, c.bad) << c.line;
    // Picks the field by the key at the start of the line. For the window position row the want
    // column is not used; -40 is checked directly.
    if (std::string(c.line).rfind("DbgSizeX", 0) == 0) EXPECT_EQ(l->settings.debugger_size_x, c.want) << c.line;
    else EXPECT_EQ(l->settings.window_positions[PosMain].x, -40) << c.line;
  }
  // Unsigned keys stay unsigned.
  auto u = LoadText("goptions -1\n");
  // A minus sign on an unsigned key counts as a bad value and does not wrap round to 4294967295.
  EXPECT_EQ(u->result.bad_values, 1);
}

TEST_F(ConfigTest, LineRules) {
  // Comments, blank lines, tabs, inner blanks, CR line ends, the later of
  // two equal keys, hex for any size and unknown keys kept for the next save.
  auto l = LoadText(
      "# a comment\n\n  \t\"palyo\"\t 1\r\nsoundrate 22050\nsoundrate 11025\n"
      "recent_files[0] a  b\nsoundvolume 0x50000000\nsomething_else kept as is\n");
  EXPECT_EQ(l->settings.pal, 1);
  // The second soundrate line replaces the first.
  EXPECT_EQ(l->settings.sound_rate, 11025);
  EXPECT_EQ(l->settings.recent_files[0], "a  b");
  // Hex digits are the bytes in memory order, not a number: 0x50000000 is 50 00 00 00, which as a
  // little-endian integer is 0x50.
  EXPECT_EQ(l->settings.sound_volume, 0x50);
  // Store puts the table's values into the lines Load kept, so the unknown key must still be there
  // when Format writes them out.
  l->file.Store(ConfigTable(&l->settings));
  EXPECT_NE(l->file.Format().find("something_else kept as is\n"), std::string::npos);
}

TEST_F(ConfigTest, UndecodableValuesKeepTheirDefaultsAndTheFileIsKept) {
  // Three different failures: characters outside base64, text for a number, and valid base64 of
  // the wrong length. AQAAAA== decodes to 4 bytes, while "InputType" needs 12.
  const std::string bad =
      "GamePadConfig base64:not*valid\nsoundrate abc\n\"InputType\" base64:AQAAAA==\nsoundbuftime 77\n";
  auto l = LoadText(bad, "bad.cfg");
  HostSettings defaults;
  EXPECT_EQ(l->result.bad_values, 3);
  EXPECT_EQ(memcmp(l->settings.gamepad, defaults.gamepad, sizeof defaults.gamepad), 0);
  EXPECT_EQ(l->settings.sound_rate, 44100);
  EXPECT_EQ(l->settings.input_type[0], 1);
  EXPECT_EQ(l->settings.sound_buffer_time, 77);   // the good line still counts
  // The fixed text, then the file, the line and the key of each bad value.
  EXPECT_EQ(TestHostErrors(), "Config error: error parsing parameter\n\n" + TestFile("_bad.cfg") +
                                  "\nline 1: GamePadConfig\nline 2: soundrate\nline 3: \"InputType\"\n");
  // The copy takes the file's full name plus ".bad" and must match byte for byte. LoadText adds
  // the underscore, hence "_bad.cfg.bad".
  EXPECT_EQ(TestReadText(TestFile("_bad.cfg.bad")), bad);
}

TEST_F(ConfigTest, DamagedFileIsKeptAsReadAndItsJunkIsNotWrittenBack) {
  // A good file saved once, then damaged: .bad holds the damaged text.
  std::string path = TestFile(".cfg");
  HostSettings good;
  ConfigFile first;
  ASSERT_TRUE(first.Save(path, ConfigTable(&good)));
  // The value x for soundvolume cannot be decoded, which makes the whole file count as damaged.
  // Unknown lines are then dropped at the next save, unlike in LineRules, where the values decode
  // and the unknown key stays.
  const std::string damaged = "soundrate 22050\n\x01\x02junk\xff line\nleftover_key some value\nsoundvolume x\n";
  TestWriteFile(path, damaged);
  HostSettings s;
  ConfigFile f;
  f.Load(path, ConfigTable(&s));
  EXPECT_EQ(s.sound_rate, 22050);
  EXPECT_EQ(TestReadText(path + ".bad"), damaged);
  // Saves through the ConfigFile that did the loading, because that object could carry the junk
  // lines along.
  ASSERT_TRUE(f.Save(path, ConfigTable(&s)));
  std::string text = TestReadText(path);
  EXPECT_EQ(text.find("junk"), std::string::npos);
  EXPECT_EQ(text.find("leftover_key"), std::string::npos);
  EXPECT_NE(text.find("soundrate 22050\n"), std::string::npos);
  // The unreadable x left the default of 100 in the settings, and that is what gets written.
  EXPECT_NE(text.find("soundvolume 100\n"), std::string::npos);
}

TEST_F(ConfigTest, BinaryGarbageNeverCrashes) {
  std::string junk;
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  uint32_t x = 12345;
  for (int i = 0; i < 20000; i++) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the low bits of such a generator repeat after short periods.
    junk += char(x >> 16);
  }
  // The leading newline ends the last garbage line; without it soundrate would be part of that
  // line and not be found as a key.
  junk += "\nsoundrate 96000\n";
  auto l = LoadText(junk, "junk.cfg");
  EXPECT_EQ(l->settings.sound_rate, 96000);
  std::string path = TempDir() + "/junk_out.cfg";
  EXPECT_TRUE(l->file.Save(path, ConfigTable(&l->settings)));
  EXPECT_EQ(TestReadText(TestFile("_junk.cfg.bad")), junk);
  // Only keys of the table come back.
  std::vector<ConfigSetting> table = ConfigTable(&l->settings);
  std::istringstream lines(TestReadText(path));
  std::string line;
  while (std::getline(lines, line)) {
    // Without a blank, find returns npos and substr takes the whole line as the key.
    std::string key = line.substr(0, line.find(' '));
    // The version line is accepted here by name, apart from the keys looked up in the table.
    bool known = key == "!version";
    for (const ConfigSetting& e : table) known = known || e.key == key;
    EXPECT_TRUE(known) << key;
  }
}

TEST_F(ConfigTest, PasswordIsNeverWritten) {
  auto l = LoadText("netpassword secret\n");
  EXPECT_EQ(l->settings.net_password, "secret");   // kept for the run
  std::string path = TempDir() + "/pw.cfg";
  ASSERT_TRUE(l->file.Save(path, ConfigTable(&l->settings)));
  std::string text = TestReadText(path);
  EXPECT_EQ(text.find("secret"), std::string::npos);
  // The key is still written, with an empty value; only the password itself is left out.
  EXPECT_NE(text.find("netpassword \n"), std::string::npos);
}

TEST_F(ConfigTest, FailedWriteLeavesTheOldFile) {
  std::string dir = TempDir() + "/locked";
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/zorven.cfg";
  TestWriteFile(path, "soundrate 22050\n");
  // A directory where the temporary file should go makes the write fail.
  mkdir((path + ".tmp").c_str(), 0755);
  HostSettings s;
  ConfigFile f;
  // Save must report the failure and must not have touched the target, which shows that the
  // temporary file is written before the old one is replaced.
  EXPECT_FALSE(f.Save(path, ConfigTable(&s)));
  EXPECT_EQ(TestReadText(path), "soundrate 22050\n");
  rmdir((path + ".tmp").c_str());
}

struct ArgCase {
  std::vector<const char*> args;
  const char* expect;   // what to check, see the test
};

// Runs the start-up order in small: defaults, then the file if there is text for one, then the
// command line. Calls within one test share the same file name, which works because each call has
// finished loading before the next one writes.
std::unique_ptr<HostSettings> Apply(std::vector<const char*> args, const std::string& file_text = "") {
  // The parser takes an argument list like main's, with the program name at index 0.
  args.insert(args.begin(), "zorven");
  CommandLineOptions o = CommandLineParse(int(args.size()), args.data());
  auto s = std::make_unique<HostSettings>();
  if (!file_text.empty()) {
    std::string path = TestFile("_cmd.cfg");
    TestWriteFile(path, file_text);
    ConfigFile f;
    f.Load(path, ConfigTable(s.get()));
  }
  // Has to come after the load, or the file's values would overwrite the options.
  CommandLineApply(o, s.get());
  return s;
}

TEST(CommandLineTest, OptionsSetTheirVariables) {
  EXPECT_EQ(Apply({"-no8lim", "1"})->eoptions & EoNoSpriteLimit, uint32_t(EoNoSpriteLimit));
  EXPECT_EQ(Apply({"-clipsides", "0"}, "\"eoptions\" 256\n")->eoptions & EoClipSides, 0u);
  // 7 turns the bit on just as 1 does, and the result is still only the flag's own bit.
  EXPECT_EQ(Apply({"-nothrottle", "7"})->eoptions & EoNoThrottle, uint32_t(EoNoThrottle));
  EXPECT_EQ(Apply({"-pal", "1"})->pal, 1);
  EXPECT_EQ(Apply({"-dendy", "1"})->pal, 2);  // the third video system
  // Turning Dendy off takes 2 back to 0, but leaves a 1 alone, as the next check shows.
  EXPECT_EQ(Apply({"-dendy", "0"}, "\"palyo\" 2\n")->pal, 0);
  EXPECT_EQ(Apply({"-dendy", "0"}, "\"palyo\" 1\n")->pal, 1);  // PAL stays PAL
  EXPECT_EQ(Apply({"-gg", "1"})->genie, 1);
  // The option is the reverse of the setting: 1 hides the icon, so status_icon becomes 0.
  EXPECT_EQ(Apply({"-noicon", "1"})->status_icon, 0);
  EXPECT_EQ(Apply({"-allowUDLR", "0"})->allow_udlr, 0);
  EXPECT_EQ(Apply({"-inputdisplay", "2"})->input_display, 2);
  EXPECT_EQ(Apply({"-bginput", "x"})->background_input, 0);   // not a number reads as 0
}

TEST(CommandLineTest, CommandLineWinsOverTheFile) {
  // The file says PAL off and the sprite limit on; this run asked otherwise.
  auto s = Apply({"-pal", "1", "-no8lim", "0"}, "\"palyo\" 0\n\"eoptions\" 16393\n");
  EXPECT_EQ(s->pal, 1);
  EXPECT_EQ(s->eoptions & EoNoSpriteLimit, 0u);
  // 16393 is 16384 + 8 + 1; bit 0 has to survive, since an option changes its own bit and not the
  // whole word.
  EXPECT_EQ(s->eoptions & EoRunInBackground, 1u);   // the file's other bits stay
}

// Saving compares three states: the file's values, those after the options, and those at the end.
// A value still equal to the applied one goes back to the file's; one changed during the run is
// saved.
TEST(CommandLineTest, OptionsAreNotSavedUnlessChangedInTheRun) {
  const char* argv[] = {"zorven", "-pal", "1", "-clipsides", "1", "-bginput", "1"};
  CommandLineOptions o = CommandLineParse(7, argv);
  HostSettings file;
  file.pal = 0;
  file.eoptions = 0x4001;
  file.background_input = 0;
  // This copy is taken before the options are applied, so file keeps the values to return to.
  HostSettings applied = file;
  CommandLineApply(o, &applied);
  HostSettings now = applied;
  now.background_input = 0;     // changed back in the program: kept as is
  now.eoptions |= EoNoThrottle; // another bit changed in the program: kept
  now.sound_rate = 22050;       // no option names it: kept
  HostSettings saved = now;
  CommandLineRestoreForSave(o, file, applied, &saved);
  EXPECT_EQ(saved.pal, 0);
  // The comparison goes bit by bit. The clip bit set by the option is dropped while the throttle
  // bit set during the run stays; comparing whole words would have saved both.
  EXPECT_EQ(saved.eoptions, 0x4001u | EoNoThrottle);
  EXPECT_EQ(saved.background_input, 0);
  EXPECT_EQ(saved.sound_rate, 22050);
}

TEST(CommandLineTest, GameMovieStateAndConfigName) {
  const char* argv[] = {"zorven", "-playmovie", "m.zm2", "-readonly", "1", "-stopframe", "300",
                        "-loadstate", "s.zst", "-cfg", "other.cfg", "-pause", "1", "game.nes"};
  CommandLineOptions o = CommandLineParse(14, argv);
  // The game is the argument that is neither an option nor an option's value.
  EXPECT_EQ(o.game, "game.nes");
  EXPECT_EQ(o.playmovie, "m.zm2");
  EXPECT_EQ(*o.readonly, 1);
  EXPECT_EQ(*o.stopframe, 300);
  EXPECT_EQ(o.loadstate, "s.zst");
  EXPECT_EQ(*o.pause, 1);
  // The name given with -cfg is taken relative to the base directory; without the option it is
  // zorven.cfg there.
  EXPECT_EQ(CommandLineConfigPath(o, "/base"), "/base/other.cfg");
  const char* plain[] = {"zorven"};
  EXPECT_EQ(CommandLineConfigPath(CommandLineParse(1, plain), "/base"), "/base/zorven.cfg");
  // An option at the end without its value is ignored, and is no game.
  const char* dangling[] = {"zorven", "game.nes", "-pal"};
  CommandLineOptions d = CommandLineParse(3, dangling);
  EXPECT_EQ(d.game, "game.nes");
  EXPECT_FALSE(d.pal.has_value());
}

}  // namespace
