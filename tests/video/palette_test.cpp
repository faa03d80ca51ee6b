// Construction of ColorPalette: sources, emphasis rows, darkened rows,
// overlay colours, custom and per-game palette files.
#include <cstdio>
#include <unistd.h>
#include "core/files/names.h"
#include "tests/support/files.h"
#include "tests/video/video_fixture.h"

namespace {

struct Rgb { uint8_t r, g, b; };

// Reads the live ColorPalette. The tests address it by row: 0-6 overlay colours, 0x40-0x7F
// emphasised, 0x80-0xBF plain and 0xC0-0xFF darkened, with the console colour in the low six bits,
// so Entry(0x80 + 0x16) is plain colour 0x16.
Rgb Entry(int index) { return {ColorPalette[index].r, ColorPalette[index].g, ColorPalette[index].b}; }
Rgb Table(const uint8_t* palette, int color) {
  return {palette[3 * color], palette[3 * color + 1], palette[3 * color + 2]};
}
bool Same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
std::string Show(Rgb c) {
  char text[16];
  snprintf(text, sizeof text, "%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

std::string TempDir() { return TestMakeTempDir("zorven-palette"); }

// Byte i holds start + i modulo 256, so neighbouring bytes differ and a shifted read shows up.
// With start 3, colour 0 is (3, 4, 5) and colour 63, at bytes 189-191, is (192, 193, 194).
std::vector<uint8_t> Ramp(size_t size, uint8_t start) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; i++) data[i] = uint8_t(start + i);
  return data;
}

using PaletteTest = VideoTest;

// Makes no palette call of its own: the fixture's SetUp ends with PaletteReset for an NTSC
// cartridge with custom and NTSC colours off, which leaves palette_default active.
TEST_F(PaletteTest, OverlayColoursAndTheDefaultPaletteRows) {
  const Rgb overlay[7] = {{0, 0, 0},          {0xfc, 0xfc, 0xd0}, {0, 0, 0}, {0x74, 0x74, 0x90},
                          {0xbe, 0x00, 0x00}, {0x33, 0xff, 0x33}, {0x31, 0x0e, 0xc8}};
  for (int i = 0; i < 7; i++) EXPECT_TRUE(Same(Entry(i), overlay[i])) << i << ": " << Show(Entry(i));
  EXPECT_EQ(palette_state.active, palette_default);
  // A few colours of the console as it is usually seen, and their darkened
  // copies (component x 0.75, rounded down).
  struct { int color; Rgb plain, dark; } cases[] = {
    {0x0F, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}},
    {0x16, {0xd8, 0x28, 0x00}, {0xa2, 0x1e, 0x00}},
    {0x20, {0xfc, 0xfc, 0xfc}, {0xbd, 0xbd, 0xbd}},
    {0x21, {0x3c, 0xbc, 0xfc}, {0x2d, 0x8d, 0xbd}},
    {0x2A, {0x4c, 0xdc, 0x48}, {0x39, 0xa5, 0x36}},
    {0x3D, {0xc4, 0xc4, 0xc4}, {0x93, 0x93, 0x93}},
  };
  for (auto& c : cases) {
    EXPECT_TRUE(Same(Entry(0x80 + c.color), c.plain)) << c.color << ": " << Show(Entry(0x80 + c.color));
    EXPECT_TRUE(Same(Entry(0xC0 + c.color), c.dark)) << c.color << ": " << Show(Entry(0xC0 + c.color));
  }
  EXPECT_TRUE(palette_state.changed);
}

// Colour 0x20 (fcfcfc) under each emphasis value: (252 x factor) >> 15, 255
// when the product reaches 0x800000.
TEST_F(PaletteTest, EmphasisEntriesForEveryValue) {
  const Rgb expected[8] = {
    {0, 0, 0},          {255, 230, 187}, {200, 255, 222}, {255, 246, 164},
    {228, 255, 255},    {255, 228, 246}, {186, 248, 25},  {189, 189, 189},
  };
  // Starts at 1 because 0 leaves the row as it was, so expected[0] is a filler. Each value differs
  // from the one before, so the unforced call still rewrites the row.
  for (int e = 1; e <= 7; e++) {
    PaletteSetEmphasis(e, false);
    EXPECT_EQ(palette_state.last_emphasis, e);
    EXPECT_TRUE(Same(Entry(0x40 + 0x20), expected[e])) << "e=" << e << ": " << Show(Entry(0x60));
  }
  // Every entry of the row follows the active palette.
  PaletteSetEmphasis(4, false);
  for (int c = 0; c < 64; c++) {
    Rgb base = Table(palette_default, c);
    // Red has a factor below 32768 and cannot pass 255, so it needs no clamp. Green and blue can:
    // 252 x 33619 >> 15 is 258, which would wrap to 2 in a uint8_t, hence the comparison with
    // 0x800000, that is 256 << 15.
    Rgb want = {uint8_t(base.r * 29655 >> 15), uint8_t(base.g * 33619 >= 0x800000 ? 255 : base.g * 33619 >> 15),
                uint8_t(base.b * 41844 >= 0x800000 ? 255 : base.b * 41844 >> 15)};
    EXPECT_TRUE(Same(Entry(0x40 + c), want)) << c;
  }
}

