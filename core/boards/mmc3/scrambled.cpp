// MMC3 boards whose register ports, command numbers or bank bits are wired
// in another order, some switchable at run time: 114, 182, 215, 217, 249,
// 250 and the UNIF boards H2288 and KOF97.
#include <cstdlib>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/mmc3/mmc3.h"
#include "core/cpu.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"

static uint8_t* const ex = mmc3.expregs;

// The boards with a command/data pair keep whether a command byte is
// waiting for its data byte ("CMDIN").
struct PortLatch {
  uint8_t cmd_in;
};

// 215 and 217 (below): the outer registers' power-on values, the port
// wiring and the chip's plug points of each board.
struct OuterPortRow {
  uint8_t power_regs[3];  // ex[0], ex[1], ex[2] at power-on
  BusWriter port_write;   // $8000-$FFFF
  Mmc3Variant variant;
};

// The state of whichever board of this file is loaded.
static struct {
  PortLatch m114;
  PortLatch outer_latch;
  OuterPortRow outer_row;
} scrambled;

// ---- 114 and 182: scrambled ports ---------------------------------------
// The register addresses are wired differently and the command's register
// number is permuted: $8001 mirroring, $A000 command, $C000 data, $A001 and
// $C001 the counter latch and reload, $E000/$E001 as usual. 114 adds a
// register at $6000: bit 7 maps 16 KiB bank bits 0-3 at both halves.

static const uint8_t scramble_perm[8] = {0, 3, 1, 5, 6, 7, 2, 4};

static void M114PrgWrap(uint32_t a, uint32_t v) {
  if (ex[0] & 0x80) {
    CartMapPrg16(0x8000, ex[0] & 0x0F);
    CartMapPrg16(0xC000, ex[0] & 0x0F);
  } else {
    CartMapPrg8(a, v & 0x3F);
  }
}
static void M114PortWrite(uint32_t a, uint8_t v) {
  switch (a & 0xE001) {
    case 0x8001: Mmc3BankWrite(0xA000, v); break;
    case 0xA000:
      Mmc3BankWrite(0x8000, static_cast<uint8_t>((v & 0xC0) | scramble_perm[v & 7]));
      scrambled.m114.cmd_in = 1;
      break;
    case 0xC000:
      if (!scrambled.m114.cmd_in) break;
      Mmc3BankWrite(0x8001, v);
      scrambled.m114.cmd_in = 0;
      break;
    case 0xA001: Mmc3IrqWrite(0xC000, v); break;
    case 0xC001: Mmc3IrqWrite(0xC001, v); break;
    case 0xE000: Mmc3IrqWrite(0xE000, v); break;
    case 0xE001: Mmc3IrqWrite(0xE001, v); break;
  }
}
static void M114Outer(uint32_t, uint8_t v) {
  ex[0] = v;
  Mmc3ApplyPrg(mmc3.cmd);
}
static void M114Reset() {
  ex[0] = 0;
  scrambled.m114.cmd_in = 0;
  Mmc3ResetRegs();
}
static void M114Power() {
  ex[0] = 0;
  scrambled.m114.cmd_in = 0;
  Mmc3Power();
  BusSetWriter(0x8000, 0xFFFF, M114PortWrite);
  BusSetWriter(0x6000, 0x7FFF, M114Outer);
}
void Mmc3Ines114Init(CartInfo* info) {
  Mmc3VariantInit(info, {.prg = M114PrgWrap, .power = M114Power, .reset = M114Reset, .expr_size = 1});
  AddExState(&scrambled.m114.cmd_in, 1, 0, "CMDIN");
}

// 182 latches the counter and forces the reload with the one $C001 write.
static void M182PortWrite(uint32_t a, uint8_t v) {
  switch (a & 0xE001) {
    case 0x8001: Mmc3BankWrite(0xA000, v); break;
    case 0xA000: Mmc3BankWrite(0x8000, static_cast<uint8_t>((v & 0xC0) | scramble_perm[v & 7])); break;
    case 0xC000: Mmc3BankWrite(0x8001, v); break;
    case 0xC001:
      Mmc3IrqWrite(0xC000, v);
      Mmc3IrqWrite(0xC001, v);
      break;
    case 0xE000: Mmc3IrqWrite(0xE000, v); break;
    case 0xE001: Mmc3IrqWrite(0xE001, v); break;
  }
}
static void M182Power() {
  Mmc3Power();
  BusSetWriter(0x8000, 0xFFFF, M182PortWrite);
}
void Mmc3Ines182Init(CartInfo* info) { Mmc3VariantInit(info, {.power = M182Power}); }

