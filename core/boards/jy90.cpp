// iNES 90, 160, 209, 211 (UNIF "TEK90"): eight PRG modes with an outer
// 512 KiB block, eight 16-bit CHR registers in four sizes with an outer
// bank, four name-table registers that can show CHR ROM in the name
// tables, an 8x8 multiplier, a DIP value, and a counter with a prescaler
// clocked by CPU cycles, rendered lines or changes of the PPU address.
#include <cstdint>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/log.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"

static struct {
  uint8_t irq_mode;        // bits 0-1 source, bit 2 3-bit prescaler, bits 6-7 direction
  uint8_t irq_prescaler;
  uint8_t irq_prescaler_size;
  uint8_t irq_counter;
  uint8_t irq_xor;
  uint8_t irq_enabled;
  uint8_t mul[2];
  uint8_t scratch;
  uint8_t mode[4];         // $D000-$D003
  uint8_t prg[4];
  uint8_t chr_latch[2];    // register index of the $0000 half (0/2) and the $1000 half (4/6)
  uint8_t chr_low[8];
  uint8_t chr_high[8];
  uint16_t nt[4];
  uint8_t dip;
  uint32_t last_address;   // the watcher's previous PPU address (not saved)
  int changes_planned, changes_left;   // source 2: address changes to the next counter clock
  uint8_t step_mask;       // 7 or $FF, from irq_mode bit 2
  int step_bits;           // 3 or 8
  bool nt_mode_allowed;    // 209
  bool nt_always;          // 211
  bool outer_128k;         // 295: $D003 picks 128 KiB blocks, $D001 bit 3 the name-table registers
  uint8_t cycle_kind;      // what the CPU-cycle hook does (kCycle*), from irq_mode (not saved)
  uint8_t address_kind;    // what the PPU-address hook does (kAddress*), from irq_mode (not saved)
} jy;

enum : uint8_t { kCycleNothing, kCycleUp, kCycleDown };
enum : uint8_t { kAddressNothing, kAddressCount, kAddressRemember, kAddressWatch209 };

// The low bytes of CHR registers 4-7 have a field of their own ("CHRX"):
// "CHRL" holds only the first four, and without the rest a loaded state
// showed the wrong banks in the CHR modes that use registers 4-7.
static const StateField jy_fields[] = {
    {&jy.irq_mode, 1, "IRQMODE"},
    {&jy.irq_prescaler, 1, "IRQPRE"},
    {&jy.irq_prescaler_size, 1, "IRQPRESIZE"},
    {&jy.irq_counter, 1, "IRQC"},
    {&jy.irq_xor, 1, "IRQXOR"},
    {&jy.irq_enabled, 1, "IRQa"},
    {jy.mul, 2, "MUL"},
    {&jy.scratch, 1, "REGI"},
    {jy.mode, 4, "TKCO"},
    {jy.prg, 4, "PRGB"},
    {jy.chr_latch, 2, "CHRLATCH"},
    {jy.chr_low, 4, "CHRL"},
    {jy.chr_high, 8, "CHRH"},
    {&jy.nt[0], 2 | STATE_LE, "NMS0"},
    {&jy.nt[1], 2 | STATE_LE, "NMS1"},
    {&jy.nt[2], 2 | STATE_LE, "NMS2"},
    {&jy.nt[3], 2 | STATE_LE, "NMS3"},
    {&jy.dip, 1, "TEKR"},
    {jy.chr_low + 4, 4, "CHRX"},
    {nullptr, 0, nullptr},
};

// ---- Banks -----------------------------------------------------------------

