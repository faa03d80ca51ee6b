// The plain boards of the MMC3 and MMC6: TxROM with or without work RAM,
// HKROM, the TxSROM name-table wiring (118) and TQROM's CHR RAM (119).
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/mmc3/mmc3.h"
#include "core/log.h"
#include "core/nes20.h"
#include "core/ppu/ppu.h"

// ---- Plain boards -----------------------------------------------------------

static void Mmc3Ines4Power() {
  Mmc3Power();
  int m = mmc3.header_mirroring;
  if (m == 0 || m == 1) {
    CartSetMirroring(m);
    mmc3.mirror_reg = static_cast<uint8_t>((m ^ 1) & 1);
  }
}

void Mmc3InesInit(CartInfo* info) {
  int wram = 8;
  if (info->crc32 == 0x93991433 || info->crc32 == 0xAF65AA84) {
    EmuPrintf("Low-G-Man can not work normally in the iNES format.\nThis game has been recognized by its CRC32 value, and the appropriate changes will be made so it will run.\nIf you wish to hack this game, you should use the UNIF format for your hack.\n\n");
    wram = 0;
  }
  // An NES 2.0 header gives the size; the chip maps at most 8 KiB.
  uint32_t header_wram = Nes2PrgRamSize(static_cast<uint32_t>(wram) * 1024, 8192);
  if (header_wram) wram = header_wram >= 8192 ? 8 : static_cast<int>((header_wram + 1023) / 1024);
  Mmc3Init(info, 512, 256, wram, info->battery);
  info->power = Mmc3Ines4Power;
}

// NES 2.0 4.2: the mirroring is hard-wired ($A000 does nothing; the
// header's arrangement stays).
void Mmc3InesHardWiredInit(CartInfo* info) {
  Mmc3InesInit(info);
  mmc3.MirrorWrap = nullptr;
}

// NES 2.0 4.4: the NEC chip, whose counter reloaded with 0 stays silent.
void Mmc3InesNecInit(CartInfo* info) {
  Mmc3InesInit(info);
  mmc3.irq_old_style = true;
}

// NES 2.0 4.3: Acclaim's MC-ACC, whose counter is clocked by A12 falling
// (a reload value of 0 interrupts on every line, as on the Sharp chip).
// Unverified: the fall's few dots after the Sharp timing are not modelled while rendering (the line clock
// stands for both).
void Mmc3InesAccInit(CartInfo* info) {
  Mmc3InesInit(info);
  game_hooks.ppu_address = Mmc3A12FallWatch;
}

// Boards that differ only in their work RAM and the counter's revision.
struct TxromRow {
  int wram_kib;
  bool battery;        // the RAM is a save area when the header says so
  bool mmc6_counter;   // MMC6: no interrupt when the counter runs down and reloads 0
};

static void TxromInit(CartInfo* info, const TxromRow& row) {
  Mmc3Init(info, 512, 256, row.wram_kib, row.battery ? info->battery : 0);
  mmc3.irq_old_style = row.mmc6_counter;
}

static const TxromRow kHkrom = {1, true, true};
static const TxromRow kTsrom = {8, false, false};
static const TxromRow kTkrom = {8, true, false};
static const TxromRow kTlrom = {0, false, false};
void Mmc3HkromInit(CartInfo* info) { TxromInit(info, kHkrom); }
void Mmc3TsromInit(CartInfo* info) { TxromInit(info, kTsrom); }
void Mmc3TkromInit(CartInfo* info) { TxromInit(info, kTkrom); }
void Mmc3TlromInit(CartInfo* info) { TxromInit(info, kTlrom); }

// ---- TxSROM (118): CHR bank bit 7 drives the name-table line ----------------
// The board wires CHR A17 (bit 7 of the selected 1 KiB bank) to the
// console RAM's A10. A name-table fetch at $2000 + n * $400 has PPU A12 low
// and A10-A11 = n, so the chip puts out the bank of pattern slot n: name
// table n shows page A or B by bit 7 of the bank in slot n. $A000 has no
// effect. A write to a bank of slots 0-3 therefore switches its table at once.

static struct {
  uint8_t slot_bits[8];   // bit 7 of each 1 KiB slot's bank value
} txsrom;

static void TxsromApplyNameTables() {
  if (mirror_hard) return;
  PpuLineUpdate();
  for (int i = 0; i < 4; i++) nt_pages[i] = nt_ram + (txsrom.slot_bits[i] ? 0x400 : 0);
  nt_page_is_ram = 0xF;
}

static void TxsromChrWrap(uint32_t address, uint32_t bank) {
  uint32_t slot = (address >> 10) & 7;
  uint8_t bit = static_cast<uint8_t>((bank >> 7) & 1);
  CartMapChr1(address, bank & 0x7F);
  if (txsrom.slot_bits[slot] == bit && slot < 4) return;
  txsrom.slot_bits[slot] = bit;
  if (slot < 4) TxsromApplyNameTables();
}

static void TxsromMirrorWrap(uint8_t value) { mmc3.mirror_reg = value; }

static void TxsromRestore(int version) {
  Mmc3Restore(version);
  TxsromApplyNameTables();
}

static void TxsromPower() {
  Mmc3Power();
  TxsromApplyNameTables();
}

static void TxsromSetup(CartInfo* info) {
  info->power = TxsromPower;
  mmc3.ChrWrap = TxsromChrWrap;
  mmc3.MirrorWrap = TxsromMirrorWrap;
  txsrom = {};
  game_hooks.state_restore = TxsromRestore;
}

void Mmc3Ines118Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 8, info->battery);
  TxsromSetup(info);
}
void Mmc3TlsromInit(CartInfo* info) {
  Mmc3Init(info, 512, 256, 8, 0);
  TxsromSetup(info);
}

// ---- 119 / TQROM: CHR bank bit 6 selects 8 KiB of CHR RAM ------------------

static void TqromChrWrap(uint32_t a, uint32_t v) {
  if (v & 0x40) CartMapChr1(kMmc3ChrRamChip, a, v & 7);
  else CartMapChr1(a, v & 0x3F);
}
void Mmc3Ines119Init(CartInfo* info) { Mmc3VariantInit(info, {.own_chr_ram = 8192, .chr = TqromChrWrap}); }
