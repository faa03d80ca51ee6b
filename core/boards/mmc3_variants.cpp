// Boards built on the MMC3 or its clones: multicarts with outer-bank
// registers, boards with extra CHR RAM, boards with scrambled register
// ports, and a few hybrids that can also act as other mappers. Each member
// uses the core of mmc3.cpp and replaces only its plug points, callbacks
// and extended registers (mmc3.expregs, saved as "EXPR").
#include <cstdlib>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/mmc3.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ines.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"

static uint8_t* const ex = mmc3.expregs;
static BusWriter wram_writer;   // the core's $6000 handler, for boards that chain to it
static uint8_t cmd_in;          // "CMDIN": a command byte is waiting for its data byte

static void ApplyBoth() {
  Mmc3ApplyPrg(mmc3_cmd);
  Mmc3ApplyChr(mmc3_cmd);
}

static void RegisterExpr(uint32_t size) { AddExState(mmc3.expregs, size, 0, "EXPR"); }

// Captures the core's work-RAM writer (after Mmc3Power) and installs `w` in its place.
static void TakeOverWramWrites(BusWriter w) {
  wram_writer = BusGetWriter(0x6000);
  BusSetWriter(0x6000, 0x7FFF, w);
}
static void WramWrite(uint32_t address, uint8_t value) {
  if (wram_writer) wram_writer(address, value);
}

// Sets `count` 1 KiB CHR pages directly, for changes made from inside the
// PPU's own fetches (where a line update must not run again).
static void MapChrDirect(int chip, uint32_t address, int count, uint32_t bank_bytes) {
  if (!chr_chip[chip]) return;
  uint32_t offset = bank_bytes & (chr_chip_size[chip] - 1);
  uint32_t first = (address >> 10) & 7;
  for (int i = 0; i < count; i++) {
    uint32_t page = first + static_cast<uint32_t>(i);
    chr_pages_active[page] = chr_chip[chip] + offset + static_cast<uint32_t>(i) * 1024 - page * 1024;
    if (chr_chip_is_ram[chip]) chr_page_is_ram |= static_cast<uint8_t>(1 << page);
    else chr_page_is_ram &= static_cast<uint8_t>(~(1 << page));
  }
}

// ---- 12: CHR A18 per pattern table from a register at $4020-$5FFF --------
// Bit 0 extends the banks of $0000-$0FFF, bit 4 those of $1000-$1FFF.

static void M12ChrWrap(uint32_t a, uint32_t v) {
  uint32_t high = (a & 0x1000) ? (ex[0] & 0x10) << 4 : (ex[0] & 1) << 8;
  CartMapChr1(a, v | high);
}
static void M12Write(uint32_t, uint8_t v) {
  ex[0] = v;
  Mmc3ApplyChr(mmc3_cmd);
}
static void M12Power() {
  ex[0] = ex[1] = 0;
  Mmc3Power();
  BusSetWriter(0x4020, 0x5FFF, M12Write);
}
void Mmc3Ines12Init(CartInfo* info) {
  Mmc3Init(info, 512, 512, 8, info->battery);
  mmc3.ChrWrap = M12ChrWrap;
  info->power = M12Power;
  RegisterExpr(2);
}

// ---- 37: three-game multicart, block register at $6000-$7FFF -------------
// Blocks 0-2 use the first 64 KiB of PRG, 3 the second, 4-6 the next
// 128 KiB, 7 the last 64 KiB; block bit 2 selects the CHR half.

static void M37PrgWrap(uint32_t a, uint32_t v) {
  uint32_t block = ex[0] & 7;
  uint32_t bank;
  if (block < 3) bank = v & 7;
  else if (block == 3) bank = (v & 7) | 8;
  else if (block == 7) bank = (v & 7) | 0x18;
  else bank = (v & 0xF) | 0x10;
  CartMapPrg8(a, bank);
}
static void M37ChrWrap(uint32_t a, uint32_t v) { CartMapChr1(a, (v & 0x7F) | ((ex[0] << 5) & 0x80)); }
// The outer registers of 37 and 47 take writes only while $A001 enables
// the RAM space for writing (bit 7 set, bit 6 clear).
static bool RamSpaceWritable() { return (mmc3.wram_reg & 0xC0) == 0x80; }

static void M37Write(uint32_t a, uint8_t v) {
  if (!RamSpaceWritable()) return;
  ex[0] = v;
  ApplyBoth();
  WramWrite(a, v);
}
static void M37Reset() {
  ex[0] = 0;
  Mmc3ResetRegs();
}
static void M37Power() {
  ex[0] = 0;
  Mmc3Power();
  TakeOverWramWrites(M37Write);
}
void Mmc3Ines37Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 8, info->battery);
  mmc3.PrgWrap = M37PrgWrap;
  mmc3.ChrWrap = M37ChrWrap;
  info->power = M37Power;
  info->reset = M37Reset;
  RegisterExpr(1);
}

// ---- 44: seven-game multicart, block number written to $A001 -------------
// Blocks 0-5 are 128 KiB of PRG and CHR each; 6 and 7 select a 256 KiB block.

static void M44PrgWrap(uint32_t a, uint32_t v) {
  uint32_t block = ex[0] & 7;
  if (block >= 6) CartMapPrg8(a, (v & 0x1F) | 0x60);
  else CartMapPrg8(a, (v & 0x0F) | (block << 4));
}
static void M44ChrWrap(uint32_t a, uint32_t v) {
  uint32_t block = ex[0] & 7;
  if (block >= 6) CartMapChr1(a, (v & 0xFF) | 0x300);
  else CartMapChr1(a, (v & 0x7F) | (block << 7));
}
static void M44Write(uint32_t a, uint8_t v) {
  if ((a & 0xE001) == 0xA001) {
    ex[0] = v & 7;
    ApplyBoth();
  }
  Mmc3BankWrite(a, v);
}
static void M44Power() {
  ex[0] = 0;
  Mmc3Power();
  BusSetWriter(0xA000, 0xBFFF, M44Write);
}
void Mmc3Ines44Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 8, info->battery);
  mmc3.PrgWrap = M44PrgWrap;
  mmc3.ChrWrap = M44ChrWrap;
  info->power = M44Power;
  RegisterExpr(1);
}

// ---- 45: multicart with four outer registers written in turn to $6000 ------
// Register 0: CHR OR value (1 KiB units); 1: PRG OR value (8 KiB units);
// 2: bits 4-7 CHR OR high bits, bits 0-3 CHR AND size; 3: bits 0-5 inverted
// PRG AND mask, bit 6 locks the registers (later writes reach the RAM).
// ex[4] counts the writes.

