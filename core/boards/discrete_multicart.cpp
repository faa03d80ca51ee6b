// Discrete-logic multicarts (old-style): a latch of the written address,
// sometimes with data bits, picks 16 or 32 KiB of PRG, an 8 KiB CHR bank and
// the mirroring. The latched address sits in old_style.bytes[0..1], the data in
// old_style.bytes[2], board extras from old_style.bytes[3] on; every write stores
// and then re-applies the whole mapping from those bytes, and so does the
// restore after a state load.
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/ines.h"

namespace {

typedef void (*ApplyFn)();

// The loaded board's wiring, and 227/242's outer bank width.
struct {
  struct {
    ApplyFn apply = nullptr;
    bool reset_clears = false;  // the board's latches clear on a soft reset
  } dm;
  struct {
    bool wide_outer = true;  // 227: A8 is the outer bank's top bit; 242 has 512 KiB
  } m227;
} discrete;

uint32_t Latched() { return old_style.bytes[0] | (old_style.bytes[1] << 8); }
uint8_t Data() { return old_style.bytes[2]; }

void Store(uint32_t address, uint8_t value) {
  old_style.bytes[0] = static_cast<uint8_t>(address);
  old_style.bytes[1] = static_cast<uint8_t>(address >> 8);
  old_style.bytes[2] = value;
}

void Mirror(bool horizontal) { OldSetMirroring(horizontal ? 0 : 1); }

// 16 KiB bank at both halves, or a 32 KiB bank.
void Prg16Both(uint32_t bank) {
  OldMapPrg16(0x8000, bank);
  OldMapPrg16(0xC000, bank);
}

void LatchWrite(uint32_t address, uint8_t value) {
  Store(address, value);
  discrete.dm.apply();
}

void Restore(int) {
  if (discrete.dm.apply) discrete.dm.apply();
}

void Reset() {
  if (!discrete.dm.reset_clears) return;
  for (int i = 0; i < 3; i++) old_style.bytes[i] = 0;
  old_style.bytes[4] = 0;
  discrete.dm.apply();
}

void Install(ApplyFn apply, bool reset_clears) {
  discrete.dm.apply = apply;
  discrete.dm.reset_clears = reset_clears;
  BusSetWriter(0x8000, 0xFFFF, LatchWrite);
  game_hooks.mapper_restore = Restore;
  game_hooks.mapper_reset = Reset;
  apply();
}

// --- 41: outer register at $6000-$67FF (address), inner CHR at $8000 (data,
// bus conflicts) accepted only while PRG bank 4-7 is selected.
void Apply41() {
  uint8_t outer = old_style.bytes[3];
  OldMapPrg32(outer & 7);
  OldMapChr8(((outer >> 1) & 0x0C) | (old_style.bytes[4] & 3));
  Mirror(outer & 0x20);
}
void Write41Outer(uint32_t address, uint8_t) {
  old_style.bytes[3] = static_cast<uint8_t>(address & 0x3F);
  Apply41();
}
void Write41Inner(uint32_t address, uint8_t value) {
  if (!(old_style.bytes[3] & 4)) return;
  old_style.bytes[4] = value & CartRead(address) & 3;
  Apply41();
}
void Reset41() {
  old_style.bytes[3] = old_style.bytes[4] = 0;
  Apply41();
}

// --- 51: mode at $6000-$7FFF (D4, D1), 32 KiB-unit bank at $8000.
void Apply51() {
  uint32_t bank = old_style.bytes[2] & 0x0F;
  int mode = old_style.bytes[3];
  if (mode == 1 || mode == 3) {
    OldMapPrg32(bank);
  } else {
    OldMapPrg16(0x8000, bank * 2 + (mode == 2 ? 1 : 0));
    OldMapPrg16(0xC000, (bank & 0x0C) * 2 + 7);
  }
  Mirror(mode == 3);
}
void Write51Mode(uint32_t, uint8_t value) {
  old_style.bytes[3] = static_cast<uint8_t>(((value >> 3) & 2) | ((value >> 1) & 1));
  Apply51();
}

// --- 59: A~[LD SPPp MCCC]; lock until reset, jumper read while D.
void Apply59() {
  uint32_t a = Latched();
  OldMapChr8(a & 7);
  Mirror(a & 8);
  if (a & 0x80) Prg16Both((a >> 4) & 7);
  else OldMapPrg32((a >> 5) & 3);
}
void Write59(uint32_t address, uint8_t value) {
  if (Latched() & 0x200) return;
  LatchWrite(address, value);
}
uint8_t Read59(uint32_t address) {
  // The jumper reads as 0 (the first menu); the other bits float.
  if (Latched() & 0x100) return cpu.data_bus & 0xFC;
  return CartRead(address);
}

// --- 61: A~[CCCC M.pN PPPP].
void Apply61() {
  uint32_t a = Latched();
  if (a & 0x10) Prg16Both(((a & 0x0F) << 1) | ((a >> 5) & 1));
  else OldMapPrg32(a & 0x0F);
  OldMapChr8((a >> 8) & 0x0F);
  Mirror(a & 0x80);
}

// --- 201: A7..A0 pick the 32 KiB PRG and 8 KiB CHR bank together.
void Apply201() {
  uint32_t r = Latched() & 0xFF;
  OldMapPrg32(r);
  OldMapChr8(r);
}

// --- 202: A3..A1 bank, A0 mirroring; A3 and A0 together select 32 KiB.
void Apply202() {
  uint32_t a = Latched();
  uint32_t r = (a >> 1) & 7;
  if ((a & 9) == 9) OldMapPrg32(r >> 1);
  else Prg16Both(r);
  OldMapChr8(r);
  Mirror(a & 1);
}

// --- 203: data latch D~[PPPP PPCC].
void Apply203() {
  Prg16Both(Data() >> 2);
  OldMapChr8(Data() & 3);
}

// --- 204: A~[SM QQQQ].
void Apply204() {
  uint32_t a = Latched();
  uint32_t q = a & 0x0F;
  if (a & 0x20) OldMapPrg32(q >> 1);
  else Prg16Both(q);
  OldMapChr8(q);
  Mirror(a & 0x10);
}

// --- 212: A~[1o.. .... .... MBBb]; $6000-$7FFF reads give bit 7 at A4 = 0.
void Apply212() {
  uint32_t a = Latched();
  uint32_t b = a & 7;
  if (a & 0x4000) OldMapPrg32(b >> 1);
  else Prg16Both(b);
  OldMapChr8(b);
  Mirror(a & 8);
}
uint8_t Read212Low(uint32_t address) {
  uint8_t bus = cpu.data_bus;
  return (address & 0x10) ? bus : static_cast<uint8_t>(bus | 0x80);
}

// --- 214: A~[PP PCC]: NROM-128 only.
void Apply214() {
  uint32_t a = Latched();
  Prg16Both((a >> 2) & 7);
  OldMapChr8(a & 3);
}

// --- 225 and 255: A~[1HMS PPPP PhCC CCCC].
void Apply225() {
  uint32_t a = Latched();
  uint32_t high = (a >> 14) & 1;
  if (a & 0x1000) Prg16Both(high * 64 + ((a >> 6) & 0x3F));
  else OldMapPrg32(high * 32 + ((a >> 7) & 0x1F));
  OldMapChr8(high * 64 + (a & 0x3F));
  Mirror(a & 0x2000);
}
// Four 4-bit cells at $5800-$5803, repeated to $5FFF (old_style.bytes[8..11]).
uint8_t Read225Ram(uint32_t address) {
  return static_cast<uint8_t>((cpu.data_bus & 0xF0) | (old_style.bytes[8 + (address & 3)] & 0x0F));
}
void Write225Ram(uint32_t address, uint8_t value) { old_style.bytes[8 + (address & 3)] = value & 0x0F; }

// --- 227 and 242: A~[.mLQ OQQP PpMS]; outer QQQ from A8, A6, A5.
void Apply227() {
  uint32_t a = Latched();
  uint32_t outer = (a >> 5) & 3;
  if (discrete.m227.wide_outer) outer |= ((a >> 8) & 1) << 2;
  uint32_t base = outer * 8;
  uint32_t inner = (a >> 2) & 7;
  bool whole = a & 1;
  if (a & 0x80) {
    if (whole) OldMapPrg32((base + inner) >> 1);
    else Prg16Both(base + inner);
  } else {
    OldMapPrg16(0x8000, base + (whole ? (inner & 6) : inner));
    OldMapPrg16(0xC000, base + ((a & 0x200) ? 7 : 0));
  }
  Mirror(a & 2);
}

// --- 228: address and data: A~[1.MH HPPP PPS. CCCC], D~[cc]. The image
// holds up to three 512 KiB chips (1.5 MiB is no power of two), so each
// chip is a slot of its own (1-3) and a bank stays inside its chip.
void Map228Prg16(uint32_t address, uint32_t chip, uint32_t bank) {
  uint32_t chips = (ROM_size + 0x7FFFF) / 0x80000;
  if (chips == 0) return;
  chip %= chips;
  uint32_t start = chip * 0x80000;
  uint32_t size = ROM_size - start < 0x80000 ? ROM_size - start : 0x80000;
  CartSetupPrg(1 + static_cast<int>(chip), ROM + start, size, false);
  CartMapPrg16(1 + static_cast<int>(chip), address, bank);
}
void Apply228() {
  uint32_t a = Latched();
  uint32_t chip = (a >> 11) & 3;
  // Chip 3 is the image's third 512 KiB (the carts fit chips 0, 1 and 3).
  if (chip == 3) chip = 2;
  uint32_t bank = (a >> 6) & 0x1F;
  if (a & 0x20) {
    Map228Prg16(0x8000, chip, bank);
    Map228Prg16(0xC000, chip, bank);
  } else {
    Map228Prg16(0x8000, chip, bank & ~1u);
    Map228Prg16(0xC000, chip, bank | 1);
  }
  OldMapChr8(((a & 0x0F) << 2) | (Data() & 3));
  Mirror(a & 0x2000);
}

// --- 229: A~[HP PPPP]; banks 0 and 1 give the 32 KiB menu.
void Apply229() {
  uint32_t a = Latched();
  uint32_t p = a & 0x1F;
  if ((p & 0x1E) == 0) OldMapPrg32(0);
  else Prg16Both(p);
  OldMapChr8(p);
  Mirror(a & 0x20);
}

// --- 230: a soft reset switches between the single game (first 128 KiB,
// UNROM-like) and the multicart (the rest).
void Apply230() {
  uint8_t d = Data();
  if (old_style.bytes[3] == 0) {
    OldMapPrg16(0x8000, d & 7);
    OldMapPrg16(0xC000, 7);
    Mirror(false);
    return;
  }
  uint32_t bank = 8 + (d & 0x1F);
  if (d & 0x20) {
    Prg16Both(bank);
  } else {
    OldMapPrg16(0x8000, bank & ~1u);
    OldMapPrg16(0xC000, bank | 1);
  }
  Mirror(!(d & 0x40));
}
void Reset230() {
  old_style.bytes[3] ^= 1;
  old_style.bytes[2] = 0;
  Apply230();
}

// --- 231: PRG register (A4..A1, A5 as bit 0); A7 mirroring.
void Apply231() {
  uint32_t a = Latched();
  uint32_t reg = (a & 0x1E) | ((a >> 5) & 1);
  OldMapPrg16(0x8000, reg & 0x1E);
  OldMapPrg16(0xC000, reg);
  Mirror(a & 0x80);
}

// --- 232: 64 KiB block at $8000-$BFFF writes (D4..D3), inner bank at $C000.
void Apply232() {
  uint32_t block = old_style.bytes[3] & 3;
  OldMapPrg16(0x8000, block * 4 + (old_style.bytes[4] & 3));
  OldMapPrg16(0xC000, block * 4 + 3);
}
void Write232(uint32_t address, uint8_t value) {
  if (address < 0xC000) old_style.bytes[3] = (value >> 3) & 3;
  else old_style.bytes[4] = value & 3;
  Apply232();
}

// --- 234: registers in $FF80-$FFFF latched by reads and writes alike.
void Apply234() {
  uint8_t r0 = old_style.bytes[3], r2 = old_style.bytes[5];
  if (r0 & 0x40) {
    OldMapPrg32((r0 & 0x0E) | (r2 & 1));
    OldMapChr8(((r0 & 0x0E) << 2) | ((r2 >> 4) & 7));
  } else {
    OldMapPrg32(r0 & 0x0F);
    OldMapChr8(((r0 & 0x0F) << 2) | ((r2 >> 4) & 3));
  }
  Mirror(r0 & 0x80);
}
void Latch234(uint32_t address, uint8_t value) {
  if (address >= 0xFF80 && address <= 0xFF9F) {
    if (old_style.bytes[3] & 0x3F) return;  // locked until reset
    old_style.bytes[3] = value;
  } else if (address >= 0xFFE8 && address <= 0xFFF7) {
    old_style.bytes[5] = value;
  } else {
    return;
  }
  Apply234();
}
uint8_t Read234(uint32_t address) {
  uint8_t value = CartRead(address);
  Latch234(address, value);
  return value;
}
void Reset234() {
  old_style.bytes[3] = old_style.bytes[5] = 0;
  Apply234();
}

// --- 241: 32 KiB PRG bank by data, no bus conflicts; work RAM at $6000.
void Apply241() { OldMapPrg32(Data()); }

}  // namespace

