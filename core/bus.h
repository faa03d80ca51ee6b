#pragma once
// The CPU bus with its handler tables, the cartridge chip registry, the
// CPU and PPU page tables and the bank-switching operations boards call.
#include <cstdint>
#include "core/boards/chip_slots.h"
#include "core/hooks.h"

typedef uint8_t (*BusReader)(uint32_t address);
typedef void (*BusWriter)(uint32_t address, uint8_t value);

// The CPU bus: a read and a write handler per address, the shadow tables a
// cartridge's setup fills while BusShadowBegin is in force, and the CPU page
// tables of cartridge space.
struct CpuBus {
  // 2 KiB pages, pre-offset: byte for A is prg_pages[A >> 11][A].
  uint8_t* prg_pages[32];
  uint8_t prg_page_is_ram[32];
  BusReader* readers_shadow;  // 32768 entries for 0x8000-0xFFFF
  BusWriter* writers_shadow;
  bool shadow_active;
  uint8_t blank_memory[2048];
  BusReader readers[65536];
  BusWriter writers[65536];
  // Raised whenever a handler of the tables is replaced (for caches of them).
  uint32_t table_generation;
};
extern CpuBus cpu_bus;

// The names the rest of the core uses for the fields of cpu_bus.
inline constexpr auto& bus_readers = cpu_bus.readers;
inline constexpr auto& bus_writers = cpu_bus.writers;
inline constexpr auto& bus_readers_shadow = cpu_bus.readers_shadow;
inline constexpr auto& bus_writers_shadow = cpu_bus.writers_shadow;
inline constexpr auto& bus_shadow_active = cpu_bus.shadow_active;
inline constexpr auto& bus_table_generation = cpu_bus.table_generation;

uint8_t BusOpenBusRead(uint32_t address);
void BusIgnoreWrite(uint32_t address, uint8_t value);
void BusSetReader(uint32_t start, uint32_t end, BusReader handler);
void BusSetWriter(uint32_t start, uint32_t end, BusWriter handler);
BusReader BusGetReader(uint32_t address);
BusWriter BusGetWriter(uint32_t address);
bool BusShadowBegin();
void BusShadowEnd();
// Console RAM handlers installed at power.
uint8_t BusRamRead(uint32_t address);
void BusRamWrite(uint32_t address, uint8_t value);
uint8_t BusRamMirrorRead(uint32_t address);
void BusRamMirrorWrite(uint32_t address, uint8_t value);

// Called after every CPU store: bus_write_watch, a tool hook (core/hooks.h),
// installed while a script or the debugger watches memory.
inline void BusWatch(uint32_t address) {
  if (bus_write_watch) bus_write_watch(address);
}

// The cartridge chip registry: core/boards/chip_slots.h.

// CPU page tables (in cpu_bus).
inline constexpr auto& prg_pages = cpu_bus.prg_pages;
inline constexpr auto& prg_page_is_ram = cpu_bus.prg_page_is_ram;
inline constexpr auto& blank_memory = cpu_bus.blank_memory;

// PPU page tables, 1 KiB pages, pre-offset: byte for A is chr_pages[A >> 10][A],
// and the name tables.
struct PpuBusPages {
  uint8_t* chr_pages[8];
  uint8_t** chr_pages_active;  // chr_pages, or a board's own set
  uint8_t chr_page_is_ram;
  uint8_t* nt_pages[4];
  uint8_t nt_page_is_ram;
  bool mirror_hard;
  uint8_t nt_ram[2048];
};
extern PpuBusPages ppu_bus_pages;
inline constexpr auto& chr_pages = ppu_bus_pages.chr_pages;
inline constexpr auto& chr_pages_active = ppu_bus_pages.chr_pages_active;
inline constexpr auto& chr_page_is_ram = ppu_bus_pages.chr_page_is_ram;
inline constexpr auto& nt_pages = ppu_bus_pages.nt_pages;
inline constexpr auto& nt_page_is_ram = ppu_bus_pages.nt_page_is_ram;
inline constexpr auto& mirror_hard = ppu_bus_pages.mirror_hard;
inline constexpr auto& nt_ram = ppu_bus_pages.nt_ram;

struct CartInfo {
  void (*power)();
  void (*reset)();
  void (*close)();
  uint8_t* save_area[4];
  uint32_t save_size[4];
  int mirroring;
  int battery;
  uint8_t md5[16];
  uint32_t crc32;
  void (*clear_save)();  // clears the save areas itself (flash PRG: back to the image), or null
};

uint8_t CartRead(uint32_t address);
void CartWrite(uint32_t address, uint8_t value);

void CartResetMapping();

void CartMapPrg32(int chip, uint32_t address, uint32_t bank);
void CartMapPrg16(int chip, uint32_t address, uint32_t bank);
void CartMapPrg8(int chip, uint32_t address, uint32_t bank);
void CartMapPrg4(int chip, uint32_t address, uint32_t bank);
void CartMapPrg2(int chip, uint32_t address, uint32_t bank);
inline void CartMapPrg32(uint32_t address, uint32_t bank) { CartMapPrg32(0, address, bank); }
inline void CartMapPrg16(uint32_t address, uint32_t bank) { CartMapPrg16(0, address, bank); }
inline void CartMapPrg8(uint32_t address, uint32_t bank) { CartMapPrg8(0, address, bank); }
inline void CartMapPrg4(uint32_t address, uint32_t bank) { CartMapPrg4(0, address, bank); }

void CartMapChr8(int chip, uint32_t bank);
void CartMapChr4(int chip, uint32_t address, uint32_t bank);
void CartMapChr2(uint32_t address, uint32_t bank);
void CartMapChr1(int chip, uint32_t address, uint32_t bank);
inline void CartMapChr8(uint32_t bank) { CartMapChr8(0, bank); }
inline void CartMapChr4(uint32_t address, uint32_t bank) { CartMapChr4(0, address, bank); }
inline void CartMapChr1(uint32_t address, uint32_t bank) { CartMapChr1(0, address, bank); }

// Mirroring: 0 horizontal, 1 vertical, 2 one-screen A, 3 one-screen B.
void CartSetMirroring(int mode);
void CartSetNameTables(int a, int b, int c, int d);
void CartSetNameTable(uint8_t* memory, bool writable, int slot);
void CartSetupMirroring(int mode, bool hard, uint8_t* extra);

void CartLoadBatterySave(const CartInfo* info);
void CartSaveBatterySave(const CartInfo* info);
void CartClearBatterySave(const CartInfo* info);
