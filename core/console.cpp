// The console's shared state and the pause and frame-advance switches.
#include "core/console.h"

// Holds the globals the core's layers share; the functions only set or test fields of
// emu_frame_control, which EmuFrame then acts on.
GameInfo* game_info;
EmuSettings emu_settings;
uint8_t pal_active;
uint8_t dendy_active;
int post_render_lines = 1;
int scanlines_per_frame = 262;
uint64_t cpu_timestamp_base;
EmuFrameControl emu_frame_control;
EmuLag emu_lag;
int genie_stage;
bool battery_loading_disabled;
uint8_t* RAM;
uint8_t* GameMemBlock;

int EmuTogglePause() {
  // The mask also drops PauseStateStep, so 0 and 2 become 1, while 1 and 3 become 0.
  emu_frame_control.pause_state = (~emu_frame_control.pause_state) & PauseStatePaused;
  return emu_frame_control.pause_state;
}
void EmuSetPauseState(int state) { emu_frame_control.pause_state = static_cast<uint8_t>(state); }
bool EmuIsPaused() { return emu_frame_control.pause_state & PauseStatePaused; }
bool EmuIsStepping() { return emu_frame_control.pause_state & PauseStateStep; }

void EmuFrameAdvanceBegin() {
  emu_frame_control.advance_requested = true;
  // Each new request restarts the wait before steps repeat.
  emu_frame_control.advance_delay = 0;
}
void EmuFrameAdvanceEnd() { emu_frame_control.advance_requested = false; }