// 0x45 is colour 5 of the emphasis row. Changing one component by hand tells a skipped rewrite
// from one that produces the same colours again, which comparing the row alone could not.
TEST_F(PaletteTest, EmphasisRowKeptWhenUnchangedOrZero) {
  PaletteSetEmphasis(2, false);
  ColorPalette[0x45].r = 0x12;           // marker: any rewrite of the row would replace it
  PaletteSetEmphasis(2, false);          // same value, not forced
  EXPECT_EQ(ColorPalette[0x45].r, 0x12);
  PaletteSetEmphasis(0, false);          // a frame without emphasis
  EXPECT_EQ(ColorPalette[0x45].r, 0x12);
  EXPECT_EQ(palette_state.last_emphasis, 2);
  PaletteSetEmphasis(2, true);           // forced: rewritten
  EXPECT_NE(ColorPalette[0x45].r, 0x12);
}

// A new palette source re-applies the last emphasis to the new colours.
TEST_F(PaletteTest, PaletteChangeReappliesLastEmphasis) {
  PaletteSetEmphasis(6, false);
  std::vector<uint8_t> custom(192, 0x80);
  // No PaletteReset follows, so the setter itself has to rebuild the rows. With every byte 0x80,
  // emphasis 6 gives red 128 x 24281 >> 15 = 94, green 126 and blue 12.
  PaletteSetCustom(custom.data());
  Rgb want = {uint8_t(0x80 * 24281 >> 15), uint8_t(0x80 * 32342 >> 15), uint8_t(0x80 * 3309 >> 15)};
  EXPECT_TRUE(Same(Entry(0x40 + 0x11), want)) << Show(Entry(0x51));
  EXPECT_TRUE(Same(Entry(0xC0 + 0x11), (Rgb{0x60, 0x60, 0x60})));
}

TEST_F(PaletteTest, NsfGameWritesOnlyTheOverlayColours) {
  // SetUp has already filled the entries for a cartridge, so a marker colour goes over them first;
  // an entry from 7 up that PaletteReset touches then stands out.
  for (int i = 0; i < 256; i++) ColorPalette[i] = {0x55, 0x55, 0x55, 0};
  game.type = GameType::Nsf;
  PaletteReset();
  EXPECT_EQ(palette_state.active, nullptr);
  EXPECT_TRUE(Same(Entry(1), (Rgb{0xfc, 0xfc, 0xd0})));
  for (int i = 7; i < 256; i++) ASSERT_TRUE(Same(Entry(i), (Rgb{0x55, 0x55, 0x55}))) << i;
  PaletteSetEmphasis(3, false);   // nothing to emphasise
  EXPECT_TRUE(Same(Entry(0x40), (Rgb{0x55, 0x55, 0x55})));
}

