// VRC1 boards (iNES 75 and the VS System's 151): three 8 KiB PRG banks and
// two 4 KiB CHR banks whose fifth bit sits in the mirroring register; and
// the VRC3 (iNES 73): one 16 KiB PRG bank and a 16-bit CPU-cycle counter.
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/vrc/vrc.h"
#include "core/cpu.h"
#include "core/ines.h"

namespace {

// ---- VRC1 -------------------------------------------------------------------

// The board in use: 151 has plain 4 KiB CHR registers and no $9000.
struct {
  bool vs_wiring;
} vrc1;

void Vrc1Write(uint32_t address, uint8_t value) {
  switch (address & 0xF000) {
    case 0x8000: OldMapPrg8(0x8000, value); break;
    case 0xA000: OldMapPrg8(0xA000, value); break;
    case 0xC000: OldMapPrg8(0xC000, value); break;
    case 0x9000:
      if (vrc1.vs_wiring) break;
      OldMapChr4(0x0000, old_style.bytes[8] | ((value & 2) << 3));
      OldMapChr4(0x1000, old_style.bytes[9] | ((value & 4) << 2));
      old_style.bytes[0] = value;
      OldSetMirroringInverted(value & 1);
      break;
    case 0xE000:
      if (vrc1.vs_wiring) {
        OldMapChr4(0x0000, value);
      } else {
        old_style.bytes[8] = value & 0x0F;
        OldMapChr4(0x0000, ((old_style.bytes[0] & 2) << 3) | (value & 0x0F));
      }
      break;
    case 0xF000:
      if (vrc1.vs_wiring) {
        OldMapChr4(0x1000, value);
      } else {
        old_style.bytes[9] = value & 0x0F;
        OldMapChr4(0x1000, ((old_style.bytes[0] & 4) << 2) | (value & 0x0F));
      }
      break;
    default: break;
  }
}

void Vrc1Init(bool vs) {
  vrc1.vs_wiring = vs;
  BusSetWriter(0x8000, 0xFFFF, Vrc1Write);
  game_hooks.mapper_restore = VrcRestoreMirroring;  // no counter
}

// ---- VRC3 -------------------------------------------------------------------

void Vrc3CounterHook(int cycles) {
  if (!old_style.irq_enabled) return;
  uint32_t counter = static_cast<uint32_t>(old_style.irq_counter) + static_cast<uint32_t>(cycles);
  if (counter >= 0xFFFF) {
    CpuIrqRaise(IrqExternal);
    counter &= 0xFFFF;
    old_style.irq_enabled = 0;
  }
  old_style.irq_counter = static_cast<int32_t>(counter);
}

void Vrc3Write(uint32_t address, uint8_t value) {
  CpuIrqClear(IrqExternal);
  uint32_t group = address & 0xF000;
  if (group <= 0xB000) {
    int shift = static_cast<int>((group - 0x8000) >> 10);   // 0, 4, 8, 12
    uint32_t counter = static_cast<uint32_t>(old_style.irq_counter) & 0xFFFF;
    counter = (counter & ~(0xFu << shift)) | (static_cast<uint32_t>(value & 0x0F) << shift);
    old_style.irq_counter = static_cast<int32_t>(counter);
  } else if (group == 0xC000) {
    old_style.irq_enabled = value & 2;
  } else if (group == 0xF000) {
    OldMapPrg16(0x8000, value);
  }
}

void Vrc3Restore(int) {
  BoardOldStyleRestoreMirroring();
  old_style.irq_counter &= 0xFFFF;
}

}  // namespace

void Vrc1Ines75Init() { Vrc1Init(false); }
void Vrc1Ines151Init() { Vrc1Init(true); }

void Vrc3Ines73Init() {
  BusSetWriter(0x8000, 0xFFFF, Vrc3Write);
  game_hooks.cpu_cycle = Vrc3CounterHook;  // counts while old_style.irq_enabled
  game_hooks.mapper_restore = Vrc3Restore;
}
