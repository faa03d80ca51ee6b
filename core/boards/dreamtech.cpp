// The Dreamtech board of the Korean Igo cartridge: a write to $5020 picks
// the 16 KiB PRG bank at $8000, $C000 holds bank 8, the 8 KiB of CHR RAM is
// unbanked. The latch is saved as "LATC"; the restore maps from it.
#include <cstdint>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/state/state.h"

namespace {

struct {
  uint8_t latch;
} dt;

void MapDreamtech() {
  CartMapPrg16(0x8000, dt.latch & 7);
  CartMapPrg16(0xC000, 8);
  CartMapChr8(0);
}

void WriteDreamtech(uint32_t, uint8_t value) {
  dt.latch = value;
  MapDreamtech();
}

void PowerDreamtech() {
  dt.latch = 0;
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x5020, 0x5020, WriteDreamtech);
  MapDreamtech();
}

void RestoreDreamtech(int) { MapDreamtech(); }

}  // namespace

// Unverified: the register decodes $5020 only, keeps three bank bits, and a soft reset leaves it.
void Dreamtech01Init(CartInfo* info) {
  info->power = PowerDreamtech;
  AddExState(&dt.latch, 1, 0, "LATC");
  game_hooks.state_restore = RestoreDreamtech;
}
