// Sunsoft boards with registers of their own, all old-style: 67 (2 KiB CHR
// banks and a 16-bit cycle down-counter), 68 (name tables from CHR ROM), 69
// (FME-7: command/parameter port, ROM or RAM at $6000, a cycle down-counter
// and the 5B sound) and 89 (one latch with one-screen mirroring).
//
// Shared storage: old_style.bytes[0] is board 67's counter write toggle, board
// 68's first name-table bank and board 69's command; old_style.bytes[1] board
// 68's second name-table bank and board 69's $6000 control; old_style.bytes[2]
// the 5B register select; old_style.bytes[8] board 68's control,
// old_style.bytes[9] its last $F000 value and old_style.irq_counter its licensing
// timer (NES 2.0 submapper 1, the dual cartridge);
// old_style.bytes[16..31] the 5B registers.
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/ines.h"
#include "core/nes20.h"
#include "core/sound/sunsoft5b.h"

namespace {

// Boards 67 and 69: counts CPU cycles down while enabled; at zero or below
// raises the interrupt and stops until the enable is written again.
void DownCounter(int cycles) {
  if (!old_style.irq_enabled) return;
  old_style.irq_counter -= cycles;
  if (old_style.irq_counter <= 0) {
    CpuIrqRaise(IrqExternal);
    old_style.irq_enabled = 0;
    old_style.irq_counter = 0xFFFF;
  }
}

// 0 vertical, 1 horizontal, 2 one-screen A, 3 one-screen B.
void SetMirroring(int code) {
  switch (code & 3) {
    case 0: OldSetMirroring(1); break;
    case 1: OldSetMirroring(0); break;
    default: OldSetSingleScreen(code & 1); break;
  }
}

// A damaged state may hold any counter value; the board's counter is 16 bits.
void SanitizeCounter() { old_style.irq_counter &= 0xFFFF; }

// ---- Board 67 -------------------------------------------------------------

void Write67(uint32_t address, uint8_t value) {
  switch (address & 0xF800) {
    case 0x8800: OldMapChr2(0x0000, value); break;
    case 0x9800: OldMapChr2(0x0800, value); break;
    case 0xA800: OldMapChr2(0x1000, value); break;
    case 0xB800: OldMapChr2(0x1800, value); break;
    case 0xC000:
    case 0xC800:
      if (old_style.bytes[0] == 0) old_style.irq_counter = (value << 8) | (old_style.irq_counter & 0xFF);
      else old_style.irq_counter = (old_style.irq_counter & 0xFF00) | value;
      old_style.bytes[0] ^= 1;
      break;
    case 0xD800:
      old_style.irq_enabled = value & 0x10;
      old_style.bytes[0] = 0;
      CpuIrqClear(IrqExternal);
      break;
    case 0xE800: SetMirroring(value); break;
    case 0xF800: OldMapPrg16(0x8000, value); break;
    default: break;
  }
}

void Restore67(int) {
  BoardOldStyleRestoreMirroring();
  SanitizeCounter();
  old_style.bytes[0] &= 1;
}

// ---- Board 68 -------------------------------------------------------------

bool HasChrRom() { return VROM_size > 0; }

// With control bit 4 and CHR ROM the name tables come from two 1 KiB CHR-ROM
// banks (read-only); otherwise the control's mirroring.
void Apply68NameTables() {
  const uint8_t control = old_style.bytes[8];
  if ((control & 0x10) && HasChrRom() && chip_slots.chr[0]) {
    const uint32_t mask = chip_slots.chr_mask1[0];
    uint8_t* n0 = chip_slots.chr[0] + ((old_style.bytes[0] | 0x80) & mask) * 1024;
    uint8_t* n1 = chip_slots.chr[0] + ((old_style.bytes[1] | 0x80) & mask) * 1024;
    static const uint8_t kLayout[4][4] = {{0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    for (int slot = 0; slot < 4; slot++) CartSetNameTable(kLayout[control & 3][slot] ? n1 : n0, false, slot);
  } else if (!(control & 0x10)) {
    SetMirroring(control);
  }
}

void Write68(uint32_t address, uint8_t value) {
  switch (address & 0xF000) {
    case 0x8000: OldMapChr2(0x0000, value); break;
    case 0x9000: OldMapChr2(0x0800, value); break;
    case 0xA000: OldMapChr2(0x1000, value); break;
    case 0xB000: OldMapChr2(0x1800, value); break;
    case 0xC000:
    case 0xD000:
      old_style.bytes[(address >> 12) & 1] = value;
      if (HasChrRom() && (old_style.bytes[8] & 0x10)) Apply68NameTables();
      break;
    case 0xE000:
      // Without CHR ROM, bit 4 changes nothing: the arrangement stays.
      old_style.bytes[8] = value;
      Apply68NameTables();
      break;
    case 0xF000: OldMapPrg16(0x8000, value); break;
    default: break;
  }
}

// NES 2.0 68.1, the dual cartridge of Nantettatte!! Baseball: $F000 bit 3
// set selects the internal ROM, clear the option cartridge's; bit 4 clear is
// licensing mode, where each write to $6000-$7FFF restarts a timer and the
// option ROM reads as open bus once it has run out.
constexpr int32_t kLicenceCycles = 107520;
BusWriter wram_write_68;

bool OptionRomFitted() { return chip_slots.prg_image[0] > 0x20000; }

uint8_t Read68Dual(uint32_t address) {
  const uint8_t f = old_style.bytes[9];
  if (f & 0x08) return CartRead(address);
  if (!OptionRomFitted() || (!(f & 0x10) && old_style.irq_counter <= 0)) return BusOpenBusRead(address);
  return CartRead(address);
}

void Write68Dual(uint32_t address, uint8_t value) {
  if ((address & 0xF000) == 0xF000) old_style.bytes[9] = value;
  Write68(address, value);
}

void Write68DualLow(uint32_t address, uint8_t value) {
  if (!(old_style.bytes[9] & 0x10)) old_style.irq_counter = kLicenceCycles;
  if (wram_write_68) wram_write_68(address, value);
}

void LicenceTimer(int cycles) {
  if (old_style.irq_counter > 0)
    old_style.irq_counter = old_style.irq_counter > cycles ? old_style.irq_counter - cycles : 0;
}

void Restore68(int) {
  if ((old_style.bytes[8] & 0x10) && HasChrRom()) Apply68NameTables();
  else BoardOldStyleRestoreMirroring();
}

// ---- Board 69 (FME-7) -----------------------------------------------------

enum { kFmeRamChip = 0x10 };

void Map69Low() {
  const uint8_t control = old_style.bytes[1];
  if (!(control & 0x40)) CartMapPrg8(0, 0x6000, control);
  else if (control & 0x80) CartMapPrg8(kFmeRamChip, 0x6000, 0);
  // $40 alone: the mapping stays (reads give the open bus below).
}

uint8_t Read69Low(uint32_t address) {
  if ((old_style.bytes[1] & 0xC0) == 0x40) return BusOpenBusRead(address);
  return CartRead(address);
}

void Write69Low(uint32_t address, uint8_t value) {
  if ((old_style.bytes[1] & 0xC0) == 0xC0) old_style.wram[address & 0x1FFF] = value;
}

void Write69Command(uint32_t, uint8_t value) { old_style.bytes[0] = value; }

void Write69Parameter(uint32_t, uint8_t value) {
  const int command = old_style.bytes[0] & 0x0F;
  old_style.bytes[0] = static_cast<uint8_t>(command);
  switch (command) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
      OldMapChr1(command * 0x400, value);
      break;
    case 8:
      old_style.bytes[1] = value;
      Map69Low();
      break;
    case 9: OldMapPrg8(0x8000, value); break;
    case 10: OldMapPrg8(0xA000, value); break;
    case 11: OldMapPrg8(0xC000, value); break;
    case 12: SetMirroring(value); break;
    case 13:
      CpuIrqClear(IrqExternal);
      old_style.irq_enabled = value;
      break;
    case 14:
      CpuIrqClear(IrqExternal);
      old_style.irq_counter = (old_style.irq_counter & 0xFF00) | value;
      break;
    case 15:
      CpuIrqClear(IrqExternal);
      old_style.irq_counter = (value << 8) | (old_style.irq_counter & 0xFF);
      break;
  }
}

void Write69SoundSelect(uint32_t, uint8_t value) { old_style.bytes[2] = value; }
// The select register takes the written value mod 14 (14 and 15 fold onto 0 and 1).
void Write69SoundData(uint32_t, uint8_t value) { Sunsoft5bWrite(old_style.bytes[2] % 14, value); }

void Restore69(int) {
  BoardOldStyleRestoreMirroring();
  SanitizeCounter();
  Map69Low();
  Sunsoft5bRestore();
}

// ---- Board 89 -------------------------------------------------------------

void Write89(uint32_t, uint8_t value) {
  OldMapChr8(((value >> 4) & 8) | (value & 7));
  OldMapPrg16(0x8000, (value >> 4) & 7);
  OldSetSingleScreen((value >> 3) & 1);
}

}  // namespace

void Sunsoft3Ines67Init() {
  BusSetWriter(0x8000, 0xFFFF, Write67);
  game_hooks.cpu_cycle = DownCounter;
  game_hooks.mapper_restore = Restore67;
}

// Unverified: 68.1 images hold the option ROM as the lower 128 KiB (the internal ROM above it, so the fixed
// bank stays internal) and an image of 128 KiB has no option cartridge; the timer has run out at power.
void Sunsoft4Ines68Init() {
  game_hooks.mapper_restore = Restore68;
  if (InesSubmapper() != 1) {
    BusSetWriter(0x8000, 0xFFFF, Write68);
    return;
  }
  BusSetWriter(0x8000, 0xFFFF, Write68Dual);
  BusSetReader(0x8000, 0xBFFF, Read68Dual);
  wram_write_68 = BusGetWriter(0x6000);
  BusSetWriter(0x6000, 0x7FFF, Write68DualLow);
  game_hooks.cpu_cycle = LicenceTimer;
}

void SunsoftFme7Ines69Init() {
  CartSetupPrg(kFmeRamChip, old_style.wram, 8192, true);
  Map69Low();
  BusSetReader(0x6000, 0x7FFF, Read69Low);
  BusSetWriter(0x6000, 0x7FFF, Write69Low);
  BusSetWriter(0x8000, 0x9FFF, Write69Command);
  BusSetWriter(0xA000, 0xBFFF, Write69Parameter);
  BusSetWriter(0xC000, 0xDFFF, Write69SoundSelect);
  BusSetWriter(0xE000, 0xFFFF, Write69SoundData);
  game_hooks.cpu_cycle = DownCounter;
  game_hooks.mapper_restore = Restore69;
  Sunsoft5bInit(old_style.bytes + 16);
  Sunsoft5bReset();
}

void Sunsoft2Ines89Init() {
  ines_mirroring = 0;
  BusSetWriter(0x8000, 0xFFFF, Write89);
}
