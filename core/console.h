#pragma once
// The console's shared state, read by every layer of the core: the loaded
// game's description and settings, the timing of the running video system,
// the console's memory, and the frame loop's pause and lag state. The life
// cycle (core/emu.h) sets most of it; the units below it only read it, or
// change the few fields they own (a pad read clears the lag flag).
#include <cstdint>

enum class GameType : int { Cartridge = 0, VsSystem = 1, DiskSystem = 2, Nsf = 3 };
enum class VideoSystem : int { Ntsc = 0, Pal = 1, UserChoice = 2, Dendy = 3 };
// Video systems of EmuSettings.pal and EmuSetVideoSystem: the Dendy runs
// 312 lines like PAL but its CPU at the PAL master clock / 15 (three dots a
// cycle, as on NTSC), with the VBlank 51 lines after the picture.
enum : int { VideoNtsc = 0, VideoPal = 1, VideoDendy = 2 };

struct GameInfo {
  char* name;                // title carried by the image, or null
  int mapper_number;
  GameType type;
  VideoSystem video_system;
  int input[2];              // wanted devices in ports 1 and 2, -1 = none
  int expansion_input;       // wanted expansion-port device, -1 = none
  int cart_special;
  uint8_t md5[16];
  char* filename;
  char* archive_filename;    // null when not from an archive
  int archive_count;
};

struct EmuSettings {
  int pal;  // VideoNtsc, VideoPal or VideoDendy
  int sound_volume;
  bool game_genie;
  int first_line, last_line;
  int user_first_line[2];
  int user_last_line[2];
  int sound_rate, sound_quality, lowpass;
};

enum : uint8_t { PauseStatePaused = 1, PauseStateStep = 2 };

extern GameInfo* game_info;     // null when no game is loaded
extern EmuSettings emu_settings;
extern uint8_t pal_active;    // PAL timing (15 master units a dot)
extern uint8_t dendy_active;  // Dendy timing (NTSC units, 312 lines)
extern int scanlines_per_frame;
extern int post_render_lines;  // lines between the picture and VBlank: 1, or 51 on the Dendy
extern uint64_t cpu_timestamp_base;
extern int genie_stage;
extern bool battery_loading_disabled;
extern uint8_t* RAM;            // 2048 bytes
extern uint8_t* GameMemBlock;   // 131072 bytes

// Pause and frame advance, as EmuFrame sees them.
struct EmuFrameControl {
  uint8_t pause_state;        // PauseStatePaused | PauseStateStep
  bool advance_requested;     // between EmuFrameAdvanceBegin and End
  int advance_delay;          // frames since the request; steps repeat after 10
  bool just_advanced;         // the last EmuFrame ended a frame-advance step
};
extern EmuFrameControl emu_frame_control;

// Lag: a frame in which the game read no controller.
struct EmuLag {
  bool flag;                  // set at each frame's start, cleared by a pad read
  bool just_lagged;           // the last frame lagged
  uint32_t counter;           // lagged frames since power (saved in states)
};
extern EmuLag emu_lag;

int EmuTogglePause();
void EmuSetPauseState(int state);
bool EmuIsPaused();
bool EmuIsStepping();
void EmuFrameAdvanceBegin();
void EmuFrameAdvanceEnd();
