// The VRC scanline counter: an 8-bit up-counter clocked about once per
// scanline by a prescaler that accumulates CPU cycles; when it passes 255 it
// takes the reload value and raises the board interrupt.
#include "core/boards/vrc/vrc.h"
#include "core/boards/board.h"
#include "core/cpu.h"
#include "core/state/state.h"

VrcCounter vrc_counter = {0, 3, 341};

void VrcCounterHook(int cycles) {
  if (!old_style.irq_enabled) return;
  vrc_counter.prescaler += cycles * vrc_counter.units;
  while (vrc_counter.prescaler >= vrc_counter.period) {
    vrc_counter.prescaler -= vrc_counter.period;
    if ((old_style.irq_counter & 0xFF) == 0xFF) {
      old_style.irq_counter = old_style.irq_latch & 0xFF;
      CpuIrqRaise(IrqExternal);
    } else {
      old_style.irq_counter = (old_style.irq_counter + 1) & 0xFF;
    }
  }
}

void VrcCounterInstall(int units, int period) {
  vrc_counter = {0, units, period};
  game_hooks.cpu_cycle = VrcCounterHook;  // it tests old_style.irq_enabled itself
  AddExState(&vrc_counter.prescaler, 4, 1, "IRQP");
}

void VrcCounterEnable(uint8_t enabled) { old_style.irq_enabled = enabled; }

void VrcCounterReload() { old_style.irq_counter = old_style.irq_latch & 0xFF; }

void VrcCounterSanitize() {
  old_style.irq_counter &= 0xFF;
  old_style.irq_latch &= 0xFF;
  if (vrc_counter.prescaler < 0 || vrc_counter.prescaler >= vrc_counter.period) vrc_counter.prescaler = 0;
}

void VrcRestoreMirroring(int) { BoardOldStyleRestoreMirroring(); }

void VrcRestoreWithCounter(int) {
  BoardOldStyleRestoreMirroring();
  VrcCounterSanitize();
  VrcCounterEnable(old_style.irq_enabled);
}
