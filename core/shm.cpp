// STUB: replaced by the shared-memory implementation.
#include "core/shm.h"
#include <cstdlib>
#include <cstring>
uint8_t* ShmAcquire(ShmBlock* block, const char* name, size_t size) {
  block->data = static_cast<uint8_t*>(calloc(1, size));
  block->size = size;
  block->shared = false;
  strncpy(block->name, name, sizeof block->name - 1);
  return block->data;
}
void ShmRelease(ShmBlock* block) {
  free(block->data);
  block->data = nullptr;
}
