// MMC3 multicarts: outer-bank registers place the chip's banks inside a
// block of a larger image. Boards that differ only in their blocks and in
// how the block is chosen are BlockRow rows; the rest have their own code.
#include <cstdlib>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/mmc3/mmc3.h"
#include "core/cpu.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"

static uint8_t* const ex = mmc3.expregs;

// ---- 12: CHR A18 per pattern table from a register at $4020-$5FFF --------
// Bit 0 extends the banks of $0000-$0FFF, bit 4 those of $1000-$1FFF.

static void M12ChrWrap(uint32_t a, uint32_t v) {
  uint32_t high = (a & 0x1000) ? (ex[0] & 0x10) << 4 : (ex[0] & 1) << 8;
  CartMapChr1(a, v | high);
}
static void M12Write(uint32_t, uint8_t v) {
  ex[0] = v;
  Mmc3ApplyChr(mmc3.cmd);
}
static void M12Power() {
  ex[0] = ex[1] = 0;
  Mmc3Power();
  BusSetWriter(0x4020, 0x5FFF, M12Write);
}
void Mmc3Ines12Init(CartInfo* info) {
  Mmc3VariantInit(info,
                  {.wram_kib = 8, .battery = true, .chr = M12ChrWrap, .power = M12Power, .expr_size = 2});
}

// ---- Block multicarts: 37, 44, 47, 205 --------------------------------------
// One outer register holds a block number (its low three bits); each block
// gives the PRG and CHR banks a mask and a base:
//   PRG bank = (R AND prg_mask) OR prg_base, CHR bank = (R AND chr_mask) OR chr_base
// with R the chip's bank number. The boards differ only in those blocks and
// in how the register is written, so each is one BlockRow.

struct Block {
  uint8_t prg_mask, prg_base;
  uint16_t chr_mask, chr_base;
};

enum BlockPort : uint8_t {
  kBlockInRamSpace,   // a write to $6000-$7FFF, which reaches the work RAM too
  kBlockAtA001,       // the chip's $A001 write, which also does what it does on the chip
};

struct BlockRow {
  Block blocks[8];
  BlockPort port;
  uint8_t value_mask;        // what of the written value the register keeps ("EXPR" byte 0)
  bool needs_ram_writable;   // taken only while $A001 enables RAM writes (bit 7 set, bit 6 clear)
  bool reset_clears;         // a soft reset returns to block 0
  bool battery;              // the work RAM is a save area when the header says so
};

// 37: three games. Blocks 0-2 use the first 64 KiB of PRG, 3 the second,
// 4-6 the next 128 KiB, 7 the last 64 KiB; block bit 2 selects the CHR half.
static const BlockRow kBlocks37 = {
    {{0x07, 0x00, 0x7F, 0x00}, {0x07, 0x00, 0x7F, 0x00}, {0x07, 0x00, 0x7F, 0x00}, {0x07, 0x08, 0x7F, 0x00},
     {0x0F, 0x10, 0x7F, 0x80}, {0x0F, 0x10, 0x7F, 0x80}, {0x0F, 0x10, 0x7F, 0x80}, {0x07, 0x18, 0x7F, 0x80}},
    kBlockInRamSpace, 0xFF, true, true, true};
// 44: seven games. Blocks 0-5 are 128 KiB of PRG and CHR each; 6 and 7 the
// last 256 KiB.
static const BlockRow kBlocks44 = {
    {{0x0F, 0x00, 0x7F, 0x000}, {0x0F, 0x10, 0x7F, 0x080}, {0x0F, 0x20, 0x7F, 0x100}, {0x0F, 0x30, 0x7F, 0x180},
     {0x0F, 0x40, 0x7F, 0x200}, {0x0F, 0x50, 0x7F, 0x280}, {0x1F, 0x60, 0xFF, 0x300}, {0x1F, 0x60, 0xFF, 0x300}},
    kBlockAtA001, 0x07, false, false, true};
// 47: two games, bit 0 selects the 128 KiB half.
static const BlockRow kBlocks47 = {
    {{0x0F, 0x00, 0x7F, 0x00}, {0x0F, 0x10, 0x7F, 0x80}},
    kBlockInRamSpace, 0x01, true, false, false};
// 205: four blocks; 0 and 1 are 256 KiB of PRG, 2 and 3 are 128 KiB; CHR likewise.
static const BlockRow kBlocks205 = {
    {{0x1F, 0x00, 0xFF, 0x000}, {0x1F, 0x10, 0xFF, 0x080}, {0x0F, 0x20, 0x7F, 0x100}, {0x0F, 0x30, 0x7F, 0x180}},
    kBlockInRamSpace, 0x03, false, true, false};

static struct {
  const BlockRow* row;   // the current board's row
} block_board;

static const Block& CurrentBlock() { return block_board.row->blocks[ex[0] & 7]; }

static void BlockPrgWrap(uint32_t a, uint32_t v) {
  const Block& b = CurrentBlock();
  CartMapPrg8(a, (v & b.prg_mask) | b.prg_base);
}
static void BlockChrWrap(uint32_t a, uint32_t v) {
  const Block& b = CurrentBlock();
  CartMapChr1(a, (v & b.chr_mask) | b.chr_base);
}
static bool RamSpaceWritable() { return (mmc3.wram_reg & 0xC0) == 0x80; }

