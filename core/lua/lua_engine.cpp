// The script's life (load, frame-boundary resume, stop) and the libraries
// ZORV, emu, memory, joypad, movie and the bit functions. The save-state
// objects are in lua_savestate.cpp, the overlay and gui in lua_gui.cpp.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "core/bus.h"
#include "core/cheats/cheat.h"
#include "core/console.h"
#include "core/files/replace.h"
#include "core/hooks.h"
#include "core/input/input.h"
#include "core/log.h"
#include "core/lua/lua.h"
#include "core/lua/lua_internal.h"
#include "core/ppu/video.h"
#include "core/state/movie.h"

LuaEngine lua_engine;
LuaHost lua_host;
LuaLimits lua_limits;
uint8_t** lua_memory_pages;

namespace {

// The watched addresses with the value last seen, mirroring the registry
// tables "ZORV.Memory" and "ZORV.MemValues" so that the check after each
// CPU write needs no Lua call unless a byte changed.
struct Watch {
  uint32_t address;
  // The baseline for change detection: set when the watch is registered and updated just before
  // its function is called.
  uint8_t last;
};

// What the engine keeps besides lua_engine, in one record.
struct LuaWork {
  std::string script_file_name;
  std::string last_error;
  int error_count;
  std::vector<Watch> watches;
  ToolHooks watch_hooks;
  bool watch_hooks_installed;
  // The Lua heap is bounded so that a script that allocates without end
  // fails with "not enough memory" instead of taking the machine down.
  size_t memory_used;
  // The watchdog (below): when the outermost entry started, how deep the
  // entries are, and whether and why the current one ran out of time.
  std::chrono::steady_clock::time_point entry_started;
  int entry_depth;
  bool entry_timed_out;
  std::string timeout_message;
};
LuaWork lua_work;

void* Allocate(void*, void* block, size_t old_size, size_t new_size) {
  if (new_size == 0) {
    free(block);
    lua_work.memory_used -= old_size;
    return nullptr;
  }
  if (new_size > old_size && lua_work.memory_used + (new_size - old_size) > lua_limits.memory) return nullptr;
  void* grown = realloc(block, new_size);
  if (grown) lua_work.memory_used = lua_work.memory_used - old_size + new_size;
  return grown;
}

void Changed() {
  if (lua_host.state_changed) lua_host.state_changed();
}

void SetWatchHook(bool on) {
  if (on == lua_work.watch_hooks_installed) return;
  if (on) {
    lua_work.watch_hooks.bus_write_watch = LuaWriteInform;
    lua_work.watch_hooks_installed = ToolHooksInstall(&lua_work.watch_hooks);
  } else {
    ToolHooksRemove(&lua_work.watch_hooks);
    lua_work.watch_hooks_installed = false;
  }
}

void SetSpeed(int step) {
  if (lua_host.set_speed) lua_host.set_speed(step);
}

// ---- ZORV and emu ----------------------------------------------------------

int ZorvSpeedmode(lua_State* L) {
  const char* mode = luaL_checkstring(L, 1);
  if (!strcmp(mode, "normal")) SetSpeed(2);
  else if (!strcmp(mode, "nothrottle") || !strcmp(mode, "turbo") || !strcmp(mode, "maximum")) SetSpeed(4);
  else return luaL_error(L, "Invalid mode %s to ZORV.speedmode", mode);
  return 0;
}

// Only the script's own coroutine can give the frame back; watch and
// drawing functions run on the main state while the coroutine waits.
bool OnMainState(lua_State* L) {
  // lua_pushthread returns 1 when L is the main thread of its state. The pushed thread is popped
  // at once to leave the stack as it was.
  int main = lua_pushthread(L);
  lua_pop(L, 1);
  return main != 0;
}

// Ends the script's turn for this frame. frame_advance is true only while the coroutine is parked,
// so seeing it set here means something other than the main chunk is calling.
int ZorvFrameadvance(lua_State* L) {
  if (lua_engine.frame_advance || OnMainState(L)) return luaL_error(L, "can't call ZORV.frameadvance() from here");
  // The flag is raised by the resume when the yield went through (a yield
  // inside pcall fails and must not leave it set).
  lua_engine.yield_requested = true;
  return lua_yield(L, 0);
}

int ZorvPause(lua_State* L) {
  // Written only when the paused bit is clear, so an existing pause keeps its other bits.
  if (!(emu_frame_control.pause_state & PauseStatePaused)) emu_frame_control.pause_state = PauseStatePaused;
  // From a watch or drawing function the pause takes effect but there is nothing to yield, so the
  // call simply returns. From the main chunk it also waits, like frameadvance.
  if (lua_engine.frame_advance || OnMainState(L)) return 0;
  lua_engine.yield_requested = true;
  return lua_yield(L, 0);
}

int ZorvUnpause(lua_State*) {
  emu_frame_control.pause_state = 0;
  return 0;
}

// Hooks keep the one installed before them (the resume watchdog) so that it
// is back in place when the protected call returns.
struct SavedHook {
  lua_Hook hook;
  int mask, count;
};
SavedHook SaveHook(lua_State* L) { return {lua_gethook(L), lua_gethookmask(L), lua_gethookcount(L)}; }
void RestoreHook(lua_State* L, const SavedHook& h) { lua_sethook(L, h.hook, h.mask, h.count); }

void CountHook(lua_State* L, lua_Debug*) { luaL_error(L, "exec_count timeout"); }
void TimeHook(lua_State* L, lua_Debug*) { luaL_error(L, "exec_time timeout"); }

// Runs the function in argument 2 for at most the given number of VM instructions and returns the
// lua_pcall status: 0 on success, nonzero on an error or timeout. The error text is dropped. The
// count is clamped to 1 through 0x7FFFFFFF because lua_sethook takes an int. While the function
// runs, the count hook replaces the resume watchdog, so the time limit is not checked until
// RestoreHook.
int ZorvExecCount(lua_State* L) {
  lua_Integer count = luaL_checkinteger(L, 1);
  if (count < 1) count = 1;
  if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
  lua_settop(L, 2);
  SavedHook saved = SaveHook(L);
  // Must come after SaveHook, since a state has one hook slot and setting it discards the previous
  // hook.
  lua_sethook(L, CountHook, LUA_MASKCOUNT, static_cast<int>(count));
  int status = lua_pcall(L, 0, 0, 0);
  RestoreHook(L, saved);
  lua_settop(L, 0);
  lua_pushinteger(L, status);
  return 1;
}

// exec_time's two events: "ready" (the worker started, or finished) and "go".
struct Event {
  std::mutex m;
  std::condition_variable cv;
  bool set = false;
  void Signal() {
    std::lock_guard<std::mutex> lock(m);
    set = true;
    cv.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(m);
    set = false;
  }
  // A negative time waits without limit. Otherwise the result tells whether the event was set in
  // time; the predicate guards against spurious wakeups.
  bool Wait(int ms) {
    std::unique_lock<std::mutex> lock(m);
    if (ms < 0) {
      cv.wait(lock, [this] { return set; });
      return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set; });
  }
};

