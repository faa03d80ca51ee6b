// Register-file boards: a few 8 KiB PRG and 1/2 KiB CHR registers with a
// mirroring bit, some with an interrupt counter (iNES 32, 33, 48, 40, 65,
// 80, 207, 82, 97). Old-style boards: banks go through the old-style
// operations, so the framework's restore re-applies them.
#include <cstdint>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/ines.h"
#include "core/nes20.h"

// ---- 32 --------------------------------------------------------------------

static void Map32PrgPair(uint32_t r) {
  // bytes[0] is the PRG mode. In mode 0 the register bank sits at $8000 and the second-last bank
  // at $C000; mode 1 swaps the two windows. Bank numbers just below 2^32 count back from the end
  // of the ROM.
  if (old_style.bytes[0] == 0) {
    OldMapPrg8(0x8000, r);
    OldMapPrg8(0xC000, 0xFFFFFFFEu);
  } else {
    OldMapPrg8(0xC000, r);
    OldMapPrg8(0x8000, 0xFFFFFFFEu);
  }
}

static void Write32(uint32_t a, uint8_t v) {
  switch (a >> 12) {
    case 0x8:
      // The bank is kept because a later $9000 write can change the mode, and Map32PrgPair then
      // has to place the same bank in the other window.
      old_style.bytes[1] = v;
      Map32PrgPair(v);
      break;
    case 0x9:
      if (old_style.bytes[2]) break;  // Major League: no mode or mirroring register
      old_style.bytes[0] = (v >> 1) & 1;
      Map32PrgPair(old_style.bytes[1]);
      // The bit is inverted because OldSetMirroring takes 0 for horizontal: v = 1 gives
      // horizontal, v = 0 vertical.
      OldSetMirroring((~v) & 1);
      break;
    case 0xA: OldMapPrg8(0xA000, v); break;
    case 0xB: OldMapChr1((a & 7) * 0x400, v); break;
    default: break;
  }
}

// Submapper 1 (Major League): the name-table line is tied high (one-screen
// B) and $9000 is not decoded, so the PRG mode stays 8 + 8 + fixed 16 KiB.
void Mapper32Init() {
  // Write32 tests this flag on $9000 writes. While it is set, bytes[0] is not written there, so
  // the mode cannot change.
  old_style.bytes[2] = InesSubmapper() == 1;
  if (old_style.bytes[2]) OldSetSingleScreen(1);
  BusSetWriter(0x8000, 0xFFFF, Write32);
}

// The registers of 48 and of 80/207 beyond the old-style storage.
static struct {
  struct {
    bool mirror_lock;  // 48: $8000 leaves the mirroring alone
  } tc;
  struct {
    bool slot_screens;  // 207
    // Derived from bit 7 of old_style.bytes[8..13] by Refresh80Mirroring, which rebuilds it on CHR
    // register writes and after a load.
    uint8_t screen[8];  // one-screen choice per 1 KiB pattern slot
    uint8_t last_slot;
    int last_applied = -1;  // -1: none yet (kept across power-on)
  } x80;
} register_file;

// ---- 33 and 48 -------------------------------------------------------------

static void WriteTc(uint32_t a, uint8_t v) {
  switch (a & 0xF003) {
    case 0x8000:
      if (!register_file.tc.mirror_lock) OldSetMirroringInverted((v >> 6) & 1);
      OldMapPrg8(0x8000, v);
      break;
    case 0x8001: OldMapPrg8(0xA000, v); break;
    // The value already counts 2 KiB banks, so it is not halved as in Write80 and Write82.
    case 0x8002: OldMapChr2(0x0000, v); break;
    case 0x8003: OldMapChr2(0x0800, v); break;
    case 0xA000: case 0xA001: case 0xA002: case 0xA003: OldMapChr1(0x1000 + (a & 3) * 0x400, v); break;
    default: break;
  }
}

static void Write48Counter(uint32_t a, uint8_t v) {
  switch (a & 0xF003) {
    // A new latch value does not touch the running counter until $C001 copies it.
    case 0xC000: old_style.irq_latch = v; break;
    case 0xC001: old_style.irq_counter = old_style.irq_latch; break;
    case 0xC002: old_style.irq_enabled = 1; break;
    case 0xC003:
      old_style.irq_enabled = 0;
      CpuIrqClear(IrqExternal);
      break;
    case 0xE000: OldSetMirroring((v & 0x40) ? 0 : 1); break;
    default: break;
  }
}

static void Line48() {
  if (!old_style.irq_enabled) return;
  // The counter is compared with 256 and does not wrap as a byte would, so a latch of $F0 (240)
  // interrupts on the 16th scanline. Counting then stops with the counter at 256; the next
  // interrupt needs $C001 to reload it as well as $C002 to enable it.
  if (++old_style.irq_counter == 256) {
    CpuIrqRaise(IrqExternal);
    old_style.irq_enabled = 0;
  }
}

void Mapper33Init() {
  register_file.tc.mirror_lock = false;
  BusSetWriter(0x8000, 0xFFFF, WriteTc);
}

