#pragma once
// Sound output of the runner: the WAV log.
#include "runner/options.h"

// Applies the sound settings before the game loads. False (with a message)
// when an option cannot be honoured.
bool RunnerSoundConfigure(const RunnerOptions& opts);
// Starts and ends the WAV log around the run.
bool RunnerSoundBegin(const RunnerOptions& opts);
// False when the log could not be written completely.
bool RunnerSoundEnd(const RunnerOptions& opts);
