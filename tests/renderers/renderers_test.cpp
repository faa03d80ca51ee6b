// The two renderers on whole programs: the outside demos and a state saved
// under one renderer. Pictures must match, except for what the
// cycle-stepped renderer leaves out by design (greyscale, colour emphasis)
// and for demos whose raster effects are timed to the CPU, where the frame
// starting one line apart moves the effects.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "core/emu.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/state/state.h"
#include "tests/support/fixture.h"

namespace {

enum class Difference {
  None,        // every pixel the same
  Emphasis,    // the same colours, without the classic renderer's emphasis
  Greyscale,   // the classic renderer's grey lines are coloured
  RasterTiming,  // effects timed to the CPU land elsewhere: only min_same_lines must match
};

struct DemoCase {
  const char* file;
  Difference difference;
  int min_same_lines;
};

const DemoCase kDemos[] = {
    {"BladeBuster.nes", Difference::None, 240},
    {"CMC80s.NES", Difference::None, 240},
    {"PCM.demo.wgraphics.nes", Difference::None, 240},
    {"TANESPOT.NES", Difference::None, 240},
    {"high-hopes.nes", Difference::None, 240},
    {"max-300.nes", Difference::None, 240},
    {"oam3.nes", Difference::None, 240},
    {"quantum_disco_brothers_by_wAMMA.nes", Difference::None, 240},
    {"retrocoders-years-behind.nes", Difference::None, 240},
    {"firefly.nes", Difference::Emphasis, 240},
    {"pulsar.nes", Difference::Greyscale, 240},
    {"midscanline.nes", Difference::RasterTiming, 220},
    {"8bitpeoples_-_deadline_console_invitro.nes", Difference::RasterTiming, 150},
    {"rastesam4.nes", Difference::RasterTiming, 120},
};

constexpr int kFrames = 300;

class Renderers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestHostInstall();
    ASSERT_TRUE(EmuInitialize());
  }
  void TearDown() override {
    EmuCloseGame();
    ppu.new_ppu = 0;
  }
};

bool RunDemo(const std::string& path, bool cycle_stepped, int frames, std::vector<uint8_t>* picture) {
  ppu.new_ppu = 0;
  if (!EmuLoadGame(path.c_str())) return false;
  ppu.new_ppu = cycle_stepped ? 1 : 0;
  for (int f = 0; f < frames; f++) EmuFrame(nullptr, nullptr, nullptr);
  picture->assign(XBuf, XBuf + 256 * 240);
  EmuCloseGame();
  return true;
}

bool PixelsAgree(Difference d, uint8_t classic, uint8_t cycle) {
  switch (d) {
    case Difference::Emphasis: return (classic & 0x3F) == (cycle & 0x3F);
    case Difference::Greyscale:
      return (classic & 0x3F) == (cycle & 0x3F) || (classic & 0x3F) == (cycle & 0x30);
    default: return classic == cycle;
  }
}

TEST_F(Renderers, DemosLookTheSameUnderBoth) {
  for (const DemoCase& demo : kDemos) {
    const std::string path = TestRomPath(std::string("demos/") + demo.file);
    std::vector<uint8_t> classic, cycle;
    ASSERT_TRUE(RunDemo(path, false, kFrames, &classic)) << "cannot load the demo " << path;
    ASSERT_TRUE(RunDemo(path, true, kFrames, &cycle)) << path;
    int same_lines = 0, first_different = -1;
    for (int y = 0; y < 240; y++) {
      bool same = true;
      for (int x = 0; x < 256 && same; x++) same = PixelsAgree(demo.difference, classic[256 * y + x], cycle[256 * y + x]);
      if (same) same_lines++;
      else if (first_different < 0) first_different = y;
    }
    EXPECT_GE(same_lines, demo.min_same_lines) << demo.file << ": first differing line " << first_different;
  }
}

// A state keeps the renderer it was saved under, since the two place the
// frame's start one line apart; loading it under the other renderer switches.
TEST_F(Renderers, StateLoadsUnderTheRendererItWasSavedWith) {
  const std::string path = TestRomPath("demos/oam3.nes");
  for (int saved : {0, 1}) {
    ppu.new_ppu = saved;
    ASSERT_TRUE(EmuLoadGame(path.c_str())) << "cannot load the demo " << path;
    ppu.new_ppu = saved;
    for (int f = 0; f < 30; f++) EmuFrame(nullptr, nullptr, nullptr);
    std::vector<uint8_t> state;
    ASSERT_TRUE(StateSaveToMemory(&state, -1));
    for (int f = 0; f < 20; f++) EmuFrame(nullptr, nullptr, nullptr);
    std::vector<uint8_t> expected(XBuf, XBuf + 256 * 240);
    ppu.new_ppu = 1 - saved;
    ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), STATE_BACKUP));
    EXPECT_EQ(ppu.new_ppu, saved);
    for (int f = 0; f < 20; f++) EmuFrame(nullptr, nullptr, nullptr);
    EXPECT_EQ(memcmp(expected.data(), XBuf, expected.size()), 0) << "renderer " << saved;
    EmuCloseGame();
  }
}

}  // namespace
