// The life of a loaded game and the frame loop.
#include "core/emu.h"
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include "core/boards/fds.h"
#include "core/boards/nsf.h"
#include "core/boards/unif.h"
#include "core/boards/vs.h"
#include "core/bus.h"
#include "core/cheats/cheat.h"
#include "core/cpu.h"
#include "core/exact/exact.h"
#include "core/files/file.h"
#include "core/files/names.h"
#include "core/host.h"
#include "core/ines.h"
#include "core/input/input.h"
#include "core/lua/lua.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/shm.h"
#include "core/sound/apu.h"
#include "core/state/movie.h"
#include "core/state/state.h"

// What the life cycle keeps for itself: the shared blocks behind RAM and
// GameMemBlock, and whether a frame is under way (the action rules).
struct EmuLifecycle {
  // These blocks own the memory. RAM and GameMemBlock only point into them, from EmuInitialize
  // until EmuShutdown releases the blocks and nulls both pointers.
  ShmBlock ram_block, game_mem_block;
  // True only around the PpuFrame call in EmuFrame; EmuIsActionAllowed reads it to refuse opening
  // or closing a game.
  bool frame_under_way;
};
static EmuLifecycle emu_lifecycle;

// ---- Initialisation ------------------------------------------------------

bool EmuInitialize() {
  // The program hooks of the subsystems, here rather than in constructors
  // of static objects, so that the order is seen and nothing runs before main.
  lifecycle_hooks = LifecycleHooks{EmuPower, EmuReset, EmuSetVideoSystem};
  InputInstallHooks();
  StateInstallHooks();
  MovieInstallHooks();
  CheatInstallHooks();
  LuaInstallHooks();
  srand(static_cast<unsigned>(time(nullptr)));
  if (!VideoInitialize()) return false;
  if (!ShmAcquire(&emu_lifecycle.ram_block, "zorv.RAM", 2048) ||
      !ShmAcquire(&emu_lifecycle.game_mem_block, "zorv.GameMemBlock", 131072)) {
    EmuPrintError("Error allocating memory!");
    return false;
  }
  RAM = emu_lifecycle.ram_block.data;
  GameMemBlock = emu_lifecycle.game_mem_block.data;
  memset(&emu_settings, 0, sizeof emu_settings);
  emu_settings.sound_volume = 100;
  emu_settings.user_last_line[0] = 239;
  emu_settings.user_last_line[1] = 239;
  emu_settings.last_line = 239;
  PpuInitialize();
  CpuInitialize();
  ApuInitialize();
  PaletteInitialize();
  NsfInstall();
  FdsInstall();
  VsInstall();
  return true;
}

void EmuShutdown() {
  // The plugins go first, while RAM and GameMemBlock still point at live memory.
  if (emu_plugins.script_shutdown) emu_plugins.script_shutdown();
  if (emu_plugins.genie_free) emu_plugins.genie_free();
  ShmRelease(&emu_lifecycle.ram_block);
  ShmRelease(&emu_lifecycle.game_mem_block);
  RAM = nullptr;
  GameMemBlock = nullptr;
  PaletteShutdown();
  VideoShutdown();
}

// ---- Video system --------------------------------------------------------

void EmuResetVideoSystem() {
  if (!game_info) return;
  // NTSC is the fallback. A game that names PAL or Dendy overrides the user's setting, which
  // counts only for UserChoice.
  int w = VideoNtsc;
  if (game_info->video_system == VideoSystem::Pal) w = VideoPal;
  else if (game_info->video_system == VideoSystem::Dendy) w = VideoDendy;
  else if (game_info->video_system == VideoSystem::UserChoice) w = emu_settings.pal;
  pal_active = w == VideoPal ? 1 : 0;
  dendy_active = w == VideoDendy ? 1 : 0;
  // PAL and Dendy share index 1 of the user line ranges and the 312-line frame; they differ in
  // post_render_lines. NTSC gives 262 and 1, PAL 312 and 1, Dendy 312 and 51.
  const int fifty = (pal_active | dendy_active) ? 1 : 0;
  scanlines_per_frame = fifty ? 312 : 262;
  post_render_lines = dendy_active ? 51 : 1;
  emu_settings.first_line = emu_settings.user_first_line[fifty];
  emu_settings.last_line = emu_settings.user_last_line[fifty];
  ApuSetSoundVariables();
}

