#pragma once
// Drives the sound unit directly: settings, register writes, CPU time and
// the end-of-frame flush, without the rest of the console.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/sound/apu.h"
#include "core/sound/filter.h"

namespace sound_test {

constexpr int kNtscFrameCycles = 29781;

inline uint8_t ZeroBytes(uint32_t) { return 0; }

inline void StartSound(int rate, int quality, int volume = 100, bool pal = false) {
  emu_settings.sound_rate = rate;
  emu_settings.sound_quality = quality;
  emu_settings.sound_volume = volume;
  emu_settings.lowpass = 0;
  pal_active = pal ? 1 : 0;
  EmuClearGameHooks();
  cpu_timestamp = 0;
  cpu.irq_lines = 0;
  cpu.pending_cycles = 0;
  ApuInitialize();
  ApuSetSoundVariables();
  ApuPower();
  BusSetReader(0x8000, 0xFFFF, ZeroBytes);   // DMC samples of zero bytes
  FilterResetAccumulators();
  // The tests look at the pipeline itself, from the first sample on; the
  // fade-in at the start of a run has a test of its own.
  filter.faded_in = INT64_MAX;
}

// Advances the CPU by `cycles`, in instruction-sized pieces, as the CPU
// does: cycles charged by DMC fetches reach the clock with the next piece.
inline void Advance(int cycles, int piece = 3) {
  while (cycles > 0) {
    int n = std::min(cycles, piece);
    cpu_timestamp += n;
    int charged = cpu.pending_cycles + n;
    cpu.pending_cycles = 0;
    ApuCpuClock(charged);
    cycles -= n;
  }
}

inline void Write(uint32_t address, uint8_t value) { ApuWrite(address, value); }

// The frame's per-cycle wave at the high qualities, words [0, to): the
// channels' packed levels (the running sum of their steps) plus the chips'.
inline std::vector<int32_t> HighWave(int to) {
  std::vector<int32_t> w(to);
  uint32_t level = 0;
  for (int i = 0; i < to; i++) {
    level += static_cast<uint32_t>(apu_sound.steps[i]);
    w[i] = static_cast<int32_t>(level + static_cast<uint32_t>(apu_sound.high[i]));
  }
  return w;
}

// A $4017 write with bit 7 clocks every unit (a quarter and a half frame)
// when the sequencer restarts, 3 or 4 cycles later.
inline void HalfFrame() {
  ApuWrite(0x4017, 0xC0);
  Advance(4, 1);
}
inline uint8_t Status() { return ApuReadStatus(0x4015); }

// Runs `cycles` and ends the frame; returns the frame's samples.
inline std::vector<int32_t> Frame(int cycles = kNtscFrameCycles, int piece = 3) {
  Advance(cycles, piece);
  int32_t* buffer = nullptr;
  int n = ApuFlushFrame(&buffer);
  cpu_timestamp = 0;
  return std::vector<int32_t>(buffer, buffer + n);
}

inline std::vector<int32_t> Frames(int count) {
  std::vector<int32_t> all;
  for (int i = 0; i < count; i++) {
    std::vector<int32_t> f = Frame();
    all.insert(all.end(), f.begin(), f.end());
  }
  return all;
}

inline double Rms(const std::vector<int32_t>& s, size_t from = 0) {
  double sum = 0;
  for (size_t i = from; i < s.size(); i++) sum += double(s[i]) * s[i];
  return s.size() > from ? std::sqrt(sum / double(s.size() - from)) : 0.0;
}

// Frequency from the count of upward zero crossings over the samples.
inline double Frequency(const std::vector<int32_t>& s, size_t from, int rate) {
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = from + 1; i < s.size(); i++) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (!crossings) first = i;
      last = i;
      crossings++;
    }
  }
  if (crossings < 2) return 0;
  return double(crossings - 1) * rate / double(last - first);
}

}  // namespace sound_test
