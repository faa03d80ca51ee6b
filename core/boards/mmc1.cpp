// The MMC1: a serially loaded mapper. The CPU writes one bit per write to
// $8000-$FFFF; the fifth write moves the five collected bits into one of four
// registers chosen by address bits 13-14. One implementation serves every
// SxROM board; boards differ in memory sizes and, for 105, in two hooks.
#include "core/boards/mmc1.h"
#include <cstdlib>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/cheats/cheat.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/log.h"
#include "core/nes20.h"
#include "core/state/state.h"

Mmc1State mmc1;

static uint64_t CpuRunningCycles() { return cpu_timestamp_base + cpu_timestamp; }

static bool WramBanked() { return (mmc1.wram_flags & 4) != 0; }

// ---- Mapping ---------------------------------------------------------------

void Mmc1ApplyMirroring() {
  // The control register numbers the arrangements differently from
  // CartSetMirroring: 0 one-screen A, 1 one-screen B, 2 vertical, 3 horizontal.
  // CartSetMirroring lets the PPU catch up and leaves hard-wired tables alone.
  static const int modes[4] = {2, 3, 1, 0};
  CartSetMirroring(modes[mmc1.regs[0] & 3]);
}

void Mmc1ApplyChr() {
  bool four_kib = (mmc1.regs[0] & 0x10) != 0;
  if (WramBanked()) {
    // SOROM-type boards take the work-RAM bank from a CHR register line.
    uint32_t bank = four_kib ? (mmc1.regs[1] >> 4) & 1 : (mmc1.regs[1] >> 3) & 1;
    CartMapPrg8(kMmc1WramChip, 0x6000, bank);
  }
  if (game_hooks.mmc1_chr) {
    if (four_kib) {
      game_hooks.mmc1_chr(0x0000, mmc1.regs[1]);
      game_hooks.mmc1_chr(0x1000, mmc1.regs[2]);
    } else {
      game_hooks.mmc1_chr(0x0000, mmc1.regs[1] & ~1u);
      game_hooks.mmc1_chr(0x1000, mmc1.regs[1] | 1u);
    }
    return;
  }
  if (four_kib) {
    CartMapChr4(0x0000, mmc1.regs[1]);
    CartMapChr4(0x1000, mmc1.regs[2]);
  } else {
    CartMapChr8(mmc1.regs[1] >> 1);
  }
}

static void MapPrg16(uint32_t address, uint32_t bank) {
  if (game_hooks.mmc1_prg) game_hooks.mmc1_prg(address, bank);
  else CartMapPrg16(address, bank);
}

void Mmc1ApplyPrg() {
  // CHR bank 0 bit 4 selects the 256 KiB half of a 512 KiB board.
  uint32_t outer = mmc1.regs[1] & 0x10;
  uint32_t p = mmc1.regs[3];
  switch ((mmc1.regs[0] >> 2) & 3) {
    case 2:  // first half fixed, second switchable
      MapPrg16(0xC000, outer + p);
      MapPrg16(0x8000, outer);
      break;
    case 3:  // first half switchable, last bank of the half fixed
      MapPrg16(0x8000, outer + p);
      MapPrg16(0xC000, outer + 15);
      break;
    default:  // 32 KiB
      MapPrg16(0x8000, outer + 2 * (p >> 1));
      MapPrg16(0xC000, outer + 2 * (p >> 1) + 1);
      break;
  }
}

static void ApplyAll() {
  Mmc1ApplyMirroring();
  Mmc1ApplyChr();
  Mmc1ApplyPrg();
}

// ---- CPU side ------------------------------------------------------------

void Mmc1SerialWrite(uint32_t address, uint8_t value) {
  uint64_t now = CpuRunningCycles();
  // The chip ignores a write on the cycle after another (the second write of
  // a read-modify-write instruction).
  if (now < mmc1.last_reset_cycle + 2) return;
  if (value & 0x80) {
    mmc1.regs[0] |= 0x0C;
    mmc1.shift_value = 0;
    mmc1.shift_count = 0;
    Mmc1ApplyPrg();
    mmc1.last_reset_cycle = now;
    return;
  }
  mmc1.shift_value |= static_cast<uint8_t>((value & 1) << mmc1.shift_count);
  if (++mmc1.shift_count < 5) return;
  int reg = static_cast<int>((address >> 13) - 4) & 3;
  mmc1.regs[reg] = mmc1.shift_value;
  mmc1.shift_value = 0;
  mmc1.shift_count = 0;
  switch (reg) {
    case 0: ApplyAll(); break;
    case 1: Mmc1ApplyChr(); Mmc1ApplyPrg(); break;
    case 2: Mmc1ApplyChr(); break;
    case 3: Mmc1ApplyPrg(); break;
  }
}

