#pragma once
// Every function-pointer hook the core calls, sorted by who installs it and
// when it goes away. There are three lifetimes:
//
// 1. Game hooks: the GameHooks record game_hooks, filled by the loaded
//    game's loader and board, never by a tool. The lifecycle:
//      - EmuClearGameHooks() empties the whole record with one assignment
//        (after running the sound's kill slot) when a game closes
//        (EmuCloseGame, after the board saw GameEvent::Close) and again
//        before the loaders are offered a new image (EmuLoadGame*).
//      - A loader and its board fill the slots they use once, in the
//        board's init or power routine, and leave them as they are while the
//        game runs: a board that turns a feature on and off (a counter
//        that can be disabled, a mode that watches the PPU bus) keeps its
//        hook installed and tests its own enable flag inside the hook. A
//        board never clears a slot, its own or another's.
//      - Tests that set up boards by hand call EmuClearGameHooks() in their
//        set-up and tear-down; tests/boards check that the record is the
//        same after a minute of play on every board of the catalogue.
//    Besides the record, EmuClearGameHooks() resets the PPU's two MMC5
//    switches (mmc5_ppu.special_mode, mmc5_ppu.last_chr_set), which are the MMC5's
//    state rather than hooks.
//
// 2. Tool hooks: installed while a tool is open (debugger, code/data logger,
//    trace logger, memory watch, PPU and name-table viewers, scripts).
//    Each tool keeps one ToolHooks record with the slots it wants and calls
//    ToolHooksInstall(&its_record) when it opens and
//    ToolHooksRemove(&its_record) when it closes. Several tools may fill
//    the same slot: the core then calls each of them, in the order they
//    were installed. Game loads and closes leave tool hooks alone. The globals
//    below (CpuBreakpointHook, ...) are what the hot loops test: a single
//    null check each, as fast as a plain pointer; only ToolHooksInstall and
//    ToolHooksRemove assign them.
//
// 3. Program hooks: installed once at start-up and kept across games; the
//    core's own subsystems install theirs in the explicit calls at the head
//    of EmuInitialize (never from constructors of static objects), the host
//    and the runner theirs after it: emu_plugins
//    (the cheat and Game Genie slots are filled by core/cheats/cheat.cpp,
//    cheat_window_open by the desktop program's cheat window, tas_snapshot
//    by the TAS editor when it engages: it runs only in the TAS editor's
//    movie mode), emu_loaders and lifecycle_hooks (below),
//    autosave_ring.save/load (core/state/autosave.h), the video overlay
//    providers (core/ppu/video.h), ines_hooks (core/ines.h), movie_hooks
//    (core/state/movie.h), avi_audio_sink (core/sound/wavlog.h), input_hooks
//    (the device factories, the script's pad override, the network exchange:
//    core/input/input.h), lua_host and lua_memory_pages (core/lua/lua.h),
//    lua_taseditor (filled by the TAS editor while it is engaged, cleared
//    when it disengages). InputScanlineHook (below) belongs to the input
//    layer, which sets it from the plugged devices whenever they change.
//    lifecycle_hooks is how the units below the life cycle ask it for power,
//    reset or a video system without including core/emu.h.
#include <cstdint>

// ---- Game hooks ----------------------------------------------------------

enum class GameEvent : int { Reset = 1, Power = 2, Close = 3, ClearSave = 4 };
typedef void (*GameEventHandler)(GameEvent event);

// Expansion sound of a board. Each slot may be null. Positions at the high
// qualities are CPU cycles into apu_sound.high (now = cpu_timestamp +
// apu_sound.offset); at low quality they are sub-steps, 16 per output sample,
// into apu_sound.low (see ApuSubStep).
struct ExpansionSound {
  // Low quality, at the frame's end: render up to the end, then set every
  // channel's mark to frac (the sub-steps of the partly filled sample).
  void (*render_low)(int32_t frac);
  // High qualities, after resampling and before the volume stage: add the
  // chip's samples, computed at the output rate, into the output buffer.
  void (*render_final)(int32_t* output, int32_t count);
  // High qualities, at the frame's end: render every channel up to now.
  void (*render_high)();
  // High qualities, after the carry-over was moved: set every mark to carry.
  void (*sync_high)(int32_t carry);
  // The sound variables changed: recompute and choose renderers.
  void (*rate_changed)();
  // The game closes (called by EmuClearGameHooks before it zeroes the record).
  void (*kill)();
};

