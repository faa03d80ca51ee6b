#pragma once
// --lua SCRIPT: the script runs beside the headless emulation; its printed
// lines go to stdout, its errors and popups to stderr.
#include "runner/options.h"

// Loads the script (false, with the reason on stderr, when it cannot be).
bool RunnerLuaBegin(const RunnerOptions& opts);
// True while the run goes on for the script's sake: no script, or one that
// is still running.
bool RunnerLuaContinues(const RunnerOptions& opts);
// Stops the script (its emu.OnClose functions run); kExitFailure when the
// script reported an error, else kExitOk.
int RunnerLuaEnd(const RunnerOptions& opts);
