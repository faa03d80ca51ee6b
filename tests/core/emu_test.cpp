// The lifecycle and the frame loop: loading, power, pause, frame advance,
// autofire and the action rules.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "core/emu.h"
#include "core/state/movie.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace {

// An NROM image whose program spins in place; the vectors point at the loop.
std::vector<uint8_t> SpinningImage() {
  // The buffer is 16 header bytes, 32768 of PRG and 8192 of CHR. These sizes must agree with the
  // header counts below: 2 units of 16 KiB and 1 unit of 8 KiB.
  std::vector<uint8_t> image(16 + 32768 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0, 0};
  std::copy(header, header + 16, image.begin());
  uint8_t* prg = image.data() + 16;
  // The loop never reads a controller port, which is what makes each frame it runs a lag frame in
  // the lag test.
  prg[0] = 0x4C;  // JMP $8000
  prg[1] = 0x00;
  prg[2] = 0x80;
  // PRG offset 0 sits at $8000, so the vector at $FFFA is offset 0x7FFA. Each vector is stored low
  // byte first: 0x00, 0x80 gives $8000.
  prg[0x7FFA] = 0x00; prg[0x7FFB] = 0x80;  // NMI
  prg[0x7FFC] = 0x00; prg[0x7FFD] = 0x80;  // reset
  prg[0x7FFE] = 0x00; prg[0x7FFF] = 0x80;  // IRQ
  return image;
}

class EmuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestHostInstall();
    ASSERT_TRUE(EmuInitialize());
  }
  void SetUp() override {
    TestHostClear();
    image = SpinningImage();
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a loaded
    // game. The host's error text goes into the failure message.
    ASSERT_NE(EmuLoadGameFromMemory(image.data(), image.size(), "spin.nes"), nullptr)
        << TestHostErrors();
  }
  void TearDown() override {
    // Frame advance and pause belong to the emulator, not to the fixture. Left set, they would
    // carry over into the next test and stop its frames.
    EmuFrameAdvanceEnd();
    EmuSetPauseState(0);
    EmuCloseGame();
  }
  std::vector<uint8_t> image;
};

TEST_F(EmuTest, PowerFillsRamWithItsPatternAndClearsCounters) {
  // Bit 2 of the address picks the byte: 0-3 hold 0x00, 4-7 hold 0xFF, 8-11 hold 0x00 again. No
  // frame has run yet, so this is the state that loading leaves.
  for (int i = 0; i < 2048; i++) ASSERT_EQ(RAM[i], (i & 4) ? 0xFF : 0x00) << i;
  EXPECT_EQ(emu_lag.counter, 0u);
  EXPECT_EQ(cpu_timestamp_base, 0u);
}

// Call 1 runs a frame, calls 2 to 10 run none, and calls 11 to 13 run one each, which gives the 13
// digits compared below.
TEST_F(EmuTest, HoldingFrameAdvanceGivesOneThenNineNothingsThenOnePerCall) {
  EmuFrameAdvanceBegin();
  std::string ran;
  for (int call = 1; call <= 13; call++) {
    EmuFrame(nullptr, nullptr, nullptr);
    ran += emu_frame_control.just_advanced ? '1' : '0';
  }
  EXPECT_EQ(ran, "1000000000111");
  EmuFrameAdvanceEnd();
  // Once the button is released, one more call must run nothing and leave the emulator paused.
  EmuFrame(nullptr, nullptr, nullptr);
  EXPECT_TRUE(EmuIsPaused());
  EXPECT_FALSE(emu_frame_control.just_advanced);
}

TEST_F(EmuTest, PausedFrameReportsNoSamplesAndKeepsTime) {
  EmuFrame(nullptr, nullptr, nullptr);
  uint64_t before = cpu_timestamp_base;
  EmuSetPauseState(PauseStatePaused);
  // Starting at -1 proves that the paused call really stores 0 in the count instead of leaving it
  // alone.
  int32_t count = -1;
  uint8_t* frame = nullptr;
  EmuFrame(&frame, nullptr, &count);
  EXPECT_EQ(count, 0);
  EXPECT_NE(frame, nullptr);
  EXPECT_EQ(cpu_timestamp_base, before);
}