// The hooks of the loaded game, in one record: the core clears it with one
// assignment (EmuClearGameHooks) when a game closes and before the loaders
// are offered an image; a board fills its slots once, at init or power.
struct GameHooks {
  // Reset, power, close and clear-save events of the loaded game.
  GameEventHandler event = nullptr;

  // Called once per instruction with the cycles since the last call.
  void (*cpu_cycle)(int cycles) = nullptr;

  // Once per line, when the line's sprite fetches begin (line counters).
  void (*scanline)() = nullptr;
  // Once per line, at its end.
  void (*scanline_end)() = nullptr;
  // Every PPU address the picture processor puts on its bus (A12 watchers).
  void (*ppu_address)(uint32_t address) = nullptr;
  // Set beside a ppu_address that, while rendering is on, only keeps the last
  // address it saw: the classic renderer then calls this once per drawing
  // pass and per sprite search with the last address of its fetches instead
  // of calling ppu_address for each of them.
  void (*ppu_address_rendering)(uint32_t last_address) = nullptr;
  // Take over PPU memory reads and writes (null: the ordinary pages).
  uint8_t (*ppu_read)(uint32_t address) = nullptr;
  void (*ppu_write)(uint32_t address, uint8_t value) = nullptr;
  // NSF player's frame step at VBlank; returns true when the NMI is to be raised.
  bool (*nsf_frame)() = nullptr;
  // MMC5 line step and frame reset.
  void (*mmc5_line_step)() = nullptr;
  void (*mmc5_frame_reset)() = nullptr;
  // MMC5 special mode: the board may take over a background tile fetch
  // (extended attributes, split screen). tile is 0..33 counted from the line's
  // leftmost, partly visible tile; vram is the VRAM address the ordinary fetch
  // would use. Returns true when it filled the two pattern bytes and the
  // 2-bit palette number.
  bool (*mmc5_tile_fetch)(int tile, uint32_t vram, uint8_t* low, uint8_t* high, uint8_t* palette) = nullptr;
  // MMC5 extended attributes (ExRAM mode 1), for the name-table viewer: the
  // ExRAM byte of name-table offset `offset` (0..959) and the 16 pattern bytes
  // of tile number `tile` in the 4 KiB CHR bank that byte names. Null unless
  // extended attributes are on; false when the board has no CHR ROM to read.
  bool (*mmc5_extended_tile)(uint32_t offset, uint8_t tile, uint8_t* ex_byte, uint8_t* pattern) = nullptr;

  // Old-style mappers: reset, and after a state was restored.
  void (*mapper_reset)() = nullptr;
  void (*mapper_restore)(int version) = nullptr;
  // MMC1 variants replacing the CHR or PRG mapping (null = the plain board).
  void (*mmc1_chr)(uint32_t address, uint32_t bank) = nullptr;
  void (*mmc1_prg)(uint32_t address, uint32_t bank) = nullptr;

  // After a save state was read (the board rebuilds its mapping).
  void (*state_restore)(int version) = nullptr;
  // Around a save: the board copies wide values into its fields and back.
  void (*state_pre_save)() = nullptr;
  void (*state_post_save)() = nullptr;

  // Expansion sound of the board (ExpansionSound above).
  ExpansionSound sound = {};
};
extern GameHooks game_hooks;

// Clears every game hook above (and the MMC5 switches of the PPU).
void EmuClearGameHooks();
// True when no game hook is installed (for tests and checks).
bool EmuNoGameHooks();

// ---- Tool hooks ----------------------------------------------------------

