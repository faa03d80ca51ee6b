// The pirate VRC2-like board of 222: VRC2 register addresses with whole
// bytes instead of nibbles, and a scanline counter of its own.
//   $8000 / $A000 (mask $F003)   8 KiB PRG at $8000 / $A000; $C000 and
//                                $E000 hold the last two banks
//   $9000                         bit 0: 0 vertical, 1 horizontal
//   $B000 $B002 ... $E000 $E002   1 KiB CHR banks 0-7, a whole byte each
//   $F000                         loads the counter and acknowledges
// The counter counts scanlines up while it is not 0 and interrupts when it
// carries out of 8 bits, stopping at 0.
#include <cstdint>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/state/state.h"

namespace {

struct {
  uint8_t prg[2];
  uint8_t chr[8];
  uint8_t mirror;
  uint8_t counter;
} m222;

void Map222() {
  CartMapPrg8(0, 0x8000, m222.prg[0]);
  CartMapPrg8(0, 0xA000, m222.prg[1]);
  CartMapPrg8(0, 0xC000, 0xFFFFFFFEu);
  CartMapPrg8(0, 0xE000, 0xFFFFFFFFu);
  for (uint32_t i = 0; i < 8; i++) CartMapChr1(0, i * 0x400, m222.chr[i]);
  CartSetMirroring((m222.mirror & 1) ? 0 : 1);
}

// Unverified: up-counter with an interrupt on the carry.
void Count222() {
  if (m222.counter == 0) return;
  m222.counter++;
  if (m222.counter == 0) CpuIrqRaise(IrqExternal);
}

void Write222(uint32_t address, uint8_t value) {
  uint32_t reg = address & 0xF003;
  switch (reg & 0xF000) {
    case 0x8000: if (reg == 0x8000) m222.prg[0] = value; break;
    case 0x9000: if (reg == 0x9000) m222.mirror = value; break;
    case 0xA000: if (reg == 0xA000) m222.prg[1] = value; break;
    case 0xB000: case 0xC000: case 0xD000: case 0xE000:
      // Unverified: a whole byte per register.
      if ((reg & 1) == 0) m222.chr[((reg - 0xB000) >> 11) | ((reg >> 1) & 1)] = value;
      break;
    case 0xF000:
      if (reg == 0xF000) {
        m222.counter = value;
        CpuIrqClear(IrqExternal);
      }
      return;
    default: return;
  }
  Map222();
}

void Power222() {
  m222 = {};
  m222.prg[1] = 1;
  for (uint8_t i = 0; i < 8; i++) m222.chr[i] = i;
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, Write222);
  game_hooks.scanline = Count222;
  Map222();
}

void Restore222(int) { Map222(); }

}  // namespace

// Unverified: the register map, from knowledge of the hardware without a document.
// Unverified: whole-byte CHR registers at A1 = 0 and 1 with A0 clear; odd addresses ignored.
// Unverified: $C000 and $E000 hold the last two banks.
// Unverified: the $F000 counter counts scanlines up while not 0 and interrupts on its carry out of 8 bits.
void Pirate222Init(CartInfo* info) {
  info->power = Power222;
  AddExState(m222.prg, 2, 0, "PRG");
  AddExState(m222.chr, 8, 0, "CHR");
  AddExState(&m222.mirror, 1, 0, "MIRR");
  AddExState(&m222.counter, 1, 0, "IRQC");
  game_hooks.state_restore = Restore222;
}
