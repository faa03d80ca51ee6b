// Multicarts with two latches or a latch and a lock: 57 (two registers
// behind A11), 226 (two registers behind A0), 235 (an address latch over four
// chip sockets), 236 (Realtec: a latch per CPU half), T-262 (address latch
// with a lock plus a data latch), 8157 (address latch with UNROM and NROM
// halves) and EDU2000 (a data latch that also banks 32 KiB of work RAM). The
// latches are saved as "LATA" (an address), "LATB" (a second address or
// register) and "LATD" (data); every write and the restore map from them.
#include <cstdint>
#include <cstdlib>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/state/state.h"

namespace {

struct {
  void (*map)() = nullptr;
  void (*write)(uint32_t, uint8_t) = nullptr;
  bool reset_clears = false;
  uint16_t a;       // LATA
  uint16_t b;       // LATB
  uint8_t d;        // LATD
  uint8_t* wram;    // EDU2000's 32 KiB
} lm;

void Mirror(bool horizontal) { CartSetMirroring(horizontal ? 0 : 1); }
void Prg16Both(uint32_t bank) {
  CartMapPrg16(0x8000, bank);
  CartMapPrg16(0xC000, bank);
}
bool HasChrRom() { return !chip_slots.chr_is_ram[0]; }

// --- 57: $8000 [CH.. ..AA], $8800 [PPPO MBbb].
void Map57() {
  uint32_t r0 = lm.a, r1 = lm.b;
  uint32_t low = (r0 & 0x80) ? (r1 & 3) : (r0 & 3);
  CartMapChr8(((r0 >> 3) & 8) | (r1 & 4) | low);
  uint32_t p = (r1 >> 5) & 7;
  if (r1 & 0x10) CartMapPrg32(0x8000, p >> 1);
  else Prg16Both(p);
  Mirror(r1 & 8);
}
void Write57(uint32_t address, uint8_t value) {
  if (address & 0x0800) lm.b = value;
  else lm.a = value;
}

// --- 226: $8000 [PMOP PPPP], $8001 bit 0 PRG bit 6.
void Map226() {
  uint32_t r0 = lm.a, r1 = lm.b;
  uint32_t bank = (r0 & 0x1F) | ((r0 >> 2) & 0x20) | ((r1 & 1) << 6);
  if (r0 & 0x20) Prg16Both(bank);
  else CartMapPrg32(0x8000, bank >> 1);
  CartMapChr8(0);
  Mirror(!(r0 & 0x40));
}
void Write226(uint32_t address, uint8_t value) {
  if (address & 1) lm.b = value;
  else lm.a = value;
}

// --- 235: A~[1xMP RNBB xxxA AAAA].
void Map235() {
  uint32_t a = lm.a;
  uint32_t page = (a & 0x1F) + ((a >> 9) & 1) * 32;   // chip 2 is the second MiB
  if (a & 0x0800) CartMapPrg32(0x8000, page);
  else Prg16Both(page * 2 + ((a >> 12) & 1));
  CartMapChr8(0);
  if (a & 0x0400) CartSetMirroring(2);
  else Mirror(!(a & 0x2000));
}
void WriteAddress(uint32_t address, uint8_t) { lm.a = static_cast<uint16_t>(address); }

// --- 236: lower latch $8000-$BFFF, upper latch $C000-$FFFF (both addresses).
void Map236() {
  uint32_t lower = lm.a, upper = lm.b;
  uint32_t outer = 0;
  if (HasChrRom()) CartMapChr8(lower & 7);
  else outer = (lower & 7) * 8;
  uint32_t inner = upper & 7;
  switch ((upper >> 4) & 3) {
    case 2: CartMapPrg32(0x8000, (outer | inner) >> 1); break;
    case 3: Prg16Both(outer | inner); break;
    default:
      CartMapPrg16(0x8000, outer | inner);
      CartMapPrg16(0xC000, outer | 7);
      break;
  }
  Mirror(lower & 0x20);
}
void Write236(uint32_t address, uint8_t) {
  if (address & 0x4000) lm.b = static_cast<uint16_t>(address);
  else lm.a = static_cast<uint16_t>(address);
}

// --- T-262: A~[1.L. ..OO POO. ..MN] locked by L; inner bank from the data.
void MapT262() {
  uint32_t a = lm.a;
  uint32_t outer = ((((a >> 8) & 3) << 2) | ((a >> 5) & 3)) * 8;
  uint32_t inner = lm.d & 7;
  if (!(a & 0x80)) {
    CartMapPrg16(0x8000, outer | inner);
    CartMapPrg16(0xC000, outer | 7);
  } else if (a & 1) {
    CartMapPrg32(0x8000, (outer | inner) >> 1);
  } else {
    Prg16Both(outer | inner);
  }
  CartMapChr8(0);
  Mirror(a & 2);
}
void WriteT262(uint32_t address, uint8_t value) {
  if (!(lm.a & 0x2000)) lm.a = static_cast<uint16_t>(address);
  lm.d = value;
}

// --- 8157: A~[.... ..PD POOI IIM.].
void Map8157() {
  uint32_t a = lm.a;
  uint32_t outer = (((a >> 8) & 1) * 4 + ((a >> 5) & 3)) * 8;
  uint32_t inner = (a >> 2) & 7;
  uint32_t half = ((a >> 8) & 2) | ((a >> 7) & 1);
  CartMapPrg16(0x8000, outer | inner);
  CartMapPrg16(0xC000, outer | (half == 0 ? 0 : half == 1 ? inner : 7));
  CartMapChr8(0);
  Mirror(a & 2);
}

// --- EDU2000: data latch [WWMP PPPP].
void MapEdu2000() {
  CartMapPrg32(0x8000, lm.d & 0x1F);
  CartMapPrg8(0x10, 0x6000, lm.d >> 6);
  CartMapChr8(0);
  Mirror(lm.d & 0x20);
}
void WriteData(uint32_t, uint8_t value) { lm.d = value; }

void LmWrite(uint32_t address, uint8_t value) {
  lm.write(address, value);
  lm.map();
}

void LmPower() {
  lm.a = lm.b = 0;
  lm.d = 0;
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, LmWrite);
  if (lm.wram) {
    BusSetReader(0x6000, 0x7FFF, CartRead);
    BusSetWriter(0x6000, 0x7FFF, CartWrite);
  }
  lm.map();
}