void Multicart41Init() {
  Install(Apply41, false);
  BusSetWriter(0x6000, 0x67FF, Write41Outer);
  BusSetWriter(0x8000, 0xFFFF, Write41Inner);
  game_hooks.mapper_reset = Reset41;
}
// Unverified: what $6000-$7FFF reads return (work RAM kept).
void Multicart51Init() {
  Install(Apply51, false);
  BusSetWriter(0x6000, 0x7FFF, Write51Mode);
}
// Unverified: the jumper's value (0, the first menu).
void Multicart59Init() {
  Install(Apply59, true);
  BusSetWriter(0x8000, 0xFFFF, Write59);
  BusSetReader(0x8000, 0xFFFF, Read59);
}
void Multicart61Init() { Install(Apply61, false); }
void Multicart201Init() { Install(Apply201, false); }
void Multicart202Init() { Install(Apply202, false); }
void Multicart203Init() { Install(Apply203, false); }
// Unverified: the bank arithmetic (Q picks both the 16 KiB PRG and the 8 KiB CHR bank).
void Multicart204Init() { Install(Apply204, false); }
void Multicart212Init() {
  Install(Apply212, false);
  BusSetReader(0x6000, 0x7FFF, Read212Low);
}
// Unverified: CHR from A1..A0.
void Multicart214Init() { Install(Apply214, false); }
void Multicart225Init() {
  Install(Apply225, true);
  BusSetReader(0x5800, 0x5FFF, Read225Ram);
  BusSetWriter(0x5800, 0x5FFF, Write225Ram);
}
void Multicart255Init() { Install(Apply225, true); }
// Unverified: the solder pad (menu variant) is not modelled; CHR RAM stays writable in NROM modes.
void Multicart227Init() {
  discrete.m227.wide_outer = true;
  Install(Apply227, false);
}
// Unverified: the outer bank is A6..A5 only (512 KiB).
void Multicart242Init() {
  discrete.m227.wide_outer = false;
  Install(Apply227, false);
}
void Multicart228Init() { Install(Apply228, true); }
// Unverified: CHR bank width (5 bits).
void Multicart229Init() { Install(Apply229, false); }
// Unverified: powers up in the single game; the multicart's D5 picks 16 KiB and D6 vertical mirroring.
void Multicart230Init() {
  Install(Apply230, false);
  game_hooks.mapper_reset = Reset230;
}
void Multicart231Init() { Install(Apply231, false); }
// Unverified: the outer bank in D4..D3 (the other account has D5..D4).
void Multicart232Init() {
  Install(Apply232, false);
  BusSetWriter(0x8000, 0xFFFF, Write232);
}
void Multicart234Init() {
  Install(Apply234, false);
  BusSetReader(0xFF80, 0xFFFF, Read234);
  BusSetWriter(0x8000, 0xFFFF, Latch234);
  game_hooks.mapper_reset = Reset234;
}
void Multicart241Init() { Install(Apply241, false); }