// Runs the function in argument 2 on a worker thread, which uses the same Lua state while this
// thread waits. After ms milliseconds a hook is set that raises an error in the running code. The
// worker leaves the lua_pcall status as the only value on the stack, and that is what the final
// return hands to the script.
int ZorvExecTime(lua_State* L) {
  lua_Integer ms = luaL_checkinteger(L, 1);
  if (ms < 0) ms = 0;
  if (ms > 0x7FFFFFFF) ms = 0x7FFFFFFF;
  lua_settop(L, 2);
  Event ready, go;
  std::thread worker([L, &ready, &go] {
    ready.Signal();
    go.Wait(-1);
    int status = lua_pcall(L, 0, 0, 0);
    lua_settop(L, 0);
    lua_pushinteger(L, status);
    ready.Signal();
  });
  ready.Wait(-1);
  // The first signal only meant that the worker had started. It is cleared before go is signalled:
  // left set, it would make the next wait return at once, and cleared later it could wipe out the
  // worker's finish signal.
  ready.Reset();
  go.Signal();
  SavedHook saved = SaveHook(L);
  if (!ready.Wait(static_cast<int>(ms))) {
    lua_sethook(L, TimeHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE | LUA_MASKCOUNT, 1);
    // With the hook on every instruction any Lua code stops at once; only a
    // single long library call can keep the worker past the second wait,
    // and the worker never outlives this call, so we wait for it.
    if (!ready.Wait(static_cast<int>(ms))) ready.Wait(-1);
  }
  // The join precedes the hook's return to its old setting, so the worker can no longer be running
  // Lua code when the timeout hook is taken away.
  worker.join();
  RestoreHook(L, saved);
  return 1;
}

