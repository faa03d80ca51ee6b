#pragma once
// A 32 KiB NROM cartridge built in memory from pieces of code placed at CPU
// addresses, loaded as the game; and a front-end that records every break
// and answers it from a list of commands.
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "core/cpu.h"
#include "core/emu.h"
#include "tests/support/fixture.h"
#include "tools/cdl.h"
#include "tools/debugger.h"
#include "tools/trace.h"

namespace dbg_test {

struct Code {
  uint16_t address;
  std::vector<uint8_t> bytes;
};

// PRG filled with NOP; reset at $8000 unless the pieces set the vectors.
inline std::vector<uint8_t> NromImage(const std::vector<Code>& pieces, uint16_t nmi = 0x8000,
                                      uint16_t irq = 0x8000) {
  std::vector<uint8_t> image(16 + 32768 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0, 0};
  std::copy(header, header + 16, image.begin());
  uint8_t* prg = image.data() + 16;
  std::fill(prg, prg + 32768, 0xEA);
  auto word = [&](uint32_t at, uint16_t v) {
    prg[at - 0x8000] = uint8_t(v);
    prg[at - 0x8000 + 1] = uint8_t(v >> 8);
  };
  word(0xFFFA, nmi);
  word(0xFFFC, 0x8000);
  word(0xFFFE, irq);
  for (const Code& c : pieces)
    for (size_t i = 0; i < c.bytes.size(); i++) prg[c.address - 0x8000 + i] = c.bytes[i];
  return image;
}

// Every break is recorded with the PC; the next command of the list
// answers it (none left: run on with the table cleared).
struct Recorder {
  std::vector<uint16_t> stops;
  std::vector<std::function<void()>> commands;
  size_t next = 0;
};
inline Recorder recorder;

inline void RecordingHold() {
  recorder.stops.push_back(cpu.pc);
  if (recorder.next < recorder.commands.size()) {
    recorder.commands[recorder.next++]();
    return;
  }
  DbgClearBreakpoints();
  DbgSetBreakOnBadOpcode(false);
  DbgRun();
}

class DebuggerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestHostInstall();
    ASSERT_TRUE(EmuInitialize());
  }
  void Load(const std::vector<Code>& pieces, uint16_t nmi = 0x8000) {
    image_ = NromImage(pieces, nmi);
    ASSERT_NE(EmuLoadGameFromMemory(image_.data(), uint32_t(image_.size()), "fixture.nes"), nullptr)
        << TestHostErrors();
  }
  void SetUp() override {
    TestHostClear();
    recorder = Recorder{};
    dbg_front_end.hold = RecordingHold;
    dbg_front_end.show_break = nullptr;
    dbg.breaks = 0;
    trace.options = TraceRegisters | TraceFlags;
  }
  void TearDown() override {
    DbgToolsShutdown();
    EmuSetPauseState(0);
    EmuCloseGame();
  }
  // Runs frames until the given number of breaks or the frame limit.
  static void RunUntilStops(size_t stops, int frames = 30) {
    for (int f = 0; f < frames && recorder.stops.size() < stops; f++) EmuFrame(nullptr, nullptr, nullptr);
  }
  // Places the CPU at pc with the given registers (no interrupt pending).
  static void At(uint16_t pc, uint8_t a = 0, uint8_t x = 0, uint8_t y = 0, uint8_t p = 0x24) {
    cpu.pc = pc;
    cpu.a = a;
    cpu.x = x;
    cpu.y = y;
    cpu.p = p;
    cpu.irq_lines = 0;
  }
  std::vector<uint8_t> image_;
};

}  // namespace dbg_test
