// The Vs. System's default board (old-style 99): CNROM-like, with the CHR
// bank (and on 40 KiB images the 8 KiB at $8000) switched by bit 2 of the
// console's $4016 writes, which still reach the controller logic. The bit is
// old_style.bytes[0].
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/ines.h"

namespace {

struct {
  BusWriter controller_port = nullptr;   // the $4016 writer the board taps
} vs99;

void Map99() {
  uint32_t b = old_style.bytes[0] & 1;
  OldMapChr8(b);
  // Only the 40 KiB image has the alternate chunk (its fifth 8 KiB).
  OldMapPrg8(0x8000, (b && ROM_size > 32768) ? 4 : 0);
}

void Write4016(uint32_t address, uint8_t value) {
  if (vs99.controller_port) vs99.controller_port(address, value);
  uint8_t b = (value >> 2) & 1;
  if (b == old_style.bytes[0]) return;
  old_style.bytes[0] = b;
  Map99();
}

void Restore99(int) { Map99(); }

}  // namespace

// Unverified: the 2 KiB of RAM at $6000 is the usual 8 KiB work RAM, and unfitted sockets repeat the fitted ones.
void Vs99Init() {
  vs99.controller_port = BusGetWriter(0x4016);
  if (vs99.controller_port == Write4016) vs99.controller_port = nullptr;
  BusSetWriter(0x4016, 0x4016, Write4016);
  OldMapPrg8(0xA000, 1);
  OldMapPrg8(0xC000, 2);
  OldMapPrg8(0xE000, 3);
  game_hooks.mapper_restore = Restore99;
  Map99();
}