// Outer blocks: 512 KiB of PRG picked by $D003 bits 1-2 (90, 209, 211), or
// 128 KiB of PRG and of CHR by bits 0-2 with the inner bank bits above
// 128 KiB cut off (295).
static void ApplyPrg() {
  uint32_t m = jy.mode[0];
  uint32_t m8 = 0x3F, b8 = (jy.mode[3] & 6) * 32u;
  if (jy.outer_128k) {
    m8 = 0x0F;
    b8 = (jy.mode[3] & 7) * 16u;
  }
  uint32_t m16 = m8 >> 1, m32 = m8 >> 2, b16 = b8 >> 1, b32 = b8 >> 2;
  const uint8_t* r = jy.prg;
  uint32_t low;
  switch (m & 7) {
    case 0:
      low = ((r[3] * 4 + 3) & m8) | b8;
      CartMapPrg32(0x8000, b32 | m32);
      break;
    case 1:
      low = ((r[3] * 2 + 1) & m8) | b8;
      CartMapPrg16(0x8000, (r[1] & m16) | b16);
      CartMapPrg16(0xC000, b16 | m16);
      break;
    case 2: case 3:
      low = (r[3] & m8) | b8;
      for (int n = 0; n < 3; n++) CartMapPrg8(0x8000 + n * 0x2000, (r[n] & m8) | b8);
      CartMapPrg8(0xE000, b8 | m8);
      break;
    case 4:
      low = ((r[3] * 4 + 3) & m8) | b8;
      CartMapPrg32(0x8000, (r[3] & m32) | b32);
      break;
    case 5:
      low = ((r[3] * 2 + 1) & m8) | b8;
      CartMapPrg16(0x8000, (r[1] & m16) | b16);
      CartMapPrg16(0xC000, (r[3] & m16) | b16);
      break;
    default:
      low = (r[3] & m8) | b8;
      for (int n = 0; n < 4; n++) CartMapPrg8(0x8000 + n * 0x2000, (r[n] & m8) | b8);
      break;
  }
  if (m & 0x80) CartMapPrg8(0x6000, low);
}

static uint32_t ChrReg(int i) { return (static_cast<uint32_t>(jy.chr_high[i]) << 8) | jy.chr_low[i]; }

static void ApplyChr() {
  uint32_t q = jy.mode[3], s = (jy.mode[0] >> 3) & 3;
  uint32_t base = 0, mask = 0xFFFF;
  if (jy.outer_128k) {
    base = (q & 7) << (4 + s);
    mask = (0x10u << s) - 1;
  } else if (!(q & 0x20)) {
    uint32_t o = ((q >> 2) & 6) | (q & 1);
    base = o << (5 + s);
    mask = (0x20u << s) - 1;
  }
  switch (s) {
    case 0: CartMapChr8((ChrReg(0) & mask) | base); break;
    case 1:
      CartMapChr4(0x0000, (ChrReg(jy.chr_latch[0]) & mask) | base);
      CartMapChr4(0x1000, (ChrReg(jy.chr_latch[1]) & mask) | base);
      break;
    case 2:
      for (int i = 0; i < 8; i += 2) CartMapChr2(i * 0x400, (ChrReg(i) & mask) | base);
      break;
    default:
      for (int i = 0; i < 8; i++) CartMapChr1(i * 0x400, (ChrReg(i) & mask) | base);
      break;
  }
}

static uint8_t* ChrRomPage(uint32_t reg) {
  return chip_slots.chr[0] + (reg & chip_slots.chr_mask1[0]) * 1024;
}

static void ApplyNameTables() {
  uint32_t m = jy.mode[0];
  bool nt_mode = jy.outer_128k ? (jy.mode[1] & 8) != 0 : ((m & 0x20) && jy.nt_mode_allowed) || jy.nt_always;
  if (!nt_mode) {
    static const int kArrangement[4] = {1, 0, 2, 3};   // vertical, horizontal, one-screen A, B
    CartSetMirroring(kArrangement[jy.mode[1] & 3]);
    return;
  }
  if (!chip_slots.chr[0]) return;
  for (int i = 0; i < 4; i++) {
    bool console = !(m & 0x40) && ((jy.nt[i] ^ jy.mode[1]) & 0x80) == 0;
    if (console) CartSetNameTable(nt_ram + (jy.nt[i] & 1) * 0x400, true, i);
    else CartSetNameTable(ChrRomPage(jy.nt[i]), false, i);
  }
}

