#pragma once
// --lua SCRIPT: the script runs beside the headless emulation; its printed
// lines go to stdout, its errors and popups to stderr.
#include "runner/options.h"

// Loads the script (false, with the reason on stderr, when it cannot be).
bool RunnerLuaBegin(const RunnerOptions& opts);
// True while the run goes on for the script's sake: no script, or one that
// is still running, after frame `frame` (1 = the first). A script that
// paused the emulation ends the run there, having run on up to its next
// frame request, unless --lua-pause continue lets it run on.
bool RunnerLuaContinues(const RunnerOptions& opts, int frame);
// Stops the script (its emu.OnClose functions run); kExitFailure when the
// script reported an error or asked for frames after it paused the
// emulation, else kExitOk.
int RunnerLuaEnd(const RunnerOptions& opts);