int ZorvMessage(lua_State* L) {
  VideoShowMessage("%s", luaL_checkstring(L, 1));
  return 0;
}

int ZorvFramecount(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(movie_frame_counter));
  return 1;
}

int ZorvLagcount(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(emu_lag.counter));
  return 1;
}

int ZorvLagged(lua_State* L) {
  lua_pushboolean(L, emu_lag.just_lagged);
  return 1;
}

int ZorvPoweron(lua_State*) {
  if (lifecycle_hooks.power) lifecycle_hooks.power();
  return 0;
}

int ZorvSoftreset(lua_State*) {
  if (lifecycle_hooks.reset) lifecycle_hooks.reset();
  return 0;
}

// print() and emu.print: the arguments through tostring, tab-separated,
// one line to the host.
int Print(lua_State* L) {
  int n = lua_gettop(L);
  std::string line;
  // tostring is looked up on every call, so a script's own replacement is honoured. It stays on
  // top of the stack between rounds: each round copies it, calls the copy and pops the result.
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; i++) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t length = 0;
    const char* s = lua_tolstring(L, -1, &length);
    if (!s) return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
    if (i > 1) line += '\t';
    line.append(s, length);
    lua_pop(L, 1);
  }
  if (lua_host.print) {
    lua_host.print(line.c_str());
  } else {
    fputs(line.c_str(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
  }
  return 0;
}

const luaL_Reg kZorvLib[] = {
    {"speedmode", ZorvSpeedmode}, {"frameadvance", ZorvFrameadvance}, {"pause", ZorvPause},
    {"unpause", ZorvUnpause},     {"exec_count", ZorvExecCount},      {"exec_time", ZorvExecTime},
    {"message", ZorvMessage},     {"framecount", ZorvFramecount},     {"lagcount", ZorvLagcount},
    {"lagged", ZorvLagged},       {"poweron", ZorvPoweron},           {"softreset", ZorvSoftreset},
    {"print", Print},             {nullptr, nullptr}};

// The emu table: OnClose and the aliases that scripts written elsewhere call.
const char* const kEmuAliases[] = {"frameadvance", "framecount", "lagcount", "lagged", "pause",  "unpause",
                                   "speedmode",    "message",    "poweron",  "softreset", "print"};

// ---- memory -----------------------------------------------------------------

int MemoryReadbyte(lua_State* L) {
  lua_Integer a = luaL_checkinteger(L, 1);
  lua_pushinteger(L, a < 0 ? 0 : LuaReadByte(static_cast<uint32_t>(a > 0x10000 ? 0x10000 : a)));
  return 1;
}

int MemoryReadbytesigned(lua_State* L) {
  lua_Integer a = luaL_checkinteger(L, 1);
  uint8_t v = a < 0 ? 0 : LuaReadByte(static_cast<uint32_t>(a > 0x10000 ? 0x10000 : a));
  // The byte is taken as two's complement: 0x7F gives 127, 0x80 gives -128 and 0xFF gives -1.
  lua_pushinteger(L, static_cast<int8_t>(v));
  return 1;
}

// The longest range one call reads.
const lua_Integer kMaxRange = 1 << 24;

int MemoryReadbyterange(lua_State* L) {
  lua_Integer a = luaL_checkinteger(L, 1);
  lua_Integer length = luaL_checkinteger(L, 2);
  // A negative length returns no value at all, while a length of 0 returns an empty string.
  if (length < 0) return 0;
  if (length > kMaxRange) return luaL_error(L, "length %d too large in memory.readbyterange", (int)length);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (lua_Integer i = 0; i < length; i++) {
    lua_Integer at = a + i;
    // Addresses outside the CPU space add a zero byte, so the string has exactly the requested
    // length and byte i belongs to address a + i. A range of 4 from 0xFFFE holds two real bytes
    // and two zeros.
    luaL_addchar(&b, static_cast<char>(at < 0 || at > 0xFFFF ? 0 : LuaReadByte(static_cast<uint32_t>(at))));
  }
  luaL_pushresult(&b);
  return 1;
}

int MemoryWritebyte(lua_State* L) {
  lua_Integer v = luaL_checkinteger(L, 2);
  lua_Integer a = luaL_checkinteger(L, 1);
  // Addresses out of range are ignored without an error, and only the low 8 bits of the value are
  // kept: 0x1FF writes 0xFF.
  if (a >= 0 && a <= 0xFFFF) LuaWriteByte(static_cast<uint32_t>(a), static_cast<uint8_t>(v));
  return 0;
}

int MemoryRegister(lua_State* L) {
  if (!lua_isnoneornil(L, 2) && !lua_isfunction(L, 2))
    return luaL_error(L, "function or nil expected in arg 2 to memory.register");
  lua_Integer a = luaL_checkinteger(L, 1);
  if (a < 0 || a > 0xFFFF) return luaL_error(L, "address %d out of range (0-0xFFFF) in memory.register", (int)a);
  uint32_t address = static_cast<uint32_t>(a);
  bool removing = lua_isnoneornil(L, 2);
  lua_settop(L, 2);
  lua_getfield(L, LUA_REGISTRYINDEX, "ZORV.Memory");
  lua_pushinteger(L, a);
  lua_pushvalue(L, 2);
  lua_settable(L, -3);
  lua_getfield(L, LUA_REGISTRYINDEX, "ZORV.MemValues");
  lua_pushinteger(L, a);
  uint8_t value = removing ? 0 : LuaReadByte(address);
  if (removing) lua_pushnil(L);
  else lua_pushinteger(L, value);
  lua_settable(L, -3);
  size_t i = 0;
  while (i < lua_work.watches.size() && lua_work.watches[i].address != address) i++;
  if (removing) {
    if (i < lua_work.watches.size()) lua_work.watches.erase(lua_work.watches.begin() + static_cast<long>(i));
  } else if (i < lua_work.watches.size()) {
    lua_work.watches[i].last = value;
  } else {
    lua_work.watches.push_back({address, value});
  }
  SetWatchHook(!lua_work.watches.empty() && lua_engine.running);
  return 0;
}

const luaL_Reg kMemoryLib[] = {{"readbyte", MemoryReadbyte},
                               {"readbytesigned", MemoryReadbytesigned},
                               {"readbyterange", MemoryReadbyterange},
                               {"writebyte", MemoryWritebyte},
                               {"register", MemoryRegister},
                               {nullptr, nullptr}};

// ---- joypad -------------------------------------------------------------------

constexpr char kButtons[8][8] = {"A", "B", "select", "start", "up", "down", "left", "right"};

int JoypadRead(lua_State* L) {
  lua_Integer pad = luaL_checkinteger(L, 1);
  if (pad < 1 || pad > 4) return luaL_error(L, "Invalid input port (valid range 1-4, specified %d)", (int)pad);
  uint8_t bits = lua_host.read_pad ? lua_host.read_pad(static_cast<int>(pad - 1)) : 0;
  lua_createtable(L, 0, 8);
  for (int i = 0; i < 8; i++) {
    // A button that is not held gets no key at all, so the script reads nil for it, which tests as
    // false.
    if (!(bits & (1 << i))) continue;
    lua_pushinteger(L, 1);
    lua_setfield(L, -2, kButtons[i]);
  }
  return 1;
}

// Sets all eight buttons of a pad for its next read: keys missing from the table count as
// released. For pad 2 with A and start the bits are 0x01 and 0x08, so pad_override[1] becomes 0x09
// and pad_pending gains 0x02. A second call before the pad is read replaces the first.
int JoypadSet(lua_State* L) {
  lua_Integer pad = luaL_checkinteger(L, 1);
  if (pad < 1 || pad > 4) return luaL_error(L, "Invalid output port (valid range 1-4, specified %d)", (int)pad);
  luaL_checktype(L, 2, LUA_TTABLE);
  uint8_t bits = 0;
  for (int i = 0; i < 8; i++) {
    lua_getfield(L, 2, kButtons[i]);
    // Only nil counts as released. Any other value presses the button, even false, so scripts must
    // leave a key out to release it.
    if (!lua_isnil(L, -1)) bits |= static_cast<uint8_t>(1 << i);
    lua_pop(L, 1);
  }
  lua_engine.pad_override[pad - 1] = bits;
  lua_engine.pad_pending |= static_cast<uint8_t>(1 << (pad - 1));
  return 0;
}

const luaL_Reg kJoypadLib[] = {{"read", JoypadRead}, {"set", JoypadSet}, {nullptr, nullptr}};

// ---- movie ----------------------------------------------------------------------

bool MovieActive() {
  MovieMode m = MovieGetMode();
  return m == MovieMode::Recording || m == MovieMode::Playing;
}

int MovieFramecount(lua_State* L) {
  if (!MovieActive()) return lua_pushnil(L), 1;
  lua_pushinteger(L, MovieCurrentFrame());
  return 1;
}

int MovieModeName(lua_State* L) {
  MovieMode m = MovieGetMode();
  if (m == MovieMode::Recording) lua_pushstring(L, "record");
  else if (m == MovieMode::Playing) lua_pushstring(L, "playback");
  else lua_pushnil(L);
  return 1;
}

int MovieRerecordcounting(lua_State* L) {
  if (lua_gettop(L) == 0) return luaL_error(L, "no parameters specified");
  lua_engine.rerecord_skip = lua_toboolean(L, 1);
  movie_session.rerecord_counting_suspended = LuaRerecordCountSkip();
  return 0;
}

int MovieStopLua(lua_State* L) {
  if (!MovieActive()) return luaL_error(L, "no movie");
  MovieStop();
  return 0;
}

const luaL_Reg kMovieLib[] = {{"framecount", MovieFramecount},
                              {"mode", MovieModeName},
                              {"rerecordcounting", MovieRerecordcounting},
                              {"stop", MovieStopLua},
                              {nullptr, nullptr}};

// ---- bit functions --------------------------------------------------------------

int32_t IntArg(lua_State* L, int i) {
  // Goes through a 64-bit integer so that values with the top bit set keep their bit pattern:
  // 0xFFFFFFFF becomes -1 and 0x80000000 becomes -2147483648. Fractions are dropped toward zero.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(luaL_checknumber(L, i))));
}

int BitAnd(lua_State* L) {
  // Starts with all bits set, the neutral value for AND, so a call without arguments returns -1.
  int32_t v = -1;
  for (int i = 1, n = lua_gettop(L); i <= n; i++) v &= IntArg(L, i);
  lua_pushinteger(L, v);
  return 1;
}

int BitOr(lua_State* L) {
  int32_t v = 0;
  for (int i = 1, n = lua_gettop(L); i <= n; i++) v |= IntArg(L, i);
  lua_pushinteger(L, v);
  return 1;
}

int BitXor(lua_State* L) {
  int32_t v = 0;
  for (int i = 1, n = lua_gettop(L); i <= n; i++) v ^= IntArg(L, i);
  lua_pushinteger(L, v);
  return 1;
}

int BitBit(lua_State* L) {
  uint32_t v = 0;
  // Each argument is a bit number taken modulo 32, which keeps the shift defined. BIT(0, 3) gives
  // 9, BIT(32) gives 1, and BIT(31) comes out negative because the result is signed.
  for (int i = 1, n = lua_gettop(L); i <= n; i++) v |= 1u << (IntArg(L, i) & 31);
  lua_pushinteger(L, static_cast<int32_t>(v));
  return 1;
}

// ---- the watchdog ------------------------------------------------------------------
//
// Every entry into the script (the frame-boundary resume, a memory watch, the
// drawing function, the close handlers) runs under one wall-clock limit. The
// outermost entry starts the clock; an entry made while another runs shares
// its limit. Once the limit has passed the hook fires at every instruction,
// so a script that catches the error with pcall cannot go on.

const int kWatchdogPeriod = 1 << 16;

void WatchdogHook(lua_State* L, lua_Debug*) {
  if (lua_limits.resume_ms <= 0 || lua_work.entry_depth == 0) return;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  lua_work.entry_started)
                .count();
  if (ms < lua_limits.resume_ms) return;
  if (!lua_work.entry_timed_out) {
    lua_work.entry_timed_out = true;
    lua_work.timeout_message = "script ran " + std::to_string(ms) + " ms without yielding to the emulator";
    lua_sethook(L, WatchdogHook, LUA_MASKCOUNT, 1);
  }
  luaL_error(L, "script ran %d ms without yielding to the emulator", static_cast<int>(ms));
}