static void M45PrgWrap(uint32_t a, uint32_t v) {
  uint32_t mask = ~ex[3] & 0x3F;
  CartMapPrg8(a, (v & mask) | ex[1] | ((ex[2] & 0xC0u) << 2));
}
static void M45ChrWrap(uint32_t a, uint32_t v) {
  uint32_t size = ex[2] & 0x0F;
  uint32_t mask = 0xFF;
  if (size & 8) mask = (1u << ((size & 7) + 1)) - 1;
  else if (size) mask = 0;
  CartMapChr1(a, (v & mask) | ex[0] | ((ex[2] & 0xF0u) << 4));
}
static void M45Write(uint32_t a, uint8_t v) {
  if (ex[3] & 0x40) {
    WramWrite(a, v);
    return;
  }
  ex[ex[4] & 3] = v;
  ex[4] = (ex[4] + 1) & 3;
  ApplyBoth();
}
static void M45Clear() { memset(ex, 0, 5); }
static void M45Reset() {
  M45Clear();
  Mmc3ResetRegs();
}
static void M45Power() {
  M45Clear();
  Mmc3Power();
  TakeOverWramWrites(M45Write);
}
void Mmc3Ines45Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 8, info->battery);
  mmc3.PrgWrap = M45PrgWrap;
  mmc3.ChrWrap = M45ChrWrap;
  info->power = M45Power;
  info->reset = M45Reset;
  RegisterExpr(5);
}

// ---- 47: two-game cartridge, bit 0 at $6000-$7FFF selects the 128 KiB half --

static void M47PrgWrap(uint32_t a, uint32_t v) { CartMapPrg8(a, (v & 0x0F) | ((ex[0] & 1u) << 4)); }
static void M47ChrWrap(uint32_t a, uint32_t v) { CartMapChr1(a, (v & 0x7F) | ((ex[0] & 1u) << 7)); }
static void M47Write(uint32_t a, uint8_t v) {
  if (!RamSpaceWritable()) return;
  ex[0] = v & 1;
  ApplyBoth();
  WramWrite(a, v);
}
static void M47Power() {
  ex[0] = 0;
  Mmc3Power();
  TakeOverWramWrites(M47Write);
}
void Mmc3Ines47Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 8, 0);
  mmc3.PrgWrap = M47PrgWrap;
  mmc3.ChrWrap = M47ChrWrap;
  info->power = M47Power;
  RegisterExpr(1);
}

// ---- 49: four-game multicart, register at $6000-$7FFF ----------------------
// Accepted while $A001 bit 7 enables the RAM space. Bits 6-7: 128 KiB block;
// bit 0 set: MMC3 banking inside the block; clear: 32 KiB bank bits 4-7.

static void M49PrgWrap(uint32_t a, uint32_t v) {
  if (ex[0] & 1) CartMapPrg8(a, (v & 0x0F) | ((ex[0] & 0xC0u) >> 2));
  else CartMapPrg32(0x8000, (ex[0] >> 4) & 0x0F);
}
static void M49ChrWrap(uint32_t a, uint32_t v) { CartMapChr1(a, (v & 0x7F) | ((ex[0] & 0xC0u) << 1)); }
static void M49Write(uint32_t, uint8_t v) {
  if (!(mmc3.wram_reg & 0x80)) return;
  ex[0] = v;
  ApplyBoth();
}
static void M49Reset() {
  ex[0] = 0;
  Mmc3ResetRegs();
}
static void M49Power() {
  ex[0] = 0;
  Mmc3Power();
  BusSetWriter(0x6000, 0x7FFF, M49Write);
}
void Mmc3Ines49Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 0, 0);
  mmc3.PrgWrap = M49PrgWrap;
  mmc3.ChrWrap = M49ChrWrap;
  info->power = M49Power;
  info->reset = M49Reset;
  RegisterExpr(1);
}

// ---- 52: seven-game multicart, one write to $6000 locks the block ----------
// Bit 3 halves the PRG block to 128 KiB, bit 6 the CHR block; bits 0-2 and
// 4-5 place the blocks; bit 7 locks (ex[1] holds the lock).

static void M52PrgWrap(uint32_t a, uint32_t v) {
  uint32_t r = ex[0];
  uint32_t mask = (r & 8) ? 0x0F : 0x1F;
  uint32_t base = ((r & 6) | ((r >> 3) & r & 1)) << 4;
  CartMapPrg8(a, base | (v & mask));
}
static void M52ChrWrap(uint32_t a, uint32_t v) {
  uint32_t r = ex[0];
  uint32_t mask = (r & 0x40) ? 0x7F : 0xFF;
  uint32_t base = (((r >> 3) & 4) | ((r >> 1) & 2) | ((r >> 6) & (r >> 4) & 1)) << 7;
  CartMapChr1(a, base | (v & mask));
}
static void M52Write(uint32_t a, uint8_t v) {
  if (ex[1]) {
    WramWrite(a, v);
    return;
  }
  ex[0] = v;
  ex[1] = v & 0x80;
  ApplyBoth();
}
static void M52Reset() {
  ex[0] = ex[1] = 0;
  Mmc3ResetRegs();
}
static void M52Power() {
  ex[0] = ex[1] = 0;
  Mmc3Power();
  TakeOverWramWrites(M52Write);
}
void Mmc3Ines52Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 8, info->battery);
  mmc3.PrgWrap = M52PrgWrap;
  mmc3.ChrWrap = M52ChrWrap;
  info->power = M52Power;
  info->reset = M52Reset;
  RegisterExpr(2);
}

// ---- CHR RAM windows: 74, 191, 192, 194, 195 -----------------------------
// These boards add a small CHR RAM that answers for some CHR bank numbers.

struct ChrRamWindow {
  uint8_t first, last;   // bank numbers that select the RAM (inclusive)
  uint8_t test_bit;      // when non-zero, this bank bit selects the RAM instead
  uint32_t ram_size;
};
static const ChrRamWindow* chr_window;

