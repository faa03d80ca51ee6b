// Named shared-memory blocks: "/<name>" created exclusively with mode 0600 so
// outside tools can map the console memories; private memory when the name
// is taken or the shared block cannot be set up.
#include "core/shm.h"
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void ShmObjectName(const char* name, char* out, size_t out_size) {
  snprintf(out, out_size, "/%s", name);
}

// Creates and maps the named block; false when the name exists or any step fails.
static bool ShmCreate(ShmBlock* block, const char* name, size_t size) {
  char object[sizeof block->name + 1];
  ShmObjectName(name, object, sizeof object);
  int fd = shm_open(object, O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  void* p = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0)
    p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) {
    shm_unlink(object);
    return false;
  }
  block->data = static_cast<uint8_t*>(p);
  block->shared = true;
  return true;
}

uint8_t* ShmAcquire(ShmBlock* block, const char* name, size_t size) {
  if (block->data) ShmRelease(block);
  block->data = nullptr;
  block->size = size;
  block->shared = false;
  memset(block->name, 0, sizeof block->name);
  if (name) strncpy(block->name, name, sizeof block->name - 1);
  // A fresh mapping of a new object reads as zeros, like calloc.
  if (size > 0 && name && name[0] && ShmCreate(block, block->name, size)) return block->data;
  block->data = static_cast<uint8_t*>(calloc(1, size ? size : 1));
  return block->data;
}

void ShmRelease(ShmBlock* block) {
  if (!block->data) return;
  if (block->shared) {
    munmap(block->data, block->size);
    char object[sizeof block->name + 1];
    ShmObjectName(block->name, object, sizeof object);
    shm_unlink(object);
  } else {
    free(block->data);
  }
  block->data = nullptr;
  block->size = 0;
  block->shared = false;
}
