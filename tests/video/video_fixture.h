/*
 * Brings the global video and palette state to one known point before a test and detaches the
 * test's objects afterwards. SetUp points game_info at the fixture's own game, clears settings and
 * sources, and rebuilds the palette last. TearDown puts the old pointer back, because game dies
 * with the fixture. Tests draw into XBuf through Fill and Pixel, at 256 bytes a line.
 */
#pragma once
// Common set-up of the picture tests: a loaded cartridge game as far as the
// palette and the frame output look at it, rendered lines 8-231, and no
// overlay sources.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "core/emu.h"
#include "core/host.h"
#include "core/ppu/palette.h"
#include "core/ppu/video.h"
#include "core/state/movie.h"
#include "tests/support/fixture.h"

class VideoTest : public ::testing::Test {
 protected:
  GameInfo game{};
  GameInfo* saved_game = nullptr;

  void SetUp() override {
    TestHostInstall();
    TestHostClear();
    ASSERT_TRUE(VideoInitialize());
    PaletteInitialize();
    saved_game = game_info;
    game.type = GameType::Cartridge;
    game.video_system = VideoSystem::Ntsc;
    game_info = &game;
    pal_active = 0;
    emu_frame_control.pause_state = 0;
    emu_lag.counter = 0;
    emu_lag.flag = false;
    emu_settings.first_line = 8;
    emu_settings.last_line = 231;
    movie_mode = MovieMode::Inactive;
    host_input_aids = false;
    video_sources = VideoOverlaySources{};
    video_settings = VideoSettings{false, false, true, 0};
    VideoClearMessage();
    video_state.snapshot_requested = false;
    palette_state.vs_index = 0;
    palette_state.game_loaded = false;
    PaletteSetCustom(nullptr);
    PaletteSetNtsc(false, NtscTintDefault, NtscHueDefault);
    // Zeroed before the final PaletteReset so that no emphasis from an earlier test is applied
    // again, and a first value of 1-7 counts as a change.
    palette_state.last_emphasis = 0;
    PaletteReset();
  }

  void TearDown() override {
    game_info = saved_game;
    video_sources = VideoOverlaySources{};
    HostSetDriver(nullptr);
  }

  void Fill(uint8_t value) { memset(XBuf, value, VideoPictureSize); }
  uint8_t& Pixel(int line, int column) { return XBuf[256 * line + column]; }
};
