// Frame timing with the CPU running small programs: frame length, VBlank
// after power, the NMI, and scroll changes made by the program mid-frame.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "core/ppu/render.h"
#include "core/ppu/video.h"
#include "tests/ppu/ppu_fixture.h"

namespace {

class PpuFrameTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    PpuTestReset();
  }
  void TearDown() override {
    pal_active = dendy_active = 0;
    scanlines_per_frame = 262;
    post_render_lines = 1;
  }
};

// The PPU's own clock in master units: where the CPU's budget ends.
int64_t PpuClock() { return static_cast<int64_t>(cpu_timestamp) * 48 + cpu.cycle_budget; }

TEST_F(PpuFrameTiming, FrameLengthInDots) {
  // Lengths of the first four frames after power; every second frame that
  // shows a picture is one dot shorter.
  struct Case {
    bool pal;
    int warmup;
    uint8_t mask;
    int lengths[4];
    bool dendy = false;  // 312 lines of NTSC-length dots
  } cases[] = {
      {false, 0, 0x1E, {89342, 89341, 89342, 89341}},
      {false, 0, 0x00, {89342, 89341, 89342, 89341}},  // with rendering off too
      {true, 0, 0x1E, {106392, 106391, 106392, 106391}},
      {false, 2, 0x1E, {89342, 89342, 89342, 89341}},  // warm-up frames have no short frame
      {false, 0, 0x1E, {106392, 106391, 106392, 106391}, true},
  };
  for (const Case& c : cases) {
    PpuTestReset();
    pal_active = c.pal ? 1 : 0;
    dendy_active = c.dendy ? 1 : 0;
    scanlines_per_frame = (c.pal || c.dendy) ? 312 : 262;
    post_render_lines = c.dendy ? 51 : 1;
    const int units = c.pal ? 15 : 16;
    ppu.mask = c.mask;
    ppu.warmup_frames = c.warmup;
    int64_t start = PpuClock();
    for (int frame = 0; frame < 4; frame++) {
      RunFrame();
      int64_t end = PpuClock();
      EXPECT_EQ(end - start, static_cast<int64_t>(c.lengths[frame]) * units)
          << "pal " << c.pal << " warm-up " << c.warmup << " mask " << int(c.mask) << " frame " << frame + 1;
      start = end;
    }
  }
}

// CPU cycles from the end of the picture to the VBlank flag: one line on
// NTSC and PAL, 51 on the Dendy (which then has 20 lines of VBlank as NTSC).
int cycles_to_vblank;
bool vblank_seen;
void CountToVBlank(int cycles) {
  if (ppu.status & PpuStatusVBlank) vblank_seen = true;
  if (!vblank_seen) cycles_to_vblank += cycles;
}

TEST_F(PpuFrameTiming, VBlankStartsAfterThePostRenderLines) {
  struct Case {
    int system;
    int cycles;  // 341 dots x lines / dots per cycle, to within an instruction
  } cases[] = {{VideoNtsc, 341 / 3}, {VideoPal, 341 * 10 / 32}, {VideoDendy, 341 * 51 / 3}};
  for (const Case& c : cases) {
    PpuTestReset();
    pal_active = c.system == VideoPal;
    dendy_active = c.system == VideoDendy;
    scanlines_per_frame = c.system == VideoNtsc ? 262 : 312;
    post_render_lines = c.system == VideoDendy ? 51 : 1;
    ppu.warmup_frames = 0;
    ppu.status = 0;
    cycles_to_vblank = 0;
    vblank_seen = false;
    game_hooks.cpu_cycle = CountToVBlank;
    RunFrame();  // starts right after the picture
    game_hooks.cpu_cycle = nullptr;
    EXPECT_NEAR(cycles_to_vblank, c.cycles, 3) << "system " << c.system;
  }
}

