// zorven-run as users and scripts call it: exit statuses, the reports it
// prints and the pictures it writes, on the built-in demo cartridge.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include "core/emu.h"
#include "tests/support/fixture.h"

namespace {

struct RunOutput {
  int status;
  std::string out;   // stdout and stderr together
};

// Runs the runner; out gets stdout, and stderr too unless stdout_only.
RunOutput RunRunner(const std::string& args, bool stdout_only = false) {
  std::string cmd = std::string(ZORVEN_RUNNER) + " " + args + (stdout_only ? " 2>/dev/null" : " 2>&1");
  RunOutput r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::string TempPath(const char* name) {
  return std::string(testing::TempDir()) + "/zorven_runner_" + std::to_string(getpid()) + "_" + name;
}

TEST(Runner, ExitStatusFollowsTheCommandLine) {
  struct Case { const char* args; int status; const char* says; };
  const Case cases[] = {
    {"--help", 0, "--blargg"},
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
    {"--lua script.lua", 2, "not available yet"},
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
    std::ifstream f(path, std::ios::binary);
    ASSERT_TRUE(f.good()) << path;
    unsigned char head[24] = {};
    f.read(reinterpret_cast<char*>(head), sizeof head);
    EXPECT_EQ(memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0) << path;
    // IHDR: 256 x 240.
    EXPECT_EQ(head[18] * 256 + head[19], 256) << path;
    EXPECT_EQ(head[22] * 256 + head[23], 240) << path;
    remove(path.c_str());
  }
  std::ifstream none(dir + "/frame_000004.png");
  EXPECT_FALSE(none.good());
  // An unwritable target is reported and leaves no temporary file behind.
  r = RunRunner("--frames 1 --png /dev/null/x.png");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out;
}

TEST(Runner, WritesTheSoundAsWav) {
  std::string wav = TempPath("sound.wav");
  RunOutput r = RunRunner("--frames 60 --wav " + wav);
  ASSERT_EQ(r.status, 0) << r.out;
  std::ifstream f(wav, std::ios::binary);
  ASSERT_TRUE(f.good());
  unsigned char h[44] = {};
  f.read(reinterpret_cast<char*>(h), sizeof h);
  EXPECT_EQ(memcmp(h, "RIFF", 4), 0);
  EXPECT_EQ(memcmp(h + 8, "WAVEfmt ", 8), 0);
  uint32_t rate = h[24] | h[25] << 8 | h[26] << 16 | (uint32_t)h[27] << 24;
  uint32_t data = h[40] | h[41] << 8 | h[42] << 16 | (uint32_t)h[43] << 24;
  EXPECT_EQ(rate, 44100u);
  // 60 NTSC frames are one second less a tenth of a percent: 2 bytes a sample.
  EXPECT_NEAR(data / 2.0, 60 * 44100 / 60.0988, 800);
  f.close();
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
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                              (std::streamsize)image.size());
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
