// Save states to memory on an NROM game (the built-in demo cartridge).
#include <benchmark/benchmark.h>
#include <vector>
#include "core/emu.h"
#include "core/host.h"
#include "core/state/state.h"

namespace {

void Quiet(const char*) {}

bool DemoRunning() {
  // The static initializer runs once, on the first call; later benchmarks share the running demo,
  // and a failed start is remembered, so they skip as well.
  static bool ready = [] {
    // Static because the host layer is handed its address, which has to outlive this lambda.
    static HostDriver driver{};
    driver.print_error = Quiet;
    driver.message = Quiet;
    HostSetDriver(&driver);
    if (!EmuInitialize() || !EmuLoadDemoGame()) return false;
    for (int i = 0; i < 120; i++) EmuFrame(nullptr, nullptr, nullptr);
    return true;
  }();
  return ready;
}

void BM_StateSaveLoadStored(benchmark::State& state) {
  if (!DemoRunning()) return state.SkipWithError("demo did not load");
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    // Level 0 stores the state plainly; the compressed benchmarks pass -1. The buffer is kept
    // between rounds, so its memory can be reused.
    StateSaveToMemory(&buffer, 0);
    if (!StateLoadFromMemory(buffer.data(), buffer.size(), static_cast<int>(state.range(0))))
      return state.SkipWithError("load failed");
  }
  // Counts the state's size once per round, although each round both saves and loads it.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_StateSaveLoadStored)->Arg(0)->Arg(STATE_BACKUP)->ArgName("backup");

void BM_StateSaveStored(benchmark::State& state) {
  if (!DemoRunning()) return state.SkipWithError("demo did not load");
  std::vector<uint8_t> buffer;
  for (auto _ : state) StateSaveToMemory(&buffer, 0);
}
BENCHMARK(BM_StateSaveStored);

void BM_StateSaveCompressed(benchmark::State& state) {
  if (!DemoRunning()) return state.SkipWithError("demo did not load");
  std::vector<uint8_t> buffer;
  for (auto _ : state) StateSaveToMemory(&buffer, -1);
  state.counters["bytes"] = static_cast<double>(buffer.size());
}
BENCHMARK(BM_StateSaveCompressed);

void BM_StateLoadCompressed(benchmark::State& state) {
  if (!DemoRunning()) return state.SkipWithError("demo did not load");
  std::vector<uint8_t> buffer;
  // Saved once before the loop, so only loading is timed.
  StateSaveToMemory(&buffer, -1);
  for (auto _ : state) StateLoadFromMemory(buffer.data(), buffer.size(), 0);
}
BENCHMARK(BM_StateLoadCompressed);

}  // namespace
