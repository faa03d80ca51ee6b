// The MMC3 chip: four 8 KiB PRG slots and eight 1 KiB CHR slots from eight
// bank registers, mirroring control and a scanline counter that interrupts,
// plus the helpers the boards of this folder share. The boards themselves
// are in txrom.cpp (the plain boards), multicart.cpp (outer banks),
// scrambled.cpp (rewired ports and bank bits), hybrid.cpp (boards that also
// act as other chips) and pirate.cpp (extra memory and protection).
#include <cstdlib>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/mmc3/mmc3.h"
#include "core/cheats/cheat.h"
#include "core/cpu.h"
#include "core/exact/exact.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"

Mmc3State mmc3;

static const StateField mmc3_fields[] = {
    {mmc3.regs, 8, "REGS"},
    {&mmc3.cmd, 1, "CMD"},
    {&mmc3.mirror_reg, 1, "A000"},
    {&mmc3.wram_reg, 1, "A001"},
    {&mmc3.irq_reload, 1, "IRQR"},
    {&mmc3.irq_count, 1, "IRQC"},
    {&mmc3.irq_latch, 1, "IRQL"},
    {&mmc3.irq_enabled, 1, "IRQA"},
    {nullptr, 0, nullptr},
};

// ---- Plug points -----------------------------------------------------------

void Mmc3DefaultPrgWrap(uint32_t address, uint32_t bank) { CartMapPrg8(address, bank & 0x3F); }

void Mmc3DefaultChrWrap(uint32_t address, uint32_t bank) {
  if (mmc3.loader_chr_ram) return;  // the 8 KiB of CHR RAM stays mapped
  CartMapChr1(address, bank);
}

void Mmc3DefaultMirrorWrap(uint8_t value) {
  mmc3.mirror_reg = value;
  CartSetMirroring((value & 1) ? 0 : 1);
}

// ---- Mapping ---------------------------------------------------------------

void Mmc3ApplyPrg(uint8_t cmd) {
  if (cmd & 0x40) {
    mmc3.PrgWrap(0xC000, mmc3.regs[6]);
    mmc3.PrgWrap(0x8000, 254);
  } else {
    mmc3.PrgWrap(0x8000, mmc3.regs[6]);
    mmc3.PrgWrap(0xC000, 254);
  }
  mmc3.PrgWrap(0xA000, mmc3.regs[7]);
  mmc3.PrgWrap(0xE000, 255);
}

void Mmc3ApplyChr(uint8_t cmd) {
  uint32_t c = (cmd & 0x80) ? 0x1000 : 0;
  mmc3.ChrWrap(c, mmc3.regs[0] & 0xFE);
  mmc3.ChrWrap(c ^ 0x400, mmc3.regs[0] | 1);
  mmc3.ChrWrap(c ^ 0x800, mmc3.regs[1] & 0xFE);
  mmc3.ChrWrap(c ^ 0xC00, mmc3.regs[1] | 1);
  mmc3.ChrWrap(c ^ 0x1000, mmc3.regs[2]);
  mmc3.ChrWrap(c ^ 0x1400, mmc3.regs[3]);
  mmc3.ChrWrap(c ^ 0x1800, mmc3.regs[4]);
  mmc3.ChrWrap(c ^ 0x1C00, mmc3.regs[5]);
}

void Mmc3ResetRegs() {
  mmc3.cmd = 0;
  mmc3.irq_enabled = 0;
  mmc3.irq_latch = 0;
  mmc3.irq_count = 0;
  static const uint8_t initial[8] = {0, 2, 4, 5, 6, 7, 0, 1};
  memcpy(mmc3.regs, initial, 8);
  mmc3.PrgWrap(0x8000, 0);
  mmc3.PrgWrap(0xC000, 254);
  mmc3.PrgWrap(0xA000, mmc3.regs[7]);
  mmc3.PrgWrap(0xE000, 255);
  Mmc3ApplyChr(0);
}

// ---- CPU side --------------------------------------------------------------

