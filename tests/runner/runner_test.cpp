// zorven-run as users and scripts call it: exit statuses, the reports it
// prints and the pictures it writes, on the built-in demo cartridge.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "core/emu.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace {

struct RunOutput {
  int status;
  std::string out;   // stdout and stderr together
};

// Runs the runner; out gets stdout, and stderr too unless stdout_only.
RunOutput RunRunner(const std::string& args, bool stdout_only = false) {
  RunOutput r{-1, ""};
  r.status = TestRunCommand(std::string(ZORVEN_RUNNER) + " " + args + (stdout_only ? " 2>/dev/null" : ""), 0, &r.out);
  return r;
}

std::string TempPath(const char* name) {
  return std::string(testing::TempDir()) + "/zorven_runner_" + std::to_string(getpid()) + "_" + name;
}

TEST(Runner, ExitStatusFollowsTheCommandLine) {
  struct Case { const char* args; int status; const char* says; };
  const Case cases[] = {
      {"--help", 0, "--blargg"},
      {"--help", 0, "2  unusable input"},
      {"--convert-legacy", 2, "needs FILE..."},
      {"--frames 5", 0, ""},
      {"--bogus", 2, "unknown option"},
      {"--frames 0", 2, "bad value"},
      {"--frames", 2, "needs N"},
      {"--ram 10000", 2, "bad value"},
      {"--sound-rate 32000", 2, "bad value"},
      {"--sound-quality 3", 2, "bad value"},
      {"--frames 5 --sound-rate 22050 --sound-quality 2", 0, "using quality 0"},
      {"--png-every 5", 2, "needs K DIR"},
      {"a.nes b.nes", 2, "only one game"},
      {"/nonexistent/game.nes", 2, "cannot load"},
      {"--verify", 2, "--verify goes with --play"},
      {"--play /nonexistent/movie.zmv", 2, "movie"},
      {"--lua /nonexistent/script.lua", 1, "Lua load error: cannot open /nonexistent/script.lua"},
      {"--lua-pause continue", 2, "--lua-pause goes with --lua"},
      {"--lua x.lua --lua-pause wait", 2, "bad value \"wait\" for --lua-pause"},
  };
  for (const Case& c : cases) {
    RunOutput r = RunRunner(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

TEST(Runner, DemoShowsTheProjectName) {
  RunOutput r = RunRunner("--frames 120 --screen-text");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("ZORVEN EMULATOR DEMO"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("B:SPEED 1"), std::string::npos) << r.out;
}

TEST(Runner, RamReadsCartridgeAndConsoleMemoryWithoutRegisters) {
  size_t size = 0;
  const uint8_t* image = EmuDemoCartridge(&size);
  ASSERT_GT(size, 16u + 0x8000u);
  char expect[64];
  // The reset vector as stored in the image, read back through the page tables.
  snprintf(expect, sizeof expect, "FFFC: %02X %02X", image[16 + 0x7FFC], image[16 + 0x7FFD]);
  RunOutput r = RunRunner("--frames 2 --ram FFFC:2", true);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(expect), std::string::npos) << r.out;
  // PPU registers are not read (reading them would change the console).
  r = RunRunner("--frames 2 --ram 2000:8");
  EXPECT_NE(r.out.find("2000: -- -- -- -- -- -- -- --"), std::string::npos) << r.out;
  // RAM mirrors: $0800 shows $0000.
  r = RunRunner("--frames 100 --ram 0:16 --ram 800:16", true);
  ASSERT_EQ(r.out.size(), 2 * 54u) << r.out;
  EXPECT_EQ(r.out.substr(0, 5), "0000:");
  EXPECT_EQ(r.out.substr(54, 5), "0800:");
  EXPECT_EQ(r.out.substr(5, 49), r.out.substr(59, 49));
}

TEST(Runner, WritesPngPictures) {
  std::string png = TempPath("last.png");
  std::string dir = TempPath("every");
  RunOutput r = RunRunner("--frames 6 --png " + png + " --png-every 3 " + dir);
  ASSERT_EQ(r.status, 0) << r.out;
  for (const std::string& path : {png, dir + "/frame_000003.png", dir + "/frame_000006.png"}) {
    std::vector<uint8_t> file = TestReadFile(path);
    ASSERT_GE(file.size(), 24u) << path;
    const uint8_t* head = file.data();
    EXPECT_EQ(memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0) << path;
    // IHDR: 256 x 240.
    EXPECT_EQ(head[18] * 256 + head[19], 256) << path;
    EXPECT_EQ(head[22] * 256 + head[23], 240) << path;
    remove(path.c_str());
  }
  EXPECT_NE(access((dir + "/frame_000004.png").c_str(), F_OK), 0);
  // An unwritable target is reported and leaves no temporary file behind.
  r = RunRunner("--frames 1 --png /dev/null/x.png");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out;
}

TEST(Runner, SoundStartsFromSilenceAndIsUnchangedAfterItsFirstTwentyMilliseconds) {
  // The demo's first second at three rates and qualities. The output starts
  // at zero and rises without a step; from sample rate / 50 on it is the
  // pipeline's own output, sample for sample (FNV-1a of those bytes).
  const struct {
    const char* args;
    uint32_t rate;
    size_t samples;
    uint64_t after_fade;
  } kCases[] = {
      {"", 44100, 44025, 0x766b6daf78cc353dull},
      {"--sound-rate 22050", 22050, 22012, 0x69387a0e83d24c6bull},
      {"--sound-rate 96000 --sound-quality 2", 96000, 95788, 0x000603079d3a6b6bull},
  };
  for (const auto& c : kCases) {
    std::string wav = TempPath("start.wav");
    RunOutput r = RunRunner(std::string("--frames 60 --wav ") + wav + " " + c.args);
    ASSERT_EQ(r.status, 0) << c.args << "\n" << r.out;
    std::vector<uint8_t> file = TestReadFile(wav);
    remove(wav.c_str());
    ASSERT_EQ(file.size(), 44 + 2 * c.samples) << c.args;
    auto sample = [&](size_t i) { return static_cast<int16_t>(file[44 + 2 * i] | file[45 + 2 * i] << 8); };
    const size_t fade = c.rate / 50;
    EXPECT_EQ(sample(0), 0) << c.args;
    int steepest = 0;
    for (size_t i = 0; i + 1 < 2 * fade; i++)
      steepest = std::max(steepest, std::abs(sample(i + 1) - sample(i)));
    EXPECT_LE(steepest, 16) << c.args;
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 44 + 2 * fade; i < file.size(); i++) h = (h ^ file[i]) * 0x100000001b3ull;
    EXPECT_EQ(h, c.after_fade) << c.args;
  }
}

TEST(Runner, WritesTheSoundAsWav) {
  std::string wav = TempPath("sound.wav");
  RunOutput r = RunRunner("--frames 60 --wav " + wav);
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> file = TestReadFile(wav);
  ASSERT_GE(file.size(), 44u) << wav;
  const uint8_t* h = file.data();
  EXPECT_EQ(memcmp(h, "RIFF", 4), 0);
  EXPECT_EQ(memcmp(h + 8, "WAVEfmt ", 8), 0);
  uint32_t rate = h[24] | h[25] << 8 | h[26] << 16 | (uint32_t)h[27] << 24;
  uint32_t data = h[40] | h[41] << 8 | h[42] << 16 | (uint32_t)h[43] << 24;
  EXPECT_EQ(rate, 44100u);
  // 60 NTSC frames are one second less a tenth of a percent: 2 bytes a sample.
  EXPECT_NEAR(data / 2.0, 60 * 44100 / 60.0988, 800);
  remove(wav.c_str());
  // The log creates missing folders; below a plain file it cannot.
  r = RunRunner("--frames 5 --wav /dev/null/x.wav");
  EXPECT_EQ(r.status, 2) << r.out;
}

TEST(Runner, BenchReportsSpeed) {
  RunOutput r = RunRunner("--bench --frames 60");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("frames/s: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ns/cycle: "), std::string::npos) << r.out;
  // 60 NTSC frames are close to 60 * 29780.5 CPU cycles.
  size_t at = r.out.find("cpu cycles: ");
  ASSERT_NE(at, std::string::npos);
  long cycles = atol(r.out.c_str() + at + 12);
  EXPECT_NEAR(cycles, 60 * 29780.5, 200) << r.out;
  // --pal: 60 PAL frames of 33247.5 cycles.
  r = RunRunner("--bench --frames 60 --pal");
  at = r.out.find("cpu cycles: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_NEAR(atol(r.out.c_str() + at + 12), 60 * 33247.5, 200) << r.out;
  // --dendy: 312 lines of three dots a cycle, 35464 cycles a frame.
  r = RunRunner("--bench --frames 60 --dendy");
  at = r.out.find("cpu cycles: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_NEAR(atol(r.out.c_str() + at + 12), 60 * 35464.0, 200) << r.out;
}

}  // namespace

namespace {

// A tiny MMC1 cartridge that reports through the $6000 protocol. On its
// first start it asks for the reset button ($81); after the reset it writes
// its text and the result code given. With result 0x80 it never finishes.
std::string WriteProtocolCartridge(const char* name, uint8_t result) {
  std::vector<uint8_t> image(16 + 0x8000 + 0x2000, 0xFF);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  memcpy(image.data(), header, 16);
  const uint8_t code[] = {
      0x78, 0xD8,                    // sei, cld
      0xA9, 0xDE, 0x8D, 0x01, 0x60,  // DE B0 61 at $6001
      0xA9, 0xB0, 0x8D, 0x02, 0x60,
      0xA9, 0x61, 0x8D, 0x03, 0x60,
      0xAD, 0x10, 0x60,              // lda $6010: been here before?
      0xC9, 0x5A,                    // cmp #$5A
      0xF0, 0x0D,                    // beq second
      0xA9, 0x5A, 0x8D, 0x10, 0x60,  // mark the first start
      0xA9, 0x81, 0x8D, 0x00, 0x60,  // ask for reset
      0x4C, 0x22, 0xC0,              // jmp *
      // second ($C025):
      0xA9, 'O', 0x8D, 0x04, 0x60,   // text "OK"
      0xA9, 'K', 0x8D, 0x05, 0x60,
      0xA9, 0x00, 0x8D, 0x06, 0x60,
      0xA9, result, 0x8D, 0x00, 0x60,
      0x4C, 0x39, 0xC0,              // jmp *
  };
  // Bank 1 sits at $C000 at power.
  memcpy(image.data() + 16 + 0x4000, code, sizeof code);
  const uint8_t vectors[6] = {0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0};
  memcpy(image.data() + 16 + 0x8000 - 6, vectors, 6);
  std::string path = TempPath(name);
  TestWriteFile(path, image);
  return path;
}

TEST(Runner, BlarggProtocolVerdictsAndReset) {
  struct Case { uint8_t result; int status; const char* says; };
  const Case cases[] = {
      {0x00, 0, "verdict: passed"},
      {0x03, 1, "verdict: failed, code 3"},
      {0x80, 2, "verdict: time-out after 200 frames"},
  };
  for (const Case& c : cases) {
    std::string path = WriteProtocolCartridge("protocol.nes", c.result);
    RunOutput r = RunRunner("--blargg --frames 200 " + path);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    if (c.result != 0x80) {
      EXPECT_NE(r.out.find("OK\n"), std::string::npos) << r.out;
    }
    remove(path.c_str());
  }
}

}  // namespace

namespace {

// An iNES image that loops at $C000, with the header flags given.
std::vector<uint8_t> LoopImage(uint8_t flags6, uint8_t flags7) {
  std::vector<uint8_t> image(16 + 0x8000 + 0x2000, 0xEA);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, flags6, flags7};
  memcpy(image.data(), header, 16);
  const uint8_t loop[3] = {0x4C, 0x00, 0xC0};
  memcpy(image.data() + 16 + 0x4000, loop, 3);
  const uint8_t vectors[6] = {0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0};
  memcpy(image.data() + 16 + 0x8000 - 6, vectors, 6);
  return image;
}

TEST(Runner, GamesTheRunnerCannotJudgeAreUnusableInput) {
  std::string unsupported = TempPath("mapper98.nes");
  TestWriteFile(unsupported, LoopImage(0x20, 0x60));
  // A UNIF image naming a board but holding no PRG chunk.
  std::vector<uint8_t> unif = {'U', 'N', 'I', 'F', 7, 0, 0, 0};
  unif.resize(32, 0);
  const char mapr[] = "MAPR\x05\x00\x00\x00NROM";
  unif.insert(unif.end(), mapr, mapr + 12);
  unif.push_back(0);
  std::string no_prg = TempPath("noprg.unf");
  TestWriteFile(no_prg, unif);
  std::string plain = TempPath("plain.nes");
  TestWriteFile(plain, LoopImage(0x10, 0));

  struct Case { std::string game; const char* says; };
  const Case cases[] = {
      {unsupported, "its mapper 98 is not supported"},
      {no_prg, "the UNIF image holds no PRG data"},
      {"'" + plain + "|game.nes'", "is no archive, so it has no member \"game.nes\""},
  };
  for (const Case& c : cases) {
    RunOutput r = RunRunner("--frames 5 " + c.game);
    EXPECT_EQ(r.status, 2) << c.game << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.game << "\n" << r.out;
  }
  // The same image without a member name runs.
  EXPECT_EQ(RunRunner("--frames 5 " + plain).status, 0);
  for (const std::string& p : {unsupported, no_prg, plain}) remove(p.c_str());
}

TEST(Runner, FailedBatterySaveAtExitFailsTheRun) {
  // MMC1 with a battery: 8 KiB of save RAM written when the game closes.
  std::string home = TempPath("battery-home");
  std::string game = TempPath("battery.nes");
  TestWriteFile(game, LoopImage(0x12, 0));
  std::string sav = home + "/sav/" + game.substr(game.rfind('/') + 1, std::string::npos);
  sav = sav.substr(0, sav.size() - 4) + ".sav";
  std::string command = "ZORVEN_HOME=" + home + " " + std::string(ZORVEN_RUNNER) + " --frames 5 " + game;
  std::string out;
  ASSERT_EQ(TestRunCommand(command, 0, &out), 0) << out;
  ASSERT_EQ(TestReadFile(sav).size(), 8192u) << sav;
  // A disk that takes no file above 4 KiB: the save cannot be written.
  EXPECT_EQ(TestRunCommand(command, 4096, &out), 1) << out;
  EXPECT_NE(out.find("WRAM file \"" + sav + "\" cannot be written to."), std::string::npos) << out;
  EXPECT_NE(out.find("could not be saved when it closed"), std::string::npos) << out;
  EXPECT_EQ(TestReadFile(sav).size(), 8192u) << "the old save stays";
  // The same limit set by the shell, whose signal is not ignored: the write
  // fails the same way instead of the signal ending the run.
  out.clear();
  EXPECT_EQ(TestRunCommand("ulimit -f 8; " + command, 0, &out), 1) << out;
  EXPECT_NE(out.find("could not be saved when it closed"), std::string::npos) << out;
  EXPECT_EQ(TestReadFile(sav).size(), 8192u) << "the old save stays";
  remove(sav.c_str());
  remove(game.c_str());
}

TEST(Runner, StatesAreMadeAndUsedHeadless) {
  std::string state = TempPath("run.zvs");
  remove(state.c_str());
  RunOutput r = RunRunner("--frames 30 --save-state " + state);
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> data = TestReadFile(state);
  ASSERT_GT(data.size(), 24u);
  EXPECT_EQ(memcmp(data.data(), "ZVST", 4), 0);
  EXPECT_EQ(memcmp(data.data() + data.size() - 8, "ZCRC", 4), 0);
  // 30 frames, the state, 10 more frames: the same console as 40 frames.
  RunOutput resumed = RunRunner("--load-state " + state + " --frames 10 --ram 0:2048", true);
  RunOutput straight = RunRunner("--frames 40 --ram 0:2048", true);
  ASSERT_EQ(resumed.status, 0) << resumed.out;
  EXPECT_EQ(resumed.out, straight.out);

  // A movie recorded from the state starts there and plays back.
  std::string movie = TempPath("from-state.zm2");
  r = RunRunner("--load-state " + state + " --record " + movie + " --frames 20");
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> text = TestReadFile(movie);
  EXPECT_NE(std::string(text.begin(), text.end()).find("\nsavestate base64:"), std::string::npos);
  r = RunRunner("--play " + movie + " --verify");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("verify: all 20 frames match the recorded run"), std::string::npos) << r.out;
  remove(movie.c_str());
  remove((movie + ".verify").c_str());

  std::string damaged = TempPath("damaged.zvs");
  std::string fifo = TempPath("fifo");
  remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  data[data.size() / 2] ^= 0x40;
  TestWriteFile(damaged, data);
  struct Case { std::string args; int status; std::string says; };
  const Case cases[] = {
      {"--load-state " + damaged, 2, "cannot load the state " + damaged + ": Error(s) reading state 1!"},
      {"--load-state " + TempPath("missing.zvs"), 2, "State 1 load error."},
      {"--save-state /dev/null/x.zvs", 1, "cannot save the state to /dev/null/x.zvs: State 1 save error."},
      {"--load-state " + state + " --play x.zm2", 2, "cannot be used together"},
      // A pipe would block the run for ever, a device would never end.
      {"--load-state " + fifo, 2, "--load-state " + fifo + ": it is not a regular file"},
      {"--lua " + fifo, 2, "--lua " + fifo + ": it is not a regular file"},
      {"--record " + TempPath("r.zm2") + " --input " + fifo, 2,
       "--input " + fifo + ": it is not a regular file"},
      {"--record " + TempPath("r.zm2") + " --input /dev/zero", 2,
       "--input /dev/zero: it is not a regular file"},
      {"--load-state " + testing::TempDir(), 2, "it is not a regular file"},
  };
  for (const Case& c : cases) {
    RunOutput o = RunRunner("--frames 5 " + c.args);
    EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << c.args << "\n" << o.out;
  }
  remove(state.c_str());
  remove(damaged.c_str());
  remove(fifo.c_str());
}