// The slots one tool may fill; null slots are left to the other tools.
struct ToolHooks {
  // Before every opcode fetch: breakpoints and stepping, the code/data
  // logger, the trace logger.
  void (*cpu_breakpoint)() = nullptr;
  void (*cpu_cdl)() = nullptr;
  void (*cpu_trace)() = nullptr;
  // The vector about to be read: 0 reset, 1 NMI, 2 IRQ.
  void (*cpu_cdl_vector)(int vector) = nullptr;
  // After every CPU store (memory watch).
  void (*bus_write_watch)(uint32_t address) = nullptr;
  // The PPU and name-table viewers' refresh lines.
  void (*ppu_viewer_line)(int line, int phase) = nullptr;
  void (*name_table_viewer_line)(int line, int phase) = nullptr;
  // Once per emulated frame, after the picture processor's frame (logs
  // written out up to the frame just finished).
  void (*frame_end)() = nullptr;
};

enum { kToolHookSets = 8 };

// Adds a tool's record (kept by the caller, unchanged while installed).
// Installing a record that is already installed takes its slots afresh (a
// tool that changed its record calls it again). False, and nothing changes,
// when kToolHookSets records are already installed or set is null.
bool ToolHooksInstall(const ToolHooks* set);
// Takes a tool's record out; the other tools' hooks stay. Unknown records
// are ignored.
void ToolHooksRemove(const ToolHooks* set);
// Takes every record out (program shutdown, tests).
void ToolHooksRemoveAll();
int ToolHooksInstalledCount();

// What the CPU and PPU loops test and call (assigned only by the functions above).
extern void (*CpuBreakpointHook)();
extern void (*CpuCdlHook)();
extern void (*CpuCdlVectorHook)(int vector);
extern void (*CpuTraceHook)();
// The three hooks above as the CPU loop calls them before an opcode fetch:
// null when none is installed, the one installed hook itself, or a function
// that calls the installed ones in the order breakpoint, code/data, trace.
extern void (*CpuInstructionHook)();
extern void (*bus_write_watch)(uint32_t address);
extern void (*PpuViewerLineHook)(int line, int phase);
extern void (*PpuNameTableViewerHook)(int line, int phase);
extern void (*ToolFrameEndHook)();

// ---- Program hooks -------------------------------------------------------

struct GameFile;

// Program hooks of the optional subsystems that plug into the frame loop and
// the lifecycle. Each is null until its owner installs it (scripting, cheats,
// Game Genie, TAS editor, network play, AVI recording).
struct EmuPlugins {
  void (*script_frame)();  // resume a script waiting for the frame
  void (*script_shutdown)();
  void (*cheats_apply)();  // periodic cheats, once per frame
  void (*cheats_power)();
  void (*cheats_load)();  // game's cheat file at load
  void (*cheats_save)();  // at close
  bool (*cheat_window_open)();
  void (*cheat_map_reset)();  // cheat-visible memory map at power
  bool (*genie_load)();       // Game Genie ROM at load
  void (*genie_power)();
  void (*genie_close)();
  void (*genie_free)();
  bool (*network_active)();
  void (*tas_snapshot)();  // TAS editor per-frame snapshot
  bool (*avi_recording)();
  void (*vs_power)();      // VS System power
  void (*rewind_frame)();  // rewind ring, after each emulated frame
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

// What the subsystems below the life cycle ask of it (a movie that starts
// from power-on, a script's reset, a header that names the video system),
// without calling up into core/emu.cpp: EmuInitialize installs EmuPower,
// EmuReset and EmuSetVideoSystem here. Null slots do nothing.
struct LifecycleHooks {
  void (*power)();
  void (*reset)();
  void (*set_video_system)(int system);
};
extern LifecycleHooks lifecycle_hooks;

// Light-gun sensing from the renderers (may be null); the input layer sets
// it from the plugged devices whenever they change.
extern void (*InputScanlineHook)(int line, const uint8_t* sprite_line, int32_t start, int pos);
