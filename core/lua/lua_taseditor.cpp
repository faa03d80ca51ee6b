// The "taseditor" library: the TAS editor's frames, markers, lag and saved
// zone for scripts, input changes gathered and applied as one step of the
// editor's history, and an auto-function called at every frame boundary
// while the editor is engaged. The editor fills lua_taseditor; while it is
// closed the queries answer as for an empty editor.
#include <string>
#include <vector>
#include "core/lua/lua.h"
#include "core/lua/lua_internal.h"
#include "core/state/movie.h"

// Exposes the TAS editor to Lua scripts through the callbacks in lua_taseditor. Queries and marker
// or seek calls go straight to those callbacks or to the movie data, after their arguments are
// checked and Engaged() has been consulted. Input edits take two steps: they collect in a queue,
// then go to the editor in one call. The auto-function lives in the Lua registry, and
// LuaTasEditorAuto fetches and runs it from there.
LuaTasEditor lua_taseditor;

namespace {

// Registry slot of the auto-function; being referenced there also keeps the function from being
// garbage collected.
const char kAutoKey[] = "ZORV.TasAuto";
// Changes submitted but not yet applied. It belongs to the process, not to a lua_State, so
// LuaOpenTasEditor has to empty it.
std::vector<LuaTasInput> pending;

// Only lag is tested, so whoever fills lua_taseditor must set the other callbacks along with it.
bool Engaged() { return lua_taseditor.lag != nullptr && movie_mode == MovieMode::TasEditor; }

// Read as a lua_Number because lua_Integer may be too narrow for the full uint32_t range. A
// fraction is dropped: 12.9 gives frame 12.
uint32_t FrameArg(lua_State* L, int i) {
  lua_Number n = luaL_checknumber(L, i);
  if (n < 0 || n > 4294967295.0) luaL_error(L, "frame %f out of range", static_cast<double>(n));
  return static_cast<uint32_t>(n);
}

// Scripts count ports from 1, the pads array from 0: port 4 becomes index 3. luaL_error does not
// return, so callers need no check of the result.
int PadArg(lua_State* L, int i) {
  lua_Integer pad = luaL_checkinteger(L, i);
  if (pad < 1 || pad > 4)
    return luaL_error(L, "Invalid input port (valid range 1-4, specified %d)", (int)pad);
  return static_cast<int>(pad - 1);
}

int EngagedLua(lua_State* L) {
  lua_pushboolean(L, Engaged());
  return 1;
}

// Frame 0 is a real position, so a closed editor answers -1 here, whereas Length can answer 0.
int CurrentFrame(lua_State* L) {
  lua_pushinteger(L, Engaged() ? static_cast<lua_Integer>(movie_frame_counter) : -1);
  return 1;
}

int Length(lua_State* L) {
  lua_pushinteger(L, Engaged() ? static_cast<lua_Integer>(movie_session.data.records.size()) : 0);
  return 1;
}

int GetInput(lua_State* L) {
  uint32_t frame = FrameArg(L, 1);
  int pad = PadArg(L, 2);
  // Records run from 0 to size - 1: with 100 records, frame 99 is read and frame 100 gives -1.
  if (!Engaged() || frame >= movie_session.data.records.size()) lua_pushinteger(L, -1);
  else lua_pushinteger(L, movie_session.data.records[frame].pads[pad]);
  return 1;
}

// Checks and queues one change without touching the movie. It works while the editor is closed
// too, but ApplyInputChanges then discards the queue.
int SubmitInputChange(lua_State* L) {
  uint32_t frame = FrameArg(L, 1);
  int pad = PadArg(L, 2);
  lua_Integer value = luaL_checkinteger(L, 3);
  if (value < 0 || value > 255) return luaL_error(L, "input %d out of range (0-255)", (int)value);
  // Bounds the queue at 1048576 entries, since this vector lies outside the Lua heap.
  if (pending.size() >= (1u << 20)) return luaL_error(L, "too many input changes waiting");
  pending.push_back(LuaTasInput{frame, pad, static_cast<uint8_t>(value)});
  return 0;
}

int ApplyInputChanges(lua_State* L) {
  const char* name = luaL_optstring(L, 1, "Script");
  size_t count = pending.size();
  // The order of the tests matters: the callback is reached only with the editor engaged and at
  // least one change to make.
  bool ok = Engaged() && count > 0 && lua_taseditor.apply_inputs(pending.data(), count, name);
  // The queue is emptied on failure as well, so a refused batch is never retried. After three
  // submits a successful call returns 3, and a second call returns 0.
  pending.clear();
  lua_pushinteger(L, ok ? static_cast<lua_Integer>(count) : 0);
  return 1;
}

int ClearInputChanges(lua_State*) {
  pending.clear();
  return 0;
}

int GetLag(lua_State* L) {
  uint32_t frame = FrameArg(L, 1);
  int lag = Engaged() ? lua_taseditor.lag(frame) : -1;
  // Three answers: negative becomes nil (unknown), 0 false, anything else true. Since nil and
  // false both fail a Lua condition, a script must compare with nil to tell them apart.
  if (lag < 0) lua_pushnil(L);
  else lua_pushboolean(L, lag);
  return 1;
}

int SavedZoneEnd(lua_State* L) {
  lua_pushinteger(L, Engaged() ? static_cast<lua_Integer>(lua_taseditor.saved_zone_end()) : 0);
  return 1;
}

int InSavedZone(lua_State* L) {
  uint32_t frame = FrameArg(L, 1);
  // The end is exclusive: with an end of 50, frame 49 is inside and frame 50 is not.
  lua_pushboolean(L, Engaged() && frame < lua_taseditor.saved_zone_end());
  return 1;
}

int MarkedFrame(lua_State* L) {
  uint32_t frame = FrameArg(L, 1);
  // The pointer decides, not the text behind it.
  lua_pushboolean(L, Engaged() && lua_taseditor.marker_note(frame) != nullptr);
  return 1;
}

int GetMarker(lua_State* L) {
  uint32_t frame = FrameArg(L, 1);
  lua_pushinteger(L, Engaged() ? static_cast<lua_Integer>(lua_taseditor.marker_at_or_before(frame)) : -1);
  return 1;
}

int GetNote(lua_State* L) {
  uint32_t frame = FrameArg(L, 1);
  const char* note = Engaged() ? lua_taseditor.marker_note(frame) : nullptr;
  if (note) lua_pushstring(L, note);
  else lua_pushnil(L);
  return 1;
}

int SetMarker(lua_State* L) {
  uint32_t frame = FrameArg(L, 1);
  const char* note = luaL_optstring(L, 2, "");
  // Raises an error when closed, unlike RemoveMarker and Seek, which answer false.
  if (!Engaged()) return luaL_error(L, "the TAS editor is not open");
  lua_taseditor.set_marker(frame, note);
  return 0;
}

int RemoveMarker(lua_State* L) {
  uint32_t frame = FrameArg(L, 1);
  lua_pushboolean(L, Engaged() && lua_taseditor.remove_marker(frame));
  return 1;
}

int Seek(lua_State* L) {
  uint32_t frame = FrameArg(L, 1);
  lua_pushboolean(L, Engaged() && lua_taseditor.seek(frame));
  return 1;
}

int RegisterAuto(lua_State* L) {
  // An explicit nil passes and clears the slot; a missing argument is not nil to lua_isnil and
  // fails the type check.
  if (!lua_isnil(L, 1)) luaL_checktype(L, 1, LUA_TFUNCTION);
  // Drops extra arguments so that lua_setfield stores the first one, which must be on top.
  lua_settop(L, 1);
  lua_setfield(L, LUA_REGISTRYINDEX, kAutoKey);
  return 0;
}

// Also called directly by LuaTasEditorAuto; it leaves the stack as it found it.
int UnregisterAuto(lua_State* L) {
  lua_pushnil(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kAutoKey);
  return 0;
}

const luaL_Reg kLib[] = {{"engaged", EngagedLua},
                         {"getcurrentframe", CurrentFrame},
                         {"getlength", Length},
                         {"getinput", GetInput},
                         {"submitinputchange", SubmitInputChange},
                         {"applyinputchanges", ApplyInputChanges},
                         {"clearinputchanges", ClearInputChanges},
                         {"getlag", GetLag},
                         {"getsavedzoneend", SavedZoneEnd},
                         {"insavedzone", InSavedZone},
                         {"markedframe", MarkedFrame},
                         {"getmarker", GetMarker},
                         {"getnote", GetNote},
                         {"setmarker", SetMarker},
                         {"removemarker", RemoveMarker},
                         {"seek", Seek},
                         {"registerauto", RegisterAuto},
                         {"unregisterauto", UnregisterAuto},
                         {nullptr, nullptr}};

}  // namespace

void LuaOpenTasEditor(lua_State* L) {
  // Changes left by an earlier script must not enter the new one's first batch.
  pending.clear();
  luaL_register(L, "taseditor", kLib);
}

void LuaTasEditorAuto(lua_State* L) {
  if (!Engaged()) return;
  lua_getfield(L, LUA_REGISTRYINDEX, kAutoKey);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  // Under the script's time limit like every other call into the script.
  LuaCallResult result = LuaCall(L);
  if (result != LuaCallResult::Ok) {
    // Copied before the pop, which may let Lua free the string. An error value that is neither
    // string nor number has no text, hence the fallback.
    std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error in the auto-function";
    lua_pop(L, 1);
    // Without this a failing function would raise its error again at each frame boundary.
    UnregisterAuto(L);
    // On a time-out LuaCall has already run the stop steps.
    if (result != LuaCallResult::TimedOut) LuaStopSteps();
    LuaReportError("Lua run error", message.c_str());
  }
}
