// The CPU bus handler tables, the cartridge chip registry and banking.
#include "core/bus.h"
#include <bit>
#include <cstdlib>
#include <cstring>
#include "core/cheats/pages.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/files/names.h"
#include "core/files/replace.h"
#include "core/log.h"
#include "core/ppu/ppu.h"

CpuBus cpu_bus;

constinit PpuBusPages ppu_bus_pages = {{}, ppu_bus_pages.chr_pages, 0, {}, 0, false, {}};

// ---- CPU bus -------------------------------------------------------------

uint8_t BusOpenBusRead(uint32_t) { return cpu.data_bus; }
void BusIgnoreWrite(uint32_t, uint8_t) {}

void BusSetReader(uint32_t start, uint32_t end, BusReader handler) {
  if (!handler) handler = BusOpenBusRead;
  bus_table_generation++;
  for (int64_t a = end; a >= static_cast<int64_t>(start); a--) {
    if (bus_shadow_active && a >= 0x8000) bus_readers_shadow[a - 0x8000] = handler;
    else bus_readers[a] = handler;
  }
}

void BusSetWriter(uint32_t start, uint32_t end, BusWriter handler) {
  if (!handler) handler = BusIgnoreWrite;
  bus_table_generation++;
  for (int64_t a = end; a >= static_cast<int64_t>(start); a--) {
    if (bus_shadow_active && a >= 0x8000) bus_writers_shadow[a - 0x8000] = handler;
    else bus_writers[a] = handler;
  }
}

BusReader BusGetReader(uint32_t address) {
  if (bus_shadow_active && address >= 0x8000) return bus_readers_shadow[address - 0x8000];
  return bus_readers[address];
}

BusWriter BusGetWriter(uint32_t address) { return bus_writers[address]; }

bool BusShadowBegin() {
  bus_readers_shadow = static_cast<BusReader*>(calloc(32768, sizeof(BusReader)));
  bus_writers_shadow = static_cast<BusWriter*>(calloc(32768, sizeof(BusWriter)));
  if (!bus_readers_shadow || !bus_writers_shadow) {
    free(bus_readers_shadow);
    free(bus_writers_shadow);
    bus_readers_shadow = nullptr;
    bus_writers_shadow = nullptr;
    EmuPrintError("Error allocating memory!");
    return false;
  }
  bus_shadow_active = true;
  return true;
}

void BusShadowEnd() {
  if (!bus_shadow_active) return;
  bus_table_generation++;
  // Zero-filled slots were never set by the cartridge; keep the defaults there.
  for (int i = 0; i < 32768; i++) {
    bus_readers[0x8000 + i] = bus_readers_shadow[i] ? bus_readers_shadow[i] : BusOpenBusRead;
    bus_writers[0x8000 + i] = bus_writers_shadow[i] ? bus_writers_shadow[i] : BusIgnoreWrite;
  }
  free(bus_readers_shadow);
  free(bus_writers_shadow);
  bus_readers_shadow = nullptr;
  bus_writers_shadow = nullptr;
  bus_shadow_active = false;
}

uint8_t BusRamRead(uint32_t address) { return RAM[address]; }
void BusRamWrite(uint32_t address, uint8_t value) {
  RAM[address] = value;
  BusWatch(address);
}
uint8_t BusRamMirrorRead(uint32_t address) { return RAM[address & 0x7FF]; }
void BusRamMirrorWrite(uint32_t address, uint8_t value) {
  RAM[address & 0x7FF] = value;
  BusWatch(address);
}

// ---- Cartridge space -----------------------------------------------------

uint8_t CartRead(uint32_t address) {
  uint8_t* page = prg_pages[address >> 11];
  // A page pre-offset from blank_memory still has memory; only null is open bus.
  if (!page) return cpu.data_bus;
  return page[address];
}

void CartWrite(uint32_t address, uint8_t value) {
  uint8_t* page = prg_pages[address >> 11];
  if (prg_page_is_ram[address >> 11] && page) page[address] = value;
}

// ---- Chip registry -------------------------------------------------------

void CartResetMapping() {
  for (int i = 0; i < kChipSlots; i++) {
    chip_slots.prg[i] = nullptr;
    chip_slots.prg_size[i] = 0;
    chip_slots.prg_image[i] = 0;
    chip_slots.chr[i] = nullptr;
    chip_slots.chr_size[i] = 0;
  }
  for (int page = 0; page < 32; page++) prg_pages[page] = blank_memory - page * 2048;
  for (int page = 0; page < 8; page++) {
    chr_pages_active[page] = blank_memory - page * 1024;
    mmc5_ppu.sprite_chr_pages[page] = blank_memory - page * 1024;
    mmc5_ppu.bg_chr_pages[page] = blank_memory - page * 1024;
  }
}