void Mapper48Init() {
  register_file.tc.mirror_lock = true;
  BusSetWriter(0x8000, 0xFFFF, WriteTc);
  // Installed after the full-range writer so that $C000-$FFFF reaches the counter registers, which
  // WriteTc does not decode.
  BusSetWriter(0xC000, 0xFFFF, Write48Counter);
  game_hooks.scanline = Line48;
}

// ---- 40 --------------------------------------------------------------------

static void Write40(uint32_t a, uint8_t v) {
  switch (a & 0xE000) {
    case 0x8000:
      CpuIrqClear(IrqExternal);
      old_style.irq_enabled = 0;
      // Zeroing here is what gives the next $A000 a full 4096-cycle count, since $A000 only sets
      // the enable flag.
      old_style.irq_counter = 0;
      break;
    case 0xA000: old_style.irq_enabled = 1; break;
    case 0xE000: OldMapPrg8(0xC000, v & 7); break;
    default: break;
  }
}

static void Cycles40(int cycles) {
  if (!old_style.irq_enabled) return;
  // The test comes before the addition, so the interrupt is raised one hook call after the limit
  // is reached: 4095 plus 4 cycles stores 4099, and the following call raises it.
  if (old_style.irq_counter >= 4096) {
    CpuIrqRaise(IrqExternal);
    old_style.irq_enabled = 0;
  } else {
    old_style.irq_counter += cycles;
  }
}

void Mapper40Init() {
  // With a 64 KiB PRG (banks 0-7) the fixed windows are bank 6 at $6000, 4 at $8000 and 5 at
  // $A000. Only $C000 is switched, by Write40.
  CartMapPrg8(0x6000, 0xFFFFFFFEu);
  OldMapPrg8(0x8000, 0xFFFFFFFCu);
  OldMapPrg8(0xA000, 0xFFFFFFFDu);
  BusSetReader(0x6000, 0x7FFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, Write40);
  game_hooks.cpu_cycle = Cycles40;
}

// ---- 65 --------------------------------------------------------------------

static void Write65(uint32_t a, uint8_t v) {
  switch (a) {
    // The register address is also the CPU window it banks, so it is passed on unchanged.
    // Addresses are matched exactly here, without mirrors.
    case 0x8000: case 0xA000: case 0xC000: OldMapPrg8(a, v); break;
    case 0x9001: OldSetMirroringInverted(v >> 7); break;
    case 0x9003:
      CpuIrqClear(IrqExternal);
      old_style.irq_enabled = v & 0x80;
      break;
    case 0x9004: old_style.irq_counter = old_style.irq_latch; break;
    // Each half of the 16-bit latch is replaced on its own: $12 here and $34 at $9006 give $1234.
    // The counter changes only when $9004 copies the latch.
    case 0x9005: old_style.irq_latch = (old_style.irq_latch & 0x00FF) | (v << 8); break;
    case 0x9006: old_style.irq_latch = (old_style.irq_latch & 0xFF00) | v; break;
    default:
      if (a >= 0xB000 && a <= 0xB007) OldMapChr1((a - 0xB000) * 0x400, v);
      break;
  }
}

static void Cycles65(int cycles) {
  if (!old_style.irq_enabled) return;
  // counter - cycles < -4, written so a counter from a damaged state cannot overflow.
  if (old_style.irq_counter >= cycles - 4) {
    // The counter may go down to -4 before the interrupt. From 10, with 4 cycles per call, it goes
    // 6, 2, -2, and the fourth call raises the IRQ because -2 is below 4 - 4.
    old_style.irq_counter -= cycles;
    return;
  }
  CpuIrqRaise(IrqExternal);
  old_style.irq_enabled = 0;
  old_style.irq_counter = 0xFFFF;
}

void Mapper65Init() {
  BusSetWriter(0x8000, 0xFFFF, Write65);
  game_hooks.cpu_cycle = Cycles65;
}

// ---- 80 and 207 ------------------------------------------------------------

// 207 takes its one-screen choice from bit 7 of the CHR register of the
// pattern slot the PPU is fetching from.

static void Apply207Screen(int e) { OldSetMirroringCode(0x10 | e); }

static void Refresh80Mirroring() {
  if (!register_file.x80.slot_screens) {
    OldSetMirroring(old_style.bytes[0] & 1);
    return;
  }
  // A 2 KiB register covers two 1 KiB slots, so both take its bit 7: $85 in bytes[9] selects
  // screen 1 for slots 2 and 3.
  register_file.x80.screen[0] = register_file.x80.screen[1] = old_style.bytes[8] >> 7;
  register_file.x80.screen[2] = register_file.x80.screen[3] = old_style.bytes[9] >> 7;
  for (int i = 0; i < 4; i++) register_file.x80.screen[4 + i] = old_style.bytes[10 + i] >> 7;
  Apply207Screen(register_file.x80.screen[register_file.x80.last_slot]);
}

// The screen table is not in old_style.bytes, so it has to be worked out again from the restored
// registers.
static void Restore80(int) { Refresh80Mirroring(); }

