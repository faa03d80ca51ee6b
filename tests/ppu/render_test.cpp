// Pictures of the scanline renderer on small hand-made scenes. Each test
// checks the pixels that show the behaviour and guards the whole frame with a
// hash (refresh the hashes with ZORVEN_PPU_HASHES=1 after a deliberate change).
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

// Final pixel bytes (no emphasis).
uint8_t Plain(uint8_t colour) { return static_cast<uint8_t>(colour | 0x80); }

class PpuRender : public ::testing::Test {
 protected:
  void SetUp() override {
    PpuTestReset();
  }
};

TEST_F(PpuRender, BackgroundTilesAttributesAndFineScroll) {
  for (int c = 0; c < 32; c++)
    for (int r = 0; r < 30; r++) SetTile(0, c, r, static_cast<uint8_t>(0x20 + ((c * 3 + r * 5) & 0x7F)));
  SetTile(0, 0, 0, kTileSolid1);
  SetTile(0, 1, 0, kTileLeftHalf);
  SetTile(0, 2, 0, kTileRows);
  SetTile(0, 2, 1, kTileRows);
  SetAttribute(0, 2, 0, 2);  // columns 2-3, rows 0-1 use palette 2
  ppu.mask = 0x0A;
  RunFrame();
  EXPECT_EQ(Pixel(0, 0), Plain(BgColour(0, 1)));
  EXPECT_EQ(Pixel(11, 0), Plain(BgColour(0, 1)));
  EXPECT_EQ(Pixel(12, 0), Plain(kBackdrop));
  for (int r = 0; r < 8; r++)
    EXPECT_EQ(Pixel(16, r), Plain((r & 3) ? BgColour(2, r & 3) : kBackdrop)) << "row " << r;
  ExpectFrameHash("background", 0xbac2ce264bf52fa5ull);

  // Fine X 3 and coarse Y 1, fine Y 2 through vram_temp: the picture moves
  // up 10 lines and left 3 pixels.
  ppu.vram_temp = (2 << 12) | (1 << 5);
  ppu.fine_x = 3;
  RunFrame();
  EXPECT_EQ(Pixel(13, 0), Plain(BgColour(2, 2))) << "column 16, row 10 of the name table";
  ExpectFrameHash("background_scrolled", 0xfa46ce5dda27142dull);
}

TEST_F(PpuRender, VerticalScrollWrapsAtRow29IntoTheNextTable) {
  FillNameTable(0, kTileSolid1);
  FillNameTable(1, kTileSolid2);
  CartSetMirroring(0);  // horizontal: 0x2800 is the second table
  ppu.vram_temp = 20 << 5;  // coarse Y 20: rows 20-29 of table 0, then table 2
  ppu.mask = 0x0A;
  RunFrame();
  EXPECT_EQ(Pixel(100, 79), Plain(BgColour(0, 1)));
  EXPECT_EQ(Pixel(100, 80), Plain(BgColour(0, 2)));
  ExpectFrameHash("vertical_wrap", 0xa0a4619d56024325ull);

  // Coarse Y 31 (the attribute rows shown as tiles) goes to row 0 of the
  // same table.
  memset(nt_ram + 0x3E0, kTileSolid3, 32);
  ppu.vram_temp = 31 << 5;
  RunFrame();
  EXPECT_EQ(Pixel(100, 7), Plain(BgColour(0, 3)));
  EXPECT_EQ(Pixel(100, 8), Plain(BgColour(0, 1)));
}

// A change in the middle of line 0 at position 100 (tiles 0..11 fetched,
// pixels 0..79 drawn): the two tiles already in the pipeline keep the old
// data, so the new data shows from pixel 96.
void WriteAddress2400() {
  bus_writers[0x2006](0x2006, 0x24);
  bus_writers[0x2006](0x2006, 0x00);
}
void SwitchChrBank() { CartMapChr8(0, 1); }       // bank 1: planes swapped
void SwitchMirroring() { CartSetMirroring(2); }   // slot 1 becomes page A

TEST_F(PpuRender, MidLineChangesTakeEffectFromTheNextFetchedTile) {
  struct Case {
    const char* name;
    void (*change)();
    uint16_t start_address;
    uint8_t before, after;
  } cases[] = {
      {"0x2006 write", WriteAddress2400, 0x0000, BgColour(0, 1), BgColour(0, 2)},
      {"CHR bank switch", SwitchChrBank, 0x0000, BgColour(0, 1), BgColour(0, 2)},
      {"mirroring change", SwitchMirroring, 0x0400, BgColour(0, 2), BgColour(0, 1)},
  };
  for (const Case& c : cases) {
    PpuTestReset();
    FillNameTable(0, kTileSolid1);
    FillNameTable(1, kTileSolid2);
    ppu.mask = 0x0A;
    ppu.vram_addr = c.start_address;
    BeginLine(0);
    AdvanceTo(100);
    c.change();
    FinishLine();
    for (int x = 0; x < 256; x++)
      ASSERT_EQ(XBuf[x] & 0x3F, x < 96 ? c.before : c.after) << c.name << ", pixel " << x;
  }
}