void Mmc3BankWrite(uint32_t address, uint8_t value) {
  switch (address & 0xE001) {
    case 0x8000:
      if ((value ^ mmc3.cmd) & 0x40) Mmc3ApplyPrg(value);
      if ((value ^ mmc3.cmd) & 0x80) Mmc3ApplyChr(value);
      mmc3.cmd = value;
      break;
    case 0x8001: {
      int reg = mmc3.cmd & 7;
      mmc3.regs[reg] = value;
      uint32_t c = (mmc3.cmd & 0x80) ? 0x1000 : 0;
      switch (reg) {
        case 0:
          mmc3.ChrWrap(c, value & 0xFE);
          mmc3.ChrWrap(c ^ 0x400, value | 1);
          break;
        case 1:
          mmc3.ChrWrap(c ^ 0x800, value & 0xFE);
          mmc3.ChrWrap(c ^ 0xC00, value | 1);
          break;
        case 2: case 3: case 4: case 5:
          mmc3.ChrWrap(c ^ (0x1000 + static_cast<uint32_t>(reg - 2) * 0x400), value);
          break;
        case 6:
          mmc3.PrgWrap((mmc3.cmd & 0x40) ? 0xC000 : 0x8000, value);
          break;
        case 7:
          mmc3.PrgWrap(0xA000, value);
          break;
      }
      break;
    }
    case 0xA000:
      if (mmc3.MirrorWrap) mmc3.MirrorWrap(value);
      break;
    case 0xA001: {
      mmc3.wram_reg = value;
      // The board's $A001 write also reaches the sound unit's frame counter:
      // 4-step mode with its interrupt inhibited.
      BusWriter apu = BusGetWriter(0x4017);
      if (apu) apu(0x4017, 0x40);
      break;
    }
  }
}

void Mmc3IrqWrite(uint32_t address, uint8_t value) {
  switch (address & 0xE001) {
    case 0xC000: mmc3.irq_latch = value; break;
    case 0xC001: mmc3.irq_reload = 1; break;
    case 0xE000:
      mmc3.irq_enabled = 0;
      CpuIrqClear(IrqExternal);
      break;
    case 0xE001: mmc3.irq_enabled = 1; break;
  }
}

void Mmc3ClockCounter() {
  bool forced = mmc3.irq_reload != 0;
  bool reloaded = mmc3.irq_count == 0 || forced;
  if (reloaded) {
    mmc3.irq_count = mmc3.irq_latch;
    mmc3.irq_reload = 0;
  } else {
    mmc3.irq_count--;
  }
  // The MMC6 (and the first MMC3 revision) interrupts on a reload to 0 only
  // when $C001 asked for it, not when the counter ran down and reloaded.
  if (mmc3.irq_old_style && reloaded && !forced) return;
  if (mmc3.irq_count == 0 && mmc3.irq_enabled) CpuIrqRaise(IrqExternal);
}

// With rendering off, the counter still sees the PPU address line A12 when
// the CPU moves it through $2006/$2007: each rise clocks it, as on the
// cartridge. While rendering, the once-per-line clock above stands for the
// rises the fetches make, so fetch addresses are ignored.
void Mmc3A12Watch(uint32_t address) {
  uint8_t a12 = static_cast<uint8_t>((address >> 12) & 1);
  if (a12 && !mmc3.a12 && !(ppu.mask & 0x18)) Mmc3ClockCounter();
  mmc3.a12 = a12;
}

// On the cycle-exact console the counter sees every fetch address, as on the
// cartridge: a rise of A12 clocks it when A12 was low for at least three CPU
// cycles before (the sprite fetches' short lows are filtered out).
static void (*classic_line_hook)();

static bool Mmc3A12LowLongEnough() { return exact_cycles - exact_a12.low_since >= 3; }

static void Mmc3A12WatchExact(uint32_t address) {
  uint8_t a12 = static_cast<uint8_t>((address >> 12) & 1);
  if (a12 && !mmc3.a12 && Mmc3A12LowLongEnough()) Mmc3ClockCounter();
  if (!a12 && mmc3.a12) exact_a12.low_since = exact_cycles;
  mmc3.a12 = a12;
}

// While rendering is on both classic watches only keep the level of A12, so
// a drawing pass or sprite search tells them its last address alone.
static void Mmc3A12Settle(uint32_t last_address) {
  mmc3.a12 = static_cast<uint8_t>((last_address >> 12) & 1);
}

// The MC-ACC clocks on the fall instead. While rendering its fall comes a
// few dots after the Sharp chip's rise, inside the same sprite fetch, so the
// once-per-line clock stands for it as well.
void Mmc3A12FallWatch(uint32_t address) {
  uint8_t a12 = static_cast<uint8_t>((address >> 12) & 1);
  if (!a12 && mmc3.a12 && !(ppu.mask & 0x18)) Mmc3ClockCounter();
  mmc3.a12 = a12;
}