void ArmWatchdog(lua_State* L) {
  if (lua_limits.resume_ms > 0)
    lua_sethook(L, WatchdogHook, LUA_MASKCOUNT,
                lua_work.entry_timed_out && lua_work.entry_depth > 0 ? 1 : kWatchdogPeriod);
  else lua_sethook(L, nullptr, 0, 0);
}

// Brackets one entry into the script on thread L; timed_out tells whether
// the limit ran out during it.
struct Entry {
  lua_State* L;
  bool timed_out = false;
  explicit Entry(lua_State* thread) : L(thread) {
    if (lua_work.entry_depth++ == 0) {
      lua_work.entry_started = std::chrono::steady_clock::now();
      lua_work.entry_timed_out = false;
    }
    ArmWatchdog(L);
  }
  void Done() { timed_out = lua_work.entry_timed_out; }
  ~Entry() {
    if (--lua_work.entry_depth == 0) lua_work.entry_timed_out = false;
    ArmWatchdog(L);
  }
};

void OpenLibraries(lua_State* L) {
  luaL_openlibs(L);
  luaL_register(L, "ZORV", kZorvLib);
  luaL_register(L, "memory", kMemoryLib);
  luaL_register(L, "joypad", kJoypadLib);
  LuaOpenSavestate(L);
  luaL_register(L, "movie", kMovieLib);
  LuaOpenGui(L);
  LuaOpenTasEditor(L);
  lua_settop(L, 0);
  lua_register(L, "AND", BitAnd);
  lua_register(L, "OR", BitOr);
  lua_register(L, "XOR", BitXor);
  lua_register(L, "BIT", BitBit);
  // Finalisers of the script's own userdata would run with the debug hooks
  // off, out of reach of the time limit.
  lua_pushnil(L);
  lua_setglobal(L, "newproxy");
  lua_getglobal(L, "ZORV");
  lua_getfield(L, -1, "print");
  lua_setglobal(L, "print");
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  lua_setfield(L, -2, "OnClose");
  lua_getglobal(L, "ZORV");
  for (const char* name : kEmuAliases) {
    lua_getfield(L, -1, name);
    lua_setfield(L, -3, name);
  }
  lua_pop(L, 1);
  lua_setglobal(L, "emu");
  lua_newtable(L);
  lua_setfield(L, LUA_REGISTRYINDEX, "ZORV.Memory");
  lua_newtable(L);
  lua_setfield(L, LUA_REGISTRYINDEX, "ZORV.MemValues");
}