// ---- PRG mapping ---------------------------------------------------------

// Points the 2 KiB pages of a window at chip memory starting at `offset`.
static void MapPrgPages(int chip, uint32_t address, uint32_t size, uint32_t offset) {
  uint8_t* memory = chip_slots.prg[chip];
  for (uint32_t x = 0; x < (size >> 11); x++) {
    uint32_t page = ((address >> 11) + x) & 31;
    if (!memory) {
      prg_pages[page] = nullptr;
      prg_page_is_ram[page] = 0;
      continue;
    }
    uint32_t at = offset + (x << 11);
    if (at >= chip_slots.prg_image[chip]) at = CartPrgImageOffset(chip, at);
    prg_pages[page] = memory + at - (page << 11);
    prg_page_is_ram[page] = chip_slots.prg_is_ram[chip];
  }
}

// A chip smaller than the window repeats inside it, page by page.
static void MapPrgSmallChip(int chip, uint32_t address, uint32_t size, uint32_t bank, int shift) {
  uint8_t* memory = chip_slots.prg[chip];
  for (uint32_t x = 0; x < (size >> 11); x++) {
    uint32_t page = ((address >> 11) + x) & 31;
    if (!memory) {
      prg_pages[page] = nullptr;
      prg_page_is_ram[page] = 0;
      continue;
    }
    uint32_t offset = ((bank << shift) + (x << 11)) & (chip_slots.prg_mask2[chip] << 11);
    if (offset >= chip_slots.prg_image[chip]) offset = CartPrgImageOffset(chip, offset);
    prg_pages[page] = memory + offset - (page << 11);
    prg_page_is_ram[page] = chip_slots.prg_is_ram[chip];
  }
}

// Cheats, the cheat search and the memory tools see what the CPU sees at
// $6000-$7FFF: the RAM page mapped there now, nothing over ROM.
static void SyncCheatPages(uint32_t address, uint32_t size) {
  for (uint32_t x = 0; x < (size >> 11); x++) {
    uint32_t page = ((address >> 11) + x) & 31;
    if (page < (0x6000 >> 11) || page >= (0x8000 >> 11)) continue;
    uint8_t* memory = prg_page_is_ram[page] && prg_pages[page] ? prg_pages[page] + (page << 11) : nullptr;
    CheatMapPages(page << 11, 2, memory);
  }
}

static void MapPrgWindow(int chip, uint32_t address, uint32_t bank, int shift, const uint32_t* masks) {
  if (chip < 0 || chip >= kChipSlots) return;
  uint32_t size = 1u << shift;
  if (!chip_slots.prg[chip] || chip_slots.prg_size[chip] < size)
    MapPrgSmallChip(chip, address, size, bank, shift);
  else MapPrgPages(chip, address, size, (bank & masks[chip]) << shift);
  if (address < 0x8000) SyncCheatPages(address, size);
}

void CartMapPrg32(int chip, uint32_t address, uint32_t bank) {
  MapPrgWindow(chip, address, bank, 15, chip_slots.prg_mask32);
}
void CartMapPrg16(int chip, uint32_t address, uint32_t bank) {
  MapPrgWindow(chip, address, bank, 14, chip_slots.prg_mask16);
}
void CartMapPrg8(int chip, uint32_t address, uint32_t bank) {
  MapPrgWindow(chip, address, bank, 13, chip_slots.prg_mask8);
}
void CartMapPrg2(int chip, uint32_t address, uint32_t bank) {
  MapPrgWindow(chip, address, bank, 11, chip_slots.prg_mask2);
}

void CartMapPrg4(int chip, uint32_t address, uint32_t bank) {
  if (chip < 0 || chip >= kChipSlots) return;
  // A 2 KiB chip has no 4 KiB bank; repeat it like the larger windows do.
  if (!chip_slots.prg[chip] || chip_slots.prg_size[chip] < 4096) {
    MapPrgSmallChip(chip, address, 4096, bank, 12);
    return;
  }
  bank &= chip_slots.prg_mask4[chip];
  MapPrgPages(chip, address, 4096, bank << 12);
}

// ---- CHR mapping ---------------------------------------------------------

static void MapChrPages(int chip, uint32_t address, int count, uint32_t offset) {
  uint32_t first = (address >> 10) & 7;
  uint8_t bits = static_cast<uint8_t>(((1u << count) - 1) << first);
  for (int i = 0; i < count; i++) {
    uint32_t page = first + i;
    chr_pages_active[page] = chip_slots.chr[chip] + offset + i * 1024 - page * 1024;
  }
  if (chip_slots.chr_is_ram[chip]) chr_page_is_ram |= bits;
  else chr_page_is_ram &= static_cast<uint8_t>(~bits);
}

static bool ChrChipUsable(int chip) { return chip >= 0 && chip < kChipSlots && chip_slots.chr[chip]; }

