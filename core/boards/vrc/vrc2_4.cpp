// VRC2 and VRC4 boards (iNES 21, 22, 23, 25, and the compatible 27): two switchable 8 KiB PRG banks
// with an optional swap of $8000 and $C000, eight 1 KiB CHR banks written a
// nibble at a time, mirroring and, on the VRC4, the scanline counter. The
// boards differ in the address lines that pick one of the four registers
// of each 4 KiB group.
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/vrc/vrc.h"
#include "core/cpu.h"
#include "core/ines.h"

namespace {

struct Vrc24Wiring {
  int board;
  uint32_t s0_lines;   // address lines ORed into bit 0 of the register index
  uint32_t s1_lines;   // the same for bit 1
};

const Vrc24Wiring kWiring21 = {21, 0x42, 0x84};
const Vrc24Wiring kWiring22 = {22, 0x02, 0x01};
const Vrc24Wiring kWiring23 = {23, 0x55, 0xAA};
const Vrc24Wiring kWiring25 = {25, 0x0A, 0x05};
// Board 27 (a VRC4-compatible pirate chip): A0/A2 and A1/A3.
const Vrc24Wiring kWiring27 = {27, 0x05, 0x0A};
// The board in use.
struct {
  const Vrc24Wiring* wiring = &kWiring21;
} vrc24;

int SubRegister(uint32_t address) {
  return ((address & vrc24.wiring->s0_lines) ? 1 : 0) | ((address & vrc24.wiring->s1_lines) ? 2 : 0);
}

void WritePrg0(uint8_t value) {
  if (vrc24.wiring->board != 22 && (mapper_bytes[0] & 2)) OldMapPrg8(0xC000, value);
  else OldMapPrg8(0x8000, value);
}

void WriteMirroring(uint8_t value) {
  if (vrc24.wiring->board == 23 && value == 0xFF) return;
  switch (value & 3) {
    case 0: OldSetMirroring(1); break;
    case 1: OldSetMirroring(0); break;
    case 2: OldSetSingleScreen(0); break;
    default: OldSetSingleScreen(1); break;
  }
}

void WritePrgMode(uint8_t value) {
  if ((value ^ mapper_bytes[0]) & 2) {
    uint8_t low = prg_bank_latch[0], high = prg_bank_latch[2];
    OldMapPrg8(0x8000, high);
    OldMapPrg8(0xC000, low);
  }
  mapper_bytes[0] = value;
}

bool IsPrgModeRegister(int s) {
  switch (vrc24.wiring->board) {
    case 22: return false;
    case 25: return s == 2;
    default: return s != 0;
  }
}

void WriteChr(uint32_t group, int s, uint8_t value) {
  int n = static_cast<int>(2 * ((group - 0xB000) >> 12)) + (s >> 1);
  uint8_t& reg = mapper_bytes[8 + n];
  if (s & 1) reg = static_cast<uint8_t>((reg & 0x0F) | ((value & 0x0F) << 4));
  else reg = static_cast<uint8_t>((reg & 0xF0) | (value & 0x0F));
  OldMapChr1(static_cast<uint32_t>(n) * 0x400, vrc24.wiring->board == 22 ? reg >> 1 : reg);
}

void WriteCounter(int s, uint8_t value) {
  switch (s) {
    case 0:
      mapper_irq_latch = (value & 0x0F) | (mapper_irq_latch & 0xF0);
      if (vrc24.wiring->board == 23) CpuIrqClear(IrqExternal);
      break;
    case 1:
      mapper_irq_latch = ((value & 0x0F) << 4) | (mapper_irq_latch & 0x0F);
      if (vrc24.wiring->board == 23) CpuIrqClear(IrqExternal);
      break;
    case 2:
      VrcCounterReload();
      VrcCounterEnable(value & 2);
      mapper_bytes[1] = value & 1;
      CpuIrqClear(IrqExternal);
      vrc_counter.prescaler = 0;
      break;
    default:
      CpuIrqClear(IrqExternal);
      VrcCounterEnable(mapper_bytes[1]);
      break;
  }
}

void Vrc24Write(uint32_t address, uint8_t value) {
  uint32_t group = address & 0xF000;
  int s = SubRegister(address);
  switch (group) {
    case 0x8000: WritePrg0(value); break;
    case 0xA000: OldMapPrg8(0xA000, value); break;
    case 0x9000:
      if (vrc24.wiring->board == 22 || s == 0) WriteMirroring(value);
      else if (IsPrgModeRegister(s)) WritePrgMode(value);
      break;
    case 0xF000:
      if (vrc24.wiring->board != 22) WriteCounter(s, value);
      break;
    default: WriteChr(group, s, value); break;   // $B000-$E000
  }
}

void Vrc24Init(const Vrc24Wiring& w) {
  vrc24.wiring = &w;
  BusSetWriter(0x8000, 0xFFFF, Vrc24Write);
  if (w.board == 22) {
    MapperRestoreHook = VrcRestoreMirroring;
  } else {
    MapperRestoreHook = VrcRestoreWithCounter;
    if (w.board == 21) VrcCounterInstall(4, 455);
    else VrcCounterInstall(3, 341);
  }
}

}  // namespace

void Vrc4Ines21Init() { Vrc24Init(kWiring21); }
void Vrc2Ines22Init() { Vrc24Init(kWiring22); }
void Vrc4Ines23Init() { Vrc24Init(kWiring23); }
void Vrc4Ines25Init() { Vrc24Init(kWiring25); }
// Unverified: board 27's register lines (A0/A2, A1/A3) and its VRC4 counter clock.
void Vrc4Ines27Init() { Vrc24Init(kWiring27); }