TEST_F(PpuRender, MidLineFineXChange) {
  FillNameTable(0, kTileFirstPixel);
  FillNameTable(1, kTileFirstPixel);
  ppu.mask = 0x0A;
  BeginLine(0);
  AdvanceTo(100);
  bus_writers[0x2005](0x2005, 0x03);
  FinishLine();
  // Up to pixel 79 every 8th pixel is opaque from x = 0; from tile 12 on the
  // pixels are taken 3 further in, so the opaque ones sit at x = 85, 93, ...
  for (int x = 0; x < 256; x++) {
    bool opaque = x < 80 ? (x % 8) == 0 : (x % 8) == 5;
    ASSERT_EQ(XBuf[x], opaque ? BgColour(0, 1) : (kBackdrop | 0x40)) << "pixel " << x;
  }
}

// Without an address hook a pass takes its tiles in runs along the name-table
// row and fetches the two tiles left in the pipeline again at its end; with
// changes between the passes of a line the line must come out as when every
// fetch is made one by one (as while an address hook watches them).
void PaletteWriteWithoutCatchUp() { ppu.palette_ram[1] = 0x30; }  // as $2007 does
void FineX5() { bus_writers[0x2005](0x2005, 0x05); }
void LeftColumnOff() { bus_writers[0x2001](0x2001, 0x08); }
void RenderingOffAndOn() {
  bus_writers[0x2001](0x2001, 0x00);
  AdvanceTo(84);
  PpuLineUpdate();
  bus_writers[0x2001](0x2001, 0x0A);
}
void SpritesToggled() { bus_writers[0x2001](0x2001, 0x1A); }
void BackdropWrite() { ppu.palette_ram[0] = 0x21; }
void BackgroundOn() { bus_writers[0x2001](0x2001, 0x1E); }

TEST_F(PpuRender, PassesInRunsDrawWhatFetchesOneByOneDraw) {
  struct Case {
    const char* name;
    uint8_t mask;  // at the line's start
    void (*change)();
  } cases[] = {
      {"palette entry", 0x0A, PaletteWriteWithoutCatchUp},
      {"backdrop", 0x0A, BackdropWrite},
      {"fine X", 0x0A, FineX5},
      {"left column off", 0x0A, LeftColumnOff},
      {"left column off from the start", 0x08, BackgroundOn},
      {"background off, sprites on from the start", 0x14, BackgroundOn},
      {"rendering off and on", 0x0A, RenderingOffAndOn},
      {"sprites toggled", 0x0A, SpritesToggled},
  };
  for (const Case& c : cases) {
    uint8_t lines[2][2][256];
    uint16_t vram[2];
    for (int watched = 0; watched < 2; watched++) {
      PpuTestReset();
      for (int col = 0; col < 32; col++)
        for (int row = 0; row < 30; row++)
          SetTile(0, col, row, static_cast<uint8_t>(kTileSolid1 + (col + row) % 6));
      SetAttribute(0, 4, 0, 1);
      SetAttribute(0, 12, 0, 3);
      ppu.mask = c.mask;
      ppu.fine_x = 2;
      if (watched) game_hooks.ppu_address = [](uint32_t) {};
      // Line 3: passes to positions 24, 40, 64, the change, 100, 130, the end.
      BeginLine(3);
      for (int position : {24, 40, 64}) {
        AdvanceTo(position);
        PpuLineUpdate();
      }
      c.change();
      for (int position : {100, 130}) {
        AdvanceTo(position);
        PpuLineUpdate();
      }
      FinishLine();
      memcpy(lines[watched][0], XBuf + 256 * 3, 256);
      // Line 4 with the change coming after the last pass.
      ppu.mask = c.mask;
      BeginLine(4);
      AdvanceTo(150);
      PpuLineUpdate();
      c.change();
      FinishLine();
      memcpy(lines[watched][1], XBuf + 256 * 4, 256);
      vram[watched] = ppu.vram_addr;
      EmuClearGameHooks();
    }
    for (int l = 0; l < 2; l++)
      for (int x = 0; x < 256; x++)
        ASSERT_EQ(lines[0][l][x], lines[1][l][x]) << c.name << ", line " << 3 + l << ", pixel " << x;
    EXPECT_EQ(vram[0], vram[1]) << c.name;
  }
}

