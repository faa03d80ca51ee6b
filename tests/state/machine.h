#pragma once
// A running console for the save-state, movie and input tests: the core
// initialised once per program, a game loaded per test, and a hash of what
// a resumed run must reproduce (picture, RAM, CPU registers).
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "core/cpu.h"
#include "core/emu.h"
#include "core/input/input.h"
#include "core/ppu/video.h"
#include "core/state/movie.h"
#include "core/state/state.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace machine {

inline uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

inline uint64_t Hash() {
  uint64_t h = 14695981039346656037ull;
  h = Fnv(h, XBackBuf, 256 * 240);   // the picture without the on-screen overlays
  h = Fnv(h, RAM, 2048);
  uint8_t regs[7] = {uint8_t(cpu.pc), uint8_t(cpu.pc >> 8), cpu.a, cpu.x, cpu.y, cpu.s, cpu.p};
  return Fnv(h, regs, sizeof regs);
}

inline void RunFrames(int n) {
  for (int i = 0; i < n; i++) {
    uint8_t* frame;
    int32_t* samples;
    int32_t count;
    EmuFrame(&frame, &samples, &count);
  }
}

// A fresh scratch folder per test program run.
inline std::string ScratchDir() {
  static std::string dir;
  if (dir.empty()) {
    dir = TestMakeTempDir("zorven-state-test");
    if (dir.empty()) dir = "/tmp";
  }
  return dir;
}

// Initialises the core once; each test loads the demo cartridge (or an
// image from the outside test cartridges) with a quiet host.
class Console : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestHostInstall();
    static bool initialised = EmuInitialize();
    ASSERT_TRUE(initialised);
  }
  void SetUp() override {
    TestHostClear();
    input_state.pads.host_pads = 0;
    InputUseGamepads(false);
    ASSERT_NE(EmuLoadDemoGame(), nullptr) << TestHostErrors();
  }
  void TearDown() override {
    MovieStop();
    EmuSetPauseState(0);
    EmuCloseGame();
  }
  bool LoadRom(const std::string& relative) {
    EmuCloseGame();
    return EmuLoadGame(TestRomPath(relative).c_str()) != nullptr;
  }
};

}  // namespace machine
