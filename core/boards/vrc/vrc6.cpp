// VRC6 boards (iNES 24 and 26): a 16 KiB and an 8 KiB PRG bank, eight 1 KiB
// CHR banks, mirroring, the scanline counter and the VRC6 sound channels,
// whose nine registers live in old_style.bytes[8..16]. Board 26 has address
// lines 0 and 1 crossed.
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/vrc/vrc.h"
#include "core/cpu.h"
#include "core/ines.h"
#include "core/sound/vrc6_sound.h"

namespace {

// The board in use: 26 crosses A0 and A1.
struct {
  bool swap_lines;
} vrc6_board;

void WriteMirroring(uint8_t value) {
  switch (value & 0x0F) {
    case 0x0: OldSetMirroring(1); break;
    case 0x4: OldSetMirroring(0); break;
    case 0x8: OldSetSingleScreen(0); break;
    case 0xC: OldSetSingleScreen(1); break;
    default: break;
  }
}

void Vrc6Write(uint32_t address, uint8_t value) {
  if (vrc6_board.swap_lines) address = (address & ~3u) | ((address & 1) << 1) | ((address >> 1) & 1);
  if (address >= 0x9000 && address <= 0xB002) {
    Vrc6SoundWrite(address, value);
    return;
  }
  uint32_t a = address & 0xF003;
  switch (a & 0xF000) {
    case 0x8000:
      if (a == 0x8000) OldMapPrg16(0x8000, value);
      return;
    case 0xB000:
      if (a == 0xB003) WriteMirroring(value);
      return;
    case 0xC000:
      if (a == 0xC000) OldMapPrg8(0xC000, value);
      return;
    case 0xD000:
    case 0xE000:
      OldMapChr1(((a & 3) + ((a & 0xF000) == 0xE000 ? 4 : 0)) * 0x400, value);
      return;
    case 0xF000: break;
    default: return;
  }
  switch (a) {
    case 0xF000: old_style.irq_latch = value; break;
    case 0xF001:
      VrcCounterEnable(value & 2);
      old_style.bytes[0] = value & 1;
      if (value & 2) {
        VrcCounterReload();
        vrc_counter.prescaler = 0;
      }
      CpuIrqClear(IrqExternal);
      break;
    case 0xF002:
      CpuIrqClear(IrqExternal);
      VrcCounterEnable(old_style.bytes[0]);
      break;
    default: break;
  }
}

void Vrc6Init(bool swap) {
  vrc6_board.swap_lines = swap;
  BusSetWriter(0x8000, 0xFFFF, Vrc6Write);
  game_hooks.mapper_restore = VrcRestoreWithCounter;
  Vrc6SoundInit(old_style.bytes + 8);
  Vrc6SoundReset();
  VrcCounterInstall(3, 341);
}

}  // namespace

void Vrc6Ines24Init() { Vrc6Init(false); }
void Vrc6Ines26Init() { Vrc6Init(true); }
