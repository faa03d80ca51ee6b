// The cycle-stepped renderer on the small hand-made scenes of the PPU
// fixture: the same pictures as the classic renderer, and the behaviour that
// is its own (frame timing, hook points, no greyscale or emphasis, memory
// overrides for 0x2007).
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ppu/ppu.h"
#include "core/ppu/render.h"
#include "core/ppu/video.h"
#include "core/state/movie.h"
#include "tests/ppu/ppu_fixture.h"

namespace {

class CycleRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ppu.new_ppu = 0;
    PpuTestReset();
  }
  void TearDown() override {
    ppu.new_ppu = 0;
    pal_active = 0;
    scanlines_per_frame = 262;
    EmuClearGameHooks();
  }
};

// Time in 1/48 of a CPU cycle, where a dot is 16 units on NTSC (three dots per cycle) and 15 on
// PAL (3.2 dots). Adding the budget to the whole cycles lets the tests compare differences for
// exact equality.
int64_t PpuClock() { return static_cast<int64_t>(cpu_timestamp) * 48 + cpu.cycle_budget; }

std::vector<uint8_t> FrameUnder(bool cycle_stepped, const std::function<void()>& scene, int frames = 2) {
  ppu.new_ppu = 0;
  PpuTestReset();
  ppu.new_ppu = cycle_stepped ? 1 : 0;
  scene();
  for (int f = 0; f < frames; f++) RunFrame();
  return std::vector<uint8_t>(XBuf, XBuf + 256 * 240);
}

// The setup runs once for each renderer, after a reset, so it must set everything that its picture
// depends on.
struct Scene {
  const char* name;
  std::function<void()> setup;
};

// Pictures without greyscale or emphasis, made by register values set
// before the frame: both renderers draw them alike.
TEST_F(CycleRender, SameScenesAsTheClassicRenderer) {
  const Scene scenes[] = {
      {"background, attributes and fine scroll",
       [] {
         for (int c = 0; c < 32; c++)
           for (int r = 0; r < 30; r++) SetTile(0, c, r, static_cast<uint8_t>((c * 3 + r * 5) % 7));
         SetAttribute(0, 2, 0, 2);
         SetAttribute(0, 8, 6, 3);
         ppu.vram_temp = (2 << 12) | (1 << 5) | 3;
         ppu.fine_x = 5;
         ppu.mask = 0x0A;
       }},
      {"vertical wrap into the next table",
       [] {
         FillNameTable(0, kTileSolid1);
         FillNameTable(1, kTileSolid2);
         CartSetMirroring(0);
         ppu.vram_temp = 20 << 5;
         ppu.mask = 0x0A;
       }},
      {"horizontal wrap into the next table",
       [] {
         FillNameTable(0, kTileRows);
         FillNameTable(1, kTileSolid3);
         ppu.vram_temp = 30;
         ppu.fine_x = 7;
         ppu.mask = 0x0A;
       }},
      {"8x8 sprites: flips, priority, overlap, clipping",
       [] {
         FillNameTable(0, kTileLeftHalf);
         SetSprite(0, 20, 4, 0x00, 30);
         SetSprite(1, 20, 4, 0x40, 34);   // horizontal flip
         SetSprite(2, 40, 5, 0x80, 50);   // vertical flip
         SetSprite(3, 60, 3, 0x20, 60);   // behind the background
         SetSprite(4, 60, 1, 0x01, 64);   // overlapped by entry 3
         SetSprite(5, 80, 2, 0x02, 2);    // in the clipped left column
         SetSprite(6, 100, 6, 0x03, 250);
         ppu.mask = 0x18;  // left 8 pixels clipped for both
       }},
      {"nine sprites on a line",
       [] {
         FillNameTable(0, kTileSolid1);
         for (int i = 0; i < 9; i++) SetSprite(i, 50, 2, static_cast<uint8_t>(i & 3), 20 * i);
         ppu.mask = 0x1E;
       }},
      {"8x16 sprites",
       [] {
         ppu.ctrl = 0x20;
         FillNameTable(0, kTileBlank);
         SetSprite(0, 30, 0x08, 0x00, 40);
         SetSprite(1, 30, 0x09, 0x80, 60);   // table 0x1000, flipped
         SetSprite(2, 232, 0x08, 0x00, 80);  // cut off at the bottom
         ppu.mask = 0x1E;
       }},
      {"rendering off",
       [] {
         FillNameTable(0, kTileSolid2);
         SetSprite(0, 30, 1, 0, 40);
         ppu.mask = 0x00;
       }},
      {"background off, sprites on",
       [] {
         FillNameTable(0, kTileSolid2);
         SetSprite(0, 30, 1, 0, 40);
         ppu.mask = 0x16;
       }},
  };
  for (const Scene& s : scenes) {
    const std::vector<uint8_t> classic = FrameUnder(false, s.setup);
    const std::vector<uint8_t> cycle = FrameUnder(true, s.setup);
    for (int i = 0; i < 256 * 240; i++)
      ASSERT_EQ(classic[i], cycle[i]) << s.name << ": pixel " << i % 256 << ", line " << i / 256;
  }
}