TEST_F(PpuRender, DrawingOnlyAdvancesAndStopsAtTheLineEnd) {
  FillNameTable(0, kTileSolid1);
  ppu.mask = 0x0A;
  BeginLine(5);
  AdvanceTo(40);  // tiles 0..4: pixels 0..23
  PpuLineUpdate();
  EXPECT_EQ(ppu_line.first_tile, 5);
  EXPECT_EQ(XBuf[256 * 5 + 23], BgColour(0, 1));
  EXPECT_EQ(XBuf[256 * 5 + 24], 0xFF) << "not drawn yet";
  AdvanceTo(20);
  PpuLineUpdate();
  EXPECT_EQ(ppu_line.first_tile, 5) << "never goes back";
  AdvanceTo(400);
  PpuLineUpdate();
  EXPECT_EQ(ppu_line.first_tile, 34);
  FinishLine();
}

TEST_F(PpuRender, RenderingOffAndBackgroundOffShowTheBackdrop) {
  FillNameTable(0, kTileSolid3);
  SetSprite(0, 20, 1, 0, 50);
  struct Case {
    uint8_t mask;
    uint8_t background_pixel, sprite_pixel;
  } cases[] = {
      {0x00, kBackdrop, kBackdrop},
      {0x16, kBackdrop, SpriteColour(0, 1)},
      {0x0E, BgColour(0, 3), BgColour(0, 3)},
      {0x1E, BgColour(0, 3), SpriteColour(0, 1)},
  };
  for (const Case& c : cases) {
    ppu.mask = c.mask;
    RunFrame();
    EXPECT_EQ(Pixel(10, 21), Plain(c.background_pixel)) << int(c.mask);
    EXPECT_EQ(Pixel(50, 21), Plain(c.sprite_pixel)) << int(c.mask);
  }
}

TEST_F(PpuRender, SpritesEightBySixteenAndFlips) {
  ppu.ctrl = 0x20;                    // 8x16: the tile number's bit 0 picks the table
  SetSprite(0, 50, 0x08, 0x00, 100);  // table 0x0000: solid 1 over solid 2
  SetSprite(1, 50, 0x09, 0x01, 120);  // table 0x1000: solid 3 over solid 1, palette 1
  SetSprite(2, 50, 0x08, 0x80, 140);  // vertical flip: solid 2 over solid 1
  SetSprite(3, 50, 0x24, 0x42, 160);  // assorted pattern, horizontal flip, palette 2
  ppu.mask = 0x1E;
  RunFrame();
  EXPECT_EQ(Pixel(100, 50), Plain(kBackdrop)) << "sprites start one line below Y";
  EXPECT_EQ(Pixel(100, 51), Plain(SpriteColour(0, 1)));
  EXPECT_EQ(Pixel(107, 58), Plain(SpriteColour(0, 1)));
  EXPECT_EQ(Pixel(100, 59), Plain(SpriteColour(0, 2)));
  EXPECT_EQ(Pixel(100, 66), Plain(SpriteColour(0, 2)));
  EXPECT_EQ(Pixel(100, 67), Plain(kBackdrop));
  EXPECT_EQ(Pixel(108, 60), Plain(kBackdrop));
  EXPECT_EQ(Pixel(120, 51), Plain(SpriteColour(1, 3)));
  EXPECT_EQ(Pixel(120, 59), Plain(SpriteColour(1, 1)));
  EXPECT_EQ(Pixel(140, 51), Plain(SpriteColour(0, 2)));
  EXPECT_EQ(Pixel(140, 66), Plain(SpriteColour(0, 1)));
  // Tile 0x24 row 0: low 0x24, high 0xFC; flipped, pixel 0 shows bit 0.
  EXPECT_EQ(Pixel(160, 51), Plain(kBackdrop));
  EXPECT_EQ(Pixel(162, 51), Plain(SpriteColour(2, 3)));
  EXPECT_EQ(Pixel(167, 51), Plain(SpriteColour(2, 2)));
  ExpectFrameHash("sprites_8x16", 0x362062d13c0a26d9ull);
}

