// MMC3 boards that can also act as other chips: 116 (MMC3, VRC2 or MMC1)
// and 219 / SL1632 (MMC3 or VRC2).
#include <cstdlib>
#include <cstring>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/boards/mmc3/mmc3.h"
#include "core/cpu.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"

// ---- VRC2-style register file shared by the hybrids 116 and 219 -----------
// PRG 8 KiB banks at $8000 and $A000 (the last two fixed), mirroring at
// $9000, CHR 1 KiB banks written a nibble at a time at $B000-$E003.

struct Vrc2Regs {
  uint8_t prg[2];
  uint8_t chr[8];
  uint8_t mirror;
};

// The registers of the hybrid boards, 116 and 219 (described below).
static struct {
  struct {
    uint8_t mode;        // "MODE"
    Vrc2Regs vrc2;       // "VRC2"
    uint8_t mmc1[4];     // "MMC1"
    uint8_t mmc1_shift;  // "M1SH"
    uint8_t mmc1_count;  // "M1CN"
  } m116;
  struct {
    uint8_t mode;   // "MODE"
    Vrc2Regs vrc2;  // "VRC2"
  } m219;
} hybrid;

static void Vrc2Write(Vrc2Regs* r, uint32_t a, uint8_t v) {
  switch (a & 0xF000) {
    case 0x8000: r->prg[0] = v & 0x1F; return;
    case 0xA000: r->prg[1] = v & 0x1F; return;
    case 0x9000: r->mirror = v & 1; return;
    default: break;
  }
  if (a < 0xB000) return;
  int slot = static_cast<int>(((a - 0xB000) >> 11) & 6) | static_cast<int>((a >> 1) & 1);
  if (a & 1) r->chr[slot] = static_cast<uint8_t>((r->chr[slot] & 0x0F) | ((v & 0x0F) << 4));
  else r->chr[slot] = static_cast<uint8_t>((r->chr[slot] & 0xF0) | (v & 0x0F));
}

static void Vrc2ApplyPrg(const Vrc2Regs* r) {
  CartMapPrg8(0x8000, r->prg[0]);
  CartMapPrg8(0xA000, r->prg[1]);
  CartMapPrg8(0xC000, 254);
  CartMapPrg8(0xE000, 255);
}

// ---- 116: a board that acts as an MMC3, a VRC2 or an MMC1 ------------------
// The mode register at $4100 (any address with A8 and A14 set below $6000):
// bits 0-1 choose VRC2 (0), MMC3 (1) or MMC1 (2, 3); bit 2 is CHR A18 in
// every mode. The three register files are kept apart and survive switches.

static uint32_t M116ChrHigh() { return (hybrid.m116.mode & 4u) << 6; }

static void M116Apply() {
  int mode = hybrid.m116.mode & 3;
  if (mode == 1) {
    mmc3.MirrorWrap(mmc3.mirror_reg);
    Mmc3ApplyBoth();
  } else if (mode == 0) {
    Vrc2ApplyPrg(&hybrid.m116.vrc2);
    for (int i = 0; i < 8; i++)
      CartMapChr1(static_cast<uint32_t>(i) * 0x400, hybrid.m116.vrc2.chr[i] | M116ChrHigh());
    CartSetMirroring(hybrid.m116.vrc2.mirror ? 0 : 1);
  } else {
    static const int mirroring[4] = {2, 3, 1, 0};
    CartSetMirroring(mirroring[hybrid.m116.mmc1[0] & 3]);
    uint32_t high4 = M116ChrHigh() >> 2;   // in 4 KiB units
    if (hybrid.m116.mmc1[0] & 0x10) {
      CartMapChr4(0x0000, hybrid.m116.mmc1[1] | high4);
      CartMapChr4(0x1000, hybrid.m116.mmc1[2] | high4);
    } else {
      CartMapChr8((hybrid.m116.mmc1[1] >> 1) | (high4 >> 1));
    }
    uint32_t p = hybrid.m116.mmc1[3] & 0x0F;
    switch ((hybrid.m116.mmc1[0] >> 2) & 3) {
      case 2: CartMapPrg16(0x8000, 0); CartMapPrg16(0xC000, p); break;
      case 3: CartMapPrg16(0x8000, p); CartMapPrg16(0xC000, 0x0F); break;
      default: CartMapPrg32(0x8000, p >> 1); break;
    }
  }
}

static void M116ChrWrap(uint32_t a, uint32_t v) { CartMapChr1(a, v | M116ChrHigh()); }

static void M116Mmc1Write(uint32_t a, uint8_t v) {
  if (v & 0x80) {
    hybrid.m116.mmc1_shift = hybrid.m116.mmc1_count = 0;
    hybrid.m116.mmc1[0] |= 0x0C;
  } else {
    hybrid.m116.mmc1_shift |= static_cast<uint8_t>((v & 1) << hybrid.m116.mmc1_count);
    if (++hybrid.m116.mmc1_count < 5) return;
    hybrid.m116.mmc1[(a >> 13) & 3] = hybrid.m116.mmc1_shift;
    hybrid.m116.mmc1_shift = hybrid.m116.mmc1_count = 0;
  }
  M116Apply();
}

