#pragma once
// The PPU's own bus as the dot-stepped renderers see it: every address it
// puts out goes to the board's address watch, and name-table and pattern
// reads go through the board's read override when it has one.
#include <cstdint>
#include "core/bus.h"
#include "core/hooks.h"

inline void PpuBusAddress(uint32_t address) {
  if (game_hooks.ppu_address) game_hooks.ppu_address(address);
}

inline uint8_t PpuBusReadName(uint32_t address) {
  if (game_hooks.ppu_read) return game_hooks.ppu_read(address);
  return nt_pages[(address >> 10) & 3][address & 0x3FF];
}

inline uint8_t PpuBusReadPattern(uint8_t* const* pages, uint32_t address) {
  if (game_hooks.ppu_read) return game_hooks.ppu_read(address);
  return pages[address >> 10][address];
}
