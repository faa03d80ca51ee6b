// Unlicensed single-game boards with a small register set: the NTDEC/Asder
// index/data board (112), the TXC 05-00002-010 adder/inverter (132, 22211),
// the Bandai Karaoke Studio (188), the SMB1 bootleg with 2 KiB of extra ROM
// and RAM (MARIO1-MALEE2) and CNROM used for CHR-disable protection (185, and
// 181 with another key).
// Each board's registers are its own record's fields, saved under their own
// tags; the restore maps from them again.
#include <cstdint>
#include <cstdlib>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/nes20.h"
#include "core/state/state.h"

namespace {

// The registers of the boards of this file, one member per board (described
// with its code below).
struct {
  struct {
    uint8_t cmd;
    uint8_t regs[8];
    uint8_t mirror;
  } m112;
  struct {
    uint8_t p, r, s, increment, invert, out;
  } txc;
  struct {
    uint8_t latch;
  } karaoke;
  struct {
    uint8_t* ram;
  } malee;
  struct {
    uint8_t latch;
    bool (*enabled)(uint8_t latch);
    int key;                     // submappers 4-7: the enabling latch value
    uint8_t chr_disabled[8192];  // what a disabled CHR ROM reads as
  } m185;
  struct {
    uint8_t prg[3];
    uint8_t chr[8];
    uint8_t counter, latch, enabled;
  } fm;
} asic;

void Mirror(bool horizontal) { CartSetMirroring(horizontal ? 0 : 1); }

// ---- 112: index at $8000, data at $A000, mirroring at $E000 (mask $E001).

void Map112() {
  CartMapPrg8(0x8000, asic.m112.regs[0]);
  CartMapPrg8(0xA000, asic.m112.regs[1]);
  CartMapPrg8(0xC000, 0xFFFFFFFEu);
  CartMapPrg8(0xE000, 0xFFFFFFFFu);
  CartMapChr2(0x0000, asic.m112.regs[2] >> 1);
  CartMapChr2(0x0800, asic.m112.regs[3] >> 1);
  for (uint32_t i = 0; i < 4; i++) CartMapChr1(0x1000 + i * 0x400, asic.m112.regs[4 + i]);
  Mirror(asic.m112.mirror & 1);
}
void Write112(uint32_t address, uint8_t value) {
  switch (address & 0xE001) {
    case 0x8000: asic.m112.cmd = value & 7; break;
    case 0xA000: asic.m112.regs[asic.m112.cmd] = value; break;
    case 0xE000: asic.m112.mirror = value; break;
    default: return;
  }
  Map112();
}
void Power112() {
  asic.m112.cmd = asic.m112.mirror = 0;
  for (int i = 0; i < 8; i++) asic.m112.regs[i] = 0;
  asic.m112.regs[1] = 1;
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, Write112);
  Map112();
}
void Restore112(int) { Map112(); }

// ---- 132: P, R, S and the increment/invert flags behind $4100-$4103; a
// write to $8000-$FFFF copies R to the bank pins.

void MapTxc() {
  CartMapPrg32(0x8000, (asic.txc.out >> 2) & 1);
  CartMapChr8(asic.txc.out & 3);
}
void WriteTxc(uint32_t address, uint8_t value) {
  if (address >= 0x8000) {
    asic.txc.out = asic.txc.r & 7;
    MapTxc();
    return;
  }
  switch (address & 0xE103) {
    case 0x4100:
      if (asic.txc.increment) asic.txc.r = (asic.txc.r + 1) & 7;
      else asic.txc.r = (asic.txc.invert ? ~asic.txc.p : asic.txc.p) & 7;
      break;
    case 0x4101: asic.txc.invert = value & 1; break;
    case 0x4102:
      asic.txc.p = value & 7;
      asic.txc.s = (value >> 3) & 1;
      break;
    case 0x4103: asic.txc.increment = value & 1; break;
    default: break;
  }
}
uint8_t ReadTxc(uint32_t address) {
  uint8_t bus = cpu.data_bus;
  if ((address & 0xE100) != 0x4100) return bus;
  return static_cast<uint8_t>((bus & 0xF0) | (((asic.txc.s ^ asic.txc.invert) & 1) << 3) | (asic.txc.r & 7));
}
void PowerTxc() {
  asic.txc = {};
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetReader(0x4100, 0x5FFF, ReadTxc);
  BusSetWriter(0x4100, 0x5FFF, WriteTxc);
  BusSetWriter(0x8000, 0xFFFF, WriteTxc);
  MapTxc();
}
void RestoreTxc(int) { MapTxc(); }

