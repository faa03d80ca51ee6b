#pragma once
// Rendering of an expansion chip whose output changes only at events of its
// own clock (timer reloads, sequencer steps). The chip is one record with
//   int32_t Span()          cycles until its next event (at least 1)
//   int32_t Level()         its present output at the high-quality scale
//   void Advance(int32_t n) n CPU cycles later (n <= Span())
// and the two walkers below bring it from its mark up to now: at the high
// qualities one word per CPU cycle of apu_sound.high, at low quality one word per
// sub-step of apu_sound.low at 1/16 of the level, the chip clocked by the CPU
// cycles each sub-step stands for (apu_sound.cycles_per_substep, 2^17-scaled).
#include <algorithm>
#include <cstdint>
#include "core/sound/apu.h"

struct ChipClock {
  int32_t mark;       // cycles (high quality) or sub-steps (low quality)
  uint32_t frac;      // low quality: the part of a cycle carried between sub-steps
};

template <class Chip>
void ChipRenderHigh(Chip& chip, ChipClock& clock) {
  const int32_t target = std::min(ApuSoundNow(), static_cast<int32_t>(kHiResWaveSize));
  int32_t pos = std::max(clock.mark, 0);
  if (target <= pos) return;
  clock.mark = target;
  while (pos < target) {
    const int32_t n = std::min(chip.Span(), target - pos);
    const int32_t level = chip.Level();
    if (level)
      for (int32_t i = 0; i < n; i++) apu_sound.high[pos + i] += level;
    chip.Advance(n);
    pos += n;
  }
}

// Low quality up to sub-step end (ChipLowEnd() for now).
template <class Chip>
void ChipRenderLow(Chip& chip, ChipClock& clock, int32_t end) {
  int32_t pos = std::max(clock.mark, 0);
  if (end <= pos) return;
  clock.mark = end;
  const uint32_t step = apu_sound.cycles_per_substep;
  for (int32_t i = pos; i < end; i++) {
    apu_sound.low[i >> 4] += chip.Level() >> 4;
    clock.frac += step;
    int32_t cycles = static_cast<int32_t>(clock.frac >> 17);
    clock.frac &= (1u << 17) - 1;
    while (cycles > 0) {
      const int32_t n = std::min(chip.Span(), cycles);
      chip.Advance(n);
      cycles -= n;
    }
  }
}

inline int32_t ChipLowEnd() { return std::min(ApuSubStep(ApuSoundNow()), kLoResWaveSize * 16 - 1); }

// Renders up to now at whichever quality is in force (a register write).
template <class Chip>
void ChipRenderNow(Chip& chip, ChipClock& clock) {
  if (!ApuSoundActive()) return;
  if (ApuLowQuality()) ChipRenderLow(chip, clock, ChipLowEnd());
  else ChipRenderHigh(chip, clock);
}

// Points the expansion-sound slots at a chip's walkers for the quality in
// force, or clears them while the chip is not installed or sound is off.
inline void ChipInstallRenderers(bool installed, void (*render_low)(int32_t), void (*render_high)(),
                                 void (*sync_high)(int32_t)) {
  game_hooks.sound.render_low = nullptr;
  game_hooks.sound.render_high = nullptr;
  game_hooks.sound.sync_high = nullptr;
  if (!installed || !ApuSoundActive()) return;
  if (ApuLowQuality()) {
    game_hooks.sound.render_low = render_low;
  } else {
    game_hooks.sound.render_high = render_high;
    game_hooks.sound.sync_high = sync_high;
  }
}
