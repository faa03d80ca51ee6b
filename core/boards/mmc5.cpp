// The MMC5 (iNES 5; UNIF EKROM, ELROM, ETROM, EWROM): four PRG modes mixing
// ROM and work RAM, two CHR register sets (A for sprites, B for the
// background of 8x16-sprite screens), per-slot name tables with a fill mode,
// 1 KiB of ExRAM usable as a name table, as extended attributes or as the
// source of a vertical split, a scanline IRQ counter the renderer clocks, an
// 8 x 8 multiplier and the sound of core/sound/mmc5_sound.cpp.
#include <cstdlib>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/mmc5_ppu.h"
#include "core/bus.h"
#include "core/cheats/cheat.h"
#include "core/cpu.h"
#include "core/log.h"
#include "core/nes20.h"
#include "core/ppu/ppu.h"
#include "core/sound/mmc5_sound.h"
#include "core/state/state.h"

Mmc5PpuSide mmc5_ppu;

namespace {

enum { kWramChip = 0x10, kNoBank = -1 };

struct Mmc5 {
  uint8_t* wram;
  uint32_t wram_kib;
  uint8_t exram[1024];
  uint8_t fill_table[1024];
  uint8_t prg_mode, chr_mode;
  uint8_t wram_protect[2];
  uint8_t exram_control, exram_mode;
  uint8_t nt_map, fill_tile, fill_attr;
  uint8_t wram_page;
  uint8_t prg_regs[4];
  uint8_t chr_a[8], chr_b[4];
  // $5130: bits 0-1 are latched as bits 8-9 of each CHR register written
  // after it (images of more than 256 CHR banks) and extend the 4 KiB bank
  // of the extended attributes.
  uint8_t chr_upper;
  uint8_t chr_hi_a[8], chr_hi_b[4];
  uint8_t split_mode, split_row, split_page;
  uint8_t irq_target, irq_enable;
  uint8_t mul_a, mul_b;
  uint8_t line_counter, irq_status;
  int8_t wram_bank_map[8];
  bool slot_mapped[5];    // $6000, $8000, $A000, $C000, $E000
  bool slot_rom[5];
};
Mmc5 mmc5;

// ---- PRG ------------------------------------------------------------------

int Slot(uint32_t address) { return address < 0x8000 ? 0 : 1 + ((address - 0x8000) >> 13); }

void MapRom8(uint32_t address, uint32_t bank) {
  CartMapPrg8(0, address, bank);
  mmc5.slot_mapped[Slot(address)] = true;
  mmc5.slot_rom[Slot(address)] = true;
}

void MapRom16(uint32_t address, uint32_t bank) {
  CartMapPrg16(0, address, bank);
  for (int s = 0; s < 2; s++) {
    mmc5.slot_mapped[Slot(address) + s] = true;
    mmc5.slot_rom[Slot(address) + s] = true;
  }
}

// RAM bank n through the size's bank map; a bank with no memory leaves the
// slot unmapped (reads give the open bus, writes are dropped).
void MapRam8(uint32_t address, uint32_t n) {
  const int s = Slot(address);
  const int bank = mmc5.wram_bank_map[n & 7];
  mmc5.slot_rom[s] = false;
  mmc5.slot_mapped[s] = bank != kNoBank;
  if (bank != kNoBank) {
    CartMapPrg8(kWramChip, address, static_cast<uint32_t>(bank));
  } else {
    // A null page reads as the open bus (CartRead and the CPU's fetches).
    for (uint32_t page = address >> 11; page < (address >> 11) + 4; page++) {
      prg_pages[page] = nullptr;
      prg_page_is_ram[page] = 0;
    }
    if (address < 0x8000) CheatMapPages(address, 8, nullptr);
  }
}

void MapRomOrRam8(uint32_t address, uint8_t r) {
  if (r & 0x80) MapRom8(address, r & 0x7F);
  else MapRam8(address, r & 7);
}

void ApplyPrg() {
  const uint8_t* r = mmc5.prg_regs;
  switch (mmc5.prg_mode & 3) {
    case 0:
      CartMapPrg32(0, 0x8000, (r[3] >> 2) & 0x1F);
      for (int s = 1; s < 5; s++) mmc5.slot_mapped[s] = mmc5.slot_rom[s] = true;
      break;
    case 1:
    case 2:
      if (r[1] & 0x80) {
        MapRom16(0x8000, (r[1] >> 1) & 0x3F);
      } else {
        MapRam8(0x8000, r[1] & 6);
        MapRam8(0xA000, (r[1] & 6) + 1);
      }
      if ((mmc5.prg_mode & 3) == 1) {
        MapRom16(0xC000, (r[3] >> 1) & 0x3F);
      } else {
        MapRomOrRam8(0xC000, r[2]);
        MapRom8(0xE000, r[3] & 0x7F);
      }
      break;
    default:
      MapRomOrRam8(0x8000, r[0]);
      MapRomOrRam8(0xA000, r[1]);
      MapRomOrRam8(0xC000, r[2]);
      MapRom8(0xE000, r[3] & 0x7F);
      break;
  }
}

void ApplyWramPage() { MapRam8(0x6000, mmc5.wram_page & 7); }

// ---- CHR ------------------------------------------------------------------

// Maps one set into the plain pages and into its own page set.
void MapChrSet(uint8_t** own, const uint8_t* low, const uint8_t* high, bool set_b) {
  uint32_t regs[8];
  for (int i = 0; i < (set_b ? 4 : 8); i++) regs[i] = low[i] | ((high[i] & 3u) << 8);
  for (uint8_t** pages : {own, chr_pages}) {
    chr_pages_active = pages;
    switch (mmc5.chr_mode & 3) {
      case 0: CartMapChr8(0, regs[set_b ? 3 : 7]); break;
      case 1:
        CartMapChr4(0, 0x0000, regs[3]);
        CartMapChr4(0, 0x1000, regs[set_b ? 3 : 7]);
        break;
      case 2:
        for (int i = 0; i < 4; i++) CartMapChr2(i * 0x800, regs[set_b ? 1 + 2 * (i & 1) : 1 + 2 * i]);
        break;
      default:
        for (int i = 0; i < 8; i++) CartMapChr1(0, i * 0x400, regs[set_b ? (i & 3) : i]);
        break;
    }
  }
  chr_pages_active = chr_pages;
}

void ApplySetA() { MapChrSet(mmc5_ppu.sprite_chr_pages, mmc5.chr_a, mmc5.chr_hi_a, false); }
void ApplySetB() { MapChrSet(mmc5_ppu.bg_chr_pages, mmc5.chr_b, mmc5.chr_hi_b, true); }

// The set written last is mapped last, so the plain pages show it.
void ApplyChr() {
  if (mmc5_ppu.last_chr_set) {
    ApplySetA();
    ApplySetB();
  } else {
    ApplySetB();
    ApplySetA();
  }
}

// ---- Name tables and fill mode ----------------------------------------------

void ApplyNameTables() {
  for (int slot = 0; slot < 4; slot++) {
    switch ((mmc5.nt_map >> (2 * slot)) & 3) {
      case 0: CartSetNameTable(nt_ram, true, slot); break;
      case 1: CartSetNameTable(nt_ram + 0x400, true, slot); break;
      case 2: CartSetNameTable(mmc5.exram, true, slot); break;
      default: CartSetNameTable(mmc5.fill_table, false, slot); break;
    }
  }
}

void FillTiles() { memset(mmc5.fill_table, mmc5.fill_tile, 960); }
void FillAttributes() { memset(mmc5.fill_table + 960, (mmc5.fill_attr & 3) * 0x55, 64); }

bool TileFetch(int tile, uint32_t vram, uint8_t* low, uint8_t* high, uint8_t* palette);
bool ViewerTile(uint32_t offset, uint8_t tile, uint8_t* ex_byte, uint8_t* pattern);

// The tile hooks stay installed: the renderers ask TileFetch only while
// extended attributes or the split can supply tiles (mmc5_ppu.board_tiles),
// the name-table viewer asks ViewerTile only while extended attributes are
// on (mmc5_ppu.extended_attributes).
void UpdateTileHook() {
  mmc5_ppu.board_tiles = mmc5.exram_mode == 1 || (mmc5.exram_mode == 0 && (mmc5.split_mode & 0x80));
  mmc5_ppu.extended_attributes = mmc5.exram_mode == 1;
}

// Every mapping from the registers.
void Sync() {
  ApplyPrg();
  ApplyNameTables();
  ApplyWramPage();
  ApplyChr();
  FillTiles();
  FillAttributes();
  mmc5.exram_mode = mmc5.exram_control & 3;
  UpdateTileHook();
}

// After a state load. The interrupt line came back with the CPU's state and
// stays as it was saved, so a replay from the state sees the same interrupt.
void Restore(int) {
  mmc5_ppu.last_chr_set &= 1;
  mmc5.chr_upper &= 3;
  Sync();
  Mmc5SoundRestore();
}

// ---- Registers --------------------------------------------------------------

void WriteRegister(uint32_t address, uint8_t value) {
  if (address >= 0x5000 && address <= 0x5015) {
    Mmc5SoundWrite(address, value);
    return;
  }
  switch (address) {
    case 0x5100: mmc5.prg_mode = value; ApplyPrg(); break;
    case 0x5101: mmc5.chr_mode = value; ApplyChr(); break;
    case 0x5102: mmc5.wram_protect[0] = value; break;
    case 0x5103: mmc5.wram_protect[1] = value; break;
    case 0x5104:
      PpuLineUpdate();
      mmc5.exram_control = value;
      mmc5.exram_mode = value & 3;
      UpdateTileHook();
      break;
    case 0x5105: mmc5.nt_map = value; ApplyNameTables(); break;
    case 0x5106:
      if (value != mmc5.fill_tile) {
        mmc5.fill_tile = value;
        PpuLineUpdate();
        FillTiles();
      }
      break;
    case 0x5107:
      if (value != mmc5.fill_attr) {
        mmc5.fill_attr = value;
        PpuLineUpdate();
        FillAttributes();
      }
      break;
    case 0x5113: mmc5.wram_page = value; ApplyWramPage(); break;
    case 0x5114: case 0x5115: case 0x5116: case 0x5117:
      mmc5.prg_regs[address & 3] = value;
      ApplyPrg();
      break;
    case 0x5120: case 0x5121: case 0x5122: case 0x5123:
    case 0x5124: case 0x5125: case 0x5126: case 0x5127:
      mmc5_ppu.last_chr_set = 0;
      mmc5.chr_a[address & 7] = value;
      mmc5.chr_hi_a[address & 7] = mmc5.chr_upper;
      ApplySetA();
      break;
    case 0x5128: case 0x5129: case 0x512A: case 0x512B:
      mmc5_ppu.last_chr_set = 1;
      mmc5.chr_b[address & 3] = value;
      mmc5.chr_hi_b[address & 3] = mmc5.chr_upper;
      ApplySetB();
      break;
    case 0x5130: mmc5.chr_upper = value & 3; break;
    case 0x5200:
      PpuLineUpdate();
      mmc5.split_mode = value;
      UpdateTileHook();
      break;
    case 0x5201: PpuLineUpdate(); mmc5.split_row = value >> 3; break;
    case 0x5202: PpuLineUpdate(); mmc5.split_page = value & 0x3F; break;
    case 0x5203:
      CpuIrqClear(IrqExternal);
      mmc5.irq_target = value;
      break;
    case 0x5204:
      CpuIrqClear(IrqExternal);
      mmc5.irq_enable = value & 0x80;
      break;
    case 0x5205: mmc5.mul_a = value; break;
    case 0x5206: mmc5.mul_b = value; break;
    default: break;
  }
}

uint8_t ReadRegister(uint32_t address) {
  switch (address) {
    case 0x5010:
    case 0x5015: return Mmc5SoundRead(address);
    case 0x5204: {
      PpuLineUpdate();
      CpuIrqClear(IrqExternal);
      const uint8_t status = mmc5.irq_status;
      mmc5.irq_status &= 0x7F;
      return status;
    }
    case 0x5205: return static_cast<uint8_t>(mmc5.mul_a * mmc5.mul_b);
    case 0x5206: return static_cast<uint8_t>((mmc5.mul_a * mmc5.mul_b) >> 8);
    default: return BusOpenBusRead(address);
  }
}

uint8_t ReadExram(uint32_t address) { return mmc5.exram[address & 0x3FF]; }
void WriteExram(uint32_t address, uint8_t value) {
  if (mmc5.exram_mode == 3) return;
  PpuLineUpdate();
  mmc5.exram[address & 0x3FF] = value;
}

void WritePrg(uint32_t address, uint8_t value) {
  const int s = Slot(address);
  if (!mmc5.slot_mapped[s] || (address >= 0x8000 && mmc5.slot_rom[s])) return;
  if ((mmc5.wram_protect[0] & 3) != 2 || (mmc5.wram_protect[1] & 3) != 1) return;
  const uint32_t page = address >> 11;
  if (prg_page_is_ram[page] && prg_pages[page]) prg_pages[page][address] = value;
}

// ---- Scanline counter -------------------------------------------------------

void LineStep() {
  if (mmc5.line_counter < 240) {
    if (mmc5.line_counter == mmc5.irq_target) {
      mmc5.irq_status |= 0x80;
      if (mmc5.irq_enable) CpuIrqRaise(IrqExternal);
    }
    mmc5.line_counter++;
  }
  if (mmc5.line_counter == 240) mmc5.irq_status = 0;
}

void FrameReset() {
  mmc5.line_counter = 0;
  mmc5.irq_status = 0x40;
}

// ---- Background tiles of the special mode -----------------------------------

// The pattern bytes of `tile` in CHR chip 0's 4 KiB bank `bank` (masked).
bool FetchFromBank(uint32_t bank, uint32_t tile, uint32_t fine_y, uint8_t* low, uint8_t* high) {
  const uint8_t* chr = chip_slots.chr[0];
  if (!chr || chip_slots.chr_size[0] < 4096) return false;
  const uint32_t a = (bank & chip_slots.chr_mask4[0]) * 4096 + tile * 16 + fine_y;
  *low = chr[a];
  *high = chr[a + 8];
  return true;
}

bool SplitTile(int tile, uint32_t vram, uint8_t* low, uint8_t* high, uint8_t* palette) {
  int row = ((ppu.scanline >> 3) + mmc5.split_row) & 31;
  if (row >= 30) row -= 30;
  const int column = tile & 31;
  const uint8_t t = mmc5.exram[column | (row << 5)];
  const uint8_t attribute = mmc5.exram[960 + (column >> 2) + (row >> 2) * 8];
  *palette = (attribute >> (((row & 2) << 1) | (column & 2))) & 3;
  return FetchFromBank(mmc5.split_page, t, (vram >> 12) & 7, low, high);
}

bool ExtendedAttributeTile(uint32_t vram, uint8_t* low, uint8_t* high, uint8_t* palette) {
  const uint8_t e = mmc5.exram[vram & 0x3FF];
  const uint8_t t = nt_pages[(vram >> 10) & 3][vram & 0x3FF];
  *palette = e >> 6;
  return FetchFromBank((e & 0x3F) | (mmc5.chr_upper << 6), t, (vram >> 12) & 7, low, high);
}

// A whole tile of the extended attributes, as the renderer would fetch it
// row by row (the name-table viewer draws with it).
bool ViewerTile(uint32_t offset, uint8_t tile, uint8_t* ex_byte, uint8_t* pattern) {
  const uint8_t e = mmc5.exram[offset & 0x3FF];
  *ex_byte = e;
  const uint32_t bank = (e & 0x3F) | (mmc5.chr_upper << 6);
  for (uint32_t row = 0; row < 8; row++)
    if (!FetchFromBank(bank, tile, row, &pattern[row], &pattern[row + 8])) return false;
  return true;
}

bool TileFetch(int tile, uint32_t vram, uint8_t* low, uint8_t* high, uint8_t* palette) {
  const uint8_t mode = mmc5.exram_mode;
  if (mode >= 2) return false;
  if (mmc5.split_mode & 0x80) {
    const int column = mmc5.split_mode & 0x1F;
    const bool in_split = (mmc5.split_mode & 0x40) ? tile >= column : tile < column;
    if (in_split) return SplitTile(tile, vram, low, high, palette);
  }
  return mode == 1 && ExtendedAttributeTile(vram, low, high, palette);
}

// ---- Power and init ---------------------------------------------------------

void Power() {
  memset(mmc5.prg_regs, 0xFF, sizeof mmc5.prg_regs);
  memset(mmc5.chr_a, 0xFF, sizeof mmc5.chr_a);
  memset(mmc5.chr_b, 0xFF, sizeof mmc5.chr_b);
  memset(mmc5.chr_hi_a, 0, sizeof mmc5.chr_hi_a);
  memset(mmc5.chr_hi_b, 0, sizeof mmc5.chr_hi_b);
  mmc5.chr_upper = 0;
  mmc5.wram_protect[0] = mmc5.wram_protect[1] = 0xFF;
  mmc5.chr_mode = 3;
  mmc5.prg_mode = 3;
  mmc5.exram_control = 0;
  mmc5.fill_attr = 0xFF;
  mmc5.fill_tile = 0xFF;
  mmc5.nt_map = 0xFF;
  Mmc5SoundInit();   // channels silent again after a power cycle
  Sync();
  CpuIrqClear(IrqExternal);
  BusSetWriter(0x4020, 0x5BFF, WriteRegister);
  BusSetReader(0x4020, 0x5BFF, ReadRegister);
  BusSetReader(0x5C00, 0x5FFF, ReadExram);
  BusSetWriter(0x5C00, 0x5FFF, WriteExram);
  BusSetReader(0x6000, 0xFFFF, CartRead);
  BusSetWriter(0x6000, 0xFFFF, WritePrg);
  // Cheats and the cheat search see ExRAM, and at $6000-$7FFF the work RAM
  // bank mapped there (the bank switch keeps the map in step).
  CheatMapPages(0x5C00, 1, mmc5.exram);
}

void Close() {
  free(mmc5.wram);
  mmc5.wram = nullptr;
}

void BuildBankMap(uint32_t kib) {
  for (int i = 0; i < 8; i++) mmc5.wram_bank_map[i] = kNoBank;
  switch (kib) {
    case 8: for (int i = 0; i < 4; i++) mmc5.wram_bank_map[i] = 0; break;
    case 16: for (int i = 0; i < 8; i++) mmc5.wram_bank_map[i] = static_cast<int8_t>(i >> 2); break;
    case 32: for (int i = 0; i < 4; i++) mmc5.wram_bank_map[i] = static_cast<int8_t>(i); break;
    case 64: for (int i = 0; i < 8; i++) mmc5.wram_bank_map[i] = static_cast<int8_t>(i); break;
    default: break;
  }
}

void RegisterState() {
  if (mmc5.wram) AddExState(mmc5.wram, mmc5.wram_kib * 1024, 0, "WRAM");
  AddExState(mmc5.prg_regs, 4, 0, "PRGB");
  AddExState(mmc5.chr_a, 8, 0, "CHRA");
  AddExState(mmc5.chr_b, 4, 0, "CHRB");
  AddExState(&mmc5.wram_page, 1, 0, "WRMP");
  AddExState(mmc5.wram_protect, 2, 0, "WRME");
  AddExState(&mmc5_ppu.last_chr_set, 1, 0, "ABMD");
  AddExState(&mmc5.irq_target, 1, 0, "IRQS");
  AddExState(&mmc5.irq_enable, 1, 0, "IRQE");
  AddExState(&mmc5.exram_control, 1, 0, "CHRM");
  AddExState(&mmc5.nt_map, 1, 0, "NTAM");
  AddExState(&mmc5.fill_tile, 1, 0, "NTFL");
  AddExState(&mmc5.fill_attr, 1, 0, "ATFL");
  AddExState(&mmc5_sound.period[0], 2, 1, "SDW0");
  AddExState(&mmc5_sound.period[1], 2, 1, "SDW1");
  AddExState(mmc5_sound.control, 2, 0, "SDEV");
  AddExState(&mmc5_sound.enable, 1, 0, "SDEN");
  AddExState(&mmc5_sound.running, 1, 0, "SDRU");
  AddExState(&mmc5_sound.pcm_raw, 1, 0, "SDRW");
  AddExState(&mmc5_sound.pcm_control, 1, 0, "SDRC");
  AddExState(mmc5.exram, 1024, 0, "ERAM");
  AddExState(&mmc5.split_mode, 1, 0, "SPLM");
  AddExState(&mmc5.split_row, 1, 0, "SPLS");
  AddExState(&mmc5.split_page, 1, 0, "SPLP");
  // Newer fields: states written without them keep the values in force.
  AddExState(&mmc5.prg_mode, 1, 0, "PRGM");
  AddExState(&mmc5.chr_mode, 1, 0, "CHRD");
  AddExState(mmc5_sound.length, 2, 0, "SDLN");
  AddExState(&mmc5.chr_upper, 1, 0, "CHRU");
  AddExState(mmc5.chr_hi_a, 8, 0, "CHUA");
  AddExState(mmc5.chr_hi_b, 4, 0, "CHUB");
}

void Init(CartInfo* info, uint32_t wram_kib, bool battery) {
  mmc5 = Mmc5{};
  mmc5.wram_kib = wram_kib;
  if (wram_kib) {
    mmc5.wram = BoardAlloc(wram_kib * 1024);
    CartSetupPrg(kWramChip, mmc5.wram, wram_kib * 1024, true);
  }
  BuildBankMap(wram_kib);
  Mmc5SoundInit();
  RegisterState();
  game_hooks.state_restore = Restore;
  info->power = Power;
  info->close = Close;
  if (battery && mmc5.wram) {
    info->save_area[0] = mmc5.wram;
    info->save_size[0] = (wram_kib <= 16 ? 8 : 32) * 1024;
  }
  mmc5_ppu.special_mode = true;
  game_hooks.mmc5_line_step = LineStep;
  game_hooks.mmc5_frame_reset = FrameReset;
  game_hooks.mmc5_tile_fetch = TileFetch;
  game_hooks.mmc5_extended_tile = ViewerTile;
  UpdateTileHook();
}

// iNES images with more than 8 KiB of work RAM, which the header cannot say.
uint32_t InesWramKib(uint32_t crc) {
  static const uint32_t k16[] = {0x9C18762B, 0x26533405, 0x6396B988, 0xACA15643, 0xFE3488D1,
                                 0x15FE6D0F, 0x39F2CE4B, 0x8CE478DB, 0xEEE9A682, 0x1CED086F};
  static const uint32_t k32[] = {0xF540677B, 0x6F4E4312, 0xF011E490, 0x184C2124};
  for (uint32_t c : k16)
    if (c == crc) return 16;
  for (uint32_t c : k32)
    if (c == crc) return 32;
  return 0;
}

}  // namespace

void Mmc5InesInit(CartInfo* info) {
  uint32_t kib = InesWramKib(info->crc32);
  if (kib) EmuPrintf(" >8KB external WRAM present.  Use UNIF if you hack the ROM image.\n");
  else kib = 64;
  // An NES 2.0 header gives the size; the bank map knows 8, 16, 32 and 64 KiB.
  uint32_t header_kib = Nes2PrgRamSize(kib * 1024, 65536) / 1024;
  kib = header_kib <= 8 ? 8 : header_kib <= 16 ? 16 : header_kib <= 32 ? 32 : 64;
  Init(info, kib, info->battery != 0);
}

void Mmc5EkromInit(CartInfo* info) { Init(info, 8, true); }
void Mmc5EwromInit(CartInfo* info) { Init(info, 32, true); }
void Mmc5EtromInit(CartInfo* info) { Init(info, 16, true); }
void Mmc5ElromInit(CartInfo* info) { Init(info, 0, false); }