TEST_F(PpuRender, SpritePriorityLowerIndexWinsEvenBehindTheBackground) {
  SetTile(0, 5, 3, kTileSolid1);     // opaque background at x 40..47, lines 24..31
  SetSprite(0, 24, 3, 0x20, 44);     // behind, solid 3, x 44..51
  SetSprite(1, 24, 2, 0x00, 44);     // in front, solid 2, completely under sprite 0
  SetSprite(2, 24, 1, 0x01, 48);     // in front, solid 1, x 48..55
  ppu.mask = 0x1E;
  RunFrame();
  const int y = 26;
  EXPECT_EQ(Pixel(43, y), Plain(BgColour(0, 1)));
  EXPECT_EQ(Pixel(44, y), Plain(BgColour(0, 1))) << "sprite 0 is behind and hides sprite 1";
  EXPECT_EQ(Pixel(47, y), Plain(BgColour(0, 1)));
  EXPECT_EQ(Pixel(48, y), Plain(SpriteColour(0, 3))) << "transparent background shows sprite 0";
  EXPECT_EQ(Pixel(51, y), Plain(SpriteColour(0, 3)));
  EXPECT_EQ(Pixel(52, y), Plain(SpriteColour(1, 1)));
  EXPECT_EQ(Pixel(55, y), Plain(SpriteColour(1, 1)));
  ExpectFrameHash("sprite_priority", 0x642da9dc32a350b9ull);
}

TEST_F(PpuRender, LeftColumnClipping) {
  FillNameTable(0, kTileSolid1);
  SetSprite(0, 99, 2, 0, 4);  // solid 2 at x 4..11, lines 100..107
  struct Case {
    uint8_t mask;
    uint8_t at0, at4, at8;
  } cases[] = {
      {0x1E, BgColour(0, 1), SpriteColour(0, 2), SpriteColour(0, 2)},
      {0x18, kBackdrop, kBackdrop, SpriteColour(0, 2)},
      {0x1A, BgColour(0, 1), BgColour(0, 1), SpriteColour(0, 2)},
      {0x1C, kBackdrop, SpriteColour(0, 2), SpriteColour(0, 2)},
  };
  for (const Case& c : cases) {
    ppu.mask = c.mask;
    RunFrame();
    EXPECT_EQ(Pixel(0, 100), Plain(c.at0)) << std::hex << int(c.mask);
    EXPECT_EQ(Pixel(4, 100), Plain(c.at4)) << std::hex << int(c.mask);
    EXPECT_EQ(Pixel(8, 100), Plain(c.at8)) << std::hex << int(c.mask);
    EXPECT_EQ(Pixel(0, 99), Plain((c.mask & 2) ? BgColour(0, 1) : kBackdrop));
  }
}

TEST_F(PpuRender, EmphasisTaggingAndGreyscale) {
  FillNameTable(0, kTileSolid3);
  ppu.palette_ram[3] = 0x27;
  struct Case {
    uint8_t mask;
    uint8_t pixel;
    int frame_emphasis;
  } cases[] = {
      {0x0A, 0x27 | 0x80, 0},
      {0x2A, 0x27 | 0x40, 1},
      {0xCA, 0x27 | 0x40, 6},
      {0xEA, 0x27 | 0xC0, 0},
      {0x0B, 0x20 | 0x80, 0},
      {0x6B, 0x20 | 0x40, 3},
  };
  for (const Case& c : cases) {
    palette_state.last_emphasis = 0;
    ppu.mask = c.mask;
    RunFrame();
    EXPECT_EQ(Pixel(77, 77), c.pixel) << std::hex << int(c.mask);
    EXPECT_EQ(palette_state.last_emphasis, c.frame_emphasis) << std::hex << int(c.mask);
  }
}

TEST_F(PpuRender, UserPlaneToggles) {
  FillNameTable(0, kTileSolid1);
  SetSprite(0, 9, 2, 0x20, 30);  // behind
  SetSprite(1, 9, 3, 0x00, 60);  // in front
  ppu.mask = 0x1E;
  PpuSetRenderPlanes(true, false);
  RunFrame();
  EXPECT_EQ(Pixel(0, 12), Plain(kBackdrop));
  EXPECT_EQ(Pixel(30, 12), Plain(SpriteColour(0, 2))) << "a hidden background lets behind sprites through";
  ppu.background_fill_color = 0x16;
  RunFrame();
  EXPECT_EQ(Pixel(0, 12), Plain(0x16));
  PpuSetRenderPlanes(false, true);
  RunFrame();
  EXPECT_EQ(Pixel(60, 12), Plain(BgColour(0, 1)));
  bool sprites = true, background = false;
  PpuGetRenderPlanes(&sprites, &background);
  EXPECT_FALSE(sprites);
  EXPECT_TRUE(background);
}

