// The choice between the classic and the cycle-exact console, its frame
// loop and its record in save states.
#include <cstdio>
#include "core/console.h"
#include "core/cpu.h"
#include "core/exact/exact.h"
#include "core/log.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/state/movie_mode.h"

int accuracy_setting = kAccuracyClassic;
uint8_t exact_mode;
ExactA12 exact_a12;

// Inside the cycle-exact console (cpu_exact.cpp, ppu_exact.cpp).
void ExactPpuFrameEnd();
void ExactPpuStateRestored();

namespace {
uint8_t state_mode = kAccuracyExact;
}

bool ExactSelect(int mode) {
  if (mode != kAccuracyClassic && mode != kAccuracyExact) {
    EmuPrintError("Unknown accuracy mode %d (0 classic, 1 cycle-exact).", mode);
    return false;
  }
  if (mode == accuracy_setting) return true;
  MovieMode m = MovieGetMode();
  if (m == MovieMode::Recording || m == MovieMode::Playing) {
    VideoShowMessage("The accuracy mode cannot change while a movie is active.");
    return false;
  }
  accuracy_setting = mode;
  VideoShowMessage(mode ? "Cycle-exact console from the next power-on."
                        : "Classic console from the next power-on.");
  return true;
}

// NSF music keeps the classic player: it has no picture of its own.
void ExactPowerBegin() {
  const bool nsf = game_info && game_info->type == GameType::Nsf;
  exact_mode = (accuracy_setting == kAccuracyExact && !nsf) ? 1 : 0;
  VideoUseEmphasisPlane(exact_mode != 0);
}

void ExactPowerEnd() {
  if (!exact_mode) return;
  ExactPpuPower();
  ExactCpuPower();
}

void ExactReset() {
  if (!exact_mode) return;
  ExactPpuReset();
  ExactCpuReset();
}

void ExactForceMode(int mode) { accuracy_setting = mode ? kAccuracyExact : kAccuracyClassic; }

void ExactFrame() {
  ExactCpuRunFrame();
  ExactPpuFrameEnd();
  VideoFinishFrame();
}

const StateField exact_state_fields[] = {
    {&state_mode, 1, "ACCU"},
    {const_cast<StateField*>(exact_cpu_state_fields), STATE_LINK, nullptr},
    {const_cast<StateField*>(exact_ppu_state_fields), STATE_LINK, nullptr},
    {&exact_a12.low_since, 8 | STATE_LE, "XA12"},
    {&exact_a12.fall_armed, 1, "XA1F"},
    {nullptr, 0, nullptr},
};

void ExactStatePreSave() {
  ExactCpuSync();
  state_mode = kAccuracyExact;
}
// States saved before the filter time was kept leave it as it was: it must
// not lie after the loaded cycle count.
void ExactStatePostLoad() {
  if (exact_a12.low_since > exact_cycles) exact_a12.low_since = exact_cycles;
  ExactPpuStateRestored();
}
