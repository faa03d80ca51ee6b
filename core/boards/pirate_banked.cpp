// Unlicensed boards with plain bank registers (old-style): the NTDEC TC-112
// (193), the G0151-1 (246), the Subor boards with XORed bank registers (166,
// 167) and the FDS conversions with a CPU-cycle counter (42, 50). Registers
// live in old_style.bytes; the restore re-applies what the shared latches do not
// hold (the $6000 window, the Subor mapping, the counter's hook).
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/ines.h"

namespace {

void Mirror(bool horizontal) { OldSetMirroring(horizontal ? 0 : 1); }

void RestoreMirroring(int) { BoardOldStyleRestoreMirroring(); }

// --- 193: registers at $6000-$7FFF, mask $E007.
void Write193(uint32_t address, uint8_t value) {
  switch (address & 7) {
    case 0: OldMapChr4(0x0000, value >> 2); break;
    case 1: OldMapChr2(0x1000, value >> 1); break;
    case 2: OldMapChr2(0x1800, value >> 1); break;
    case 3: OldMapPrg8(0x8000, value & 0x0F); break;
    case 4: Mirror(value & 1); break;
    default: break;
  }
}

// --- 246: PRG 8 KiB registers at $6000-$6003, CHR 2 KiB at $6004-$6007
// (repeated through $67FF); 2 KiB of battery RAM at $6800-$6FFF.
void Write246(uint32_t address, uint8_t value) {
  uint32_t r = address & 3;
  if (address & 4) OldMapChr2(r * 0x800, value);
  else OldMapPrg8(0x8000 + r * 0x2000, value & 0x3F);
}

// What 166/167 and the cycle counters of 42/50 keep beyond the old-style storage.
struct {
  struct {
    bool is_167 = true;
  } subor;
  struct {
    int32_t limit = 24576;
  } cycle_irq;
} banked;

// --- 166 and 167: four registers on A14..A13 ($8000, $A000, $C000, $E000).
void ApplySubor() {
  const uint8_t* r = old_style.bytes;
  uint32_t outer = ((r[0] ^ r[1]) >> 4) & 1;
  uint32_t bank = (outer << 5) | ((r[2] ^ r[3]) & 0x1F);
  switch ((r[1] >> 2) & 3) {
    case 0:
      OldMapPrg16(0x8000, bank);
      OldMapPrg16(0xC000, banked.subor.is_167 ? 0x20 : 7);
      break;
    case 1:
      OldMapPrg16(0x8000, 0x1F);
      OldMapPrg16(0xC000, bank);
      break;
    default:
      // 32 KiB with CPU A14 inverted: the odd half first.
      OldMapPrg16(0x8000, bank | 1);
      OldMapPrg16(0xC000, bank & ~1u);
      break;
  }
  if (banked.subor.is_167) Mirror(!(r[0] & 1));
}
void WriteSubor(uint32_t address, uint8_t value) {
  old_style.bytes[(address >> 13) & 3] = value;
  ApplySubor();
}
void RestoreSubor(int) {
  ApplySubor();
  BoardOldStyleRestoreMirroring();
}
void InstallSubor(bool is_167) {
  banked.subor.is_167 = is_167;
  BusSetWriter(0x8000, 0xFFFF, WriteSubor);
  game_hooks.mapper_restore = RestoreSubor;
  ApplySubor();
}

// --- The CPU-cycle counters of 42 and 50: old_style.irq_counter counts up
// while old_style.irq_enabled; at the board's limit the IRQ is raised and the
// counter stops at 0. The hook, installed at init, counts only while enabled.
void CycleIrqHook(int cycles) {
  if (!old_style.irq_enabled) return;
  old_style.irq_counter += cycles;
  if (old_style.irq_counter < banked.cycle_irq.limit) return;
  CpuIrqRaise(IrqExternal);
  old_style.irq_counter = 0;
  old_style.irq_enabled = 0;
}
void CycleIrqSet(bool enabled) {
  if (!enabled) {
    old_style.irq_counter = 0;
    CpuIrqClear(IrqExternal);
  }
  old_style.irq_enabled = enabled ? 1 : 0;
}
void CycleIrqRestore() {
  if (old_style.irq_counter < 0 || old_style.irq_counter >= banked.cycle_irq.limit) old_style.irq_counter = 0;
}

// The 8 KiB PRG window at $6000-$7FFF (old_style.bytes[4]).
void MapLowWindow() { CartMapPrg8(0, 0x6000, old_style.bytes[4]); }
void InstallLowWindow(uint8_t bank) {
  old_style.bytes[4] = bank;
  BusSetReader(0x6000, 0x7FFF, CartRead);
  BusSetWriter(0x6000, 0x7FFF, BusIgnoreWrite);
  MapLowWindow();
}

// --- 42: CHR at $8000, $6000 window at $E000, mirroring $E001, counter $E002.
void Write42(uint32_t address, uint8_t value) {
  switch (address & 0xE003) {
    case 0x8000: OldMapChr8(value & 0x0F); break;
    case 0xE000:
      old_style.bytes[4] = value & 0x0F;
      MapLowWindow();
      break;
    case 0xE001: Mirror(value & 8); break;
    case 0xE002: CycleIrqSet(value & 2); break;
    default: break;
  }
}
void Restore42(int) {
  MapLowWindow();
  BoardOldStyleRestoreMirroring();
  CycleIrqRestore();
}

// --- 50: $C000 bank at $4020 (mask $4120), counter enable at $4120.
void Write50(uint32_t address, uint8_t value) {
  if ((address & 0x4120) == 0x4020) {
    old_style.bytes[5] = static_cast<uint8_t>((value & 8) | ((value & 1) << 2) | ((value >> 1) & 3));
    OldMapPrg8(0xC000, old_style.bytes[5]);
  } else if ((address & 0x4120) == 0x4120) {
    CycleIrqSet(value & 1);
  }
}
void Restore50(int) {
  MapLowWindow();
  CycleIrqRestore();
}

}  // namespace

