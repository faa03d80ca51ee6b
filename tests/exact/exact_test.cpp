// The cycle-exact console: the bus cycles of its 6502 (logged through the
// bus tables), its interrupt timing, the DMA unit's stolen cycles, and the
// mode's record in states and movies.
#include "core/exact/exact.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/boards/mmc3/mmc3.h"
#include "core/bus.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/sound/apu.h"
#include "core/state/movie.h"
#include "core/state/state.h"
#include "tests/state/machine.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace {

uint8_t memory[65536];
std::vector<std::string> bus_log;

std::string Hex(uint32_t v, int digits) {
  char s[8];
  snprintf(s, sizeof s, "%0*X", digits, v);
  return s;
}

uint8_t LoggedRead(uint32_t a) {
  bus_log.push_back("R" + Hex(a, 4));
  return memory[a];
}
void LoggedWrite(uint32_t a, uint8_t v) {
  bus_log.push_back("W" + Hex(a, 4) + "=" + Hex(v, 2));
  memory[a] = v;
}

// An NROM image whose vectors point at $9000 (NMI), $8000 (reset) and
// $A000 (IRQ/BRK).
std::vector<uint8_t> VectorImage() {
  std::vector<uint8_t> image(16 + 0x8000 + 0x2000, 0xEA);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0x01};
  memcpy(image.data(), header, 16);
  uint8_t* prg = image.data() + 16;
  const uint8_t vectors[6] = {0x00, 0x90, 0x00, 0x80, 0x00, 0xA0};
  memcpy(prg + 0x7FFA, vectors, 6);
  return image;
}

class Exact : public machine::Console {
 protected:
  void SetUp() override {
    machine::Console::SetUp();
    EmuCloseGame();
    ASSERT_TRUE(ExactSelect(kAccuracyExact));
    image_ = VectorImage();
    ASSERT_NE(EmuLoadGameFromMemory(image_.data(), image_.size(), "vectors.nes"), nullptr)
        << TestHostErrors();
    ASSERT_EQ(exact_mode, 1);
  }
  void TearDown() override {
    ExactSelect(kAccuracyClassic);
    machine::Console::TearDown();
  }
  // The whole bus goes through the logging handlers; the program is placed
  // at $0400 (so the vectors of the cartridge stay in force).
  void Program(const std::vector<uint8_t>& code) {
    ExactCpuStep();  // the reset sequence
    memset(memory, 0, sizeof memory);
    for (uint32_t a = 0x8000; a < 0x10000; a++) memory[a] = CartRead(a);
    uint32_t at = 0x400;
    for (uint8_t b : code) memory[at++] = b;
    BusSetReader(0x0000, 0x3FFF, LoggedRead);
    BusSetWriter(0x0000, 0x3FFF, LoggedWrite);
    BusSetReader(0x8000, 0xFFFF, LoggedRead);
    cpu.pc = 0x400;
    cpu.s = 0xFD;
    bus_log.clear();
  }
  std::vector<uint8_t> image_;
};

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& e : v) s += (s.empty() ? "" : " ") + e;
  return s;
}

TEST_F(Exact, EveryInstructionMakesItsDummyCycles) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    uint8_t x, y;
    const char* log;
  } cases[] = {
      {"indexed read across a page reads the unfixed address",
       {0xBD, 0xF0, 0x12},
       0x20,
       0,
       "R0400 R0401 R0402 R1210 R1310"},
      {"indexed read within a page", {0xBD, 0x00, 0x12}, 0x20, 0, "R0400 R0401 R0402 R1220"},
      {"indexed store always reads first", {0x9D, 0x00, 0x12}, 0x01, 0, "R0400 R0401 R0402 R1201 W1201=00"},
      {"read-modify-write writes the old value back",
       {0xEE, 0x00, 0x03},
       0,
       0,
       "R0400 R0401 R0402 R0300 W0300=00 W0300=01"},
      {"zero page indexed reads the base", {0xB5, 0x80}, 0x05, 0, "R0400 R0401 R0080 R0085"},
      {"accumulator form reads the next byte", {0x0A}, 0, 0, "R0400 R0401"},
      {"pull reads the stack twice", {0x68}, 0, 0, "R0400 R0401 R01FD R01FE"},
      {"(zp),Y store always reads first", {0x91, 0x10}, 0, 0x01, "R0400 R0401 R0010 R0011 R0001 W0001=00"},
      {"SHX across a page stores to the corrupted address",
       {0x9E, 0xF0, 0x12},
       0x05,
       0x20,
       "R0400 R0401 R0402 R1210 W0110=01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program(c.code);
    cpu.x = c.x;
    cpu.y = c.y;
    cpu.a = 0;
    ExactCpuStep();
    EXPECT_EQ(Joined(bus_log), c.log);
  }
}

