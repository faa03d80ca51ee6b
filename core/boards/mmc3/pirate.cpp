// MMC3 boards with extra memory or protection: small CHR RAM windows, CHR
// latches, security latches read back by the game, extra RAM and bank
// bits taken from other registers.
#include <cstdlib>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/mmc3/mmc3.h"
#include "core/cpu.h"
#include "core/ines.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"

static uint8_t* const ex = mmc3.expregs;

// Sets `count` 1 KiB CHR pages directly, for changes made from inside the
// PPU's own fetches (where a line update must not run again).
static void MapChrDirect(int chip, uint32_t address, int count, uint32_t bank_bytes) {
  if (!chip_slots.chr[chip]) return;
  uint32_t offset = bank_bytes & (chip_slots.chr_size[chip] - 1);
  uint32_t first = (address >> 10) & 7;
  for (int i = 0; i < count; i++) {
    uint32_t page = first + static_cast<uint32_t>(i);
    chr_pages_active[page] = chip_slots.chr[chip] + offset + static_cast<uint32_t>(i) * 1024 - page * 1024;
    if (chip_slots.chr_is_ram[chip]) chr_page_is_ram |= static_cast<uint8_t>(1 << page);
    else chr_page_is_ram &= static_cast<uint8_t>(~(1 << page));
  }
}

// ---- CHR RAM windows: 74, 191, 192, 194, 195 -----------------------------
// These boards add a small CHR RAM that answers for some CHR bank numbers.

struct ChrRamWindow {
  uint8_t first, last;   // bank numbers that select the RAM (inclusive)
  uint8_t test_bit;      // when non-zero, this bank bit selects the RAM instead
  uint32_t ram_size;
};

// The state of the boards below that keep more than the extended registers.
static struct {
  struct {
    const ChrRamWindow* row;  // the current board's window
  } chr_window;
  struct {
    uint8_t* ram;  // 4 KiB at $5000-$5FFF ("WRA2")
  } m198;
  struct {
    int line;  // the PPU address line on the RAM's A10: 10, 11, 12 or 13
  } m218;
} pirate;

