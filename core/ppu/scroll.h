#pragma once
// The scroll counter steps of the PPU address (v: fine y in bits 12-14,
// name table in 10-11, coarse y in 5-9, coarse x in 0-4), shared by both
// renderers.
#include <cstdint>

// Coarse x + 1; past 31 it wraps to 0 and flips the horizontal name table.
inline uint32_t PpuHorizontalIncrement(uint32_t v) {
  if ((v & 0x1F) == 31) return (v & ~0x1Fu) ^ 0x400;
  return v + 1;
}

// Fine y + 1 with the carry into coarse y; coarse y 29 wraps to 0 and flips
// the vertical name table, and a coarse y of 31 (set by a write) wraps to 0
// without flipping.
inline uint32_t PpuVerticalIncrement(uint32_t v) {
  if ((v & 0x7000) != 0x7000) return v + 0x1000;
  v &= ~0x7000u;
  uint32_t y = (v >> 5) & 31;
  if (y == 29) {
    y = 0;
    v ^= 0x800;
  } else if (y == 31) {
    y = 0;
  } else {
    y++;
  }
  return (v & ~0x3E0u) | (y << 5);
}
