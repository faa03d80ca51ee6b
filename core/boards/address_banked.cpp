// Old-style boards whose banks come from the address of a write to
// $8000-$FFFF: 62 (an address latch with two CHR bits from the data), 213 (a
// four-bit address latch) and 244 (two address windows whose offset indexes
// fixed bank permutation tables). The latched address sits in
// old_style.bytes[0..1] and the data in old_style.bytes[2] (244 keeps its PRG and
// CHR bank in old_style.bytes[3..4]); every write and the restore after a state
// load map the banks again from those bytes.
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/ines.h"

namespace {

struct {
  void (*apply)() = nullptr;
} ab;

uint32_t Latched() { return old_style.bytes[0] | (old_style.bytes[1] << 8); }

void Prg16Both(uint32_t bank) {
  OldMapPrg16(0x8000, bank);
  OldMapPrg16(0xC000, bank);
}

void LatchWrite(uint32_t address, uint8_t value) {
  old_style.bytes[0] = static_cast<uint8_t>(address);
  old_style.bytes[1] = static_cast<uint8_t>(address >> 8);
  old_style.bytes[2] = value;
  ab.apply();
}

void Restore(int) {
  if (ab.apply) ab.apply();
}

void ClearLatch() {
  for (int i = 0; i < 5; i++) old_style.bytes[i] = 0;
  ab.apply();
}

void Install(void (*apply)(), void (*write)(uint32_t, uint8_t)) {
  ab.apply = apply;
  BusSetWriter(0x8000, 0xFFFF, write);
  game_hooks.mapper_restore = Restore;
  apply();
}

// --- 62: A~[..PP PPPP MpOC CCCC], D~[.... ..cc]. The 16 KiB PRG bank is
// pPPPPPP (A6 on top), the 8 KiB CHR bank CCCCCcc; O picks one 16 KiB bank
// at both halves, else a 32 KiB bank; M is horizontal mirroring.
void Apply62() {
  uint32_t a = Latched();
  uint32_t prg = ((a >> 8) & 0x3F) | (a & 0x40);
  if (a & 0x20) Prg16Both(prg);
  else OldMapPrg32(prg >> 1);
  OldMapChr8(((a & 0x1F) << 2) | (old_style.bytes[2] & 3));
  OldSetMirroring((a & 0x80) ? 0 : 1);
}

// --- 213: A~[1... .... .... SQMQ]: the two Q bits (A2 high, A0 low) pick
// the PRG and the 8 KiB CHR bank together; S gives one 16 KiB bank at both
// halves, else the 32 KiB bank Q >> 1; M is horizontal mirroring.
void Apply213() {
  uint32_t a = Latched();
  uint32_t q = ((a >> 1) & 2) | (a & 1);
  if (a & 8) Prg16Both(q);
  else OldMapPrg32(q >> 1);
  OldMapChr8(q);
  OldSetMirroring((a & 2) ? 0 : 1);
}

// --- 244: writes to $8065-$80A4 pick a 32 KiB PRG bank and writes to
// $80A5-$80E4 an 8 KiB CHR bank; the offset into the window chooses a row of
// a permutation table (high bits) and the entry in it (low bits).
const uint8_t kPrg244[4][4] = {
    {0, 1, 2, 3}, {3, 2, 1, 0}, {0, 2, 1, 3}, {3, 1, 2, 0},
};
const uint8_t kChr244[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {0, 2, 1, 3, 4, 6, 5, 7}, {0, 1, 4, 5, 2, 3, 6, 7},
    {0, 4, 1, 5, 2, 6, 3, 7}, {0, 4, 2, 6, 1, 5, 3, 7}, {0, 2, 4, 6, 1, 3, 5, 7},
    {7, 6, 5, 4, 3, 2, 1, 0}, {7, 6, 5, 4, 3, 2, 1, 0},
};
void Apply244() {
  OldMapPrg32(old_style.bytes[3] & 3);
  OldMapChr8(old_style.bytes[4] & 7);
}
void Write244(uint32_t address, uint8_t) {
  if (address >= 0x8065 && address <= 0x80A4) {
    uint32_t offset = address - 0x8065;
    old_style.bytes[3] = kPrg244[(offset >> 4) & 3][offset & 3];
  } else if (address >= 0x80A5 && address <= 0x80E4) {
    uint32_t offset = address - 0x80A5;
    old_style.bytes[4] = kChr244[(offset >> 3) & 7][offset & 7];
  } else {
    return;
  }
  Apply244();
}

}  // namespace

// Unverified: the whole register layout (the 700-in-1's address-plus-data latch as the cartridge is wired).
// Unverified: a soft reset clears the latch, so the menu comes back.
void Multicart62Init() {
  Install(Apply62, LatchWrite);
  game_hooks.mapper_reset = ClearLatch;
}
// Unverified: which Q bit is the high one (A2) and that a 32 KiB bank drops the low one.
void Multicart213Init() { Install(Apply213, LatchWrite); }
// Unverified: the permutation tables and the row and entry bits of the window offset.
// Unverified: mirroring is the header's (no register) and the power-on banks are 0.
void Decathlon244Init() { Install(Apply244, Write244); }
