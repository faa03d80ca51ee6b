// The text renderer, its halo, and the on-screen message with its fade.
#include <cstring>
#include <string>
#include <vector>
#include "tests/video/png_reader.h"
#include "tests/video/video_fixture.h"

namespace {

// Background value whose two darkenings differ: shade = 0xCA, dim = 0xDA.
constexpr uint8_t kBackground = 0x9A;
constexpr uint8_t kShade = 0xCA, kDim = 0xDA, kInk = 0xA5;

enum Kind { Ink, Shaded, Dimmed, Untouched };

struct HaloCase { int row, col; Kind kind; };

uint8_t Expected(Kind kind) {
  switch (kind) {
    case Ink: return kInk;
    case Shaded: return kShade;
    case Dimmed: return kDim;
    default: return kBackground;
  }
}

void CheckHalo(const char* text, const std::vector<HaloCase>& cases) {
  std::vector<uint8_t> area(256 * 16, kBackground);
  VideoDrawText(text, area.data(), kInk);
  for (const HaloCase& c : cases)
    EXPECT_EQ(area[256 * c.row + c.col], Expected(c.kind)) << text << " at row " << c.row << ", column " << c.col;
}

// The glyph box starts at row 2, column 5. Weights: the cell 600 per level,
// orthogonal neighbours 8, diagonal 3, two and three steps away 1 each.
TEST(TextRenderer, HaloAroundAPeriod) {
  // "." is 3 wide with one ink pixel at its row 4, column 1: cell (6, 6).
  CheckHalo(".", {
    {6, 6, Ink},
    {2, 5, Shaded}, {2, 7, Shaded}, {6, 5, Shaded}, {6, 7, Shaded},   // the box
    {6, 8, Dimmed},       // 8 + 3 + 2 + 1 = 14
    {7, 6, Dimmed},       // 16 + 6 + 1 + 1 = 24
    {1, 6, Dimmed},       // 8 + 6 + 1 + 1 = 16
    {0, 6, Dimmed},       // two and three rows above the box: 2
    {9, 6, Dimmed},       // three below the ink: 2
    {6, 10, Dimmed},      // three right of the box: 1
    {6, 11, Untouched}, {10, 6, Untouched}, {0, 4, Untouched}, {15, 255, Untouched},
  });
}

TEST(TextRenderer, HaloAroundAnEll) {
  // "L": ink down column 5, bottom row 6 from column 5 to 8; box to column 9.
  CheckHalo("L", {
    {2, 5, Ink}, {6, 8, Ink}, {6, 9, Shaded}, {3, 6, Shaded},
    {4, 4, Shaded},       // 16 + 12 + 1 + 1 = 30, the lowest shaded value
    {7, 7, Shaded},       // 30 as well, below the bottom stroke
    {1, 4, Dimmed},       // one diagonal ink neighbour: 6
    {7, 9, Dimmed},       // 8 + 6 + 1 + 1 = 16
    {4, 1, Untouched},
  });
}

TEST(TextRenderer, LinesAndTheCutBelowTheArea) {
  std::vector<uint8_t> area(256 * 16, kBackground);
  // Third line starts at row 14: "C" keeps its first two rows, then the
  // text ends, so "D" after it draws nothing.
  VideoDrawText("A\nB\nCD", area.data(), kInk);
  auto at = [&](int r, int c) { return area[256 * r + c]; };
  EXPECT_EQ(at(2, 6), kInk);     // "A" top row 60: columns 6-7
  EXPECT_EQ(at(8, 5), kInk);     // "B" top row E0: columns 5-7
  EXPECT_EQ(at(14, 6), kInk);    // "C" top row 70
  EXPECT_EQ(at(15, 5), kInk);    // "C" second row 80
  EXPECT_EQ(at(14, 10), kDim);   // no "D" (its top row would be ink here), only the halo of "C"
  EXPECT_NE(at(14, 12), kInk);
  // Unknown codes draw as spaces: no ink at all, but boxes.
  std::vector<uint8_t> other(256 * 16, kBackground);
  VideoDrawText("\x01\xff", other.data(), kInk);
  for (uint8_t v : other) ASSERT_NE(v, kInk);
  EXPECT_EQ(other[256 * 2 + 5], kShade);
}

// Whatever the text, nothing outside the 256 x 16 area changes (guard lines
// above and below), and the renderer's own map is never overrun.
TEST(TextRenderer, AnyTextStaysInsideTheArea) {
  std::string many_lines;
  for (int i = 0; i < 300; i++) many_lines += "  \n";
  many_lines += "end";
  std::string every_code;
  for (int c = 1; c < 256; c++) every_code += char(c);
  std::string very_long(5000, 'W');
  for (const std::string& text : {many_lines, every_code, very_long, std::string("")}) {
    std::vector<uint8_t> buffer(256 * 18, kBackground);
    VideoDrawText(text.c_str(), buffer.data() + 256, kInk);
    for (int i = 0; i < 256; i++) {
      ASSERT_EQ(buffer[i], kBackground) << "above, column " << i;
      ASSERT_EQ(buffer[256 * 17 + i], kBackground) << "below, column " << i;
    }
  }
}

// The message area sits on the last 16 rendered lines (215-230 for 8-231).
class MessageTest : public VideoTest {
 protected:
  // "H" ink at its top-left: area row 2, column 5.
  uint8_t InkPixel() { return Pixel(231 - 16 + 2, 5); }
  uint8_t Present() {
    Fill(kBackground);
    VideoFinishFrame();
    return InkPixel();
  }
};

TEST_F(MessageTest, FadesOverOneHundredEightyPresentations) {
  VideoShowMessage("Hi %d", 5);
  EXPECT_STREQ(video_state.message_text, "Hi 5");
  EXPECT_EQ(video_state.message_frames, 180);
  struct { int presentation; uint8_t colour; } stages[] = {
    {1, 0xA0}, {140, 0xA0}, {141, 0xB8}, {142, 0xA0}, {149, 0xA0}, {150, 0xAC}, {159, 0xAC},
    {160, 0x9C}, {169, 0x9C}, {170, 0x91}, {174, 0x91}, {175, 0x81}, {180, 0x81}, {181, kBackground},
  };
  size_t next = 0;
  for (int k = 1; k <= 181; k++) {
    uint8_t got = Present();
    if (next < std::size(stages) && stages[next].presentation == k) {
      EXPECT_EQ(got, stages[next].colour) << "presentation " << k;
      next++;
    }
  }
  EXPECT_EQ(video_state.message_frames, 0);
  // Nothing at all is drawn once it has run out.
  for (int i = 0; i < VideoPictureSize; i++) ASSERT_EQ(XBuf[i], kBackground) << i;
}

TEST_F(MessageTest, MovieMessageLastsNinetyPresentationsExceptInNsfGames) {
  struct { GameType type; int lasts; } cases[] = {{GameType::Cartridge, 90}, {GameType::Nsf, 180}};
  for (auto& c : cases) {
    game.type = c.type;
    VideoShowMovieMessage("Movie");
    int shown = 0;
    while (Present() != kBackground && shown < 400) shown++;
    EXPECT_EQ(shown, c.lasts) << int(c.type);
  }
}

TEST_F(MessageTest, NewMessageReplacesTheOldAndLongTextIsCut) {
  VideoShowMovieMessage("old");
  Present();
  std::string long_text(100, 'x');
  VideoShowMessage("%s", long_text.c_str());
  EXPECT_EQ(strlen(video_state.message_text), 85u);
  EXPECT_FALSE(video_state.message_is_movie);
  EXPECT_EQ(video_state.message_frames, 180);
  VideoClearMessage();
  EXPECT_EQ(Present(), kBackground);
}

TEST_F(MessageTest, NoMessageAreaAboveLineSixteen) {
  emu_settings.first_line = 0;
  emu_settings.last_line = 15;
  VideoShowMessage("Hi");
  Fill(kBackground);
  VideoFinishFrame();
  for (int i = 0; i < VideoPictureSize; i++) ASSERT_EQ(XBuf[i], kBackground) << i;
  EXPECT_EQ(video_state.message_frames, 179);   // counted all the same
}

// The message over colour bars, pixel for pixel, against a picture checked
// by eye (tests/fixtures/video/message.png holds the 16 lines of the area).
// ZORVEN_UPDATE_FIXTURES=1 writes it anew.
TEST_F(MessageTest, MatchesTheReferencePicture) {
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 256; x++) Pixel(y, x) = uint8_t(0x80 + ((x / 16) | ((y / 4) & 3) << 4));
  VideoShowMessage("Zorven 0.1: \"Hello, World!\" (#42)\nState 3 saved. ~{|}_ <ok> 100%%");
  VideoFinishFrame();
  std::string path = std::string(ZORVEN_SOURCE_DIR) + "/tests/fixtures/video/message.png";
  const uint8_t* area = XBuf + 256 * (231 - 16);
  if (getenv("ZORVEN_UPDATE_FIXTURES")) {
    FILE* fp = fopen(path.c_str(), "wb");
    ASSERT_TRUE(fp);
    std::vector<uint8_t> work(PngWorkSize(16));
    ASSERT_TRUE(PngWriteIndexed(fp, area, 16, ColorPalette, work.data()));
    fclose(fp);
  }
  PngImage image;
  std::string error;
  ASSERT_TRUE(PngRead(path, &image, &error)) << error;
  ASSERT_EQ(image.width, 256u);
  ASSERT_EQ(image.height, 16u);
  for (int i = 0; i < 256 * 16; i++)
    ASSERT_EQ(area[i], image.pixels[i]) << "row " << i / 256 << ", column " << i % 256;
}

}  // namespace