TEST_F(PpuRender, Sprite0Hit) {
  struct Case {
    const char* name;
    int x, y;
    uint8_t tile, attributes, mask;
    bool hide_background;
    bool hit;
  } cases[] = {
      {"opaque over opaque", 100, 50, 1, 0, 0x1E, false, true},
      {"over transparent background", 100, 150, 1, 0, 0x1E, false, false},
      {"background disabled", 100, 50, 1, 0, 0x16, false, false},
      {"left 8 pixels with background clipped", 0, 50, 1, 0, 0x1C, false, false},
      {"left 8 pixels shown", 0, 50, 1, 0, 0x1E, false, true},
      {"hidden by sprite clipping", 0, 50, 1, 0, 0x1A, false, true},
      {"at x 255", 255, 50, 1, 0, 0x1E, false, true},
      {"behind the background", 100, 50, 1, 0x20, 0x1E, false, true},
      {"user hid the background", 100, 50, 1, 0, 0x1E, true, true},
      {"transparent sprite pixels", 100, 50, kTileBlank, 0, 0x1E, false, false},
      {"below the last line", 100, 239, 1, 0, 0x1E, false, false},
      {"single pixel over transparent", 121, 50, 6, 0x00, 0x1E, false, false},
      {"flipped single pixel over opaque", 121, 50, 6, 0x40, 0x1E, false, true},
  };
  for (const Case& c : cases) {
    PpuTestReset();
    for (int r = 0; r < 15; r++)
      for (int col = 0; col < 32; col++) SetTile(0, col, r, kTileSolid1);
    // Lines 48..63: x 120..127 transparent, 128..131 opaque.
    for (int r = 6; r < 8; r++) {
      SetTile(0, 15, r, kTileBlank);
      SetTile(0, 16, r, kTileLeftHalf);
    }
    SetSprite(0, c.y, c.tile, c.attributes, c.x);
    ppu.mask = c.mask;
    PpuSetRenderPlanes(true, !c.hide_background);
    RunFrame();
    EXPECT_EQ((ppu.status & 0x40) != 0, c.hit) << c.name;
  }
}

TEST_F(PpuRender, NineSpritesOnALine) {
  struct Case {
    int sprites;
    bool limit_off;
    bool ninth_drawn, overflow;
  } cases[] = {
      {8, false, false, false},
      {9, false, false, true},
      {9, true, true, true},
  };
  for (const Case& c : cases) {
    PpuTestReset();
    PpuSetSpriteLimit(c.limit_off);
    for (int i = 0; i < c.sprites; i++) SetSprite(i, 100, 1, static_cast<uint8_t>(i & 3), 20 + 16 * i);
    SetSprite(20, 140, 1, 0, 0);  // a sprite on another line does not count
    ppu.mask = 0x1E;
    RunFrame();
    EXPECT_EQ(Pixel(20 + 16 * 7, 101), Plain(SpriteColour(3, 1)));
    EXPECT_EQ(Pixel(20 + 16 * 8, 101), Plain(c.ninth_drawn ? SpriteColour(0, 1) : kBackdrop))
        << c.sprites << " " << c.limit_off;
    EXPECT_EQ((ppu.status & 0x20) != 0, c.overflow) << c.sprites << " " << c.limit_off;
    if (c.sprites == 9) ExpectFrameHash(c.limit_off ? "nine_sprites_no_limit" : "nine_sprites",
                                      c.limit_off ? 0x144b43c3b6c519a5ull : 0xf10874fc43b5cde5ull);
  }
}

// The sprite search takes, per line, the entries whose rows cover it in oam
// order (up to the limit), whatever the Y values (near the line, above it,
// wrapping past 255) and whatever changed in the oam or the sprite height
// since the frame before.
std::vector<std::vector<int>> found_per_line;

TEST_F(PpuRender, SpriteSearchTakesTheCoveringEntriesInOamOrder) {
  // The same oam under both heights, then another oam under the same height.
  struct Case {
    uint8_t ctrl;
    bool limit_off;
    uint32_t seed;
  } cases[] = {
      {0x08, false, 2024}, {0x08, true, 2024}, {0x28, false, 2024}, {0x28, true, 2024}, {0x28, false, 7}};
  for (const Case& c : cases) {
    uint32_t seed = c.seed;
    PpuTestReset();
    PpuSetSpriteLimit(c.limit_off);
    for (int i = 0; i < 64; i++) {
      seed = seed * 1103515245u + 12345u;
      const int kind = (seed >> 16) % 4;
      // Clustered Y values so that lines see many entries, a few high ones.
      const int y = kind == 0   ? 0xF0 + (seed >> 8) % 16
                    : kind == 1 ? (seed >> 8) % 240
                                : 100 + (seed >> 8) % 24;
      SetSprite(i, y, static_cast<uint8_t>(i), 0, i * 3);
    }
    ppu.ctrl = c.ctrl;
    ppu.mask = 0x18;
    found_per_line.assign(240, {});
    game_hooks.scanline_end = [] {
      std::vector<int>& found = found_per_line[ppu.scanline];
      for (int j = 0; j < ppu_line.sprite_count; j++) found.push_back(ppu_line.sprite_list[j].x);
    };
    RunFrame();
    EmuClearGameHooks();
    const int height = (c.ctrl & 0x20) ? 16 : 8;
    for (int line = 0; line < 240; line++) {
      std::vector<int> expected;
      for (int i = 0; i < 64; i++) {
        const int row = line - ppu.oam[4 * i];
        if (row >= 0 && row < height && static_cast<int>(expected.size()) < (c.limit_off ? 64 : 8))
          expected.push_back(ppu.oam[4 * i + 3]);
      }
      ASSERT_EQ(found_per_line[line], expected) << "line " << line << ", ctrl " << int(c.ctrl);
    }
  }
}

