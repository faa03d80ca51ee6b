// iNES 83 (old-style): the Cony/Yoko ASIC of the fighting-game cartridges.
// A mode register ($8100) picks 16 KiB, 32 KiB or 8 KiB PRG banking, the
// mirroring and the counter's direction; $8000 holds the 16/32 KiB bank and
// an outer bank; $8300-$8303 the 8 KiB banks and the $6000 bank; $8310-$8317
// the CHR banks; $8200/$8201 load a 16-bit counter clocked by CPU cycles.
// A DIP value reads at $5000 and four bytes of RAM answer at $5100-$5103.
// The submapper follows the CHR size: 256 KiB has 1 KiB CHR banks (0),
// 512 KiB 2 KiB banks (1), 1 MiB 1 KiB banks with an outer bank and 32 KiB
// of banked work RAM (2). Registers live in old_style.bytes, the counter in the
// shared counter fields.
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cheats/cheat.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/ines.h"
#include "core/state/state.h"

namespace {

// old_style.bytes layout.
enum {
  kSub = 0,       // submapper, from the CHR size at each power-on
  kMode = 1,      // $8100
  kOuter = 2,     // $8000: bank for the 16/32 KiB modes, outer PRG/CHR bank, work RAM bank
  kPrg = 3,       // $8300-$8303, four bytes
  kChr = 8,       // $8310-$8317, eight bytes
  kDip = 16,
  kScratch = 17,  // $5100-$5103, four bytes
};

// Work RAM of submapper 2: the first 32 KiB of the old-style block (the
// 8 KiB "WRAM" and the start of the extra RAM behind it).
constexpr uint32_t kWramBanks = 4;

int SubmapperFromChr() {
  if (chip_slots.chr_is_ram[0]) return 0;
  if (chip_slots.chr_size[0] >= 1024 * 1024) return 2;
  if (chip_slots.chr_size[0] >= 512 * 1024) return 1;
  return 0;
}

uint8_t* Reg() { return old_style.bytes; }

// Unverified: bits 4-5 of $8000 act as PRG A18-A19 (the outer 256 KiB bank)
// on every submapper; boards with 256 KiB of PRG do not see them.
void MapPrg() {
  uint8_t* r = Reg();
  uint32_t outer = r[kOuter] & 0x30, mode = (r[kMode] >> 3) & 3;
  switch (mode) {
    case 0:
      CartMapPrg16(0x8000, r[kOuter] & 0x3F);
      CartMapPrg16(0xC000, outer | 0x0F);
      break;
    case 1:
      CartMapPrg32(0x8000, (r[kOuter] & 0x3F) >> 1);
      break;
    default:
      for (int n = 0; n < 3; n++) CartMapPrg8(0x8000 + n * 0x2000, (outer << 1) | (r[kPrg + n] & 0x1F));
      CartMapPrg8(0xE000, (outer << 1) | 0x1F);
      break;
  }
}

void MapChr() {
  uint8_t* r = Reg();
  if (r[kSub] == 1) {
    static const int kReg[4] = {0, 1, 6, 7};
    for (int n = 0; n < 4; n++) CartMapChr2(n * 0x800, r[kChr + kReg[n]]);
    return;
  }
  uint32_t outer = r[kSub] == 2 ? (r[kOuter] & 0x30u) << 4 : 0;
  for (int n = 0; n < 8; n++) CartMapChr1(n * 0x400, outer | r[kChr + n]);
}

void MapMirroring() {
  switch (Reg()[kMode] & 3) {
    case 0: OldSetMirroring(1); break;
    case 1: OldSetMirroring(0); break;
    default: OldSetSingleScreen(Reg()[kMode] & 1); break;
  }
}

// ---- $6000-$7FFF: ROM or nothing (submappers 0 and 1), banked RAM (2) ----

// Unverified: the work RAM bank is $8000 bits 6-7.
uint32_t WramBank() { return (Reg()[kOuter] >> 6) % kWramBanks; }
uint8_t WramRead(uint32_t address) { return old_style.wram[WramBank() * 8192 + (address & 0x1FFF)]; }
void WramWrite(uint32_t address, uint8_t value) {
  old_style.wram[WramBank() * 8192 + (address & 0x1FFF)] = value;
}

void MapLow() {
  uint8_t* r = Reg();
  if (r[kSub] == 2) {
    CheatMapPages(0x6000, 8, old_style.wram + WramBank() * 8192);
    return;
  }
  if (r[kMode] & 0x20) {
    CartMapPrg8(0x6000, r[kPrg + 3]);
    BusSetReader(0x6000, 0x7FFF, CartRead);
  } else {
    BusSetReader(0x6000, 0x7FFF, BusOpenBusRead);
  }
}

void MapAll() {
  MapPrg();
  MapChr();
  MapMirroring();
  MapLow();
}

// ---- Counter -------------------------------------------------------------

// Unverified: the counter steps once per CPU cycle in the direction of $8100
// bit 6 (set: down) while enabled; on reaching 0 it interrupts and stops.
void Cycle83(int cycles) {
  if (!old_style.irq_enabled) return;
  bool down = (Reg()[kMode] & 0x40) != 0;
  int32_t c = old_style.irq_counter & 0xFFFF;
  int32_t to_zero = down ? c : 0x10000 - c;
  if (to_zero == 0) to_zero = 0x10000;
  if (cycles < to_zero) {
    old_style.irq_counter = (down ? c - cycles : c + cycles) & 0xFFFF;
    return;
  }
  old_style.irq_counter = 0;
  old_style.irq_enabled = 0;
  CpuIrqRaise(IrqExternal);
}

// Unverified: $8200 loads the low byte and acknowledges; $8201 loads the
// high byte, acknowledges and takes the enable from $8100 bit 7.
void WriteCounter(uint32_t address, uint8_t value) {
  CpuIrqClear(IrqExternal);
  if (address & 1) {
    old_style.irq_counter = (old_style.irq_counter & 0x00FF) | (value << 8);
    old_style.irq_enabled = (Reg()[kMode] & 0x80) ? 1 : 0;
  } else {
    old_style.irq_counter = (old_style.irq_counter & 0xFF00) | value;
  }
}

// ---- Registers -------------------------------------------------------------

// Unverified: the decoding masks of the counter ($8301) and CHR ($8318)
// registers.
void Write83(uint32_t address, uint8_t value) {
  uint8_t* r = Reg();
  switch (address & 0x8300) {
    case 0x8000: r[kOuter] = value; break;
    case 0x8100: r[kMode] = value; break;
    case 0x8200: WriteCounter(address, value); return;
    default:
      if ((address & 0x8318) == 0x8310) r[kChr + (address & 7)] = value;
      else if ((address & 0x8313) <= 0x8303) r[kPrg + (address & 3)] = value;
      else return;
      break;
  }
  MapAll();
}

// Unverified: the DIP value in D0-D1 at $5000-$50FF, the scratch RAM
// repeated through $5100-$51FF.
uint8_t Read83Low(uint32_t address) {
  switch (address & 0xFF00) {
    case 0x5000: return static_cast<uint8_t>((cpu.data_bus & 0xFC) | (Reg()[kDip] & 3));
    case 0x5100: return Reg()[kScratch + (address & 3)];
    default: return cpu.data_bus;
  }
}

void Write83Low(uint32_t address, uint8_t value) {
  if ((address & 0xFF00) == 0x5100) Reg()[kScratch + (address & 3)] = value;
}

// Unverified: each soft reset turns the DIP switches to the next of their
// four settings, so every title the cartridge can show is reachable.
void Reset83() { Reg()[kDip] = (Reg()[kDip] + 1) & 3; }

void Restore83(int) {
  Reg()[kSub] = static_cast<uint8_t>(SubmapperFromChr());
  old_style.irq_counter &= 0xFFFF;
  if (old_style.irq_enabled) old_style.irq_enabled = 1;
  MapAll();
}

}  // namespace

