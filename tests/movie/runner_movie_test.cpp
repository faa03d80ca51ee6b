// zorven-run --record/--input, --play and --verify, run as a user would.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "tests/state/machine.h"

namespace {

// Each test writes a script, movie or cartridge to a scratch directory, starts the runner as a
// separate process and judges it by its exit status, its printed text and the files it leaves.
// RunRunner puts the program path before the arguments and passes 0, meaning no file size limit.
// Recorded movies are parsed back or searched as text, so a claim on the screen is checked against
// the file itself. The expected statuses are 0 for success, 1 for a replay that differs or a movie
// that cannot be saved, and 2 for input the runner refuses.
int RunRunner(const std::string& args, std::string* out = nullptr) {
  return TestRunCommand(std::string(ZORVEN_RUNNER) + " " + args, 0, out);
}

TEST(RunnerMovie, RecordedScriptPlaysBackAndVerifies) {
  std::string dir = machine::ScratchDir();
  std::string script = dir + "/input.txt", movie = dir + "/scripted.zm2";
  // A word without a port prefix goes to port 1, and "2:" sends it to port 2. Ranges may overlap,
  // a "#" starts a comment on its own line or after the words, and the lower-case "b" has to be
  // accepted as well.
  ASSERT_TRUE(TestWriteFile(script, "# hold Right, jump, reset\n10-40 Right\n20-25 A  # on top\n"
                                         "50 reset\n60-70 2:Left b\n"));
  std::string out;
  ASSERT_EQ(RunRunner("--record " + movie + " --input " + script + " --frames 90", &out), 0) << out;
  EXPECT_NE(out.find("movie: recorded 90 frames"), std::string::npos) << out;

  std::vector<uint8_t> data = TestReadFile(movie);
  MovieData m;
  ASSERT_TRUE(MovieParse(data.data(), data.size(), &m, nullptr));
  ASSERT_EQ(m.records.size(), 90u);
  // Records count from zero, so record 9 is the last one before "10-40 Right" takes effect. Record
  // 22 lies in both 10-40 and 20-25, so its two buttons are combined in one mask.
  EXPECT_EQ(m.records[9].pads[0], 0);
  EXPECT_EQ(m.records[22].pads[0], PadRight | PadA);
  EXPECT_EQ(m.records[50].commands, MovieCmdReset);
  EXPECT_EQ(m.records[65].pads[0], PadB);
  EXPECT_EQ(m.records[65].pads[1], PadLeft);

  ASSERT_EQ(RunRunner("--play " + movie + " --verify", &out), 0) << out;
  EXPECT_NE(out.find("verify: all 90 frames match the recorded run"), std::string::npos) << out;

  // A run that no longer reproduces the recording (here: its picture of
  // frame 30 in the verify data changed): the first differing frame is named.
  std::vector<uint8_t> verify = TestReadFile(movie + ".verify");
  std::string text(verify.begin(), verify.end());
  // The leading newline ties the match to the start of a line, so frame 130 or digits inside a
  // value cannot match. The match is four characters long ("\n", "3", "0", " "), which makes at +
  // 4 the first character of the picture value. The swap between '0' and '1' changes it whatever
  // it was.
  size_t at = text.find("\n30 ");
  ASSERT_NE(at, std::string::npos) << text;
  text[at + 4] = text[at + 4] == '0' ? '1' : '0';
  ASSERT_TRUE(TestWriteFile(movie + ".verify", text));
  // Status 1 means that the replay ran and differed; verify data that does not belong to the movie
  // gives 2 in the next test.
  ASSERT_EQ(RunRunner("--play " + movie + " --verify", &out), 1) << out;
  EXPECT_NE(out.find("verify: frame 30 differs from the recorded run (picture)"), std::string::npos) << out;
}

TEST(RunnerMovie, VerifyDataOfAnotherRecordingIsRefused) {
  std::string dir = machine::ScratchDir();
  std::string script = dir + "/tie.txt", movie = dir + "/tie.zm2";
  ASSERT_TRUE(TestWriteFile(script, "5-30 Right\n"));
  std::string out;
  ASSERT_EQ(RunRunner("--record " + movie + " --input " + script + " --frames 40", &out), 0) << out;
  std::vector<uint8_t> data = TestReadFile(movie);
  MovieData m;
  ASSERT_TRUE(MovieParse(data.data(), data.size(), &m, nullptr));
  std::vector<uint8_t> verify = TestReadFile(movie + ".verify");
  std::string verify_text(verify.begin(), verify.end());

  // The number in change selects one of the edits in the loop below, and says is the text that
  // must explain the refusal.
  struct Case { const char* what; int change; const char* says; };
  const Case cases[] = {
      {"one press changed", 0, "was not made for this movie: it belongs to a recording of 40 frames"},
      {"a frame added", 1, "the movie has 41 frames"},
      {"a frame cut", 2, "the movie has 39 frames"},
      {"verify file of an older version", 3, "without the movie's length and digest"},
      {"damaged verify file", 4, "is damaged"},
  };
  for (const Case& c : cases) {
    // Both copies start from the recorded originals in every pass, so the edits do not add up.
    MovieData edited = m;
    std::string v = verify_text;
    // Frame 12 lies inside "5-30 Right", so this replaces a real press. The movie still has 40
    // frames, so its length alone cannot give the edit away.
    if (c.change == 0) edited.records[12].pads[0] = PadLeft;
    if (c.change == 1) edited.records.push_back(MovieRecord{});
    if (c.change == 2) edited.records.pop_back();
    if (c.change == 3) v = "zorven-verify 1\n0 00000000 00000000\n";
    // The keyword loses a letter while the rest of the text stays. If "movie " were not in the
    // verify text, replace would throw, because find would return npos.
    if (c.change == 4) v.replace(v.find("movie "), 6, "mvie ");
    // Both files are written again in each pass, since the previous case left its edited versions
    // under the same names.
    ASSERT_TRUE(TestWriteFile(movie, MovieFormat(edited, false)));
    ASSERT_TRUE(TestWriteFile(movie + ".verify", v));
    EXPECT_EQ(RunRunner("--play " + movie + " --verify", &out), 2) << c.what << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.what << "\n" << out;
    // The refusal must not come together with a success message.
    EXPECT_EQ(out.find("all 40 frames match"), std::string::npos) << c.what;
  }
}

TEST(RunnerMovie, BadScriptsAndMissingReferencesAreUnusableInput) {
  std::string dir = machine::ScratchDir();
  std::string script = dir + "/bad.txt";
  ASSERT_TRUE(TestWriteFile(script, "5 Jump\n"));
  std::string out;
  EXPECT_EQ(RunRunner("--record " + dir + "/never.zm2 --input " + script, &out), 2);
  EXPECT_NE(out.find("unknown button \"Jump\""), std::string::npos) << out;
  EXPECT_EQ(TestReadFile(dir + "/never.zm2").size(), 0u);
  // A range whose end lies before its start is refused as well; it is not swapped or taken as
  // empty.
  ASSERT_TRUE(TestWriteFile(script, "12-3 A\n"));
  EXPECT_EQ(RunRunner("--record " + dir + "/never.zm2 --input " + script, &out), 2);
  std::string movie = dir + "/plain.zm2";
  // This movie is written by hand, so no recording has put a ".verify" file beside it, and
  // --verify has nothing to compare with.
  ASSERT_TRUE(TestWriteFile(movie, "version 3\n|0|........|........||\n"));
  EXPECT_EQ(RunRunner("--play " + movie + " --verify", &out), 2) << out;
}

TEST(RunnerMovie, ARecordingThatCannotBeSavedFailsTheRun) {
  std::string dir = machine::ScratchDir();
  std::string script = dir + "/long.txt", movie = dir + "/long.zm2";
  // Both ends of the range count, so 0-1999 covers all 2000 frames that are recorded.
  ASSERT_TRUE(TestWriteFile(script, "0-1999 Right\n"));
  std::string old = "version 3\n|0|........|........||\n";
  ASSERT_TRUE(TestWriteFile(movie, old));
  // The command is built here because RunRunner always passes 0 as the limit, and this test needs
  // to set one. A line shaped like the one in old takes 23 bytes with its newline, so 2000 of them
  // need about 46000 bytes against a limit of 16384.
  std::string command = std::string(ZORVEN_RUNNER) + " --record " + movie + " --input " + script + " --frames 2000";
  std::string out;
  // No file may grow beyond 16 KiB: 2000 frames of lines do not fit.
  EXPECT_EQ(TestRunCommand(command, 16384, &out), 1) << out;
  EXPECT_EQ(out.find("movie: recorded"), std::string::npos) << out;
  EXPECT_NE(out.find("Error writing movie file \"" + movie + "\""), std::string::npos) << out;
  EXPECT_NE(out.find("recording 2000 frames to " + movie + " failed"), std::string::npos) << out;
  // The whole content is compared, so a movie that was cut short or partly overwritten by the
  // failed save is noticed too.
  std::vector<uint8_t> kept = TestReadFile(movie);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), old) << "the earlier movie of that name survives";
  // With room, the same recording replaces it and leaves nothing beside it.
  EXPECT_EQ(TestRunCommand(command, 0, &out), 0) << out;
  EXPECT_NE(out.find("movie: recorded 2000 frames"), std::string::npos) << out;
  std::vector<uint8_t> data = TestReadFile(movie);
  MovieData m;
  ASSERT_TRUE(MovieParse(data.data(), data.size(), &m, nullptr));
  EXPECT_EQ(m.records.size(), 2000u);
  EXPECT_TRUE(TestReadFile(movie + ".tmp").empty());
}

}  // namespace

