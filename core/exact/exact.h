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
  uint8_t nmi_early;  // the NMI line as the CPU's detector sampled it this cycle
  uint8_t irq_early;  // ... and the cartridge's IRQ line
  uint8_t lockstep;   // nothing is owed this frame (boards or tools watch the PPU)
};
extern ExactPpuClock exact_ppu_clock;
// The cartridge's interrupt lines of cpu.irq_lines (sampled with the NMI).
constexpr uint32_t kExactCartridgeIrqLines = 0x003;  // IrqExternal | IrqExternal2
void ExactPpuSync();
// Decides again whether cycles may be owed (the hooks that watch the PPU).
void ExactPpuRefresh();
void ExactPpuCycleUnseenSlow();
// A cycle whose access the PPU cannot see. Neither interrupt line can change
// on a dot while cycles are owed, so they are the lines as they stand.
inline void ExactPpuCycleUnseen(bool nmi_line_now, bool irq_line_now) {
  ExactPpuClock& c = exact_ppu_clock;
  if (__builtin_expect(c.owed < c.budget, 1)) {
    c.owed++;
    c.nmi_early = nmi_line_now;
    c.irq_early = irq_line_now;
    return;
  }
  ExactPpuCycleUnseenSlow();
}
// The interrupt lines as the CPU's detectors sampled them, after the first
// dot of the cycle just run: the NMI (VBlank flag and enable) and the
// cartridge's IRQ.
inline bool ExactPpuNmiLine() { return exact_ppu_clock.nmi_early != 0; }
inline bool ExactPpuIrqLine() { return exact_ppu_clock.irq_early != 0; }
extern bool exact_frame_done;  // raised when the last visible line ends
// The line and the dot the PPU is at (inside a board hook: the dot being run).
void ExactPpuPosition(int* line, int* dot);
void ExactPpuInstallHandlers();
extern const StateField exact_ppu_state_fields[];
