// Speed of the CPU run loop: a mixed loop (indexed loads and stores,
// zero-page read-modify-write, (zp),Y, JSR/RTS, branches) run from
// cartridge ROM through CartRead and from console RAM through the RAM
// handlers, handed out one scanline (341 dots) per CpuRun call as the PPU
// does. The sound unit is powered, so its per-instruction clock is paid too.
// The rate reported as items_per_second is emulated CPU cycles per second.
// The IrqMasked form holds an interrupt line up the whole time while the I
// flag stays set, as a game does that never acknowledges the frame counter's
// interrupt, so every instruction passes the interrupt check.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/sound/apu.h"

namespace {

uint8_t bench_ram[2048];
std::vector<uint8_t> bench_prg(32768);

// The loop, assembled for a given origin (only the JSR target depends on it).
std::vector<uint8_t> Program(uint16_t origin) {
  uint16_t sub = origin + 0x1F;
  return {
      0xA2, 0x00,              // LDX #$00
      0xBD, 0x00, 0x02,        // LDA $0200,X
      0x18,                    // CLC
      0x69, 0x03,              // ADC #$03
      0x9D, 0x00, 0x03,        // STA $0300,X
      0xA5, 0x10,              // LDA $10
      0x49, 0xFF,              // EOR #$FF
      0x85, 0x10,              // STA $10
      0xE6, 0x11,              // INC $11
      0xA4, 0x11,              // LDY $11
      0xB1, 0x20,              // LDA ($20),Y
      0x20, static_cast<uint8_t>(sub), static_cast<uint8_t>(sub >> 8),  // JSR sub
      0xE8,                    // INX
      0xD0, 0xE5,              // BNE origin + 2
      0xF0, 0xE1,              // BEQ origin
      0x0A,                    // sub: ASL A
      0x66, 0x12,              // ROR $12
      0x60,                    // RTS
  };
}

void SetUpMachine(uint16_t origin) {
  BusSetReader(0, 0xFFFF, nullptr);
  BusSetWriter(0, 0xFFFF, nullptr);
  ApuInitialize();
  ApuPower();
  bus_writers[0x4017](0x4017, 0x40);  // no frame interrupt
  RAM = bench_ram;
  memset(bench_ram, 0, sizeof bench_ram);
  BusSetReader(0x0000, 0x07FF, BusRamRead);
  BusSetWriter(0x0000, 0x07FF, BusRamWrite);
  BusSetReader(0x0800, 0x1FFF, BusRamMirrorRead);
  BusSetWriter(0x0800, 0x1FFF, BusRamMirrorWrite);
  CartResetMapping();
  std::fill(bench_prg.begin(), bench_prg.end(), 0xEA);
  CartSetupPrg(0, bench_prg.data(), static_cast<uint32_t>(bench_prg.size()), false);
  CartMapPrg32(0, 0x8000, 0);
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, CartWrite);

  std::vector<uint8_t> code = Program(origin);
  uint8_t* target = origin < 0x8000 ? bench_ram + origin : bench_prg.data() + (origin - 0x8000);
  memcpy(target, code.data(), code.size());
  bench_prg[0x7FFC] = static_cast<uint8_t>(origin);
  bench_prg[0x7FFD] = static_cast<uint8_t>(origin >> 8);
  bench_ram[0x20] = 0x00;  // ($20) points at $0400
  bench_ram[0x21] = 0x04;

  pal_active = 0;
  EmuClearGameHooks();
  CpuInitialize();
  CpuPower();
}

void RunScanlines(benchmark::State& state, uint16_t origin, uint32_t held_lines = 0) {
  SetUpMachine(origin);
  CpuIrqRaise(held_lines);
  uint64_t cycles = 0;
  for (auto _ : state) {
    uint32_t start = cpu_timestamp;
    for (int line = 0; line < 262; line++) CpuRun(341);
    cycles += cpu_timestamp - start;
  }
  state.SetItemsProcessed(static_cast<int64_t>(cycles));
  state.counters["cpu_cycles_per_s"] =
      benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
  RAM = nullptr;
}

void BM_CpuLoopFromRom(benchmark::State& state) { RunScanlines(state, 0x8000); }
void BM_CpuLoopFromRam(benchmark::State& state) { RunScanlines(state, 0x0600); }
void BM_CpuLoopFromRomIrqMasked(benchmark::State& state) { RunScanlines(state, 0x8000, IrqExternal); }

}  // namespace

BENCHMARK(BM_CpuLoopFromRom);
BENCHMARK(BM_CpuLoopFromRam);
BENCHMARK(BM_CpuLoopFromRomIrqMasked);
