#pragma once
// The cycle-exact console: a 6502 that makes every bus cycle, the picture
// processor stepped dot by dot in lockstep with it, and the DMA unit. It runs
// beside the classic console and is chosen at power-on ("accuracy" 1).
#include <cstdint>
#include "core/state/state.h"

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
// Runs what the PPU and the sound unit are owed (before a save or a look).
void ExactCpuSync();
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
// Cycles the PPU cannot see (RAM and ROM accesses) are owed and run later, in
// one go, by ExactPpuSync (see ppu_exact.cpp); ExactPpuCycle and the head of a
// write run the owed ones first.
struct ExactPpuClock {
  uint32_t owed;      // CPU cycles whose dots have not run yet
  uint32_t budget;    // cycles that may be owed before the next dot the CPU sees
  uint8_t nmi_early;  // the NMI line as the CPU sampled it this cycle
  uint8_t lockstep;   // nothing is owed this frame (boards or tools watch the PPU)
};
extern ExactPpuClock exact_ppu_clock;
void ExactPpuSync();
// Decides again whether cycles may be owed (the hooks that watch the PPU).
void ExactPpuRefresh();
void ExactPpuCycleUnseenSlow();
// A cycle whose access the PPU cannot see. The NMI line cannot change while
// cycles are owed, so it is the line as the flags stand.
inline void ExactPpuCycleUnseen(bool nmi_line_now) {
  ExactPpuClock& c = exact_ppu_clock;
  if (__builtin_expect(c.owed < c.budget, 1)) {
    c.owed++;
    c.nmi_early = nmi_line_now;
    return;
  }
  ExactPpuCycleUnseenSlow();
}
inline bool ExactPpuNmiLine() { return exact_ppu_clock.nmi_early != 0; }
extern bool exact_frame_done;  // raised when the last visible line ends
void ExactPpuInstallHandlers();
extern const StateField exact_ppu_state_fields[];