// Answers a pad read from the script. Reading the value also uses it up, so one joypad.set serves
// one read and the pad then goes back to its normal input.
bool InputOverride(int pad, uint8_t* value) {
  if (!LuaUsingJoypad(pad)) return false;
  *value = LuaReadJoypad(pad);
  return true;
}

void FrameHook() { LuaFrameBoundary(); }

}  // namespace

// ---- shared with the other files -------------------------------------------------

bool LuaChargeMemory(size_t old_bytes, size_t new_bytes) {
  if (new_bytes > old_bytes && lua_work.memory_used + (new_bytes - old_bytes) > lua_limits.memory)
    return false;
  lua_work.memory_used = lua_work.memory_used - old_bytes + new_bytes;
  return true;
}

LuaCallResult LuaCall(lua_State* L) {
  Entry entry(L);
  int status = lua_pcall(L, 0, 0, 0);
  entry.Done();
  if (!entry.timed_out) return status == 0 ? LuaCallResult::Ok : LuaCallResult::Failed;
  // Out of time (even when a coroutine of the function caught the error):
  // a function that ran out of time would do so again at its next call, so
  // the script stops as a runaway main chunk does.
  if (status == 0) lua_pushstring(L, lua_work.timeout_message.c_str());
  if (lua_engine.running) LuaStopSteps();
  return LuaCallResult::TimedOut;
}