static bool WramDisabled() { return (mmc1.regs[3] & 0x10) && !mmc1.wram_always_enabled; }

static uint8_t Mmc1WramRead(uint32_t address) {
  if (WramDisabled()) return BusOpenBusRead(address);
  return CartRead(address);
}

static void Mmc1WramWrite(uint32_t address, uint8_t value) {
  if (WramDisabled()) return;
  CartWrite(address, value);
}

void Mmc1Power() {
  mmc1.last_reset_cycle = 0;
  if (mmc1.wram) {
    bool keep = !WramBanked() && (mmc1.wram_flags & 2);
    if (!keep) memset(mmc1.wram, 0, 8192);
  }
  BusSetWriter(0x8000, 0xFFFF, Mmc1SerialWrite);
  BusSetReader(0x8000, 0xFFFF, CartRead);
  if (mmc1.wram) {
    BusSetReader(0x6000, 0x7FFF, Mmc1WramRead);
    BusSetWriter(0x6000, 0x7FFF, Mmc1WramWrite);
    CartMapPrg8(kMmc1WramChip, 0x6000, 0);
    CheatMapPages(0x6000, 8, mmc1.wram);
  }
  mmc1.regs[0] = 0x1F;
  mmc1.regs[1] = mmc1.regs[2] = mmc1.regs[3] = 0;
  mmc1.shift_value = 0;
  mmc1.shift_count = 0;
  ApplyAll();
}

void Mmc1Restore(int) {
  // The registers are 5 bits wide and the shift register holds at most four
  // bits between writes; a damaged state may say anything.
  for (uint8_t& r : mmc1.regs) r &= 0x1F;
  if (mmc1.shift_count > 4) mmc1.shift_count = 0;
  mmc1.shift_value &= static_cast<uint8_t>((1 << mmc1.shift_count) - 1);
  ApplyAll();
  mmc1.last_reset_cycle = 0;
}

static void Mmc1Close() {
  free(mmc1.wram);
  free(mmc1.chr_ram);
  mmc1.wram = nullptr;
  mmc1.chr_ram = nullptr;
  mmc1.wram_size = 0;
  mmc1.wram_flags = 0;
}

void Mmc1Init(CartInfo* info, int prg_kib, int chr_kib, int wram_kib, int battery) {
  (void)prg_kib;  // banking wraps by the image's own sizes
  info->close = Mmc1Close;
  mmc1.wram_always_enabled = false;
  mmc1.wram = nullptr;
  mmc1.chr_ram = nullptr;
  mmc1.wram_size = 0;
  mmc1.wram_flags = 0;
  if (wram_kib) {
    mmc1.wram_size = static_cast<uint32_t>(wram_kib) * 1024;
    mmc1.wram = BoardAlloc(mmc1.wram_size);
    mmc1.wram_flags = wram_kib > 8 ? 5 : 1;
    CartSetupPrg(kMmc1WramChip, mmc1.wram, mmc1.wram_size, true);
    AddExState(mmc1.wram, mmc1.wram_size, 0, "WRAM");
    if (battery) {
      mmc1.wram_flags |= 2;
      // A banked RAM keeps only its second 8 KiB in the battery file.
      info->save_area[0] = WramBanked() ? mmc1.wram + 8192 : mmc1.wram;
      info->save_size[0] = 8192;
    }
  }
  // A board without CHR ROM has 8 KiB of CHR RAM. When the loader already
  // supplied it (and saves it as "CHRR"), that RAM is the board's.
  if (chr_kib == 0 && !(chip_slots.chr[0] && chip_slots.chr_is_ram[0] && chip_slots.chr_size[0] >= 8192)) {
    mmc1.chr_ram = BoardAlloc(8192);
    CartSetupChr(0, mmc1.chr_ram, 8192, true);
    AddExState(mmc1.chr_ram, 8192, 0, "CHRR");
  }
  AddExState(mmc1.regs, 4, 0, "DREG");
  info->power = Mmc1Power;
  game_hooks.state_restore = Mmc1Restore;
  AddExState(&mmc1.last_reset_cycle, 8, 1, "LRST");
  AddExState(&mmc1.shift_value, 1, 0, "BFFR");
  AddExState(&mmc1.shift_count, 1, 0, "BFRS");
}

// ---- Members -------------------------------------------------------------

// Seven iNES games carry 16 KiB of work RAM that the header cannot describe.
static bool NeedsLargeWram(uint32_t crc) {
  static const uint32_t crcs[] = {0x2225C20F, 0x29449BA9, 0x2B11E0B0, 0x4642DDA6,
                                  0xB8747ABF, 0xC6182024, 0xC9556B36};
  for (uint32_t c : crcs)
    if (c == crc) return true;
  return false;
}

