// How zorven-run --blargg reads the verdict of a test that only prints it:
// small NROM cartridges write a text into the name table at $2000 (and a
// second one after a reset) and stop; the runner must find the verdict the
// text names, press reset when asked, and time out on anything else.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace {

// NROM-128 program at $C000: on its first start it writes the text at
// $D000 with the picture off; after a reset (marker in RAM $10) the text at
// $D100 with the background on; then it waits forever.
const uint8_t kProgram[] = {
    0x78, 0xA2, 0xFF, 0x9A,              // sei, ldx #$FF, txs
    0x2C, 0x02, 0x20, 0x10, 0xFB,        // two VBlanks
    0x2C, 0x02, 0x20, 0x10, 0xFB,
    0xA5, 0x10, 0xC9, 0x5A, 0xF0, 0x0A,  // lda $10, cmp #$5A, beq second
    0xA9, 0x5A, 0x85, 0x10,              // mark the first start
    0xA0, 0x00, 0xA9, 0xD0, 0xD0, 0x04,  // mask 0, text $D000
    0xA0, 0x08, 0xA9, 0xD1,              // second: mask $08, text $D100
    0x85, 0x01, 0xA9, 0x00, 0x85, 0x00,  // ptr = text
    0xA9, 0x20, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20,  // PPU address $2000
    0x84, 0x02, 0xA0, 0x00,              // keep the mask, y = 0
    0xB1, 0x00, 0xF0, 0x06, 0x8D, 0x07, 0x20, 0xC8, 0xD0, 0xF6,  // copy the text
    0xA9, 0x00, 0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,              // scroll 0, 0
    0xA5, 0x02, 0x8D, 0x01, 0x20,        // the mask
    0x4C, 0x4D, 0xC0,                    // jmp *
};

// first_mask: the PPU mask of the first start (0: picture off).
std::string WriteTextCartridge(const std::string& first, const std::string& second, int shift,
                               uint8_t first_mask = 0) {
  std::vector<uint8_t> image(16 + 0x4000 + 0x2000, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 1, 0, 0};
  memcpy(image.data(), header, 16);
  uint8_t* prg = image.data() + 16;
  memcpy(prg, kProgram, sizeof kProgram);
  prg[25] = first_mask;   // the operand of "ldy #0" on the first start
  for (size_t i = 0; i < first.size(); i++) prg[0x1000 + i] = static_cast<uint8_t>(first[i] - shift);
  for (size_t i = 0; i < second.size(); i++) prg[0x1100 + i] = static_cast<uint8_t>(second[i] - shift);
  const uint8_t vectors[6] = {0x4D, 0xC0, 0x00, 0xC0, 0x4D, 0xC0};
  memcpy(prg + 0x4000 - 6, vectors, 6);
  std::string path = std::string(testing::TempDir()) + "/zorven_verdict_" + std::to_string(getpid()) + ".nes";
  TestWriteFile(path, image);
  return path;
}

// Screen rows: each text padded to the 32 columns of a name table row.
std::string Rows(std::initializer_list<const char*> rows) {
  std::string text;
  for (const char* row : rows) text += (std::string(row) + std::string(32, ' ')).substr(0, 32);
  return text;
}

struct Outcome {
  int status;
  std::string out;
};

Outcome RunBlargg(const std::string& path, int frames) {
  Outcome r{-1, ""};
  r.status = TestRunCommand(std::string(ZORVEN_RUNNER) + " --blargg --frames " + std::to_string(frames) + " " +
                                path + " 2>/dev/null",
                            0, &r.out);
  return r;
}

TEST(RunnerVerdict, ReadsTheResultPrintedOnScreen) {
  struct Case {
    std::string first;
    std::string second;
    int shift;     // the font sits this many tiles below the ASCII codes
    int status;
    const char* verdict;
  };
  const Case cases[] = {
      {"PASSED", "", 0, 0, "verdict: passed (screen"},
      {"  $01", "", 0, 0, "verdict: passed (screen"},
      {"All tests complete", "", 0, 0, "verdict: passed"},
      {"FAILED #3", "", 0, 1, "verdict: failed, code 3 (screen"},
      {"Failed: # 6", "", 0, 1, "verdict: failed, code 6 "},
      {"Error 3", "", 0, 1, "verdict: failed, code 3 "},
      // Values shown before the result code: the last code counts.
      {"$70 $1C $1A $02", "", 0, 1, "verdict: failed, code 2 "},
      {"$70 $1C $1A $01", "", 0, 0, "verdict: passed"},
      {"Passed", "", 32, 0, "verdict: passed"},
      {"Failed#5", "", 32, 1, "verdict: failed, code 5 "},  // (a space would be tile 0, the end)
      // Nothing that names a verdict: no guess.
      {"Running...", "", 0, 2, "verdict: time-out after 150 frames"},
      {"3$23 #(2", "", 0, 2, "verdict: time-out"},
      // Asks for reset with the picture off; the second start passes.
      {"Press reset AFTER this message disappears", "Passed", 0, 0, "verdict: passed"},
      // A list of sub-tests marked O (passed) or X (failed): the first X
      // is the code, rows without a mark are passed over, and a failure
      // word in a sub-test's name does not decide.
      {Rows({"  IRQ TESTS", "  O  First one", "  O  Second one", "  X  Error flag", "  X  Fourth one",
             "  V1"}),
       "", 0, 1, "verdict: failed, code 3 (screen"},
      {Rows({"O  First one", "O  Second one", "O  Third one"}), "", 0, 0, "verdict: passed (screen"},
      // One marked row is no list.
      {Rows({"X  marks the spot"}), "", 0, 2, "verdict: time-out"},
  };
  for (const Case& c : cases) {
    std::string path = WriteTextCartridge(c.first, c.second, c.shift);
    Outcome r = RunBlargg(path, 150);
    EXPECT_EQ(r.status, c.status) << c.first << "\n" << r.out;
    EXPECT_NE(r.out.find(c.verdict), std::string::npos) << c.first << "\n" << r.out;
    remove(path.c_str());
  }
}

TEST(RunnerVerdict, ResetRequestsAreAnsweredWhateverThePictureDoes) {
  struct Case {
    const char* first;
    const char* second;
    uint8_t first_mask;
    int frames;
    int status;
    const char* verdict;
  };
  const Case cases[] = {
      // The request stays on screen with the picture on.
      {"Press RESET", "Passed", 0x08, 400, 0, "verdict: passed"},
      // Each start asks again: the presses did nothing, and the time-out says so.
      {"Press RESET", "Press RESET", 0x08, 700, 2,
       "verdict: time-out after 700 frames (the reset button was pressed 2 times; 2 of the presses did "
       "nothing: the request still stood)"},
  };
  for (const Case& c : cases) {
    std::string path = WriteTextCartridge(c.first, c.second, 0, c.first_mask);
    Outcome r = RunBlargg(path, c.frames);
    EXPECT_EQ(r.status, c.status) << c.second << "\n" << r.out;
    EXPECT_NE(r.out.find(c.verdict), std::string::npos) << c.second << "\n" << r.out;
    remove(path.c_str());
  }
}

}  // namespace