static void ChrWindowWrap(uint32_t a, uint32_t v) {
  const ChrRamWindow& w = *chr_window;
  bool ram = w.test_bit ? (v & w.test_bit) != 0 : (v >= w.first && v <= w.last);
  if (ram) CartMapChr1(kMmc3ChrRamChip, a, v);
  else CartMapChr1(a, v);
}
static void ChrWindowInit(CartInfo* info, const ChrRamWindow* w) {
  Mmc3Init(info, 512, 256, 8, info->battery);
  chr_window = w;
  Mmc3AllocChrRam(w->ram_size);
  mmc3.ChrWrap = ChrWindowWrap;
}
static const ChrRamWindow window74 = {8, 9, 0, 2048};
static const ChrRamWindow window191 = {0, 0, 0x80, 2048};
static const ChrRamWindow window192 = {8, 11, 0, 4096};
static const ChrRamWindow window194 = {0, 1, 0, 2048};
static const ChrRamWindow window195 = {0, 3, 0, 4096};
void Mmc3Ines74Init(CartInfo* info) { ChrWindowInit(info, &window74); }
void Mmc3Ines191Init(CartInfo* info) { ChrWindowInit(info, &window191); }
void Mmc3Ines192Init(CartInfo* info) { ChrWindowInit(info, &window192); }
void Mmc3Ines194Init(CartInfo* info) { ChrWindowInit(info, &window194); }
void Mmc3Ines195Init(CartInfo* info) { ChrWindowInit(info, &window195); }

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
      cmd_in = 1;
      break;
    case 0xC000:
      if (!cmd_in) break;
      Mmc3BankWrite(0x8001, v);
      cmd_in = 0;
      break;
    case 0xA001: Mmc3IrqWrite(0xC000, v); break;
    case 0xC001: Mmc3IrqWrite(0xC001, v); break;
    case 0xE000: Mmc3IrqWrite(0xE000, v); break;
    case 0xE001: Mmc3IrqWrite(0xE001, v); break;
  }
}
static void M114Outer(uint32_t, uint8_t v) {
  ex[0] = v;
  Mmc3ApplyPrg(mmc3_cmd);
}
static void M114Reset() {
  ex[0] = 0;
  cmd_in = 0;
  Mmc3ResetRegs();
}
static void M114Power() {
  ex[0] = 0;
  cmd_in = 0;
  Mmc3Power();
  BusSetWriter(0x8000, 0xFFFF, M114PortWrite);
  BusSetWriter(0x6000, 0x7FFF, M114Outer);
}
void Mmc3Ines114Init(CartInfo* info) {
  Mmc3Init(info, 256, 256, 0, 0);
  mmc3.PrgWrap = M114PrgWrap;
  info->power = M114Power;
  info->reset = M114Reset;
  RegisterExpr(1);
  AddExState(&cmd_in, 1, 0, "CMDIN");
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
void Mmc3Ines182Init(CartInfo* info) {
  Mmc3Init(info, 256, 256, 0, 0);
  info->power = M182Power;
}

// ---- 115: outer registers at $6000 (PRG) and $6001 (CHR A18) --------------
// $6000 bit 7 overrides PRG with 16 KiB bank bits 0-3 at both halves, or
// with bit 5 also set the 32 KiB bank bits 1-3.

static void M115PrgWrap(uint32_t a, uint32_t v) {
  CartMapPrg8(a, v);
  if (ex[0] & 0x80) {
    if (ex[0] & 0x20) {
      CartMapPrg32(0x8000, (ex[0] & 0x0F) >> 1);
    } else {
      CartMapPrg16(0x8000, ex[0] & 0x0F);
      CartMapPrg16(0xC000, ex[0] & 0x0F);
    }
  }
}
static void M115ChrWrap(uint32_t a, uint32_t v) { CartMapChr1(a, v | ((ex[1] & 1u) << 8)); }
static void M115Write(uint32_t a, uint8_t v) {
  ex[a & 1] = v;
  ApplyBoth();
}
static void M115Power() {
  ex[0] = ex[1] = 0;
  Mmc3Power();
  BusSetWriter(0x6000, 0x7FFF, M115Write);
}
void Mmc3Ines115Init(CartInfo* info) {
  Mmc3Init(info, 512, 512, 0, 0);
  mmc3.PrgWrap = M115PrgWrap;
  mmc3.ChrWrap = M115ChrWrap;
  info->power = M115Power;
  RegisterExpr(2);
}

// ---- VRC2-style register file shared by the hybrids 116 and 219 -----------
// PRG 8 KiB banks at $8000 and $A000 (the last two fixed), mirroring at
// $9000, CHR 1 KiB banks written a nibble at a time at $B000-$E003.

struct Vrc2Regs {
  uint8_t prg[2];
  uint8_t chr[8];
  uint8_t mirror;
};

static void Vrc2Write(Vrc2Regs* r, uint32_t a, uint8_t v) {
  switch (a & 0xF000) {
    case 0x8000: r->prg[0] = v & 0x1F; return;
    case 0xA000: r->prg[1] = v & 0x1F; return;
    case 0x9000: r->mirror = v & 1; return;
    default: break;
  }
  if (a < 0xB000) return;
  int slot = static_cast<int>(((a - 0xB000) >> 11) & 6) | static_cast<int>((a >> 1) & 1);
  if (a & 1) r->chr[slot] = static_cast<uint8_t>((r->chr[slot] & 0x0F) | ((v & 0x0F) << 4));
  else r->chr[slot] = static_cast<uint8_t>((r->chr[slot] & 0xF0) | (v & 0x0F));
}

static void Vrc2ApplyPrg(const Vrc2Regs* r) {
  CartMapPrg8(0x8000, r->prg[0]);
  CartMapPrg8(0xA000, r->prg[1]);
  CartMapPrg8(0xC000, 254);
  CartMapPrg8(0xE000, 255);
}

// ---- 116: a board that acts as an MMC3, a VRC2 or an MMC1 ------------------
// The mode register at $4100 (any address with A8 and A14 set below $6000):
// bits 0-1 choose VRC2 (0), MMC3 (1) or MMC1 (2, 3); bit 2 is CHR A18 in
// every mode. The three register files are kept apart and survive switches.

static uint8_t m116_mode;
static Vrc2Regs m116_vrc2;
static uint8_t m116_mmc1[4];
static uint8_t m116_mmc1_shift, m116_mmc1_count;

static uint32_t M116ChrHigh() { return (m116_mode & 4u) << 6; }

static void M116Apply() {
  int mode = m116_mode & 3;
  if (mode == 1) {
    mmc3.MirrorWrap(mmc3.mirror_reg);
    ApplyBoth();
  } else if (mode == 0) {
    Vrc2ApplyPrg(&m116_vrc2);
    for (int i = 0; i < 8; i++) CartMapChr1(static_cast<uint32_t>(i) * 0x400, m116_vrc2.chr[i] | M116ChrHigh());
    CartSetMirroring(m116_vrc2.mirror ? 0 : 1);
  } else {
    static const int mirroring[4] = {2, 3, 1, 0};
    CartSetMirroring(mirroring[m116_mmc1[0] & 3]);
    uint32_t high4 = M116ChrHigh() >> 2;   // in 4 KiB units
    if (m116_mmc1[0] & 0x10) {
      CartMapChr4(0x0000, m116_mmc1[1] | high4);
      CartMapChr4(0x1000, m116_mmc1[2] | high4);
    } else {
      CartMapChr8((m116_mmc1[1] >> 1) | (high4 >> 1));
    }
    uint32_t p = m116_mmc1[3] & 0x0F;
    switch ((m116_mmc1[0] >> 2) & 3) {
      case 2: CartMapPrg16(0x8000, 0); CartMapPrg16(0xC000, p); break;
      case 3: CartMapPrg16(0x8000, p); CartMapPrg16(0xC000, 0x0F); break;
      default: CartMapPrg32(0x8000, p >> 1); break;
    }
  }
}

static void M116ChrWrap(uint32_t a, uint32_t v) { CartMapChr1(a, v | M116ChrHigh()); }

static void M116Mmc1Write(uint32_t a, uint8_t v) {
  if (v & 0x80) {
    m116_mmc1_shift = m116_mmc1_count = 0;
    m116_mmc1[0] |= 0x0C;
  } else {
    m116_mmc1_shift |= static_cast<uint8_t>((v & 1) << m116_mmc1_count);
    if (++m116_mmc1_count < 5) return;
    m116_mmc1[(a >> 13) & 3] = m116_mmc1_shift;
    m116_mmc1_shift = m116_mmc1_count = 0;
  }
  M116Apply();
}

static void M116PortWrite(uint32_t a, uint8_t v) {
  switch (m116_mode & 3) {
    case 0:
      Vrc2Write(&m116_vrc2, a, v);
      M116Apply();
      break;
    case 1:
      if (a < 0xC000) Mmc3BankWrite(a, v);
      else Mmc3IrqWrite(a, v);
      break;
    default: M116Mmc1Write(a, v); break;
  }
}

static void M116ModeWrite(uint32_t a, uint8_t v) {
  if ((a & 0x4100) != 0x4100) return;
  m116_mode = v;
  M116Apply();
}

static void M116Clear() {
  m116_mode = 1;
  m116_vrc2 = Vrc2Regs{{0, 1}, {0, 1, 2, 3, 4, 5, 6, 7}, 0};
  m116_mmc1[0] = 0x0C;
  m116_mmc1[1] = m116_mmc1[2] = m116_mmc1[3] = 0;
  m116_mmc1_shift = m116_mmc1_count = 0;
}
static void M116Reset() {
  M116Clear();
  Mmc3ResetRegs();
  M116Apply();
}
static void M116Power() {
  M116Clear();
  Mmc3Power();
  BusSetWriter(0x8000, 0xFFFF, M116PortWrite);
  BusSetWriter(0x4020, 0x5FFF, M116ModeWrite);
  M116Apply();
}
static void M116Restore(int) { M116Apply(); }
void Mmc3Ines116Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 0, 0);
  mmc3.ChrWrap = M116ChrWrap;
  info->power = M116Power;
  info->reset = M116Reset;
  state_restore_hook = M116Restore;
  AddExState(&m116_mode, 1, 0, "MODE");
  AddExState(&m116_vrc2, sizeof(m116_vrc2), 0, "VRC2");
  AddExState(m116_mmc1, 4, 0, "MMC1");
  AddExState(&m116_mmc1_shift, 1, 0, "M1SH");
  AddExState(&m116_mmc1_count, 1, 0, "M1CN");
}