TEST_F(Exact, BranchesTakeTheirExtraCycles) {
  struct Case {
    std::vector<uint8_t> code;
    uint16_t at;
    const char* log;
  } cases[] = {
      {{0xD0, 0x02}, 0x400, "R0400 R0401 R0402"},        // taken, same page
      {{0xF0, 0x02}, 0x400, "R0400 R0401"},              // not taken
      {{0xD0, 0x10}, 0x4F0, "R04F0 R04F1 R04F2 R0402"},  // taken across the page
  };
  for (const Case& c : cases) {
    Program({});
    for (size_t i = 0; i < c.code.size(); i++) memory[c.at + i] = c.code[i];
    cpu.pc = c.at;
    cpu.p &= ~FlagZ;
    bus_log.clear();
    ExactCpuStep();
    EXPECT_EQ(Joined(bus_log), c.log) << Hex(c.code[0], 2);
  }
}

// With the IRQ line up the whole time, where the interrupt is taken.
TEST_F(Exact, FlagChangesReachTheInterruptPollAsOnTheConsole) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    bool i_before;
    int steps_to_vector;  // instructions before the interrupt sequence
  } cases[] = {
      {"CLI acts one instruction late", {0x58, 0xEA, 0xEA}, true, 2},
      {"RTI acts at once", {0x40}, true, 1},
      {"PLP acts one instruction late", {0x28, 0xEA, 0xEA}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program(c.code);
    memory[0x1FE] = 0x00;  // what PLP and RTI pull: I clear
    memory[0x1FF] = 0x00;  // RTI's return address $0500
    memory[0x100] = 0x05;
    if (c.i_before) cpu.p |= FlagI;
    else cpu.p &= ~FlagI;
    CpuIrqRaise(IrqExternal);
    for (int i = 0; i < c.steps_to_vector; i++) {
      ExactCpuStep();
      EXPECT_NE(cpu.pc, 0xA000) << "after instruction " << i + 1;
    }
    ExactCpuStep();
    EXPECT_EQ(cpu.pc, 0xA000);
    CpuIrqClear(IrqExternal);
  }
}

// An NMI that arrives while BRK pushes the return address takes its vector
// over; the pushed status still says BRK.
TEST_F(Exact, NmiTakesOverABrkInProgress) {
  Program({0x00, 0x00});
  cpu.p &= ~FlagI;
  ppu.ctrl = 0x80;
  ppu.status |= PpuStatusVBlank;  // the NMI line rises during BRK's first cycle
  const uint8_t s = cpu.s;
  ExactCpuStep();
  EXPECT_EQ(cpu.pc, 0x9000);
  EXPECT_EQ(memory[0x100 + static_cast<uint8_t>(s - 2)] & FlagB, FlagB);
  EXPECT_EQ(memory[0x100 + s], 0x04);  // return address $0402
  EXPECT_EQ(memory[0x100 + static_cast<uint8_t>(s - 1)], 0x02);
}

// The DMC's sample fetch halts the CPU on a read and repeats that read: a
// controller read loses bits, a $2007 read moves the address twice.
TEST_F(Exact, DmcFetchRepeatsTheHaltedRead) {
  Program({0xAD, 0x16, 0x40});
  BusSetReader(0x4016, 0x4016, LoggedRead);
  apu.dmc_address = 0x4000;
  ExactDmcRequest();
  ExactCpuStep();
  // The opcode fetch is the read the DMA unit halts on.
  ASSERT_GE(bus_log.size(), 6u);
  int repeats = 0;
  for (size_t i = 0; i + 1 < bus_log.size() && bus_log[i] == "R0400"; i++) repeats++;
  EXPECT_GE(repeats, 2);
  EXPECT_LE(repeats, 3);
  EXPECT_EQ(bus_log[repeats], "RC000");
  EXPECT_EQ(bus_log.back(), "R4016");
}

// Reads of the program that empty the DMC's buffer with one byte left: the
// sound unit asks for its reload at the end of that cycle.
uint32_t reload_trigger;
uint8_t TriggerRead(uint32_t a) {
  if (a == reload_trigger) {
    ApuClockChanged();
    apu.dmc_remaining = 1;
    apu.dmc_buffer_full = 0;
  }
  return LoggedRead(a);
}

// Programs of these tests start with LDA $00 (3 cycles) at $0400: it runs
// or is skipped so that the next instruction starts on a cycle of the given
// parity.
void StartOnParity(uint64_t parity) {
  if ((exact_cycles & 1) != parity) ExactCpuStep();
  else cpu.pc = 0x402;
}

size_t Count(const std::vector<std::string>& log, const std::string& entry) {
  return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
}

// A reload halts the CPU on a put cycle and steals 4: a read it halts is
// made 4 times (the halt, the dummy and alignment cycles, the read itself),
// so a controller read loses bits and a $2007 read moves the address by 4.
// One cycle later the halt falls on the next instruction instead.
TEST_F(Exact, ReloadFetchRepeatsAHaltedRegisterReadFourTimes) {
  struct Case {
    const char* what;
    uint8_t low, high;
    bool ppu;
  } cases[] = {
      {"controller port", 0x16, 0x40, false},
      {"PPU data port", 0x07, 0x20, true},
  };
  for (const Case& c : cases) {
    std::vector<size_t> reads;
    for (int shift = 0; shift < 2; shift++) {
      Program({0xA5, 0x00, 0xAD, c.low, c.high, 0xEA});
      if (c.ppu) ExactPpuInstallHandlers();
      else BusSetReader(0x4016, 0x4016, LoggedRead);
      BusSetReader(0x0400, 0x04FF, TriggerRead);
      reload_trigger = 0x404;  // the high address byte of the LDA
      apu.dmc_address = 0x4000;
      StartOnParity(shift);
      ppu.ctrl = 0;
      ppu.vram_addr = 0x2000;
      bus_log.clear();
      ExactCpuStep();  // LDA from the port
      ExactCpuStep();  // the NOP after it
      EXPECT_EQ(Count(bus_log, "RC000"), 1u) << c.what << " " << Joined(bus_log);
      reads.push_back(c.ppu ? ppu.vram_addr - 0x2000u : Count(bus_log, "R4016"));
    }
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ(reads, (std::vector<size_t>{1, 4})) << c.what;
  }
  reload_trigger = 0;
}

