#pragma once
// The cycle-exact console: a 6502 that makes every bus cycle, the picture
// processor stepped dot by dot in lockstep with it, and the DMA unit. It runs
// beside the classic console and is chosen at power-on ("accuracy" 1).
#include <cstdint>
#include "core/state/fields.h"

// The mode asked for (0 classic, 1 cycle-exact); it takes effect at the next
// power-on. exact_mode is the mode in force since the last power-on.
extern int accuracy_setting;
extern uint8_t exact_mode;

enum { kAccuracyClassic = 0, kAccuracyExact = 1 };

// Chooses the mode of the next power-on; refused with a message while a
// movie records or plays, and for values other than 0 and 1.
bool ExactSelect(int mode);
// Puts the chosen mode in force (at power-on, before the chips power up)
// and, in the cycle-exact mode, installs its register handlers afterwards.
void ExactPowerBegin();
void ExactPowerEnd();
void ExactReset();
// Switches to a mode at once and powers the console on (movie playback and
// network play, which must run in the mode they were made in).
void ExactForceMode(int mode);
// The whole frame of the cycle-exact console.
void ExactFrame();

// The A12 filter of the MMC3 family on this console: when PPU A12 last
// fell, and whether the last rise came after a long enough low (the MC-ACC
// clocks on the fall that follows such a rise).
struct ExactA12 {
  uint64_t low_since;
  uint8_t fall_armed;
};
extern ExactA12 exact_a12;

// The cycle-exact state section, present only in states of that mode.
extern const StateField exact_state_fields[];
void ExactStatePreSave();
void ExactStatePostLoad();

// ---- Inside the cycle-exact console ----------------------------------------

// CPU side (cpu_exact.cpp).
void ExactCpuPower();
void ExactCpuReset();
void ExactCpuRunFrame();
// One instruction (or interrupt sequence) with all its bus cycles.
void ExactCpuStep();
uint8_t ExactDmaRequestOam(uint8_t page);
void ExactDmcRequest();
void ExactDmcLoad();   // $4015 started playback with an empty buffer
void ExactDmcAbort();  // $4015 stopped playback
// Bus cycles since power-on (parity decides DMA alignment and $4017 delay).
extern uint64_t exact_cycles;
extern const StateField exact_cpu_state_fields[];

// PPU side (ppu_exact.cpp).
void ExactPpuPower();
void ExactPpuReset();
void ExactPpuCycle();      // the dots of one CPU cycle
void ExactPpuCycleHead();  // ... in two parts, around a write
void ExactPpuCycleTail();
// The interrupt lines as the CPU's detectors sampled them, after the first
// dot of the cycle just run: the NMI (VBlank flag and enable) and the
// cartridge's IRQ.
bool ExactPpuNmiLine();
bool ExactPpuIrqLine();
extern bool exact_frame_done;  // raised when the last visible line ends
// The line and the dot the PPU is at (inside a board hook: the dot being run).
void ExactPpuPosition(int* line, int* dot);
void ExactPpuInstallHandlers();
extern const StateField exact_ppu_state_fields[];