// ---- 215 and 217: outer registers at $5000/$5001, port wiring at $5007 ----
// Both boards keep three outer registers, written at $5000, $5001 and $5007
// (mirrored through $5FFF by the low three address bits); the first two
// change the banks, the third chooses how the chip's ports are wired. They
// differ in the power-on values, the bank wrapping and the wiring, so each
// is an OuterPortRow.

static void OuterWrite(uint32_t a, uint8_t v) {
  switch (a & 7) {
    case 0: ex[0] = v; break;
    case 1: ex[1] = v; break;
    case 7: ex[2] = v; return;
    default: return;
  }
  Mmc3ApplyBoth();
}
static void OuterPower() {
  memcpy(ex, scrambled.outer_row.power_regs, 3);
  scrambled.outer_latch.cmd_in = 0;
  Mmc3Power();
  BusSetWriter(0x5000, 0x5FFF, OuterWrite);
  BusSetWriter(0x8000, 0xFFFF, scrambled.outer_row.port_write);
}
static void OuterInit(CartInfo* info, const OuterPortRow& row) {
  scrambled.outer_row = row;
  Mmc3VariantInit(info, row.variant);
  AddExState(&scrambled.outer_latch.cmd_in, 1, 0, "CMDIN");
}

// 215 (8237): ex[0] bit 7 PRG override (bits 0-3 as 16 KiB, bit 5 as 32
// KiB), bit 6 selects the 128 KiB block layout. ex[1]: outer PRG and CHR
// bits. ex[2]: which wiring of the port addresses and command numbers the
// game uses.

static const uint8_t m215_address_perm[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {3, 2, 0, 4, 1, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7},
    {5, 0, 1, 2, 3, 7, 6, 4}, {3, 1, 0, 5, 2, 4, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7},
    {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}};
static const uint8_t m215_command_perm[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {0, 2, 6, 1, 7, 3, 4, 5}, {0, 5, 4, 1, 7, 2, 6, 3},
    {0, 6, 3, 7, 5, 2, 4, 1}, {0, 2, 5, 3, 6, 1, 7, 4}, {0, 1, 2, 3, 4, 5, 6, 7},
    {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}};

static void M215PrgWrap(uint32_t a, uint32_t v) {
  uint32_t outer = ex[1] & 3;
  if (ex[0] & 0x40) {
    uint32_t half = ex[1] & 0x10;
    if (ex[0] & 0x80) {
      uint32_t bank = (outer << 4) | (ex[0] & 7) | (half >> 1);
      if (ex[0] & 0x20) {
        CartMapPrg32(0x8000, bank >> 1);
      } else {
        CartMapPrg16(0x8000, bank);
        CartMapPrg16(0xC000, bank);
      }
    } else {
      CartMapPrg8(a, (outer << 5) | (v & 0x0F) | half);
    }
  } else if (ex[0] & 0x80) {
    uint32_t bank = (outer << 4) | (ex[0] & 0x0F);
    if (ex[0] & 0x20) {
      CartMapPrg32(0x8000, bank >> 1);
    } else {
      CartMapPrg16(0x8000, bank);
      CartMapPrg16(0xC000, bank);
    }
  } else {
    CartMapPrg8(a, (outer << 5) | (v & 0x1F));
  }
}
static void M215ChrWrap(uint32_t a, uint32_t v) {
  uint32_t outer = (ex[1] & 0x0Cu) << 6;
  if (ex[0] & 0x40) CartMapChr1(a, outer | (v & 0x7F) | ((ex[1] & 0x20u) << 2));
  else CartMapChr1(a, outer | v);
}
static void M215PortWrite(uint32_t a, uint8_t v) {
  int mode = ex[2] & 7;
  int index = m215_address_perm[mode][((a >> 12) & 6) | (a & 1)];
  uint32_t port = 0x8000 + ((static_cast<uint32_t>(index) & 6) << 12) + (static_cast<uint32_t>(index) & 1);
  if (index == 0) {
    v = static_cast<uint8_t>((v & 0xC0) | m215_command_perm[mode][v & 7]);
    scrambled.outer_latch.cmd_in = 1;
  } else if (index == 1) {
    if (mode && !scrambled.outer_latch.cmd_in) return;
    scrambled.outer_latch.cmd_in = 0;
  }
  if (port < 0xC000) Mmc3BankWrite(port, v);
  else Mmc3IrqWrite(port, v);
}
void Mmc3Ines215Init(CartInfo* info) {
  OuterInit(info, {{0, 3, 0},
                   M215PortWrite,
                   {.prg = M215PrgWrap, .chr = M215ChrWrap, .power = OuterPower, .expr_size = 3}});
}