static void ApplyAll() {
  ApplyPrg();
  ApplyChr();
  ApplyNameTables();
}

// ---- Interrupt counter -----------------------------------------------------

static void CounterClock() {
  switch (jy.irq_mode >> 6) {
    case 1:
      if (++jy.irq_counter == 0 && jy.irq_enabled) CpuIrqRaise(IrqExternal);
      break;
    case 2:
      if (--jy.irq_counter == 0xFF && jy.irq_enabled) CpuIrqRaise(IrqExternal);
      break;
    default: break;
  }
}

// `steps` prescaler steps at once: up, the counter is clocked each time the
// masked prescaler comes round to 0; down, each time it comes round to the
// mask. With m = mask + 1 and r the masked prescaler before, that is
// (steps + r) / m clocks up and (steps + mask - r) / m down.
// Kept out of line: the step functions stay leaf functions on their hot path.
__attribute__((noinline)) static void CounterClocks(int clocks) {
  while (clocks-- > 0) CounterClock();
}

static inline void StepUp(int steps) {
  int mask = jy.step_mask, r = (jy.irq_prescaler & mask) + steps;
  jy.irq_prescaler = static_cast<uint8_t>(jy.irq_prescaler + steps);
  if (r > mask) CounterClocks(r >> jy.step_bits);
}

static inline void StepDown(int steps) {
  int mask = jy.step_mask, r = jy.irq_prescaler & mask;
  jy.irq_prescaler = static_cast<uint8_t>(jy.irq_prescaler - steps);
  if (steps > r) CounterClocks((steps + mask - r) >> jy.step_bits);
}

static void PrescalerSteps(int steps) {
  switch (jy.irq_mode >> 6) {
    case 1: StepUp(steps); break;
    case 2: StepDown(steps); break;
    default: break;
  }
}

static void LineClock() {
  if ((jy.irq_mode & 3) == 1) PrescalerSteps(8);
}

// The CPU-cycle and PPU-address hooks stay installed; what they do is
// chosen from the interrupt mode (ChooseClockHooks): nothing, one prescaler
// direction, or 209's CHR latch. Only 209 moves the latches; the other
// boards keep registers 0 and 4.
static void Cycle90(int cycles) {
  switch (jy.cycle_kind) {
    case kCycleUp: StepUp(cycles); break;
    case kCycleDown: StepDown(cycles); break;
    default: break;
  }
}

// Source 2: two steps whenever the address differs from the one before; the
// address is remembered even while the direction stops the prescaler. The
// boards without the latch count changes on the hot path and settle the
// prescaler only when the next counter clock is due, before a register
// write and before a save (so the saved prescaler is exact).
static void SettleAddressSteps() {
  int done = jy.changes_planned - jy.changes_left;
  jy.changes_planned = jy.changes_left = 0;
  if (done > 0) PrescalerSteps(2 * done);
}

static void PlanAddressSteps() {
  int r = jy.irq_prescaler & jy.step_mask;
  int steps = (jy.irq_mode >> 6) == 1 ? jy.step_mask + 1 - r : r + 1;   // to the next counter clock
  jy.changes_planned = jy.changes_left = (steps + 1) / 2;
}

__attribute__((noinline)) static void AddressClockDue() {
  SettleAddressSteps();
  PlanAddressSteps();
}

static void AddressCount(uint32_t p) {
  bool changed = p != jy.last_address;
  jy.last_address = p;
  if (changed && --jy.changes_left == 0) AddressClockDue();
}

static void AddressRemember(uint32_t p) { jy.last_address = p; }

