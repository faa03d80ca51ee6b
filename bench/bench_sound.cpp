// Sound benchmarks: the FIR kernels alone, and whole frames of the sound
// unit (all five channels busy, then the flush) at each quality.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/sound/apu.h"
#include "core/sound/filter.h"

namespace {

// One frame's worth of output samples (735 at 44100 Hz) from a random wave.
void BM_FirKernel(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0));
  const int index = static_cast<int>(state.range(1));
  const char* name = nullptr;
  FirKernel kernel = FirKernelAt(index, &name);
  if (!kernel) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  std::vector<int32_t> c(taps);
  // Only half of a symmetric filter is stored, so each value is written to both ends. The index
  // stretches the 512 steps over any length: 1024 taps take each entry in turn, while 484 taps
  // take every second or third, ending at entry 509 for i = 241.
  for (int i = 0; i < taps / 2; i++) c[i] = c[taps - 1 - i] = kFirHalf1024[0][i * 512 / (taps / 2)];
  std::vector<int32_t> wave(32768);
  // The fixed seed gives every run and every kernel the same wave, so their times can be compared.
  std::mt19937 rng(7);
  for (int32_t& w : wave) w = int32_t(rng() % 20000);
  const uint64_t step = 2659740;
  int64_t samples = 0;
  for (auto _ : state) {
    int32_t sum = 0;
    // Positions are 16.16 fixed point, and one step moves about 40.58 entries. Starting at taps +
    // 1 and stopping at 30000 leaves more than 1024 entries free at the top and over taps entries
    // at the bottom, so a window of that length fits on either side.
    for (uint64_t pos = uint64_t(taps + 1) << 16; pos < (uint64_t(30000) << 16); pos += step)
      sum += kernel(c.data(), taps, wave.data(), pos), samples++;
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel(name);
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_FirKernel)->ArgsProduct({{1024, 484}, {0, 1, 2}});

// The 16-bit kernels, used when the coefficients and the frame's words fit.
void BM_FirKernel16(benchmark::State& state) {
  const int taps = static_cast<int>(state.range(0));
  const char* name = nullptr;
  FirKernel16 kernel = FirKernel16At(static_cast<int>(state.range(1)), &name);
  if (!kernel) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  std::vector<int16_t> c(taps);
  for (int i = 0; i < taps / 2; i++) c[i] = c[taps - 1 - i] = int16_t(kFirHalf1024[0][i * 512 / (taps / 2)]);
  std::vector<int16_t> wave(32768);
  std::mt19937 rng(7);
  // Values stay below 20000, which an int16_t holds without wrapping.
  for (int16_t& w : wave) w = int16_t(rng() % 20000);
  const uint64_t step = 2659740;
  int64_t samples = 0;
  for (auto _ : state) {
    int32_t sum = 0;
    for (uint64_t pos = uint64_t(taps + 1) << 16; pos < (uint64_t(30000) << 16); pos += step)
      sum += kernel(c.data(), taps, wave.data(), pos), samples++;
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel(name);
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_FirKernel16)->ArgsProduct({{1024, 484}, {0, 1}});

// Stands in for cartridge ROM at $8000-$FFFF, where the delta channel fetches its samples.
uint8_t ZeroRead(uint32_t) { return 0; }

// A frame of busy sound: writes that keep every channel playing, the CPU's
// per-instruction clock, and the end-of-frame flush.
void BM_SoundFrame(benchmark::State& state) {
  emu_settings.sound_rate = 44100;
  emu_settings.sound_quality = static_cast<int>(state.range(0));
  emu_settings.sound_volume = 100;
  pal_active = 0;
  memset(&game_hooks.sound, 0, sizeof game_hooks.sound);
  ApuInitialize();
  ApuSetSoundVariables();
  ApuPower();
  BusSetReader(0x8000, 0xFFFF, ZeroRead);
  // Pairs of register offset from $4000 and value. $4015 comes first because a channel's length
  // counter loads only while the channel is enabled. $4010 has its loop bit set, so the sample
  // restarts instead of ending.
  const uint8_t setup[][2] = {{0x15, 0x1F}, {0x00, 0x9F}, {0x02, 0xF3}, {0x03, 0x08}, {0x04, 0x5C},
                              {0x06, 0x41}, {0x07, 0x09}, {0x08, 0xFF}, {0x0A, 0x80}, {0x0B, 0x08},
                              {0x0C, 0x1A}, {0x0E, 0x03}, {0x0F, 0x08}, {0x10, 0x4E}, {0x13, 0xFF},
                              {0x17, 0x40}};
  for (auto& w : setup) ApuWrite(0x4000 + w[0], w[1]);
  int frame = 0;
  for (auto _ : state) {
    cpu_timestamp = 0;
    // 29781 / 3 gives 9927 steps of 3 cycles, one NTSC frame of CPU time.
    for (int i = 0; i < 29781 / 3; i++) {
      cpu_timestamp += 3;
      // Cycles left pending since the last step are charged now and then zeroed, so none is
      // counted twice.
      int charged = cpu.pending_cycles + 3;
      cpu.pending_cycles = 0;
      ApuCpuClock(charged);
      if (i % 2000 == 0) ApuWrite(0x4002, static_cast<uint8_t>(0x80 + frame + i / 2000));  // a melody of sorts
    }
    int32_t* buffer;
    benchmark::DoNotOptimize(ApuFlushFrame(&buffer));
    frame++;
  }
  cpu_timestamp = 0;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoundFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