// 217: ex[0] bit 7 maps 32 KiB bank bits 0-3; ex[1]: outer PRG and CHR
// bits, bit 3 doubles the block to 256 KiB; ex[2]: non-zero turns on the
// scrambled wiring.

static const uint8_t m217_command_perm[8] = {0, 6, 3, 7, 5, 2, 4, 1};

static void M217PrgWrap(uint32_t a, uint32_t v) {
  uint32_t outer = (ex[1] & 3u) << 5;
  if (ex[0] & 0x80) CartMapPrg32(0x8000, (ex[0] & 0x0F) | ((ex[1] & 3u) << 4));
  else if (ex[1] & 8) CartMapPrg8(a, (v & 0x1F) | outer);
  else CartMapPrg8(a, (v & 0x0F) | outer | (ex[1] & 0x10u));
}
static void M217ChrWrap(uint32_t a, uint32_t v) {
  uint32_t outer = (ex[1] & 3u) << 8;
  if (ex[1] & 8) CartMapChr1(a, v | outer);
  else CartMapChr1(a, (v & 0x7F) | outer | ((ex[1] & 0x10u) << 3));
}
static void M217PortWrite(uint32_t a, uint8_t v) {
  if (!ex[2]) {
    if (a < 0xC000) Mmc3BankWrite(a, v);
    else Mmc3IrqWrite(a, v);
    return;
  }
  switch (a & 0xE001) {
    case 0x8000: Mmc3IrqWrite(0xC000, v); break;
    case 0x8001:
      if (scrambled.outer_latch.cmd_in) Mmc3BankWrite(0x8001, v);
      scrambled.outer_latch.cmd_in = 0;
      break;
    case 0xA000:
      Mmc3BankWrite(0x8000, static_cast<uint8_t>((v & 0xC0) | m217_command_perm[v & 7]));
      scrambled.outer_latch.cmd_in = 1;
      break;
    case 0xA001: Mmc3BankWrite(0xA001, v); break;
    case 0xC000: Mmc3BankWrite(0xA000, v); break;
    case 0xC001: Mmc3IrqWrite(0xC001, v); break;
    case 0xE000: Mmc3IrqWrite(0xE000, v); break;
    case 0xE001: Mmc3IrqWrite(0xE001, v); break;
  }
}
void Mmc3Ines217Init(CartInfo* info) {
  OuterInit(info, {{0, 0xFF, 3},
                   M217PortWrite,
                   {.prg = M217PrgWrap, .chr = M217ChrWrap, .power = OuterPower, .expr_size = 3}});
}

// ---- 249: bank-number bit scrambling switched on by $5000 bit 1 -------------

