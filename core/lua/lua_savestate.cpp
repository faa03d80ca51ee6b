// savestate: script-owned save states held in memory (complete states of the
// save-state format, stored uncompressed), optionally written to a slot file
// or a temporary file.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>
#include "core/files/replace.h"
#include "core/lua/lua.h"
#include "core/lua/lua_internal.h"
#include "core/state/state.h"

namespace {

constexpr char kMetatable[] = "ZORV.Savestate";

struct SaveObject {
  std::string file;
  std::vector<uint8_t> buffer;   // kept between saves so that a bot's loop does not allocate
  size_t charged = 0;            // bytes of buffer counted in the script's memory
  bool saved = false;
  bool anonymous = false;
  bool persisted = false;
};

std::atomic<unsigned> temp_counter;

std::string TempName() {
  const char* dir = getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  char name[96];
  snprintf(name, sizeof name, "/snlua%ld_%u_%08lx", static_cast<long>(getpid()), temp_counter++,
           static_cast<unsigned long>(time(nullptr)) ^ static_cast<unsigned long>(rand()));
  return std::string(dir) + name;
}

// Frees the object's buffer and its share of the script's memory.
void Release(SaveObject* object) {
  std::vector<uint8_t>().swap(object->buffer);
  LuaChargeMemory(object->charged, 0);
  object->charged = 0;
  object->saved = false;
}

SaveObject* Check(lua_State* L) {
  SaveObject** box = static_cast<SaveObject**>(luaL_checkudata(L, 1, kMetatable));
  if (!*box) luaL_error(L, "savestate object already released");
  return *box;
}

int Create(lua_State* L) {
  int slot = -1;
  if (!lua_isnoneornil(L, 1)) {
    lua_Integer n = luaL_checkinteger(L, 1);
    if (n < 1 || n > 10) return luaL_error(L, "invalid player's savestate %d", static_cast<int>(n));
    slot = static_cast<int>(n) - 1;
  }
  SaveObject** box = static_cast<SaveObject**>(lua_newuserdata(L, sizeof(SaveObject*)));
  *box = nullptr;
  luaL_getmetatable(L, kMetatable);
  lua_setmetatable(L, -2);
  SaveObject* object = new SaveObject;
  if (slot >= 0) {
    object->file = StateSlotFileName(slot);
  } else {
    object->file = TempName();
    object->anonymous = true;
  }
  *box = object;
  return 1;
}

int Save(lua_State* L) {
  SaveObject* object = Check(L);
  object->saved = StateSaveToMemory(&object->buffer, 0);
  // The buffers count toward the script's memory limit like its Lua heap.
  size_t held = object->buffer.capacity();
  if (!LuaChargeMemory(object->charged, held)) {
    Release(object);
    return luaL_error(L, "savestate.save: not enough memory (the script's memory limit is reached)");
  }
  object->charged = held;
  if (!object->saved) return luaL_error(L, "savestate.save: the state could not be taken");
  return 0;
}

int Load(lua_State* L) {
  SaveObject* object = Check(L);
  if (!object->saved) return luaL_error(L, "savestate.load: nothing was saved in this object");
  if (!StateLoadFromMemory(object->buffer.data(), object->buffer.size(), 0))
    return luaL_error(L, "savestate.load: the state could not be restored");
  return 0;
}

// Writes the object's state to its file (through the file-replacing
// routine, with the check trailer of state files). An object that holds no
// state leaves the file alone: an empty write would destroy a slot's state.
int Persist(lua_State* L) {
  SaveObject* object = Check(L);
  if (!object->saved) return luaL_error(L, "savestate.persist: nothing was saved in this object");
  std::vector<uint8_t> bytes = object->buffer;
  StateAppendCheck(&bytes);
  if (!EmuReplaceFileWithBytes(object->file.c_str(), bytes.data(), bytes.size()))
    return luaL_error(L, "savestate.persist: cannot write %s", object->file.c_str());
  object->persisted = true;
  return 0;
}

int Collect(lua_State* L) {
  SaveObject** box = static_cast<SaveObject**>(lua_touserdata(L, 1));
  if (!box || !*box) return 0;
  SaveObject* object = *box;
  if (object->persisted && object->anonymous) remove(object->file.c_str());
  Release(object);
  delete object;
  *box = nullptr;
  return 0;
}

const luaL_Reg kLib[] = {
    {"create", Create}, {"save", Save}, {"load", Load}, {"persist", Persist}, {nullptr, nullptr}};

}  // namespace

void LuaOpenSavestate(lua_State* L) {
  luaL_newmetatable(L, kMetatable);
  lua_pushstring(L, "ZORV Savestate");
  lua_setfield(L, -2, "__metatable");
  lua_pushcfunction(L, Collect);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
  luaL_register(L, "savestate", kLib);
  lua_pop(L, 1);
}
