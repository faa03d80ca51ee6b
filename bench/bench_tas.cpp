// The TAS editor's saved zone and the rewind ring on the demo cartridge:
// the per-frame cost each adds, a step back through the ring, coding one
// delta, a jump into the zone, and re-emulation after an edit far back
// (which refills the zone as it goes).
#include <benchmark/benchmark.h>
#include "core/emu.h"
#include "core/host.h"
#include "core/state/movie.h"
#include "core/state/state.h"
#include "tools/rewind.h"
#include "tools/state_delta.h"
#include "tools/tas_editor.h"

namespace {

void Quiet(const char*) {}

bool DemoLoaded() {
  static bool ready = [] {
    static HostDriver driver{};
    driver.print_error = Quiet;
    driver.message = Quiet;
    HostSetDriver(&driver);
    return EmuInitialize() && EmuLoadDemoGame();
  }();
  return ready;
}

void Frames(int n) {
  EmuSetPauseState(0);
  for (int i = 0; i < n; i++) EmuFrame(nullptr, nullptr, nullptr);
}

// A frame with nothing extra, then with the editor's step, then with the ring.
void BM_Frame(benchmark::State& state) {
  if (!DemoLoaded()) return state.SkipWithError("demo did not load");
  int mode = static_cast<int>(state.range(0));
  if (mode == 1 && !TasEngage()) return state.SkipWithError("engage failed");
  if (mode == 2) RewindEnable(true);
  Frames(1);
  for (auto _ : state) Frames(1);
  if (mode == 1) state.counters["zone_MiB"] = double(tas_editor.snapshot_bytes) / (1 << 20);
  if (mode == 2) state.counters["ring_MiB"] = double(rewind_ring.bytes) / (1 << 20);
  TasDisengage();
  RewindEnable(false);
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Arg(2)->ArgName("0plain_1tas_2rewind");

// One step back through the ring (a delta applied and the state loaded);
// the ring is refilled, untimed, when it runs out.
void BM_RewindStepBack(benchmark::State& state) {
  if (!DemoLoaded()) return state.SkipWithError("demo did not load");
  RewindEnable(true);
  for (auto _ : state) {
    if (RewindAvailable() == 0) {
      state.PauseTiming();
      RewindFinish();
      Frames(600);
      state.ResumeTiming();
    }
    if (!RewindStepBack()) return state.SkipWithError("step back failed");
  }
  RewindFinish();
  RewindEnable(false);
}
BENCHMARK(BM_RewindStepBack)->Unit(benchmark::kMicrosecond);

// Coding one delta: two states of the demo a frame apart, then the worst
// case, two states of the same size with nothing alike.
void BM_StateDeltaEncode(benchmark::State& state) {
  if (!DemoLoaded()) return state.SkipWithError("demo did not load");
  std::vector<uint8_t> older, newer;
  Frames(1);
  if (!StateSaveToMemory(&older, 0)) return state.SkipWithError("save failed");
  Frames(1);
  if (!StateSaveToMemory(&newer, 0)) return state.SkipWithError("save failed");
  if (state.range(0) == 1) {
    uint32_t seed = 1;
    for (std::vector<uint8_t>* v : {&older, &newer})
      for (uint8_t& b : *v) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  }
  std::vector<uint8_t> out(StateDeltaBound(older.size()));
  size_t n = 0;
  for (auto _ : state) {
    n = StateDeltaEncode(older.data(), older.size(), newer.data(), newer.size(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(n);
}
BENCHMARK(BM_StateDeltaEncode)->Arg(0)->Arg(1)->ArgName("0demo_1noise")->Unit(benchmark::kMicrosecond);

void BM_TasJump(benchmark::State& state) {
  if (!DemoLoaded() || !TasEngage()) return state.SkipWithError("engage failed");
  Frames(6000);
  uint32_t target = 0;
  for (auto _ : state) {
    target = (target + 2477) % 6000;
    if (!TasJump(target)) return state.SkipWithError("jump failed");
  }
  TasDisengage();
}
BENCHMARK(BM_TasJump)->Unit(benchmark::kMicrosecond);

// An edit 5000 frames before the cursor, then the way back to the cursor.
void BM_TasReplayAfterEdit(benchmark::State& state) {
  if (!DemoLoaded() || !TasEngage()) return state.SkipWithError("engage failed");
  Frames(6000);
  for (auto _ : state) {
    TasToggleButton(1000, 0);
    if (!TasSeek(6000)) return state.SkipWithError("seek failed");
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(5000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  TasDisengage();
}
BENCHMARK(BM_TasReplayAfterEdit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
