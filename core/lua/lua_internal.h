#pragma once
// Shared between the engine's files (not for other subsystems).
#include <lua5.1/lua.hpp>
#include <cstdint>

struct LuaEngine {
  lua_State* L = nullptr;
  bool running = false;
  bool frame_advance = false;     // suspended in ZORV.frameadvance or ZORV.pause
  bool started = false;           // has waited for a frame once (the host was told)
  bool yield_requested = false;   // one of them is yielding the current resume
  bool rerecord_skip = false;
  bool was_paused = false;
  bool in_watch = false;
  uint8_t pad_override[4] = {0, 0, 0, 0};
  uint8_t pad_pending = 0;
};
extern LuaEngine lua_engine;

// Reports an error of the script through the host's box (counted).
void LuaReportError(const char* title, const char* text);
// Byte access of memory.readbyte and memory.writebyte.
uint8_t LuaReadByte(uint32_t address);
void LuaWriteByte(uint32_t address, uint8_t value);
// Calls the function on top of L's stack (no arguments, no results) in
// protected mode under the script's time limit; the error message is left on
// the stack when it fails. A call that ran out of time has stopped the
// script (stop steps).
enum class LuaCallResult { Ok, Failed, TimedOut };
LuaCallResult LuaCall(lua_State* L);
// Moves a block the script holds outside the Lua heap (a save-state
// buffer) from old_bytes to new_bytes in the script's memory account; false,
// with nothing charged, when the limit would be passed.
bool LuaChargeMemory(size_t old_bytes, size_t new_bytes);
// Stop steps: running off, overrides dropped, overlay cleared, pause
// restored, speed normal.
void LuaStopSteps();

// Library registration (each file its own).
void LuaOpenSavestate(lua_State* L);
void LuaOpenGui(lua_State* L);
void LuaOpenTasEditor(lua_State* L);
// The function taseditor.registerauto named, once per frame boundary while
// the editor is engaged.
void LuaTasEditorAuto(lua_State* L);
void LuaGuiClear();
