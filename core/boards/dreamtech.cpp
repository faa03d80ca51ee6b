// The Dreamtech board of the Korean Igo cartridge: a write to $5020 (mask
// $F030) picks the 16 KiB PRG bank at $8000, $C000 holds the last 16 KiB of
// the image (a chip of its own, so the image need not be a power of two:
// the game's 144 KiB puts bank 8 there), the 8 KiB of CHR RAM is unbanked.
// The latch is saved as "LATC"; the restore maps from it.
#include <cstdint>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/state/state.h"

namespace {

struct {
  uint8_t latch;
} dt;

// The image's last 16 KiB bank.
uint32_t LastBank() { return chip_slots.prg_image[0] >= 0x4000 ? (chip_slots.prg_image[0] >> 14) - 1 : 0; }

void MapDreamtech() {
  CartMapPrg16(0x8000, dt.latch & 0x0F);
  CartMapPrg16(0xC000, LastBank());
  CartMapChr8(0);
}

void WriteDreamtech(uint32_t address, uint8_t value) {
  if ((address & 0xF030) != 0x5020) return;
  dt.latch = value;
  MapDreamtech();
}

void PowerDreamtech() {
  dt.latch = 0;
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x5000, 0x5FFF, WriteDreamtech);
  MapDreamtech();
}

void RestoreDreamtech(int) { MapDreamtech(); }

}  // namespace

// Unverified: the register keeps four bank bits (PRG A17-A14; the board's drawing labels five lines),
// and a soft reset leaves it.
void Dreamtech01Init(CartInfo* info) {
  info->power = PowerDreamtech;
  AddExState(&dt.latch, 1, 0, "LATC");
  game_hooks.state_restore = RestoreDreamtech;
}
