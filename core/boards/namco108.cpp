// Boards on one select/data register pair: an even address of $8000-$FFFF
// selects one of eight bank registers, an odd one writes it (iNES 206, 88,
// 154, 95). R0/R1 bank 2 KiB of CHR at $0000/$0800, R2-R5 1 KiB at
// $1000-$1C00, R6/R7 8 KiB of PRG at $8000/$A000; the upper 16 KiB is fixed.
#include <cstdint>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/ines.h"
#include "core/state/state.h"

// Keeps one shared register record for three mapper variants and turns it into PRG, CHR and
// mirroring mappings. An init function hooks up its variant's power and restore callbacks and
// registers the saved fields; the power callback then installs the bus handlers. A data write
// stores a bank number in the selected register, and the variant's apply function remaps every
// switchable bank through MapCommon. Restoring a state reruns that apply function, while the fixed
// upper 16 KiB is mapped only at power-on.
static struct {
  uint8_t select;
  uint8_t regs[8];
  uint8_t mirr;          // 88/154: bits 6-7 of the last select write
  uint8_t last_slot;     // 95: the pattern slot last fetched
  bool one_screen;       // 154: the select write picks the one-screen page
  uint8_t screen[8];     // 95: one-screen choice per 1 KiB pattern slot
  int last_applied;      // 95: -1 none yet (kept across power-on)
} n108 = {0, {0}, 0, 0, false, {0}, -1};

// r0 and r1 count 2 KiB banks, the entries of low 1 KiB banks, so callers must halve a register
// that holds a 1 KiB number before passing it as r0 or r1.
static void MapCommon(uint32_t r0, uint32_t r1, const uint32_t* low, uint32_t r6, uint32_t r7) {
  CartMapChr2(0x0000, r0);
  CartMapChr2(0x0800, r1);
  for (int i = 0; i < 4; i++) CartMapChr1(0x1000 + i * 0x400, low[i]);
  CartMapPrg8(0x8000, r6);
  CartMapPrg8(0xA000, r7);
}

// ---- 206 -------------------------------------------------------------------

static void Apply206() {
  const uint32_t low[4] = {n108.regs[2], n108.regs[3], n108.regs[4], n108.regs[5]};
  MapCommon(n108.regs[0], n108.regs[1], low, n108.regs[6], n108.regs[7]);
}

static void Write206(uint32_t a, uint8_t v) {
  if ((a & 0x8001) == 0x8000) {
    n108.select = v & 7;
    return;
  }
  // R6/R7 keep four bits and the CHR registers six. R0/R1 are halved here, before storage: 0x2B
  // written to R0 becomes 21, the 2 KiB bank covering 1 KiB banks 42 and 43.
  uint8_t s = n108.select, value = s > 5 ? (v & 0x0F) : (v & 0x3F);
  if (s <= 1) value >>= 1;
  n108.regs[s] = value;
  Apply206();
}

static void Power206() {
  CartMapPrg8(0xC000, 14);
  CartMapPrg8(0xE000, 15);
  n108.select = 0;
  memset(n108.regs, 0, sizeof n108.regs);
  Apply206();
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, Write206);
}

static void Restore206(int) { Apply206(); }

static const StateField fields206[] = {
    {&n108.select, 1, "CMD"},
    {n108.regs, 8, "DREG"},
    {nullptr, 0, nullptr},
};

void Namco206Init(CartInfo* info) {
  info->power = Power206;
  game_hooks.state_restore = Restore206;
  AddExStateLink(fields206);
}

// ---- 88 and 154 ------------------------------------------------------------

static void Apply88() {
  // Bit 6 forces R2-R5 into 1 KiB banks 64 and up, so a register value of 5 maps bank 69.
  // Registers hold the raw written byte here, hence the halving of R0/R1 at this point.
  const uint32_t low[4] = {n108.regs[2] | 0x40u, n108.regs[3] | 0x40u, n108.regs[4] | 0x40u, n108.regs[5] | 0x40u};
  MapCommon(n108.regs[0] >> 1, n108.regs[1] >> 1, low, n108.regs[6], n108.regs[7]);
}