void LuaReportError(const char* title, const char* text) {
  lua_work.error_count++;
  lua_work.last_error = text ? text : "";
  if (lua_host.message_box) lua_host.message_box(title, lua_work.last_error.c_str());
  else fprintf(stderr, "%s: %s\n", title, lua_work.last_error.c_str());
}

// The upper 6 bits of the address choose a 1 KiB page and the lower 10 the byte in it: 0x6005 is
// page 24, offset 5. A mapped page is read directly, without running a bus handler and its side
// effects; other addresses go through their handler.
uint8_t LuaReadByte(uint32_t address) {
  if (address > 0xFFFF) return 0;
  if (lua_memory_pages) {
    uint8_t* page = lua_memory_pages[address >> 10];
    if (page) return page[address & 0x3FF];
  }
  return BusGetReader(address)(address);
}

void LuaWriteByte(uint32_t address, uint8_t value) {
  if (address > 0xFFFF) return;
  if (lua_memory_pages) {
    uint8_t* page = lua_memory_pages[address >> 10];
    // A mapped page takes the byte directly and the bus handler is not called.
    if (page) {
      page[address & 0x3FF] = value;
      return;
    }
  }
  BusGetWriter(address)(address, value);
}

void LuaStopSteps() {
  lua_engine.running = false;
  lua_engine.pad_pending = 0;
  LuaGuiClear();
  SetWatchHook(false);
  movie_session.rerecord_counting_suspended = false;
  if (lua_engine.was_paused && !(emu_frame_control.pause_state & PauseStatePaused))
    emu_frame_control.pause_state = PauseStatePaused;
  SetSpeed(2);
  Changed();
}