// ---- 119 / TQROM: CHR bank bit 6 selects 8 KiB of CHR RAM ------------------

static void TqromChrWrap(uint32_t a, uint32_t v) {
  if (v & 0x40) CartMapChr1(kMmc3ChrRamChip, a, v & 7);
  else CartMapChr1(a, v & 0x3F);
}
void Mmc3Ines119Init(CartInfo* info) {
  Mmc3Init(info, 512, 64, 0, 0);
  Mmc3AllocChrRam(8192);
  mmc3.ChrWrap = TqromChrWrap;
}

// ---- 165: MMC3 with MMC2-style CHR latches and 4 KiB of CHR RAM ------------
// Each pattern table shows one of two 4 KiB banks, switched when the PPU
// fetches tile $FD or $FE of that table: R0/R1 for $0000, R2/R4 for $1000.
// Bank number 0 selects the CHR RAM. ex[0], ex[1] are the two latches.

static void M165Half(uint32_t address, uint8_t reg, bool direct) {
  bool ram = reg == 0;
  int chip = ram ? kMmc3ChrRamChip : 0;
  uint32_t bank = ram ? 0 : (reg >> 2);
  if (direct) MapChrDirect(chip, address, 4, bank * 4096);
  else CartMapChr4(chip, address, bank);
}
static void M165Map(bool direct) {
  M165Half(0x0000, ex[0] ? mmc3_regs[1] : mmc3_regs[0], direct);
  M165Half(0x1000, ex[1] ? mmc3_regs[4] : mmc3_regs[2], direct);
}
static void M165ChrWrap(uint32_t, uint32_t) { M165Map(false); }
static void M165AddressHook(uint32_t address) {
  Mmc3A12Watch(address);
  uint32_t tile = address & 0x1FF0;
  int half;
  uint8_t value;
  switch (tile) {
    case 0x0FD0: half = 0; value = 0; break;
    case 0x0FE0: half = 0; value = 1; break;
    case 0x1FD0: half = 1; value = 0; break;
    case 0x1FE0: half = 1; value = 1; break;
    default: return;
  }
  if (ex[half] == value) return;
  ex[half] = value;
  M165Map(true);
}
static void M165Power() {
  ex[0] = ex[1] = 0;
  Mmc3Power();
}
void Mmc3Ines165Init(CartInfo* info) {
  Mmc3Init(info, 512, 128, 8, info->battery);
  Mmc3AllocChrRam(4096);
  mmc3.ChrWrap = M165ChrWrap;
  info->power = M165Power;
  PpuAddressHook = M165AddressHook;
  RegisterExpr(2);
}

