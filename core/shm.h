#pragma once
// Named shared-memory blocks of the console memories ("zorv.RAM", ...), so
// outside tools can map them; private memory when the name is taken.
#include <cstddef>
#include <cstdint>

struct ShmBlock {
  uint8_t* data = nullptr;
  size_t size = 0;
  bool shared = false;     // true when this process created the named block
  char name[64] = {};
  int fd = -1;             // kept open while shared: holds the owner's lock
};

// Obtains a zero-filled block of `size` bytes under `name` (without the
// leading "/"); falls back to private memory when a running process holds
// the name. A name left behind by a process that ended without releasing it
// (no owner's lock on it) is taken over. Returns null only when even private
// memory cannot be had.
uint8_t* ShmAcquire(ShmBlock* block, const char* name, size_t size);
// Unmaps and unlinks a shared block this process created, or frees private memory.
void ShmRelease(ShmBlock* block);
