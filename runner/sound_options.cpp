// Sound settings and the WAV log of the runner.
#include "runner/sound_options.h"
#include <cstdio>
#include "core/emu.h"
#include "core/sound/wavlog.h"
#include "runner/host_driver.h"

namespace {
constexpr int kDefaultWavRate = 44100;
int errors_at_begin;
}

bool RunnerSoundConfigure(const RunnerOptions& opts) {
  if (!opts.wav_path.empty() && opts.sound_rate == 0) {
    fprintf(stderr, "zorven-run: --wav needs sound: --sound-rate 0 turns it off\n");
    return false;
  }
  // Sound is off unless asked for: a rate, or a WAV file to fill.
  int rate = opts.sound_rate >= 0 ? opts.sound_rate : (opts.wav_path.empty() ? 0 : kDefaultWavRate);
  emu_settings.sound_rate = rate;
  if (opts.sound_quality >= 0) emu_settings.sound_quality = opts.sound_quality;
  // The filters of the high qualities are made for 44100 Hz and above.
  if (rate != 0 && rate < 44100 && emu_settings.sound_quality > 0) {
    fprintf(stderr, "zorven-run: sound quality %d needs 44100 Hz or more; using quality 0\n",
            emu_settings.sound_quality);
    emu_settings.sound_quality = 0;
  }
  return true;
}

bool RunnerSoundBegin(const RunnerOptions& opts) {
  if (opts.wav_path.empty()) return true;
  errors_at_begin = RunnerErrorCount();
  return WavLogBegin(opts.wav_path.c_str());   // reports its own errors
}

bool RunnerSoundEnd(const RunnerOptions& opts) {
  if (opts.wav_path.empty()) return true;
  // The log reports failed writes (during the run or at the end) through
  // the host driver.
  bool was_open = WavLogEnd();
  return was_open && RunnerErrorCount() == errors_at_begin;
}