TEST_F(PpuFrameTiming, NoVBlankInTheFirstTwoFramesAfterPower) {
  // Count the VBlank flags the program sees in RAM[0].
  LoadProgram({0xAD, 0x02, 0x20,   // 8000 LDA $2002
               0x10, 0xFB,         //      BPL $8000
               0xE6, 0x00,         //      INC $00
               0x4C, 0x00, 0x80}); //      JMP $8000
  PpuPower();
  CpuPower();
  EXPECT_EQ(ppu.warmup_frames, 2);
  const int expected[] = {0, 0, 1, 2, 3};
  for (int frame = 0; frame < 5; frame++) {
    RunFrame();
    EXPECT_EQ(RAM[0], expected[frame]) << "after frame " << frame + 1;
  }
  PpuReset();
  CpuReset();
  RAM[0] = 0;
  RunFrame();
  RunFrame();
  EXPECT_EQ(RAM[0], 0) << "reset also gives two frames without VBlank";
  RunFrame();
  EXPECT_EQ(RAM[0], 1);
}

TEST_F(PpuFrameTiming, NmiEnabledDuringVBlankFiresOneInstructionLater) {
  const std::vector<uint8_t> program = {
      0xA9, 0x80,        // 8000 LDA #$80
      0x8D, 0x00, 0x20,  //      STA $2000
      0xE8,              //      INX   (runs before the NMI)
      0xE8,              //      INX
      0xE8,              //      INX
      0x4C, 0x08, 0x80}; //      JMP *
  const std::vector<uint8_t> nmi = {0x86, 0x10,         // 9000 STX $10
                                    0x4C, 0x02, 0x90};  //      JMP *
  struct Case {
    uint8_t ctrl, status;
    uint8_t recorded;
  } cases[] = {
      {0x00, 0x80, 1},
      {0x80, 0x80, 0xFF},  // already enabled: no new NMI
      {0x00, 0x00, 0xFF},  // outside VBlank
  };
  for (const Case& c : cases) {
    PpuTestReset();
    LoadProgram(program, nmi);
    CpuPower();
    RAM[0x10] = 0xFF;
    ppu.ctrl = c.ctrl;
    ppu.status = c.status;
    CpuRun(300);
    EXPECT_EQ(RAM[0x10], c.recorded) << int(c.ctrl) << " " << int(c.status);
  }
}

TEST_F(PpuFrameTiming, NmiAtVBlankWhenEnabled) {
  LoadProgram({0xA9, 0x80, 0x8D, 0x00, 0x20, 0x4C, 0x05, 0x80},  // enable NMI, loop
              {0xE6, 0x20, 0x40});                                 // INC $20, RTI
  CpuPower();
  for (int i = 0; i < 4; i++) RunFrame();
  EXPECT_EQ(RAM[0x20], 4);
}

