#pragma once
// Pieces the Konami VRC boards share: the scanline counter clocked through a
// CPU-cycle prescaler (VRC4, VRC6, VRC7) and the restore that puts the
// banks and the name tables back after a state load.
#include <cstdint>

// The counter's prescaler: CPU cycles times the units per cycle accumulate,
// one counter clock per period. The accumulator is saved as "IRQP" so a state
// taken between two clocks interrupts at the same cycle after it is loaded.
// The counter itself, its reload value and its enable are the shared
// old-style fields (old_style.irq_counter, old_style.irq_latch, old_style.irq_enabled).
struct VrcCounter {
  int32_t prescaler;
  int32_t units;    // per CPU cycle
  int32_t period;
};
extern VrcCounter vrc_counter;

// Sets up the counter with the given units per CPU cycle and period (3 and
// 341 on most boards, 4 and 455 on board 21) and registers the prescaler
// with the board's state. VrcCounterHook is the CPU cycle hook only while
// the counter is enabled, so a stopped counter costs the CPU loop nothing.
void VrcCounterInstall(int units, int period);
void VrcCounterHook(int cycles);
// Starts (nonzero) or stops the counter.
void VrcCounterEnable(uint8_t enabled);
// Reload value into the counter; used by the control writes.
void VrcCounterReload();
// Brings a loaded counter, reload value and prescaler back into their ranges
// (a damaged state may hold anything).
void VrcCounterSanitize();
// Restore hooks of the boards that use the shared latches: the banks come
// back through the shared restore, then the name tables from the stored
// mirroring code; the second one also checks the counter fields and
// starts or stops the counter as the state says.
void VrcRestoreMirroring(int version);
void VrcRestoreWithCounter(int version);
