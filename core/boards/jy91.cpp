// iNES 91 (old-style): the J.Y. Company fighting-game boards. Two 8 KiB PRG
// banks at $8000 and $A000 with the last 16 KiB fixed, four 2 KiB CHR banks,
// registers at $6000-$7FFF where other boards keep work RAM, and an
// interrupt counter. Submapper 0 (the JY830623C clones) counts rises of PPU
// A12 and has hard-wired mirroring; submapper 1 (the EJ-006-1 original)
// counts CPU cycles and selects its mirroring. Registers, counter state and
// the A12 filter live in old_style.bytes and the shared counter fields.
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cheats/cheat.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/ines.h"

namespace {

// old_style.bytes layout.
enum {
  kSub = 0,       // submapper (0 or 1), from the header at each power-on
  kLowRun = 1,    // PPU addresses with A12 low since the last high one (at most kLowRunNeeded)
  kRunning = 2,   // submapper 0: started and not stopped since (the watch stays installed)
  kOuter = 3,     // YY840238C outer bank: the address bits A2-A0 of the last $8000-$9FFF write
  kOuterSet = 4,  // an outer bank write was seen (the fixed bank then follows the outer bank)
  kPrgReg = 5,    // 2 inner PRG registers
  kChrReg = 7,    // 4 inner CHR registers
};

// Unverified: the A12 counter. Descriptions disagree on the count (8 lines
// in the older notes, 64 or 32 raw rises in wiki revisions); the majority is
// eight scanlines. Rises are filtered as on the MMC3, so each rendered line
// with pattern fetches from both tables counts once: a rise counts only after
// three or more fetches with A12 low (the name-table fetches between two
// fetches from the same table are fewer).
constexpr uint8_t kLowRunNeeded = 3;
constexpr int32_t kLinesToIrq = 8;

int Submapper() { return (ines_header[7] & 0x0C) == 0x08 && (ines_header[8] >> 4) == 1 ? 1 : 0; }

// Stays installed after the interrupt until the stop write: the renderer
// may call it again within the same fetch loop.
void Watch91(uint32_t address) {
  if (!old_style.bytes[kRunning]) return;
  uint8_t& low_run = old_style.bytes[kLowRun];
  if (!(address & 0x1000)) {
    if (low_run < kLowRunNeeded) low_run++;
    return;
  }
  bool rise = low_run >= kLowRunNeeded;
  low_run = 0;
  if (!rise || !old_style.irq_enabled) return;
  if (++old_style.irq_counter < kLinesToIrq) return;
  CpuIrqRaise(IrqExternal);
  old_style.irq_enabled = 0;
}

// Unverified: submapper 1's counter counts down from the value written to
// $6006/$6007 (loaded by the start write) once per CPU cycle and interrupts
// when it reaches 0, then stops.
void Cycle91(int cycles) {
  if (!old_style.irq_enabled) return;
  old_style.irq_counter -= cycles;
  if (old_style.irq_counter > 0) return;
  old_style.irq_counter = 0;
  CpuIrqRaise(IrqExternal);
  old_style.irq_enabled = 0;
}

// The counter's hook, installed once: submapper 1 counts CPU cycles while
// enabled, the others watch PPU A12 from the start write to the stop write.
void InstallCounterHook() {
  if (old_style.bytes[kSub] == 1) game_hooks.cpu_cycle = Cycle91;
  else game_hooks.ppu_address = Watch91;
}

void StopCounter() {
  old_style.irq_enabled = 0;
  old_style.bytes[kRunning] = 0;
  CpuIrqClear(IrqExternal);
}

void StartCounter() {
  if (old_style.bytes[kSub] == 1) {
    old_style.irq_counter = old_style.irq_latch & 0xFFFF;
  } else {
    // Started while A12 rests low (the game writes in blanking): the next
    // rise counts.
    old_style.irq_counter = 0;
    old_style.bytes[kLowRun] = kLowRunNeeded;
  }
  old_style.irq_enabled = 1;
  old_style.bytes[kRunning] = 1;
}

// The inner registers with the outer bank: A0 is CHR A19, A2-A1 PRG A18-A17.
uint32_t PrgOuter() { return ((old_style.bytes[kOuter] >> 1) & 3u) << 4; }
uint32_t ChrOuter() { return (old_style.bytes[kOuter] & 1u) << 8; }
void MapPrg(int slot) { OldMapPrg8(0x8000 + slot * 0x2000, old_style.bytes[kPrgReg + slot] | PrgOuter()); }
void MapChr(int slot) { OldMapChr2(slot * 0x800, old_style.bytes[kChrReg + slot] | ChrOuter()); }
void MapInner() {
  for (int i = 0; i < 2; i++) MapPrg(i);
  for (int i = 0; i < 4; i++) MapChr(i);
  if (old_style.bytes[kOuterSet]) OldMapPrg16(0xC000, (PrgOuter() >> 1) | 7);
}

// Submapper 0's multicarts latch the written address at $8000-$9FFF.
void Outer91Write(uint32_t address, uint8_t) {
  old_style.bytes[kOuter] = static_cast<uint8_t>(address & 7);
  old_style.bytes[kOuterSet] = 1;
  MapInner();
}

void Write91(uint32_t address, uint8_t value) {
  bool sub1 = old_style.bytes[kSub] == 1;
  uint32_t r = address & (sub1 ? 0xF007 : 0xF003);
  switch (r) {
    case 0x6000: case 0x6001: case 0x6002: case 0x6003:
      old_style.bytes[kChrReg + (r & 3)] = value;
      MapChr(r & 3);
      return;
    case 0x6004: OldSetMirroring(0); return;   // submapper 1 only (the mask hides it on 0)
    case 0x6005: OldSetMirroring(1); return;
    case 0x6006: old_style.irq_latch = (old_style.irq_latch & 0xFF00) | value; return;
    case 0x6007: old_style.irq_latch = (old_style.irq_latch & 0x00FF) | (value << 8); return;
    case 0x7000:
    case 0x7001:
      old_style.bytes[kPrgReg + (r & 1)] = value;
      MapPrg(r & 1);
      return;
    default: break;
  }
  // Stop and acknowledge at $7002 ($7006 on submapper 1), start at $7003 ($7007).
  uint32_t control = sub1 ? r - 4 : r;
  if (control == 0x7002) StopCounter();
  else if (control == 0x7003) StartCounter();
}

void Restore91(int) {
  old_style.bytes[kSub] = static_cast<uint8_t>(Submapper());
  if (old_style.bytes[kLowRun] > kLowRunNeeded) old_style.bytes[kLowRun] = kLowRunNeeded;
  if (old_style.bytes[kSub] == 1) {
    old_style.irq_latch &= 0xFFFF;
    if (old_style.irq_counter < 0 || old_style.irq_counter > 0xFFFF) old_style.irq_counter = 0;
  } else if (old_style.irq_counter < 0 || old_style.irq_counter >= kLinesToIrq) {
    old_style.irq_counter = 0;
  }
  if (old_style.irq_enabled) old_style.irq_enabled = 1;
  if (old_style.bytes[kRunning]) old_style.bytes[kRunning] = 1;
  if (old_style.bytes[kSub] == 0) {
    old_style.bytes[kOuter] &= 7;
    if (old_style.bytes[kOuterSet]) MapInner();
  }
}

}  // namespace

