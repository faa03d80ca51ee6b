// PNG snapshots: file contents read back through zlib, numbering, what the
// picture holds, and failures that must leave no file behind.
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include "core/files/names.h"
#include "tests/support/files.h"
#include "tests/video/png_reader.h"
#include "tests/video/video_fixture.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class SnapshotTest : public VideoTest {
 protected:
  std::string dir;

  void SetUp() override {
    VideoTest::SetUp();
    dir = TestMakeTempDir("zorven-snap");
    ASSERT_FALSE(dir.empty());
    EmuSetBaseDirectory(dir.c_str());
    EmuSetGameFileBase((dir + "/roms/mario.nes").c_str());
    video_state.snapshot_number = 0;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    VideoTest::TearDown();
  }
  std::string Name(int n) { return EmuMakeFileName(FileKind::Snapshot, n, "png"); }
  void Touch(int n) {
    ASSERT_TRUE(TestWriteFile(Name(n), std::string()));
  }
  PngImage Read(int n) {
    PngImage image;
    std::string error;
    EXPECT_TRUE(PngRead(Name(n), &image, &error)) << Name(n) << ": " << error;
    return image;
  }
  void Pattern() {
    for (int y = 0; y < 256; y++)
      for (int x = 0; x < 256; x++) Pixel(y, x) = uint8_t(x * 3 + y * 7);
  }
};

TEST_F(SnapshotTest, RoundTrip) {
  struct { int first, last; } cases[] = {{8, 231}, {0, 239}, {100, 100}};
  int n = 0;
  for (auto& c : cases) {
    emu_settings.first_line = c.first;
    emu_settings.last_line = c.last;
    PaletteSetEmphasis(5, false);   // every palette row in use
    Pattern();
    ASSERT_EQ(VideoSaveSnapshot(), n + 1);
    PngImage image = Read(n);
    int lines = c.last - c.first + 1;
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, uint32_t(lines));
    EXPECT_EQ(image.chunk_types, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    ASSERT_EQ(image.palette.size(), 768u);   // all 256 entries
    for (int i = 0; i < 256; i++) {
      ASSERT_EQ(image.palette[3 * i], ColorPalette[i].r) << i;
      ASSERT_EQ(image.palette[3 * i + 1], ColorPalette[i].g) << i;
      ASSERT_EQ(image.palette[3 * i + 2], ColorPalette[i].b) << i;
    }
    ASSERT_EQ(image.pixels.size(), size_t(256 * lines));
    for (int i = 0; i < 256 * lines; i++) ASSERT_EQ(image.pixels[i], XBuf[256 * c.first + i]) << i;
    EXPECT_FALSE(Exists(Name(n) + ".tmp"));
    n++;
  }
}

TEST_F(SnapshotTest, NumberingSkipsExistingFiles) {
  for (int n = 0; n < 3; n++) Touch(n);
  VideoRequestSnapshot();
  VideoFinishFrame();
  EXPECT_FALSE(video_state.snapshot_requested);
  // The message names the file written (the log has it with its folder).
  std::string base = Name(3).substr(Name(3).find_last_of('/') + 1);
  EXPECT_EQ(std::string(video_state.message_text), "Screen snapshot 3 saved as " + base + ".");
  EXPECT_TRUE(Exists(Name(3)));
  EXPECT_EQ(video_state.snapshot_number, 3);
  // The next one tries 3 first, finds it and moves on.
  EXPECT_EQ(VideoSaveSnapshot(), 5);
  EXPECT_TRUE(Exists(Name(4)));
}

TEST_F(SnapshotTest, NoFreeNumberLeft) {
  video_state.snapshot_number = 99998;
  Touch(99998);
  EXPECT_EQ(VideoSaveSnapshot(), 0);
  EXPECT_FALSE(Exists(Name(99999)));
}

int slot_frames = 0;
bool NoSlot(int) { return false; }
int SlotOne() { return 1; }
uint32_t AllButtons() { return 0xFFFFFFFF; }
void ScriptDot(uint8_t* frame) { frame[256 * 50 + 60] = 0x06; }

// The snapshot holds the picture, a movie message and the script overlay,
// none of the emulator's other overlays, paused or not.
TEST_F(SnapshotTest, HoldsMovieMessageAndScriptOverlayOnly) {
  video_sources.script_gui = ScriptDot;
  video_sources.slot_display_frames = &slot_frames;
  video_sources.current_slot = SlotOne;
  video_sources.slot_exists = NoSlot;
  video_sources.display_pads = AllButtons;
  video_settings.input_display = 4;
  video_settings.lag_counter_display = true;
  movie_mode = MovieMode::Recording;
  const uint8_t background = 0x8C;
  int n = 0;
  for (bool paused : {false, true}) {
    for (bool movie_message : {true, false}) {
      emu_frame_control.pause_state = paused ? PauseStatePaused : 0;
      slot_frames = 10;
      if (movie_message) VideoShowMovieMessage("Movie");
      else VideoShowMessage("Movie");
      Fill(background);
      VideoRequestSnapshot();
      VideoFinishFrame();
      // The snapshot's own message replaces the old one and is shown at once.
      EXPECT_EQ(video_state.message_frames, 179);
      std::string base = Name(n).substr(Name(n).find_last_of('/') + 1);
      EXPECT_EQ(std::string(video_state.message_text),
                "Screen snapshot " + std::to_string(n) + " saved as " + base + ".");
      PngImage image = Read(n++);
      ASSERT_EQ(image.height, 224u);
      auto at = [&](int line, int col) { return image.pixels[256 * (line - 8) + col]; };
      const char* what = paused ? (movie_message ? "paused, movie" : "paused, general")
                                : (movie_message ? "movie" : "general");
      EXPECT_EQ(at(50, 60), 0x06) << what;                                   // script overlay
      EXPECT_EQ(at(215 + 2, 5), movie_message ? 0xA0 : background) << what;  // "M" of the message
      EXPECT_EQ(at(197, 18), background) << what;                            // slot bar
      EXPECT_EQ(at(231 - 32 + 2, 5), background) << what;                    // lag counter
      EXPECT_EQ(at(231 - 28 + 7, 240), background) << what;                  // record icon
      EXPECT_EQ(at(231 - 5, 24), background) << what;                        // input display
      EXPECT_EQ(Pixel(197, 18), 0x04) << what;    // while the presented picture has them
      EXPECT_EQ(Pixel(231 - 28 + 7, 240), 0x04) << what;
    }
  }
}

TEST_F(SnapshotTest, UnopenableFileFailsWithAMessage) {
  // A plain file where the snapshot directory should be.
  ASSERT_TRUE(TestWriteFile(dir + "/snaps", std::string()));
  VideoRequestSnapshot();
  VideoFinishFrame();
  EXPECT_FALSE(video_state.snapshot_requested);
  EXPECT_STREQ(video_state.message_text, "Error saving screen snapshot.");
}

TEST_F(SnapshotTest, FailedWriteLeavesNoFile) {
  // Limit the size of files this process may write: the PNG stops short.
  struct rlimit old_limit, small_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  small_limit = old_limit;
  small_limit.rlim_cur = 600;
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small_limit), 0);
  Pattern();
  int result = VideoSaveSnapshot();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(Exists(Name(0)));
  EXPECT_FALSE(Exists(Name(0) + ".tmp"));
  // With room again the same number is used.
  EXPECT_EQ(VideoSaveSnapshot(), 1);
  EXPECT_TRUE(Exists(Name(0)));
}

}  // namespace
