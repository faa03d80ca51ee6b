#pragma once
// --rewind and --rewind-test N: the rewind ring kept during the run, and a
// check after it that rewinding N frames and emulating them again with the
// same input reaches the same machine. --tas-editor: the run is made with
// the TAS editor engaged, which keeps a snapshot of every frame.
#include "runner/options.h"

void RunnerRewindBegin(const RunnerOptions& opts);
// After the run of frames_run frames: false when the check fails (printed).
bool RunnerRewindCheck(const RunnerOptions& opts, int frames_run);
