// Sachen latch-and-command boards: a one-byte latch at $41xx, $4102 or in
// ROM space (133, 145, 146, 147, 148, 149), the index/data ASICs with eight
// 3-bit registers behind $4100/$4101 (the 8259 variants 137, 138, 139, 141
// and the readable "74LS374N" of 150 and 243), and NROM with a read-back
// protection port (143). One row per board names the register decode and
// the routine that maps banks from the latch ("LATC") or from the command
// index ("CMD") and its registers ("REGS").
#include <cstdint>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/state/state.h"

namespace {

enum SachenPort : uint8_t {
  kPortLatch,         // writes where (address & mask) == match set the latch
  kPortLatchConflict, // the same in ROM space, ANDed with the ROM byte
  kPortCommand,       // (address & $C101): $4100 index, $4101 data
};

struct SachenRow {
  SachenPort port;
  uint16_t mask, match;
  void (*map)();
  bool readable;      // the command registers read back at $4100/$4101
};

struct {
  SachenRow row;  // the loaded board's decode
  uint8_t latch;
  uint8_t cmd;
  uint8_t regs[8];
  bool chr_ram;       // 141 on the CHR RAM board: unbanked pattern memory
} sachen;

uint32_t Reg(int n) { return sachen.regs[n] & 7; }

// --- Latch boards.
void Map133() {
  CartMapPrg32(0x8000, (sachen.latch >> 2) & 1);
  CartMapChr8(sachen.latch & 3);
}
void Map145() {
  CartMapPrg32(0x8000, 0);
  CartMapChr8(sachen.latch >> 7);
}
void Map146() {
  CartMapPrg32(0x8000, (sachen.latch >> 3) & 1);
  CartMapChr8(sachen.latch & 7);
}
void Map147() {
  uint8_t v = sachen.latch;
  CartMapPrg32(0x8000, ((v >> 2) & 1) | ((v >> 6) & 2));
  CartMapChr8((v >> 3) & 0x0F);
}
void Map149() {
  CartMapPrg32(0x8000, 0);
  CartMapChr8(sachen.latch >> 7);
}
void Map143() {
  CartMapPrg16(0x8000, 0);
  CartMapPrg16(0xC000, 0xFFFFFFFFu);
  CartMapChr8(0);
}

// --- The 8259: four CHR slots, R4 the shared high bits, R5 PRG, R7 mode.
// shift 0, 1, 2: each slot's register picks 2, 4 or 8 KiB of CHR.
void Map8259Chr(int shift) {
  bool simple = Reg(7) & 1;
  for (uint32_t i = 0; i < 4; i++) {
    uint32_t bank = (Reg(4) << 3) | Reg(simple ? 0 : static_cast<int>(i));
    uint32_t unit = 1u << shift;   // 2 KiB units per register step
    CartMapChr2(i * 0x800, bank * unit + (i & (unit - 1)));
  }
}
// Mirroring codes of 138/139/141; 137 swaps the first two.
void Map8259Mirroring(bool swapped) {
  uint32_t mode = (Reg(7) >> 1) & 3;
  if (Reg(7) & 1) mode = 0;
  switch (mode) {
    case 0: CartSetMirroring(swapped ? 0 : 1); break;
    case 1: CartSetMirroring(swapped ? 1 : 0); break;
    case 2: CartSetNameTables(0, 1, 1, 1); break;
    default: CartSetMirroring(2); break;
  }
}
void Map8259(int shift) {
  CartMapPrg32(0x8000, Reg(5));
  if (sachen.chr_ram) CartMapChr8(0);
  else Map8259Chr(shift);
  Map8259Mirroring(false);
}
void Map138() { Map8259(0); }
void Map141() { Map8259(1); }
void Map139() { Map8259(2); }
// 137: 1 KiB slots at $0000-$0FFF, the last 4 KiB fixed at $1000.
void Map137() {
  CartMapPrg32(0x8000, Reg(5));
  bool simple = Reg(7) & 1;
  auto low = [simple](int n) { return Reg(simple ? 0 : n); };
  uint32_t r4 = Reg(4);
  CartMapChr1(0x0000, low(0));
  CartMapChr1(0x0400, ((r4 & 1) << 4) | low(1));
  CartMapChr1(0x0800, ((r4 & 2) << 3) | low(2));
  CartMapChr1(0x0C00, ((r4 & 4) << 2) | ((Reg(6) & 1) << 3) | low(3));
  CartMapChr4(0x1000, 0xFFFFFFFFu);
  Map8259Mirroring(true);
}

// --- The "74LS374N": R5 PRG, R7 mirroring; CHR wiring differs.
void Map374Mirroring() {
  switch ((Reg(7) >> 1) & 3) {
    case 0: CartSetNameTables(0, 0, 0, 1); break;
    case 1: CartSetMirroring(0); break;
    case 2: CartSetMirroring(1); break;
    default: CartSetMirroring(3); break;
  }
}
void Map150() {
  CartMapPrg32(0x8000, Reg(5) & 3);
  CartMapChr8(((Reg(4) & 1) << 2) | (Reg(6) & 3));
  Map374Mirroring();
}
void Map243() {
  CartMapPrg32(0x8000, Reg(5) & 3);
  CartMapChr8(((Reg(6) & 3) << 2) | ((Reg(4) & 1) << 1) | (Reg(2) & 1));
  Map374Mirroring();
}

void SachenWrite(uint32_t address, uint8_t value) {
  const SachenRow& row = sachen.row;
  switch (row.port) {
    case kPortLatch:
      if ((address & row.mask) != row.match) return;
      sachen.latch = value;
      break;
    case kPortLatchConflict:
      sachen.latch = value & CartRead(address);
      break;
    case kPortCommand:
      if ((address & 0xC101) == 0x4100) sachen.cmd = value & 7;
      else if ((address & 0xC101) == 0x4101) sachen.regs[sachen.cmd] = value & 7;
      else return;
      break;
  }
  row.map();
}

uint8_t SachenRead(uint32_t address) {
  uint8_t bus = cpu.data_bus;
  if ((address & 0xC101) == 0x4101) return static_cast<uint8_t>((bus & 0xF8) | (sachen.regs[sachen.cmd] & 7));
  if ((address & 0xC101) == 0x4100) return static_cast<uint8_t>((bus & 0xF8) | sachen.cmd);
  return bus;
}

// 143: reads at $4100-$5FFF with A8 set give the inverted A5..A0.
uint8_t ProtectionRead(uint32_t address) {
  uint8_t bus = cpu.data_bus;
  if ((address & 0xE100) != 0x4100) return bus;
  return static_cast<uint8_t>((bus & 0xC0) | (~address & 0x3F));
}

void SachenPower() {
  const SachenRow& row = sachen.row;
  sachen.latch = 0;
  sachen.cmd = 0;
  for (uint8_t& r : sachen.regs) r = 0;
  BusSetReader(0x8000, 0xFFFF, CartRead);
  if (row.port == kPortLatchConflict) BusSetWriter(0x8000, 0xFFFF, SachenWrite);
  else BusSetWriter(0x4100, 0x7FFF, SachenWrite);
  if (row.readable) BusSetReader(0x4100, 0x7FFF, SachenRead);
  if (row.map == Map143) {
    BusSetReader(0x4100, 0x5FFF, ProtectionRead);
    BusSetWriter(0x4100, 0x7FFF, BusIgnoreWrite);
  }
  row.map();
}

void SachenRestore(int) { sachen.row.map(); }

void AttachSachen(const SachenRow& row, CartInfo* info) {
  sachen.row = row;
  sachen.chr_ram = chip_slots.chr_is_ram[0];
  info->power = SachenPower;
  AddExState(&sachen.latch, 1, 0, "LATC");
  AddExState(&sachen.cmd, 1, 0, "CMD");
  AddExState(sachen.regs, 8, 0, "REGS");
  game_hooks.state_restore = SachenRestore;
}

}  // namespace

