// Bandai Oeka Kids (old-style 96): a 32 KiB PRG bank and a 16 KiB CHR RAM
// half from a latch with bus conflicts, and the 4 KiB bank at PPU $0000
// picked by PPU A9..A8 whenever the PPU moves from another area to a name
// table fetch, so each quarter of the screen has its own patterns. The 32
// KiB of CHR RAM is the old-style extended RAM ("MEXR"); old_style.bytes[0] is
// the latch, [1] the latched quarter.
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/hooks.h"
#include "core/ines.h"

namespace {

// The hook runs for every PPU fetch: it keeps what it compares in plain
// variables. The area last seen (PPU A13..A12) is not saved; after a load
// the next name-table fetch latches, as after the pattern fetches that end
// every line.
struct {
  uint32_t last_area;
  uint32_t quarter;
} oeka;

void Map96() {
  oeka.quarter = old_style.bytes[1] & 3;
  uint32_t outer = ((old_style.bytes[0] >> 2) & 1) * 4;
  CartMapPrg32(0, 0x8000, old_style.bytes[0] & 3);
  CartMapChr4(0, 0x0000, outer | (old_style.bytes[1] & 3));
  CartMapChr4(0, 0x1000, outer | 3);
}

void Write96(uint32_t address, uint8_t value) {
  old_style.bytes[0] = value & CartRead(address);
  Map96();
}

// A13..A12 going to binary 10 from anything else latches A9..A8.
void Watch96(uint32_t address) {
  uint32_t area = address & 0x3000;
  if (area == oeka.last_area) return;
  oeka.last_area = area;
  if (area != 0x2000) return;
  uint32_t quarter = (address >> 8) & 3;
  if (quarter == oeka.quarter) return;
  oeka.quarter = quarter;
  old_style.bytes[1] = static_cast<uint8_t>(quarter);
  CartMapChr4(0, 0x0000, ((old_style.bytes[0] >> 2) & 1) * 4 + quarter);
}

void Restore96(int) {
  oeka.last_area = 0;
  Map96();
}

}  // namespace

void Oeka96Init() {
  CartSetupChr(0, old_style.exram, 32768, true);
  BusSetWriter(0x8000, 0xFFFF, Write96);
  game_hooks.ppu_address = Watch96;
  game_hooks.mapper_restore = Restore96;
  oeka.last_area = 0;
  Map96();
}