TEST_F(CycleRender, Sprite0HitNeedsAnOpaqueBackgroundPixel) {
  struct Case {
    uint8_t tile;      // background tile under the sprite
    uint8_t palette;   // its palette number
    int x;
    uint8_t mask;
    bool hit;
  } cases[] = {
      {kTileSolid1, 0, 40, 0x1E, true},
      {kTileBlank, 0, 40, 0x1E, false},
      {kTileBlank, 3, 40, 0x1E, false},   // transparent whatever the palette number
      {kTileSolid1, 0, 0, 0x18, false},   // the background is clipped in the left column
      {kTileSolid1, 0, 0, 0x1E, true},
      {kTileSolid1, 0, 40, 0x10, false},  // background off
  };
  for (const Case& c : cases) {
    ppu.new_ppu = 1;
    PpuTestReset();
    ppu.new_ppu = 1;
    FillNameTable(0, c.tile);
    for (int col = 0; col < 32; col += 2)
      for (int row = 0; row < 30; row += 2) SetAttribute(0, col, row, c.palette);
    SetSprite(0, 60, 1, 0, c.x);
    ppu.mask = c.mask;
    RunFrame();
    EXPECT_EQ((ppu.status & PpuStatusSprite0) != 0, c.hit)
        << "tile " << int(c.tile) << " palette " << int(c.palette) << " x " << c.x << " mask " << int(c.mask);
  }
}

// The board's tile hook sees, for the two tiles fetched ahead at the end of
// a line, the line they are drawn on (the MMC5 split picks its row by it).
struct TileCall {
  int tile, line;
};
std::vector<TileCall> tile_calls;
bool RecordTile(int tile, uint32_t, uint8_t*, uint8_t*, uint8_t*) {
  tile_calls.push_back({tile, ppu.scanline});
  return false;
}

TEST_F(CycleRender, TilesFetchedAheadBelongToTheNextLine) {
  ppu.new_ppu = 1;
  PpuTestReset();
  ppu.new_ppu = 1;
  for (int i = 0; i < 8; i++) mmc5_ppu.bg_chr_pages[i] = mmc5_ppu.sprite_chr_pages[i] = chr_pages[i];
  mmc5_ppu.special_mode = true;
  mmc5_ppu.board_tiles = true;
  game_hooks.mmc5_tile_fetch = RecordTile;
  ppu.mask = 0x0A;
  tile_calls.clear();
  RunFrame();
  mmc5_ppu.special_mode = false;
  mmc5_ppu.board_tiles = false;
  int checked = 0;
  for (size_t i = 0; i + 2 < tile_calls.size(); i++) {
    if (tile_calls[i].tile != 0 || tile_calls[i + 2].tile != 2) continue;
    EXPECT_EQ(tile_calls[i].line, tile_calls[i + 2].line) << "call " << i;
    EXPECT_EQ(tile_calls[i + 1].line, tile_calls[i + 2].line) << "call " << i;
    checked++;
  }
  EXPECT_GE(checked, 239);
}

TEST_F(CycleRender, OverflowWithTheNinthSpriteOnALine) {
  for (int count : {8, 9}) {
    ppu.new_ppu = 1;
    PpuTestReset();
    ppu.new_ppu = 1;
    for (int i = 0; i < count; i++) SetSprite(i, 100, 1, 0, 10 * i);
    ppu.mask = 0x18;
    RunFrame();
    EXPECT_EQ((ppu.status & PpuStatusOverflow) != 0, count > 8) << count << " sprites";
  }
}

