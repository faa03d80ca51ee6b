// Picture geometry, the full-screen mode checks, conversion with clipping
// and the scalers.
#include <gtest/gtest.h>
#include <vector>
#include "host/picture.h"
#include "host/scalers.h"

namespace {

// Checks the picture arithmetic on plain values and byte arrays, with no window involved. Display
// modes go through the mode checks, which return either a corrected mode with centring offsets or
// an error text. Small hand-made pictures go through PictureConvert() or straight into the
// scalers, and chosen output pixels are compared. PictureGeometry carries the shown lines, the
// side clipping and the scaler into both conversion and window sizing, so a change in how it
// counts lines or columns moves expectations in several tests. The tests share helpers but no
// state.
TEST(ModeCheckTest, CustomModeTooSmallRevertsToUnscaledAndCentres) {
  DisplayMode m{"Custom", 320, 240, 8, 0, 2, 2, 0};
  // At factor 2 the picture needs 512 x 448, more than 320 x 240 in both directions, so both
  // factors fall back to 1. The offsets follow from that: (320 - 256) / 2 = 32 and (240 - 224) / 2
  // = 8.
  ModeCheck c = PictureCheckCustomMode(m, 256, 224);   // lines 8 to 231
  ASSERT_TRUE(c.error.empty());
  EXPECT_EQ(c.messages, (std::vector<std::string>{
                            "Scaled width is out of range.  Reverting to no horizontal scaling.",
                            "Scaled height is out of range.  Reverting to no vertical scaling."}));
  EXPECT_EQ(c.mode.x_factor, 1);
  EXPECT_EQ(c.mode.y_factor, 1);
  EXPECT_EQ(c.x_offset, 32);
  EXPECT_EQ(c.y_offset, 8);
}

TEST(ModeCheckTest, Hq3xRaisesFactorsAndDepth) {
  DisplayMode m{"Custom", 1024, 768, 8, 0, 1, 1, ScalerHq3x};
  // The scaler's factor 3 replaces the 1 x 1 asked for: 768 x 720 fits 1024 x 768. The same 768
  // columns do not fit the 640 of the smaller mode below, and there the result is an error, not a
  // fall-back to factor 1.
  ModeCheck c = PictureCheckCustomMode(m, 256, 240);
  ASSERT_TRUE(c.error.empty());
  EXPECT_EQ(c.mode.x_factor, 3);
  EXPECT_EQ(c.mode.y_factor, 3);
  EXPECT_EQ(c.mode.bits, 32);
  EXPECT_EQ(c.mode.flags & ModeFlagScale, 0);   // factors equal to the scaler's own
  DisplayMode small{"Custom", 640, 480, 8, 0, 1, 1, ScalerHq3x};
  EXPECT_EQ(PictureCheckCustomMode(small, 256, 240).error, "Scaled width is out of range.");
}

TEST(ModeCheckTest, ResolutionErrorsAndStretch) {
  DisplayMode narrow{"Custom", 200, 240, 8, 0, 1, 1, 0};
  EXPECT_EQ(PictureCheckCustomMode(narrow, 256, 240).error, "Horizontal resolution is too low.");
  DisplayMode low{"Custom", 320, 200, 8, 0, 1, 1, 0};
  EXPECT_EQ(PictureCheckCustomMode(low, 256, 240).error,
            "Vertical resolution must not be less than the total number of drawn scanlines.");
  // The same 320 x 200 that was refused above passes once the flags field is set, because the
  // picture is then stretched to the mode and need not fit line for line.
  DisplayMode stretch{"Custom", 320, 200, 16, 2, 1, 1, 0};
  ModeCheck s = PictureCheckCustomMode(stretch, 256, 240);
  EXPECT_TRUE(s.error.empty());
  EXPECT_EQ(s.mode.flags, ModeFlagScale | ModeFlagStretch);
}

TEST(ModeCheckTest, ScanlinesAndFourPerOneShowWhatCenteredShows) {
  ModeCheck centred = PictureCheckMode(kModeTable[3], 256, 224);
  for (int row : {4, 5}) {
    ModeCheck c = PictureCheckMode(kModeTable[row], 256, 224);
    EXPECT_EQ(c.x_offset, centred.x_offset);
    EXPECT_EQ(c.y_offset, centred.y_offset);
    EXPECT_EQ(c.mode.flags, centred.mode.flags);
    EXPECT_EQ(c.mode.width, centred.mode.width);
  }
  // Centring 256 x 224 in this mode gives 256 + 2 * 192 = 640 columns and 224 + 2 * 128 = 480
  // lines.
  EXPECT_EQ(centred.x_offset, 192);
  EXPECT_EQ(centred.y_offset, 128);
}

// Each pixel holds its own column number, so an output value tells which source column it came
// from. Only the first 240 lines are filled; the rest of the 65536 bytes stay 0.
std::vector<uint8_t> ColumnPicture() {
  std::vector<uint8_t> x(65536);
  for (int y = 0; y < 240; y++)
    for (int c = 0; c < 256; c++) x[size_t(y * 256 + c)] = uint8_t(c);
  return x;
}

// Gives every index a colour of its own, such as 9 -> 0xFF090909, so equal colours mean equal
// indices.
void GreyLookup(uint32_t lut[256]) {
  for (int i = 0; i < 256; i++) lut[i] = 0xFF000000u | uint32_t(i) << 16 | uint32_t(i) << 8 | uint32_t(i);
}

TEST(ConvertTest, ClippingDropsEightColumnsEachSideAndRenderedLinesCount) {
  std::vector<uint8_t> x = ColumnPicture();
  x[size_t(8 * 256 + 8)] = 200;   // first shown pixel with lines 8-231 and clipping
  uint32_t lut[256];
  GreyLookup(lut);
  PictureGeometry g;
  g.first_line = 8;
  g.last_line = 231;
  g.clip_sides = true;
  std::vector<uint32_t> out;
  int w = 0, h = 0;
  PictureConvert(x.data(), g, lut, &out, &w, &h);
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 224);
  EXPECT_EQ(out[0], lut[200]);
  EXPECT_EQ(out[1], lut[9]);
  // Output column 239 is source column 8 + 239 = 247, the last one before the right-hand clip.
  EXPECT_EQ(out[239], lut[247]);
  int cw = 0, ch = 0;
  PictureWindowClientSize(g, 2.0, 1.5, &cw, &ch);
  EXPECT_EQ(cw, 480);
  EXPECT_EQ(ch, 336);
}

