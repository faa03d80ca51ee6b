#pragma once
// The SST39SF0x0 flash chip that self-flashing boards (30, 111) carry as
// their PRG ROM: the command sequences that erase a 4 KiB sector or program
// a byte, and the software ID mode. The chip decodes commands from the low
// 15 bits of its own address ($5555, $2AAA).
#include <cstdint>
#include "core/bus.h"

struct FlashChip {
  uint8_t* memory;  // the PRG image (what the battery file saves)
  uint32_t size;
  uint8_t step;     // position in the command sequence (saved)
  uint8_t id_mode;  // software ID mode: reads give the chip's ID
  uint8_t written;  // set by a program or erase since load
  uint8_t* pristine;  // the PRG as loaded, for clearing the save (battery games only)
};

extern FlashChip flash_chip;

// Attaches the chip to the loaded PRG; with `save` the whole PRG image is
// the game's battery save (save area 0), loaded over the ROM at load and
// written beside the game at close. Registers the chip's state ("FLST",
// "FLID") and the PRG itself ("FLSH").
void FlashInit(CartInfo* info, uint8_t* memory, uint32_t size, bool save);
// Back to read mode (power-on).
void FlashReset();
// A CPU write reaching the chip at chip address `address`.
void FlashWrite(uint32_t address, uint8_t value);
// The byte the chip returns at chip address `address`, or -1 for the
// plain ROM contents (read mode).
int FlashReadOverride(uint32_t address);
