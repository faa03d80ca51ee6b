// STUB: replaced by the CPU implementation.
#include "core/cpu.h"
CpuState cpu;
uint32_t cpu_timestamp;
uint8_t zn_table[256];
const uint8_t cpu_cycle_table[256] = {};
void (*CpuCycleHook)(int);
void (*CpuBreakpointHook)();
void (*CpuCdlHook)();
void (*CpuCdlVectorHook)(int);
void (*CpuTraceHook)();
void CpuInitialize() {}
void CpuPower() {}
void CpuReset() {}
void CpuRun(int) {}
void CpuIrqRaise(uint32_t bits) { cpu.irq_lines |= bits; }
void CpuIrqClear(uint32_t bits) { cpu.irq_lines &= ~bits; }
void CpuNmi() {}
void CpuNmiDelayed() {}
uint8_t CpuDmaRead(uint32_t) { return 0; }
void CpuDmaWrite(uint32_t, uint8_t) {}
uint8_t CpuBusRead(uint32_t) { return 0; }
