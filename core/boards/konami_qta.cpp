// The Konami QTa adapter (UNIF KONAMI-QTAI): a VRC5 with 128 KiB of adapter
// ROM, 8 KiB of adapter work RAM, 8 KiB of CHR RAM, a 128 KiB kanji ROM and
// "QTRAM", a 2 KiB shadow of the name tables. A 40-pin cartridge adds up to
// 512 KiB of ROM and 8 KiB of battery RAM.
//
// The image holds the adapter ROM first, then the cartridge ROM. $8000,
// $A000 and $C000 are 8 KiB banks of either ROM, $E000 the last 8 KiB of the
// adapter ROM; $6000 and $7000 are 4 KiB banks of either work RAM (the
// cartridge's first, chip $10 offset 0; the adapter's at offset 8 KiB).
//
// While rendering, every name-table fetch also reads QTRAM at the same
// offset: bit 7 set makes the tile's pattern fetch come from the kanji ROM,
// glyph (QTRAM bits 0-5) * 256 + the name-table byte, instead of the CHR
// RAM. The kanji ROM is 1 bpp (8 bytes a glyph); it is kept here in the
// PPU's 2 bpp form (chip 2, 16 bytes a glyph, both planes the same) so the
// switch is a plain 4 KiB CHR mapping. The image stores it either as 128 KiB
// of 1 bpp glyphs or as 256 KiB of 2 bpp tiles with the glyph in the first
// plane.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/state/state.h"