static void M116PortWrite(uint32_t a, uint8_t v) {
  switch (hybrid.m116.mode & 3) {
    case 0:
      Vrc2Write(&hybrid.m116.vrc2, a, v);
      M116Apply();
      break;
    case 1:
      if (a < 0xC000) Mmc3BankWrite(a, v);
      else Mmc3IrqWrite(a, v);
      break;
    default: M116Mmc1Write(a, v); break;
  }
}

static void M116ModeWrite(uint32_t a, uint8_t v) {
  if ((a & 0x4100) != 0x4100) return;
  hybrid.m116.mode = v;
  M116Apply();
}

static void M116Clear() {
  hybrid.m116.mode = 1;
  hybrid.m116.vrc2 = Vrc2Regs{{0, 1}, {0, 1, 2, 3, 4, 5, 6, 7}, 0};
  hybrid.m116.mmc1[0] = 0x0C;
  hybrid.m116.mmc1[1] = hybrid.m116.mmc1[2] = hybrid.m116.mmc1[3] = 0;
  hybrid.m116.mmc1_shift = hybrid.m116.mmc1_count = 0;
}
static void M116Reset() {
  M116Clear();
  Mmc3ResetRegs();
  M116Apply();
}
static void M116Power() {
  M116Clear();
  Mmc3Power();
  BusSetWriter(0x8000, 0xFFFF, M116PortWrite);
  BusSetWriter(0x4020, 0x5FFF, M116ModeWrite);
  M116Apply();
}
static void M116Restore(int) { M116Apply(); }
void Mmc3Ines116Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 0, 0);
  mmc3.ChrWrap = M116ChrWrap;
  info->power = M116Power;
  info->reset = M116Reset;
  game_hooks.state_restore = M116Restore;
  AddExState(&hybrid.m116.mode, 1, 0, "MODE");
  AddExState(&hybrid.m116.vrc2, sizeof(hybrid.m116.vrc2), 0, "VRC2");
  AddExState(hybrid.m116.mmc1, 4, 0, "MMC1");
  AddExState(&hybrid.m116.mmc1_shift, 1, 0, "M1SH");
  AddExState(&hybrid.m116.mmc1_count, 1, 0, "M1CN");
}

// ---- 219 / SL1632: an MMC3 that can switch to VRC2-style registers --------
// The mode register at $A131: bit 1 set = MMC3 ports, clear = VRC2 ports;
// bits 3, 5 and 7 give CHR A18 to slots 0-3, 4-5 and 6-7.

static uint32_t M219ChrHigh(uint32_t a) {
  if (a < 0x1000) return (hybrid.m219.mode & 0x08u) << 5;
  if (a < 0x1800) return (hybrid.m219.mode & 0x20u) << 3;
  return (hybrid.m219.mode & 0x80u) << 1;
}
static void M219ChrWrap(uint32_t a, uint32_t v) { CartMapChr1(a, v | M219ChrHigh(a)); }
static void M219Apply() {
  if (hybrid.m219.mode & 2) {
    mmc3.MirrorWrap(mmc3.mirror_reg);
    Mmc3ApplyBoth();
    return;
  }
  Vrc2ApplyPrg(&hybrid.m219.vrc2);
  for (uint32_t i = 0; i < 8; i++) CartMapChr1(i * 0x400, hybrid.m219.vrc2.chr[i] | M219ChrHigh(i * 0x400));
  CartSetMirroring(hybrid.m219.vrc2.mirror ? 0 : 1);
}
static void M219PortWrite(uint32_t a, uint8_t v) {
  if (a == 0xA131) {
    hybrid.m219.mode = v;
    M219Apply();
    return;
  }
  if (hybrid.m219.mode & 2) {
    if (a < 0xC000) Mmc3BankWrite(a, v);
    else Mmc3IrqWrite(a, v);
  } else {
    Vrc2Write(&hybrid.m219.vrc2, a, v);
    M219Apply();
  }
}
static void M219Power() {
  hybrid.m219.mode = 2;
  hybrid.m219.vrc2 = Vrc2Regs{{0, 1}, {0, 1, 2, 3, 4, 5, 6, 7}, 0};
  Mmc3Power();
  BusSetWriter(0x8000, 0xFFFF, M219PortWrite);
}
static void M219Restore(int) { M219Apply(); }
void Mmc3Ines219Init(CartInfo* info) {
  Mmc3Init(info, 512, 256, 8, 0);
  mmc3.ChrWrap = M219ChrWrap;
  info->power = M219Power;
  game_hooks.state_restore = M219Restore;
  AddExState(&hybrid.m219.mode, 1, 0, "MODE");
  AddExState(&hybrid.m219.vrc2, sizeof(hybrid.m219.vrc2), 0, "VRC2");
}