TEST_F(PpuRender, SpriteColoursComeFromTheLineBefore) {
  // The sprite line for line N + 1 is prepared at the end of line N.
  SetSprite(0, 10, 1, 0, 10);
  ppu.mask = 0x1E;
  RunFrame();
  EXPECT_EQ(Pixel(10, 11), Plain(SpriteColour(0, 1)));
}

TEST_F(PpuRender, ScanlineHookRunsOncePerRenderedLine) {
  static int calls, end_calls;
  calls = end_calls = 0;
  game_hooks.scanline = [] { calls++; };
  game_hooks.scanline_end = [] { end_calls++; };
  struct Case {
    uint8_t ctrl, mask;
    int calls, end_calls;
  } cases[] = {
      {0x00, 0x1E, 241, 241},
      {0x10, 0x08, 241, 241},
      {0x18, 0x1E, 0, 241},  // both tables at 0x1000 with 8x8 sprites
      {0x38, 0x1E, 241, 241},
      {0x00, 0x00, 0, 0},
  };
  for (const Case& c : cases) {
    calls = end_calls = 0;
    ppu.ctrl = c.ctrl;
    ppu.mask = c.mask;
    RunFrame();
    EXPECT_EQ(calls, c.calls) << std::hex << int(c.ctrl) << " " << int(c.mask);
    EXPECT_EQ(end_calls, c.end_calls) << std::hex << int(c.ctrl) << " " << int(c.mask);
  }
  EmuClearGameHooks();
  EXPECT_EQ(game_hooks.scanline, nullptr);
  EXPECT_EQ(game_hooks.scanline_end, nullptr);
}

std::vector<uint32_t> hook_addresses;

TEST_F(PpuRender, AddressHookSeesEveryFetch) {
  game_hooks.ppu_address = [](uint32_t a) { hook_addresses.push_back(a); };
  FillNameTable(0, 0x31);
  SetSprite(0, 4, 0x42, 0x80, 0);   // row 0 flipped: row 7 of tile 0x42
  ppu.ctrl = 0x08;                  // sprites at 0x1000
  ppu.mask = 0x1E;
  hook_addresses.clear();
  RunFrame();
  // Pre-render line: 42 pairs, then the vertical copy.
  ASSERT_GE(hook_addresses.size(), 85u);
  for (int i = 0; i < 42; i++) {
    EXPECT_EQ(hook_addresses[2 * i], 0x2000u);
    EXPECT_EQ(hook_addresses[2 * i + 1], 0x0000u);
  }
  EXPECT_EQ(hook_addresses[84], 0x0000u);
  // Per line: 34 tiles of three addresses, then eight sprite slots of two.
  const size_t per_line = 34 * 3 + 16;
  ASSERT_EQ(hook_addresses.size(), 85 + 240 * per_line);
  const uint32_t* line4 = hook_addresses.data() + 85 + 4 * per_line;
  EXPECT_EQ(line4[0], 0x2000u + 32 * 0);   // row 0 of the name table: fine Y 4
  EXPECT_EQ(line4[1], 0x0310u + 4);
  EXPECT_EQ(line4[2], 0x2001u);
  EXPECT_EQ(line4[3 * 33 + 2], 0x2402u) << "tile 33 leaves coarse X 2 of the next table";
  const uint32_t* sprites = line4 + 34 * 3;
  EXPECT_EQ(sprites[0], 0x2000u);
  EXPECT_EQ(sprites[1], 0x1000u + 0x420 + 7);
  for (int j = 1; j < 8; j++) {
    EXPECT_EQ(sprites[2 * j], 0x2000u);
    EXPECT_EQ(sprites[2 * j + 1], 0x1000u);
  }
}

// A watch that, like the MMC3's, counts rises of A12 only while rendering is
// off and otherwise keeps the level of the last address. Installed with its
// last-address form, it must count the same rises and end every frame on the
// same level as when it sees every fetch, while hearing of no single fetch.
struct LevelWatch {
  bool level;
  int rises, calls_while_rendering;
};
LevelWatch level_watch;