namespace {

constexpr uint32_t kAdapterBanks = 16;          // 8 KiB banks of adapter ROM
constexpr uint32_t kGlyphs = 16384;
constexpr uint32_t kKanjiSize = kGlyphs * 16;   // 2 bpp form
constexpr uint32_t kWramSize = 16384;
constexpr int kChrRamChip = 1;
constexpr int kKanjiChip = 2;
constexpr int kCharRam = -1;                    // a pattern half showing the CHR RAM

// The adapter: its registers and its memories.
struct {
  // Registers, saved under their own tags.
  struct {
    uint8_t ram[2];         // $D000, $D100: bit 0 PRG A12, bit 3 adapter (1) or cartridge (0) RAM
    uint8_t prg[3];         // $D200-$D400: bits 0-5 bank, bit 6 adapter (1) or cartridge (0) ROM
    uint8_t irq_reload[2];  // $D500 low, $D600 high
    uint8_t irq_enabled;    // $D700 bit 0
    uint16_t irq_counter;
    uint8_t nt_control;  // $D800: bits 0-1 mirroring, bit 2 PPU name-table accesses reach QTRAM
    uint8_t glyph[2];    // $D900 low, $DA00 high: the glyph the CPU reads at $DB00-$DB07
  } qta;
  // Memories and what the pattern switch compares. The switch state is not
  // saved: after a load the next fetches set it again.
  struct {
    uint8_t* wram;
    uint8_t* chr_ram;  // null when the loader's CHR RAM (chip 0) is used
    uint8_t* qtram;
    uint8_t* kanji;
    int chr_chip;           // the chip of the CHR RAM
    uint32_t qt_page[4];    // QTRAM offset behind each name table
    uint8_t* wired[4];      // the loader's name tables, for images with fixed mirroring
    int pending;            // glyph bank the next pattern fetch takes, or kCharRam
    uint32_t pending_tile;  // the tile number that fetch is for
    int half[2];            // what each 4 KiB pattern half shows
  } qm;
} adapter;

// Unverified: bit 6 as the ROM select.
uint32_t PrgBank(uint8_t r) { return (r & 0x40) ? (r & 0x0Fu) : kAdapterBanks + (r & 0x3Fu); }
uint32_t RamBank(uint8_t r) { return ((r & 0x08) ? 2u : 0u) | (r & 1u); }

void MapPrg() {
  CartMapPrg4(0x10, 0x6000, RamBank(adapter.qta.ram[0]));
  CartMapPrg4(0x10, 0x7000, RamBank(adapter.qta.ram[1]));
  CartMapPrg8(0, 0x8000, PrgBank(adapter.qta.prg[0]));
  CartMapPrg8(0, 0xA000, PrgBank(adapter.qta.prg[1]));
  CartMapPrg8(0, 0xC000, PrgBank(adapter.qta.prg[2]));
  CartMapPrg8(0, 0xE000, kAdapterBanks - 1);
}

// The console RAM page behind each name table: the register's layout, or
// the wired one the loader set (mirroring fixed by the image); QTRAM
// follows the same layout over its two pages.
void MapNameTables() {
  static const uint8_t kLayouts[4][4] = {{0, 0, 1, 1}, {0, 1, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};
  int mode = adapter.qta.nt_control & 3;
  for (int i = 0; i < 4; i++) {
    const uint8_t* page = mirror_hard ? adapter.qm.wired[i] : nt_ram + kLayouts[mode][i] * 0x400u;
    adapter.qm.qt_page[i] = page == nt_ram ? 0 : page == nt_ram + 0x400 ? 0x400u : (i & 1) * 0x400u;
  }
  if (adapter.qta.nt_control & 4) {
    for (int i = 0; i < 4; i++) CartSetNameTable(adapter.qm.qtram + adapter.qm.qt_page[i], true, i);
  } else if (mirror_hard) {
    for (int i = 0; i < 4; i++) CartSetNameTable(adapter.qm.wired[i], true, i);
  } else {
    CartSetMirroring(mode);
  }
}

void ShowCharRam() {
  CartMapChr8(adapter.qm.chr_chip, 0);
  adapter.qm.half[0] = adapter.qm.half[1] = kCharRam;
  adapter.qm.pending = kCharRam;
}

void MapAll() {
  MapPrg();
  MapNameTables();
  ShowCharRam();
}

// A name-table fetch picks what the next pattern fetch shows, for the tile
// number it read: the pattern fetch of that tile takes it once. Other
// pattern accesses (sprites, $2007 after the address moved on from a name
// table) see the CHR RAM, so the CPU's writes reach it. While QTRAM sits on
// the PPU's data bus nothing switches.
void WatchQta(uint32_t address) {
  if (address & 0x2000) {
    uint32_t index = address & 0x3FF;
    if ((address & 0x1000) || index >= 0x3C0) return;
    if (adapter.qta.nt_control & 4) {
      adapter.qm.pending = kCharRam;
      return;
    }
    uint32_t slot = (address >> 10) & 3;
    uint8_t qt = adapter.qm.qtram[adapter.qm.qt_page[slot] + index];
    adapter.qm.pending = (qt & 0x80) ? (qt & 0x3F) : kCharRam;  // Unverified: bit 7 switch, bits 0-5 bank
    adapter.qm.pending_tile = nt_pages[slot][index];
    return;
  }
  int half = (address >> 12) & 1;
  int want = ((address >> 4) & 0xFF) == adapter.qm.pending_tile ? adapter.qm.pending : kCharRam;
  adapter.qm.pending = kCharRam;
  if (adapter.qm.half[half] == want) return;
  adapter.qm.half[half] = want;
  if (want == kCharRam) CartMapChr4(adapter.qm.chr_chip, address & 0x1000, half);
  else CartMapChr4(kKanjiChip, address & 0x1000, static_cast<uint32_t>(want));
}

// Unverified: an up-counter of CPU cycles reloading on overflow.
void CountQta(int cycles) {
  if (!adapter.qta.irq_enabled) return;
  uint32_t next = adapter.qta.irq_counter + static_cast<uint32_t>(cycles);
  uint32_t reload = adapter.qta.irq_reload[0] | (adapter.qta.irq_reload[1] << 8);
  while (next > 0xFFFF) {
    next = next - 0x10000 + reload;
    CpuIrqRaise(IrqExternal);
  }
  adapter.qta.irq_counter = static_cast<uint16_t>(next);
}

void SetIrq(uint8_t value) {
  adapter.qta.irq_enabled = value & 1;
  CpuIrqClear(IrqExternal);
  if (adapter.qta.irq_enabled)
    adapter.qta.irq_counter =
        static_cast<uint16_t>(adapter.qta.irq_reload[0] | (adapter.qta.irq_reload[1] << 8));
}

void WriteQta(uint32_t address, uint8_t value) {
  switch (address & 0xFF00) {
    case 0xD000:
      adapter.qta.ram[0] = value;
      MapPrg();
      break;
    case 0xD100:
      adapter.qta.ram[1] = value;
      MapPrg();
      break;
    case 0xD200:
      adapter.qta.prg[0] = value;
      MapPrg();
      break;
    case 0xD300:
      adapter.qta.prg[1] = value;
      MapPrg();
      break;
    case 0xD400:
      adapter.qta.prg[2] = value;
      MapPrg();
      break;
    // Unverified: everything from $D500 on.
    case 0xD500: adapter.qta.irq_reload[0] = value; break;
    case 0xD600: adapter.qta.irq_reload[1] = value; break;
    case 0xD700: SetIrq(value); break;
    case 0xD800:
      adapter.qta.nt_control = value & 7;
      MapNameTables();
      break;
    case 0xD900: adapter.qta.glyph[0] = value; break;
    case 0xDA00: adapter.qta.glyph[1] = value & 0x3F; break;
    default: break;
  }
}

// Row A2..A0 of the glyph chosen by $D900/$DA00.
uint8_t ReadGlyph(uint32_t address) {
  uint32_t glyph = ((adapter.qta.glyph[1] & 0x3Fu) << 8) | adapter.qta.glyph[0];
  return adapter.qm.kanji[glyph * 16 + (address & 7)];
}

void PowerQta() {
  adapter.qta = {};
  adapter.qta.ram[0] = 0x08;
  adapter.qta.ram[1] = 0x09;
  adapter.qta.prg[0] = 0x40;
  adapter.qta.prg[1] = 0x41;
  adapter.qta.prg[2] = 0x42;
  adapter.qta.nt_control = 1;
  memset(adapter.qm.qtram, 0, 2048);
  BusSetReader(0x6000, 0xFFFF, CartRead);
  BusSetWriter(0x6000, 0x7FFF, CartWrite);
  BusSetWriter(0x8000, 0xFFFF, WriteQta);
  BusSetReader(0xDB00, 0xDBFF, ReadGlyph);
  game_hooks.cpu_cycle = CountQta;  // counts while adapter.qta.irq_enabled
  game_hooks.ppu_address = WatchQta;
  MapAll();
}

void RestoreQta(int) {
  adapter.qta.nt_control &= 7;
  adapter.qta.glyph[1] &= 0x3F;
  adapter.qta.irq_enabled &= 1;
  MapAll();
}

void CloseQta() {
  free(adapter.qm.wram);
  free(adapter.qm.chr_ram);
  free(adapter.qm.qtram);
  free(adapter.qm.kanji);
  adapter.qm.wram = adapter.qm.chr_ram = adapter.qm.qtram = adapter.qm.kanji = nullptr;
}

// The kanji ROM in 2 bpp form from what the image holds as CHR ROM: more
// than 128 KiB is the 2 bpp layout, anything else 1 bpp glyphs; glyphs the
// image lacks stay blank.
void BuildKanji() {
  if (chip_slots.chr_is_ram[0] || !chip_slots.chr[0]) return;
  const uint8_t* src = chip_slots.chr[0];
  uint32_t size = chip_slots.chr_size[0];
  bool two_planes = size > kKanjiSize / 2;
  uint32_t stride = two_planes ? 16 : 8;
  for (uint32_t g = 0; g < kGlyphs && (g + 1) * stride <= size; g++) {
    uint8_t* tile = adapter.qm.kanji + g * 16;
    memcpy(tile, src + g * stride, 8);
    memcpy(tile + 8, src + g * stride, 8);   // Unverified: the glyph on both planes
  }
}

}  // namespace

// Unverified: UNIF images hold the adapter ROM first, as NES 2.0 images do.
// Unverified: QTRAM follows the name tables' mirroring over its two 1 KiB pages.
// Unverified: PRG bank bit 6 selects the adapter ROM, and $E000 shows its last bank.
// Unverified: the IRQ registers ($D500/$D600 reload, $D700 enable and acknowledge).
// Unverified: the IRQ counter counts CPU cycles up and reloads when it overflows.
// Unverified: $D800 bits 0-1 mirroring and bit 2 routing PPU name-table accesses to QTRAM.
// Unverified: the glyph read port ($D900/$DA00 glyph number, $DB00-$DB07 its rows).
// Unverified: QTRAM bit 7 switches the tile to the kanji ROM, bits 0-5 give the glyph bank.
// Unverified: the switch holds for the next pattern fetch of the tile number read, never while QTRAM is on the PPU bus.
// Unverified: kanji glyphs show on both pattern planes; the 256 KiB layout has the glyph in the first plane.
void KonamiQtaInit(CartInfo* info) {
  info->power = PowerQta;
  info->close = CloseQta;
  for (int i = 0; i < 4; i++) adapter.qm.wired[i] = nt_pages[i];
  adapter.qm.wram = BoardAlloc(kWramSize);
  adapter.qm.qtram = BoardAlloc(2048);
  adapter.qm.kanji = BoardAlloc(kKanjiSize);
  BuildKanji();
  if (chip_slots.chr_is_ram[0] && chip_slots.chr[0]) {
    adapter.qm.chr_ram = nullptr;
    adapter.qm.chr_chip = 0;
  } else {
    adapter.qm.chr_ram = BoardAlloc(8192);
    adapter.qm.chr_chip = kChrRamChip;
    CartSetupChr(kChrRamChip, adapter.qm.chr_ram, 8192, true);
    AddExState(adapter.qm.chr_ram, 8192, 0, "CHRR");
  }
  CartSetupChr(kKanjiChip, adapter.qm.kanji, kKanjiSize, false);
  CartSetupPrg(0x10, adapter.qm.wram, kWramSize, true);
  if (info->battery) {
    info->save_area[0] = adapter.qm.wram;  // the cartridge's RAM
    info->save_size[0] = 8192;
  }
  AddExState(adapter.qm.wram, kWramSize, 0, "WRAM");
  AddExState(adapter.qm.qtram, 2048, 0, "QTRM");
  AddExState(adapter.qta.ram, 2, 0, "RAMB");
  AddExState(adapter.qta.prg, 3, 0, "PRG");
  AddExState(adapter.qta.irq_reload, 2, 0, "IRQL");
  AddExState(&adapter.qta.irq_enabled, 1, 0, "IRQA");
  AddExState(&adapter.qta.irq_counter, 2, 1, "IRQC");
  AddExState(&adapter.qta.nt_control, 1, 0, "NTC");
  AddExState(adapter.qta.glyph, 2, 0, "GLYP");
  game_hooks.state_restore = RestoreQta;
}