// The submapper comes from an NES 2.0 header and is 0 otherwise. Submapper
// 0's YY840238C multicarts latch an outer bank from the address of a write to
// $8000-$9FFF.
// Unverified: the outer register's mask ($8000-$9FFF, A2-A0 only); the fixed $C000 bank follows the outer
// 128 KiB only once an outer write was made (before it, the last 16 KiB of the image as on the plain boards).
// Unverified: submapper 0 interrupts after eight filtered rises of PPU A12, one per line (sources say 8
// lines, 64 or 32 rises).
// Unverified: submapper 1 counts CPU cycles down from the $6006/$6007 value loaded by the start write,
// interrupts at 0 and stops.
void Jy91Init() {
  old_style.bytes[kSub] = static_cast<uint8_t>(Submapper());
  // The registers as the power-on mapping left the banks (PRG 0 and 1, CHR 0-3).
  old_style.bytes[kPrgReg + 1] = 1;
  for (int i = 0; i < 4; i++) old_style.bytes[kChrReg + i] = static_cast<uint8_t>(i);
  // No work RAM: the registers sit at $6000-$7FFF and reads there see the bus.
  BusSetReader(0x6000, 0x7FFF, BusOpenBusRead);
  BusSetWriter(0x6000, 0x7FFF, Write91);
  if (old_style.bytes[kSub] == 0) BusSetWriter(0x8000, 0x9FFF, Outer91Write);
  CheatMapPages(0x6000, 8, nullptr);
  game_hooks.mapper_restore = Restore91;
  InstallCounterHook();
}
