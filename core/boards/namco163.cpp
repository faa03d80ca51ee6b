// Namco 163 (iNES 19) and its sound-less relatives (iNES 210: the 175 and
// 340 chips). Three 8 KiB PRG banks and the fixed last one, eight 1 KiB CHR
// registers, on the 163 four name-table registers that place console RAM or
// CHR-ROM banks in each slot, a 15-bit cycle counter, 8 KiB of battery RAM at
// $6000 and 128 bytes of internal RAM behind an address/data port, whose
// upper half holds the sound channels' records.
#include <cstdlib>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cheats/cheat.h"
#include "core/cpu.h"
#include "core/ines.h"
#include "core/ppu/ppu.h"
#include "core/sound/namco163_sound.h"
#include "core/state/state.h"

namespace {

enum class Kind { N163, N210, N175, N340 };

struct Namco163 {
  Kind kind;
  uint8_t* wram;          // 8 KiB
  uint8_t ram[128];       // internal RAM; $40-$7F the sound registers
  uint8_t port;           // bit 7 auto-increment, bits 0-6 address
  uint8_t prg[3];
  uint8_t chr[8];
  uint8_t nt[4];
  uint8_t chr_rom_lock;   // bits 6-7 of the last $E800 write
  uint8_t wram_enable;    // the 175's $C000 bit 0
  uint8_t mirroring;      // the 340's $E000 bits 6-7
  uint16_t counter;
  uint8_t irq_enable;
  bool silent;  // NES 2.0 19.1 and 19.2: no sound channels fitted
  bool battery;
};
Namco163 n163;

bool Is163() { return n163.kind == Kind::N163; }

void ApplyPrg() {
  CartMapPrg8(0, 0x8000, n163.prg[0]);
  CartMapPrg8(0, 0xA000, n163.prg[1]);
  CartMapPrg8(0, 0xC000, n163.prg[2]);
  CartMapPrg8(0, 0xE000, 0xFFFFFFFFu);
}

// Values $E0-$FF of a register whose lock bit is clear would map console
// name-table RAM on the 163; the slot keeps what it had.
void ApplyChr(int r) {
  const uint8_t value = n163.chr[r];
  if (!Is163() || (n163.chr_rom_lock & (0x40 << (r / 4))) || value < 0xE0) CartMapChr1(0, r * 0x400, value);
}

void ApplyAllChr() {
  for (int r = 0; r < 8; r++) ApplyChr(r);
}

void ApplyNameTable(int n) {
  const uint8_t value = n163.nt[n];
  if (value >= 0xE0) {
    CartSetNameTable(nt_ram + (value & 1) * 0x400, true, n);
  } else if (chip_slots.chr[0]) {
    CartSetNameTable(chip_slots.chr[0] + (value & chip_slots.chr_mask1[0]) * 1024, false, n);
  }
}

void Apply340Mirroring() {
  static const int kModes[4] = {2, 1, 3, 0};   // one-screen A, vertical, one-screen B, horizontal
  CartSetMirroring(kModes[(n163.mirroring >> 6) & 3]);
}

void Write(uint32_t address, uint8_t value) {
  switch (address & 0xF800) {
    case 0x8000: case 0x8800: case 0x9000: case 0x9800:
    case 0xA000: case 0xA800: case 0xB000: case 0xB800: {
      const int r = (address - 0x8000) >> 11;
      n163.chr[r] = value;
      ApplyChr(r);
      break;
    }
    case 0xC000: case 0xC800: case 0xD000: case 0xD800:
      if (Is163()) {
        const int n = (address - 0xC000) >> 11;
        n163.nt[n] = value;
        ApplyNameTable(n);
      } else if (n163.kind == Kind::N175) {
        n163.wram_enable = value & 1;
      }
      break;
    case 0x4800: {
      if (!Is163()) break;
      const uint8_t a = n163.port & 0x7F;
      if (a >= 0x40 && !n163.silent) Namco163SoundWrite(a, value);
      n163.ram[a] = value;
      if (n163.port & 0x80) n163.port = 0x80 | ((a + 1) & 0x7F);
      break;
    }
    case 0x5000:
      if (!Is163()) break;
      CpuIrqClear(IrqExternal);
      n163.counter = static_cast<uint16_t>((n163.counter & 0xFF00) | value);
      break;
    case 0x5800:
      if (!Is163()) break;
      CpuIrqClear(IrqExternal);
      n163.irq_enable = value & 0x80;
      n163.counter = static_cast<uint16_t>((n163.counter & 0x00FF) | ((value & 0x7F) << 8));
      break;
    case 0xE000:
      n163.mirroring = value & 0xC0;
      n163.prg[0] = value & 0x3F;
      ApplyPrg();
      if (n163.kind == Kind::N340) Apply340Mirroring();
      break;
    case 0xE800:
      n163.chr_rom_lock = value & 0xC0;
      ApplyAllChr();
      n163.prg[1] = value & 0x3F;
      ApplyPrg();
      break;
    case 0xF000:
      n163.prg[2] = value & 0x3F;
      ApplyPrg();
      break;
    case 0xF800:
      if (Is163()) n163.port = value;
      break;
    default: break;
  }
}

uint8_t ReadPort(uint32_t) {
  const uint8_t a = n163.port & 0x7F;
  const uint8_t value = n163.ram[a];
  if (n163.port & 0x80) n163.port = 0x80 | ((a + 1) & 0x7F);
  return value;
}
uint8_t ReadCounterLow(uint32_t) { return static_cast<uint8_t>(n163.counter); }
uint8_t ReadCounterHigh(uint32_t) { return static_cast<uint8_t>(n163.counter >> 8); }

bool WramOpen() { return n163.kind != Kind::N175 || n163.wram_enable; }
uint8_t ReadWram(uint32_t address) {
  return WramOpen() ? n163.wram[address & 0x1FFF] : BusOpenBusRead(address);
}
void WriteWram(uint32_t address, uint8_t value) {
  if (WramOpen()) n163.wram[address & 0x1FFF] = value;
}

// The 15-bit counter counts CPU cycles up while enabled and stops at $7FFF
// with the interrupt raised.
void Counter(int cycles) {
  if (!n163.irq_enable) return;
  const uint32_t next = n163.counter + static_cast<uint32_t>(cycles);
  if ((next & 0xFFFF) >= 0x7FFF || next > 0xFFFF) {
    CpuIrqRaise(IrqExternal);
    n163.irq_enable = 0;
    n163.counter = 0x7FFF;
  } else {
    n163.counter = static_cast<uint16_t>(next);
  }
}

void Power() {
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, Write);
  BusSetWriter(0x4020, 0x5FFF, Write);
  if (Is163()) {
    BusSetReader(0x4800, 0x4FFF, ReadPort);
    BusSetReader(0x5000, 0x57FF, ReadCounterLow);
    BusSetReader(0x5800, 0x5FFF, ReadCounterHigh);
    for (int n = 0; n < 4; n++) n163.nt[n] = 0xFF;
    for (int n = 0; n < 4; n++) ApplyNameTable(n);
  }
  BusSetReader(0x6000, 0x7FFF, ReadWram);
  BusSetWriter(0x6000, 0x7FFF, WriteWram);
  CheatMapPages(0x6000, 8, n163.wram);
  n163.chr_rom_lock = 0xFF;
  n163.wram_enable = 0;
  ApplyPrg();
  ApplyAllChr();
  if (n163.kind == Kind::N340) Apply340Mirroring();
  if (!n163.battery) {
    memset(n163.wram, 0, 8192);
    memset(n163.ram, 0, sizeof n163.ram);
  }
  if (Is163() && !n163.silent) Namco163SoundRestore();
}