// A legacy movie of `frames` frames from power-on, without input.
std::vector<uint8_t> LegacyMovie(uint32_t version) {
  std::vector<uint8_t> m = {'Z', 'V', 'M', 0x1A};
  auto put = [&m](uint32_t v) { for (int i = 0; i < 4; i++) m.push_back(uint8_t(v >> (8 * i))); };
  put(version);
  put(8);      // from power-on
  put(12);     // frames
  put(3);      // rerecords
  put(0);      // input length
  put(0);      // state offset
  put(55);     // input offset
  m.resize(48, 0);   // MD5
  put(20003);
  m.insert(m.end(), {'g', 0, 0});
  return m;
}

TEST(Runner, ConvertsLegacyMoviesAndReportsEachFile) {
  std::string good = TempPath("old.zvm"), bare = TempPath("bare"), v1 = TempPath("v1.zvm");
  TestWriteFile(good, LegacyMovie(2));
  TestWriteFile(bare, LegacyMovie(2));
  TestWriteFile(v1, LegacyMovie(1));
  std::string good_out = TempPath("old.zm2"), bare_out = bare + ".zm2";
  RunOutput r = RunRunner("--convert-legacy " + good + " " + bare, true);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("converted: " + good + " -> " + good_out + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("converted: " + bare + " -> " + bare_out + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Converted 2 movie(s). There were 0 failure(s)."), std::string::npos) << r.out;
  std::vector<uint8_t> converted = TestReadFile(good_out);
  EXPECT_EQ(std::string(converted.begin(), converted.begin() + 9), "version 3");

  r = RunRunner("--convert-legacy " + v1 + " " + TempPath("nothing.zvm") + " " + good, true);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("failed: " + v1 + ": This is a 'version 1' movie file. These are not supported yet.\n"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("failed: " + TempPath("nothing.zvm") + ": Failed to open input file\n"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Converted 1 movie(s). There were 2 failure(s)."), std::string::npos) << r.out;
  // A converted movie that cannot be written is a failed action.
  remove(good_out.c_str());
  mkdir(good_out.c_str(), 0700);
  r = RunRunner("--convert-legacy " + good, true);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("failed: " + good + ": Failed to write the converted movie"), std::string::npos) << r.out;
  rmdir(good_out.c_str());
  for (const std::string& p : {good, bare, v1, bare_out}) remove(p.c_str());
}

}  // namespace

TEST(Runner, CheatsOfTheCommandLineActForTheRunOnly) {
  // The demo copies its ship's X position ($0004) into the sprite bytes at
  // $0203, $0207, ...; a substitution changes what it copies, not $0004.
  struct Case {
    const char* cheats;
    int status;
    const char* says;
  } cases[] = {
      {"", 0, "0200: 4F 00 20 80 96 01 00 28"},
      {"--cheat 0004:80", 0, "0200: 4F 00 20 80 96 01 00 80"},
      {"--cheat 0004:80:28", 0, "0200: 4F 00 20 80 96 01 00 80"},
      {"--cheat 0004:80:27", 0, "0200: 4F 00 20 80 96 01 00 28"},
      {"--cheat 0004:80 --cheat 0004:90", 0, "0200: 4F 00 20 80 96 01 00 80"},
      {"--cheat SXIOPO --cheat 0000817F", 0, "0200: 4F 00 20 80 96 01 00 28"},
      {"--cheat 0004:800", 2, "bad cheat code \"0004:800\": the value has more than two"},
      {"--cheat QQQQQQ", 2, "bad cheat code \"QQQQQQ\": not a code"},
  };
  for (const Case& c : cases) {
    RunOutput r = RunRunner(std::string("--frames 30 --ram 200:8 --ram 4:1 ") + c.cheats);
    EXPECT_EQ(r.status, c.status) << c.cheats << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.cheats << "\n" << r.out;
    if (c.status == 0) {
      EXPECT_NE(r.out.find("0004: 28"), std::string::npos) << c.cheats << "\n" << r.out;
    }
  }
  // Nothing was written for the game.
  const char* home = getenv("ZORVEN_HOME");
  ASSERT_NE(home, nullptr);
  struct stat st;
  EXPECT_NE(stat((std::string(home) + "/cheats/zorven-demo.cht").c_str(), &st), 0);
}
