// The PPU and name-table viewers' pictures of a fixture cartridge taken at
// two scan lines, with a CHR bank switch in the middle of every frame.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "core/bus.h"
#include "core/hooks.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "tests/debugger/debugger_fixture.h"
#include "tests/support/files.h"
#include "tools/ppu_viewer.h"

namespace {

// CNROM, two CHR banks. Bank 0: tile 0 has colour 1 in its left half and 2
// in its right half, tile 1 is all colour 1, the rest colour 0; bank 1 is
// colour 3 throughout. The program sets the palette 0F 16 2A 30, puts tile
// 1 at the top left of name table 0, then every frame selects bank 0 in
// the blanking interval and bank 1 about a hundred lines into the picture.
std::vector<uint8_t> BankSwitchImage() {
  std::vector<uint8_t> code = {
      0x78, 0xD8, 0xA2, 0xFF, 0x9A,                          // SEI CLD LDX #$FF TXS
      0x2C, 0x02, 0x20, 0x10, 0xFB,                          // wait for the blanking interval
      0x2C, 0x02, 0x20, 0x10, 0xFB,                          // twice
      0xA9, 0x3F, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20,
      0xA9, 0x0F, 0x8D, 0x07, 0x20, 0xA9, 0x16, 0x8D, 0x07, 0x20,
      0xA9, 0x2A, 0x8D, 0x07, 0x20, 0xA9, 0x30, 0x8D, 0x07, 0x20,
      0xA9, 0x20, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20,
      0xA9, 0x01, 0x8D, 0x07, 0x20,                          // tile 1 at $2000
      0xA9, 0x00, 0x8D, 0x06, 0x20, 0x8D, 0x06, 0x20,
      // loop (at $8047):
      0x2C, 0x02, 0x20, 0x10, 0xFB,                          // BIT $2002 / BPL
      0xA9, 0x00, 0x8D, 0x00, 0x81,                          // bank 0 ($8100 holds 00)
      0xA2, 0x0B, 0xA0, 0x00, 0x88, 0xD0, 0xFD, 0xCA, 0xD0, 0xF8,   // delay
      0xA9, 0x01, 0x8D, 0x01, 0x81,                          // bank 1 ($8101 holds 01)
      0x4C, 0x47, 0x80,
  };
  std::vector<uint8_t> image = dbg_test::NromImage({{0x8000, code}, {0x8100, {0x00, 0x01}}});
  image[5] = 2;      // two 8 KiB CHR banks
  image[6] = 0x30;   // board 3, horizontal arrangement
  std::vector<uint8_t> chr(16384, 0);
  for (int r = 0; r < 8; r++) {
    chr[r] = 0xF0;        // tile 0: low plane left half
    chr[r + 8] = 0x0F;    //         high plane right half
    chr[16 + r] = 0xFF;   // tile 1: colour 1
  }
  std::fill(chr.begin() + 8192, chr.end(), 0xFF);
  image.resize(16 + 32768);
  image.insert(image.end(), chr.begin(), chr.end());
  return image;
}

uint32_t Rgb(uint8_t colour) {
  const PaletteEntry& e = ColorPalette[0x80 + (colour & 0x3F)];
  return uint32_t(e.r) << 16 | uint32_t(e.g) << 8 | e.b;
}

uint32_t Pixel(const uint8_t* picture, int width, int x, int y) {
  const uint8_t* p = picture + 3 * (y * width + x);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The colour number a pixel of the fixture's tile shows in bank 0 or 1.
uint8_t Expected(int bank, int table, int tile, int x) {
  static const uint8_t colours[4] = {0x0F, 0x16, 0x2A, 0x30};
  if (bank == 1) return colours[3];
  if (table == 1 || tile > 1) return colours[0];
  if (tile == 1) return colours[1];
  return colours[x % 8 < 4 ? 1 : 2];
}

class ViewerTest : public dbg_test::DebuggerTest {
 protected:
  void SetUp() override {
    DebuggerTest::SetUp();
    image_ = BankSwitchImage();
    ASSERT_NE(EmuLoadGameFromMemory(image_.data(), uint32_t(image_.size()), "banks.nes"), nullptr)
        << TestHostErrors();
    ppu_viewer = PpuViewerState{};
    nt_viewer = NtViewerState{};
  }
  void TearDown() override {
    PpuViewerClose();
    NtViewerClose();
    DebuggerTest::TearDown();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; i++) {
      EmuFrame(nullptr, nullptr, nullptr);
      PpuViewerRefresh();
      NtViewerRefresh(false);
    }
  }
  // Every pixel of both pattern tables and of name table 0 against the
  // fixture's description.
  static void CheckPictures(int bank) {
    for (int table = 0; table < 2; table++)
      for (int y = 0; y < kPatternSide; y++)
        for (int x = 0; x < kPatternSide; x++) {
          int tile = (y / 8) * 16 + x / 8;
          ASSERT_EQ(Pixel(ppu_viewer.tables[table], kPatternSide, x, y), Rgb(Expected(bank, table, tile, x)))
              << "table " << table << " at " << x << "," << y << " bank " << bank;
        }
    for (int y = 0; y < kNtHeight; y++)
      for (int x = 0; x < kNtWidth; x++) {
        int tile = (x < 8 && y < 8) ? 1 : 0;
        ASSERT_EQ(Pixel(nt_viewer.pictures[0], kNtWidth, x, y), Rgb(Expected(bank, 0, tile, x)))
            << "name table at " << x << "," << y << " bank " << bank;
      }
  }
};

TEST_F(ViewerTest, PicturesFollowTheChosenScanline) {
  std::string error;
  ASSERT_TRUE(PpuViewerOpen(&error)) << error;
  ASSERT_TRUE(NtViewerOpen(&error)) << error;
  EXPECT_NE(PpuViewerLineHook, nullptr);
  EXPECT_NE(PpuNameTableViewerHook, nullptr);
  // The fixture's four colours are told apart in the pictures.
  ASSERT_NE(Rgb(0x16), Rgb(0x2A));
  ASSERT_NE(Rgb(0x0F), Rgb(0x30));
  PpuViewerSetScanline("10");
  NtViewerSetScanline("10");
  Frames(4);
  CheckPictures(0);
  PpuViewerSetScanline("200");
  NtViewerSetScanline("200");
  Frames(1);
  CheckPictures(1);
  PpuViewerSetScanline("10");
  NtViewerSetScanline("10");
  Frames(1);
  CheckPictures(0);

  // The strip: entry 1 in the top row, the sprite half's first entries
  // show the backdrop whatever they hold.
  ppu.palette_ram[0x10] = 0x05;
  Frames(1);
  EXPECT_EQ(Pixel(ppu_viewer.strip, kStripWidth, 40, 10), Rgb(0x16));
  EXPECT_EQ(Pixel(ppu_viewer.strip, kStripWidth, 10, 40), Rgb(0x0F));
  EXPECT_EQ(Pixel(ppu_viewer.strip, kStripWidth, 10, 32), 0u);    // row separator
  EXPECT_EQ(Pixel(ppu_viewer.strip, kStripWidth, 128, 10), 0u);   // group separator

  PpuViewerClose();
  NtViewerClose();
  EXPECT_EQ(PpuViewerLineHook, nullptr);
  EXPECT_EQ(PpuNameTableViewerHook, nullptr);
}

TEST_F(ViewerTest, ScanlineTextRefreshDelayAndPalettes) {
  std::string error;
  ASSERT_TRUE(PpuViewerOpen(&error));
  PpuViewerSetScanline("300");
  EXPECT_EQ(ppu_viewer.scanline, 239);
  PpuViewerSetScanline("12x");
  EXPECT_EQ(ppu_viewer.scanline, 12);
  ppu_viewer.refresh_delay = 3;
  uint32_t before = ppu_viewer.pictures;
  Frames(12);
  EXPECT_EQ(ppu_viewer.pictures - before, 3u);
  for (int i = 0; i < 8; i++) PpuViewerNextPalette(0);
  EXPECT_EQ(ppu_viewer.table_palette[0], 0);
  PpuViewerNextPalette(1);
  EXPECT_EQ(ppu_viewer.table_palette[1], 1);
}

TEST_F(ViewerTest, ArrangementScrollAndPointer) {
  std::string error;
  ASSERT_TRUE(NtViewerOpen(&error));
  EXPECT_EQ(nt_viewer.arrangement, NtHorizontal);
  NtSetArrangement(NtVertical);
  EXPECT_EQ(nt_pages[1], nt_ram + 0x400);
  EXPECT_EQ(NtCurrentArrangement(), NtVertical);
  NtSetArrangement(NtSingle1);
  EXPECT_EQ(NtCurrentArrangement(), NtSingle1);
  NtSetArrangement(NtFourScreen);   // no extra memory on this board: unchanged
  EXPECT_EQ(NtCurrentArrangement(), NtSingle1);
  NtSetArrangement(NtHorizontal);
  nt_pages[0][0x0A8] = 0x42;   // slot 3 shares page B with slot 2; $2CA8 is page B + $A8
  nt_pages[2][0x0A8] = 0x42;
  EXPECT_EQ(NtPointerText(40, 35), "X / Y: 40 / 35\nPPU Address: 2CA8\nTile ID: 42");

  ppu.vram_addr = 0x0C00 | (3 << 12) | (2 << 5) | 5;  // both table bits, fine Y 3, coarse Y 2, coarse X 5
  ppu.fine_x = 6;
  NtViewerLine(-1, false);
  EXPECT_EQ(nt_viewer.scroll_x, 256 + 40 + 6);
  EXPECT_EQ(nt_viewer.scroll_y, 240 + 16 + 3);

  // Only changed tiles are drawn again.
  uint32_t drawn = nt_viewer.tiles_drawn;
  nt_pages[0][33] = 1;
  NtViewerLine(-1, false);
  EXPECT_EQ(nt_viewer.tiles_drawn - drawn, 2u);   // slots 0 and 1 share the page
}

// The sprite list and sheet come from the sprite memory and the pattern
// copies of the chosen line: the mid-frame bank switch shows in them too.
TEST_F(ViewerTest, SpriteListAtTheChosenScanline) {
  memset(ppu.oam, 0xFF, sizeof ppu.oam);
  const uint8_t sprites[8] = {0x2F, 0x00, 0x41, 0x30,    // tile 0, palette 1, flipped sideways
                              0xF0, 0x01, 0xA2, 0x08};   // below the picture, behind, upside down
  memcpy(ppu.oam, sprites, sizeof sprites);
  const uint8_t sprite_colours[4] = {0x05, 0x16, 0x2A, 0x30};   // palette 1: entries $14-$17
  memcpy(ppu.palette_ram + 0x14, sprite_colours, 4);
  std::string error;
  ASSERT_TRUE(PpuViewerOpen(&error)) << error;
  PpuViewerSetScanline("10");
  Frames(4);
  EXPECT_EQ(PpuViewerSpriteText(0), "00  X $30  Y $2F  tile $00  palette 1  H-  front");
  EXPECT_EQ(PpuViewerSpriteText(1), "01  X $08  Y $F0  tile $01  palette 2  -V  behind  hidden");
  EXPECT_EQ(PpuViewerSpriteText(64), "");
  SpriteEntry e = PpuViewerSprite(0);
  EXPECT_EQ(e.pattern_address, 0x0000);
  EXPECT_FALSE(e.on_line);
  // Tile 0 of bank 0 is colour 1 left and 2 right; flipped, 2 shows left.
  for (int x = 0; x < 8; x++)
    for (int y = 0; y < 16; y++) {
      uint32_t want = y >= 8 ? 0u : Rgb(x < 4 ? 0x2A : 0x16);
      ASSERT_EQ(Pixel(ppu_viewer.sprites, kSpriteSheetW, x, y), want) << x << "," << y;
    }
  // Sprite 2 (all $FF: tile $FF, colour 0 throughout) shows the backdrop.
  EXPECT_EQ(Pixel(ppu_viewer.sprites, kSpriteSheetW, 17, 3), Rgb(0x0F));

  PpuViewerSetScanline("200");
  Frames(1);
  for (int x = 0; x < 8; x++) ASSERT_EQ(Pixel(ppu_viewer.sprites, kSpriteSheetW, x, 5), Rgb(0x30));

  // 8 x 16 sprites: the tile's low bit picks the table, the pair is even.
  PpuViewerSetScanline("48");
  ppu.ctrl |= 0x20;
  ppu.oam[1] = 0x03;
  PpuViewerLine(-1, true);
  e = PpuViewerSprite(0);
  EXPECT_EQ(e.pattern_address, 0x1020);
  EXPECT_TRUE(e.on_line);   // lines $30..$3F
  EXPECT_EQ(PpuViewerSpriteText(0), "00  X $30  Y $2F  tile $03  palette 1  H-  front  on line");
}

// MMC5 extended attributes: each tile's palette and 4 KiB pattern bank come
// from its ExRAM byte, as the renderer draws them.
TEST_F(ViewerTest, Mmc5ExtendedAttributesGiveTilesAndColours) {
  std::vector<uint8_t> image = dbg_test::NromImage({{0xE000, {0x4C, 0x00, 0xE0}}});   // JMP $E000
  image[16 + 0x7FFC] = 0x00;
  image[16 + 0x7FFD] = 0xE0;
  image[5] = 4;      // 32 KiB CHR: eight 4 KiB banks
  image[6] = 0x50;   // board 5
  image.resize(16 + 32768);
  for (int bank = 0; bank < 8; bank++)
    for (int i = 0; i < 4096; i++)
      image.push_back((i & 8) ? ((bank & 2) ? 0xFF : 0x00) : ((bank & 1) ? 0xFF : 0x00));
  ASSERT_NE(EmuLoadGameFromMemory(image.data(), uint32_t(image.size()), "exram.nes"), nullptr) << TestHostErrors();
  auto write = [](uint32_t a, uint8_t v) { bus_writers[a](a, v); };
  write(0x5105, 0x00);   // every slot on console page A
  write(0x5104, 0x01);   // extended attributes
  ASSERT_TRUE(mmc5_ppu.extended_attributes);
  write(0x5C00, 0x80 | 5);   // tile (0,0): palette 2, bank 5 (colour 1)
  write(0x5C01, 0x40 | 3);   // tile (1,0): palette 1, bank 3 (colour 3)
  nt_ram[0] = 7;
  nt_ram[1] = 8;
  memset(ppu.palette_ram, 0x0F, 32);
  ppu.palette_ram[7] = 0x2A;
  ppu.palette_ram[9] = 0x16;
  ppu.palette_ram[14] = 0x30;
  nt_viewer = NtViewerState{};
  std::string error;
  ASSERT_TRUE(NtViewerOpen(&error)) << error;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 24; x++) {
      uint32_t want = Rgb(x < 8 ? 0x16 : x < 16 ? 0x2A : 0x0F);
      ASSERT_EQ(Pixel(nt_viewer.pictures[0], kNtWidth, x, y), want) << x << "," << y;
    }
  // An ExRAM change alone redraws the tile, in each slot showing it.
  uint32_t drawn = nt_viewer.tiles_drawn;
  write(0x5C00, 0xC0 | 6);   // palette 3, bank 6 (colour 2): entry 14
  NtViewerLine(-1, false);
  EXPECT_EQ(nt_viewer.tiles_drawn - drawn, 4u);
  EXPECT_EQ(Pixel(nt_viewer.pictures[3], kNtWidth, 3, 3), Rgb(0x30));
  // Back to plain attributes: the name table's own attribute bytes count.
  write(0x5104, 0x00);
  EXPECT_FALSE(mmc5_ppu.extended_attributes);
  NtViewerLine(-1, false);
  EXPECT_NE(Pixel(nt_viewer.pictures[0], kNtWidth, 3, 3), Rgb(0x30));
  NtViewerClose();
  EmuCloseGame();
  EXPECT_TRUE(EmuNoGameHooks());
}

TEST_F(ViewerTest, RefusedWithoutAGameAndDumpedAsPng) {
  std::string error;
  ASSERT_TRUE(PpuViewerOpen(&error));
  ASSERT_TRUE(NtViewerOpen(&error));
  Frames(3);
  std::string dir = TestMakeTempDir("zorven-viewers");
  ASSERT_TRUE(PpuDumpPictures(dir.c_str(), &error)) << error;
  std::vector<uint8_t> png = TestReadFile(dir + "/pattern0.png");
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png[1], 'P');
  EXPECT_EQ(png[19], 128);   // width
  EXPECT_GT(TestReadFile(dir + "/nametable3.png").size(), 33u);
  EXPECT_EQ(TestReadFile(dir + "/sprites.png")[19], kSpriteSheetW);
  PpuViewerClose();
  NtViewerClose();
  EmuCloseGame();
  EXPECT_FALSE(PpuViewerOpen(&error));
  EXPECT_EQ(error, "You must have a game loaded before you can use the PPU Viewer.");
  EXPECT_FALSE(NtViewerOpen(&error));
  EXPECT_EQ(error, "You must have a game loaded before you can use the Name Table Viewer.");
  EXPECT_EQ(PpuViewerLineHook, nullptr);
}

}  // namespace