static void ChrWindowWrap(uint32_t a, uint32_t v) {
  const ChrRamWindow& w = *pirate.chr_window.row;
  bool ram = w.test_bit ? (v & w.test_bit) != 0 : (v >= w.first && v <= w.last);
  if (ram) CartMapChr1(kMmc3ChrRamChip, a, v);
  else CartMapChr1(a, v);
}
static void ChrWindowInit(CartInfo* info, const ChrRamWindow* w) {
  Mmc3Init(info, 512, 256, 8, info->battery);
  pirate.chr_window.row = w;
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
  M165Half(0x0000, ex[0] ? mmc3.regs[1] : mmc3.regs[0], direct);
  M165Half(0x1000, ex[1] ? mmc3.regs[4] : mmc3.regs[2], direct);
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
  game_hooks.ppu_address = M165AddressHook;
  Mmc3RegisterExpr(2);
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
  if ((a & 0x1000) == ((mmc3.cmd & 0x80u) << 5)) CartMapChr1(a, v | 0x100);
  else CartMapChr1(a, v);
}
static void M187Write(uint32_t a, uint8_t v) {
  if ((a & 0xF001) == 0x5000) {
    ex[0] = v;
    Mmc3ApplyPrg(mmc3.cmd);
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
  Mmc3VariantInit(
      info, {.wram_kib = 8, .prg = M187PrgWrap, .chr = M187ChrWrap, .power = M187Power, .expr_size = 2});
}

// ---- 189: 32 KiB PRG from a register at $4120-$7FFF (both nibbles OR-ed) ---

static void M189PrgWrap(uint32_t, uint32_t) { CartMapPrg32(0x8000, (ex[0] | (ex[0] >> 4)) & 7); }
static void M189Write(uint32_t a, uint8_t v) {
  if (a < 0x4120) return;
  ex[0] = v;
  Mmc3ApplyPrg(mmc3.cmd);
}
static void M189Power() {
  ex[0] = 0;
  Mmc3Power();
  BusSetWriter(0x4120, 0x7FFF, M189Write);
}
void Mmc3Ines189Init(CartInfo* info) {
  Mmc3VariantInit(info, {.prg = M189PrgWrap, .power = M189Power, .expr_size = 1});
}

// ---- 198: 640 KiB PRG (banks from $50 fold back) and 4 KiB more RAM at $5000

static void M198PrgWrap(uint32_t a, uint32_t v) { CartMapPrg8(a, v >= 0x50 ? v & 0x4F : v); }
static uint8_t M198RamRead(uint32_t a) { return pirate.m198.ram[a & 0xFFF]; }
static void M198RamWrite(uint32_t a, uint8_t v) { pirate.m198.ram[a & 0xFFF] = v; }
static void M198Power() {
  Mmc3Power();
  if (!mmc3.wram_battery) memset(pirate.m198.ram, 0, 4096);
  BusSetReader(0x5000, 0x5FFF, M198RamRead);
  BusSetWriter(0x5000, 0x5FFF, M198RamWrite);
}
static void M198Close() {
  free(pirate.m198.ram);
  pirate.m198.ram = nullptr;
  Mmc3Close();
}
void Mmc3Ines198Init(CartInfo* info) {
  Mmc3Init(info, 1024, 256, 8, info->battery);
  pirate.m198.ram = BoardAlloc(4096);
  AddExState(pirate.m198.ram, 4096, 0, "WRA2");
  if (info->battery) {
    info->save_area[1] = pirate.m198.ram;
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
  M199Chr(0x0000, mmc3.regs[0]);
  M199Chr(0x0400, ex[2]);
  M199Chr(0x0800, mmc3.regs[1]);
  M199Chr(0x0C00, ex[3]);
}
static void M199MirrorWrap(uint8_t v) {
  static const int modes[4] = {1, 0, 2, 3};
  mmc3.mirror_reg = v;
  CartSetMirroring(modes[v & 3]);
}
static void M199BankWrite(uint32_t a, uint8_t v) {
  if ((a & 0xE001) == 0x8001 && (mmc3.cmd & 8)) {
    ex[mmc3.cmd & 3] = v;
    Mmc3ApplyBoth();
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
  Mmc3VariantInit(info, {.wram_kib = 8,
                         .battery = true,
                         .own_chr_ram = 8192,
                         .prg = M199PrgWrap,
                         .chr = M199ChrWrap,
                         .mirror = M199MirrorWrap,
                         .power = M199Power,
                         .expr_size = 4});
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
    Mmc3ApplyPrg(mmc3.cmd);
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
  Mmc3VariantInit(info, {.prg = M208PrgWrap, .power = M208Power, .expr_size = 6});
}

// ---- 218: no CHR memory at all; the console's name-table RAM holds the tiles
// The header's arrangement says which PPU address line drives the RAM's A10:
// A11 (horizontal), A10 (vertical), A12 or A13 (the two one-screen
// wirings). Pattern and name-table accesses both go through that line.

static void M218Power() {
  CartMapPrg32(0x8000, 0);
  BusSetReader(0x8000, 0xFFFF, CartRead);
  for (uint32_t i = 0; i < 8; i++) {
    uint32_t address = i * 0x400;
    uint32_t page = (pirate.m218.line == 13) ? 0 : (address >> pirate.m218.line) & 1;
    chr_pages_active[i] = nt_ram + page * 0x400 - address;
  }
  chr_page_is_ram = 0xFF;
  for (int slot = 0; slot < 4; slot++) {
    uint32_t address = 0x2000 + static_cast<uint32_t>(slot) * 0x400;
    CartSetNameTable(nt_ram + ((address >> pirate.m218.line) & 1) * 0x400, true, slot);
  }
}
void Mmc3Ines218Init(CartInfo* info) {
  if (info->mirroring == 2) pirate.m218.line = (ines_header[6] & 1) ? 13 : 12;
  else pirate.m218.line = info->mirroring ? 10 : 11;
  info->power = M218Power;
}

// ---- 245: CHR RAM board where bit 1 of R0 is PRG A19 ------------------------

static void M245PrgWrap(uint32_t a, uint32_t v) { CartMapPrg8(a, (v & 0x3F) | (ex[0] & 0x40u)); }
// The usual 8 KiB of CHR RAM is banked like ROM (its 1 KiB mask keeps bits 0-2).
static void M245ChrWrap(uint32_t a, uint32_t v) { CartMapChr1(a, v); }
static void M245BankWrite(uint32_t a, uint8_t v) {
  Mmc3BankWrite(a, v);
  if ((a & 0xE001) == 0x8001 && (mmc3.cmd & 7) == 0) {
    ex[0] = static_cast<uint8_t>((v & 2) << 5);
    Mmc3ApplyPrg(mmc3.cmd);
  }
}
static void M245Power() {
  ex[0] = 0;
  Mmc3Power();
  BusSetWriter(0x8000, 0xBFFF, M245BankWrite);
}
void Mmc3Ines245Init(CartInfo* info) {
  Mmc3VariantInit(info, {.wram_kib = 8,
                         .battery = true,
                         .prg = M245PrgWrap,
                         .chr = M245ChrWrap,
                         .power = M245Power,
                         .expr_size = 1});
}

// ---- 254: RAM reads XOR-ed with the $A001 value until $8000 is written ---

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
  Mmc3VariantInit(info, {.wram_kib = 8, .battery = true, .power = M254Power, .expr_size = 2});
}

// ---- SHERO: CHR A18 per quarter, or CHR RAM ----------------------------------
// $4100 gives each CHR quarter its own A18 bit; bit 6 switches the pattern
// tables to 8 KiB of CHR RAM.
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
  Mmc3ApplyChr(mmc3.cmd);
}
static void SheroPower() {
  ex[0] = 0;
  Mmc3Power();
  BusSetWriter(0x4100, 0x4FFF, SheroWrite);
}
void Mmc3SheroInit(CartInfo* info) {
  Mmc3VariantInit(info, {.own_chr_ram = 8192, .chr = SheroChrWrap, .power = SheroPower, .expr_size = 1});
}

// ---- 603-5052: security latch at $4020-$7FFF ------------------------------
// A two-bit latch read back through a table.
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
void Mmc36035052Init(CartInfo* info) { Mmc3VariantInit(info, {.power = M6035052Power, .expr_size = 1}); }
