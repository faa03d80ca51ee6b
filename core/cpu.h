#pragma once
// The 6502 (without decimal arithmetic), run under a budget of master units.
#include <array>
#include <cstdint>
#include "core/hooks.h"
#include "core/state/fields.h"

struct CpuState {
  int32_t pending_cycles;
  uint16_t pc;
  uint8_t a, x, y, s, p;
  uint8_t p_before;
  uint8_t jammed;
  int32_t cycle_budget;
  uint32_t irq_lines;
  uint8_t data_bus;
  uint32_t timestamp;  // CPU cycles since the start of this frame
  // While the run loop calls a bus handler: the cycles it holds back from the
  // sound clock, and whether the sound unit's timing may have changed
  // (CpuSoundSync).
  int32_t sound_owed;
  uint8_t sound_retimed;
};

enum : uint32_t {
  IrqExternal = 0x001,
  IrqExternal2 = 0x002,
  IrqReset = 0x020,
  IrqNmiDelayed = 0x040,
  IrqNmi = 0x080,
  IrqDmc = 0x100,
  IrqFrameCounter = 0x200,
};

enum : uint8_t { FlagC = 0x01, FlagZ = 0x02, FlagI = 0x04, FlagD = 0x08, FlagB = 0x10,
                 FlagU = 0x20, FlagV = 0x40, FlagN = 0x80 };

extern CpuState cpu;
// The name the rest of the core uses for cpu.timestamp.
inline constexpr uint32_t& cpu_timestamp = cpu.timestamp;
// The Z and N flags of each byte value.
extern const std::array<uint8_t, 256> zn_table;
extern const uint8_t cpu_cycle_table[256];

// game_hooks.cpu_cycle (a game hook) and the debugger group CpuBreakpointHook,
// CpuCdlHook, CpuCdlVectorHook, CpuTraceHook (tool hooks) are in core/hooks.h.

void CpuInitialize();
void CpuPower();
void CpuReset();
void CpuRun(int dots);
void CpuIrqRaise(uint32_t bits);
void CpuIrqClear(uint32_t bits);
void CpuNmi();
void CpuNmiDelayed();
uint8_t CpuDmaRead(uint32_t address);
void CpuDmaWrite(uint32_t address, uint8_t value);
// A read through the bus that updates the data latch (for tools and tests).
uint8_t CpuBusRead(uint32_t address);
// Called by the sound unit on entry to its register handlers, reset and
// power: hands the sound clock the cycles the run loop holds back, so that
// the sound unit is clocked up to the current instruction. `timing_changes`:
// the caller may change when the clock next has work (a write, reset or
// power; a status read does not).
void CpuSoundSync(bool timing_changes);

// Save-state sections: registers with RAM ("PC" "A" "P" "X" "Y" "S" "RAM"),
// and timing ("JAMM" "IQLB" "ICoa" "ICou" "TSBS" "MooP"); null-terminated.
extern const StateField cpu_state_fields[];
extern const StateField cpu_timing_state_fields[];