// Unverified: the CHR registers at $8310-$8317 (decoded with $8318); submapper 1 takes its 2 KiB banks from
// registers 0, 1, 6 and 7.
// Unverified: the counter loads at $8200 (low byte) and $8201 (high byte, enable from $8100 bit 7), both
// acknowledge; it counts CPU cycles and stops at 0.
// Unverified: the DIP value in D0-D1 at $5000, turned on by each soft reset; four bytes of RAM at
// $5100-$5103.
// Unverified: $8000 bits 4-5 are the outer PRG bank on every submapper, bits 6-7 the work RAM bank of
// submapper 2.
void Cony83Init() {
  uint8_t* r = Reg();
  r[kSub] = static_cast<uint8_t>(SubmapperFromChr());
  BusSetReader(0x5000, 0x5FFF, Read83Low);
  BusSetWriter(0x5000, 0x5FFF, Write83Low);
  BusSetWriter(0x8000, 0xFFFF, Write83);
  if (r[kSub] == 2) {
    BusSetReader(0x6000, 0x7FFF, WramRead);
    BusSetWriter(0x6000, 0x7FFF, WramWrite);
    // The 24 KiB after the framework's "WRAM" are saved with it.
    AddExState(old_style.wram + 8192, (kWramBanks - 1) * 8192, 0, "WRMX");
  } else {
    BusSetWriter(0x6000, 0x7FFF, BusIgnoreWrite);
    CheatMapPages(0x6000, 8, nullptr);
  }
  // Power-on CHR: the first 8 KiB (submapper 1 uses registers 0, 1, 6 and 7).
  for (int n = 0; n < 8; n++) r[kChr + n] = static_cast<uint8_t>(n);
  if (r[kSub] == 1) {
    r[kChr + 6] = 2;
    r[kChr + 7] = 3;
  }
  game_hooks.mapper_reset = Reset83;
  game_hooks.mapper_restore = Restore83;
  MapAll();
  game_hooks.cpu_cycle = Cycle83;  // counts while old_style.irq_enabled
}