// Which source wins, as a table of game kinds and settings.
TEST_F(PaletteTest, SourceChoice) {
  uint8_t ntsc[192];
  // Uses the same tint and hue that the loop passes to PaletteSetNtsc; otherwise the two rows
  // expecting ntsc could not match.
  PaletteGenerateNtsc(NtscTintDefault, NtscHueDefault, ntsc);
  struct Case {
    const char* what;
    GameType type;
    uint8_t pal;
    bool ntsc_on;
    int vs_index;
    const uint8_t* want;   // expected colours of entries 0x80-0xBF
  } cases[] = {
    {"NTSC cartridge, default", GameType::Cartridge, 0, false, 0, palette_default},
    {"NTSC cartridge, NTSC colours", GameType::Cartridge, 0, true, 0, ntsc},
    {"PAL cartridge ignores NTSC colours", GameType::Cartridge, 1, true, 0, palette_default},
    {"VS game ignores NTSC colours", GameType::VsSystem, 0, true, 3, builtin_palettes[3]},
    {"VS palette 1", GameType::VsSystem, 0, false, 1, builtin_palettes[1]},
    {"VS palette 4", GameType::VsSystem, 0, false, 4, builtin_palettes[4]},
    {"disk system, NTSC colours", GameType::DiskSystem, 0, true, 0, ntsc},
  };
  for (const Case& c : cases) {
    // Type, region and VS index are set first because PaletteSetNtsc resets the palette and the
    // source is chosen from them at that moment. The fixture points game_info at game, so writing
    // its type is enough.
    game.type = c.type;
    pal_active = c.pal;
    palette_state.vs_index = c.vs_index;
    PaletteSetNtsc(c.ntsc_on, NtscTintDefault, NtscHueDefault);
    for (int i = 0; i < 64; i++)
      ASSERT_TRUE(Same(Entry(0x80 + i), Table(c.want, i))) << c.what << ", colour " << i;
  }
  // The VS tables are not the default one reordered by accident.
  EXPECT_TRUE(Same(Table(builtin_palettes[1], 0x00), (Rgb{0xfc, 0xc4, 0xd8})));
  EXPECT_TRUE(Same(Table(builtin_palettes[2], 0x01), (Rgb{0xfc, 0x98, 0x38})));
  EXPECT_TRUE(Same(Table(builtin_palettes[3], 0x3F), (Rgb{0x18, 0x3c, 0x5c})));
  EXPECT_TRUE(Same(Table(builtin_palettes[4], 0x00), (Rgb{0x88, 0x70, 0x00})));
}

TEST_F(PaletteTest, NtscGeneration) {
  uint8_t out[192];
  PaletteGenerateNtsc(56, 72, out);
  struct { int color; Rgb want; } cases[] = {
    {0x00, {128, 128, 128}},   // column 0: grey, luma 6/12
    {0x10, {192, 192, 192}},
    {0x20, {255, 255, 255}},   // luma 1.0 x 256 clamps to 255
    {0x0D, {0, 0, 0}},
    {0x3D, {197, 197, 197}},   // 0.77 x 256
    {0x0E, {0, 0, 0}},
    {0x3F, {0, 0, 0}},
    {0x01, {8, 90, 164}},      // blue: angle 3.2 pi
  };
  for (auto& c : cases) EXPECT_TRUE(Same(Table(out, c.color), c.want)) << c.color << ": " << Show(Table(out, c.color));
  // No tint: every column is grey.
  PaletteGenerateNtsc(0, 72, out);
  for (int i = 0; i < 64; i++) EXPECT_TRUE(out[3 * i] == out[3 * i + 1] && out[3 * i] == out[3 * i + 2]) << i;
  bool on;
  int tint, hue;
  PaletteSetNtsc(true, 200, -5);   // out of range values are held to 0..128
  PaletteGetNtsc(&on, &tint, &hue);
  EXPECT_TRUE(on);
  EXPECT_EQ(tint, 128);
  EXPECT_EQ(hue, 0);
}

TEST_F(PaletteTest, CustomPaletteFiles) {
  std::string dir = TempDir();
  struct Case {
    const char* name;
    bool create;
    size_t size;
    bool accepted;
  } cases[] = {
    {"plain.pal", true, 192, true},
    {"with-emphasis.pal", true, 1536, true},
    {"short.pal", true, 191, false},
    {"long.pal", true, 193, false},
    {"empty.pal", true, 0, false},
    {"missing.pal", false, 0, false},
  };
  for (const Case& c : cases) {
    // Drops the palette of the previous case. Without this a rejected file would be checked
    // against colours left by with-emphasis.pal instead of the default ones.
    PaletteSetCustom(nullptr);
    std::string path = dir + "/" + c.name;
    if (c.create) {
      ASSERT_TRUE(TestWriteFile(path, Ramp(c.size, 7)));
    }
    TestHostClear();
    EXPECT_EQ(PaletteLoadCustomFile(path.c_str()), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_TRUE(TestHostErrors().empty()) << c.name;
      EXPECT_TRUE(Same(Entry(0x80), (Rgb{7, 8, 9}))) << c.name;
      // 1536 bytes make eight tables of 192; for that file too, colour 63 is expected from bytes
      // 189-191, the end of the first table.
      EXPECT_TRUE(Same(Entry(0x80 + 63), (Rgb{uint8_t(7 + 189), uint8_t(7 + 190), uint8_t(7 + 191)}))) << c.name;
      // A loaded custom palette is active as slot 0 of builtin_palettes; the VS cases above use
      // slots from 1 up.
      EXPECT_EQ(palette_state.active, builtin_palettes[0]);
    } else {
      EXPECT_FALSE(TestHostErrors().empty()) << c.name;
      EXPECT_TRUE(Same(Entry(0x80 + 0x16), Table(palette_default, 0x16))) << c.name;
    }
    unlink(path.c_str());
  }
  // A custom palette replaces the default only; back to the default with none.
  std::vector<uint8_t> custom = Ramp(192, 1);
  PaletteSetCustom(custom.data());
  EXPECT_TRUE(Same(Entry(0x81), (Rgb{4, 5, 6})));
  PaletteSetCustom(nullptr);
  EXPECT_TRUE(Same(Entry(0x81), Table(palette_default, 1)));
  rmdir(dir.c_str());
}