void LmReset() {
  if (!lm.reset_clears) return;
  lm.a = lm.b = 0;
  lm.d = 0;
  lm.map();
}

void LmRestore(int) { lm.map(); }

void LmClose() {
  free(lm.wram);
  lm.wram = nullptr;
}

void Attach(CartInfo* info, void (*map)(), void (*write)(uint32_t, uint8_t), bool reset_clears) {
  lm.map = map;
  lm.write = write;
  lm.reset_clears = reset_clears;
  lm.wram = nullptr;
  info->power = LmPower;
  info->reset = LmReset;
  AddExState(&lm.a, 2, 1, "LATA");
  AddExState(&lm.b, 2, 1, "LATB");
  AddExState(&lm.d, 1, 0, "LATD");
  game_hooks.state_restore = LmRestore;
}

}  // namespace

void Multi57Init(CartInfo* info) { Attach(info, Map57, Write57, false); }
void Multi226Init(CartInfo* info) { Attach(info, Map226, Write226, true); }
// Unverified: A11 set selects 32 KiB, N gives screen A, and the empty sockets (chips 1, 3) read as the fitted ones.
void Multi235Init(CartInfo* info) { Attach(info, Map235, WriteAddress, false); }
// Unverified: the solder pad of mode 1 is not modelled (reads ROM as mode 0).
void Multi236Init(CartInfo* info) { Attach(info, Map236, Write236, false); }
void MultiT262Init(CartInfo* info) { Attach(info, MapT262, WriteT262, false); }
// Unverified: the D bit wraps the ROM on boards of 512 KiB or less (the long menu).
void Multi8157Init(CartInfo* info) { Attach(info, Map8157, WriteAddress, false); }
// Unverified: no bus conflicts.
void MultiEdu2000Init(CartInfo* info) {
  Attach(info, MapEdu2000, WriteData, false);
  lm.wram = BoardAlloc(32768);
  CartSetupPrg(0x10, lm.wram, 32768, true);
  AddExState(lm.wram, 32768, 0, "WRAM");
  info->close = LmClose;
}
