// The runner's side of the scripting engine: where the script's boxes and
// printed lines go, and what ends the run.
#include "runner/lua_options.h"
#include <cstdio>
#include "core/emu.h"
#include "core/lua/lua.h"

namespace {

int errors_before;
bool wanted_frames_after_pause;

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

bool RunnerLuaContinues(const RunnerOptions& opts, int frame) {
  if (opts.lua_path.empty()) return true;
  if (!LuaRunning()) return false;
  // Nothing but the script pauses a headless run.
  if (!EmuIsPaused()) return true;
  if (opts.lua_pause_continue) {
    EmuSetPauseState(0);
    return true;
  }
  // Nobody is there to unpause: the script runs on as an unpause would let
  // it, up to its next frame request, and the run ends with that frame.
  LuaFrameBoundary();
  if (LuaRunning()) {
    wanted_frames_after_pause = true;
    fprintf(stderr,
            "zorven-run: the script paused the emulation at frame %d and then asked for more frames; the run "
            "ends there (--lua-pause continue lets the script run on)\n",
            frame);
  } else {
    fprintf(stderr, "zorven-run: the script paused the emulation at frame %d; the run ends there\n", frame);
  }
  return false;
}

int RunnerLuaEnd(const RunnerOptions& opts) {
  if (opts.lua_path.empty()) return kExitOk;
  LuaStop();
  fflush(stdout);
  return LuaErrorCount() != errors_before || wanted_frames_after_pause ? kExitFailure : kExitOk;
}
