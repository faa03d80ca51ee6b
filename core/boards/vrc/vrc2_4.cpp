// VRC2 and VRC4 boards (iNES 21, 22, 23, 25, and the compatible 27 and 183):
// two switchable 8 KiB PRG banks with an optional swap of $8000 and $C000,
// eight 1 KiB CHR banks written a nibble at a time, mirroring and, on the
// VRC4, the scanline counter. The boards differ in the address lines that
// pick one of the four registers of each 4 KiB group; 183 moves the PRG
// registers and adds a ROM bank at $6000.
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/vrc/vrc.h"
#include "core/cpu.h"
#include "core/ines.h"
#include "core/nes20.h"
#include "core/state/state.h"

namespace {

struct Vrc24Wiring {
  int board;           // 22: VRC2 (no counter, one PRG mode), else that VRC4 board
  uint32_t s0_lines;   // address lines ORed into bit 0 of the register index
  uint32_t s1_lines;   // the same for bit 1
  bool chr_half = false;  // VRC2a: the CHR registers count 2 KiB halves (A10 unconnected)
};

const Vrc24Wiring kWiring21 = {21, 0x42, 0x84};
const Vrc24Wiring kWiring22 = {22, 0x02, 0x01, true};
const Vrc24Wiring kWiring23 = {23, 0x55, 0xAA};
const Vrc24Wiring kWiring25 = {25, 0x0A, 0x05};
// NES 2.0 submappers name one wiring of the two a number stands for: 21.1
// VRC4a (A1, A2), 21.2 VRC4c (A6, A7), 23.1 VRC4f (A0, A1), 23.2 VRC4e (A2,
// A3), 23.3 VRC2b (A0, A1, VRC2 only), 25.1 VRC4b (A1, A0), 25.2 VRC4d
// (A3, A2), 25.3 VRC2c (A1, A0, VRC2 only).
const Vrc24Wiring kWiring21Sub[2] = {{21, 0x02, 0x04}, {21, 0x40, 0x80}};
const Vrc24Wiring kWiring23Sub[3] = {{23, 0x01, 0x02}, {23, 0x04, 0x08}, {22, 0x01, 0x02}};
const Vrc24Wiring kWiring25Sub[3] = {{25, 0x02, 0x01}, {25, 0x08, 0x04}, {22, 0x02, 0x01}};
// Board 27 (a VRC4-compatible pirate chip): A0/A2 and A1/A3.
const Vrc24Wiring kWiring27 = {27, 0x05, 0x0A};
// Board 183 (a VRC4e-like pirate chip): A2 and A3.
const Vrc24Wiring kWiring183 = {183, 0x04, 0x08};
// The wiring of the board in use, and board 183's registers (below).
struct {
  struct {
    const Vrc24Wiring* wiring = &kWiring21;
  } vrc24;
  struct {
    uint8_t bytes[32];
    uint8_t prg[4];  // 8 KiB banks at $8000-$E000
    uint8_t prg6;    // 8 KiB bank at $6000
  } m183;
} vrc;

int SubRegister(uint32_t address) {
  return ((address & vrc.vrc24.wiring->s0_lines) ? 1 : 0) | ((address & vrc.vrc24.wiring->s1_lines) ? 2 : 0);
}

void WritePrg0(uint8_t value) {
  if (vrc.vrc24.wiring->board != 22 && (old_style.bytes[0] & 2)) OldMapPrg8(0xC000, value);
  else OldMapPrg8(0x8000, value);
}

void WriteMirroring(uint8_t value) {
  if (vrc.vrc24.wiring->board == 23 && value == 0xFF) return;
  switch (value & 3) {
    case 0: OldSetMirroring(1); break;
    case 1: OldSetMirroring(0); break;
    case 2: OldSetSingleScreen(0); break;
    default: OldSetSingleScreen(1); break;
  }
}

void WritePrgMode(uint8_t value) {
  if ((value ^ old_style.bytes[0]) & 2) {
    uint8_t low = old_style.prg_bank_latch[0], high = old_style.prg_bank_latch[2];
    OldMapPrg8(0x8000, high);
    OldMapPrg8(0xC000, low);
  }
  old_style.bytes[0] = value;
}

bool IsPrgModeRegister(int s) {
  switch (vrc.vrc24.wiring->board) {
    case 22: return false;
    case 25: return s == 2;
    default: return s != 0;
  }
}

void WriteChr(uint32_t group, int s, uint8_t value) {
  int n = static_cast<int>(2 * ((group - 0xB000) >> 12)) + (s >> 1);
  uint8_t& reg = old_style.bytes[8 + n];
  if (s & 1) reg = static_cast<uint8_t>((reg & 0x0F) | ((value & 0x0F) << 4));
  else reg = static_cast<uint8_t>((reg & 0xF0) | (value & 0x0F));
  OldMapChr1(static_cast<uint32_t>(n) * 0x400, vrc.vrc24.wiring->chr_half ? reg >> 1 : reg);
}

void WriteCounter(int s, uint8_t value) {
  switch (s) {
    case 0:
      old_style.irq_latch = (value & 0x0F) | (old_style.irq_latch & 0xF0);
      if (vrc.vrc24.wiring->board == 23) CpuIrqClear(IrqExternal);
      break;
    case 1:
      old_style.irq_latch = ((value & 0x0F) << 4) | (old_style.irq_latch & 0x0F);
      if (vrc.vrc24.wiring->board == 23) CpuIrqClear(IrqExternal);
      break;
    case 2:
      VrcCounterReload();
      VrcCounterEnable(value & 2);
      old_style.bytes[1] = value & 1;
      CpuIrqClear(IrqExternal);
      vrc_counter.prescaler = 0;
      break;
    default:
      CpuIrqClear(IrqExternal);
      VrcCounterEnable(old_style.bytes[1]);
      break;
  }
}

void Vrc24Write(uint32_t address, uint8_t value) {
  uint32_t group = address & 0xF000;
  int s = SubRegister(address);
  switch (group) {
    case 0x8000: WritePrg0(value); break;
    case 0xA000: OldMapPrg8(0xA000, value); break;
    case 0x9000:
      if (vrc.vrc24.wiring->board == 22 || s == 0) WriteMirroring(value);
      else if (IsPrgModeRegister(s)) WritePrgMode(value);
      break;
    case 0xF000:
      if (vrc.vrc24.wiring->board != 22) WriteCounter(s, value);
      break;
    default: WriteChr(group, s, value); break;   // $B000-$E000
  }
}

void Vrc24Init(const Vrc24Wiring& w) {
  vrc.vrc24.wiring = &w;
  BusSetWriter(0x8000, 0xFFFF, Vrc24Write);
  if (w.board == 22) {
    game_hooks.mapper_restore = VrcRestoreMirroring;
  } else {
    game_hooks.mapper_restore = VrcRestoreWithCounter;
    if (w.board == 21) VrcCounterInstall(4, 455);
    else VrcCounterInstall(3, 341);
  }
}

// ---- Board 183 ----------------------------------------------------------------
// A board-list board on the VRC4 code above: the old-style storage that code
// keeps its registers in (old_style.bytes, old_style.prg_bank_latch, the shared counter
// fields) points at vrc.m183 while the game is loaded.

// Unverified: the $6000 bank register answers at $6800-$6FFF and takes the
// bank from the written address's low six bits.
void Write183Low(uint32_t address, uint8_t) {
  if ((address & 0xF800) != 0x6800) return;
  vrc.m183.prg6 = static_cast<uint8_t>(address & 0x3F);
  CartMapPrg8(0x6000, vrc.m183.prg6);
}

// PRG at $8800 ($8000), $A800 ($A000) and $A000 ($C000), mirroring at $9800,
// CHR and the counter as on the VRC4e.
void Write183(uint32_t address, uint8_t value) {
  uint32_t group = address & 0xF000;
  switch (address & 0xF80C) {
    case 0x8800: OldMapPrg8(0x8000, value); return;
    case 0xA800: OldMapPrg8(0xA000, value); return;
    case 0xA000: OldMapPrg8(0xC000, value); return;
    case 0x9800: WriteMirroring(value); return;
    default: break;
  }
  if (group == 0xF000) WriteCounter(SubRegister(address), value);
  else if (group >= 0xB000) WriteChr(group, SubRegister(address), value);
}

void Map183() {
  for (int i = 0; i < 4; i++) CartMapPrg8(0x8000 + i * 0x2000, vrc.m183.prg[i]);
  CartMapPrg8(0x6000, vrc.m183.prg6);
  if (!chip_slots.chr_is_ram[0])
    for (int i = 0; i < 8; i++) CartMapChr1(i * 0x400, old_style.chr_bank_latch[i]);
}

void Power183() {
  old_style.bytes = vrc.m183.bytes;
  old_style.prg_bank_latch = vrc.m183.prg;
  memset(vrc.m183.bytes, 0, sizeof vrc.m183.bytes);
  vrc.m183.prg[0] = 0;
  vrc.m183.prg[1] = 1;
  vrc.m183.prg[2] = 254;
  vrc.m183.prg[3] = 255;
  vrc.m183.prg6 = 0;
  for (int i = 0; i < 8; i++) old_style.chr_bank_latch[i] = static_cast<uint16_t>(i);
  old_style.irq_counter = old_style.irq_latch = 0;
  vrc_counter.prescaler = 0;
  VrcCounterEnable(0);
  CpuIrqClear(IrqExternal);
  BusSetReader(0x6000, 0xFFFF, CartRead);
  BusSetWriter(0x6000, 0x7FFF, Write183Low);
  BusSetWriter(0x8000, 0xFFFF, Write183);
  CartMapChr8(0);
  Map183();
}

void Restore183(int version) {
  old_style.bytes = vrc.m183.bytes;
  old_style.prg_bank_latch = vrc.m183.prg;
  vrc.m183.prg6 &= 0x3F;
  Map183();
  VrcRestoreWithCounter(version);
}

}  // namespace