static void BlockSet(uint8_t v) {
  ex[0] = v & block_board.row->value_mask;
  Mmc3ApplyBoth();
}
static void BlockRamSpaceWrite(uint32_t a, uint8_t v) {
  if (block_board.row->needs_ram_writable && !RamSpaceWritable()) return;
  BlockSet(v);
  Mmc3WramWriteThrough(a, v);
}
static void BlockA001Write(uint32_t a, uint8_t v) {
  if ((a & 0xE001) == 0xA001) BlockSet(v);
  Mmc3BankWrite(a, v);
}
static void BlockReset() {
  if (block_board.row->reset_clears) ex[0] = 0;
  Mmc3ResetRegs();
}
static void BlockPower() {
  ex[0] = 0;
  Mmc3Power();
  if (block_board.row->port == kBlockAtA001) BusSetWriter(0xA000, 0xBFFF, BlockA001Write);
  else Mmc3TakeOverWramWrites(BlockRamSpaceWrite);
}
static void BlockInit(CartInfo* info, const BlockRow* row) {
  Mmc3Init(info, 512, 256, 8, row->battery ? info->battery : 0);
  block_board.row = row;
  mmc3.PrgWrap = BlockPrgWrap;
  mmc3.ChrWrap = BlockChrWrap;
  info->power = BlockPower;
  info->reset = BlockReset;
  Mmc3RegisterExpr(1);
}
void Mmc3Ines37Init(CartInfo* info) { BlockInit(info, &kBlocks37); }
void Mmc3Ines44Init(CartInfo* info) { BlockInit(info, &kBlocks44); }
void Mmc3Ines47Init(CartInfo* info) { BlockInit(info, &kBlocks47); }
void Mmc3Ines205Init(CartInfo* info) { BlockInit(info, &kBlocks205); }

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
    Mmc3WramWriteThrough(a, v);
    return;
  }
  ex[ex[4] & 3] = v;
  ex[4] = (ex[4] + 1) & 3;
  Mmc3ApplyBoth();
}
static void M45Clear() { memset(ex, 0, 5); }
static void M45Reset() {
  M45Clear();
  Mmc3ResetRegs();
}
static void M45Power() {
  M45Clear();
  Mmc3Power();
  Mmc3TakeOverWramWrites(M45Write);
}
void Mmc3Ines45Init(CartInfo* info) {
  Mmc3VariantInit(info, {.wram_kib = 8,
                         .battery = true,
                         .prg = M45PrgWrap,
                         .chr = M45ChrWrap,
                         .power = M45Power,
                         .reset = M45Reset,
                         .expr_size = 5});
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
  Mmc3ApplyBoth();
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
  Mmc3VariantInit(
      info, {.prg = M49PrgWrap, .chr = M49ChrWrap, .power = M49Power, .reset = M49Reset, .expr_size = 1});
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
    Mmc3WramWriteThrough(a, v);
    return;
  }
  ex[0] = v;
  ex[1] = v & 0x80;
  Mmc3ApplyBoth();
}
static void M52Reset() {
  ex[0] = ex[1] = 0;
  Mmc3ResetRegs();
}
static void M52Power() {
  ex[0] = ex[1] = 0;
  Mmc3Power();
  Mmc3TakeOverWramWrites(M52Write);
}
void Mmc3Ines52Init(CartInfo* info) {
  Mmc3VariantInit(info, {.wram_kib = 8,
                         .battery = true,
                         .prg = M52PrgWrap,
                         .chr = M52ChrWrap,
                         .power = M52Power,
                         .reset = M52Reset,
                         .expr_size = 2});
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
  Mmc3ApplyBoth();
}
static void M115Power() {
  ex[0] = ex[1] = 0;
  Mmc3Power();
  BusSetWriter(0x6000, 0x7FFF, M115Write);
}
void Mmc3Ines115Init(CartInfo* info) {
  Mmc3VariantInit(info, {.prg = M115PrgWrap, .chr = M115ChrWrap, .power = M115Power, .expr_size = 2});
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
  Mmc3ApplyBoth();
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
  Mmc3VariantInit(info, {.wram_kib = 8,
                         .battery = true,
                         .prg = M221PrgWrap,
                         .chr = M221ChrWrap,
                         .power = M221Power,
                         .reset = M221Reset,
                         .expr_size = 4});
}

// ---- Super24in1SC03: layout and outer banks at $5FF0-$5FF2 ----------------
// $5FF0 layout (bits 0-2 PRG block size, bit 5 CHR RAM),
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
  Mmc3ApplyBoth();
}
static void Sc03Power() {
  ex[0] = 0x24;
  ex[1] = 0x9F;
  ex[2] = 0;
  Mmc3Power();
  BusSetWriter(0x5FF0, 0x5FF2, Sc03Write);
}
void Mmc3Super24in1Init(CartInfo* info) {
  Mmc3VariantInit(info, {.wram_kib = 8,
                         .own_chr_ram = 8192,
                         .prg = Sc03PrgWrap,
                         .chr = Sc03ChrWrap,
                         .power = Sc03Power,
                         .expr_size = 3});
}
