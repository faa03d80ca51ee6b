// Small old-style boards: one or two write handlers over a few bank
// registers, no interrupt (iNES 8, 15, 34, 46, 71, 72, 76, 77, 79, 86, 92
// and 156). Register values live in old_style.bytes; banks go through the
// old-style operations so the framework's restore re-applies them.
#include <cstdint>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/ines.h"
#include "core/nes20.h"

// ---- 8 ---------------------------------------------------------------------

static void Write8(uint32_t, uint8_t v) {
  // Bits 3-7 pick the 16 KiB bank and bits 0-2 the CHR bank: $1A gives PRG 3 and CHR 2.
  OldMapPrg16(0x8000, (v >> 3) & 0x1F);
  OldMapChr8(v & 7);
}

void Mapper8Init() {
  // Also puts 16 KiB bank 1 at $C000, where it stays, since Write8 remaps only $8000.
  OldMapPrg32(0);
  BusSetWriter(0x8000, 0xFFFF, Write8);
}

// ---- 15 --------------------------------------------------------------------

static void Apply15() {
  // Bit 6 serves twice, as the mirroring choice and as the top bit of b.
  uint32_t r = old_style.bytes[0], m = old_style.bytes[1], h = r >> 7, b = r & 0x7F;
  CartSetMirroring((r & 0x40) ? 0 : 1);
  for (uint32_t i = 0; i < 4; i++) {
    uint32_t bank;
    switch (m) {
      // With $85, b is 5 and h is 1, so the slots get 11, 10, 13, 12: h swaps the halves of each
      // 16 KiB pair.
      case 0: bank = (2 * b + i) ^ h; break;
      case 2: bank = ((r << 1) & 0xFF) | h; break;
      // The upper two slots ignore b and use 127 in its place: $05 gives 10, 11, 254, 255.
      case 1: bank = i < 2 ? ((2 * b) ^ h) + i : ((2 * 0x7F) ^ h) + (i & 1); break;
      default: bank = ((2 * b) ^ h) + (i & 1); break;
    }
    CartMapPrg8(0x8000 + i * 0x2000, bank);
  }
}

static void Write15(uint32_t a, uint8_t v) {
  old_style.bytes[0] = v;
  old_style.bytes[1] = a & 3;
  Apply15();
}

static void Restore15(int) { Apply15(); }

void Mapper15Init() {
  old_style.bytes[0] = old_style.bytes[1] = 0;
  Apply15();
  // Apply15 maps with the Cart calls, not the old-style operations, so it needs this hook to
  // rebuild the layout from the two stored bytes.
  game_hooks.state_restore = Restore15;
  BusSetWriter(0x8000, 0xFFFF, Write15);
}

// ---- 34 --------------------------------------------------------------------

static void Write34(uint32_t a, uint8_t v) {
  switch (a) {
    case 0x7FFD: OldMapPrg32(v); break;
    case 0x7FFE: OldMapChr4(0x0000, v); break;
    case 0x7FFF: OldMapChr4(0x1000, v); break;
    default: OldMapPrg32(v); break;   // $8000-$FFFF
  }
}

// An iNES image has both boards' registers; NES 2.0 submapper 1 is NINA-001
// ($7FFD-$7FFF only), 2 BNROM ($8000-$FFFF only).
void Mapper34Init() {
  OldMapPrg32(0);
  const int sub = InesSubmapper();
  // The range given to the bus decides which registers exist; Write34 makes no submapper test of
  // its own.
  if (sub == 1) BusSetWriter(0x7FFD, 0x7FFF, Write34);
  else if (sub == 2) BusSetWriter(0x8000, 0xFFFF, Write34);
  else BusSetWriter(0x7FFD, 0xFFFF, Write34);
}

// ---- 46 --------------------------------------------------------------------

static void Write46(uint32_t a, uint8_t v) {
  old_style.bytes[a < 0x8000 ? 0 : 1] = v;
  // The register below $8000 supplies the high bits of both banks, so either write recomputes
  // both. $21 there and $31 at $8000 give PRG 2|1 = 3 and CHR 16|3 = 19.
  OldMapPrg32(((old_style.bytes[0] << 1) & 0x1E) | (old_style.bytes[1] & 1));
  OldMapChr8(((old_style.bytes[0] >> 1) & 0x78) | ((old_style.bytes[1] >> 4) & 7));
}

void Mapper46Init() {
  OldSetMirroring(1);
  OldMapPrg32(0);
  BusSetWriter(0x6000, 0xFFFF, Write46);
}

// ---- 71 --------------------------------------------------------------------

static void Write71(uint32_t a, uint8_t v) {
  if (a >= 0x9000 && a <= 0x9FFF) {
    // A nonzero flag, set by Mapper71Init, makes the board ignore this register.
    if (!old_style.bytes[0]) OldSetSingleScreen((v & 0x10) ? 1 : 0);
  } else if (a >= 0xC000) {
    OldMapPrg16(0x8000, v);
  }
}

// An iNES image keeps the Fire Hawk register at $9000; an NES 2.0 image has
// it only as submapper 1 (submapper 0's mirroring is hard-wired).
void Mapper71Init() {
  old_style.bytes[0] = ines_nes2.present && ines_nes2.submapper != 1;
  BusSetWriter(0x4020, 0xFFFF, Write71);
}