// Adds a temporary base directory and a game name, from which EmuMakeFileName derives path, so
// both are set before it is called. The tests write palette bytes there or leave the file absent,
// then call PaletteLoadGameFile, which updates game_loaded; a palette reset afterwards brings the
// colours into ColorPalette.
class GamePaletteTest : public PaletteTest {
 protected:
  std::string dir, path;
  void SetUp() override {
    PaletteTest::SetUp();
    dir = TempDir();
    EmuSetBaseDirectory(dir.c_str());
    EmuSetGameFileBase((dir + "/roms/mario.nes").c_str());
    path = EmuMakeFileName(FileKind::GamePalette, 0, nullptr);
    ASSERT_FALSE(path.empty()) << "no file name for a game palette";
  }
  void TearDown() override {
    // gtest runs TearDown even when an ASSERT in SetUp has failed, so path can be empty here.
    if (!path.empty()) unlink(path.c_str());
    rmdir(dir.c_str());
    palette_state.game_loaded = false;
    PaletteTest::TearDown();
  }
};

TEST_F(GamePaletteTest, FileWinsOverEveryOtherSource) {
  ASSERT_TRUE(TestWriteFile(path, Ramp(192, 3)));
  // Sets up two rivals, VS palette 2 here and NTSC colours below; the loaded game file has to
  // outrank both.
  game.type = GameType::VsSystem;
  palette_state.vs_index = 2;
  PaletteLoadGameFile();
  EXPECT_TRUE(palette_state.game_loaded);
  PaletteSetNtsc(true, 56, 72);   // also resets the palette
  EXPECT_EQ(palette_state.active, palette_state.game);
  EXPECT_TRUE(Same(Entry(0x80), (Rgb{3, 4, 5})));
  EXPECT_TRUE(Same(Entry(0xBF), (Rgb{192, 193, 194})));
}

TEST_F(GamePaletteTest, ShortFileKeepsTheRestFromTheBuiltInPalette) {
  // Seven bytes are two full colours and the red of a third, so entry 0x82 mixes 7 from the file
  // with the green and blue of the default palette.
  ASSERT_TRUE(TestWriteFile(path, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
  PaletteLoadGameFile();
  PaletteReset();
  ASSERT_TRUE(palette_state.game_loaded);
  EXPECT_TRUE(Same(Entry(0x80), (Rgb{1, 2, 3})));
  EXPECT_TRUE(Same(Entry(0x81), (Rgb{4, 5, 6})));
  Rgb third = Table(palette_default, 2);
  EXPECT_TRUE(Same(Entry(0x82), (Rgb{7, third.g, third.b})));
  EXPECT_TRUE(Same(Entry(0x80 + 0x20), Table(palette_default, 0x20)));
}

TEST_F(GamePaletteTest, MissingOrEmptyFileIsNotUsed) {
  // Starts from true so that the load has to clear the flag rather than just leave it alone. A
  // missing game palette reports no error, unlike a missing custom file.
  palette_state.game_loaded = true;
  PaletteLoadGameFile();
  EXPECT_FALSE(palette_state.game_loaded);
  EXPECT_TRUE(TestHostErrors().empty());
  ASSERT_TRUE(TestWriteFile(path, std::vector<uint8_t>{}));
  PaletteLoadGameFile();
  EXPECT_FALSE(palette_state.game_loaded);
  PaletteReset();
  EXPECT_EQ(palette_state.active, palette_default);
}

}  // namespace