// ... and on the cycle-exact console from the fetch addresses: the fall that
// ends a high phase entered after a long enough low (the same filter as the
// Sharp chip's), so the clock comes at the end of the fetch the Sharp chip
// clocks at.
// Unverified: the MC-ACC's filter is taken to be the Sharp chip's.
static void Mmc3A12FallWatchExact(uint32_t address) {
  uint8_t a12 = static_cast<uint8_t>((address >> 12) & 1);
  if (a12 && !mmc3.a12) exact_a12.fall_armed = Mmc3A12LowLongEnough();
  if (!a12 && mmc3.a12) {
    if (exact_a12.fall_armed) Mmc3ClockCounter();
    exact_a12.fall_armed = 0;
    exact_a12.low_since = exact_cycles;
  }
  mmc3.a12 = a12;
}

// The counter's clock for the console in force (boards with their own
// address hook keep it).
static void Mmc3ChooseCounterClock() {
  static const struct {
    void (*classic)(uint32_t);
    void (*exact)(uint32_t);
  } kWatches[] = {{Mmc3A12Watch, Mmc3A12WatchExact}, {Mmc3A12FallWatch, Mmc3A12FallWatchExact}};
  for (const auto& w : kWatches) {
    if (exact_mode && game_hooks.ppu_address == w.classic) {
      classic_line_hook = game_hooks.scanline;
      game_hooks.scanline = nullptr;
      game_hooks.ppu_address = w.exact;
    } else if (!exact_mode && game_hooks.ppu_address == w.exact) {
      game_hooks.scanline = classic_line_hook;
      game_hooks.ppu_address = w.classic;
    }
    if (exact_mode && game_hooks.ppu_address == w.exact) exact_a12 = ExactA12{};
  }
  const bool level_only =
      game_hooks.ppu_address == Mmc3A12Watch || game_hooks.ppu_address == Mmc3A12FallWatch;
  game_hooks.ppu_address_rendering = level_only ? Mmc3A12Settle : nullptr;
}

// Three games need an extra clock near the end of the picture to place
// their split where they expect it.
static void Mmc3ClockCounterLine240() {
  Mmc3ClockCounter();
  if (ppu.scanline == 240) Mmc3ClockCounter();
}
static void Mmc3ClockCounterLine238() {
  Mmc3ClockCounter();
  if (ppu.scanline == 238) Mmc3ClockCounter();
}

// ---- Work RAM ------------------------------------------------------------

// A 1 KiB RAM (MMC6) answers at $7000-$7FFF, mirrored every 1 KiB.
static uint8_t Mmc3SmallWramRead(uint32_t address) { return mmc3.wram[address & 0x3FF]; }
static void Mmc3SmallWramWrite(uint32_t address, uint8_t value) { mmc3.wram[address & 0x3FF] = value; }
static uint8_t Mmc3WramRead(uint32_t address) { return mmc3.wram[address - 0x6000]; }
static void Mmc3WramWrite(uint32_t address, uint8_t value) { mmc3.wram[address - 0x6000] = value; }

static void InstallWram() {
  if (!mmc3.wram) return;
  if (mmc3.wram_size == 1024) {
    BusSetReader(0x7000, 0x7FFF, Mmc3SmallWramRead);
    BusSetWriter(0x7000, 0x7FFF, Mmc3SmallWramWrite);
    for (uint32_t a = 0x7000; a < 0x8000; a += 0x400) CheatMapPages(a, 1, mmc3.wram);
  } else {
    uint32_t size = mmc3.wram_size > 8192 ? 8192 : mmc3.wram_size;
    BusSetReader(0x6000, 0x6000 + size - 1, Mmc3WramRead);
    BusSetWriter(0x6000, 0x6000 + size - 1, Mmc3WramWrite);
    CheatMapPages(0x6000, static_cast<int>(size >> 10), mmc3.wram);
  }
  if (!mmc3.wram_battery) memset(mmc3.wram, 0, mmc3.wram_size);
}

// ---- Lifecycle -------------------------------------------------------------

static void Mmc3ChooseCounterClock();

void Mmc3Power() {
  if (mmc3.loader_chr_ram) CartMapChr8(0);
  BusSetWriter(0x8000, 0xBFFF, Mmc3BankWrite);
  BusSetWriter(0xC000, 0xFFFF, Mmc3IrqWrite);
  BusSetReader(0x8000, 0xFFFF, CartRead);
  mmc3.mirror_reg = 0;
  mmc3.wram_reg = 0;
  CartSetMirroring(1);
  InstallWram();
  Mmc3ResetRegs();
  if (mmc3.chr_ram) memset(mmc3.chr_ram, 0, mmc3.chr_ram_size);
  Mmc3ChooseCounterClock();
}

void Mmc3Restore(int) {
  if (mmc3.MirrorWrap) mmc3.MirrorWrap(mmc3.mirror_reg);
  Mmc3ApplyPrg(mmc3.cmd);
  Mmc3ApplyChr(mmc3.cmd);
}