// The load fetch after a $4015 write that starts playback halts the CPU 2 or
// 3 cycles after the write, on a get cycle: its read comes 4 or 5 cycles
// after the write, on a get cycle, and steals 3.
TEST_F(Exact, LoadFetchWaitsForItsSlotAfterTheWrite) {
  std::vector<uint64_t> delays;
  for (int shift = 0; shift < 2; shift++) {
    Program({0xA5, 0x00, 0xA9, 0x10, 0x8D, 0x15, 0x40, 0xAD, 0x00, 0x03, 0xAD, 0x00, 0x03});
    apu.dmc_address_latch = 0;  // the sample at $C000, one byte long
    apu.dmc_length_latch = 0;
    ApuClockChanged();
    apu.dmc_remaining = 0;
    apu.dmc_buffer_full = 0;
    StartOnParity(shift);
    ExactCpuStep();  // LDA #$10
    ExactCpuStep();  // STA $4015
    const uint64_t write = exact_cycles - 1;
    bus_log.clear();
    ExactCpuStep();  // LDA $0300
    ExactCpuStep();  // LDA $0300
    auto at = std::find(bus_log.begin(), bus_log.end(), "RC000");
    ASSERT_NE(at, bus_log.end()) << Joined(bus_log);
    const size_t f = static_cast<size_t>(at - bus_log.begin());
    ASSERT_GE(f, 2u);
    const uint64_t fetch = write + 1 + f;
    EXPECT_EQ(fetch & 1, 0u) << "the fetch reads on a get cycle";
    // Halt and dummy repeat the read the CPU makes after the fetch.
    EXPECT_EQ(bus_log[f - 2], bus_log[f + 1]) << Joined(bus_log);
    EXPECT_EQ(bus_log[f - 1], bus_log[f + 1]) << Joined(bus_log);
    if (f >= 3) {
      EXPECT_NE(bus_log[f - 3], bus_log[f + 1]) << Joined(bus_log);
    }
    delays.push_back(fetch - write);
  }
  std::sort(delays.begin(), delays.end());
  EXPECT_EQ(delays, (std::vector<uint64_t>{4, 5}));
}

// A $4015 write that stops playback while a reload waits: a request whose
// halt already fell on that write cycle still holds the CPU's next read for
// one cycle, one asked for a cycle later is dropped; neither reads the
// sample. Leaving playback on lets the reload go ahead.
TEST_F(Exact, StoppingPlaybackAbortsAPendingFetch) {
  struct Case {
    const char* what;
    uint8_t status;
    std::vector<size_t> opcode_reads;  // of the NOP after the STA, by parity
    size_t fetches;
  } cases[] = {
      {"stopped", 0x00, {1, 2}, 0},
      {"kept", 0x10, {3, 4}, 1},
  };
  for (const Case& c : cases) {
    std::vector<size_t> reads;
    for (int shift = 0; shift < 2; shift++) {
      Program({0xA5, 0x00, 0xA9, c.status, 0x8D, 0x15, 0x40, 0xEA, 0xEA});
      BusSetReader(0x0400, 0x04FF, TriggerRead);
      reload_trigger = 0x406;  // the high address byte of the STA
      apu.dmc_address = 0x4000;
      StartOnParity(shift);
      ExactCpuStep();  // LDA #status
      bus_log.clear();
      ExactCpuStep();  // STA $4015
      ExactCpuStep();  // NOP
      ExactCpuStep();  // NOP
      EXPECT_EQ(Count(bus_log, "RC000"), c.fetches) << c.what << " " << Joined(bus_log);
      EXPECT_EQ(apu.dmc_buffer_full, c.fetches) << c.what;
      EXPECT_EQ(apu.dmc_remaining, 0) << c.what;
      reads.push_back(Count(bus_log, "R0407"));
    }
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ(reads, c.opcode_reads) << c.what;
  }
  reload_trigger = 0;
}

TEST_F(Exact, SpriteDmaTakes513Or514CyclesByAlignment) {
  std::vector<uint64_t> lengths;
  for (int shift = 0; shift < 2; shift++) {
    Program({0xA5, 0x00, 0x8D, 0x14, 0x40, 0xEA});
    ExactPpuInstallHandlers();  // $2000-$3FFF and $4014 back to the PPU and the DMA unit
    if (shift) ExactCpuStep();  // a 3-cycle LDA moves the parity
    else cpu.pc = 0x402;
    ExactCpuStep();  // STA $4014
    const uint64_t before = exact_cycles;
    ExactCpuStep();  // the NOP after it, behind the DMA
    lengths.push_back(exact_cycles - before - 2);
  }
  std::sort(lengths.begin(), lengths.end());
  EXPECT_EQ(lengths, (std::vector<uint64_t>{513, 514}));
}

