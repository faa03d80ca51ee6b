// Multicarts whose menu comes back on a soft reset: the Supervision 16-in-1
// (a 32 KiB menu ROM beside a 2 MiB game ROM, an outer register at $6000
// and a UNROM latch at $8000) and the 42-in-1 with a reset switch (a
// 226-style latch whose top PRG bit is a flip-flop the reset toggles). The
// registers are saved as "OUTR" (outer register or half) and "LATC" (the
// latch); every write and the restore map from them.
#include <cstdint>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/state/state.h"

namespace {

struct {
  void (*install)() = nullptr;   // the power-on handlers
  void (*map)() = nullptr;
  bool reset_toggles = false;     // a reset flips OUTR bit 0 instead of clearing it
  uint8_t outer;    // OUTR
  uint8_t latch;    // LATC
  int menu_chip;    // Supervision: the chips holding the menu and the games
  int game_chip;
} mm;

void Prg16Both(uint32_t bank) {
  CartMapPrg16(0x8000, bank);
  CartMapPrg16(0xC000, bank);
}

// --- Supervision 16-in-1: $6000 [..MO BBBB], $8000 [.... .PPP]. O switches
// from the menu to the games (UNROM inside the 128 KiB block B) and locks
// the outer register; $6000-$7FFF reads the block's last 8 KiB.
enum { kSvMenuSlot = 0x18, kSvGameSlot = 0x19, kSvMenuSize = 0x8000 };

void MapSupervision() {
  uint32_t block = mm.outer & 0x0F;
  CartMapPrg8(mm.game_chip, 0x6000, (block << 4) | 0x0F);
  if (mm.outer & 0x10) {
    CartMapPrg16(mm.game_chip, 0x8000, (block << 3) | (mm.latch & 7));
    CartMapPrg16(mm.game_chip, 0xC000, (block << 3) | 7);
  } else {
    CartMapPrg32(mm.menu_chip, 0x8000, 0);
  }
  CartMapChr8(0);
  CartSetMirroring((mm.outer & 0x20) ? 0 : 1);
}
void WriteSupervisionOuter(uint32_t, uint8_t value) {
  if (mm.outer & 0x10) return;
  mm.outer = value;
  MapSupervision();
}
void WriteSupervisionLatch(uint32_t, uint8_t value) {
  mm.latch = value;
  MapSupervision();
}
void PowerSupervision() {
  BusSetReader(0x6000, 0xFFFF, CartRead);
  BusSetWriter(0x6000, 0x7FFF, WriteSupervisionOuter);
  BusSetWriter(0x8000, 0xFFFF, WriteSupervisionLatch);
}

// The largest power of two not above n (0 for 0).
uint32_t FloorPow2(uint32_t n) {
  uint32_t p = 1;
  while (p <= n / 2) p <<= 1;
  return n ? p : 0;
}

// The menu ROM is stored first: a second PRG part holds the games, else the
// games follow the menu's 32 KiB inside the first part (a power of two of
// them, the rest of a rounded-up part is padding).
void SplitSupervisionChips() {
  mm.menu_chip = mm.game_chip = 0;
  if (chip_slots.prg[1] && chip_slots.prg_size[1]) {
    mm.game_chip = 1;
    return;
  }
  uint32_t size = chip_slots.prg_size[0];
  if (!chip_slots.prg[0] || size <= kSvMenuSize) return;
  CartSetupPrg(kSvMenuSlot, chip_slots.prg[0], kSvMenuSize, false);
  CartSetupPrg(kSvGameSlot, chip_slots.prg[0] + kSvMenuSize, FloorPow2(size - kSvMenuSize), false);
  mm.menu_chip = kSvMenuSlot;
  mm.game_chip = kSvGameSlot;
}

// --- 42-in-1 with a reset switch: $8000-$FFFF [MMOP PPPP]; the 16 KiB bank
// is the reset half (outer) over P; O puts it at both halves, else the
// 32 KiB bank above it; MM: one-screen A, vertical, horizontal, one-screen B.
void Map42in1() {
  static const int kMirroring[4] = {2, 1, 0, 3};
  uint32_t bank = ((mm.outer & 1) << 5) | (mm.latch & 0x1F);
  if (mm.latch & 0x20) Prg16Both(bank);
  else CartMapPrg32(0x8000, bank >> 1);
  CartMapChr8(0);
  CartSetMirroring(kMirroring[mm.latch >> 6]);
}
void Write42in1(uint32_t, uint8_t value) {
  mm.latch = value;
  Map42in1();
}
void Power42in1() {
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, Write42in1);
}

void MmPower() {
  mm.outer = mm.latch = 0;
  mm.install();
  mm.map();
}

void MmReset() {
  mm.outer = mm.reset_toggles ? (mm.outer ^ 1) & 1 : 0;
  mm.latch = 0;
  mm.map();
}

void MmRestore(int) { mm.map(); }

void Attach(CartInfo* info, void (*install)(), void (*map)(), bool reset_toggles) {
  mm.install = install;
  mm.map = map;
  mm.reset_toggles = reset_toggles;
  mm.menu_chip = mm.game_chip = 0;
  info->power = MmPower;
  info->reset = MmReset;
  AddExState(&mm.outer, 1, 0, "OUTR");
  AddExState(&mm.latch, 1, 0, "LATC");
  game_hooks.state_restore = MmRestore;
}

}  // namespace

// Unverified: the register layout and the layout of the image (menu ROM first).
// Unverified: the outer register locks once the games are switched in, and a soft reset clears both registers.
void MenuSupervisionInit(CartInfo* info) {
  Attach(info, PowerSupervision, MapSupervision, false);
  SplitSupervisionChips();
}
// Unverified: the register layout, the mirroring codes (MM = 0 taken as one-screen A) and that the switch is PRG A19.
void Menu42in1Init(CartInfo* info) { Attach(info, Power42in1, Map42in1, true); }
