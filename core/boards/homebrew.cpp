// Boards that homebrew games are built on today: the Action 53 multicart
// (28), UNROM 512 with its self-flashing PRG (30), the NSF-style 4 KiB
// banking board (31) and GTROM (111, flash PRG, board RAM for patterns and
// four name tables). Each keeps its registers in its own record, saved under
// its own tags; the restore maps again from them.
#include <cstdint>
#include <cstdlib>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/flash_sst39.h"
#include "core/bus.h"
#include "core/ines.h"
#include "core/nes20.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"

namespace {

// The registers of the boards of this file, one member per board (described
// with its code below).
struct {
  struct {
    uint8_t* memory;
  } own_chr;
  struct {
    uint8_t select;  // 0 CHR, 1 inner PRG, 2 mode, 3 outer PRG ($00, $01, $80, $81)
    uint8_t reg[4];
  } a53;
  struct {
    uint8_t latch;
    int names;   // how the name tables are wired
    bool flash;  // $8000-$BFFF writes reach the flash chip
    bool bus_conflicts;
    uint32_t latch_start;
  } u512;
  struct {
    uint8_t bank[8];
  } m31;
  struct {
    uint8_t reg;
    uint8_t* ram;  // 0-16 KiB patterns (two pages), 16-32 KiB name tables (two pages)
    bool flash;
  } gt;
} homebrew;

// CHR RAM of a board that has more than the loader's 8 KiB: its own, unless
// an NES 2.0 header gave the size.

void FreeOwnChr() {
  free(homebrew.own_chr.memory);
  homebrew.own_chr.memory = nullptr;
}

void EnsureChrRam(uint32_t size) {
  FreeOwnChr();
  if (!chip_slots.chr_is_ram[0] || chip_slots.chr_size[0] >= size || ines_nes2.present) return;
  homebrew.own_chr.memory = BoardAlloc(size);
  CartSetupChr(0, homebrew.own_chr.memory, size, true);
  AddExState(homebrew.own_chr.memory, size, 0, "CHRR");
}

// ---- 28: Action 53 ----------------------------------------------------------

void A53Map() {
  const uint8_t mode = homebrew.a53.reg[2];
  const uint32_t outer = homebrew.a53.reg[3], inner = homebrew.a53.reg[1] & 15;
  const uint32_t size = (mode >> 4) & 3, prg_mode = (mode >> 2) & 3;
  const uint32_t mask = (2u << size) - 1;
  for (uint32_t half = 0; half < 2; half++) {
    uint32_t bank;
    if (prg_mode < 2) bank = ((outer << 1) & ~mask) | (((inner << 1) | half) & mask);
    else if ((prg_mode == 2) == (half == 0)) bank = (outer << 1) | half;  // the fixed half
    else bank = ((outer << 1) & ~mask) | (inner & mask);
    CartMapPrg16(0x8000 + half * 0x4000, bank);
  }
  CartMapChr8(homebrew.a53.reg[0] & 3);
  static const int kMirroring[4] = {2, 3, 1, 0};  // one-screen A, B, vertical, horizontal
  CartSetMirroring(kMirroring[mode & 3]);
}

void A53SelectWrite(uint32_t, uint8_t value) {
  homebrew.a53.select = static_cast<uint8_t>(((value >> 6) & 2) | (value & 1));
}

void A53ValueWrite(uint32_t, uint8_t value) {
  homebrew.a53.reg[homebrew.a53.select] = value;
  // The CHR and inner registers' D4 is the one-screen page while the mode has one.
  if (homebrew.a53.select < 2 && (homebrew.a53.reg[2] & 2) == 0)
    homebrew.a53.reg[2] = static_cast<uint8_t>((homebrew.a53.reg[2] & ~1) | ((value >> 4) & 1));
  A53Map();
}

void A53Power() {
  homebrew.a53.select = 0;
  homebrew.a53.reg[0] = homebrew.a53.reg[1] = 0;
  homebrew.a53.reg[2] = 0x0C;  // fixed $C000 half: the last bank whatever the outer size
  homebrew.a53.reg[3] = 0xFF;
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x5000, 0x5FFF, A53SelectWrite);
  BusSetWriter(0x8000, 0xFFFF, A53ValueWrite);
  A53Map();
}

void A53Restore(int) { A53Map(); }

// ---- 30: UNROM 512 ----------------------------------------------------------