// ---- The mode's record -----------------------------------------------------

TEST_F(Exact, StateOfTheOtherConsoleIsRefusedAndChangesNothing) {
  TestRunFrames(3);
  std::string exact_state = machine::ScratchDir() + "/exact.zs";
  ASSERT_TRUE(StateSave(exact_state.c_str()));
  ExactSelect(kAccuracyClassic);
  EmuPower();
  ASSERT_EQ(exact_mode, 0);
  TestRunFrames(2);
  std::string classic_state = machine::ScratchDir() + "/classic.zs";
  ASSERT_TRUE(StateSave(classic_state.c_str()));
  RAM[0x10] = 0x5A;
  const uint64_t before = machine::Hash();
  TestHostClear();
  EXPECT_FALSE(StateLoad(exact_state.c_str()));
  EXPECT_NE(TestHostErrors().find("exact.zs"), std::string::npos) << TestHostErrors();
  EXPECT_NE(TestHostErrors().find("cycle-exact"), std::string::npos);
  EXPECT_EQ(machine::Hash(), before);
  // And the other way round.
  ExactSelect(kAccuracyExact);
  EmuPower();
  RAM[0x10] = 0x5A;
  const uint64_t exact_before = machine::Hash();
  TestHostClear();
  EXPECT_FALSE(StateLoad(classic_state.c_str()));
  EXPECT_NE(TestHostErrors().find("classic"), std::string::npos);
  EXPECT_EQ(machine::Hash(), exact_before);
  EXPECT_TRUE(StateLoad(exact_state.c_str()));
}

TEST_F(Exact, StateResumesTheFrameExactly) {
  TestRunFrames(5);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(StateSaveToMemory(&saved, 0));
  TestRunFrames(7);
  const uint64_t straight = machine::Hash();
  ASSERT_TRUE(StateLoadFromMemory(saved.data(), saved.size(), STATE_BACKUP));
  TestRunFrames(7);
  EXPECT_EQ(machine::Hash(), straight);
}

// The frame of each video system with rendering off (no short frames), in
// CPU cycles: two VBlank starts apart, and from the end of the picture to the
// VBlank flag. The Dendy's 312 lines run at 3 dots per cycle and its VBlank
// starts 51 lines after the picture; PAL's 312 lines at 3.2 dots per cycle.
TEST_F(Exact, EachVideoSystemRunsItsOwnFrame) {
  struct Case {
    const char* what;
    int system;
    uint64_t two_frames;  // 2 x lines x 341 dots / dots per cycle
    uint64_t to_vblank;   // (post-render lines x 341 + 1) / dots per cycle
  } cases[] = {
      {"NTSC", VideoNtsc, 2 * 262 * 341 / 3, (341 + 1) / 3},
      {"PAL", VideoPal, 2 * 312 * 341 * 10 / 32, (341 + 1) * 10 / 32},
      {"Dendy", VideoDendy, 2 * 312 * 341 / 3, (51 * 341 + 1) / 3},
  };
  for (const Case& c : cases) {
    EmuSetVideoSystem(c.system);
    EmuPower();
    ExactCpuStep();  // the reset sequence; the cartridge runs NOPs (2 cycles)
    auto step_until_vblank = [] {
      while (ppu.status & PpuStatusVBlank) ExactCpuStep();
      while (!(ppu.status & PpuStatusVBlank)) ExactCpuStep();
      return exact_cycles;
    };
    exact_frame_done = false;
    while (!exact_frame_done) ExactCpuStep();
    const uint64_t picture_end = exact_cycles;
    const uint64_t first = step_until_vblank();
    EXPECT_NEAR(static_cast<double>(first - picture_end), static_cast<double>(c.to_vblank), 2) << c.what;
    step_until_vblank();
    const uint64_t third = step_until_vblank();
    EXPECT_NEAR(static_cast<double>(third - first), static_cast<double>(c.two_frames), 2) << c.what;
  }
  EmuSetVideoSystem(VideoNtsc);
}

// The second $2006 write reaches the VRAM address a few dots late: not yet
// when the write's own cycle ends, but by the end of the next instruction.
TEST_F(Exact, SecondAddressWriteTakesEffectAFewDotsLate) {
  Program({0xA9, 0x21, 0x8D, 0x06, 0x20, 0xA9, 0x08, 0x8D, 0x06, 0x20, 0xEA});
  ExactPpuInstallHandlers();
  ppu.mask = 0;
  ppu.write_toggle = 0;
  ppu.vram_addr = 0x0123;
  for (int i = 0; i < 4; i++) ExactCpuStep();
  EXPECT_EQ(ppu.vram_temp, 0x2108);
  EXPECT_EQ(ppu.vram_addr, 0x0123);
  ExactCpuStep();
  EXPECT_EQ(ppu.vram_addr, 0x2108);
}