void EmuSetVideoSystem(int system) {
  // The choice is stored even with no game loaded, and the next load picks it up through
  // EmuResetVideoSystem.
  emu_settings.pal = system == VideoDendy ? VideoDendy : system ? VideoPal : VideoNtsc;
  if (!game_info) return;
  EmuResetVideoSystem();
  PaletteReset();
  HostVideoChanged();
}

int EmuGetVideoSystem(int* first_line, int* last_line) {
  if (first_line) *first_line = emu_settings.first_line;
  if (last_line) *last_line = emu_settings.last_line;
  // pal_active is 0 or 1 and doubles as the result, which relies on VideoNtsc being 0 and VideoPal
  // being 1.
  return dendy_active ? static_cast<int>(VideoDendy) : pal_active;
}

void EmuSetRenderedLines(int ntsc_first, int ntsc_last, int pal_first, int pal_last) {
  emu_settings.user_first_line[0] = ntsc_first;
  emu_settings.user_last_line[0] = ntsc_last;
  emu_settings.user_first_line[1] = pal_first;
  emu_settings.user_last_line[1] = pal_last;
  // The range in use is refreshed at once, so a change needs no EmuResetVideoSystem call.
  emu_settings.first_line = emu_settings.user_first_line[(pal_active | dendy_active) ? 1 : 0];
  emu_settings.last_line = emu_settings.user_last_line[(pal_active | dendy_active) ? 1 : 0];
}

// Frames per second scaled by 2^24: 838977920 / 16777216 is about 50.007, and 1008307711 /
// 16777216 about 60.0998.
uint32_t EmuGetDesiredFps() { return (pal_active | dendy_active) ? 838977920u : 1008307711u; }

// ---- Loading and closing -------------------------------------------------