// The wiring of an NES 2.0 submapper 1..count, else both wirings at once.
static const Vrc24Wiring& WiringOf(const Vrc24Wiring& both, const Vrc24Wiring* subs, int count) {
  int sub = InesSubmapper();
  return sub >= 1 && sub <= count ? subs[sub - 1] : both;
}

void Vrc4Ines21Init() { Vrc24Init(WiringOf(kWiring21, kWiring21Sub, 2)); }
void Vrc2Ines22Init() { Vrc24Init(kWiring22); }
void Vrc4Ines23Init() { Vrc24Init(WiringOf(kWiring23, kWiring23Sub, 3)); }
void Vrc4Ines25Init() { Vrc24Init(WiringOf(kWiring25, kWiring25Sub, 3)); }
// Unverified: board 27's register lines (A0/A2, A1/A3) and its VRC4 counter clock.
void Vrc4Ines27Init() { Vrc24Init(kWiring27); }

// Unverified: register lines A2/A3 and PRG registers at $8800, $A800 and $A000 (one description, itself
// uncertain).
// Unverified: a PRG ROM bank at $6000 selected by the low six address bits of a write to $6800-$6FFF.
// Unverified: the counter, CHR registers and mirroring values as on the VRC4e.
void Vrc4Ines183Init(CartInfo* info) {
  vrc.vrc24.wiring = &kWiring183;
  old_style.bytes = vrc.m183.bytes;
  old_style.prg_bank_latch = vrc.m183.prg;
  old_style.irq_enabled = 0;
  old_style.mirroring = static_cast<uint8_t>(ines_mirroring);
  info->power = Power183;
  AddExState(vrc.m183.bytes, 32, 0, "MPBY");
  AddExState(vrc.m183.prg, 4, 0, "PBL");
  AddExState(&vrc.m183.prg6, 1, 0, "PRG6");
  static const char cbl_tags[8][5] = {"CBL0", "CBL1", "CBL2", "CBL3", "CBL4", "CBL5", "CBL6", "CBL7"};
  for (int i = 0; i < 8; i++) AddExState(&old_style.chr_bank_latch[i], 2, 1, cbl_tags[i]);
  AddExState(&old_style.mirroring, 1, 0, "MIRR");
  AddExState(&old_style.irq_counter, 4, 1, "IRQC");
  AddExState(&old_style.irq_latch, 4, 1, "IQL1");
  AddExState(&old_style.irq_enabled, 1, 0, "IRQA");
  VrcCounterInstall(3, 341);
  game_hooks.state_restore = Restore183;
}