enum Unrom512Names { kNamesHorizontal, kNamesVertical, kNamesOneScreen, kNamesFour, kNamesLatched };

void U512Names() {
  uint8_t* chr = chip_slots.chr[0];
  switch (homebrew.u512.names) {
    case kNamesOneScreen:
      for (int slot = 0; slot < 4; slot++)
        CartSetNameTable(nt_ram + ((homebrew.u512.latch >> 7) & 1) * 0x400, true, slot);
      break;
    case kNamesFour:  // the last 8 KiB of the CHR RAM
      for (int slot = 0; slot < 4; slot++)
        CartSetNameTable(
            chr + ((chip_slots.chr_size[0] - 0x2000) & (chip_slots.chr_size[0] - 1)) + slot * 0x400, true,
            slot);
      break;
    case kNamesLatched:
      for (int slot = 0; slot < 4; slot++)
        CartSetNameTable(nt_ram + (((homebrew.u512.latch & 0x80) ? slot : slot >> 1) & 1) * 0x400, true,
                         slot);
      break;
    case kNamesVertical:
      for (int slot = 0; slot < 4; slot++) CartSetNameTable(nt_ram + (slot & 1) * 0x400, true, slot);
      break;
    default:
      for (int slot = 0; slot < 4; slot++) CartSetNameTable(nt_ram + (slot >> 1) * 0x400, true, slot);
      break;
  }
}

void U512Map() {
  CartMapPrg16(0x8000, homebrew.u512.latch & 0x1F);
  CartMapPrg16(0xC000, 0xFFFFFFFFu);
  CartMapChr8((homebrew.u512.latch >> 5) & 3);
  U512Names();
}

void U512LatchWrite(uint32_t address, uint8_t value) {
  if (homebrew.u512.bus_conflicts) value &= CartRead(address);
  homebrew.u512.latch = value;
  U512Map();
}

void U512FlashWrite(uint32_t address, uint8_t value) {
  FlashWrite((homebrew.u512.latch & 0x1Fu) * 0x4000 + (address & 0x3FFF), value);
}

uint8_t U512Read(uint32_t address) {
  if (flash_chip.id_mode) {
    int id = FlashReadOverride(address);
    if (id >= 0) return static_cast<uint8_t>(id);
  }
  return CartRead(address);
}

void U512Power() {
  homebrew.u512.latch = 0;
  FlashReset();
  BusSetReader(0x8000, 0xFFFF, homebrew.u512.flash ? U512Read : CartRead);
  BusSetWriter(homebrew.u512.latch_start, 0xFFFF, U512LatchWrite);
  if (homebrew.u512.flash) BusSetWriter(0x8000, 0xBFFF, U512FlashWrite);
  U512Map();
}

void U512Restore(int) { U512Map(); }

// ---- 31: 4 KiB PRG slots ----------------------------------------------------

void M31Map() {
  for (uint32_t slot = 0; slot < 8; slot++) CartMapPrg4(0x8000 + slot * 0x1000, homebrew.m31.bank[slot]);
  CartMapChr8(0);
}

void M31Write(uint32_t address, uint8_t value) {
  homebrew.m31.bank[address & 7] = value;
  CartMapPrg4(0x8000 + (address & 7) * 0x1000, value);
}

void M31Power() {
  for (uint8_t& b : homebrew.m31.bank) b = 0;
  homebrew.m31.bank[7] = 0xFF;
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x5000, 0x5FFF, M31Write);
  M31Map();
}

void M31Restore(int) { M31Map(); }

// ---- 111: GTROM ---------------------------------------------------------------

constexpr uint32_t kGtromRam = 32768;
constexpr int kChrRamChip = 0x10;

void GtMap() {
  CartMapPrg32(0x8000, homebrew.gt.reg & 15);
  CartMapChr8(kChrRamChip, (homebrew.gt.reg >> 4) & 1);
  uint8_t* names = homebrew.gt.ram + 0x4000 + ((homebrew.gt.reg >> 5) & 1) * 0x2000;
  for (int slot = 0; slot < 4; slot++) CartSetNameTable(names + slot * 0x400, true, slot);
}

void GtRegWrite(uint32_t, uint8_t value) {
  homebrew.gt.reg = value;
  GtMap();
}

void GtFlashWrite(uint32_t address, uint8_t value) {
  FlashWrite((homebrew.gt.reg & 15u) * 0x8000 + (address & 0x7FFF), value);
}

