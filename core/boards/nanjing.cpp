// The Nanjing FC-001 (163): a 32 KiB PRG bank from $5000 and $5200, a
// start-up mode at $5300 that pins the bank's low bits and may swap D0/D1,
// a feedback bit written at $5100/$5101 and read back inverted at $5500,
// 8 KiB of battery work RAM, and CHR RAM whose 4 KiB halves can follow PPU
// A9 as latched at the last name-table fetch (the top and bottom of each
// name table then have their own patterns).
#include <cstdint>
#include <cstdlib>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/state/state.h"

namespace {

struct {
  uint8_t prg_low;    // $5000
  uint8_t prg_high;   // $5200
  uint8_t mode;       // $5300
  uint8_t feedback;
  uint8_t half;       // the latched PPU A9 in split mode
  uint8_t last_a13;
  uint8_t* wram;
} fc;

void Map163();

// PPU A13 rising latches A9 as the pattern half, while $5000 bit 7 turns
// the latch on.
void Watch163(uint32_t address) {
  if (!(fc.prg_low & 0x80)) return;
  uint8_t a13 = static_cast<uint8_t>((address >> 13) & 1);
  if (a13 == fc.last_a13) return;
  fc.last_a13 = a13;
  if (!a13) return;
  uint8_t half = static_cast<uint8_t>((address >> 9) & 1);
  if (half == fc.half) return;
  fc.half = half;
  CartMapChr4(0x0000, half);
  CartMapChr4(0x1000, half);
}

void Map163() {
  uint32_t bank = ((fc.prg_high & 3u) << 4) | (fc.prg_low & 0x0F);
  if (!(fc.mode & 4)) bank |= 3;
  CartMapPrg32(0x8000, bank);
  CartMapPrg8(0x10, 0x6000, 0);
  if (fc.prg_low & 0x80) {
    CartMapChr4(0x0000, fc.half);
    CartMapChr4(0x1000, fc.half);
  } else {
    CartMapChr8(0);
  }
}

uint8_t SwapLowBits(uint8_t v) {
  return static_cast<uint8_t>((v & 0xFC) | ((v & 1) << 1) | ((v >> 1) & 1));
}

void Write163(uint32_t address, uint8_t value) {
  if ((fc.mode & 1) && address < 0x5300) value = SwapLowBits(value);
  switch (address & 0xFF00) {
    case 0x5000: fc.prg_low = value; break;
    case 0x5100:
      if (address & 1) {
        if (value & 1) fc.feedback ^= 1;
      } else {
        fc.feedback = (value >> 2) & 1;
      }
      return;
    case 0x5200: fc.prg_high = value; break;
    case 0x5300: fc.mode = value; break;
    default: return;
  }
  Map163();
}

uint8_t Read163(uint32_t address) {
  uint8_t bus = cpu.data_bus;
  if ((address & 0xF300) != 0x5100) return bus;
  return static_cast<uint8_t>((bus & ~4) | (fc.feedback ? 0 : 4));
}

void Power163() {
  fc.prg_low = fc.prg_high = fc.mode = fc.feedback = fc.half = fc.last_a13 = 0;
  BusSetReader(0x5000, 0x5FFF, Read163);
  BusSetWriter(0x5000, 0x5FFF, Write163);
  BusSetReader(0x6000, 0xFFFF, CartRead);
  BusSetWriter(0x6000, 0x7FFF, CartWrite);
  Map163();
}

void Reset163() {
  fc.prg_low = fc.prg_high = fc.mode = fc.feedback = 0;
  Map163();
}

void Restore163(int) { Map163(); }

void Close163() {
  free(fc.wram);
  fc.wram = nullptr;
}

}  // namespace

void Nanjing163Init(CartInfo* info) {
  fc.wram = BoardAlloc(8192);
  CartSetupPrg(0x10, fc.wram, 8192, true);
  info->power = Power163;
  info->reset = Reset163;
  info->close = Close163;
  info->save_area[0] = fc.wram;
  info->save_size[0] = 8192;
  AddExState(fc.wram, 8192, 0, "WRAM");
  AddExState(&fc.prg_low, 1, 0, "R500");
  AddExState(&fc.prg_high, 1, 0, "R520");
  AddExState(&fc.mode, 1, 0, "R530");
  AddExState(&fc.feedback, 1, 0, "FEED");
  AddExState(&fc.half, 1, 0, "HALF");
  AddExState(&fc.last_a13, 1, 0, "A13");
  game_hooks.state_restore = Restore163;
  game_hooks.ppu_address = Watch163;
}
