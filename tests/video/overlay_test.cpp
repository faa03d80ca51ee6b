// The finishing step: order of the overlays, the back buffer, the slot bar,
// status icons, counters and the input display.
#include <vector>
#include "tests/video/video_fixture.h"

namespace {

constexpr uint8_t kBackground = 0x9A, kShade = 0xCA;

class OverlayTest : public VideoTest {
 protected:
  static inline std::vector<uint8_t> recorded;   // XBuf as the video recorder saw it
  static inline int recorded_frames = 0;
  HostDriver driver{};

  static void Record() {
    recorded.assign(XBuf, XBuf + VideoPictureSize);
    recorded_frames++;
  }
  static void ScriptOverlay(uint8_t* frame) { frame[256 * 100 + 100] = 0x05; }

  void SetUp() override {
    VideoTest::SetUp();
    driver.record_video_frame = Record;
    HostSetDriver(&driver);
    recorded.clear();
    recorded_frames = 0;
  }
  void Present() {
    Fill(kBackground);
    VideoFinishFrame();
  }
};

// Slot bar state for the tests.
int slot_frames, selected_slot;
bool slot_files[10];
int SelectedSlot() { return selected_slot; }
bool SlotExists(int slot) { return slot_files[slot]; }

TEST_F(OverlayTest, RecorderSeesMovieMessageAndScriptOverlayOnly) {
  video_sources.script_gui = ScriptOverlay;
  slot_frames = 5;
  video_sources.slot_display_frames = &slot_frames;
  video_sources.current_slot = SelectedSlot;
  video_sources.slot_exists = SlotExists;
  VideoShowMovieMessage("Movie");
  Present();
  ASSERT_EQ(recorded_frames, 1);
  EXPECT_EQ(recorded[256 * 100 + 100], 0x05);              // script overlay
  EXPECT_EQ(recorded[256 * (215 + 2) + 5], 0xA0);          // movie message ink ("M")
  EXPECT_EQ(recorded[256 * 197 + 18], kBackground);        // no slot bar yet
  EXPECT_EQ(Pixel(197, 18), 0x00);                         // drawn afterwards
  // The back buffer holds the picture as the PPU left it.
  for (int i = 0; i < VideoPictureSize; i++) ASSERT_EQ(XBackBuf[i], kBackground) << i;

  // A general message is not recorded; paused frames are not recorded at all
  // and leave the back buffer alone.
  VideoShowMessage("General");
  Present();
  EXPECT_EQ(recorded_frames, 2);
  EXPECT_EQ(recorded[256 * (215 + 2) + 5], kBackground);
  EXPECT_NE(Pixel(215 + 2, 5), kBackground);
  emu_frame_control.pause_state = PauseStatePaused;
  Fill(0x33);
  VideoFinishFrame();
  EXPECT_EQ(recorded_frames, 2);
  EXPECT_EQ(XBackBuf[0], kBackground);
}

TEST_F(OverlayTest, NsfFrameDrawsTheNsfScreenAndTheMessageOnly) {
  static int nsf_frames;
  nsf_frames = 0;
  game.type = GameType::Nsf;
  video_sources.nsf_draw = [] { nsf_frames++; };
  video_sources.script_gui = ScriptOverlay;
  slot_frames = 5;
  video_sources.slot_display_frames = &slot_frames;
  VideoShowMessage("Song");
  Present();
  EXPECT_EQ(nsf_frames, 1);
  EXPECT_EQ(recorded_frames, 0);
  EXPECT_EQ(Pixel(100, 100), kBackground);
  EXPECT_EQ(slot_frames, 5);
  EXPECT_NE(Pixel(215 + 2, 5), kBackground);
}

// With lines 8-231 the bar covers lines 197-209; box k spans columns
// 18 + 22k to 38 + 22k and shows slot (k + 1) mod 10.
TEST_F(OverlayTest, SlotBar) {
  slot_frames = 2;
  selected_slot = 3;                  // box 2, its file missing
  for (bool& f : slot_files) f = false;
  slot_files[5] = true;               // box 4
  slot_files[0] = true;               // box 9
  video_sources.slot_display_frames = &slot_frames;
  video_sources.current_slot = SelectedSlot;
  video_sources.slot_exists = SlotExists;
  Present();
  EXPECT_EQ(slot_frames, 1);
  auto box = [&](int k, int row, int col) { return Pixel(197 + row, 18 + 22 * k + col); };
  struct { int k, row, col; uint8_t want; const char* what; } cases[] = {
    {0, 0, 0, 0x00, "ring of an unselected box"},
    {0, 12, 20, 0x00, "ring, far corner"},
    {0, 1, 1, kShade, "interior of an empty slot: darkened picture"},
    {4, 1, 1, 0x03, "interior of a saved slot"},
    {9, 6, 3, 0x03, "interior of slot 0, saved"},
    {0, 2, 10, 0x01, "digit 1, top pixel"},
    {0, 3, 11, 0x00, "digit 1, its shadow"},
    {9, 9, 9, 0x01, "digit 0, bottom row"},
    {2, 0, 0, 0x04, "selected box: red ring"},
    {2, 12, 20, 0x04, "selected box: red ring, far corner"},
    {2, 6, 0, 0x04, "selected box: red ring, left side"},
    {2, 1, 1, kShade, "selected but empty: picture shows through"},
  };
  for (auto& c : cases) EXPECT_EQ(box(c.k, c.row, c.col), c.want) << c.what;
  EXPECT_EQ(Pixel(196, 18), kBackground);
  EXPECT_EQ(Pixel(210, 18), kBackground);
  EXPECT_EQ(Pixel(197, 17), kBackground);
  EXPECT_EQ(Pixel(197, 39), kBackground);   // the gap between boxes
  Present();
  EXPECT_EQ(slot_frames, 0);
  Present();
  EXPECT_EQ(Pixel(197, 18), kBackground);
}

TEST_F(OverlayTest, StatusIcons) {
  const int top = 231 - 28;   // icon rows start here, shadows one line lower
  struct Case {
    MovieMode mode;
    bool paused;
    int red_line, red_col;     // a pixel of the icon in red
    int clear_line, clear_col; // a pixel that stays as it was
  } cases[] = {
    {MovieMode::Recording, false, top + 7, 240 + 13, top, 240 + 4},
    {MovieMode::Playing, false, top + 7, 240 + 7, top + 7, 240 + 8},
    {MovieMode::Inactive, true, top, 240 + 2, top, 240 + 7},
    {MovieMode::Playing, true, top, 240 - 16 + 12, top + 14, 240 + 1},   // pause stands left of play
  };
  for (auto& c : cases) {
    movie_mode = c.mode;
    emu_frame_control.pause_state = c.paused ? PauseStatePaused : 0;
    Present();
    EXPECT_EQ(Pixel(c.red_line, c.red_col), 0x04) << int(c.mode) << c.paused;
    EXPECT_EQ(Pixel(c.clear_line, c.clear_col), kBackground) << int(c.mode) << c.paused;
  }
  // Shadow of the play icon's last row, one line down and one column left.
  movie_mode = MovieMode::Playing;
  emu_frame_control.pause_state = 0;
  Present();
  EXPECT_EQ(Pixel(top + 15, 239), 0x00);
  EXPECT_EQ(Pixel(top + 14, 240), 0x04);
  video_settings.movie_status_icon = false;
  Present();
  EXPECT_EQ(Pixel(top + 7, 240), kBackground);
}

TEST_F(OverlayTest, LagCounterColourFollowsTheLagFlag) {
  video_settings.lag_counter_display = true;
  emu_lag.counter = 1;   // "1": 40 C0 40 40 E0, ink at area row 2, column 6
  for (bool flag : {true, false}) {
    emu_lag.flag = flag;
    Present();
    EXPECT_EQ(Pixel(231 - 32 + 2, 6), flag ? 0x96 : 0x99);
  }
  video_settings.lag_counter_display = false;
  Present();
  EXPECT_EQ(Pixel(231 - 32 + 2, 6), kBackground);
}

int RecordCount() { return 7; }

// The counter is drawn at line L - 24 when the frame number changed since it
// was last drawn, and again on every paused re-presentation of the picture.
TEST_F(OverlayTest, MovieCounter) {
  video_settings.frame_display = true;
  video_sources.movie_record_count = RecordCount;
  movie_mode = MovieMode::Inactive;
  Present();
  for (int i = 0; i < VideoPictureSize; i++) ASSERT_EQ(XBuf[i], kBackground) << i;
  const int ink_line = 231 - 24 + 2, ink_col = 6;   // every digit has ink here
  struct { MovieMode mode; bool drawn; } cases[] = {
    {MovieMode::Playing, true}, {MovieMode::Recording, true}, {MovieMode::TasEditor, false},
  };
  for (auto& c : cases) {
    movie_mode = c.mode;
    video_state.last_counter_frame = -1;
    Present();
    EXPECT_EQ(Pixel(ink_line, ink_col), c.drawn ? 0xA0 : kBackground) << int(c.mode);
    EXPECT_EQ(video_state.last_counter_frame, MovieCurrentFrame());
    Present();   // same frame number: not drawn again
    EXPECT_EQ(Pixel(ink_line, ink_col), kBackground) << int(c.mode);
    emu_frame_control.pause_state = PauseStatePaused;
    Present();   // paused: the last frame's counter stays
    EXPECT_EQ(Pixel(ink_line, ink_col), c.drawn ? 0xA0 : kBackground) << int(c.mode);
    emu_frame_control.pause_state = 0;
  }
}

uint32_t pads_value;
uint32_t DisplayPads() { return pads_value; }

TEST_F(OverlayTest, InputDisplay) {
  video_sources.display_pads = DisplayPads;
  pads_value = 0x01 | (0x10 << 8) | (0x88 << 16) | (0x40u << 24);   // A; Up; Start+Right; Left
  VideoSetInputDisplay(7);
  EXPECT_EQ(video_settings.input_display, 4);
  video_settings.input_display = 3;
  Present();
  const int l = 231;
  struct { int pad, line, col; uint8_t want; const char* what; } cases[] = {
    {0, l - 4, 51, 0x04, "pad 1 A pressed"},
    {0, l - 4, 45, 0x03, "pad 1 B released"},
    {0, l - 5, 50, kShade, "A's corner stays shaded"},
    {0, l - 8, 24, 0x03, "pad 1 Up released"},
    {0, l - 5, 24, 0x03, "pad 1 centre"},
    {1, l - 8, 24, 0x04, "pad 2 Up pressed"},
    {2, l - 3, 38, 0x04, "pad 3 Start pressed"},
    {2, l - 5, 27, 0x04, "pad 3 Right pressed"},
    {2, l - 3, 32, 0x03, "pad 3 Select released"},
    {0, l - 9, 20, kShade, "background of the pad area"},
    {0, l - 1, 53, kShade, "background, far corner"},
  };
  for (auto& c : cases) EXPECT_EQ(Pixel(c.line, c.col + 56 * c.pad), c.want) << c.what;
  EXPECT_EQ(Pixel(l - 5, 21 + 56 * 3), kBackground);   // only three pads
  EXPECT_EQ(Pixel(l - 10, 20), kBackground);
  video_settings.input_display = 7;
  Present();
  EXPECT_EQ(video_settings.input_display, 4);
  EXPECT_EQ(Pixel(l - 5, 21 + 56 * 3), 0x04);          // pad 4 Left
}

}  // namespace
