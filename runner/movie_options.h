#pragma once
// Movies and Lua scripts in the runner: --record/--input, --play/--verify, --lua.
// The runner calls these around its frame loop; each returns false (after
// printing why to stderr) when the run cannot go on.
#include "runner/options.h"

// True when any movie or script option was given.
bool RunnerMovieWanted(const RunnerOptions& opts);
// After the game is loaded and powered, before the first frame.
bool RunnerMovieBegin(const RunnerOptions& opts);
// Before each emulated frame (frame counts from 0).
bool RunnerMovieFrame(const RunnerOptions& opts, int frame);
// After the last frame: returns the exit status of the movie part
// (kExitOk, or kExitFailure when a played movie does not verify).
int RunnerMovieEnd(const RunnerOptions& opts);