TEST_F(PpuRender, LastAddressWatchCountsTheSameRisesAsOneSeeingEveryFetch) {
  // The main loop polls $2002 (many drawing passes per line); the NMI turns
  // rendering off, puts $1000 and then $0000 on the bus through $2006 and
  // turns rendering back on.
  const std::vector<uint8_t> program = {0xAD, 0x02, 0x20, 0x4C, 0x00, 0x80};  // LDA $2002, JMP $8000
  const std::vector<uint8_t> nmi = {0xA9, 0x00, 0x8D, 0x01, 0x20,             // LDA #0, STA $2001
                                    0xA9, 0x10, 0x8D, 0x06, 0x20,             // LDA #$10, STA $2006
                                    0xA9, 0x00, 0x8D, 0x06, 0x20,             // LDA #0, STA $2006
                                    0xA9, 0x00, 0x8D, 0x06, 0x20,             // STA $2006
                                    0x8D, 0x06, 0x20,                         // STA $2006
                                    0xA9, 0x1E, 0x8D, 0x01, 0x20,             // LDA #$1E, STA $2001
                                    0x40};                                    // RTI
  struct Case {
    const char* what;
    uint8_t ctrl, tile;
    int sprites;  // on the last lines, so the last search of the frame finds them
  } cases[] = {
      {"8x8 sprites at 0x0000, none found", 0x80, 1, 0},
      {"8x8 sprites at 0x1000, none found", 0x88, 1, 0},
      {"8x8 sprites at 0x1000, three", 0x88, 1, 3},
      {"8x8 sprites at 0x0000, eight", 0x80, 1, 8},
      {"8x16 sprites, odd tile, nine", 0xA0, 9, 9},
      {"8x16 sprites, even tile, eight, background at 0x1000", 0xB0, 8, 8},
  };
  for (const Case& c : cases) {
    LevelWatch seen[2];
    uint64_t hashes[2];
    for (int last_only = 0; last_only < 2; last_only++) {
      PpuTestReset();
      LoadProgram(program, nmi);
      CpuPower();
      FillNameTable(0, kTileRows);
      for (int i = 0; i < c.sprites; i++) SetSprite(i, 234, c.tile, 0, 20 * i);
      ppu.ctrl = c.ctrl;
      ppu.mask = 0x1E;
      level_watch = {};
      game_hooks.ppu_address = [](uint32_t a) {
        const bool high = (a >> 12) & 1;
        if (ppu.mask & 0x18) level_watch.calls_while_rendering++;
        else if (high && !level_watch.level) level_watch.rises++;
        level_watch.level = high;
      };
      void (*const keep_level)(uint32_t) = [](uint32_t a) { level_watch.level = (a >> 12) & 1; };
      game_hooks.ppu_address_rendering = last_only ? keep_level : nullptr;
      for (int f = 0; f < 3; f++) RunFrame();
      seen[last_only] = level_watch;
      hashes[last_only] = FrameHash();
      EmuClearGameHooks();
    }
    EXPECT_GT(seen[0].calls_while_rendering, 240 * 34 * 3) << c.what;
    EXPECT_EQ(seen[1].calls_while_rendering, 3) << c.what << ": only the copy of vram_temp each frame";
    EXPECT_EQ(seen[1].rises, seen[0].rises) << c.what;
    EXPECT_EQ(seen[1].level, seen[0].level) << c.what;
    EXPECT_EQ(hashes[1], hashes[0]) << c.what;
  }
}

TEST_F(PpuRender, WarmupFramesShowAFlatPicture) {
  FillNameTable(0, kTileSolid1);
  ppu.mask = 0x0A;
  ppu.warmup_frames = 2;
  RunFrame();
  EXPECT_EQ(ppu.warmup_frames, 1);
  for (int i = 0; i < 256 * 240; i++) ASSERT_EQ(XBuf[i], 0x80) << i;
  RunFrame();
  EXPECT_EQ(ppu.warmup_frames, 0);
  RunFrame();
  EXPECT_EQ(Pixel(0, 0), Plain(BgColour(0, 1)));
}

}  // namespace