// Toggling from paused with step clears both bits and returns 0. The second toggle returns the
// pause bit alone, so the step bit does not come back.
TEST_F(EmuTest, TogglePauseClearsStep) {
  EmuSetPauseState(PauseStatePaused | PauseStateStep);
  EXPECT_EQ(EmuTogglePause(), 0);
  EXPECT_FALSE(EmuIsStepping());
  EXPECT_EQ(EmuTogglePause(), PauseStatePaused);
}

TEST_F(EmuTest, FramesWithoutControllerReadsAreLag) {
  for (int i = 0; i < 5; i++) EmuFrame(nullptr, nullptr, nullptr);
  EXPECT_EQ(emu_lag.counter, 5u);
  EXPECT_TRUE(emu_lag.just_lagged);
}

TEST_F(EmuTest, FailingOpenKeepsTheLoadedGame) {
  // The open fails before the current game is given up, so the game loaded by SetUp must still be
  // there.
  EXPECT_EQ(EmuLoadGame("/nonexistent/zorven/game.nes"), nullptr);
  EXPECT_NE(game_info, nullptr);
}

// Here the file opens but its content is refused. By then the old game has been closed, unlike
// after a failed open.
TEST_F(EmuTest, FileNoLoaderAcceptsLeavesNoGameAndSaysSo) {
  std::string path = testing::TempDir() + "garbage.nes";
  ASSERT_TRUE(TestWriteFile(path, std::string("this is not a game image at all")));
  EXPECT_EQ(EmuLoadGame(path.c_str()), nullptr);
  EXPECT_EQ(game_info, nullptr);
  EXPECT_NE(TestHostErrors().find("An error occurred while loading the file."), std::string::npos);
  remove(path.c_str());
}

TEST(EmuSettingsTest, DesiredFpsFollowsTheVideoSystem) {
  pal_active = 0;
  EXPECT_EQ(EmuGetDesiredFps(), 1008307711u);
  pal_active = 1;
  EXPECT_EQ(EmuGetDesiredFps(), 838977920u);
  pal_active = 0;
}

TEST(EmuAutoFire, PatternLengthsAndOffset) {
  // The 5/9 case shows the cap: the length stops at 8 and the 5 on-frames are kept. The 0/0 case
  // still gets a length of 2, with no on-frames.
  struct { int on, off, length, ones; } cases[] = {{0, 0, 2, 0}, {5, 9, 8, 5}, {1, 1, 2, 1}, {3, 2, 5, 3}};
  for (const auto& c : cases) {
    EmuSetAutoFirePattern(c.on, c.off);
    EXPECT_EQ(emu_autofire.length, c.length) << c.on << "/" << c.off;
    int ones = 0;
    // The sum runs over the whole pattern array, not just the first length entries, so a leftover
    // 1 from an earlier, longer pattern would show.
    for (int v : emu_autofire.pattern) ones += v;
    EXPECT_EQ(ones, c.ones) << c.on << "/" << c.off;
  }
  EmuSetAutoFireOffset(3);
  // An offset of 9 is refused and the earlier 3 stays. The pattern and offset are global, so both
  // are set again at the end.
  EmuSetAutoFireOffset(9);
  EXPECT_EQ(emu_autofire.offset, 3);
  EmuSetAutoFireOffset(0);
  EmuSetAutoFirePattern(1, 1);
}

TEST(EmuActions, RulesWithoutAGame) {
  // There is no fixture here, so the test first checks that earlier tests left no game and no
  // movie behind. The expected answers depend on both.
  ASSERT_EQ(game_info, nullptr);
  ASSERT_EQ(MovieGetMode(), MovieMode::Inactive);
  struct { UiAction action; bool allowed; } cases[] = {
      {UiAction::SaveState, false}, {UiAction::LoadState, false}, {UiAction::StopMovie, false},
      {UiAction::RecordMovie, false}, {UiAction::OpenGame, true}, {UiAction::CloseGame, true},
      {UiAction::TasEditor, false}, {UiAction::Reset, false}, {UiAction::Power, false},
      {UiAction::StopAvi, false}};
  for (const auto& c : cases) EXPECT_EQ(EmuIsActionAllowed(c.action), c.allowed) << static_cast<int>(c.action);
}

}  // namespace
