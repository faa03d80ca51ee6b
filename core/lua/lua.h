#pragma once
// The Lua scripting engine: one script at a time, its main chunk run as a
// coroutine resumed at every frame boundary, the library tables (ZORV, emu,
// memory, joypad, savestate, movie, gui, taseditor and the bit functions), memory
// watches after CPU writes, and the drawing overlay composited into each
// presented frame.
#include <cstddef>
#include <cstdint>

// What the engine needs from the program around it. Every entry may be null:
// boxes and printed text then go to stderr and stdout, popups answer as if
// the default button was pressed, speed changes are ignored and the host
// pads read as nothing pressed.
struct LuaHost {
  // A message box: "Lua load error", "Lua run error", "Lua Engine", "Lua
  // Error in GUI function" with the error text.
  void (*message_box)(const char* title, const char* text);
  // gui.popup: type 0 "ok", 1 "yesno", 2 "yesnocancel"; returns 0 ok or yes,
  // 1 no, 2 cancel (other values are reported as unrecognised).
  int (*popup)(const char* title, const char* text, int type);
  // The script's print() and what it writes; one call per printed line.
  void (*print)(const char* text);
  // ZORV.speedmode and the stop steps: step 2 normal, 4 fastest.
  void (*set_speed)(int step);
  // joypad.read: the buttons the user holds for pad 0-3 (standard layout).
  uint8_t (*read_pad)(int pad);
  // The engine's state changed (a script was loaded, ended, failed, stopped):
  // the desktop's script window refreshes.
  void (*state_changed)();
};
extern LuaHost lua_host;

// The TAS editor's side of the "taseditor" library, filled while the editor
// is engaged (all null otherwise: the functions then answer as for an editor
// that is closed). The current frame and the inputs are read from the movie.
struct LuaTasInput {
  uint32_t frame;
  int pad;        // 0-3
  uint8_t value;  // the pad byte
};
struct LuaTasEditor {
  int (*lag)(uint32_t frame);  // 1 lagged, 0 not, -1 not known
  uint32_t (*saved_zone_end)();
  const char* (*marker_note)(uint32_t frame);      // null: no marker there
  int64_t (*marker_at_or_before)(uint32_t frame);  // -1: none
  void (*set_marker)(uint32_t frame, const char* note);
  bool (*remove_marker)(uint32_t frame);
  // The inputs as one step of the editor's history, named name.
  bool (*apply_inputs)(const LuaTasInput* inputs, size_t count, const char* name);
  bool (*seek)(uint32_t frame);
};
extern LuaTasEditor lua_taseditor;

// The limits a script runs under.
struct LuaLimits {
  // Wall-clock limit of one frame-boundary resume of the main chunk in
  // milliseconds; a chunk that runs longer without yielding fails with
  // "script ran %d ms without yielding to the emulator". 0: no limit.
  int resume_ms = 10000;
  // Bytes the script's Lua state may hold; past it allocations fail and the
  // script gets Lua's "not enough memory" error.
  size_t memory = size_t(1) << 30;
};
extern LuaLimits lua_limits;

enum class LuaScriptState : int { None = 0, Armed = 1, Waiting = 2, Idle = 3 };

bool LuaLoadScript(const char* path);
void LuaStop();
void LuaReload();
void LuaFrameBoundary();
// After CPU writes (installed as the bus_write_watch tool hook while the
// script watches any address).
void LuaWriteInform(uint32_t address);
bool LuaRerecordCountSkip();
bool LuaUsingJoypad(int pad);
uint8_t LuaReadJoypad(int pad);
// The frame-presentation step: drawing function, then the overlay.
void LuaGui(uint8_t* frame);
// The palette changed: the colour cache is rebuilt on its next use.
void LuaPaletteChanged();

bool LuaRunning();
LuaScriptState LuaGetState();
const char* LuaScriptFileName();   // "" when no script was ever loaded
// Counts the script errors (load, run, watch and drawing functions) since
// the program started; the runner compares readings for its exit status.
int LuaErrorCount();
const char* LuaLastError();         // text of the last one, "" if none

// Memory the scripts read and write directly, one optional pointer per
// 1 KiB page of the CPU space (null table or null page: the bus handlers are
// used). It is the cheat engine's page map (core/cheats/cheat.h).
extern uint8_t** lua_memory_pages;

// Overlay state, exposed for tests and tools.
enum class LuaOverlayState : int { Clear = 0, Drawing = 1, Shown = 2 };
LuaOverlayState LuaGetOverlayState();
const uint8_t* LuaOverlayPixels();   // 256 x 256, null before the first drawing call
int LuaTransparency();
uint8_t LuaColourMatch(int r, int g, int b);

// gd image strings (truecolour gd 2): the error text of a string that
// cannot be drawn ("bad image data", "bad image data or not truecolour") or
// null, and the blit of a checked string into a 256 x 256 overlay with its
// top-left pixel at (x, y), clipped, pixels of alpha 127 skipped.
const char* LuaGdCheck(const uint8_t* image, size_t size);
void LuaGdBlit(const uint8_t* image, int64_t x, int64_t y, uint8_t* target);

// Installs the engine's program hooks (frame boundary, shutdown, GUI, pad
// override, memory pages); EmuInitialize calls it.
void LuaInstallHooks();