static uint32_t M249Scramble(uint32_t v) {
  return (v & 3) | ((v >> 1) & 4) | ((v >> 4) & 8) | ((v >> 2) & 0x10) | ((v << 3) & 0x20) | ((v << 2) & 0xC0);
}
static void M249PrgWrap(uint32_t a, uint32_t v) {
  if (ex[0] & 2) {
    if (v < 0x20) v = (v & 1) | ((v >> 3) & 2) | ((v >> 1) & 4) | ((v << 2) & 8) | ((v << 2) & 0x10);
    else v = M249Scramble(v - 0x20);
  }
  CartMapPrg8(a, v);
}
static void M249ChrWrap(uint32_t a, uint32_t v) {
  if (ex[0] & 2) v = M249Scramble(v);
  CartMapChr1(a, v);
}
static void M249Write(uint32_t, uint8_t v) {
  ex[0] = v;
  Mmc3ApplyBoth();
}
static void M249Power() {
  ex[0] = 0;
  Mmc3Power();
  BusSetWriter(0x5000, 0x5000, M249Write);
}
void Mmc3Ines249Init(CartInfo* info) {
  Mmc3VariantInit(info, {.wram_kib = 8,
                         .battery = true,
                         .prg = M249PrgWrap,
                         .chr = M249ChrWrap,
                         .power = M249Power,
                         .expr_size = 1});
}

// ---- Board 250: both ports are driven from the address bus ------------------

static void Mmc3Ines250Write(uint32_t address, uint8_t) {
  uint32_t reg = (address & 0xE000) | ((address >> 10) & 1);
  uint8_t value = static_cast<uint8_t>(address & 0xFF);
  if (address < 0xC000) Mmc3BankWrite(reg, value);
  else Mmc3IrqWrite(reg, value);
}

static void Mmc3Ines250Power() {
  Mmc3Power();
  BusSetWriter(0x8000, 0xFFFF, Mmc3Ines250Write);
}

void Mmc3Ines250Init(CartInfo* info) {
  Mmc3VariantInit(info, {.wram_kib = 8, .battery = true, .power = Mmc3Ines250Power});
}
// ---- H2288: PRG override from $5800 and a permuted command register -------

static void H2288PrgWrap(uint32_t a, uint32_t v) {
  if (ex[0] & 0x40) {
    uint32_t bank = (ex[0] & 5) | ((ex[0] & 8) >> 2) | ((ex[0] >> 2) & 8);
    if (ex[0] & 2) {
      CartMapPrg32(0x8000, bank >> 1);
    } else {
      CartMapPrg16(0x8000, bank);
      CartMapPrg16(0xC000, bank);
    }
  } else {
    CartMapPrg8(a, v & 0x3F);
  }
}
static void H2288Outer(uint32_t a, uint8_t v) {
  if (!(a & 0x800)) return;
  ex[a & 1] = v;
  Mmc3ApplyPrg(mmc3.cmd);
}
static void H2288BankWrite(uint32_t a, uint8_t v) {
  if ((a & 0xE001) == 0x8000) v = static_cast<uint8_t>((v & 0xC0) | scramble_perm[v & 7]);
  Mmc3BankWrite(a, v);
}
static void H2288Power() {
  ex[0] = ex[1] = 0;
  Mmc3Power();
  BusSetWriter(0x5000, 0x5FFF, H2288Outer);
  BusSetWriter(0x8000, 0xBFFF, H2288BankWrite);
}
void Mmc3H2288Init(CartInfo* info) {
  Mmc3VariantInit(info, {.prg = H2288PrgWrap, .power = H2288Power, .expr_size = 2});
}

// ---- KOF97: data bits and port addresses wired in another order -----------

static void Kof97PortWrite(uint32_t a, uint8_t v) {
  v = static_cast<uint8_t>((v & 0xD8) | ((v & 0x20) >> 4) | ((v & 4) << 3) | ((v & 2) >> 1) | ((v & 1) << 2));
  // Every address of a 4 KiB block answers: CPU A12 takes the place of A0.
  a = (a & 0xE000) | ((a >> 12) & 1);
  if (a < 0xC000) Mmc3BankWrite(a, v);
  else Mmc3IrqWrite(a, v);
}
static void Kof97Power() {
  Mmc3Power();
  BusSetWriter(0x8000, 0xFFFF, Kof97PortWrite);
}
void Mmc3Kof97Init(CartInfo* info) { Mmc3VariantInit(info, {.power = Kof97Power}); }
