// iNES 164: the Dongda PEC-9588 and Yancheng cy2000-3 boards. Registers at
// $5000 (mode and PRG bank), $5100 (outer PRG bank), $5200 (the pins of a
// 93C66 EEPROM that keeps the saved game), $5300 (mirroring); the EEPROM's
// data line reads back inverted in bit 2 at $5500. PRG banks like UxROM
// (a switchable 16 KiB bank and a fixed one) or BxROM (32 KiB), 2 KiB of
// work RAM repeated through $6000-$7FFF, and 8 KiB of CHR RAM with a 1 bpp
// mode: CHR A12 and A3 then come from PPU A9 and A0 latched at the last
// name-table fetch, so the top and bottom of the screen have tables of their
// own and each tile's two 8-byte halves serve the even and odd columns.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/eeprom_93c66.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cheats/cheat.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/state/state.h"

namespace {

constexpr uint32_t kWramSize = 2048;
constexpr uint8_t kNoSlot = 0xFF;

struct {
  uint8_t reg[4];          // $5000, $5100, $5200, $5300
  uint8_t* wram;
  Eeprom93c66 eeprom;
  // 1 bpp mode.
  uint8_t latch;           // bit 0: PPU A0, bit 1: PPU A9 at the last rise of A13
  uint8_t last_a13;
  uint8_t patched_slot;    // CHR page shown through `view`, or kNoSlot (not saved)
  uint8_t* patched_page;   // what that page showed before
  uint16_t patched_offset; // the address's place in the page
  uint32_t patched_source; // the CHR RAM byte it selects
  uint8_t patched_value;
  uint8_t view[1024];      // the page the PPU reads a 1 bpp fetch from
} dd;

// ---- 1 bpp mode --------------------------------------------------------------

// The renderer reads a tile's two planes from one page, at A and A + 8. A
// pattern address puts its page to `view` with the byte the board's address
// lines select in both places; the next name-table address, the start of the
// sprite fetches and the end of each line put the page back. The CPU's
// accesses through $2007 come with their address too, so they see the same
// byte; a CPU write into the view is carried to the byte it selects when the
// page goes back, as the board's address lines would carry it.
void Unpatch() {
  if (dd.patched_slot == kNoSlot) return;
  if (dd.view[dd.patched_offset] != dd.patched_value && chip_slots.chr_is_ram[0] && chip_slots.chr[0])
    chip_slots.chr[0][dd.patched_source] = dd.view[dd.patched_offset];
  chr_pages_active[dd.patched_slot] = dd.patched_page;
  dd.patched_slot = kNoSlot;
}

// Only while $5000 bit 7 turns the one-bit mode on.
void Watch1bpp(uint32_t address) {
  if (!(dd.reg[0] & 0x80)) return;
  if (address & 0x2000) {
    if (!dd.last_a13) dd.latch = static_cast<uint8_t>((address & 1) | ((address >> 8) & 2));
    dd.last_a13 = 1;
    Unpatch();
    return;
  }
  dd.last_a13 = 0;
  Unpatch();
  if (!chip_slots.chr[0]) return;
  uint32_t source = (address & 0x0FF7) | ((dd.latch & 2u) << 11) | ((dd.latch & 1u) << 3);
  source &= chip_slots.chr_size[0] - 1;
  uint8_t b = chip_slots.chr[0][source];
  uint32_t slot = (address >> 10) & 7, offset = address & 0x3FF;
  dd.patched_page = chr_pages_active[slot];
  chr_pages_active[slot] = dd.view - slot * 0x400;
  dd.patched_slot = static_cast<uint8_t>(slot);
  dd.patched_offset = static_cast<uint16_t>(offset);
  dd.patched_source = source;
  dd.patched_value = b;
  dd.view[offset] = b;
  if (!(offset & 8)) dd.view[offset + 8] = b;
}

// ---- Banks -------------------------------------------------------------------

void Map164() {
  uint32_t v = dd.reg[0], outer = dd.reg[1] & 3u;
  if (v & 0x10) {   // BxROM
    CartMapPrg32(0x8000, (outer << 4) | (v & 0x0F));
    CartSetMirroring((dd.reg[3] & 0x80) ? 1 : 0);
  } else {          // UxROM; the fixed bank holds the reset vectors
    CartMapPrg16(0x8000, (outer << 5) | ((v >> 1) & 0x10) | (v & 0x0F));
    CartMapPrg16(0xC000, (outer << 5) | ((v & 0x40) ? 0x1C | ((v & 1) << 1) : 0x1F));
    CartSetMirroring(1);
  }
  Unpatch();
  CartMapChr8(0);
}

// ---- Registers ---------------------------------------------------------------

// Unverified: the chip select is $5200 bit 2 (CS #1); bit 0 (CS #2) selects
// a second chip these boards do not carry.
void ApplyEepromPins() {
  uint8_t p = dd.reg[2];
  Eeprom93c66Pins(&dd.eeprom, (p & 4) != 0, (p & 0x10) != 0, (p & 0x40) != 0);
}

void Write164(uint32_t address, uint8_t value) {
  switch (address & 0xFF00) {
    case 0x5000: dd.reg[0] = value; break;
    case 0x5100: dd.reg[1] = value; break;
    case 0x5200:
      dd.reg[2] = value;
      ApplyEepromPins();
      return;
    case 0x5300: dd.reg[3] = value; break;
    default: return;
  }
  Map164();
}

uint8_t Read164(uint32_t address) {
  uint8_t bus = cpu.data_bus;
  if ((address & 0xFF00) != 0x5500) return bus;
  return static_cast<uint8_t>((bus & ~4) | (Eeprom93c66Out(&dd.eeprom) ? 0 : 4));
}

uint8_t WramRead(uint32_t address) { return dd.wram[address & (kWramSize - 1)]; }
void WramWrite(uint32_t address, uint8_t value) { dd.wram[address & (kWramSize - 1)] = value; }

void Reset164() {
  memset(dd.reg, 0, sizeof dd.reg);
  Eeprom93c66Pins(&dd.eeprom, false, false, false);
  Map164();
}

void Power164() {
  BusSetReader(0x5000, 0x5FFF, Read164);
  BusSetWriter(0x5000, 0x5FFF, Write164);
  BusSetReader(0x6000, 0x7FFF, WramRead);
  BusSetWriter(0x6000, 0x7FFF, WramWrite);
  for (uint32_t a = 0x6000; a < 0x8000; a += kWramSize) CheatMapPages(a, kWramSize / 1024, dd.wram);
  BusSetReader(0x8000, 0xFFFF, CartRead);
  // Installed for good: the PPU may run the CPU between deciding to call the
  // line hook and calling it, so a write must not take it away.
  game_hooks.scanline = Unpatch;
  game_hooks.scanline_end = Unpatch;
  dd.latch = dd.last_a13 = 0;
  Eeprom93c66Reset(&dd.eeprom);
  Reset164();
}

void Restore164(int) {
  dd.latch &= 3;
  dd.last_a13 &= 1;
  Eeprom93c66Sanitize(&dd.eeprom);
  Map164();
}

void Close164() {
  Unpatch();
  free(dd.wram);
  dd.wram = nullptr;
}

}  // namespace

// The EEPROM holds the saved game whatever the header says, so it is always
// the battery save; the work RAM is not battery-backed.
// Unverified: the EEPROM's chip select is $5200 bit 2; bit 0 (a second select) reaches no chip.
void Dongda164Init(CartInfo* info) {
  dd.wram = BoardAlloc(kWramSize);
  dd.patched_slot = kNoSlot;
  memset(dd.eeprom.data, 0xFF, sizeof dd.eeprom.data);   // a blank chip reads $FF
  Eeprom93c66Reset(&dd.eeprom);
  info->power = Power164;
  info->reset = Reset164;
  info->close = Close164;
  info->battery = 1;
  info->save_area[0] = dd.eeprom.data;
  info->save_size[0] = sizeof dd.eeprom.data;
  AddExState(dd.wram, kWramSize, 0, "WRAM");
  AddExState(dd.reg, 4, 0, "REGS");
  AddExState(&dd.latch, 1, 0, "LTCH");
  AddExState(&dd.last_a13, 1, 0, "A13");
  Eeprom93c66AddState(&dd.eeprom);
  game_hooks.state_restore = Restore164;
  game_hooks.ppu_address = Watch1bpp;
}