TEST(ConvertTest, ScalersMultiplyTheSize) {
  std::vector<uint8_t> x = ColumnPicture();
  uint32_t lut[256];
  GreyLookup(lut);
  for (int s = 1; s < ScalerCount; s++) {
    PictureGeometry g;
    g.scaler = s;
    std::vector<uint32_t> out;
    int w = 0, h = 0;
    PictureConvert(x.data(), g, lut, &out, &w, &h);
    EXPECT_EQ(w, 256 * ScalerFactor(s)) << kScalerNames[s];
    EXPECT_EQ(h, 240 * ScalerFactor(s)) << kScalerNames[s];
  }
}

// With an emphasis plane, pixels tagged "some emphasis" (0x40-0x7F) take
// the colour of their own emphasis bits; other bytes (plain and darkened
// console colours, overlay colours) keep the lookup's, whatever the plane
// says. Every scaler gives the same flat colours.
TEST(ConvertTest, EmphasisPlaneColoursTheTaggedPixels) {
  std::vector<uint8_t> x(65536, 0x81), plane(256 * 240, 0);
  uint32_t lut[256];
  GreyLookup(lut);
  EmphasisLookup elut = {};
  for (int e = 1; e < 8; e++)
    for (int c = 0; c < 64; c++) elut.rgb[e][c] = 0xFF000000u | uint32_t(e << 16) | uint32_t(c);
  struct Case {
    uint8_t pixel, emphasis;
    uint32_t colour;  // 0: the lookup's colour of the pixel
  } cases[] = {
      {0x45, 3, 0xFF030005u},  // tagged: its own emphasis
      {0x45, 0, 0},            // tagged without emphasis bits: the lookup
      {0x85, 3, 0},            // plain console colour: the lookup
      {0xC5, 7, 0},            // darkened row: the lookup
      {0x02, 2, 0},            // overlay colour: the lookup
  };
  for (int s = 0; s < ScalerCount; s++) {
    for (const Case& c : cases) {
      std::fill(x.begin(), x.end(), c.pixel);
      std::fill(plane.begin(), plane.end(), c.emphasis);
      PictureGeometry g;
      g.scaler = s;
      std::vector<uint32_t> out;
      int w = 0, h = 0;
      PictureConvert(x.data(), g, lut, &out, &w, &h, plane.data(), &elut);
      const uint32_t want = c.colour ? c.colour : lut[c.pixel];
      EXPECT_EQ(w, 256 * ScalerFactor(s));
      EXPECT_EQ(out[0] | 0xFF000000u, want | 0xFF000000u) << kScalerNames[s] << " pixel " << int(c.pixel);
      EXPECT_EQ(out.back() | 0xFF000000u, want | 0xFF000000u) << kScalerNames[s] << " pixel " << int(c.pixel);
    }
  }
}