TEST_F(CycleRender, FramesAre262LinesWithTheShortPreRenderLineEveryOtherFrame) {
  for (bool pal : {false, true}) {
    ppu.new_ppu = 1;
    PpuTestReset();
    ppu.new_ppu = 1;
    pal_active = pal ? 1 : 0;
    scanlines_per_frame = pal ? 312 : 262;
    ppu.mask = 0x18;
    const int units = pal ? 15 : 16;
    int64_t start = PpuClock();
    for (int frame = 0; frame < 4; frame++) {
      const int expected = ppu.odd_frame ? 89341 : 89342;
      RunFrame();
      const int64_t end = PpuClock();
      EXPECT_EQ(end - start, static_cast<int64_t>(expected) * units) << "pal " << pal << " frame " << frame;
      start = end;
    }
  }
}

// At namespace scope because the hook is a lambda without captures.
std::vector<int64_t> hook_times;

TEST_F(CycleRender, ScanlineHookOncePerLineWhileRendering) {
  game_hooks.scanline = [] { hook_times.push_back(PpuClock()); };
  struct Case {
    uint8_t ctrl, mask;
    size_t calls;
  } cases[] = {
      {0x08, 0x18, 241},   // the pre-render line and 240 visible lines
      {0x08, 0x08, 241},   // background only still fetches sprites
      {0x08, 0x00, 0},
      {0x18, 0x18, 0},     // both tables at 0x1000 with 8x8 sprites
  };
  ppu.new_ppu = 1;
  for (const Case& c : cases) {
    hook_times.clear();
    ppu.ctrl = c.ctrl;
    ppu.mask = c.mask;
    const int64_t start = PpuClock();
    RunFrame();
    ASSERT_EQ(hook_times.size(), c.calls) << "ctrl " << int(c.ctrl) << " mask " << int(c.mask);
    if (!c.calls) continue;
    // At the third sprite slot: dot 256 + 16 of each line, lines 341 dots
    // apart from the pre-render line, 20 lines after the frame's start.
    for (size_t n = 0; n < c.calls; n++) {
      const int64_t dot =
          20 * 341 + 341 * static_cast<int64_t>(n) - (n > 0 && ppu.odd_frame == 0 ? 1 : 0) + 272;
      ASSERT_EQ(hook_times[n] - start, dot * 16) << "line " << n;
    }
  }
}

TEST_F(CycleRender, NoGreyscaleOrEmphasis) {
  ppu.new_ppu = 1;
  FillNameTable(0, kTileSolid2);
  ppu.mask = 0xEB;  // all emphasis bits, greyscale, background on
  RunFrame();
  for (int y : {0, 120, 239})
    for (int x : {0, 100, 255}) EXPECT_EQ(Pixel(x, y), BgColour(0, 2) | 0x80) << x << "," << y;
}

uint32_t override_address;
uint8_t override_value;

TEST_F(CycleRender, DataPortUsesTheMemoryOverrides) {
  game_hooks.ppu_read = [](uint32_t a) -> uint8_t {
    override_address = a;
    return 0x5A;
  };
  game_hooks.ppu_write = [](uint32_t a, uint8_t v) {
    override_address = a;
    override_value = v;
  };
  for (int renderer : {0, 1}) {
    ppu.new_ppu = renderer;
    override_address = 0;
    override_value = 0;
    PpuWriteRegister(0x2006, 0x21);
    PpuWriteRegister(0x2006, 0x34);
    PpuWriteRegister(0x2007, 0x77);
    if (renderer) {
      EXPECT_EQ(override_address, 0x2134u);
      EXPECT_EQ(override_value, 0x77);
    } else {
      EXPECT_EQ(override_address, 0u) << "the classic renderer writes memory itself";
    }
    PpuReadRegister(0x2007);
    EXPECT_EQ(PpuReadRegister(0x2007), renderer ? 0x5A : nt_ram[0x136]);
    EXPECT_EQ(ppu.vram_addr, 0x2137);
  }
}

TEST_F(CycleRender, RendererChangeIsRefusedWhileAMovieIsActive) {
  struct Case {
    MovieMode mode;
    bool allowed;
  } cases[] = {{MovieMode::Inactive, true}, {MovieMode::Recording, false}, {MovieMode::Playing, false}};
  for (const Case& c : cases) {
    ppu.new_ppu = 0;
    movie_mode = c.mode;
    EXPECT_EQ(PpuSelectRenderer(true), c.allowed);
    EXPECT_EQ(ppu.new_ppu != 0, c.allowed);
    movie_mode = MovieMode::Inactive;
  }
}

}  // namespace