// Unverified: whether $6004 sets the mirroring (kept, as on Fighting Hero).
void Pirate193Init() {
  BusSetWriter(0x6000, 0x7FFF, Write193);
  BusSetReader(0x6000, 0x7FFF, BusOpenBusRead);
  OldMapPrg8(0x8000, 0);
  OldMapPrg8(0xA000, 0xFD);
  OldMapPrg8(0xC000, 0xFE);
  OldMapPrg8(0xE000, 0xFF);
  game_hooks.mapper_restore = RestoreMirroring;
}
void Pirate246Init() {
  BusSetWriter(0x6000, 0x67FF, Write246);
  BusSetReader(0x6000, 0x67FF, BusOpenBusRead);
  OldMapPrg8(0xE000, 0xFF);
}
// Unverified: the fixed bank of mode 0 (7) and no mirroring register.
void Subor166Init() { InstallSubor(false); }
void Subor167Init() { InstallSubor(true); }
// Unverified: the counter's width and what follows its 24576th cycle (it stops at 0).
void Fds42Init() {
  banked.cycle_irq.limit = 24576;
  BusSetWriter(0x8000, 0xFFFF, Write42);
  InstallLowWindow(0);
  OldMapPrg32(0xFF);
  game_hooks.mapper_restore = Restore42;
  game_hooks.cpu_cycle = CycleIrqHook;
}
// Unverified: the counter stops when it fires after 4096 cycles.
void Fds50Init() {
  banked.cycle_irq.limit = 4096;
  BusSetWriter(0x4020, 0x5FFF, Write50);
  InstallLowWindow(0x0F);
  OldMapPrg8(0x8000, 8);
  OldMapPrg8(0xA000, 9);
  OldMapPrg8(0xC000, 0);
  OldMapPrg8(0xE000, 0x0B);
  game_hooks.mapper_restore = Restore50;
  game_hooks.cpu_cycle = CycleIrqHook;
}
