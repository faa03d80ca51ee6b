#pragma once
// Life of a loaded game and the frame loop.
#include <cstdint>
#include <cstdio>
#include "core/hooks.h"

struct GameFile;

enum class GameType : int { Cartridge = 0, VsSystem = 1, DiskSystem = 2, Nsf = 3 };
enum class VideoSystem : int { Ntsc = 0, Pal = 1, UserChoice = 2, Dendy = 3 };
// Video systems of EmuSettings.pal and EmuSetVideoSystem: the Dendy runs
// 312 lines like PAL but its CPU at the PAL master clock / 15 (three dots a
// cycle, as on NTSC), with the VBlank 51 lines after the picture.
enum : int { VideoNtsc = 0, VideoPal = 1, VideoDendy = 2 };
enum class UiAction : int {
  StopAvi = 0, SaveState, LoadState, StopMovie, RecordMovie, PlayMovie,
  OpenGame, CloseGame, TasEditor, Reset, Power
};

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

// Autofire: the on/off pattern and where the phase stands.
struct EmuAutofire {
  int pattern[8];             // 1 = pressed, for phases 0..length-1
  int length, on, off;        // length = on + off within 2..8
  int offset;                 // 0..8, added to the phase
  int counter;                // frames that read the pads, modulo 840
  int state;                  // this frame's phase value (0 or 1)
};
extern EmuAutofire emu_autofire;

// The auto-save ring writes and reads its files through save and load
// (installed by save states; null: the ring keeps nothing).
struct AutoSaveRing {
  bool enabled;
  int counter;
  int index;
  bool valid[4];
  bool (*save)(int index);
  bool (*load)(int index);
};
extern AutoSaveRing autosave_ring;

// Program hooks of the optional subsystems that plug into the frame loop and
// the lifecycle. Each is null until its owner installs it (scripting, cheats,
// Game Genie, TAS editor, network play, AVI recording).
struct EmuPlugins {
  void (*script_frame)();                // resume a script waiting for the frame
  void (*script_shutdown)();
  void (*cheats_apply)();                // periodic cheats, once per frame
  void (*cheats_power)();
  void (*cheats_load)();                 // game's cheat file at load
  void (*cheats_save)();                 // at close
  bool (*cheat_window_open)();
  void (*cheat_map_reset)();             // cheat-visible memory map at power
  bool (*genie_load)();                  // Game Genie ROM at load
  void (*genie_power)();
  void (*genie_close)();
  void (*genie_free)();
  bool (*network_active)();
  void (*tas_snapshot)();                // TAS editor per-frame snapshot
  bool (*avi_recording)();
  void (*vs_power)();                    // VS System power
  void (*rewind_frame)();                // rewind ring, after each emulated frame
};
extern EmuPlugins emu_plugins;

// A loader takes an opened file and the path it was opened from; it returns
// true when it accepted the image (and then installed game_hooks.event).
typedef bool (*GameLoader)(GameFile* file, const char* path);
// The loaders installed by their owners (the iNES and UNIF loaders are
// built in); a null or refusing loader means the format is not read.
struct EmuLoaders {
  GameLoader nsf;
  GameLoader fds;
};
extern EmuLoaders emu_loaders;

bool EmuInitialize();
void EmuShutdown();
GameInfo* EmuLoadGame(const char* path);
// Loads an image already held in memory, under the given display name; used
// for the built-in demo cartridge and by tests.
GameInfo* EmuLoadGameFromMemory(const uint8_t* data, uint32_t size, const char* name);
GameInfo* EmuLoadDemoGame();
const uint8_t* EmuDemoCartridge(size_t* size);
// Closes the loaded game, writing what it keeps (battery save, cheats, a
// movie being recorded). False when one of those files could not be saved.
bool EmuCloseGame();
void EmuFrame(uint8_t** frame, int32_t** samples, int32_t* sample_count);
void EmuPower();
void EmuReset();
void EmuResetVideoSystem();
// VideoNtsc, VideoPal or VideoDendy (any other non-zero value is PAL).
void EmuSetVideoSystem(int system);
// The running system (VideoNtsc, VideoPal, VideoDendy); the Dendy's
// 50 Hz lines use the PAL line range.
int EmuGetVideoSystem(int* first_line, int* last_line);
void EmuSetRenderedLines(int ntsc_first, int ntsc_last, int pal_first, int pal_last);
uint32_t EmuGetDesiredFps();
int EmuTogglePause();
void EmuSetPauseState(int state);
bool EmuIsPaused();
bool EmuIsStepping();
void EmuFrameAdvanceBegin();
void EmuFrameAdvanceEnd();
void EmuSetAutoFirePattern(int on, int off);
void EmuSetAutoFireOffset(int offset);
void EmuAutoFireTick();
void EmuAutoSaveTick();
void EmuRewindToAutoSave();
bool EmuIsActionAllowed(UiAction action);
void EmuPrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EmuPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
FILE* EmuOpenFile(const char* path, const char* mode);
// Opens a regular file for reading; anything else (a pipe that would wait
// for a writer, a device that never ends, a directory) gives null.
FILE* EmuOpenRegularFile(const char* path);
// The path names something that exists but is not a regular file.
bool EmuIsIrregularFile(const char* path);
// Replaces the file at path only with a complete new one: `write` fills a
// temporary file beside it (through EmuOpenFile), which is flushed, synced
// and renamed over path; on any failure the temporary file is removed and
// the old file stays as it was.
bool EmuReplaceFile(const char* path, bool (*write)(FILE* fp, void* context), void* context);
bool EmuReplaceFileWithBytes(const char* path, const void* data, size_t size);
// The same replacement spread over time, for a file that grows while the
// program runs (a movie being recorded). EmuReplaceBegin opens the temporary
// file beside path ("<path>.tmp"), empty; the caller writes and flushes it as
// it goes, so that it stays readable if the program dies. EmuReplaceCommit
// flushes, syncs and closes it and renames it over path; when that fails the
// temporary file is kept (it holds the user's work) and false is returned.
// EmuReplaceAbandon closes it and, with discard, removes it.
FILE* EmuReplaceBegin(const char* path);
bool EmuReplaceCommit(const char* path, FILE* fp);
void EmuReplaceAbandon(const char* path, FILE* fp, bool discard);
// "<path>.tmp": where EmuReplaceFile and EmuReplaceBegin write.
void EmuReplaceTempName(const char* path, char* out, size_t size);
// How many replacements have failed since the program started; a caller
// compares two readings to learn whether its saves went through.
unsigned EmuReplaceFailures();