// ---- entry points ------------------------------------------------------------------

bool LuaLoadScript(const char* path) {
  std::string wanted = path ? path : "";
  if (wanted != lua_work.script_file_name) lua_work.script_file_name = wanted;
  LuaStop();
  lua_work.memory_used = 0;
  lua_State* L = lua_newstate(Allocate, nullptr);
  if (!L) {
    EmuPrintError("Couldn't initialize lua system due to failure loading lua5.1.dll");
    return false;
  }
  lua_engine = LuaEngine();
  lua_engine.L = L;
  OpenLibraries(L);
  lua_State* co = lua_newthread(L);
  if (EmuIsIrregularFile(wanted.c_str())) {
    // Lua would wait on a pipe for ever and read a device without end.
    LuaReportError("Lua load error", ("cannot open " + wanted + ": it is not a regular file").c_str());
    lua_settop(L, 0);
    Changed();
    return false;
  }
  if (luaL_loadfile(co, wanted.c_str()) != 0) {
    const char* message = lua_tostring(co, -1);
    LuaReportError("Lua load error", message ? message : "cannot load the script");
    lua_settop(L, 0);
    Changed();
    return false;
  }
  lua_setfield(L, LUA_REGISTRYINDEX, "ZORV.FrameAdvance");
  lua_work.watches.clear();
  lua_engine.running = true;
  lua_engine.rerecord_skip = false;
  lua_engine.was_paused = emu_frame_control.pause_state & PauseStatePaused;
  if (lua_engine.was_paused) emu_frame_control.pause_state = 0;
  Changed();
  return true;
}

void LuaStop() {
  lua_State* L = lua_engine.L;
  if (!L) return;
  // Close handlers run once; one that fails is reported and the rest still
  // run. They share one time limit: past it the remaining ones are skipped.
  lua_settop(L, 0);
  lua_getglobal(L, "emu");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "OnClose");
    if (lua_istable(L, -1)) {
      Entry entry(L);
      lua_pushnil(L);
      while (lua_next(L, -2)) {
        if (lua_pcall(L, 0, 0, 0) != 0) {
          const char* message = lua_tostring(L, -1);
          LuaReportError("Lua Engine", message ? message : "error in an emu.OnClose function");
          lua_pop(L, 1);
          entry.Done();
          if (entry.timed_out) break;
        }
      }
    }
  }
  lua_settop(L, 0);
  // Savestate objects are collected here; their finalisers need the engine.
  lua_close(L);
  lua_engine.L = nullptr;
  lua_work.watches.clear();
  bool was_paused = lua_engine.was_paused;
  LuaStopSteps();
  lua_engine = LuaEngine();
  lua_engine.was_paused = was_paused;
}

void LuaReload() {
  if (lua_work.script_file_name.empty()) {
    VideoShowMessage("There's no script to reload.");
    return;
  }
  std::string path = lua_work.script_file_name;
  LuaLoadScript(path.c_str());
}

