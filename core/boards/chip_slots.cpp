// The cartridge's chip slots and their setup.
#include "core/boards/chip_slots.h"
#include <bit>

ChipSlots chip_slots;

namespace {

// Where a kind keeps its memories in chip_slots, and its bank masks from the
// smallest bank up (PRG 2-32 KiB, CHR 1-8 KiB).
struct ChipKindRow {
  uint8_t* (ChipSlots::*memory)[kChipSlots];
  uint32_t (ChipSlots::*size)[kChipSlots];
  bool (ChipSlots::*is_ram)[kChipSlots];
  int smallest_shift;
  int mask_count;
  uint32_t (ChipSlots::*masks[5])[kChipSlots];
};

const ChipKindRow kChipKinds[] = {
    {&ChipSlots::prg,
     &ChipSlots::prg_size,
     &ChipSlots::prg_is_ram,
     11,  // 2 KiB banks up:
     5,   // 2, 4, 8, 16 and 32 KiB
     {&ChipSlots::prg_mask2, &ChipSlots::prg_mask4, &ChipSlots::prg_mask8, &ChipSlots::prg_mask16,
      &ChipSlots::prg_mask32}},
    {&ChipSlots::chr,
     &ChipSlots::chr_size,
     &ChipSlots::chr_is_ram,
     10,  // 1 KiB banks up:
     4,   // 1, 2, 4 and 8 KiB
     {&ChipSlots::chr_mask1, &ChipSlots::chr_mask2, &ChipSlots::chr_mask4, &ChipSlots::chr_mask8}},
};

uint32_t MaskFor(uint32_t size, int shift) {
  uint32_t banks = size >> shift;
  return banks ? banks - 1 : 0xFFFFFFFFu;
}

// A board that splits the program ROM into the chips on its board registers
// windows of it: a window holds no more of the image than the ROM does.
void LimitImageToRom(int chip, const uint8_t* memory, uint32_t size) {
  chip_slots.prg_image[chip] = size;
  for (int other = 0; other < kChipSlots; other++) {
    const uint8_t* base = chip_slots.prg[other];
    const uint32_t image = chip_slots.prg_image[other];
    if (other == chip || !base || image >= chip_slots.prg_size[other]) continue;
    if (memory < base || memory >= base + image) continue;
    const uint32_t start = static_cast<uint32_t>(memory - base);
    if (image - start < size) chip_slots.prg_image[chip] = (image - start + 2047) & ~2047u;
  }
}

}  // namespace

void CartSetupChip(ChipKind kind, int chip, uint8_t* memory, uint32_t size, bool is_ram) {
  if (chip < 0 || chip >= kChipSlots) return;
  const ChipKindRow& row = kChipKinds[static_cast<int>(kind)];
  (chip_slots.*row.memory)[chip] = memory;
  (chip_slots.*row.size)[chip] = size;
  for (int i = 0; i < row.mask_count; i++)
    (chip_slots.*row.masks[i])[chip] = MaskFor(size, row.smallest_shift + i);
  (chip_slots.*row.is_ram)[chip] = is_ram;
  if (kind == ChipKind::kPrg) LimitImageToRom(chip, memory, size);
}

void CartSetPrgImageSize(int chip, uint32_t bytes) {
  if (chip < 0 || chip >= kChipSlots) return;
  bytes = (bytes + 2047) & ~2047u;
  if (bytes > 0 && bytes < chip_slots.prg_size[chip]) chip_slots.prg_image[chip] = bytes;
}

uint32_t CartPrgImageOffset(int chip, uint32_t offset) {
  uint32_t image = chip_slots.prg_image[chip];
  uint32_t base = 0;
  for (;;) {
    const uint32_t room = std::bit_ceil(image);
    offset &= room - 1;
    if (offset < image) return base + offset;
    // Past the largest part (the lower half of the room): the rest of the
    // image, repeating over the upper half.
    offset -= room >> 1;
    base += room >> 1;
    image -= room >> 1;
  }
}