TEST_F(PpuFrameTiming, ProgramChangesTheScrollAfterSprite0Hit) {
  // Name table: every row r holds tile 0x20 + r (assorted patterns), so a
  // horizontal move shows in every line.
  for (int r = 0; r < 30; r++)
    for (int c = 0; c < 32; c++) {
      SetTile(0, c, r, static_cast<uint8_t>(0x20 + r * 3 + c));
      SetTile(1, c, r, static_cast<uint8_t>(0x80 + r + c));
    }
  SetTile(0, 12, 12, kTileSolid1);
  SetSprite(0, 99, 1, 0, 96);  // opaque over opaque at line 100, x 96
  ppu.mask = 0x1E;
  LoadProgram({0x2C, 0x02, 0x20,   // 8000 BIT $2002
               0x50, 0xFB,         //      BVC $8000
               0xA9, 0x43,         //      LDA #$43   coarse X 8, fine X 3
               0x8D, 0x05, 0x20,   //      STA $2005
               0x8D, 0x05, 0x20,   //      STA $2005  (vertical: takes effect next frame)
               0x4C, 0x0D, 0x80}); //      JMP *
  CpuPower();
  RunFrame();
  EXPECT_NE(ppu.status & 0x40, 0);
  // Line 95 shows the unscrolled table; a few lines below the hit the
  // picture is 67 pixels to the left.
  std::vector<uint8_t> reference(XBuf, XBuf + 256 * 240);
  PpuTestReset();
  for (int r = 0; r < 30; r++)
    for (int c = 0; c < 32; c++) {
      SetTile(0, c, r, static_cast<uint8_t>(0x20 + r * 3 + c));
      SetTile(1, c, r, static_cast<uint8_t>(0x80 + r + c));
    }
  SetTile(0, 12, 12, kTileSolid1);
  SetSprite(0, 99, 1, 0, 96);
  ppu.mask = 0x1E;
  RunFrame();  // the same picture without any scroll change
  for (int x = 0; x < 256; x++) ASSERT_EQ(reference[95 * 256 + x], Pixel(x, 95)) << x;
  for (int x = 0; x < 256 - 67; x++) ASSERT_EQ(reference[110 * 256 + x], Pixel(x + 67, 110)) << x;
  memcpy(XBuf, reference.data(), reference.size());
  ExpectFrameHash("sprite0_split", 0xbf25c0dc4cd9737aull);
}

}  // namespace

namespace {

std::vector<int64_t> hook_times, end_hook_times;

TEST_F(PpuFrameTiming, ScanlineHooksFireAtFixedDots) {
  game_hooks.scanline = [] { hook_times.push_back(PpuClock()); };
  game_hooks.scanline_end = [] { end_hook_times.push_back(PpuClock()); };
  ppu.mask = 0x18;
  for (int frame = 0; frame < 2; frame++) {
    hook_times.clear();
    end_hook_times.clear();
    const int odd = ppu.odd_frame;
    const int64_t start = PpuClock();
    RunFrame();
    ASSERT_EQ(hook_times.size(), 241u);
    ASSERT_EQ(end_hook_times.size(), 241u);
    // Pre-render line (21 lines after the frame's start): dot 256, both hooks.
    EXPECT_EQ(hook_times[0] - start, (21 * 341 + 256) * 16);
    EXPECT_EQ(end_hook_times[0] - start, (21 * 341 + 256) * 16);
    // Visible line N starts 22 lines after the frame's start, one dot
    // earlier in a short frame; its hook fires at dot 266, the end hook at 325.
    for (int n = 0; n < 240; n++) {
      int64_t line = (22 * 341 - odd + 341 * n) * 16;
      ASSERT_EQ(hook_times[n + 1] - start, line + 266 * 16) << "line " << n;
      ASSERT_EQ(end_hook_times[n + 1] - start, line + 325 * 16) << "line " << n;
    }
  }
  EmuClearGameHooks();
}

int hook_line;
int emphasis_switch_line;

TEST_F(PpuFrameTiming, FrameEmphasisIsTheMostUsedLineEmphasis) {
  // A hook rewrites 0x2001 during one line; ties keep the lower value.
  game_hooks.scanline = [] {
    if (hook_line++ == emphasis_switch_line + 1) bus_writers[0x2001](0x2001, 0x48);  // emphasis 2
  };
  struct Case {
    int switch_line;
    int frame_emphasis;
  } cases[] = {
      {119, 1},  // lines 0-119 emphasis 1, 120-239 emphasis 2: a tie
      {118, 2},
      {238, 1},
      {-1, 2},   // the pre-render line's hook: every visible line has emphasis 2
  };
  for (const Case& c : cases) {
    palette_state.last_emphasis = 0;
    hook_line = 0;
    emphasis_switch_line = c.switch_line;
    ppu.mask = 0x28;  // emphasis 1
    RunFrame();
    EXPECT_EQ(palette_state.last_emphasis, c.frame_emphasis) << "switch after line " << c.switch_line;
  }
  EmuClearGameHooks();
}

}  // namespace
