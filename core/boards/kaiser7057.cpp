// The Kaiser KS-7057 board of the Disk System conversion of Gyruss: eight
// 2 KiB PRG banks at $6000-$9FFF written a nibble at a time, $A000-$BFFF
// fixed to 8 KiB bank 13, the last 16 KiB at $C000, 8 KiB of CHR RAM, and a
// mirroring bit at $8000-$9FFF. The registers are saved as "K57R", the
// mirroring as "MIRR".
#include <cstdint>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/state/state.h"

namespace {

struct {
  uint8_t reg[8];  // 2 KiB banks for $8000, $8800, $9000, $9800, $6000, $6800, $7000, $7800
  uint8_t mirroring;
} ks;

void KsMap() {
  for (uint32_t i = 0; i < 4; i++) {
    CartMapPrg2(0, 0x8000 + i * 0x800, ks.reg[i]);
    CartMapPrg2(0, 0x6000 + i * 0x800, ks.reg[4 + i]);
  }
  CartMapPrg8(0xA000, 0x0D);
  CartMapPrg16(0xC000, 0xFFFFFFFFu);
  CartMapChr8(0);
  CartSetMirroring(ks.mirroring & 1);
}

void KsMirroringWrite(uint32_t, uint8_t value) {
  ks.mirroring = value & 1;  // 0 horizontal, 1 vertical
  CartSetMirroring(ks.mirroring);
}

void KsBankWrite(uint32_t address, uint8_t value) {
  uint32_t a = address & 0xF003;
  if (a < 0xB000 || a > 0xE003) return;
  uint32_t index = ((a >> 12) - 0xB) * 2 + ((a >> 1) & 1);
  uint8_t& r = ks.reg[index];
  if (a & 1) r = static_cast<uint8_t>((r & 0x0F) | ((value & 3) << 4));
  else r = static_cast<uint8_t>((r & 0x30) | (value & 0x0F));
  KsMap();
}

void KsPower() {
  for (uint8_t& r : ks.reg) r = 0;
  ks.mirroring = 0;
  BusSetReader(0x6000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0x9FFF, KsMirroringWrite);
  BusSetWriter(0xA000, 0xFFFF, KsBankWrite);
  KsMap();
}

void KsRestore(int) { KsMap(); }

}  // namespace

// Unverified: the high nibble keeps two bits (six-bit banks); the mirroring polarity (0 horizontal) follows
// the board trace; the power-on banks are 0 with horizontal mirroring.
void Kaiser7057Init(CartInfo* info) {
  info->power = KsPower;
  AddExState(ks.reg, 8, 0, "K57R");
  AddExState(&ks.mirroring, 1, 0, "MIRR");
  game_hooks.state_restore = KsRestore;
}