void Mmc1InesInit(CartInfo* info) {
  int wram = 8;
  if (NeedsLargeWram(info->crc32)) {
    wram = 16;
    EmuPrintf(" >8KB external WRAM present.  Use UNIF if you hack the ROM image.\n");
  }
  // An NES 2.0 header gives the size (8 KiB, SOROM's 16 or SXROM's 32).
  wram = static_cast<int>(Nes2PrgRamSize(static_cast<uint32_t>(wram) * 1024, 32768) / 1024);
  if (wram > 32) wram = 32;
  if (wram > 8 && wram < 16) wram = 16;
  if (wram > 16 && wram < 32) wram = 32;
  if (wram > 0 && wram < 8) wram = 8;
  Mmc1Init(info, 512, 256, wram, info->battery);
}

void Mmc1Ines155Init(CartInfo* info) {
  Mmc1Init(info, 512, 256, 8, info->battery);
  mmc1.wram_always_enabled = true;
}

void Mmc1SaromInit(CartInfo* info) { Mmc1Init(info, 128, 64, 8, info->battery); }
void Mmc1SbromInit(CartInfo* info) { Mmc1Init(info, 128, 64, 0, 0); }
void Mmc1ScromInit(CartInfo* info) { Mmc1Init(info, 128, 128, 0, 0); }
void Mmc1SeromInit(CartInfo* info) { Mmc1Init(info, 32, 64, 0, 0); }
void Mmc1SgromInit(CartInfo* info) { Mmc1Init(info, 256, 0, 0, 0); }
void Mmc1SkromInit(CartInfo* info) { Mmc1Init(info, 256, 64, 8, info->battery); }
void Mmc1SlromInit(CartInfo* info) { Mmc1Init(info, 256, 128, 0, 0); }
void Mmc1Sl1romInit(CartInfo* info) { Mmc1Init(info, 128, 128, 0, 0); }
void Mmc1SnromInit(CartInfo* info) { Mmc1Init(info, 256, 0, 8, info->battery); }
void Mmc1SoromInit(CartInfo* info) { Mmc1Init(info, 256, 0, 16, info->battery); }

// ---- Board 105 -------------------------------------------------------------
// A competition cartridge: an MMC1 whose CHR lines drive an outer register.
// While outer bit 4 is clear a 30-bit counter runs off the CPU clock and
// interrupts when it reaches the limit set by the board's switches; setting
// bit 4 stops and clears it. Outer bit 3 selects the second 128 KiB, banked
// by the MMC1 in 16 KiB units; otherwise the first 128 KiB is banked 32 KiB
// at a time by outer bits 1-2. CHR is 8 KiB of RAM that never switches.

static void Mmc1105PrgHook(uint32_t address, uint32_t bank) {
  if (mmc1.outer_105 & 8) CartMapPrg16(address, (bank & 7) | 8);
  else CartMapPrg32(0x8000, (mmc1.outer_105 >> 1) & 3);
}

static void Mmc1105ChrHook(uint32_t, uint32_t bank) {
  uint8_t r = static_cast<uint8_t>(bank);
  if (r & 0x10) {
    CpuIrqClear(IrqExternal);
    mmc1.timer_105 = 0;
  }
  mmc1.outer_105 = r;
  if (r & 8) Mmc1ApplyPrg();
  else CartMapPrg32(0x8000, (r >> 1) & 3);
}

static void Mmc1105CycleHook(int cycles) {
  if (mmc1.outer_105 & 0x10) return;
  mmc1.timer_105 += static_cast<uint32_t>(cycles);
  if ((mmc1.timer_105 | 0x1C000000u) > 0x3DFFFFFFu) {
    CpuIrqRaise(IrqExternal);
    mmc1.timer_105 = 0;
  }
}

static void Mmc1105Power() {
  mmc1.timer_105 = 0;
  mmc1.outer_105 = 0;
  Mmc1Power();
  CartMapChr8(0);
}

void Mmc1Ines105Init(CartInfo* info) {
  Mmc1Init(info, 256, 256, 8, 0);
  game_hooks.mmc1_chr = Mmc1105ChrHook;
  game_hooks.mmc1_prg = Mmc1105PrgHook;
  info->power = Mmc1105Power;
  game_hooks.cpu_cycle = Mmc1105CycleHook;
  // The counter runs for minutes; a state brings back where it stood, so
  // replays from a state interrupt at the same moment.
  AddExState(&mmc1.timer_105, 4, 1, "TIMR");
}
