// Sound settings and the WAV log of the runner.
#include "runner/sound_options.h"
#include <cstdio>
#include "core/emu.h"

namespace {
constexpr int kDefaultWavRate = 44100;
}

bool RunnerSoundConfigure(const RunnerOptions& opts) {
  if (!opts.wav_path.empty()) {
    fprintf(stderr, "zorven-run: --wav is not available yet (the WAV log is not in the core)\n");
    return false;
  }
  // Sound is off unless asked for: a rate, or a WAV file to fill.
  int rate = opts.sound_rate >= 0 ? opts.sound_rate : (opts.wav_path.empty() ? 0 : kDefaultWavRate);
  emu_settings.sound_rate = rate;
  if (opts.sound_quality >= 0) emu_settings.sound_quality = opts.sound_quality;
  return true;
}

bool RunnerSoundBegin(const RunnerOptions&) { return true; }

void RunnerSoundEnd(const RunnerOptions&) {}
