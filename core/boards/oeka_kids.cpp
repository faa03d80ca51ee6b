// Bandai Oeka Kids (old-style 96): a 32 KiB PRG bank and a 16 KiB CHR RAM
// half from a latch with bus conflicts, and the 4 KiB bank at PPU $0000
// picked by PPU A9..A8 whenever the PPU moves from another area to a name
// table fetch, so each quarter of the screen has its own patterns. The 32
// KiB of CHR RAM is the old-style extended RAM ("MEXR"); mapper_bytes[0] is
// the latch, [1] the latched quarter, [2] the top address bits last seen.
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/hooks.h"
#include "core/ines.h"

namespace {

void Map96() {
  uint32_t outer = ((mapper_bytes[0] >> 2) & 1) * 4;
  CartMapPrg32(0, 0x8000, mapper_bytes[0] & 3);
  CartMapChr4(0, 0x0000, outer | (mapper_bytes[1] & 3));
  CartMapChr4(0, 0x1000, outer | 3);
}

void Write96(uint32_t address, uint8_t value) {
  mapper_bytes[0] = value & CartRead(address);
  Map96();
}

// A13..A12 going to binary 10 from anything else latches A9..A8.
void Watch96(uint32_t address) {
  uint8_t top = static_cast<uint8_t>((address >> 12) & 3);
  if (top == 2 && mapper_bytes[2] != 2) {
    uint8_t quarter = static_cast<uint8_t>((address >> 8) & 3);
    mapper_bytes[2] = top;
    if (quarter != mapper_bytes[1]) {
      mapper_bytes[1] = quarter;
      CartMapChr4(0, 0x0000, ((mapper_bytes[0] >> 2) & 1) * 4 + quarter);
    }
    return;
  }
  mapper_bytes[2] = top;
}

void Restore96(int) { Map96(); }

}  // namespace

void Oeka96Init() {
  CartSetupChr(0, mapper_exram, 32768, true);
  BusSetWriter(0x8000, 0xFFFF, Write96);
  PpuAddressHook = Watch96;
  MapperRestoreHook = Restore96;
  Map96();
}
