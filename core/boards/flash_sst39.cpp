// The SST39SF0x0 flash chip of the self-flashing boards.
//
// Sequences (chip addresses): program = $AA@5555, $55@2AAA, $A0@5555, then
// the byte at its address (programming only clears bits); sector erase =
// $AA@5555, $55@2AAA, $80@5555, $AA@5555, $55@2AAA, $30@sector (4 KiB to
// $FF); chip erase ends with $10@5555; ID entry ends with $90@5555 and $F0
// anywhere leaves it. A write out of sequence returns to read mode.
#include "core/boards/flash_sst39.h"
#include <cstdlib>
#include <cstring>
#include "core/boards/board.h"
#include "core/state/state.h"

FlashChip flash_chip;

namespace {

enum Step : uint8_t {
  kRead = 0,
  kUnlock1,  // $AA@5555 seen
  kUnlock2,  // $55@2AAA seen
  kProgram,  // $A0: the next write programs
  kErase1,   // $80
  kErase2,   // $80, $AA
  kErase3,   // $80, $AA, $55
};

void FlashClose() {
  free(flash_chip.pristine);
  flash_chip.pristine = nullptr;
}

void FlashClearSave() {
  if (flash_chip.pristine && flash_chip.memory)
    memcpy(flash_chip.memory, flash_chip.pristine, flash_chip.size);
}

}  // namespace

void FlashInit(CartInfo* info, uint8_t* memory, uint32_t size, bool save) {
  FlashClose();
  flash_chip = FlashChip{};
  flash_chip.memory = memory;
  flash_chip.size = size;
  if (save) {
    flash_chip.pristine = BoardAlloc(size);
    memcpy(flash_chip.pristine, memory, size);
    info->save_area[0] = memory;
    info->save_size[0] = size;
    info->clear_save = FlashClearSave;
  }
  // The PRG is the game's own memory now: states keep it, so loading an
  // older state brings back the flash as it was then (movies stay in step).
  AddExState(memory, size, 0, "FLSH");
  AddExState(&flash_chip.step, 1, 0, "FLST");
  AddExState(&flash_chip.id_mode, 1, 0, "FLID");
}

void FlashReset() {
  flash_chip.step = kRead;
  flash_chip.id_mode = 0;
}

void FlashWrite(uint32_t address, uint8_t value) {
  if (!flash_chip.memory || !flash_chip.size) return;
  uint32_t command = address & 0x7FFF;
  uint8_t& step = flash_chip.step;
  if (value == 0xF0 && step != kProgram) {  // reset / ID exit
    step = kRead;
    flash_chip.id_mode = 0;
    return;
  }
  switch (step) {
    case kRead: step = (command == 0x5555 && value == 0xAA) ? kUnlock1 : kRead; return;
    case kUnlock1: step = (command == 0x2AAA && value == 0x55) ? kUnlock2 : kRead; return;
    case kUnlock2:
      if (command != 0x5555) break;
      if (value == 0xA0) {
        step = kProgram;
        return;
      }
      if (value == 0x80) {
        step = kErase1;
        return;
      }
      if (value == 0x90) flash_chip.id_mode = 1;
      break;
    case kProgram:
      flash_chip.memory[address % flash_chip.size] &= value;
      flash_chip.written = 1;
      break;
    case kErase1: step = (command == 0x5555 && value == 0xAA) ? kErase2 : kRead; return;
    case kErase2: step = (command == 0x2AAA && value == 0x55) ? kErase3 : kRead; return;
    case kErase3:
      if (value == 0x30) {
        uint32_t sector = (address % flash_chip.size) & ~0xFFFu;
        memset(flash_chip.memory + sector, 0xFF, 0x1000 < flash_chip.size ? 0x1000 : flash_chip.size);
        flash_chip.written = 1;
      } else if (value == 0x10 && command == 0x5555) {
        memset(flash_chip.memory, 0xFF, flash_chip.size);
        flash_chip.written = 1;
      }
      break;
    default: break;
  }
  step = kRead;
}

int FlashReadOverride(uint32_t address) {
  if (!flash_chip.id_mode) return -1;
  return (address & 1) ? 0xB7 : 0xBF;  // SST, SST39SF040
}
