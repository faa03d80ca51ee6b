#pragma once
// The field descriptor of save states: the units that keep state in a
// table of fields (CPU, PPU, sound, boards) need only this; core/state/state.h
// reads and writes the tables.
#include <cstdint>

enum : uint32_t {
  STATE_LE = 0x80000000u,        // multi-byte integer kept little-endian in the file
  STATE_INDIRECT = 0x40000000u,  // ptr points at a pointer to the data
  STATE_LINK = 0xFFFFFFFFu,      // ptr is another field table
  STATE_SIZE_MASK = 0x3FFFFFFFu,
};

struct StateField {
  void* ptr;
  uint32_t size;
  const char* tag;
};
