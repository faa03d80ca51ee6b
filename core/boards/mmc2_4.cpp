// MMC2 (iNES 9) and MMC4 (iNES 10): each 4 KiB half of pattern memory has
// two candidate banks and a latch that flips when the PPU fetches from
// $xFD0-$xFDF or $xFE0-$xFEF of that half. Old-style boards: registers in
// old_style.bytes (0-3 the banks B-E, 8 and 9 the latches), banks recorded in
// the old-style latches.
#include <cstdint>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/ines.h"

enum { kLatchFd = 0xFD, kLatchFe = 0xFE };

static void Prg9(uint32_t, uint8_t v) {
  OldMapPrg8(0x8000, v);
  old_style.prg_bank_latch[0] = v;
}

static void Prg10(uint32_t, uint8_t v) { OldMapPrg16(0x8000, v); }

static void ChrWrite(uint32_t a, uint8_t v) {
  switch (a & 0xF000) {
    case 0xB000:
      if (old_style.bytes[8] == kLatchFd) OldMapChr4(0x0000, v);
      old_style.bytes[0] = v;
      break;
    case 0xC000:
      if (old_style.bytes[8] == kLatchFe) OldMapChr4(0x0000, v);
      old_style.bytes[1] = v;
      break;
    case 0xD000:
      if (old_style.bytes[9] == kLatchFd) OldMapChr4(0x1000, v);
      old_style.bytes[2] = v;
      break;
    case 0xE000:
      if (old_style.bytes[9] == kLatchFe) OldMapChr4(0x1000, v);
      old_style.bytes[3] = v;
      break;
    default: OldSetMirroring((~v) & 1); break;   // $F000
  }
}

// Only $0Fxx and $1Fxx matter; $xFDx selects the FD bank, $xFEx the FE bank.
static void LatchWatch(uint32_t p) {
  if ((p & 0x2F00) != 0x0F00) return;
  uint32_t n = p & 0xF0;
  if (n != 0xD0 && n != 0xE0) return;
  uint32_t half = (p >> 12) & 1;
  uint8_t latch = n == 0xD0 ? kLatchFd : kLatchFe;
  OldMapChr4(half << 12, old_style.bytes[half * 2 + (latch == kLatchFe)]);
  old_style.bytes[8 + half] = latch;
}

static void Attach(void (*prg)(uint32_t, uint8_t)) {
  old_style.bytes[8] = old_style.bytes[9] = kLatchFe;
  BusSetWriter(0xA000, 0xAFFF, prg);
  BusSetWriter(0xB000, 0xFFFF, ChrWrite);
  game_hooks.ppu_address = LatchWatch;
}

void Mapper9Init() {
  OldMapPrg8(0xA000, 0xFFFFFFFDu);
  old_style.prg_bank_latch[1] = 0xFD;
  OldMapPrg8(0x8000, 0);
  Attach(Prg9);
}

void Mapper10Init() { Attach(Prg10); }