// ---- 187: PRG override at $5000 and a security latch -----------------------
// $5000 bit 7 maps bank bits 0-4 as 16 KiB at both halves, or as 32 KiB
// (bit 5; bit 6 halves the number again). CHR banks of the table at
// $1000 xor inversion gain A18. $5001 selects what reads of $5000-$5FFF see.

static void M187PrgWrap(uint32_t a, uint32_t v) {
  if (ex[0] & 0x80) {
    uint32_t bank = ex[0] & 0x1F;
    if (ex[0] & 0x20) {
      CartMapPrg32(0x8000, (ex[0] & 0x40) ? bank >> 2 : bank >> 1);
    } else {
      CartMapPrg16(0x8000, bank);
      CartMapPrg16(0xC000, bank);
    }
  } else {
    CartMapPrg8(a, v & 0x3F);
  }
}
static void M187ChrWrap(uint32_t a, uint32_t v) {
  if ((a & 0x1000) == ((mmc3_cmd & 0x80u) << 5)) CartMapChr1(a, v | 0x100);
  else CartMapChr1(a, v);
}
static void M187Write(uint32_t a, uint8_t v) {
  if ((a & 0xF001) == 0x5000) {
    ex[0] = v;
    Mmc3ApplyPrg(mmc3_cmd);
  } else if ((a & 0xF001) == 0x5001) {
    ex[1] = v;
  }
}
static uint8_t M187Read(uint32_t) {
  static const uint8_t security[4] = {0x83, 0x83, 0x42, 0x00};
  return security[ex[1] & 3];
}
static void M187Power() {
  ex[0] = ex[1] = 0;
  Mmc3Power();
  BusSetWriter(0x5000, 0x5FFF, M187Write);
  BusSetReader(0x5000, 0x5FFF, M187Read);
}
void Mmc3Ines187Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 8, 0);
  mmc3.PrgWrap = M187PrgWrap;
  mmc3.ChrWrap = M187ChrWrap;
  info->power = M187Power;
  RegisterExpr(2);
}

// ---- 189: 32 KiB PRG from a register at $4120-$7FFF (both nibbles OR-ed) ---

static void M189PrgWrap(uint32_t, uint32_t) { CartMapPrg32(0x8000, (ex[0] | (ex[0] >> 4)) & 7); }
static void M189Write(uint32_t a, uint8_t v) {
  if (a < 0x4120) return;
  ex[0] = v;
  Mmc3ApplyPrg(mmc3_cmd);
}
static void M189Power() {
  ex[0] = 0;
  Mmc3Power();
  BusSetWriter(0x4120, 0x7FFF, M189Write);
}
void Mmc3Ines189Init(CartInfo* info) {
  Mmc3Init(info, 256, 256, 0, 0);
  mmc3.PrgWrap = M189PrgWrap;
  info->power = M189Power;
  RegisterExpr(1);
}

// ---- 198: 640 KiB PRG (banks from $50 fold back) and 4 KiB more RAM at $5000 --

static uint8_t* m198_ram;
static void M198PrgWrap(uint32_t a, uint32_t v) { CartMapPrg8(a, v >= 0x50 ? v & 0x4F : v); }
static uint8_t M198RamRead(uint32_t a) { return m198_ram[a & 0xFFF]; }
static void M198RamWrite(uint32_t a, uint8_t v) { m198_ram[a & 0xFFF] = v; }
static void M198Power() {
  Mmc3Power();
  if (!mmc3.wram_battery) memset(m198_ram, 0, 4096);
  BusSetReader(0x5000, 0x5FFF, M198RamRead);
  BusSetWriter(0x5000, 0x5FFF, M198RamWrite);
}
static void M198Close() {
  free(m198_ram);
  m198_ram = nullptr;
  Mmc3Close();
}
void Mmc3Ines198Init(CartInfo* info) {
  Mmc3Init(info, 1024, 256, 8, info->battery);
  m198_ram = BoardAlloc(4096);
  AddExState(m198_ram, 4096, 0, "WRA2");
  if (info->battery) {
    info->save_area[1] = m198_ram;
    info->save_size[1] = 4096;
  }
  mmc3.PrgWrap = M198PrgWrap;
  info->power = M198Power;
  info->close = M198Close;
}

// ---- 199: extended MMC3 with 8 KiB CHR RAM (banks 0-7) ---------------------
// Commands 8-11 write ex[0..3]: the 8 KiB PRG banks at $C000 and $E000 and
// separate 1 KiB CHR banks for $0400 and $0C00. $A000 bits 0-1 choose
// vertical, horizontal, one-screen A or B.

static void M199PrgWrap(uint32_t a, uint32_t v) {
  CartMapPrg8(a, v);
  CartMapPrg8(0xC000, ex[0]);
  CartMapPrg8(0xE000, ex[1]);
}
static void M199Chr(uint32_t a, uint32_t v) {
  CartMapChr1(v < 8 ? kMmc3ChrRamChip : 0, a, v);
}
static void M199ChrWrap(uint32_t a, uint32_t v) {
  M199Chr(a, v);
  M199Chr(0x0000, mmc3_regs[0]);
  M199Chr(0x0400, ex[2]);
  M199Chr(0x0800, mmc3_regs[1]);
  M199Chr(0x0C00, ex[3]);
}
static void M199MirrorWrap(uint8_t v) {
  static const int modes[4] = {1, 0, 2, 3};
  mmc3.mirror_reg = v;
  CartSetMirroring(modes[v & 3]);
}
static void M199BankWrite(uint32_t a, uint8_t v) {
  if ((a & 0xE001) == 0x8001 && (mmc3_cmd & 8)) {
    ex[mmc3_cmd & 3] = v;
    ApplyBoth();
    return;
  }
  Mmc3BankWrite(a, v);
}
static void M199Power() {
  ex[0] = 0xFE;
  ex[1] = 0xFF;
  ex[2] = 1;
  ex[3] = 3;
  Mmc3Power();
  BusSetWriter(0x8000, 0xBFFF, M199BankWrite);
}
void Mmc3Ines199Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 8, info->battery);
  Mmc3AllocChrRam(8192);
  mmc3.PrgWrap = M199PrgWrap;
  mmc3.ChrWrap = M199ChrWrap;
  mmc3.MirrorWrap = M199MirrorWrap;
  info->power = M199Power;
  RegisterExpr(4);
}

// ---- 205: four-block multicart, block at $6000-$7FFF bits 0-1 -------------
// Blocks 0 and 1 are 256 KiB of PRG, 2 and 3 are 128 KiB; CHR likewise.

