#pragma once
// The debugging tools in the runner: --trace FILE, --trace-lines N, --cdl
// FILE and --break BREAKPOINT. Each call returns false (after printing why to
// stderr) when the run cannot go on.
#include "runner/options.h"

// After the game is loaded and powered, before the first frame.
bool RunnerDebugBegin(const RunnerOptions& opts);
// After each frame; false once a --break has been hit (the registers are
// printed at the hit, the rest of that frame runs without the tools).
bool RunnerDebugFrameEnd();
bool RunnerDebugBreakHit();
// After the last frame: the ring dump and the code/data log are written.
bool RunnerDebugEnd(const RunnerOptions& opts);
// Parses one --break value into the breakpoint table; false when invalid.
bool RunnerAddBreak(const std::string& breakpoint, std::string* error);