// $2001 writes in the middle of lines: the pixels after each write carry
// its emphasis and greyscale, the ones before keep the old. With rendering
// off every pixel is the backdrop (colour $16 here), so the picture shows
// each write's dot.
TEST_F(Exact, EmphasisAndGreyscaleChangeMidLine) {
  // loop: LDA #$20 / STA $2001 / LDA #$E1 / STA $2001 / LDA #$00 / STA $2001 / JMP loop
  Program({0xA9, 0x20, 0x8D, 0x01, 0x20, 0xA9, 0xE1, 0x8D, 0x01, 0x20, 0xA9, 0x00, 0x8D, 0x01, 0x20, 0x4C,
           0x00, 0x04});
  ExactPpuInstallHandlers();
  ASSERT_NE(XEmphasis, nullptr);
  ppu.palette_ram[0] = 0x16;
  for (int frame = 0; frame < 2; frame++) {  // the first one started before the program
    exact_frame_done = false;
    while (!exact_frame_done) ExactCpuStep();
  }
  int seen[3] = {};
  for (int i = 0; i < 256 * 240; i++) {
    const uint8_t p = XBuf[i], e = XEmphasis[i];
    if (p == 0x96 && e == 0) seen[0]++;       // no emphasis
    else if (p == 0x56 && e == 1) seen[1]++;  // red emphasis, its own colour
    else if (p == 0xD0 && e == 7) seen[2]++;  // all three and greyscale: the darkened grey row
    else ADD_FAILURE() << "pixel " << i << ": " << int(p) << " emphasis " << int(e);
    if (HasFailure()) break;
  }
  for (int n : seen) EXPECT_GT(n, 256 * 40);
  const PaletteEntry plain = ColorPalette[0x96];
  const PaletteEntry red = VideoPixelColour(0x56, 1);
  const PaletteEntry expected = PaletteEmphasisColour(1, 0x16);
  EXPECT_EQ(red.r, expected.r);
  EXPECT_EQ(red.b, expected.b);
  EXPECT_TRUE(red.r != plain.r || red.g != plain.g || red.b != plain.b);
}

// The same with the background drawn (whole spans of pixels at once): each
// picture byte's emphasis tag (plain, some, all three) agrees with the
// plane's bits for that pixel, and all three kinds are drawn.
TEST_F(Exact, RenderedPixelsCarryTheEmphasisOfTheirDot) {
  // loop: LDA #$2A / STA $2001 / LDA #$FB / STA $2001 / LDA #$1A / STA $2001 / JMP loop
  Program({0xA9, 0x2A, 0x8D, 0x01, 0x20, 0xA9, 0xFB, 0x8D, 0x01, 0x20, 0xA9, 0x1A, 0x8D, 0x01, 0x20, 0x4C,
           0x00, 0x04});
  ExactPpuInstallHandlers();
  ASSERT_NE(XEmphasis, nullptr);
  for (int frame = 0; frame < 2; frame++) {
    exact_frame_done = false;
    while (!exact_frame_done) ExactCpuStep();
  }
  int seen[3] = {};
  for (int i = 0; i < 256 * 240; i++) {
    const uint8_t e = XEmphasis[i];
    const int kind = e == 0 ? 0 : e == 7 ? 2 : 1;
    const uint8_t tag = kind == 0 ? 0x80 : kind == 2 ? 0xC0 : 0x40;
    if ((XBuf[i] & 0xC0) != tag) {
      ADD_FAILURE() << "pixel " << i << ": " << int(XBuf[i]) << " emphasis " << int(e);
      break;
    }
    seen[kind]++;
  }
  for (int n : seen) EXPECT_GT(n, 256 * 40);
}

// Rendering switched on in the middle of a line: the pixels up to the next
// tile come from the shifters as they stand (empty here: the backdrop), the
// lines after it show the background (every pattern byte is $EA: colour 3
// where a bit is set).
TEST_F(Exact, RenderingSwitchedOnMidLineDrawsFromTheShifters) {
  Program({0xA9, 0x0A, 0x8D, 0x01, 0x20, 0x4C, 0x05, 0x04});  // LDA #$0A / STA $2001 / JMP *
  ExactPpuInstallHandlers();
  ppu.mask = 0;
  ppu.palette_ram[0] = 0x0F;
  ppu.palette_ram[3] = 0x21;
  ASSERT_LT(ppu.scanline, 2);
  exact_frame_done = false;
  while (!exact_frame_done) ExactCpuStep();
  // The write lands near dot 38 of line 0 (after the reset sequence and the
  // program's first six cycles); the next tile starts at dot 41.
  for (int x = 24; x < 40; x++) EXPECT_EQ(XBuf[x], 0x8F) << "line 0, x " << x;
  for (int x = 0; x < 256; x++) {
    const bool set = (0xEA >> (7 - (x & 7))) & 1;
    ASSERT_EQ(XBuf[10 * 256 + x], set ? 0xA1 : 0x8F) << "line 10, x " << x;
  }
}