static void Watch209(uint32_t p) {
  if ((jy.irq_mode & 3) == 2) {
    if (p != jy.last_address) PrescalerSteps(2);
    jy.last_address = p;
  }
  if ((p & 0x2F00) != 0x0F00) return;
  uint32_t n = p & 0xF0, h = (p >> 12) & 1;
  if (n == 0xD0) jy.chr_latch[h] = static_cast<uint8_t>(h * 4);
  else if (n == 0xE0) jy.chr_latch[h] = static_cast<uint8_t>(h * 4 + 2);
  else return;
  ApplyChr();
}

static void Address90(uint32_t p) {
  switch (jy.address_kind) {
    case kAddressCount: AddressCount(p); break;
    case kAddressRemember: AddressRemember(p); break;
    case kAddressWatch209: Watch209(p); break;
    default: break;
  }
}

static void ChooseClockHooks() {
  int source = jy.irq_mode & 3, direction = jy.irq_mode >> 6;
  jy.step_bits = (jy.irq_mode & 4) ? 3 : 8;
  jy.step_mask = static_cast<uint8_t>((1 << jy.step_bits) - 1);
  bool up = direction == 1, down = direction == 2;
  jy.cycle_kind = source != 0 ? kCycleNothing : up ? kCycleUp : down ? kCycleDown : kCycleNothing;
  if (jy.nt_mode_allowed) jy.address_kind = kAddressWatch209;
  else if (source != 2) jy.address_kind = kAddressNothing;
  else jy.address_kind = up || down ? kAddressCount : kAddressRemember;
  if (jy.address_kind == kAddressCount) PlanAddressSteps();
  else jy.changes_planned = jy.changes_left = 0;
}

static void JyPreSave() {
  SettleAddressSteps();
  if (jy.address_kind == kAddressCount) PlanAddressSteps();
}

// ---- Registers -------------------------------------------------------------

static uint8_t MulRead(uint32_t a) {
  uint32_t product = jy.mul[0] * jy.mul[1];
  switch (a & 0x5C03) {
    case 0x5800: return static_cast<uint8_t>(product);
    case 0x5801: return static_cast<uint8_t>(product >> 8);
    case 0x5803: return jy.scratch;
    default: return jy.dip;
  }
}

static void MulWrite(uint32_t a, uint8_t v) {
  switch (a & 0x5C03) {
    case 0x5800: jy.mul[0] = v; break;
    case 0x5801: jy.mul[1] = v; break;
    case 0x5803: jy.scratch = v; break;
    default: break;
  }
}

static void PrgWrite(uint32_t a, uint8_t v) {
  jy.prg[a & 3] = v;
  ApplyPrg();
}

static void ChrLowWrite(uint32_t a, uint8_t v) {
  jy.chr_low[a & 7] = v;
  ApplyChr();
}

static void ChrHighWrite(uint32_t a, uint8_t v) {
  jy.chr_high[a & 7] = v;
  ApplyChr();
}

static void NameTableWrite(uint32_t a, uint8_t v) {
  uint16_t& r = jy.nt[a & 3];
  r = (a & 4) ? static_cast<uint16_t>((r & 0x00FF) | (v << 8)) : static_cast<uint16_t>((r & 0xFF00) | v);
  ApplyNameTables();
}

static void IrqWrite(uint32_t a, uint8_t v) {
  SettleAddressSteps();
  switch (a & 7) {
    case 0:
      jy.irq_enabled = v & 1;
      if (!jy.irq_enabled) CpuIrqClear(IrqExternal);
      break;
    case 1: jy.irq_mode = v; ChooseClockHooks(); return;
    case 2: jy.irq_enabled = 0; CpuIrqClear(IrqExternal); break;
    case 3: jy.irq_enabled = 1; break;
    case 4: jy.irq_prescaler = v ^ jy.irq_xor; break;
    case 5: jy.irq_counter = v ^ jy.irq_xor; break;
    case 6: jy.irq_xor = v; break;
    default: jy.irq_prescaler_size = v; break;
  }
  if (jy.address_kind == kAddressCount) PlanAddressSteps();
}

