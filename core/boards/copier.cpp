// The Front Fareast Magic Card disk-image copier (old-style 6): the image's
// PRG and 32 KiB of CHR RAM (the old-style extended RAM, "MEXR") banked by a
// latch in one of the card's modes, mirroring set through $42FE/$42FF, a
// CPU-cycle counter at $4501-$4503 and the 512-byte trainer at $7000, which
// the card's firmware calls at $7003 before it starts the game at power-on.
// old_style.bytes: [0] mode, [1] latch, [2] trainer call still pending.
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/ines.h"

namespace {

// The boot stub at $5FF0: JSR $7003, then JMP to the game's reset vector.
constexpr uint32_t kStub = 0x5FF0;

void MapLatch() {
  uint8_t v = old_style.bytes[1];
  switch (old_style.bytes[0] & 7) {
    case 0:
      CartMapPrg16(0, 0x8000, v & 7);
      CartMapPrg16(0, 0xC000, 7);
      CartMapChr8(0, 0);
      break;
    case 2:
      CartMapPrg16(0, 0x8000, v & 0x0F);
      CartMapPrg16(0, 0xC000, 15);
      CartMapChr8(0, 0);
      break;
    case 3:
      CartMapPrg16(0, 0x8000, 15);
      CartMapPrg16(0, 0xC000, v & 0x0F);
      CartMapChr8(0, (v >> 4) & 3);
      break;
    case 4:
      CartMapPrg32(0, 0x8000, (v >> 4) & 3);
      CartMapChr8(0, v & 3);
      break;
    default:   // 1, and 5-7 taken as the classic arrangement
      CartMapPrg16(0, 0x8000, (v >> 2) & 0x0F);
      CartMapPrg16(0, 0xC000, 7);
      CartMapChr8(0, v & 3);
      break;
  }
}

void WriteLatch(uint32_t, uint8_t value) {
  old_style.bytes[1] = value;
  MapLatch();
}

void CounterHook(int cycles) {
  if (!old_style.irq_enabled) return;
  old_style.irq_counter += cycles;
  if (old_style.irq_counter < 0x10000) return;
  old_style.irq_counter &= 0xFFFF;
  CpuIrqRaise(IrqExternal);
}

void WriteControl(uint32_t address, uint8_t value) {
  switch (address) {
    case 0x42FC: case 0x42FD: case 0x42FE: case 0x42FF:
      old_style.bytes[0] = value >> 5;
      if (address == 0x42FE) OldSetSingleScreen((value >> 4) & 1);
      else if (address == 0x42FF) OldSetMirroring((value & 0x10) ? 0 : 1);
      MapLatch();
      break;
    case 0x4501:
      old_style.irq_enabled = 0;
      CpuIrqClear(IrqExternal);
      break;
    case 0x4502: old_style.irq_counter = (old_style.irq_counter & 0xFF00) | value; break;
    case 0x4503:
      old_style.irq_counter = (old_style.irq_counter & 0x00FF) | (value << 8);
      old_style.irq_enabled = 1;
      break;
    default:
      break;
  }
}

uint8_t ReadStub(uint32_t address) {
  switch (address - kStub) {
    case 0: return 0x20;
    case 1: return 0x03;
    case 2: return 0x70;
    case 3: return 0x4C;
    case 4: return CartRead(0xFFFC);
    case 5: return CartRead(0xFFFD);
    default: return cpu.data_bus;
  }
}

// The reset vector points at the stub until the first reset has read it.
uint8_t ReadVector(uint32_t address) {
  if (!old_style.bytes[2]) return CartRead(address);
  if (address == 0xFFFC) return kStub & 0xFF;
  old_style.bytes[2] = 0;
  return kStub >> 8;
}

void Reset6() { old_style.bytes[2] = 0; }

void Restore6(int) {
  MapLatch();
  BoardOldStyleRestoreMirroring();
  old_style.irq_counter &= 0xFFFF;
}

}  // namespace

// Unverified: PRG memory stays write-protected (the latch always answers), modes 5-7 act as mode 1 and the trainer sits at $7000 for every image.
void Copier6Init() {
  bool nes2 = (ines_header[7] & 0x0C) == 0x08;
  old_style.bytes[0] = nes2 ? static_cast<uint8_t>(ines_header[8] >> 4) : 1;
  // Images with CHR data bank over it; the others get the card's 32 KiB of CHR RAM.
  if (!VROM) CartSetupChr(0, old_style.exram, 32768, true);
  BusSetWriter(0x8000, 0xFFFF, WriteLatch);
  BusSetWriter(0x42FC, 0x42FF, WriteControl);
  BusSetWriter(0x4501, 0x4503, WriteControl);
  game_hooks.mapper_reset = Reset6;
  game_hooks.mapper_restore = Restore6;
  game_hooks.cpu_cycle = CounterHook;  // counts while old_style.irq_enabled
  if (trainer) {
    old_style.bytes[2] = 1;
    BusSetReader(kStub, kStub + 5, ReadStub);
    BusSetReader(0xFFFC, 0xFFFD, ReadVector);
  }
  MapLatch();
}