static void M205PrgWrap(uint32_t a, uint32_t v) {
  uint32_t mask = (ex[0] & 2) ? 0x0F : 0x1F;
  CartMapPrg8(a, (v & mask) | (static_cast<uint32_t>(ex[0]) << 4));
}
static void M205ChrWrap(uint32_t a, uint32_t v) {
  uint32_t mask = (ex[0] & 2) ? 0x7F : 0xFF;
  CartMapChr1(a, (v & mask) | (static_cast<uint32_t>(ex[0]) << 7));
}
static void M205Write(uint32_t a, uint8_t v) {
  ex[0] = v & 3;
  ApplyBoth();
  WramWrite(a, v);
}
static void M205Reset() {
  ex[0] = 0;
  Mmc3ResetRegs();
}
static void M205Power() {
  ex[0] = 0;
  Mmc3Power();
  TakeOverWramWrites(M205Write);
}
void Mmc3Ines205Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 8, 0);
  mmc3.PrgWrap = M205PrgWrap;
  mmc3.ChrWrap = M205ChrWrap;
  info->power = M205Power;
  info->reset = M205Reset;
  RegisterExpr(1);
}

// ---- 208: 32 KiB PRG register at $4800 and a four-byte security latch ------
// ex[4]: the key written to $5000-$57FF; ex[0..3]: the latch at $5800-$5FFF,
// stored as written and read back; ex[5]: the PRG register.

static void M208PrgWrap(uint32_t, uint32_t) { CartMapPrg32(0x8000, ex[5]); }
static void M208Write(uint32_t a, uint8_t v) {
  if (a >= 0x5800) {
    ex[a & 3] = v;
  } else if (a >= 0x5000) {
    ex[4] = v;
  } else if (a >= 0x4800) {
    ex[5] = static_cast<uint8_t>((v & 1) | ((v >> 3) & 2));
    Mmc3ApplyPrg(mmc3_cmd);
  }
}
static uint8_t M208Read(uint32_t a) { return ex[a & 3]; }
static void M208Power() {
  memset(ex, 0, 6);
  ex[5] = 3;
  Mmc3Power();
  BusSetWriter(0x4800, 0x5FFF, M208Write);
  BusSetReader(0x5800, 0x5FFF, M208Read);
}
void Mmc3Ines208Init(CartInfo* info) {
  Mmc3Init(info, 128, 256, 0, 0);
  mmc3.PrgWrap = M208PrgWrap;
  info->power = M208Power;
  RegisterExpr(6);
}

// ---- 215 / 8237: outer registers at $5000/$5001, port scrambling at $5007 --
// ex[0] ($5000): bit 7 PRG override (bits 0-3 as 16 KiB, bit 5 as 32 KiB),
// bit 6 selects the 128 KiB block layout. ex[1] ($5001): outer PRG and CHR
// bits. ex[2] ($5007): which wiring of the port addresses and command
// numbers the game uses.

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
    cmd_in = 1;
  } else if (index == 1) {
    if (mode && !cmd_in) return;
    cmd_in = 0;
  }
  if (port < 0xC000) Mmc3BankWrite(port, v);
  else Mmc3IrqWrite(port, v);
}
static void M215Outer(uint32_t a, uint8_t v) {
  switch (a & 7) {
    case 0: ex[0] = v; break;
    case 1: ex[1] = v; break;
    case 7: ex[2] = v; return;
    default: return;
  }
  ApplyBoth();
}
static void M215Power() {
  ex[0] = 0;
  ex[1] = 3;
  ex[2] = 0;
  cmd_in = 0;
  Mmc3Power();
  BusSetWriter(0x5000, 0x5FFF, M215Outer);
  BusSetWriter(0x8000, 0xFFFF, M215PortWrite);
}
void Mmc3Ines215Init(CartInfo* info) {
  Mmc3Init(info, 256, 256, 0, 0);
  mmc3.PrgWrap = M215PrgWrap;
  mmc3.ChrWrap = M215ChrWrap;
  info->power = M215Power;
  RegisterExpr(3);
  AddExState(&cmd_in, 1, 0, "CMDIN");
}

// ---- 217: multicart with outer registers and an optional port scramble -----
// ex[0] ($5000): bit 7 maps 32 KiB bank bits 0-3; ex[1] ($5001): outer PRG
// and CHR bits, bit 3 doubles the block to 256 KiB; ex[2] ($5007): non-zero
// turns on the scrambled wiring.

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
      if (cmd_in) Mmc3BankWrite(0x8001, v);
      cmd_in = 0;
      break;
    case 0xA000:
      Mmc3BankWrite(0x8000, static_cast<uint8_t>((v & 0xC0) | m217_command_perm[v & 7]));
      cmd_in = 1;
      break;
    case 0xA001: Mmc3BankWrite(0xA001, v); break;
    case 0xC000: Mmc3BankWrite(0xA000, v); break;
    case 0xC001: Mmc3IrqWrite(0xC001, v); break;
    case 0xE000: Mmc3IrqWrite(0xE000, v); break;
    case 0xE001: Mmc3IrqWrite(0xE001, v); break;
  }
}
static void M217Outer(uint32_t a, uint8_t v) {
  switch (a & 0xF007) {
    case 0x5000: ex[0] = v; break;
    case 0x5001: ex[1] = v; break;
    case 0x5007: ex[2] = v; return;
    default: return;
  }
  ApplyBoth();
}
static void M217Power() {
  ex[0] = 0;
  ex[1] = 0xFF;
  ex[2] = 3;
  cmd_in = 0;
  Mmc3Power();
  BusSetWriter(0x5000, 0x5FFF, M217Outer);
  BusSetWriter(0x8000, 0xFFFF, M217PortWrite);
}
void Mmc3Ines217Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 0, 0);
  mmc3.PrgWrap = M217PrgWrap;
  mmc3.ChrWrap = M217ChrWrap;
  info->power = M217Power;
  RegisterExpr(3);
  AddExState(&cmd_in, 1, 0, "CMDIN");
}

// ---- 218: no CHR memory at all; the console's name-table RAM holds the tiles --
// The header's arrangement says which PPU address line drives the RAM's A10:
// A11 (horizontal), A10 (vertical), A12 or A13 (the two one-screen
// wirings). Pattern and name-table accesses both go through that line.

static int m218_line;   // 10, 11, 12 or 13

