// The PB011003-3x1 multicart (64-in-1 "no repeat", 32/64/76-in-1 Y2K):
// three registers at $5000-$5002 choose an NROM-128, NROM-256 or UNROM game
// and its 8 KiB CHR bank; in UNROM mode a latch in ROM space picks the
// 16 KiB bank at $8000. Registers saved as "M314", the latch as "LATC".
#include <cstdint>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/state/state.h"

namespace {

struct {
  uint8_t reg[3];
  uint8_t latch;
} m314;

void M314Map() {
  const uint8_t r0 = m314.reg[0], r1 = m314.reg[1];
  const uint32_t bank32 = ((r0 & 1u) << 6) | (r1 & 0x3Fu);  // PRG A21-A15
  if (r0 & 0x80) {
    if (r1 & 0x80) {
      CartMapPrg32(0x8000, bank32);
    } else {
      uint32_t half = bank32 * 2 + ((r1 >> 6) & 1);
      CartMapPrg16(0x8000, half);
      CartMapPrg16(0xC000, half);
    }
  } else {
    uint32_t block = (bank32 * 2) & ~7u;  // UNROM inside the 128 KiB the bank lies in
    CartMapPrg16(0x8000, block | (m314.latch & 7));
    CartMapPrg16(0xC000, block | 7);
  }
  CartMapChr8(((m314.reg[2] & 0x0Fu) << 2) | ((r0 >> 1) & 3u));
  CartSetMirroring((r0 & 0x20) ? 0 : 1);
}

void M314RegWrite(uint32_t address, uint8_t value) {
  uint32_t index = address & 3;
  if (index > 2) return;
  m314.reg[index] = value;
  M314Map();
}

void M314LatchWrite(uint32_t, uint8_t value) {
  m314.latch = value;
  M314Map();
}

void M314Power() {
  m314.reg[0] = 0x80;
  m314.reg[1] = 0x43;
  m314.reg[2] = 0;
  m314.latch = 0;
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x5000, 0x5FFF, M314RegWrite);
  BusSetWriter(0x8000, 0xFFFF, M314LatchWrite);
  M314Map();
}

void M314Restore(int) { M314Map(); }

}  // namespace

// Unverified: the registers decode with mask $F003 ($5003 ignored); in UNROM mode the 32 KiB bank names the
// 128 KiB block whose last 16 KiB is fixed at $C000 and whose first eight banks the latch picks.
void Bmc64in1NoRepeatInit(CartInfo* info) {
  info->power = M314Power;
  AddExState(m314.reg, 3, 0, "M314");
  AddExState(&m314.latch, 1, 0, "LATC");
  game_hooks.state_restore = M314Restore;
}
