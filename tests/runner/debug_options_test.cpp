// zorven-run's debugging options on the built-in demo: a trace file, a ring
// of the last lines, the code/data log merged across runs, and --break with
// its register report and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include "tests/support/fixture.h"

namespace {

// Runs the zorven-run program as a child process and checks what its debugging options leave
// behind: exit status, printed text and files. Each test builds an argument string, passes it to
// RunRunner, then looks at the returned status and output or reads the written file back. Several
// tests compare two runs, so they depend on the built-in demo executing identically every time.
// Scratch files go under names from Temp and are removed at the end of the test.
struct RunnerRun {
  int status;
  std::string out;
};

RunnerRun RunRunner(const std::string& args) {
  // The shell splits args, so a value with spaces or shell characters needs its own quotes.
  // Folding stderr into stdout lets the tests search error messages in out.
  std::string cmd = std::string(ZORVEN_RUNNER) + " " + args + " 2>&1";
  RunnerRun r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int raw = pclose(p);
  // pclose returns a wait status, not an exit code. The -1 for an abnormal end, or for a failed
  // popen above, cannot equal a real exit code, which is 0 to 255.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// The process id keeps test processes running at the same time off each other's files; within one
// process the names must differ.
std::string Temp(const char* name) {
  return std::string(testing::TempDir()) + "/zorven_debug_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be opened reads as an empty string, so it shows up as a failed content or
// size check in the caller.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RunnerDebug, TraceFileAndRing) {
  std::string path = Temp("trace.log");
  RunnerRun r = RunRunner("--frames 2 --trace " + path);
  ASSERT_EQ(r.status, 0) << r.out;
  std::string log = ReadFile(path);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(log.rfind("ZORVEN 2.0.3 - Trace Log File\n$8000:78        SEI", 0), 0u) << log.substr(0, 200);
  EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 1000);
  // The ring keeps the last lines: the same as the file's end.
  std::string ring_path = Temp("ring.log");
  r = RunRunner("--frames 2 --trace-lines 3 --trace " + ring_path);
  ASSERT_EQ(r.status, 0) << r.out;
  std::string ring = ReadFile(ring_path);
  // The header is 30 bytes, so a ring file of 150 bytes is compared with the last 120 bytes of the
  // full trace.
  std::string tail = log.substr(log.size() - (ring.size() - std::string("ZORVEN 2.0.3 - Trace Log File\n").size()));
  EXPECT_EQ(ring, "ZORVEN 2.0.3 - Trace Log File\n" + tail);
  // One header line plus the three lines asked for.
  EXPECT_EQ(std::count(ring.begin(), ring.end(), '\n'), 4);
  // /dev/null is not a directory, so opening a file below it fails for any user.
  r = RunRunner("--frames 1 --trace /dev/null/x.log");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("Error Opening File /dev/null/x.log"), std::string::npos) << r.out;
  remove(path.c_str());
  remove(ring_path.c_str());
}