namespace {

// The Zapper in port 2 aimed at the white box and fired: the movie holds
// its records, plays back to the same frames, and a state-free replay
// reproduces the hit times.
TEST(RunnerMovie, ZapperInputRecordsAndVerifies) {
  std::string dir = machine::ScratchDir();
  std::string rom = dir + "/whitebox.nes", script = dir + "/zapper.txt", movie = dir + "/zapper.zm2";
  std::vector<uint8_t> image = TestWhiteBoxImage();
  ASSERT_TRUE(TestWriteFile(rom, image.data(), image.size()));
  // An aim stays in force until the next one: 120,110 holds from frame 0 to 19 and 30,30 from
  // frame 20 on. The trigger words act on their own frames only.
  ASSERT_TRUE(TestWriteFile(script, "0 2:aim=120,110\n10 2:trigger\n20 2:aim=30,30\n25-26 2:trigger\n"
                                         "30 2:offscreen\n"));
  std::string out;
  ASSERT_EQ(RunRunner("--port2 zapper --record " + movie + " --input " + script + " --frames 40 " + rom, &out), 0)
      << out;
  std::vector<uint8_t> data = TestReadFile(movie);
  std::string text(data.begin(), data.end());
  // The header counts ports from zero, so "port1" is the port that the command line calls --port2.
  EXPECT_NE(text.find("port1 2\n"), std::string::npos) << "the header names the Zapper";
  // Frame 10: aimed at the box, trigger pulled, hold counter 5, a hit time.
  EXPECT_NE(text.find("|120 110 1 5 "), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("|30 30 0 "), std::string::npos) << "the aim moves on frame 20";
  EXPECT_NE(text.find("|30 30 2 5 "), std::string::npos) << "right button on frame 30";
  // The device is not named again here, so playback has to take the Zapper from the movie's
  // header.
  ASSERT_EQ(RunRunner("--play " + movie + " --verify " + rom, &out), 0) << out;
  EXPECT_NE(out.find("verify: all 40 frames match"), std::string::npos) << out;
}

// The input cartridges store what they read: PaddleTest at $0003 (the
// paddle in port 1, 98-242), vaus-test the raw bytes of ports 1 and 2 at
// $0024/$0025.
TEST(RunnerMovie, PaddleCartridgesReadTheScriptedPosition) {
  // The word and x form the script line, such as "0 1:aim=120". The ram field is a hexadecimal
  // address, so "24" is printed as "0024:". For PaddleTest, 0 gives 0x62 = 98 and 120 gives 0xAA =
  // 170, midway between 98 and 242. The same slope of 0.6 would take 255 to 251, so the expected
  // 0xF2 = 242 also checks the upper limit.
  struct Case {
    const char* rom;
    const char* device;
    const char* word;
    int x;
    const char* ram;
    const char* value;
  } cases[] = {
      {"input/PaddleTest3/PaddleTest.nes", "--port1 arkanoid", "1:aim", 0, "3", "0003: 62"},
      {"input/PaddleTest3/PaddleTest.nes", "--port1 arkanoid", "1:aim", 120, "3", "0003: AA"},
      {"input/PaddleTest3/PaddleTest.nes", "--port1 arkanoid", "1:aim", 255, "3", "0003: F2"},
      {"input/vaus-test/vaus-test.nes", "--port1 arkanoid", "1:aim", 0, "24", "0024: 9D"},
      {"input/vaus-test/vaus-test.nes", "--port2 arkanoid", "2:aim", 240, "25", "0025: 0D"},
  };
  std::string dir = machine::ScratchDir();
  for (const Case& c : cases) {
    std::string rom = TestRomPath(c.rom);
    // This is checked first so that an absent cartridge is reported as such and not as a wrong
    // paddle value.
    ASSERT_EQ(access(rom.c_str(), R_OK), 0) << "test cartridge missing: " << rom;
    std::string script = dir + "/paddle.txt";
    ASSERT_TRUE(TestWriteFile(script, "0 " + std::string(c.word) + "=" + std::to_string(c.x) + "\n"));
    std::string out;
    ASSERT_EQ(RunRunner(std::string(c.device) + " --record " + dir + "/paddle.zm2 --input " + script +
                            " --frames 120 --ram " + c.ram + " " + rom,
                        &out),
              0)
        << out;
    EXPECT_NE(out.find(c.value), std::string::npos) << c.rom << " x " << c.x << "\n" << out;
  }
}

TEST(RunnerMovie, UnknownDevicesAndDeviceWordsAreRefused) {
  std::string dir = machine::ScratchDir();
  // A null script means that the option alone must be refused, so no recording is asked for. In
  // the two-line script the first line is valid, which shows that the message names the line at
  // fault, counted from 1.
  struct Case {
    const char* options;
    const char* script;
    const char* says;
  } cases[] = {
      {"--port1 lightgun", nullptr, "bad value \"lightgun\" for --port1"},
      {"--expansion zapper", nullptr, "bad value \"zapper\" for --expansion"},
      {"", "5 1:aim=10,10\n", "line 1: \"1:aim=10,10\": port 1 holds \"Gamepad\", which has no \"aim\""},
      {"--port2 zapper", "0 A\n3 2:aim=300,10\n", "line 2: \"2:aim=300,10\": \"300,10\" is not a position"},
      {"--port1 powerpad-a", "1 1:mat=13\n", "line 1: \"1:mat=13\": \"13\" is not a mat number from 1 to 12"},
      {"--expansion family-keyboard", "1 x:key=72\n", "\"72\" is not a key number from 0 to 71"},
      {"--expansion barcode-world", "1 x:barcode=12a\n", "is not a barcode of 1 to 20 digits"},
      {"--port2 zapper", "1 2:trigger=1\n", "\"trigger\" takes no value"},
      {"--port2 zapper", "1 2:fire\n", "line 1: unknown button \"2:fire\""},
  };
  for (const Case& c : cases) {
    std::string args = c.options;
    if (c.script) {
      std::string script = dir + "/bad.txt";
      ASSERT_TRUE(TestWriteFile(script, c.script));
      args += " --record " + dir + "/never.zm2 --input " + script;
    }
    std::string out;
    // The frame count keeps the run short should the runner accept the input after all.
    EXPECT_EQ(RunRunner(args + " --frames 5", &out), 2) << args;
    EXPECT_NE(out.find(c.says), std::string::npos) << args << "\n" << out;
  }
}

}  // namespace