void Restore(int) {
  ApplyPrg();
  if (Is163())
    for (int n = 0; n < 4; n++) ApplyNameTable(n);
  ApplyAllChr();
  if (n163.kind == Kind::N340) Apply340Mirroring();
  if (Is163() && !n163.silent) Namco163SoundRestore();
}

void Close() {
  free(n163.wram);
  n163.wram = nullptr;
}

void Init(CartInfo* info, Kind kind) {
  n163 = Namco163{};
  n163.kind = kind;
  n163.wram = BoardAlloc(8192);
  info->power = Power;
  info->close = Close;
  game_hooks.state_restore = Restore;
  AddExState(n163.wram, 8192, 0, "WRAM");
  if (kind == Kind::N163) {
    AddExState(n163.ram, 128, 0, "IRAM");
    game_hooks.cpu_cycle = Counter;
    Namco163SoundInit(n163.ram);
    n163.battery = info->battery != 0;
    if (n163.battery) {
      info->save_area[0] = n163.wram;
      info->save_size[0] = 8192;
      info->save_area[1] = n163.ram;
      info->save_size[1] = 128;
    }
  }
  AddExState(n163.prg, 3, 0, "PRG");
  AddExState(n163.chr, 8, 0, "CHR");
  if (kind == Kind::N163) AddExState(n163.nt, 4, 0, "NTA");
  if (kind == Kind::N340) AddExState(&n163.mirroring, 1, 0, "MIRR");
  if (kind == Kind::N175) AddExState(&n163.wram_enable, 1, 0, "WREN");
}

// NES 2.0 submapper of the loaded image (0 for a plain iNES header).
int Submapper() { return (ines_header[7] & 0x0C) == 0x08 ? ines_header[8] >> 4 : 0; }

}  // namespace

// NES 2.0 19.1 and 19.2 have no sound; 19.3-19.5 name the cartridge's
// mixing level.
// Unverified: 19.3-19.5's decibels compare one full channel with one full APU pulse.
void Namco163Ines19Init(CartInfo* info) {
  Init(info, Kind::N163);
  const int sub = Submapper();
  n163.silent = sub == 1 || sub == 2;
  if (!n163.silent) Namco163SoundSetLevelScale(Namco163LevelScaleFor(sub));
}

// Unverified: the 340's mirroring codes of $E000 bits 6-7 (one-screen A,
// vertical, one-screen B, horizontal) and the 175's enable at $C000 bit 0.
void Namco163Ines210Init(CartInfo* info) {
  const int sub = Submapper();
  Init(info, sub == 1 ? Kind::N175 : sub == 2 ? Kind::N340 : Kind::N210);
}
