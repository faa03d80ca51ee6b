// The runner's side of the scripting engine: where the script's boxes and
// printed lines go, and what ends the run.
#include "runner/lua_options.h"
#include <cstdio>
#include "core/lua/lua.h"

namespace {

int errors_before;

void MessageBox(const char* title, const char* text) {
  fprintf(stderr, "zorven-run: %s: %s\n", title, text);
}

int Popup(const char* title, const char* text, int) {
  fprintf(stderr, "zorven-run: %s: %s\n", title, text);
  return 0;
}

void Print(const char* text) {
  fputs(text, stdout);
  fputc('\n', stdout);
}

}  // namespace

bool RunnerLuaBegin(const RunnerOptions& opts) {
  if (opts.lua_path.empty()) return true;
  lua_host = LuaHost{};
  lua_host.message_box = MessageBox;
  lua_host.popup = Popup;
  lua_host.print = Print;
  errors_before = LuaErrorCount();
  return LuaLoadScript(opts.lua_path.c_str());
}

bool RunnerLuaContinues(const RunnerOptions& opts) { return opts.lua_path.empty() || LuaRunning(); }

int RunnerLuaEnd(const RunnerOptions& opts) {
  if (opts.lua_path.empty()) return kExitOk;
  LuaStop();
  fflush(stdout);
  return LuaErrorCount() != errors_before ? kExitFailure : kExitOk;
}