static char* CopyText(const std::string& s) {
  // Uses malloc because FreeGameInfo releases these strings with free. The extra byte holds the
  // terminator; a failed allocation gives null.
  char* p = static_cast<char*>(malloc(s.size() + 1));
  if (p) memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Strings that were not set are null, which free accepts. Clearing game_info makes a second call
// harmless and is how the other functions tell that no game is loaded.
static void FreeGameInfo() {
  if (!game_info) return;
  free(game_info->name);
  free(game_info->filename);
  free(game_info->archive_filename);
  free(game_info);
  game_info = nullptr;
}

static void EmuResetLoadedState() {
  EmuCloseGame();
  emu_frame_control.pause_state = 0;
  // EmuCloseGame returns early when no game is loaded, without clearing the hooks, so they are
  // cleared here for that case as well.
  EmuClearGameHooks();
  pal_active &= 1;
  dendy_active &= 1;
  PaletteClearBuiltinSelector();
}

// Takes over the file and closes it on each path out. The old game is closed before the new image
// is examined, so a null result leaves no game loaded.
static GameInfo* EmuLoadOpenedFile(GameFile* file, const char* path) {
  // The loaded game closes (writing its battery save) under its own name
  // before the new file's name becomes the base of every derived name.
  EmuResetLoadedState();
  EmuSetGameFileBase(file->filename.c_str());
  // The ring's states belong to the previous game and must not be offered for the new one.
  for (bool& v : autosave_ring.valid) v = false;

  // Zeroed memory matters: FreeGameInfo may run after a refusal, when some of the strings have not
  // been set.
  game_info = static_cast<GameInfo*>(calloc(1, sizeof(GameInfo)));
  if (!game_info) {
    GameFileClose(file);
    EmuPrintError("Error allocating memory!");
    return nullptr;
  }
  game_info->filename = CopyText(file->filename);
  if (!file->archive_filename.empty()) game_info->archive_filename = CopyText(file->archive_filename);
  game_info->archive_count = file->archive_count;
  // Defaults for whatever the accepting loader leaves alone. They are in place before the loaders
  // run, so they cannot overwrite a loader's choice.
  game_info->type = GameType::Cartridge;
  game_info->video_system = VideoSystem::UserChoice;
  game_info->input[0] = game_info->input[1] = -1;
  game_info->expansion_input = -1;
  game_info->cart_special = 0;

  // Tried in this order, and the first to accept wins. The two emu_loaders entries may be null and
  // are then skipped.
  const GameLoader loaders[] = {InesLoad, emu_loaders.nsf, UnifLoad, emu_loaders.fds};
  bool accepted = false;
  int errors_before = EmuErrorCount();
  for (GameLoader loader : loaders) {
    if (!loader) continue;
    // A loader that refused may have moved the read position, so each one starts from the
    // beginning.
    GameFileSeek(file, 0, SeekSet);
    if (loader(file, path)) {
      accepted = true;
      break;
    }
  }
  // A copy, because the messages below need the name after the file is closed.
  std::string file_name = file->full_filename.empty() ? file->filename : file->full_filename;
  GameFileClose(file);
  if (!accepted) {
    // A loader that recognised the image has said why it refused it.
    const char* reason = EmuErrorCount() != errors_before
                             ? "the image was refused (see the message before this one)"
                             : "it is not an iNES, NSF, UNIF or Famicom Disk System image";
    EmuPrintError("An error occurred while loading the file.\n\n%s: %s", file_name.c_str(), reason);
    FreeGameInfo();
    return nullptr;
  }

  // The order matters: the video system is settled from what the loader stored before the units
  // power up, and the genie is loaded first because EmuPower calls its power hook. Cheats load
  // after EmuPower, which resets the cheat map.
  EmuResetVideoSystem();
  if (game_info->type != GameType::Nsf && emu_settings.game_genie && emu_plugins.genie_load)
    emu_plugins.genie_load();
  EmuPower();
  if (game_info->type != GameType::Nsf) PaletteLoadGameFile();
  PaletteReset();
  VideoClearMessage();
  if (game_info->type != GameType::Nsf && emu_plugins.cheats_load) emu_plugins.cheats_load();
  return game_info;
}

GameInfo* EmuLoadGame(const char* path) {
  EmuPrintf("Loading %s...\n\n", path);
  static const char* const extensions[] = {"nes", "fds", nullptr};
  GameFile* file = GameFileOpen(path, "rb", extensions, -1);
  // Null can come back without a message, when the opener gives no failure text.
  if (!file) {
    // Nothing has changed: a loaded game stays loaded.
    if (*GameFileOpenFailure())
      EmuPrintError("An error occurred while loading the file.\n\n%s: %s", path, GameFileOpenFailure());
    return nullptr;
  }
  return EmuLoadOpenedFile(file, path);
}

GameInfo* EmuLoadGameFromMemory(const uint8_t* data, uint32_t size, const char* name) {
  EmuPrintf("Loading %s...\n\n", name);
  GameFile* file = GameFileFromMemory(data, size, name);
  if (!file) return nullptr;
  return EmuLoadOpenedFile(file, name);
}

GameInfo* EmuLoadDemoGame() {
  size_t size = 0;
  const uint8_t* data = EmuDemoCartridge(&size);
  return EmuLoadGameFromMemory(data, static_cast<uint32_t>(size), "zorven-demo.nes");
}

bool EmuCloseGame() {
  if (!game_info) return true;
  // The replace failures are compared before and after, so an earlier failure does not count
  // against this close. With 3 before and 4 after, the result is false even if MovieStop
  // succeeded.
  unsigned failures_before = EmuReplaceFailures();
  if (emu_plugins.network_active && emu_plugins.network_active()) HostNetworkClose();
  free(game_info->name);
  // Nulled because FreeGameInfo frees the same field at the end.
  game_info->name = nullptr;
  if (game_info->type != GameType::Nsf && emu_plugins.cheats_save) emu_plugins.cheats_save();
  // The Close event must go out before the next line removes its handler.
  if (game_hooks.event) game_hooks.event(GameEvent::Close);
  EmuClearGameHooks();
  bool saved = MovieStop();
  MovieForgetLast();
  StateResetExtra();
  if (XBuf) memset(XBuf, 0, 65536);
  genie_stage = 0;
  if (emu_plugins.genie_close) emu_plugins.genie_close();
  BusShadowEnd();
  chr_pages_active = chr_pages;
  // Last, because the steps above still read game_info.
  FreeGameInfo();
  return saved && EmuReplaceFailures() == failures_before;
}

// ---- Power and reset -----------------------------------------------------

static void RecordMovieCommand(uint8_t command) {
  // Only a recording takes the command; a power or reset during playback adds nothing to the
  // movie.
  if (MovieGetMode() == MovieMode::Recording) MovieAddCommand(command);
}

void EmuPower() {
  RecordMovieCommand(MovieCmdPower);
  if (!game_info) return;
  // ExactPowerBegin and ExactPowerEnd bracket the power-up of the units, so a new unit's step
  // belongs between them.
  ExactPowerBegin();
  if (emu_plugins.cheat_map_reset) emu_plugins.cheat_map_reset();
  if (emu_plugins.genie_power) emu_plugins.genie_power();
  // Repeats every eight bytes: addresses 0 to 3 hold $00, 4 to 7 hold $FF, 8 to 11 hold $00 again.
  for (int i = 0; i < 2048; i++) RAM[i] = (i & 4) ? 0xFF : 0x00;
  // The whole address space falls back to open bus first, which drops handlers left from before;
  // RAM and its mirrors then go on top. The game's Power event comes later, so handlers it
  // installs are not overwritten by these.
  BusSetReader(0x0000, 0xFFFF, BusOpenBusRead);
  BusSetWriter(0x0000, 0xFFFF, BusIgnoreWrite);
  BusSetReader(0x0000, 0x07FF, BusRamRead);
  BusSetWriter(0x0000, 0x07FF, BusRamWrite);
  BusSetReader(0x0800, 0x1FFF, BusRamMirrorRead);
  BusSetWriter(0x0800, 0x1FFF, BusRamMirrorWrite);
  InputPower();
  ApuPower();
  PpuPower();
  if (game_hooks.event) game_hooks.event(GameEvent::Power);
  if (game_info->type == GameType::VsSystem && emu_plugins.vs_power) emu_plugins.vs_power();
  if (battery_loading_disabled && game_hooks.event) game_hooks.event(GameEvent::ClearSave);
  cpu_timestamp_base = 0;
  emu_lag.counter = 0;
  CpuPower();
  ExactPowerEnd();
  if (emu_plugins.cheats_power) emu_plugins.cheats_power();
  if (XBackBuf) memset(XBackBuf, 0, 65536);
}

// Unlike EmuPower, this neither refills RAM nor rebuilds the bus tables, so memory contents and
// installed handlers carry over.
void EmuReset() {
  RecordMovieCommand(MovieCmdReset);
  if (!game_info) return;
  if (game_hooks.event) game_hooks.event(GameEvent::Reset);
  ApuReset();
  PpuReset();
  CpuReset();
  ExactReset();
  if (XBackBuf) memset(XBackBuf, 0, 65536);
}

// ---- Action rules --------------------------------------------------------

bool EmuIsActionAllowed(UiAction action) {
  bool loaded = game_info != nullptr;
  MovieMode mode = MovieGetMode();
  bool tas = mode == MovieMode::TasEditor;
  switch (action) {
    case UiAction::StopAvi: return emu_plugins.avi_recording && emu_plugins.avi_recording();
    case UiAction::SaveState:
    case UiAction::LoadState:
    case UiAction::RecordMovie:
    case UiAction::PlayMovie: return loaded && !tas;
    case UiAction::StopMovie: return mode == MovieMode::Recording || mode == MovieMode::Playing;
    // Not while a frame is under way: the debugger may hold the CPU inside
    // it, and the game's memory must outlive that frame.
    case UiAction::OpenGame:
    case UiAction::CloseGame: return !tas && !emu_lifecycle.frame_under_way;
    case UiAction::TasEditor: return loaded;
    case UiAction::Reset: return loaded && mode != MovieMode::Playing && !tas;
    // Stricter than it looks beside Reset: the mode must be one of these two, whereas Reset only
    // rules out playback and the TAS editor.
    case UiAction::Power: return loaded && (mode == MovieMode::Recording || mode == MovieMode::Inactive);
  }
  // Reached only by a value outside the enum, since each action has a case above.
  return false;
}

// ---- The frame -----------------------------------------------------------

static void HandOut(uint8_t** frame, int32_t** samples, int32_t* count, int32_t n) {
  // Each out pointer is optional, and the caller receives the core's own buffers, not copies.
  if (frame) *frame = XBuf;
  if (samples) *samples = ApuSoundBuffer();
  if (count) *count = n;
}

void EmuFrame(uint8_t** frame, int32_t** samples, int32_t* sample_count) {
  EmuFrameControl& fc = emu_frame_control;
  fc.just_advanced = false;
  // Works like key repeat. The first call steps and sets the delay to 1, the next nine raise it to
  // 10 without asking for a step, and from the eleventh on each call steps.
  if (fc.advance_requested) {
    if (fc.advance_delay == 0) {
      fc.pause_state = PauseStatePaused | PauseStateStep;
      fc.advance_delay = 1;
    } else if (fc.advance_delay < 10) {
      fc.advance_delay++;
    } else {
      fc.pause_state = PauseStatePaused | PauseStateStep;
    }
  }
  if (fc.pause_state & PauseStateStep) {
    // Only the paused bit goes, so this frame runs; the step bit stays to bring the pause back
    // afterwards.
    fc.pause_state &= static_cast<uint8_t>(~PauseStatePaused);
  } else if (fc.pause_state & PauseStatePaused) {
    // While paused, no emulation runs: the picture is restored from XBackBuf and finished again,
    // with zero samples.
    memcpy(XBuf, XBackBuf, 65536);
    VideoFinishFrame();
    HandOut(frame, samples, sample_count, 0);
    return;
  }

  EmuAutoFireTick();
  EmuAutoSaveTick();
  if (emu_plugins.script_frame) emu_plugins.script_frame();
  InputUpdateFrame();
  // The frame is presumed lagged; the flag must be cleared during the steps below for it not to
  // count as lag.
  emu_lag.flag = true;
  if (genie_stage != 1 && emu_plugins.cheats_apply) emu_plugins.cheats_apply();
  emu_lifecycle.frame_under_way = true;
  PpuFrame();
  emu_lifecycle.frame_under_way = false;
  if (ToolFrameEndHook) ToolFrameEndHook();
  int32_t* buffer = nullptr;
  int32_t count = ApuFlushFrame(&buffer);
  if (emu_plugins.cheat_window_open && emu_plugins.cheat_window_open()) HostCheatSearchFrame();
  // Base plus timestamp stays continuous across frames: 1000 + 29780 becomes 30780 + 0. Adding
  // must come before the zeroing.
  cpu_timestamp_base += cpu_timestamp;
  cpu_timestamp = 0;
  HandOut(frame, samples, sample_count, count);
  // Replaces the pointer HandOut stored with the one ApuFlushFrame returned alongside count.
  if (samples) *samples = buffer;

  const HostDriver* host = HostGetDriver();
  bool lag_skip = host && host->frame_advance_lag_skip;
  // With lag skipping on, a lagged frame leaves the step bit set, so the next call runs another
  // frame, until one without lag ends the step.
  if ((!lag_skip || !emu_lag.flag) && (fc.pause_state & PauseStateStep)) {
    fc.pause_state = PauseStatePaused;
    // Only the count is zeroed; the sample pointer stays as handed out.
    if (host && (host->sound_options & 0x10) && sample_count) *sample_count = 0;
    fc.just_advanced = true;
  }
  if (MovieGetMode() == MovieMode::TasEditor && emu_plugins.tas_snapshot) emu_plugins.tas_snapshot();
  if (emu_plugins.rewind_frame) emu_plugins.rewind_frame();
  if (emu_lag.flag) {
    emu_lag.counter++;
    emu_lag.just_lagged = true;
  } else {
    emu_lag.just_lagged = false;
  }
}