TEST(RunnerDebug, CodeDataLogIsMergedAcrossRuns) {
  std::string path = Temp("demo.cdl");
  // Runs merge into an existing file, so a leftover would spoil the first result.
  remove(path.c_str());
  ASSERT_EQ(RunRunner("--frames 2 --cdl " + path).status, 0);
  std::string first = ReadFile(path);
  ASSERT_EQ(first.size(), 32768u);
  ASSERT_EQ(RunRunner("--frames 60 --cdl " + path).status, 0);
  std::string second = ReadFile(path);
  ASSERT_EQ(second.size(), 32768u);
  size_t more = 0;
  for (size_t i = 0; i < first.size(); i++) {
    // Leaves the bits set in the first log but clear in the second: 0x01 followed by 0x03 gives 0,
    // 0x03 followed by 0x01 gives 2.
    EXPECT_EQ(first[i] & ~second[i], 0) << i;   // nothing logged is lost
    if (second[i] != first[i]) more++;
  }
  EXPECT_GT(more, 0u);
  { std::ofstream(path, std::ios::binary) << "garbage"; }
  RunnerRun r = RunRunner("--frames 1 --cdl " + path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("holds 7 bytes"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(path), "garbage");   // refused files stay as they were
  remove(path.c_str());
}

TEST(RunnerDebug, BreakPrintsTheRegistersAndExitsOne) {
  struct Case {
    const char* spec;
    int status;
    const char* says;
  };
  // The inner single quotes keep the shell from acting on &&, # and spaces. An empty says matches
  // any output, leaving only the status to check.
  const Case cases[] = {
      {"w:2000", 1, "break: $800B:8E 00 20  STX $2000"},
      {"NMI", 1, "break: $83CB:48        PHA"},
      {"'x:8000-FFFF,A == #7 && X == #0'", 1, "A:07 X:00"},
      {"'A == #7 && X == #0'", 1, "A:07 X:00"},
      {"0002", 0, ""},                      // never reached
      {"w:zz", 2, "is not an address"},
      {"'A = #1'", 2, "invalid condition"},
      {"C000-8000", 2, "ends before it starts"},
  };
  for (const Case& c : cases) {
    RunnerRun r = RunRunner(std::string("--frames 30 --break ") + c.spec);
    EXPECT_EQ(r.status, c.status) << c.spec << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.spec << "\n" << r.out;
    if (c.status == 1) {
      EXPECT_NE(r.out.find("registers: PC:"), std::string::npos);
    }
  }
  // The trace stops at the break: its last line is the breaking instruction.
  std::string path = Temp("break.log");
  RunnerRun r = RunRunner("--frames 30 --break w:2000 --trace " + path);
  EXPECT_EQ(r.status, 1);
  std::string log = ReadFile(path);
  EXPECT_NE(log.find("$800B:8E 00 20"), std::string::npos) << log;
  // The instruction at $800B is three bytes long, so $800E would be the next one traced.
  EXPECT_EQ(log.find("$800E"), std::string::npos);
  remove(path.c_str());
}

}  // namespace

namespace {

// Width and height from a PNG file's header chunk (0 x 0 when it is none).
std::pair<int, int> PngSize(const std::string& data) {
  // The 8-byte signature and 4-byte chunk length put the type at 12, width at 16 and height at 20,
  // hence at least 24 bytes.
  if (data.size() < 24 || data.compare(1, 3, "PNG") != 0 || data.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto word = [&](size_t at) {
    // Big-endian: 00 00 02 00 gives 512. Without the uint8_t casts, a byte such as 0x80 could
    // sign-extend where char is signed and spoil the upper bits.
    return int(uint8_t(data[at])) << 24 | int(uint8_t(data[at + 1])) << 16 | int(uint8_t(data[at + 2])) << 8 |
           int(uint8_t(data[at + 3]));
  };
  return {word(16), word(20)};
}

TEST(RunnerDebug, DumpPpuWritesTheViewersPictures) {
  std::string dir = Temp("viewers");
  RunnerRun r = RunRunner("--frames 20 --viewer-line 100 --dump-ppu " + dir);
  ASSERT_EQ(r.status, 0) << r.out;
  struct Picture {
    const char* name;
    int width, height;
  } pictures[] = {{"pattern0.png", 128, 128},   {"pattern1.png", 128, 128},   {"palette.png", 512, 64},
                  {"sprites.png", 128, 64},     {"nametable0.png", 256, 240}, {"nametable1.png", 256, 240}, {"nametable2.png", 256, 240},
                  {"nametable3.png", 256, 240}};
  for (const Picture& p : pictures) {
    std::string path = dir + "/" + p.name;
    EXPECT_EQ(PngSize(ReadFile(path)), std::make_pair(p.width, p.height)) << p.name;
    remove(path.c_str());
  }
  // remove deletes a directory only when it is empty, so the pictures have to go first.
  remove(dir.c_str());

  // A folder that cannot be made is reported and fails the run.
  std::string file = Temp("plain");
  { std::ofstream(file) << "x"; }
  // The parent is a plain file, so no folder can be created beneath it.
  r = RunRunner("--frames 2 --dump-ppu " + file + "/sub");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("--dump-ppu: " + file + "/sub/pattern0.png"), std::string::npos) << r.out;
  remove(file.c_str());
  // Picture lines run from 0 to 239, so 240 is the first value out of range.
  r = RunRunner("--frames 2 --viewer-line 240 --dump-ppu " + dir);
  EXPECT_EQ(r.status, 2) << r.out;
}

}  // namespace