// ---- 188: 16 KiB bank at $8000 from the internal ROM or the expansion,
// the last internal bank at $C000; microphone and buttons at $6000.

void MapKaraoke() {
  uint32_t bank = asic.karaoke.latch & 7;
  if (!(asic.karaoke.latch & 0x10)) bank |= 8;  // the expansion ROM after the internal 128 KiB
  CartMapPrg16(0x8000, bank);
  CartMapPrg16(0xC000, 7);
  CartMapChr8(0);
  Mirror(asic.karaoke.latch & 0x20);
}
void WriteKaraoke(uint32_t address, uint8_t value) {
  asic.karaoke.latch = value & CartRead(address);
  MapKaraoke();
}
// Neither button held (bits 0 and 1 high), the microphone silent (bit 2 low).
uint8_t ReadKaraokeInputs(uint32_t) { return static_cast<uint8_t>((cpu.data_bus & 0xF8) | 3); }
void PowerKaraoke() {
  asic.karaoke.latch = 0x10;
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, WriteKaraoke);
  BusSetReader(0x6000, 0x7FFF, ReadKaraokeInputs);
  MapKaraoke();
}
void RestoreKaraoke(int) { MapKaraoke(); }

// ---- MARIO1-MALEE2: 32 KiB PRG, 2 KiB ROM at $6000-$6FFF (the image's
// PRG after the first 32 KiB) and 2 KiB RAM at $7000-$7FFF, both mirrored.

uint8_t ReadMaleeRom(uint32_t address) {
  uint32_t offset = 0x8000 + (address & 0x7FF);
  if (!chip_slots.prg[0] || chip_slots.prg_size[0] <= offset) return cpu.data_bus;
  return chip_slots.prg[0][offset];
}
uint8_t ReadMaleeRam(uint32_t address) { return asic.malee.ram[address & 0x7FF]; }
void WriteMaleeRam(uint32_t address, uint8_t value) { asic.malee.ram[address & 0x7FF] = value; }
void PowerMalee() {
  CartMapPrg32(0x8000, 0);
  CartMapChr8(0);
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetReader(0x6000, 0x6FFF, ReadMaleeRom);
  BusSetReader(0x7000, 0x7FFF, ReadMaleeRam);
  BusSetWriter(0x7000, 0x7FFF, WriteMaleeRam);
}
void CloseMalee() {
  free(asic.malee.ram);
  asic.malee.ram = nullptr;
}

// ---- 185: CNROM whose latch only enables or disables the CHR ROM (bus
// conflicts). Disabled pattern tables read $FF.

bool ChrEnabled185(uint8_t latch) { return (latch & 0x0F) != 0 && latch != 0x13; }
// NES 2.0 submappers 4-7 give the key: latch bits 1-0 equal to submapper - 4.
bool ChrEnabledByKey(uint8_t latch) { return (latch & 3) == asic.m185.key; }
bool ChrEnabled181(uint8_t latch) { return (latch & 3) == 1; }
void Map185() {
  if (asic.m185.enabled(asic.m185.latch)) CartMapChr8(0, 0);
  else CartMapChr8(1, 0);
}
void Write185(uint32_t address, uint8_t value) {
  asic.m185.latch = value & CartRead(address);
  Map185();
}
void Power185() {
  asic.m185.latch = 0;
  for (uint8_t& b : asic.m185.chr_disabled) b = 0xFF;
  CartSetupChr(1, asic.m185.chr_disabled, sizeof asic.m185.chr_disabled, false);
  CartMapPrg16(0x8000, 0);
  CartMapPrg16(0xC000, 0xFFFFFFFFu);
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, Write185);
  Map185();
}
void Restore185(int) { Map185(); }

}  // namespace

// Unverified: the 2 KiB CHR registers count 1 KiB units (bit 0 ignored).
void Pirate112Init(CartInfo* info) {
  info->power = Power112;
  AddExState(&asic.m112.cmd, 1, 0, "CMD");
  AddExState(asic.m112.regs, 8, 0, "REGS");
  AddExState(&asic.m112.mirror, 1, 0, "MIRR");
  game_hooks.state_restore = Restore112;
}

