#pragma once
// The cartridge's chip slots: the PRG and CHR memories a board registers
// (ROM images, work RAM, CHR RAM, windows of a ROM split into chips), with
// the bank masks every mapping operation of core/bus.h wraps by.
#include <cstdint>

enum { kChipSlots = 32 };
struct ChipSlots {
  uint8_t* prg[kChipSlots];
  uint32_t prg_size[kChipSlots];
  uint32_t prg_mask2[kChipSlots], prg_mask4[kChipSlots], prg_mask8[kChipSlots], prg_mask16[kChipSlots],
      prg_mask32[kChipSlots];
  bool prg_is_ram[kChipSlots];
  // Bytes of each PRG chip that hold the image (its size unless set with
  // CartSetPrgImageSize); mapped offsets from there up to the chip's size wrap.
  uint32_t prg_image[kChipSlots];
  uint8_t* chr[kChipSlots];
  uint32_t chr_size[kChipSlots];
  uint32_t chr_mask1[kChipSlots], chr_mask2[kChipSlots], chr_mask4[kChipSlots], chr_mask8[kChipSlots];
  bool chr_is_ram[kChipSlots];
};
extern ChipSlots chip_slots;

// The two kinds of slot; each fills its own fields of chip_slots.
enum class ChipKind : uint8_t { kPrg, kChr };

// Registers `size` bytes at `memory` as chip `chip` of a kind (a chip number
// outside the slots is ignored) and sets its bank masks; a slot's masks are
// all ones while it is smaller than the bank.
void CartSetupChip(ChipKind kind, int chip, uint8_t* memory, uint32_t size, bool is_ram);
inline void CartSetupPrg(int chip, uint8_t* memory, uint32_t size, bool is_ram) {
  CartSetupChip(ChipKind::kPrg, chip, memory, size, is_ram);
}
inline void CartSetupChr(int chip, uint8_t* memory, uint32_t size, bool is_ram) {
  CartSetupChip(ChipKind::kChr, chip, memory, size, is_ram);
}

// A ROM image whose size is no power of two sits in a chip of the next power
// of two: only its first `bytes` (a multiple of 2 KiB) are the image. Banks
// past them wrap as the address lines of a ROM of that size do: the image is
// a row of power-of-two parts, largest first, and each part repeats over the
// room up to the next power of two, so the top bank is the image's last.
void CartSetPrgImageSize(int chip, uint32_t bytes);
// Where a mapped offset of a chip lands in its image.
uint32_t CartPrgImageOffset(int chip, uint32_t offset);