void LuaFrameBoundary() {
  lua_State* L = lua_engine.L;
  if (!L || !lua_engine.running) return;
  lua_settop(L, 0);
  lua_getfield(L, LUA_REGISTRYINDEX, "ZORV.FrameAdvance");
  lua_State* co = lua_tothread(L, -1);
  lua_pop(L, 1);
  if (!co) {
    LuaStopSteps();
    return;
  }
  lua_engine.frame_advance = false;
  lua_engine.yield_requested = false;
  LuaTasEditorAuto(L);
  if (!lua_engine.running) return;
  int status;
  bool timed_out;
  {
    Entry entry(co);
    status = lua_resume(co, 0);
    entry.Done();
    timed_out = entry.timed_out;
  }
  if (timed_out && status != LUA_ERRRUN) {
    // The limit ran out in a coroutine of the script, whose error the
    // chunk caught; it stops all the same.
    LuaStopSteps();
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "ZORV.FrameAdvance");
    LuaReportError("Lua run error", lua_work.timeout_message.c_str());
    return;
  }
  if (status == LUA_YIELD) {
    lua_settop(co, 0);
    lua_engine.frame_advance = lua_engine.yield_requested;
    if (lua_engine.frame_advance && !lua_engine.started) {
      lua_engine.started = true;   // the first wait for a frame: the script runs
      Changed();
    }
  } else if (status != 0) {
    std::string message = lua_tostring(co, -1) ? lua_tostring(co, -1) : "error in the script";
    LuaStopSteps();
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "ZORV.FrameAdvance");
    LuaReportError("Lua run error", message.c_str());
    return;
  } else {
    LuaStop();
    VideoShowMessage("Script died of natural causes.\n");
    return;
  }
  if (!lua_engine.frame_advance) LuaStopSteps();
}

void LuaWriteInform(uint32_t) {
  lua_State* L = lua_engine.L;
  if (!L || !lua_engine.running || lua_engine.in_watch) return;
  lua_engine.in_watch = true;
  // A watch function may register or remove lua_work.watches: index, not iterators.
  for (size_t i = 0; i < lua_work.watches.size(); i++) {
    uint32_t address = lua_work.watches[i].address;
    uint8_t now = LuaReadByte(address);
    if (now == lua_work.watches[i].last) continue;
    lua_work.watches[i].last = now;
    lua_getfield(L, LUA_REGISTRYINDEX, "ZORV.MemValues");
    lua_pushinteger(L, address);
    lua_pushinteger(L, now);
    lua_settable(L, -3);
    lua_pop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, "ZORV.Memory");
    lua_pushinteger(L, address);
    lua_gettable(L, -2);
    lua_remove(L, -2);
    if (LuaCall(L) != LuaCallResult::Ok) {
      const char* message = lua_tostring(L, -1);
      LuaReportError("Lua Engine", message ? message : "error in a memory watch");
    }
    lua_settop(L, 0);
    if (!lua_engine.L || !lua_engine.running) break;
  }
  lua_engine.in_watch = false;
}

bool LuaRerecordCountSkip() { return lua_engine.L && lua_engine.running && lua_engine.rerecord_skip; }

bool LuaUsingJoypad(int pad) {
  return pad >= 0 && pad < 4 && lua_engine.L && lua_engine.running && (lua_engine.pad_pending & (1 << pad));
}

uint8_t LuaReadJoypad(int pad) {
  if (pad < 0 || pad >= 4) return 0;
  // Clears only this pad's pending bit; pad 1 turns a mask of 0x03 into 0x01. The override byte
  // itself stays but is not used until the next joypad.set.
  lua_engine.pad_pending &= static_cast<uint8_t>(~(1 << pad));
  return lua_engine.pad_override[pad];
}

bool LuaRunning() { return lua_engine.L && lua_engine.running; }

LuaScriptState LuaGetState() {
  if (!lua_engine.L) return LuaScriptState::None;
  // The state is open but the script no longer runs: it failed to load, raised an error or yielded
  // without asking for a frame.
  if (!lua_engine.running) return LuaScriptState::Idle;
  // Armed covers the time from loading to the first resume and any moment inside a resume; Waiting
  // means the script is parked until the next frame boundary.
  return lua_engine.frame_advance ? LuaScriptState::Waiting : LuaScriptState::Armed;
}

const char* LuaScriptFileName() { return lua_work.script_file_name.c_str(); }
int LuaErrorCount() { return lua_work.error_count; }
const char* LuaLastError() { return lua_work.last_error.c_str(); }

// The frame loop, the frame finishing step and the pads reach the engine
// through these program hooks (installed by EmuInitialize).
void LuaInstallHooks() {
  emu_plugins.script_frame = FrameHook;
  emu_plugins.script_shutdown = LuaStop;
  video_sources.script_gui = LuaGui;
  input_hooks.pad_override = InputOverride;
  lua_memory_pages = cheat_pages;  // the cheat engine's page map (console RAM, work RAM)
}
