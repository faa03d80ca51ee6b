// Speed of the classic PPU frame: a full screen of assorted tiles with 64
// sprites (eight per line band), rendering on, the CPU idling in a JMP loop.
// Variants: plain, with a board's game_hooks.ppu_address (every fetch reported, as
// MMC2/MMC3-style boards need), with a mid-line register access on every
// line (one extra lazy drawing pass per line), and with palette writes all
// through the frame (the renderer's colour words rebuilt for nearly every
// drawing pass). items_per_second is frames.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/sound/apu.h"

namespace {

uint8_t bench_ram[2048];
std::vector<uint8_t> bench_prg(32768, 0xEA);
std::vector<uint8_t> bench_chr(8192);
volatile uint32_t hook_sink;

void SetUpScene(const std::vector<uint8_t>& program) {
  static bool initialized = false;
  if (!initialized) {
    VideoInitialize();
    PpuInitialize();
    CpuInitialize();
    ApuInitialize();
    initialized = true;
  }
  BusSetReader(0, 0xFFFF, nullptr);
  BusSetWriter(0, 0xFFFF, nullptr);
  ApuPower();
  bus_writers[0x4017](0x4017, 0x40);
  RAM = bench_ram;
  BusSetReader(0x0000, 0x07FF, BusRamRead);
  BusSetWriter(0x0000, 0x07FF, BusRamWrite);
  std::fill(bench_prg.begin(), bench_prg.end(), 0xEA);
  std::copy(program.begin(), program.end(), bench_prg.begin());
  bench_prg[0x7FFC] = 0x00;
  bench_prg[0x7FFD] = 0x80;
  CartResetMapping();
  CartSetupPrg(0, bench_prg.data(), 32768, false);
  CartMapPrg32(0, 0x8000, 0);
  BusSetReader(0x8000, 0xFFFF, CartRead);
  for (size_t i = 0; i < bench_chr.size(); i++) bench_chr[i] = static_cast<uint8_t>(i * 37 + (i >> 4));
  CartSetupChr(0, bench_chr.data(), 8192, false);
  CartMapChr8(0, 0);
  mirror_hard = false;
  CartSetMirroring(1);
  EmuClearGameHooks();
  PpuPower();
  CpuPower();
  ppu.warmup_frames = 0;
  for (int i = 0; i < 2048; i++) nt_ram[i] = static_cast<uint8_t>(i * 7);
  for (int i = 0; i < 32; i++) ppu.palette_ram[i] = static_cast<uint8_t>(i * 3 & 0x3F);
  for (int i = 0; i < 64; i++) {
    ppu.oam[4 * i] = static_cast<uint8_t>((i / 8) * 28 + 8);
    ppu.oam[4 * i + 1] = static_cast<uint8_t>(i * 5);
    ppu.oam[4 * i + 2] = static_cast<uint8_t>(i & 0xE3);
    ppu.oam[4 * i + 3] = static_cast<uint8_t>(i * 29);
  }
  ppu.ctrl = 0x08;
  ppu.mask = 0x1E;
}

void RunFrames(benchmark::State& state) {
  for (auto _ : state) {
    PpuFrame();
    cpu_timestamp = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PpuFrame(benchmark::State& state) {
  SetUpScene({0x4C, 0x00, 0x80});  // JMP $8000
  RunFrames(state);
}
BENCHMARK(BM_PpuFrame);

void BM_PpuFrameAddressHook(benchmark::State& state) {
  SetUpScene({0x4C, 0x00, 0x80});
  game_hooks.ppu_address = [](uint32_t a) { hook_sink = a; };
  RunFrames(state);
  EmuClearGameHooks();
}
BENCHMARK(BM_PpuFrameAddressHook);

void BM_PpuFrameMidLineReads(benchmark::State& state) {
  // A loop reading 0x2002 about every 30 CPU cycles: many partial draws.
  SetUpScene({0xAD, 0x02, 0x20,                     // 8000 LDA $2002
              0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA,   //      NOPs
              0xEA, 0xEA, 0xEA, 0xEA, 0xEA,
              0x4C, 0x00, 0x80});                   //      JMP $8000
  RunFrames(state);
}
BENCHMARK(BM_PpuFrameMidLineReads);

void BM_PpuFramePaletteWrites(benchmark::State& state) {
  // A loop storing a new background colour every 20 or so CPU cycles.
  SetUpScene({0xA9, 0x3F,         // 8000 LDA #$3F
              0x8D, 0x06, 0x20,   //      STA $2006
              0x8E, 0x06, 0x20,   //      STX $2006
              0xE8,               //      INX
              0x8E, 0x07, 0x20,   //      STX $2007
              0x4C, 0x00, 0x80}); //      JMP $8000
  RunFrames(state);
}
BENCHMARK(BM_PpuFramePaletteWrites);

}  // namespace