// A mapper 4 image (NES 2.0, the given submapper) of NOPs with CHR RAM,
// rendering with the pattern tables ctrl chooses (sprites at $1000 and the
// background at $0000 by default), the counter reloaded with `latch`.
class ExactMmc3 : public machine::Console {
 protected:
  void Load(int submapper, uint8_t latch, uint8_t ctrl = 0x08) {
    EmuCloseGame();
    ASSERT_TRUE(ExactSelect(kAccuracyExact));
    image_.assign(16 + 0x8000, 0xEA);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 0, 0x40, 0x08, static_cast<uint8_t>(submapper << 4),
                                0,   0,   0x07};
    memcpy(image_.data(), header, 16);
    const uint8_t vectors[6] = {0x00, 0x90, 0x00, 0x80, 0x00, 0xA0};
    memcpy(image_.data() + 16 + 0x7FFA, vectors, 6);
    ASSERT_NE(EmuLoadGameFromMemory(image_.data(), image_.size(), "counter.nes"), nullptr)
        << TestHostErrors();
    ASSERT_EQ(exact_mode, 1);
    TestRunFrames(1);
    ppu.ctrl = ctrl;
    ppu.mask = 0x18;
    TestRunFrames(1);
    bus_writers[0xC000](0xC000, latch);
    bus_writers[0xC001](0xC001, 0);
  }
  void TearDown() override {
    ExactSelect(kAccuracyClassic);
    machine::Console::TearDown();
  }
  std::vector<uint8_t> image_;
};

// Where the counter was clocked last (line and dot), and how often.
int clock_line, clock_dot, clocks;
void (*counter_watch)(uint32_t);
void WatchClocks(uint32_t address) {
  const uint8_t before = mmc3.irq_count;
  const uint8_t reload = mmc3.irq_reload;
  counter_watch(address);
  if (mmc3.irq_count != before || reload != mmc3.irq_reload) {
    ExactPpuPosition(&clock_line, &clock_dot);
    clocks++;
  }
}

// Both chips clock once per rendered line from the fetch addresses: the
// Sharp chip on the rise of A12 at the first sprite pattern fetch (dot 261),
// the MC-ACC on the fall that ends that fetch, four dots later. With the
// background at $1000 the clock comes from the next line's first pattern
// fetch (dot 325); A12 stays up across the idle dot 0, so the line's own
// first fetch does not clock again, but the pre-render line's does, after
// the long low of VBlank.
TEST_F(ExactMmc3, CounterClocksOncePerLineAtTheChipsEdge) {
  struct Case {
    const char* what;
    int submapper;
    uint8_t ctrl;
    int clocks;  // in the frame from line 240 to line 240
    int dot;     // of the last one, on line 239
  } cases[] = {
      {"Sharp MMC3, sprites at $1000", 0, 0x08, 241, 261},
      {"Acclaim MC-ACC, sprites at $1000", 3, 0x08, 241, 265},
      {"Sharp MMC3, background at $1000", 0, 0x10, 242, 325},
      {"Acclaim MC-ACC, background at $1000", 3, 0x10, 242, 329},
  };
  for (const Case& c : cases) {
    Load(c.submapper, 0xFF, c.ctrl);
    counter_watch = game_hooks.ppu_address;
    ASSERT_NE(counter_watch, nullptr) << c.what;
    game_hooks.ppu_address = WatchClocks;
    clocks = 0;
    TestRunFrames(1);
    game_hooks.ppu_address = counter_watch;
    EXPECT_EQ(clocks, c.clocks) << c.what;
    EXPECT_EQ(mmc3.irq_count, 0xFF - (c.clocks - 1)) << c.what;
    EXPECT_EQ(clock_line, 239) << c.what;
    EXPECT_EQ(clock_dot, c.dot) << c.what;
  }
}

// A state saved inside a short low of A12 (between two sprite fetches)
// resumes with the filter's time, so the next rise stays filtered even
// when the session had lost it.
TEST_F(ExactMmc3, StateKeepsTheAddressFilterTime) {
  Load(0, 0xFF);
  int line = 0, dot = 0;
  for (int i = 0; i < 100000; i++) {
    ExactCpuStep();
    ExactPpuPosition(&line, &dot);
    if (line < 239 && dot >= 266 && dot <= 268 && !mmc3.a12) break;
  }
  ASSERT_TRUE(line < 239 && dot >= 266 && dot <= 268 && !mmc3.a12);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(StateSaveToMemory(&saved, 0));
  TestRunFrames(2);
  const uint8_t straight = mmc3.irq_count;
  exact_a12.low_since = 0;
  ASSERT_TRUE(StateLoadFromMemory(saved.data(), saved.size(), STATE_BACKUP));
  TestRunFrames(2);
  EXPECT_EQ(mmc3.irq_count, straight);
}