namespace {

class PpuSpecialModes : public ::testing::Test {
 protected:
  void SetUp() override {
    PpuTestReset();
  }
  void TearDown() override {
    game_info = nullptr;
    EmuClearGameHooks();
  }
};

TEST_F(PpuSpecialModes, Mmc5PageSetsForBackgroundAndSprites) {
  // Plain pages: bank 0. Set A: bank 1 (planes swapped). Set B: the 0x1000
  // table of bank 0 under both halves. The corner tile 4 is then value 1,
  // 2 or 3 by source; sprite tile 2 of the 0x1000 table is value 2 in bank 0
  // and 1 in bank 1 (in 8x16 mode tile 2 of the 0x0000 table, the same).
  struct Case {
    bool special;
    uint8_t ctrl;
    uint8_t last_set;
    uint8_t background, sprite;
  } cases[] = {
      {false, 0x08, 0, BgColour(0, 1), SpriteColour(0, 2)},
      {true, 0x08, 0, BgColour(0, 2), SpriteColour(0, 1)},   // set A for both
      {true, 0x08, 1, BgColour(0, 3), SpriteColour(0, 1)},   // background from set B
      {true, 0x28, 0, BgColour(0, 3), SpriteColour(0, 1)},   // 8x16: background from set B
  };
  for (const Case& c : cases) {
    PpuTestReset();
    for (int i = 0; i < 8; i++) {
      mmc5_ppu.sprite_chr_pages[i] = test_chr + 0x2000;
      mmc5_ppu.bg_chr_pages[i] = test_chr + 0x1000 - (i & 4) * 1024;
    }
    nt_ram[0] = kTileLeftHalf;
    SetSprite(0, 50, 0x02, 0, 40);   // 8x8: tile 2; 8x16: tiles 2/3 of the 0x0000 table
    mmc5_ppu.special_mode = c.special;
    mmc5_ppu.last_chr_set = c.last_set;
    ppu.ctrl = c.ctrl;
    ppu.mask = 0x1E;
    RunFrame();
    uint8_t corner = Pixel(0, 0) & 0x3F;
    uint8_t sprite = Pixel(40, 51) & 0x3F;
    EXPECT_EQ(corner, c.background) << c.special << " " << int(c.ctrl) << " " << int(c.last_set);
    EXPECT_EQ(sprite, c.sprite) << c.special << " " << int(c.ctrl) << " " << int(c.last_set);
  }
}

struct TileCall {
  int tile;
  uint32_t vram;
};
std::vector<TileCall> tile_calls;

TEST_F(PpuSpecialModes, Mmc5TileFetchReplacesBackgroundTiles) {
  FillNameTable(0, kTileSolid1);
  game_hooks.mmc5_tile_fetch = [](int tile, uint32_t vram, uint8_t* low, uint8_t* high, uint8_t* palette) {
    if (ppu.scanline == 10) tile_calls.push_back({tile, vram});
    if (tile < 4 || tile >= 10) return false;
    *low = 0x00;
    *high = 0xFF;
    *palette = 1;
    return true;
  };
  static int steps;
  steps = 0;
  game_hooks.mmc5_line_step = [] { steps++; };
  tile_calls.clear();
  mmc5_ppu.special_mode = true;
  mmc5_ppu.board_tiles = true;  // the board supplies tiles
  for (int i = 0; i < 8; i++) mmc5_ppu.sprite_chr_pages[i] = test_chr;
  ppu.mask = 0x0A;
  RunFrame();
  // Fetched tiles 4..9 are pixels 32..79.
  EXPECT_EQ(Pixel(31, 10) & 0x3F, BgColour(0, 1));
  EXPECT_EQ(Pixel(32, 10) & 0x3F, BgColour(1, 2));
  EXPECT_EQ(Pixel(79, 10) & 0x3F, BgColour(1, 2));
  EXPECT_EQ(Pixel(80, 10) & 0x3F, BgColour(0, 1));
  ASSERT_EQ(tile_calls.size(), 34u);
  for (int k = 0; k < 34; k++) {
    EXPECT_EQ(tile_calls[k].tile, k);
    EXPECT_EQ(tile_calls[k].vram, (2u << 12) | (1u << 5) | (k < 32 ? k : 0x400 + k - 32)) << k;
  }
  EXPECT_EQ(steps, 241) << "every visible line and once more after the last";
}

TEST_F(PpuSpecialModes, NsfFramesDrawNothingAndAskThePlayerForTheNmi) {
  static int calls;
  static bool answer;
  calls = 0;
  GameInfo info{};
  info.type = GameType::Nsf;
  game_info = &info;
  game_hooks.nsf_frame = [] {
    calls++;
    return answer;
  };
  memset(XBuf, 0x33, 256 * 240);
  ppu.ctrl = 0x80;
  ppu.mask = 0x1E;
  for (bool nmi : {false, true}) {
    answer = nmi;
    LoadProgram({0x4C, 0x00, 0x80}, {0xE6, 0x30, 0x40});
    CpuPower();
    RAM[0x30] = 0;
    RunFrame();
    EXPECT_EQ(RAM[0x30], nmi ? 1 : 0);
  }
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(XBuf[0], 0x33);
  EXPECT_EQ(XBuf[256 * 240 - 1], 0x33);
}

}  // namespace