static void Write88(uint32_t a, uint8_t v) {
  if ((a & 0x8001) == 0x8000) {
    n108.select = v & 7;
    n108.mirr = v >> 6;
    // A select write of 0x46 picks R6 and passes mirroring mode 3; with bit 6 clear the mode is 2.
    if (n108.one_screen) CartSetMirroring(2 + ((v >> 6) & 1));
    return;
  }
  n108.regs[n108.select & 7] = v;
  Apply88();
}

static void Power88() {
  CartMapPrg16(0xC000, 0xFFFFFFFFu);
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, Write88);
}

static void Restore88(int) {
  Apply88();
  // Apply88 maps banks only, so the one-screen page has to be set again from the saved select
  // bits.
  if (n108.one_screen) CartSetMirroring(2 + (n108.mirr & 1));
}

static const StateField fields88[] = {
    {&n108.select, 1, "CMD"},
    {&n108.mirr, 1, "MIRR"},
    {n108.regs, 8, "REGS"},
    {nullptr, 0, nullptr},
};

static void Attach88(CartInfo* info, bool one_screen) {
  n108.one_screen = one_screen;
  n108.select = n108.mirr = 0;
  memset(n108.regs, 0, sizeof n108.regs);
  info->power = Power88;
  game_hooks.state_restore = Restore88;
  AddExStateLink(fields88);
}

void Namco88Init(CartInfo* info) { Attach88(info, false); }
void Namco154Init(CartInfo* info) { Attach88(info, true); }

// ---- 95 --------------------------------------------------------------------

static void Apply95Screen(int e) { OldSetMirroringCode(0x10 | e); }

static void Apply95() {
  const uint8_t* r = n108.regs;
  const uint32_t low[4] = {r[2] & 0x1Fu, r[3] & 0x1Fu, r[4] & 0x1Fu, r[5] & 0x1Fu};
  MapCommon(r[0] & 0x1F, r[1] & 0x1F, low, r[6] & 0x1F, r[7] & 0x1F);
  // The screen choice is bit 5 of the written byte. R0/R1 were halved on storage, so it sits in
  // bit 4 there: 0x20 written to R0 is stored as 0x10 and gives slots 0 and 1 screen 1.
  n108.screen[0] = n108.screen[1] = (r[0] >> 4) & 1;
  n108.screen[2] = n108.screen[3] = (r[1] >> 4) & 1;
  for (int i = 0; i < 4; i++) n108.screen[4 + i] = (r[2 + i] >> 5) & 1;
  Apply95Screen(n108.screen[n108.last_slot & 7]);
}

static void Write95(uint32_t a, uint8_t v) {
  switch (a & 0xF001) {
    case 0x8000: n108.select = v; break;
    case 0x8001: {
      uint8_t s = n108.select & 7;
      n108.regs[s] = s <= 1 ? (v >> 1) & 0x1F : v & 0x3F;
      Apply95();
      break;
    }
    default: break;
  }
}

// Only pattern addresses count; 0x1400 gives slot 5, whose screen comes from R3.
static void Watch95(uint32_t p) {
  if (p >= 0x2000) return;
  n108.last_slot = static_cast<uint8_t>(p >> 10);
  int e = n108.screen[n108.last_slot];
  if (e != n108.last_applied) {
    Apply95Screen(e);
    n108.last_applied = e;
  }
}

static void Power95() {
  n108.regs[0] = n108.regs[1] = 0x1F;
  for (int i = 2; i < 8; i++) n108.regs[i] = 0x3F;
  Apply95();
  CartMapPrg8(0xC000, 62);
  CartMapPrg8(0xE000, 63);
  BusSetReader(0x8000, 0xFFFF, CartRead);
  BusSetWriter(0x8000, 0xFFFF, Write95);
}

// A damaged state may hold any slot number; only 0-7 exist.
static void Restore95(int) {
  n108.last_slot &= 7;
  Apply95();
}

// The screen table is not saved because Apply95 rebuilds it from the registers.
static const StateField fields95[] = {
    {n108.regs, 8, "DREG"},
    {&n108.select, 1, "CMD"},
    {&n108.last_slot, 1, "LAST"},
    {nullptr, 0, nullptr},
};

void Namco95Init(CartInfo* info) {
  n108.select = 0;
  n108.last_slot = 0;
  info->power = Power95;
  game_hooks.state_restore = Restore95;
  game_hooks.ppu_address = Watch95;
  AddExStateLink(fields95);
}