static void M218Power() {
  CartMapPrg32(0x8000, 0);
  BusSetReader(0x8000, 0xFFFF, CartRead);
  for (uint32_t i = 0; i < 8; i++) {
    uint32_t address = i * 0x400;
    uint32_t page = (m218_line == 13) ? 0 : (address >> m218_line) & 1;
    chr_pages_active[i] = nt_ram + page * 0x400 - address;
  }
  chr_page_is_ram = 0xFF;
  for (int slot = 0; slot < 4; slot++) {
    uint32_t address = 0x2000 + static_cast<uint32_t>(slot) * 0x400;
    CartSetNameTable(nt_ram + ((address >> m218_line) & 1) * 0x400, true, slot);
  }
}
void Mmc3Ines218Init(CartInfo* info) {
  if (info->mirroring == 2) m218_line = (ines_header[6] & 1) ? 13 : 12;
  else m218_line = info->mirroring ? 10 : 11;
  info->power = M218Power;
}

// ---- 219 / SL1632: an MMC3 that can switch to VRC2-style registers --------
// The mode register at $A131: bit 1 set = MMC3 ports, clear = VRC2 ports;
// bits 3, 5 and 7 give CHR A18 to slots 0-3, 4-5 and 6-7.

static Vrc2Regs m219_vrc2;
static uint8_t m219_mode;

static uint32_t M219ChrHigh(uint32_t a) {
  if (a < 0x1000) return (m219_mode & 0x08u) << 5;
  if (a < 0x1800) return (m219_mode & 0x20u) << 3;
  return (m219_mode & 0x80u) << 1;
}
static void M219ChrWrap(uint32_t a, uint32_t v) { CartMapChr1(a, v | M219ChrHigh(a)); }
static void M219Apply() {
  if (m219_mode & 2) {
    mmc3.MirrorWrap(mmc3.mirror_reg);
    ApplyBoth();
    return;
  }
  Vrc2ApplyPrg(&m219_vrc2);
  for (uint32_t i = 0; i < 8; i++) CartMapChr1(i * 0x400, m219_vrc2.chr[i] | M219ChrHigh(i * 0x400));
  CartSetMirroring(m219_vrc2.mirror ? 0 : 1);
}
static void M219PortWrite(uint32_t a, uint8_t v) {
  if (a == 0xA131) {
    m219_mode = v;
    M219Apply();
    return;
  }
  if (m219_mode & 2) {
    if (a < 0xC000) Mmc3BankWrite(a, v);
    else Mmc3IrqWrite(a, v);
  } else {
    Vrc2Write(&m219_vrc2, a, v);
    M219Apply();
  }
}
static void M219Power() {
  m219_mode = 2;
  m219_vrc2 = Vrc2Regs{{0, 1}, {0, 1, 2, 3, 4, 5, 6, 7}, 0};
  Mmc3Power();
  BusSetWriter(0x8000, 0xFFFF, M219PortWrite);
}
static void M219Restore(int) { M219Apply(); }
void Mmc3Ines219Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 8, 0);
  mmc3.ChrWrap = M219ChrWrap;
  info->power = M219Power;
  state_restore_hook = M219Restore;
  AddExState(&m219_mode, 1, 0, "MODE");
  AddExState(&m219_vrc2, sizeof(m219_vrc2), 0, "VRC2");
}

// ---- 221 / FK23C: multicart controller with registers at $5010-$5013 -------
// ex[0]: bits 0-2 PRG layout (0-2 MMC3 in 512/256/128 KiB, 3 NROM-128,
// 4 NROM-256), bit 6 CHR in 8 KiB units from ex[2]; ex[1]: PRG outer bank
// (16 KiB units); ex[2]: CHR outer bank (8 KiB units).

static void M221PrgWrap(uint32_t a, uint32_t v) {
  uint32_t layout = ex[0] & 7;
  uint32_t outer = ex[1];
  if (layout == 4) {
    CartMapPrg32(0x8000, outer >> 1);
  } else if (layout == 3) {
    CartMapPrg16(0x8000, outer);
    CartMapPrg16(0xC000, outer);
  } else {
    uint32_t mask = 0x3Fu >> (layout > 2 ? 2 : layout);
    CartMapPrg8(a, (v & mask) | ((outer << 1) & ~mask));
  }
}
static void M221ChrWrap(uint32_t a, uint32_t v) {
  if (mmc3.loader_chr_ram) return;
  if (ex[0] & 0x40) CartMapChr8(ex[2]);
  else CartMapChr1(a, v | (static_cast<uint32_t>(ex[2]) << 3));
}
static void M221Outer(uint32_t a, uint8_t v) {
  if (!(a & 0x10)) return;
  ex[a & 3] = v;
  ApplyBoth();
}
static void M221Clear() { memset(ex, 0, 4); }
static void M221Power() {
  M221Clear();
  Mmc3Power();
  BusSetWriter(0x5000, 0x5FFF, M221Outer);
}
static void M221Reset() {
  M221Clear();
  Mmc3ResetRegs();
}
void Mmc3Ines221Init(CartInfo* info) {
  Mmc3Init(info, 1024, 1024, 8, info->battery);
  mmc3.PrgWrap = M221PrgWrap;
  mmc3.ChrWrap = M221ChrWrap;
  info->power = M221Power;
  info->reset = M221Reset;
  RegisterExpr(4);
}

// ---- 245: CHR RAM board where bit 1 of R0 is PRG A19 ------------------------

static void M245PrgWrap(uint32_t a, uint32_t v) { CartMapPrg8(a, (v & 0x3F) | (ex[0] & 0x40u)); }
// The usual 8 KiB of CHR RAM is banked like ROM (its 1 KiB mask keeps bits 0-2).
static void M245ChrWrap(uint32_t a, uint32_t v) { CartMapChr1(a, v); }
static void M245BankWrite(uint32_t a, uint8_t v) {
  Mmc3BankWrite(a, v);
  if ((a & 0xE001) == 0x8001 && (mmc3_cmd & 7) == 0) {
    ex[0] = static_cast<uint8_t>((v & 2) << 5);
    Mmc3ApplyPrg(mmc3_cmd);
  }
}
static void M245Power() {
  ex[0] = 0;
  Mmc3Power();
  BusSetWriter(0x8000, 0xBFFF, M245BankWrite);
}
void Mmc3Ines245Init(CartInfo* info) {
  Mmc3Init(info, 512, 8, 8, info->battery);
  mmc3.PrgWrap = M245PrgWrap;
  mmc3.ChrWrap = M245ChrWrap;
  info->power = M245Power;
  RegisterExpr(1);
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
  ApplyBoth();
}
static void M249Power() {
  ex[0] = 0;
  Mmc3Power();
  BusSetWriter(0x5000, 0x5000, M249Write);
}
void Mmc3Ines249Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 8, info->battery);
  mmc3.PrgWrap = M249PrgWrap;
  mmc3.ChrWrap = M249ChrWrap;
  info->power = M249Power;
  RegisterExpr(1);
}