TEST(ScalerTest, Scale2xRoundsADiagonalAndKeepsFlatAreas) {
  // A 2 x 2 checker: the top-left 1 touches 1s nowhere along its edges.
  const uint8_t flat[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
  uint8_t out[36];
  Scale2x(flat, 3, 3, out);
  for (uint8_t v : out) ASSERT_EQ(v, 5);
  // Staircase: 1 above and left of the centre 0 -> the centre's top-left output becomes 1.
  const uint8_t stair[9] = {1, 1, 0,
                            1, 0, 0,
                            0, 0, 0};
  // The centre's upper and left neighbours are both 1 while its right and lower ones are 0, so
  // just the quarter between the two 1s changes. The centre covers rows 2-3 and columns 2-3 of the
  // 6 x 6 output.
  Scale2x(stair, 3, 3, out);
  EXPECT_EQ(out[2 * 6 + 2], 1);   // centre pixel, top-left quarter
  EXPECT_EQ(out[2 * 6 + 3], 0);
  EXPECT_EQ(out[3 * 6 + 2], 0);
  uint8_t out3[81];
  Scale3x(stair, 3, 3, out3);
  EXPECT_EQ(out3[3 * 9 + 3], 1);  // centre's top-left corner
  EXPECT_EQ(out3[4 * 9 + 4], 0);  // centre stays
}

TEST(ScalerTest, HqBlendsOnlyAcrossRealEdges) {
  std::vector<uint32_t> flat(9, 0xFF336699u), out(36);
  Hq2x(flat.data(), 3, 3, out.data());
  for (uint32_t v : out) ASSERT_EQ(v, 0xFF336699u);
  EXPECT_FALSE(HqDiffer(0x101010, 0x121212));
  EXPECT_TRUE(HqDiffer(0x000000, 0xFFFFFF));
  // These colours have no alpha byte, which is why the comparisons below mask with 0xFFFFFF.
  std::vector<uint32_t> stair = {0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0, 0, 0};
  Hq2x(stair.data(), 3, 3, out.data());
  uint32_t corner = out[2 * 6 + 2] & 0xFFFFFF;
  EXPECT_NE(corner, 0u);          // the corner towards the white edge is blended
  EXPECT_EQ(out[3 * 6 + 3] & 0xFFFFFF, 0u);
  std::vector<uint32_t> out3(81);
  Hq3x(stair.data(), 3, 3, out3.data());
  EXPECT_EQ(out3[4 * 9 + 4] & 0xFFFFFF, 0u);
}

TEST(TargetRectTest, AspectAndIntegralScaling) {
  PictureGeometry g;
  g.first_line = 8;
  g.last_line = 231;
  Rect fill = PictureTargetRect(800, 600, g, false, false, 1, 1);
  EXPECT_EQ(fill.w, 800);
  EXPECT_EQ(fill.h, 600);
  // Integral: one whole factor for both axes, the largest that fits, centred.
  struct Case {
    int area_w, area_h;
    bool aspect;
    Rect want;
  } cases[] = {
      {800, 700, false, {16, 14, 768, 672}},    // 3x fits both ways
      {1000, 600, false, {244, 76, 512, 448}},  // 3x wide would fit, 2x tall only: 2x
      {600, 1000, false, {44, 276, 512, 448}},  // the other way round
      {200, 150, false, {-28, -37, 256, 224}},  // smaller than the picture: 1x
      {1000, 600, true, {207, 76, 585, 448}},   // with the pixel aspect 8:7
  };
  for (const Case& c : cases) {
    Rect r = PictureTargetRect(c.area_w, c.area_h, g, c.aspect, true, 8.0 / 7.0, 1.0);
    EXPECT_EQ(r.x, c.want.x) << c.area_w << "x" << c.area_h;
    EXPECT_EQ(r.y, c.want.y) << c.area_w << "x" << c.area_h;
    EXPECT_EQ(r.w, c.want.w) << c.area_w << "x" << c.area_h;
    EXPECT_EQ(r.h, c.want.h) << c.area_w << "x" << c.area_h;
  }
  Rect aspect = PictureTargetRect(800, 600, g, true, false, 8.0 / 7.0, 1.0);
  EXPECT_NEAR(double(aspect.w) / aspect.h, 256.0 * 8 / 7 / 224, 0.01);
  EXPECT_EQ(aspect.x, (800 - aspect.w) / 2);
}

TEST(TargetRectTest, FullScreenKeepsTheModesShapeOrOneWholeFactor) {
  PictureGeometry g;
  g.first_line = 8;
  g.last_line = 231;
  // "320x240 Full Screen" on 1332 x 1000: the mode's screen is 4.1625 times
  // as large; without integral the picture takes that factor on both axes.
  Rect fitted = PictureFullScreenRect(1332, 1000, kModeTable[1], g, false);
  EXPECT_EQ(fitted.w, int(256 * 4.1625));
  EXPECT_EQ(fitted.h, int(224 * 4.1625));
  EXPECT_NEAR(double(fitted.w) / fitted.h, 256.0 / 224, 0.01);
  Rect whole = PictureFullScreenRect(1332, 1000, kModeTable[1], g, true);
  EXPECT_EQ(whole.w, 1024);
  EXPECT_EQ(whole.h, 896);
  EXPECT_NEAR(whole.x, (1332 - 1024) / 2, 1);
  EXPECT_NEAR(whole.y, (1000 - 896) / 2, 1);
  // "1024x768 4x,3y" with integral: 3x on both axes (4x wide would not fit
  // the height the mode gives), not 4 by 3.
  Rect scaled = PictureFullScreenRect(1024, 768, kModeTable[7], g, true);
  EXPECT_EQ(scaled.w, 768);
  EXPECT_EQ(scaled.h, 672);
  EXPECT_EQ(scaled.x, 128);
  EXPECT_EQ(scaled.y, 48);
}

TEST(RendererTest, SoftwareRenderersAreRecognised) {
  const struct {
    const char* name;
    bool software;
  } kCases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"Software Rasterizer", true},
      {"Gallium 0.4 on SWRAST", true},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navy_flounder, LLVM 15.0.7, DRM 3.49)", false},
      {"Google SwiftShader", true},
      {"", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(PictureRendererIsSoftware(c.name), c.software) << c.name;
  EXPECT_FALSE(PictureRendererIsSoftware(nullptr));
}

}  // namespace

