// iNES 64: an MMC3-like command/data pair with ten CHR registers (1 KiB
// banking of the whole pattern memory), three PRG registers and an 8-bit
// counter clocked by rendered lines or by groups of four CPU cycles. An
// old-style board that keeps its own field table and restore.
#include <cstdint>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"

static struct {
  uint8_t cmd;
  uint8_t mirror;
  uint8_t reload_armed;
  uint8_t irq_source;     // 0 lines, 1 CPU cycles
  uint8_t irq_counter;
  uint8_t irq_enabled;
  uint8_t irq_reload;
  uint8_t regs[11];       // R0-R9, RF
  uint8_t cycle_accumulator;  // 0-3 between instructions
} r64;

enum { kRegF = 10 };

static const StateField r64_fields[] = {
    {&r64.cmd, 1, "CMD"},
    {&r64.mirror, 1, "MIR"},
    {&r64.reload_armed, 1, "RMOD"},
    {&r64.irq_source, 1, "IRQM"},
    {&r64.irq_counter, 1, "IRQC"},
    {&r64.irq_enabled, 1, "IRQA"},
    {&r64.irq_reload, 1, "IRQL"},
    {r64.regs, 11, "DREG"},
    // Without the cycles carried between instructions a loaded state would
    // fire up to three cycles off the run it came from (movies desync).
    {&r64.cycle_accumulator, 1, "CACC"},
    {nullptr, 0, nullptr},
};

static void Apply64() {
  const uint8_t* r = r64.regs;
  if (r64.cmd & 0x20) {
    CartMapChr1(0x0000, r[0]);
    CartMapChr1(0x0400, r[8]);
    CartMapChr1(0x0800, r[1]);
    CartMapChr1(0x0C00, r[9]);
  } else {
    CartMapChr1(0x0000, r[0] & 0xFE);
    CartMapChr1(0x0400, r[0] | 1);
    CartMapChr1(0x0800, r[1] & 0xFE);
    CartMapChr1(0x0C00, r[1] | 1);
  }
  for (int i = 0; i < 4; i++) CartMapChr1(0x1000 + i * 0x400, r[2 + i]);
  CartMapPrg8(0x8000, r[6]);
  CartMapPrg8(0xA000, r[7]);
  CartMapPrg8(0xC000, r[kRegF]);
}

static void Reload64IfArmed() {
  if (r64.reload_armed) r64.irq_counter = r64.irq_reload;
}

static void Write64(uint32_t a, uint8_t v) {
  switch (a & 0xF001) {
    case 0x8000: r64.cmd = v; break;
    case 0x8001: {
      uint32_t i = r64.cmd & 0x0F;
      if (i < 10) r64.regs[i] = v;
      else if (i == 15) r64.regs[kRegF] = v;
      Apply64();
      break;
    }
    case 0xA000:
      r64.mirror = v & 1;
      CartSetMirroring((v & 1) ^ 1);
      break;
    case 0xC000:
      r64.irq_reload = v;
      Reload64IfArmed();
      break;
    case 0xC001:
      r64.reload_armed = 1;
      r64.irq_counter = r64.irq_reload;
      r64.irq_source = v & 1;
      break;
    case 0xE000:
      CpuIrqClear(IrqExternal);
      r64.irq_enabled = 0;
      Reload64IfArmed();
      break;
    case 0xE001:
      r64.irq_enabled = 1;
      Reload64IfArmed();
      break;
    default: break;
  }
}

static void Line64() {
  if (r64.irq_source != 0 || ppu.scanline == 240) return;
  r64.reload_armed = 0;
  if (--r64.irq_counter == 0xFF && r64.irq_enabled) {
    CpuIrqRaise(IrqExternal);
    r64.reload_armed = 1;
  }
}

static void Cycles64(int cycles) {
  if (r64.irq_source != 1) return;
  int total = r64.cycle_accumulator + cycles;
  r64.cycle_accumulator = static_cast<uint8_t>(total & 3);
  int steps = total >> 2;
  while (steps-- > 0) {
    if (--r64.irq_counter == 0xFF && r64.irq_enabled) CpuIrqRaise(IrqExternal);
  }
}

static void Restore64(int) {
  r64.cycle_accumulator &= 3;
  Apply64();
  CartSetMirroring((r64.mirror & 1) ^ 1);
}

void Mapper64Init() {
  memset(r64.regs, 0xFF, sizeof r64.regs);
  r64.mirror = 0;
  r64.cmd = 0;
  CartSetMirroring(1);   // leaves a hard-wired arrangement alone
  Apply64();
  game_hooks.scanline = Line64;
  game_hooks.cpu_cycle = Cycles64;
  game_hooks.state_restore = Restore64;
  BusSetWriter(0x8000, 0xFFFF, Write64);
  AddExStateLink(r64_fields);
}