uint8_t GtRead(uint32_t address) {
  if (flash_chip.id_mode) {
    int id = FlashReadOverride(address);
    if (id >= 0) return static_cast<uint8_t>(id);
  }
  return CartRead(address);
}

void GtPower() {
  homebrew.gt.reg = 0;
  FlashReset();
  BusSetReader(0x8000, 0xFFFF, homebrew.gt.flash ? GtRead : CartRead);
  if (homebrew.gt.flash) BusSetWriter(0x8000, 0xFFFF, GtFlashWrite);
  BusSetWriter(0x5000, 0x5FFF, GtRegWrite);
  BusSetWriter(0x7000, 0x7FFF, GtRegWrite);
  BusSetReader(0x5000, 0x5FFF, BusOpenBusRead);
  BusSetReader(0x7000, 0x7FFF, BusOpenBusRead);
  GtMap();
}

void GtRestore(int) { GtMap(); }

void GtClose() {
  free(homebrew.gt.ram);
  homebrew.gt.ram = nullptr;
}

void HomebrewClose() { FreeOwnChr(); }

}  // namespace

// Unverified: power-on registers $81 = $FF and $80 = $0C (only the last bank at $C000 is defined); all 8
// outer bits kept.
void Homebrew28Init(CartInfo* info) {
  EnsureChrRam(32768);
  info->power = A53Power;
  info->close = HomebrewClose;
  AddExState(&homebrew.a53.select, 1, 0, "A53S");
  AddExState(homebrew.a53.reg, 4, 0, "A53R");
  game_hooks.state_restore = A53Restore;
}

// Submapper 0 (battery bit clear) and 2: bus conflicts, the latch at $8000-$FFFF, no flash; 0 with the
// battery bit, 1, 3 and 4: the latch at $C000-$FFFF and the flash chip at $8000-$BFFF (saved when the
// battery bit is set); 3: mirroring from latch D7. Header byte 6 bits 3 and 0 wire the name tables.
// Unverified: the power-on latch 0; submapper 3 has the flash chip; submapper 4's LED writes are taken by
// the flash chip; the four-screen wiring uses the last 8 KiB of whatever CHR RAM the board has.
void Homebrew30Init(CartInfo* info) {
  EnsureChrRam(32768);
  const int sub = InesSubmapper();
  const bool battery = info->battery != 0;
  homebrew.u512.flash = sub == 1 || sub == 3 || sub == 4 || (sub == 0 && battery);
  homebrew.u512.bus_conflicts = !homebrew.u512.flash;
  homebrew.u512.latch_start = homebrew.u512.flash ? 0xC000 : 0x8000;
  const int wiring = ((ines_header[6] & 8) ? 2 : 0) | (ines_header[6] & 1);
  static const int kWiring[4] = {kNamesHorizontal, kNamesVertical, kNamesOneScreen, kNamesFour};
  homebrew.u512.names = sub == 3 ? kNamesLatched : kWiring[wiring];
  if (homebrew.u512.flash) FlashInit(info, chip_slots.prg[0], chip_slots.prg_size[0], battery);
  info->power = U512Power;
  info->close = HomebrewClose;
  AddExState(&homebrew.u512.latch, 1, 0, "LATC");
  game_hooks.state_restore = U512Restore;
}

// Unverified: slots 0-6 power up at bank 0.
void Homebrew31Init(CartInfo* info) {
  info->power = M31Power;
  AddExState(homebrew.m31.bank, 8, 0, "BANK");
  game_hooks.state_restore = M31Restore;
}

// The board is fixed (512 KiB flash, 32 KiB RAM) whatever the header's RAM sizes say.
// Reads of the register ranges give the open bus without latching it (the hardware latches them too, but
// then the debugger's and scripts' memory reads would switch banks).
// Unverified: the power-on register 0; the RAM's "bonus" $3000-$3EFF area reads as the name tables.
void Homebrew111Init(CartInfo* info) {
  homebrew.gt.ram = BoardAlloc(kGtromRam);
  CartSetupChr(kChrRamChip, homebrew.gt.ram, 0x4000, true);
  homebrew.gt.flash = true;
  FlashInit(info, chip_slots.prg[0], chip_slots.prg_size[0], info->battery != 0);
  info->power = GtPower;
  info->close = GtClose;
  AddExState(&homebrew.gt.reg, 1, 0, "GTRG");
  AddExState(homebrew.gt.ram, kGtromRam, 0, "GTRM");
  game_hooks.state_restore = GtRestore;
}