// ---- 254: work RAM reads are XOR-ed with the $A001 value until $8000 is written --

static uint8_t M254WramRead(uint32_t a) {
  uint8_t v = mmc3.wram[a - 0x6000];
  return ex[0] ? v : static_cast<uint8_t>(v ^ ex[1]);
}
static void M254BankWrite(uint32_t a, uint8_t v) {
  switch (a & 0xE001) {
    case 0x8000: ex[0] = 0xFF; break;
    case 0xA001: ex[1] = v; break;
  }
  Mmc3BankWrite(a, v);
}
static void M254Power() {
  ex[0] = ex[1] = 0;
  Mmc3Power();
  BusSetWriter(0x8000, 0xBFFF, M254BankWrite);
  BusSetReader(0x6000, 0x7FFF, M254WramRead);
}
void Mmc3Ines254Init(CartInfo* info) {
  Mmc3Init(info, 128, 128, 8, info->battery);
  info->power = M254Power;
  RegisterExpr(2);
}

// ---- UNIF-only boards ------------------------------------------------------

// H2288: PRG override from $5800 and a permuted command register.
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
  Mmc3ApplyPrg(mmc3_cmd);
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
  Mmc3Init(info, 256, 256, 0, 0);
  mmc3.PrgWrap = H2288PrgWrap;
  info->power = H2288Power;
  RegisterExpr(2);
}

// KOF97: data bits and port addresses are wired in a different order.
static void Kof97PortWrite(uint32_t a, uint8_t v) {
  v = static_cast<uint8_t>((v & 0xD8) | ((v & 0x20) >> 4) | ((v & 4) << 3) | ((v & 2) >> 1) | ((v & 1) << 2));
  if (a == 0x9000) a = 0x8001;
  else if (a == 0xD000) a = 0xC001;
  else if (a == 0xF000) a = 0xE001;
  if (a < 0xC000) Mmc3BankWrite(a, v);
  else Mmc3IrqWrite(a, v);
}
static void Kof97Power() {
  Mmc3Power();
  BusSetWriter(0x8000, 0xFFFF, Kof97PortWrite);
}
void Mmc3Kof97Init(CartInfo* info) {
  Mmc3Init(info, 128, 256, 0, 0);
  info->power = Kof97Power;
}

// SHERO: $4100 gives each CHR quarter its own A18 bit; bit 6 switches the
// pattern tables to 8 KiB of CHR RAM.
static void SheroChrWrap(uint32_t a, uint32_t v) {
  if (ex[0] & 0x40) {
    CartMapChr8(kMmc3ChrRamChip, 0);
    return;
  }
  uint32_t high;
  if (a < 0x800) high = (ex[0] & 8u) << 5;
  else if (a < 0x1000) high = (ex[0] & 4u) << 6;
  else if (a < 0x1800) high = (ex[0] & 1u) << 8;
  else high = (ex[0] & 2u) << 7;
  CartMapChr1(a, v | high);
}
static void SheroWrite(uint32_t a, uint8_t v) {
  if ((a & 0xFF00) != 0x4100) return;
  ex[0] = v;
  Mmc3ApplyChr(mmc3_cmd);
}
static void SheroPower() {
  ex[0] = 0;
  Mmc3Power();
  BusSetWriter(0x4100, 0x4FFF, SheroWrite);
}
void Mmc3SheroInit(CartInfo* info) {
  Mmc3Init(info, 256, 512, 0, 0);
  Mmc3AllocChrRam(8192);
  mmc3.ChrWrap = SheroChrWrap;
  info->power = SheroPower;
  RegisterExpr(1);
}

// 603-5052: a two-bit security latch at $4020-$7FFF read back through a table.
static void M6035052Write(uint32_t, uint8_t v) {
  static const uint8_t table[4] = {0x00, 0x02, 0x02, 0x03};
  ex[0] = table[v & 3];
}
static uint8_t M6035052Read(uint32_t) { return ex[0]; }
static void M6035052Power() {
  ex[0] = 0;
  Mmc3Power();
  BusSetWriter(0x4020, 0x7FFF, M6035052Write);
  BusSetReader(0x4020, 0x7FFF, M6035052Read);
}
void Mmc36035052Init(CartInfo* info) {
  Mmc3Init(info, 128, 256, 0, 0);
  info->power = M6035052Power;
  RegisterExpr(1);
}

// Super24in1SC03: $5FF0 layout (bits 0-2 PRG block size, bit 5 CHR RAM),
// $5FF1 PRG outer bank (16 KiB units), $5FF2 CHR outer bank (8 KiB units).
static void Sc03PrgWrap(uint32_t a, uint32_t v) {
  static const uint8_t masks[8] = {63, 31, 15, 1, 3, 0, 0, 0};
  CartMapPrg8(a, (static_cast<uint32_t>(ex[1]) << 1) | (v & masks[ex[0] & 7]));
}
static void Sc03ChrWrap(uint32_t a, uint32_t v) {
  if (ex[0] & 0x20) CartMapChr1(kMmc3ChrRamChip, a, v);
  else CartMapChr1(a, (static_cast<uint32_t>(ex[2]) << 3) | v);
}
static void Sc03Write(uint32_t a, uint8_t v) {
  if (a < 0x5FF0 || a > 0x5FF2) return;
  ex[a - 0x5FF0] = v;
  ApplyBoth();
}
static void Sc03Power() {
  ex[0] = 0x24;
  ex[1] = 0x9F;
  ex[2] = 0;
  Mmc3Power();
  BusSetWriter(0x5FF0, 0x5FF2, Sc03Write);
}
void Mmc3Super24in1Init(CartInfo* info) {
  Mmc3Init(info, 8192, 8192, 8, 0);
  Mmc3AllocChrRam(8192);
  mmc3.PrgWrap = Sc03PrgWrap;
  mmc3.ChrWrap = Sc03ChrWrap;
  info->power = Sc03Power;
  RegisterExpr(3);
}