void CartMapChr8(int chip, uint32_t bank) {
  if (!ChrChipUsable(chip)) return;
  PpuLineUpdate();
  bank &= chip_slots.chr_mask8[chip];
  MapChrPages(chip, 0, 8, bank * 8192);
}

void CartMapChr4(int chip, uint32_t address, uint32_t bank) {
  if (!ChrChipUsable(chip)) return;
  PpuLineUpdate();
  bank &= chip_slots.chr_mask4[chip];
  MapChrPages(chip, address & 0x1000, 4, bank * 4096);
}

void CartMapChr2(uint32_t address, uint32_t bank) {
  if (!ChrChipUsable(0)) return;
  PpuLineUpdate();
  bank &= chip_slots.chr_mask2[0];
  MapChrPages(0, address & 0x1800, 2, bank * 2048);
}

void CartMapChr1(int chip, uint32_t address, uint32_t bank) {
  if (!ChrChipUsable(chip)) return;
  PpuLineUpdate();
  bank &= chip_slots.chr_mask1[chip];
  MapChrPages(chip, address & 0x1C00, 1, bank * 1024);
}

// ---- Name tables ---------------------------------------------------------

static uint8_t* const nt_a = nt_ram;
static uint8_t* const nt_b = nt_ram + 0x400;

void CartSetMirroring(int mode) {
  PpuLineUpdate();
  if (mirror_hard) return;
  static uint8_t* const layouts[4][4] = {
      {nt_a, nt_a, nt_b, nt_b}, {nt_a, nt_b, nt_a, nt_b},
      {nt_a, nt_a, nt_a, nt_a}, {nt_b, nt_b, nt_b, nt_b}};
  if (mode >= 0 && mode < 4) {
    for (int i = 0; i < 4; i++) nt_pages[i] = layouts[mode][i];
  }
  nt_page_is_ram = 0xF;
}

void CartSetNameTables(int a, int b, int c, int d) {
  PpuLineUpdate();
  const int choice[4] = {a, b, c, d};
  for (int i = 0; i < 4; i++) nt_pages[i] = nt_ram + (choice[i] & 1) * 0x400;
}

void CartSetNameTable(uint8_t* memory, bool writable, int slot) {
  PpuLineUpdate();
  slot &= 3;
  nt_pages[slot] = memory;
  if (writable) nt_page_is_ram |= static_cast<uint8_t>(1 << slot);
  else nt_page_is_ram &= static_cast<uint8_t>(~(1 << slot));
}

void CartSetupMirroring(int mode, bool hard, uint8_t* extra) {
  if (mode < 4) {
    mirror_hard = false;
    CartSetMirroring(mode);
  } else {
    nt_pages[0] = nt_a;
    nt_pages[1] = nt_b;
    nt_pages[2] = extra;
    nt_pages[3] = extra + 0x400;
    nt_page_is_ram = 0xF;
  }
  mirror_hard = hard;
}

// ---- Battery-backed save -------------------------------------------------

static bool HasBattery(const CartInfo* info) { return info->battery && info->save_area[0]; }

void CartLoadBatterySave(const CartInfo* info) {
  if (!HasBattery(info) || battery_loading_disabled) return;
  std::string name = EmuMakeFileName(FileKind::BatterySave, 0, "sav");
  FILE* fp = fopen(name.c_str(), "rb");
  if (!fp) return;
  for (int i = 0; i < 4; i++) {
    if (!info->save_area[i]) continue;
    if (fread(info->save_area[i], 1, info->save_size[i], fp) < info->save_size[i]) break;
  }
  fclose(fp);
}

static bool WriteSaveAreas(FILE* fp, void* context) {
  const CartInfo* info = static_cast<const CartInfo*>(context);
  for (int i = 0; i < 4; i++) {
    if (!info->save_area[i]) continue;
    if (fwrite(info->save_area[i], 1, info->save_size[i], fp) != info->save_size[i]) return false;
  }
  return true;
}

// The save replaces the old file only when it was written whole, so a full
// disk never costs the player the old save.
void CartSaveBatterySave(const CartInfo* info) {
  if (!HasBattery(info)) return;
  std::string name = EmuMakeFileName(FileKind::BatterySave, 0, "sav");
  if (!EmuReplaceFile(name.c_str(), WriteSaveAreas, const_cast<CartInfo*>(info)))
    EmuPrintError("WRAM file \"%s\" cannot be written to.\n", name.c_str());
}

void CartClearBatterySave(const CartInfo* info) {
  if (!HasBattery(info)) return;
  if (info->clear_save) {
    info->clear_save();
    return;
  }
  for (int i = 0; i < 4; i++)
    if (info->save_area[i]) memset(info->save_area[i], 0, info->save_size[i]);
}