TEST(FirstStartScaleTest, ThreeWhereItFitsElseTheLargestThatDoes) {
  PictureGeometry g;   // 256 x 224 (lines 8-231)
  g.first_line = 8;
  g.last_line = 231;
  struct Case {
    int screen_w, screen_h, want;
  } cases[] = {
      {1920, 1040, 3},   // a common desktop: 768 x 672 plus the menu and frame
      {3840, 2100, 3},   // never more than 3 on a first start
      {1024, 700, 2},    // 672 + 60 does not fit: 2x
      {768 + 20, 672 + 60, 3},   // exactly fits
      {600, 400, 1},
      {200, 150, 1},     // smaller than the picture: still 1
  };
  // The last two arguments are the width and height taken by the window around the picture. At
  // 1024 x 700, factor 3 needs 672 + 60 = 732 lines and fails, while factor 2 needs 532 x 508.
  for (const Case& c : cases)
    EXPECT_EQ(PictureFirstStartScale(g, c.screen_w, c.screen_h, 20, 60), c.want) << c.screen_w << "x" << c.screen_h;
  g.clip_sides = true;   // 240 wide
  // The width is exactly 740. Unclipped, factor 3 would need 256 * 3 + 20 = 788, so the answer 3
  // shows that clipping is counted.
  EXPECT_EQ(PictureFirstStartScale(g, 240 * 3 + 20, 1000, 20, 60), 3);
}