static void Write80(uint32_t a, uint8_t v) {
  switch (a) {
    case 0x7EF0: case 0x7EF1:
      old_style.bytes[8 + (a & 1)] = v;
      // The register counts 1 KiB units and its bit 7 is the screen choice on 207, so the shift
      // and mask drop both ends: $85 maps 2 KiB bank 2. bytes[8..9] keep the whole value for
      // Refresh80Mirroring.
      OldMapChr2((a & 1) * 0x800, (v >> 1) & 0x3F);
      Refresh80Mirroring();
      break;
    case 0x7EF2: case 0x7EF3: case 0x7EF4: case 0x7EF5:
      old_style.bytes[10 + (a - 0x7EF2)] = v;
      OldMapChr1(0x1000 + (a - 0x7EF2) * 0x400, v);
      Refresh80Mirroring();
      break;
    case 0x7EF6:
      // Only 80 takes its mirroring from this byte; with slot_screens set, Refresh80Mirroring does
      // not read it.
      old_style.bytes[0] = v;
      Refresh80Mirroring();
      break;
    case 0x7EFA: case 0x7EFB: OldMapPrg8(0x8000, v); break;
    case 0x7EFC: case 0x7EFD: OldMapPrg8(0xA000, v); break;
    case 0x7EFE: case 0x7EFF: OldMapPrg8(0xC000, v); break;
    default: break;
  }
}

static void Watch207(uint32_t p) {
  // Name-table and palette addresses do not choose a screen. A pattern address does by its 1 KiB
  // slot: $1400 is slot 5, fed by the register at $7EF3.
  if (p >= 0x2000) return;
  register_file.x80.last_slot = static_cast<uint8_t>(p >> 10);
  int e = register_file.x80.screen[register_file.x80.last_slot];
  if (e != register_file.x80.last_applied) {
    Apply207Screen(e);
    register_file.x80.last_applied = e;
  }
}

void Mapper80Init() {
  register_file.x80.slot_screens = false;
  BusSetWriter(0x4020, 0x7FFF, Write80);
  game_hooks.mapper_restore = Restore80;
}

void Mapper207Init() {
  register_file.x80.slot_screens = true;
  BusSetWriter(0x4020, 0x7FFF, Write80);
  game_hooks.mapper_restore = Restore80;
  game_hooks.ppu_address = Watch207;
}

// ---- 82 --------------------------------------------------------------------

static void Apply82Chr() {
  // Bit 1 of $7EF6 exchanges the pattern halves: the two 2 KiB banks move to $1000 and the four 1
  // KiB banks to $0000.
  bool swap = (old_style.bytes[6] & 2) != 0;
  uint32_t two_k = swap ? 0x1000 : 0x0000, one_k = swap ? 0x0000 : 0x1000;
  for (int i = 0; i < 2; i++) OldMapChr2(two_k + i * 0x800, old_style.bytes[i] >> 1);
  for (int i = 0; i < 4; i++) OldMapChr1(one_k + i * 0x400, old_style.bytes[2 + i]);
}

static void Write82(uint32_t a, uint8_t v) {
  // There is no lower bound here: the writer is installed from $7EF0, which keeps a & 7 within
  // 0-5.
  if (a <= 0x7EF5) {
    old_style.bytes[a & 7] = v;
    Apply82Chr();
  } else if (a == 0x7EF6) {
    old_style.bytes[6] = v & 3;
    OldSetMirroring(v & 1);
    // The swap bit may have changed, so all six CHR banks are placed again from their stored
    // registers.
    Apply82Chr();
  } else if (a >= 0x7EFA) {
    // The bank number is in bits 7-2: $14 selects bank 5.
    uint8_t r = (v >> 2) & 0x3F;
    old_style.bytes[8 + (a - 0x7EFA)] = r;
    OldMapPrg8(0x8000 + (a - 0x7EFA) * 0x2000, r);
  }
}

void Mapper82Init() {
  OldMapPrg8(0xE000, 0xFFFFFFFFu);
  // The upper end, $7EFC, keeps the PRG index in Write82 within 0-2, so the fixed bank at $E000
  // cannot be replaced.
  BusSetWriter(0x7EF0, 0x7EFC, Write82);
}

// ---- 97 --------------------------------------------------------------------

static void Write97(uint32_t, uint8_t v) {
  OldMapPrg16(0xC000, v & 0x0F);
  // Bits 7-6 equal to 01 give horizontal and 10 vertical; 00 and 11 leave the mirroring as it was.
  // $83 therefore selects bank 3 and vertical.
  switch (v >> 6) {
    case 1: OldSetMirroring(0); break;
    case 2: OldSetMirroring(1); break;
    default: break;
  }
}

void Mapper97Init() {
  // The last 16 KiB bank is fixed at $8000 and the switched one is at $C000, so the CPU vectors at
  // $FFFA-$FFFF come from whichever bank Write97 selects.
  OldMapPrg16(0x8000, 0xFFFFFFFFu);
  BusSetWriter(0x8000, 0xFFFF, Write97);
}