// A raster program: it sets up the palette, 64 sprites (many on each line,
// so the overflow search runs) and rendering, then jumps to `main`, with
// `nmi` and `irq` as its handlers and `ctrl` written to $2000, on board
// `mapper` (its first 16 KiB bank at $8000, the last at $C000).
std::vector<uint8_t> RasterImage(uint8_t ctrl, const std::vector<uint8_t>& main,
                                 const std::vector<uint8_t>& nmi, const std::vector<uint8_t>& irq,
                                 uint8_t mapper = 0) {
  std::vector<uint8_t> image(16 + 0x8000 + 0x2000, 0xEA);
  const uint8_t header[16] = {'N',
                              'E',
                              'S',
                              0x1A,
                              2,
                              1,
                              static_cast<uint8_t>(0x01 | (mapper & 0x0F) << 4),
                              static_cast<uint8_t>(mapper & 0xF0)};
  memcpy(image.data(), header, 16);
  uint8_t* prg = image.data() + 16;
  const uint8_t setup[] = {
      0x78, 0xA2, 0xFF, 0x9A,                          // SEI; LDX #$FF; TXS
      0x2C, 0x02, 0x20, 0x10, 0xFB,                    // wait for VBlank
      0x2C, 0x02, 0x20, 0x10, 0xFB,                    // ... twice
      0xA9, 0x3F, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D,  // $2006 = $3F00
      0x06, 0x20, 0xA2, 0x00, 0x8A, 0x8D, 0x07, 0x20,  // 32 palette bytes
      0xE8, 0xE0, 0x20, 0xD0, 0xF7,                    //
      0xA2, 0x00, 0x8A, 0x9D, 0x00, 0x02, 0xE8, 0xD0,  // $0200-$02FF = 0-255
      0xF9, 0xA9, 0x02, 0x8D, 0x14, 0x40,              // sprite DMA from page 2
      0xA9, 0x00, 0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,  // scroll 0, 0
      0xA9, ctrl, 0x8D, 0x00, 0x20,                    // $2000
      0xA9, 0x1E, 0x8D, 0x01, 0x20,                    // rendering on
      0x4C, 0x00, 0x90,                                // JMP $9000
  };
  memcpy(prg, setup, sizeof setup);
  memcpy(prg + 0x1000, main.data(), main.size());
  memcpy(prg + 0x2000, nmi.data(), nmi.size());
  memcpy(prg + 0x2100, irq.data(), irq.size());
  const uint8_t vectors[6] = {0x00, 0xA0, 0x00, 0x80, 0x00, 0xA1};
  memcpy(prg + 0x7FFA, vectors, 6);
  uint8_t* chr = prg + 0x8000;
  for (int i = 0; i < 0x2000; i++) chr[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
  return image;
}

void NoInstructionHook() {}

// Between the accesses that can see them the PPU and the sound unit run
// behind the CPU and catch up in runs; with a per-instruction hook the PPU
// runs in step with every cycle and the sound unit catches up before every
// instruction. Both must give the same pictures, the same interrupts at the
// same cycles and the same state.
class ExactRaster : public machine::Console {};

TEST_F(ExactRaster, OwedDotsGiveWhatLockstepGives) {
  // Emphasis and greyscale switched within lines, then a $2006 address set
  // within the picture (its second write lands a few dots late).
  const std::vector<uint8_t> mid_line = {
      0xA0, 0x03, 0xA2, 0x00, 0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xF8,  // about 34 lines
      0xA9, 0x3F, 0x8D, 0x01, 0x20,                                // greyscale, red
      0xA2, 0x08, 0xCA, 0xD0, 0xFD,                                //
      0xA9, 0xDE, 0x8D, 0x01, 0x20,                                // green and blue
      0xA2, 0x10, 0xCA, 0xD0, 0xFD,                                //
      0xA9, 0x1E, 0x8D, 0x01, 0x20,                                // plain again
      0xA9, 0x21, 0x8D, 0x06, 0x20, 0xA9, 0x08, 0x8D, 0x06, 0x20,  // $2006 = $2108
      0x40};
  struct Case {
    const char* what;
    uint8_t ctrl;
    std::vector<uint8_t> main, nmi, irq;
    int system = VideoNtsc;
    uint8_t mapper = 0;
  } cases[] = {
      {"NMI handler timing a scroll write and rendering off and on mid-frame into the picture",
       0x88,
       {0x4C, 0x00, 0x90},
       {0xA0, 0x03, 0xA2, 0x00, 0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xF8,  // about 34 lines
        0xA9, 0x05, 0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,              // scroll 5, 5
        0xA0, 0x02, 0xA2, 0x00, 0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xF8,  // about 22 lines
        0xA9, 0x00, 0x8D, 0x01, 0x20,                                // rendering off
        0xA2, 0x40, 0xCA, 0xD0, 0xFD,                                //
        0xA9, 0x1E, 0x8D, 0x01, 0x20,                                // and on again
        0x40},
       {0x40}},
      {"polling $2002 for the sprite-0 hit, the overflow flag and VBlank",
       0x08,
       {0x2C, 0x02, 0x20, 0x50, 0xFB,                    // wait for sprite 0
        0xA9, 0xF0, 0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,  // scroll
        0xAD, 0x02, 0x20, 0x8D, 0x00, 0x03,              // keep $2002
        0x2C, 0x02, 0x20, 0x10, 0xFB,                    // wait for VBlank
        0x4C, 0x00, 0x90},
       {0x40},
       {0x40}},
      {"the frame interrupt acknowledged through $4015 while a looping sample plays",
       0x08,
       {0xA9, 0x00, 0x8D, 0x17, 0x40,  // frame interrupt on
        0xA9, 0x4F, 0x8D, 0x10, 0x40,  // looping sample, fastest rate
        0xA9, 0x00, 0x8D, 0x12, 0x40,  // at $C000
        0xA9, 0x01, 0x8D, 0x13, 0x40,  // 17 bytes
        0xA9, 0xBF, 0x8D, 0x00, 0x40,  // a pulse tone
        0xA9, 0x08, 0x8D, 0x03, 0x40,  //
        0xA9, 0x1F, 0x8D, 0x15, 0x40,  // all channels on
        0x58,                          // CLI
        0xE6, 0x10, 0x4C, 0x24, 0x90},
       {0x40},
       {0xAD, 0x15, 0x40, 0x85, 0x12, 0xE6, 0x11, 0x40}},  // keep $4015, count
      {"mid-line emphasis and a $2006 address", 0x88, {0x4C, 0x00, 0x90}, mid_line, {0x40}},
      {"... on PAL", 0x88, {0x4C, 0x00, 0x90}, mid_line, {0x40}, VideoPal},
      {"... on the Dendy (VBlank 51 lines after the picture)",
       0x88,
       {0x4C, 0x00, 0x90},
       mid_line,
       {0x40},
       VideoDendy},
      {"a cartridge cycle counter's interrupt moving the scroll (board 67)",
       0x08,
       {0xA9, 0x40, 0x8D, 0x17, 0x40,  // no frame interrupt
        0xA9, 0x00, 0x8D, 0x00, 0xD8,  // counter off
        0xA9, 0x10, 0x8D, 0x00, 0xC8,  // $1000 cycles
        0xA9, 0x00, 0x8D, 0x00, 0xC8,  //
        0xA9, 0x10, 0x8D, 0x00, 0xD8,  // counter on
        0x58,                          // CLI
        0xE6, 0x10, 0x4C, 0x1A, 0x90},
       {0x40},
       {0xA9, 0x00, 0x8D, 0x00, 0xD8,                    // acknowledge
        0xA9, 0x07, 0x8D, 0x00, 0xC8,                    // $0777 cycles
        0xA9, 0x77, 0x8D, 0x00, 0xC8,                    //
        0xA9, 0x10, 0x8D, 0x00, 0xD8,                    // counter on
        0xA5, 0x10, 0x8D, 0x05, 0x20, 0x8D, 0x05, 0x20,  // scroll by the count
        0xE6, 0x11, 0x40},
       VideoNtsc,
       67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint64_t> runs[2];
    std::vector<uint8_t> states[2];
    for (int lockstep = 0; lockstep < 2; lockstep++) {
      EmuCloseGame();
      ASSERT_TRUE(ExactSelect(kAccuracyExact));
      std::vector<uint8_t> image = RasterImage(c.ctrl, c.main, c.nmi, c.irq, c.mapper);
      ASSERT_NE(EmuLoadGameFromMemory(image.data(), image.size(), "raster.nes"), nullptr) << TestHostErrors();
      if (c.system != VideoNtsc) {
        EmuSetVideoSystem(c.system);
        EmuPower();
      }
      ASSERT_EQ(dendy_active != 0, c.system == VideoDendy);
      ASSERT_EQ(pal_active != 0, c.system == VideoPal);
      if (lockstep) CpuInstructionHook = NoInstructionHook;
      for (int f = 0; f < 10; f++) {
        machine::RunFrames(1);
        if (!lockstep) {
          EXPECT_GT(exact_ppu_clock.budget, 0u);  // the dots were owed
        }
        const uint64_t emphasis = XEmphasis ? machine::Fnv(0, XEmphasis, 256 * 240) : 0;
        runs[lockstep].push_back(machine::Hash() ^ exact_cycles ^ emphasis);
      }
      CpuInstructionHook = nullptr;
      ASSERT_TRUE(StateSaveToMemory(&states[lockstep], 0));
      EmuCloseGame();
      ExactSelect(kAccuracyClassic);
      EmuSetVideoSystem(VideoNtsc);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_TRUE(states[0] == states[1]);
  }
}

TEST(ExactMovieHeader, CarriesTheConsoleOnlyWhenCycleExact) {
  MovieData m;
  EXPECT_EQ(MovieFormat(m, false).find("accuracy"), std::string::npos);
  m.accuracy = 1;
  std::string text = MovieFormat(m, false);
  EXPECT_NE(text.find("accuracy 1\n"), std::string::npos);
  MovieData back;
  std::string error;
  ASSERT_TRUE(MovieParse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &back, &error)) << error;
  EXPECT_EQ(back.accuracy, 1);
  std::string bad = "version 3\naccuracy 2\n";
  EXPECT_FALSE(MovieParse(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), &back, &error));
  EXPECT_NE(error.find("\"accuracy\""), std::string::npos);
}

TEST(ExactSelection, UnknownModeIsRefused) {
  TestHostInstall();
  TestHostClear();
  EXPECT_FALSE(ExactSelect(7));
  EXPECT_NE(TestHostErrors().find("Unknown accuracy mode 7"), std::string::npos);
  EXPECT_EQ(accuracy_setting, kAccuracyClassic);
}

}  // namespace
