// Boards whose interrupt counts CPU cycles (iNES 16, 153, 157, 18, 17).
// 16, 153 and 157 share a register set decoded from the low four address
// bits; 18 writes nibbles; 17 has registers at fixed addresses. Old-style
// boards: counter, reload and enable are the framework's IRQ fields and
// the banks are recorded in the old-style latches.
#include <cstdint>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/ines.h"
#include "core/nes20.h"

// Maps banks and mirroring from register writes and times an interrupt in CPU cycles. Each init
// installs a write handler and a cycle hook; the writes load the shared IRQ fields, and the hook
// advances the counter by the cycles it is given and raises the external IRQ. All three hooks
// clear the enable when they fire, so another interrupt needs a register write that sets it again.
// Lowering the IRQ line is left to the register writes.
static void SetScreen(int screen) { OldSetMirroringCode(0x10 | screen); }

// Registers 9-12, common to the shared set and 153's.
static void WriteCommon(uint32_t reg, uint8_t v) {
  switch (reg) {
    case 9:
      switch (v & 3) {
        case 0: OldSetMirroring(1); break;
        case 1: OldSetMirroring(0); break;
        default: SetScreen(v & 1); break;
      }
      break;
    case 10:
      CpuIrqClear(IrqExternal);
      old_style.irq_enabled = v & 1;
      old_style.irq_counter = old_style.irq_latch;
      break;
    case 11: old_style.irq_latch = (old_style.irq_latch & 0xFF00) | v; break;
    case 12: old_style.irq_latch = (old_style.irq_latch & 0x00FF) | (v << 8); break;
    default: break;
  }
}

static void WriteShared(uint32_t a, uint8_t v) {
  uint32_t reg = a & 0x0F;
  if (reg < 8) {
    OldMapChr1(reg * 0x400, v);
  } else if (reg == 8) {
    OldMapPrg16(0x8000, v);
  } else {
    WriteCommon(reg, v);
  }
}

static void Apply153Prg() {
  uint32_t outer = (old_style.bytes[0] & 1) * 16;
  OldMapPrg16(0x8000, (old_style.bytes[8] & 0x0F) | outer);
  OldMapPrg16(0xC000, outer | 15);
}

static void Write153(uint32_t a, uint8_t v) {
  uint32_t reg = a & 0x0F;
  if (reg <= 8) {
    old_style.bytes[reg] = v;
    Apply153Prg();
  } else {
    WriteCommon(reg, v);
  }
}

// Counts down; fires when the count goes below 0 (reaching 0 is not enough).
static void CountDownA(int cycles) {
  if (!old_style.irq_enabled) return;
  // counter - cycles < 0, written so a counter from a damaged state cannot overflow.
  if (old_style.irq_counter >= cycles) {
    old_style.irq_counter -= cycles;
    return;
  }
  CpuIrqRaise(IrqExternal);
  old_style.irq_enabled = 0;
  old_style.irq_counter = 0xFFFF;
}

static uint8_t ReadZero(uint32_t) { return 0; }

// The FCG-1/2 decodes its registers at $6000-$7FFF, the LZ93D50 at
// $8000-$FFFF; an iNES image (and NES 2.0 submapper 0) gets both, NES 2.0
// submapper 4 only the first, 5 only the second.
void Mapper16Init() {
  const int sub = InesSubmapper();
  BusSetWriter(sub == 5 ? 0x8000 : 0x6000, sub == 4 ? 0x7FFF : 0xFFFF, WriteShared);
  game_hooks.cpu_cycle = CountDownA;
}

void Mapper153Init() {
  BusSetWriter(0x8000, 0xFFFF, Write153);
  game_hooks.cpu_cycle = CountDownA;
}

void Mapper157Init() {
  BusSetWriter(0x6000, 0xFFFF, WriteShared);
  BusSetReader(0x6000, 0x7FFF, ReadZero);
  if (game_info) game_info->cart_special = 1;
  game_hooks.cpu_cycle = CountDownA;
}

// ---- 18 --------------------------------------------------------------------

static uint8_t Nibble(uint8_t old, uint32_t a, uint8_t v) {
  int s = (a & 1) ? 4 : 0;
  return static_cast<uint8_t>((old & ~(0x0F << s)) | ((v & 0x0F) << s));
}

static void Write18(uint32_t address, uint8_t v) {
  uint32_t a = address & 0xF003;
  if (a >= 0x8000 && a <= 0x9001) {
    uint32_t i = (((a - 0x8000) >> 10) | (a & 2)) >> 1;
    old_style.bytes[16 + i] = Nibble(old_style.bytes[16 + i], a, v);
    OldMapPrg8(0x8000 + i * 0x2000, old_style.bytes[16 + i]);
  } else if (a >= 0xA000 && a <= 0xD003) {
    uint32_t d = (((a - 0xA000) >> 10) | (a & 2)) >> 1;
    old_style.bytes[8 + d] = Nibble(old_style.bytes[8 + d], a, v);
    OldMapChr1(d * 0x400, old_style.bytes[8 + d]);
  } else if (a >= 0xE000 && a <= 0xE003) {
    int s = (a & 3) * 4;
    old_style.irq_latch = (old_style.irq_latch & ~(0x0F << s)) | ((v & 0x0F) << s);
  } else if (a == 0xF000) {
    old_style.irq_counter = old_style.irq_latch;
  } else if (a == 0xF001) {
    CpuIrqClear(IrqExternal);
    old_style.irq_enabled = v & 1;
  } else if (a == 0xF002) {
    OldSetMirroringCode(v & 1);
    if (v & 2) SetScreen(0);
  }
}

// Counts down to 0 and fires there; a counter at 0 does not count.
static void CountDownB(int cycles) {
  if (!old_style.irq_enabled || old_style.irq_counter == 0) return;
  if (old_style.irq_counter > cycles) {
    old_style.irq_counter -= cycles;
    return;
  }
  CpuIrqRaise(IrqExternal);
  old_style.irq_counter = 0;
  old_style.irq_enabled = 0;
}

void Mapper18Init() {
  BusSetWriter(0x8000, 0xFFFF, Write18);
  game_hooks.cpu_cycle = CountDownB;
}

// ---- 17 --------------------------------------------------------------------

static void Write17(uint32_t a, uint8_t v) {
  switch (a) {
    case 0x42FE: OldSetSingleScreen((v >> 4) & 1); break;
    case 0x42FF: OldSetMirroring((v & 0x10) ? 0 : 1); break;
    case 0x4501:
      CpuIrqClear(IrqExternal);
      old_style.irq_enabled = 0;
      break;
    case 0x4502: old_style.irq_counter = (old_style.irq_counter & 0xFF00) | v; break;
    case 0x4503:
      old_style.irq_counter = (old_style.irq_counter & 0x00FF) | (v << 8);
      old_style.irq_enabled = 1;
      break;
    case 0x4504: case 0x4505: case 0x4506: case 0x4507: OldMapPrg8(0x8000 + (a - 0x4504) * 0x2000, v); break;
    default:
      if (a >= 0x4510 && a <= 0x4517) OldMapChr1((a - 0x4510) * 0x400, v);
      break;
  }
}

static void CountUp(int cycles) {
  if (!old_style.irq_enabled) return;
  if (old_style.irq_counter < 0x10000 - cycles) {
    old_style.irq_counter += cycles;
    return;
  }
  CpuIrqRaise(IrqExternal);
  old_style.irq_enabled = 0;
  old_style.irq_counter = 0;
}

void Mapper17Init() {
  BusSetWriter(0x4020, 0x5FFF, Write17);
  game_hooks.cpu_cycle = CountUp;
}