void Mmc3Close() {
  free(mmc3.wram);
  free(mmc3.chr_ram);
  mmc3.wram = nullptr;
  mmc3.chr_ram = nullptr;
  mmc3.wram_size = 0;
  mmc3.chr_ram_size = 0;
}

static bool FieldRegistered(const char* tag) {
  for (int i = 0; i < state_extra.index; i++)
    if (state_extra.fields[i].tag && strcmp(state_extra.fields[i].tag, tag) == 0) return true;
  return false;
}

void Mmc3AllocChrRam(uint32_t size) {
  mmc3.chr_ram = BoardAlloc(size);
  mmc3.chr_ram_size = size;
  CartSetupChr(kMmc3ChrRamChip, mmc3.chr_ram, size, true);
  // An image without CHR ROM already saves the loader's CHR RAM as "CHRR";
  // a second field of that name would be read back into the first.
  AddExState(mmc3.chr_ram, size, 0, FieldRegistered("CHRR") ? "CHRB" : "CHRR");
}

void Mmc3Init(CartInfo* info, int prg_kib, int chr_kib, int wram_kib, int battery) {
  (void)prg_kib;  // banking wraps by the image's own sizes
  (void)chr_kib;
  mmc3.PrgWrap = Mmc3DefaultPrgWrap;
  mmc3.ChrWrap = Mmc3DefaultChrWrap;
  mmc3.MirrorWrap = Mmc3DefaultMirrorWrap;
  mmc3.loader_chr_ram = chip_slots.chr[0] && chip_slots.chr_is_ram[0];
  mmc3.header_mirroring = info->mirroring;
  memset(mmc3.expregs, 0, sizeof(mmc3.expregs));
  mmc3.wram = nullptr;
  mmc3.wram_size = 0;
  mmc3.wram_battery = false;
  mmc3.chr_ram = nullptr;
  mmc3.chr_ram_size = 0;
  mmc3.irq_old_style = false;
  if (wram_kib) {
    mmc3.wram_size = static_cast<uint32_t>(wram_kib) * 1024;
    mmc3.wram = BoardAlloc(mmc3.wram_size);
    AddExState(mmc3.wram, mmc3.wram_size, 0, "WRAM");
    if (battery) {
      mmc3.wram_battery = true;
      info->save_area[0] = mmc3.wram;
      info->save_size[0] = mmc3.wram_size;
    }
  }
  AddExStateLink(mmc3_fields);
  info->power = Mmc3Power;
  info->reset = Mmc3ResetRegs;
  info->close = Mmc3Close;
  switch (info->crc32) {
    case 0xFCD772EB: game_hooks.scanline = Mmc3ClockCounterLine240; break;
    case 0x5104833E:
    case 0x5A6860F1:
    case 0xAE280E20: game_hooks.scanline = Mmc3ClockCounterLine238; break;
    default: game_hooks.scanline = Mmc3ClockCounter; break;
  }
  game_hooks.state_restore = Mmc3Restore;
  mmc3.a12 = 0;
  mmc3.wram_writer = nullptr;
  game_hooks.ppu_address = Mmc3A12Watch;
  AddExState(&mmc3.a12, 1, 0, "A12L");   // so a loaded state sees the same next rise
}

void Mmc3VariantInit(CartInfo* info, const Mmc3Variant& variant) {
  Mmc3Init(info, 0, 0, variant.wram_kib, variant.battery ? info->battery : 0);
  if (variant.own_chr_ram) Mmc3AllocChrRam(variant.own_chr_ram);
  if (variant.prg) mmc3.PrgWrap = variant.prg;
  if (variant.chr) mmc3.ChrWrap = variant.chr;
  if (variant.mirror) mmc3.MirrorWrap = variant.mirror;
  if (variant.power) info->power = variant.power;
  if (variant.reset) info->reset = variant.reset;
  if (variant.expr_size) Mmc3RegisterExpr(variant.expr_size);
}

// ---- Helpers for the boards -------------------------------------------------

void Mmc3ApplyBoth() {
  Mmc3ApplyPrg(mmc3.cmd);
  Mmc3ApplyChr(mmc3.cmd);
}

void Mmc3RegisterExpr(uint32_t size) { AddExState(mmc3.expregs, size, 0, "EXPR"); }

void Mmc3TakeOverWramWrites(BusWriter w) {
  mmc3.wram_writer = BusGetWriter(0x6000);
  BusSetWriter(0x6000, 0x7FFF, w);
}

void Mmc3WramWriteThrough(uint32_t address, uint8_t value) {
  if (mmc3.wram_writer) mmc3.wram_writer(address, value);
}