static void ModeWrite(uint32_t a, uint8_t v) {
  jy.mode[a & 3] = v;
  ApplyAll();
}

static void JyPower() {
  BusSetReader(0x5000, 0x5FFF, MulRead);
  BusSetWriter(0x5000, 0x5FFF, MulWrite);
  BusSetReader(0x6000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0x8FF0, PrgWrite);
  BusSetWriter(0x9000, 0x9FFF, ChrLowWrite);
  BusSetWriter(0xA000, 0xAFFF, ChrHighWrite);
  BusSetWriter(0xB000, 0xBFFF, NameTableWrite);
  BusSetWriter(0xC000, 0xCFFF, IrqWrite);
  BusSetWriter(0xD000, 0xD5FF, ModeWrite);
  jy.mul[0] = jy.mul[1] = jy.scratch = 0xFF;
  memset(jy.prg, 0xFF, sizeof jy.prg);
  memset(jy.chr_low, 0xFF, sizeof jy.chr_low);
  memset(jy.chr_high, 0xFF, sizeof jy.chr_high);
  memset(jy.nt, 0, sizeof jy.nt);
  memset(jy.mode, 0, sizeof jy.mode);
  jy.dip = jy.nt_always ? 0xC0 : 0;
  ApplyPrg();
  ApplyChr();
}

static void JyReset() {
  jy.dip = (jy.dip + 0x40) & 0xC0;
  EmuPrintf("tekker=%02x\n", jy.dip);
  memset(jy.mode, 0, sizeof jy.mode);
  memset(jy.prg, 0xFF, sizeof jy.prg);
  ApplyPrg();
  ApplyChr();
}

// The latches index the CHR registers: a damaged state may hold anything.
static void JyRestore(int) {
  jy.chr_latch[0] &= 2;
  jy.chr_latch[1] = static_cast<uint8_t>(4 | (jy.chr_latch[1] & 2));
  if (!jy.nt_mode_allowed) {
    jy.chr_latch[0] = 0;
    jy.chr_latch[1] = 4;
  }
  jy.changes_planned = jy.changes_left = 0;   // the loaded prescaler is exact
  ChooseClockHooks();
  ApplyAll();
}

static void Attach(CartInfo* info, bool nt_mode_allowed, bool nt_always, bool outer_128k = false) {
  jy.nt_mode_allowed = nt_mode_allowed;
  jy.nt_always = nt_always;
  jy.outer_128k = outer_128k;
  jy.chr_latch[0] = 0;
  jy.chr_latch[1] = 4;
  // Power leaves the interrupt registers alone; a newly loaded game starts
  // them cleared rather than with the previous game's.
  jy.irq_mode = jy.irq_prescaler = jy.irq_prescaler_size = jy.irq_counter = 0;
  jy.irq_xor = jy.irq_enabled = 0;
  jy.changes_planned = jy.changes_left = 0;
  info->power = JyPower;
  info->reset = JyReset;
  ChooseClockHooks();
  game_hooks.cpu_cycle = Cycle90;
  game_hooks.ppu_address = Address90;
  game_hooks.scanline_end = LineClock;
  game_hooks.state_restore = JyRestore;
  game_hooks.state_pre_save = JyPreSave;
  AddExStateLink(jy_fields);
}

void Jy90Init(CartInfo* info) { Attach(info, false, false); }
void Jy160Init(CartInfo* info) { Attach(info, false, false); }
void Jy209Init(CartInfo* info) { Attach(info, true, false); }
void Jy211Init(CartInfo* info) { Attach(info, false, true); }
// The 13-in-1 multicarts on the same chip: $D003 selects a 128 KiB block of
// PRG and CHR, $D001 bit 3 switches to the name-table registers.
void Jy295Init(CartInfo* info) { Attach(info, false, false, true); }