void Txc132Init(CartInfo* info) {
  info->power = PowerTxc;
  AddExState(&asic.txc.p, 1, 0, "TXCP");
  AddExState(&asic.txc.r, 1, 0, "TXCR");
  AddExState(&asic.txc.s, 1, 0, "TXCS");
  AddExState(&asic.txc.increment, 1, 0, "TXCI");
  AddExState(&asic.txc.invert, 1, 0, "TXCV");
  AddExState(&asic.txc.out, 1, 0, "TXCO");
  game_hooks.state_restore = RestoreTxc;
}

// Unverified: the expansion ROM's 16 KiB banks follow the internal eight in the image.
void Karaoke188Init(CartInfo* info) {
  info->power = PowerKaraoke;
  AddExState(&asic.karaoke.latch, 1, 0, "LATC");
  game_hooks.state_restore = RestoreKaraoke;
}

void Mario1Malee2Init(CartInfo* info) {
  asic.malee.ram = BoardAlloc(2048);
  info->power = PowerMalee;
  info->close = CloseMalee;
  AddExState(asic.malee.ram, 2048, 0, "WRAM");
}

// Unverified: which latch values enable the CHR (any low nibble but $13).
void Cnrom185Init(CartInfo* info) {
  asic.m185.enabled = ChrEnabled185;
  if (InesSubmapper() >= 4) {
    asic.m185.key = InesSubmapper() - 4;
    asic.m185.enabled = ChrEnabledByKey;
  }
  info->power = Power185;
  AddExState(&asic.m185.latch, 1, 0, "LATC");
  game_hooks.state_restore = Restore185;
}
// The same CNROM protection with its own key.
// Unverified: the key, latch bits 1-0 equal to 1 enable the CHR.
void Cnrom181Init(CartInfo* info) {
  Cnrom185Init(info);
  asic.m185.enabled = ChrEnabled181;
}

// ---- 117: Future Media. Three 8 KiB PRG registers at $8000-$8002, eight
// 1 KiB CHR registers at $A000-$A007, a scanline counter loaded at
// $C000-$C002 and enabled by $E000 bit 0.
namespace {

void Map117() {
  for (uint32_t i = 0; i < 3; i++) CartMapPrg8(0x8000 + i * 0x2000, asic.fm.prg[i]);
  CartMapPrg8(0xE000, 0xFFFFFFFFu);
  for (uint32_t i = 0; i < 8; i++) CartMapChr1(i * 0x400, asic.fm.chr[i]);
}

void Clock117() {
  if (!asic.fm.enabled || !asic.fm.latch || !asic.fm.counter) return;
  if (--asic.fm.counter == 0) CpuIrqRaise(IrqExternal);
}

void Write117(uint32_t address, uint8_t value) {
  switch (address & 0xE000) {
    case 0x8000:
      if ((address & 0x1FFF) < 3) asic.fm.prg[address & 3] = value;
      break;
    case 0xA000:
      if ((address & 0x1FFF) < 8) asic.fm.chr[address & 7] = value;
      break;
    case 0xC000:
      if ((address & 0x1FFF) < 3) {
        asic.fm.counter = asic.fm.latch = value;
        CpuIrqClear(IrqExternal);
      }
      return;
    case 0xE000:
      asic.fm.enabled = value & 1;
      if (!asic.fm.enabled) CpuIrqClear(IrqExternal);
      return;
    default:
      return;
  }
  Map117();
}

void Power117() {
  asic.fm.prg[0] = 0;
  asic.fm.prg[1] = 1;
  asic.fm.prg[2] = 0xFE;
  for (int i = 0; i < 8; i++) asic.fm.chr[i] = static_cast<uint8_t>(i);
  asic.fm.counter = asic.fm.latch = asic.fm.enabled = 0;
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, Write117);
  game_hooks.scanline = Clock117;
  Map117();
}

void Restore117(int) { Map117(); }

}  // namespace

// Unverified: the counter counts down one per scanline and interrupts at zero; no mirroring register.
void FutureMedia117Init(CartInfo* info) {
  info->power = Power117;
  AddExState(asic.fm.prg, 3, 0, "PRG");
  AddExState(asic.fm.chr, 8, 0, "CHR");
  AddExState(&asic.fm.counter, 1, 0, "IRQC");
  AddExState(&asic.fm.latch, 1, 0, "IRQL");
  AddExState(&asic.fm.enabled, 1, 0, "IRQA");
  game_hooks.state_restore = Restore117;
}
