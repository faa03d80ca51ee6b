// The RCM Group board of Bonza and Magic Jewelry II (216): a write to
// $8000-$FFFF latches the address, A0 the 32 KiB PRG bank and A3..A1 the
// 8 KiB CHR bank; the protection port at $5000 reads 0. Mirroring is wired.
#include <cstdint>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/state/state.h"

namespace {

struct {
  uint8_t latch;   // A3..A0 of the last write
} rcm;

// Unverified: A0 the PRG bank, A3..A1 the CHR bank.
void MapRcm() {
  CartMapPrg32(0, 0x8000, rcm.latch & 1);
  CartMapChr8(0, (rcm.latch >> 1) & 7);
}

void WriteRcm(uint32_t address, uint8_t) {
  rcm.latch = static_cast<uint8_t>(address & 0x0F);
  MapRcm();
}

uint8_t ReadRcmPort(uint32_t) { return 0; }   // Unverified: the protection read

void PowerRcm() {
  rcm.latch = 0;
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, WriteRcm);
  BusSetReader(0x5000, 0x5000, ReadRcmPort);
  MapRcm();
}

void RestoreRcm(int) {
  rcm.latch &= 0x0F;
  MapRcm();
}

}  // namespace

// Unverified: the latch bits (A0 PRG, A3..A1 CHR), from knowledge of the hardware without a document.
// Unverified: the $5000 port reads 0.
// Unverified: power-on banks 0.
void Rcm216Init(CartInfo* info) {
  info->power = PowerRcm;
  AddExState(&rcm.latch, 1, 0, "LATC");
  state_restore_hook = RestoreRcm;
}