// ---- 72 --------------------------------------------------------------------

static void Write72(uint32_t, uint8_t v) {
  old_style.bytes[0] = v;
  // The two tests are independent: $C3 puts 3 in both banks, $03 changes neither.
  if (v & 0x80) OldMapPrg16(0x8000, v & 0x0F);
  if (v & 0x40) OldMapChr8(v & 0x0F);
}

void Mapper72Init() { BusSetWriter(0x6000, 0xFFFF, Write72); }

// ---- 76 --------------------------------------------------------------------

static struct {
  uint8_t select;
} m76;

static void Write76(uint32_t a, uint8_t v) {
  switch (a & 0xE001) {
    case 0x8000: m76.select = v; break;
    case 0x8001:
      switch (m76.select & 7) {
        // Registers 2-5 cover the pattern memory in 2 KiB steps: 2 lands at $0000, 5 at $1800.
        case 2: case 3: case 4: case 5: OldMapChr2(((m76.select & 7) - 2) * 0x800, v); break;
        case 6: OldMapPrg8((m76.select & 0x40) ? 0xC000 : 0x8000, v); break;
        case 7: OldMapPrg8(0xA000, v); break;
        default: break;
      }
      break;
    case 0xA000: OldSetMirroring((~v) & 1); break;
    default: break;
  }
}

void Mapper76Init() {
  m76.select = 0;
  BusSetWriter(0x8000, 0xFFFF, Write76);
}

// ---- 77 --------------------------------------------------------------------

static void Apply77() {
  uint8_t v = old_style.bytes[0];
  OldMapPrg32(v & 7);
  OldMapChr2(0x0000, v >> 4);
}

// $0800-$1FFF show pages 2-7 of the framework's 8 KiB CHR RAM, registered
// as chip $10 so the chip registry knows the pages.
static void Point77ChrRam() {
  for (uint32_t page = 2; page < 8; page++) {
    CartMapChr1(0x10, page * 0x400, page);
    old_style.chr_bank_latch[page] = static_cast<uint16_t>(page);
  }
}

static void Write77(uint32_t, uint8_t v) {
  old_style.bytes[0] = v;
  Apply77();
}

// States before version 7200 did not apply the register after loading.
static void Restore77(int version) {
  if (version >= 7200) Apply77();
  // Runs for every state version, because these pages are fixed and do not come from the register.
  Point77ChrRam();
}

void Mapper77Init() {
  // Chip $10 has to be set up before Point77ChrRam maps pages from it.
  CartSetupChr(0x10, old_style.chr_ram, 8192, true);
  OldMapPrg32(0);
  Point77ChrRam();
  game_hooks.mapper_restore = Restore77;
  BusSetWriter(0x6000, 0xFFFF, Write77);
}

// ---- 79 --------------------------------------------------------------------

static void Write79(uint32_t a, uint8_t v) {
  // Only $4100 itself moves PRG; the other addresses routed here change CHR alone.
  if (a == 0x4100) OldMapPrg32((v >> 3) & 1);
  OldMapChr8(v);
}

void Mapper79Init() {
  OldMapPrg32(0xFFFFFFFFu);
  BusSetWriter(0x4020, 0x5FFF, Write79);
  BusSetWriter(0x8000, 0xFFFF, Write79);
}

// ---- 86 --------------------------------------------------------------------

static void Write86(uint32_t a, uint8_t v) {
  if (a < 0x6000 || a > 0x6FFF) return;
  // Bit 6 becomes CHR bit 2: $63 gives CHR 4|3 = 7 and PRG 2.
  OldMapChr8(((v >> 4) & 4) | (v & 3));
  OldMapPrg32((v >> 4) & 3);
}

void Mapper86Init() { BusSetWriter(0x4020, 0xFFFF, Write86); }

// ---- 92: the address is the data -------------------------------------------

static void Write92(uint32_t a, uint8_t) {
  // Address bits 4-7 hold the command and bits 0-3 the bank. $80B3 and $90D3 both map PRG 3 at
  // $C000; a code that matches neither command does nothing.
  uint32_t r = (a >> 4) & 0x0F, b = a & 0x0F;
  uint32_t prg_code = a < 0x9000 ? 0x0B : 0x0D, chr_code = a < 0x9000 ? 0x07 : 0x0E;
  if (r == prg_code) OldMapPrg16(0xC000, b);
  else if (r == chr_code) OldMapChr8(b);
}

void Mapper92Init() { BusSetWriter(0x8000, 0xFFFF, Write92); }

// ---- 156 -------------------------------------------------------------------

static void Write156(uint32_t a, uint8_t v) {
  // No lower bound is tested because the writer starts at $C000. $C008-$C00B continue with the
  // upper four slots, so $C009 sets $1400; $C004-$C007 and $C00C-$C00F do nothing.
  if (a <= 0xC003) OldMapChr1((a & 3) * 0x400, v);
  else if (a >= 0xC008 && a <= 0xC00B) OldMapChr1((4 + (a & 3)) * 0x400, v);
  else if (a == 0xC010) OldMapPrg16(0x8000, v);
}

void Mapper156Init() {
  OldSetSingleScreen(0);
  BusSetWriter(0xC000, 0xC010, Write156);
}