#define SACHEN_BOARD(name, port, mask, match, map, readable) \
  void name(CartInfo* info) { AttachSachen({port, mask, match, map, readable}, info); }

SACHEN_BOARD(Sachen133Init, kPortLatch, 0xE100, 0x4100, Map133, false)
SACHEN_BOARD(Sachen145Init, kPortLatch, 0xE100, 0x4100, Map145, false)
SACHEN_BOARD(Sachen146Init, kPortLatch, 0xE100, 0x4100, Map146, false)
// Unverified: D2 is PRG bit 0 and D7 bit 1 (the plain-latch form of both boards).
SACHEN_BOARD(Sachen147Init, kPortLatch, 0x4103, 0x4102, Map147, false)
SACHEN_BOARD(Sachen148Init, kPortLatchConflict, 0x8000, 0x8000, Map146, false)
// Unverified: bus conflicts on the ROM-space latch.
SACHEN_BOARD(Sachen149Init, kPortLatchConflict, 0x8000, 0x8000, Map149, false)
SACHEN_BOARD(Sachen143Init, kPortLatch, 0, 1, Map143, false)
// Unverified: the meaning of R7 and its mirroring codes.
SACHEN_BOARD(Sachen137Init, kPortCommand, 0xC101, 0x4100, Map137, false)
SACHEN_BOARD(Sachen138Init, kPortCommand, 0xC101, 0x4100, Map138, false)
SACHEN_BOARD(Sachen139Init, kPortCommand, 0xC101, 0x4100, Map139, false)
SACHEN_BOARD(Sachen141Init, kPortCommand, 0xC101, 0x4100, Map141, false)
// Unverified: the solder pad is taken as wired to D2 (writes and reads keep D2).
SACHEN_BOARD(Sachen150Init, kPortCommand, 0xC101, 0x4100, Map150, true)
SACHEN_BOARD(Sachen243Init, kPortCommand, 0xC101, 0x4100, Map243, true)
