// Named shared-memory blocks: "/<name>" created exclusively with mode 0600 so
// outside tools can map the console memories; private memory when the name
// is held by a running process or the shared block cannot be set up.
//
// The creating process keeps the object open with a shared lock on it for as
// long as it uses the block. A name found without any lock was left behind by
// a process that ended without releasing it, and is taken over.
#include "core/shm.h"
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void ObjectName(const char* name, char* out, size_t out_size) { snprintf(out, out_size, "/%s", name); }

// True when the name exists but no process holds its owner's lock.
bool NameIsStale(const char* object) {
  int fd = shm_open(object, O_RDONLY, 0);
  if (fd < 0) return false;
  bool stale = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return stale;
}

int CreateExclusive(const char* object) {
  int fd = shm_open(object, O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST && NameIsStale(object)) {
    shm_unlink(object);
    fd = shm_open(object, O_RDWR | O_CREAT | O_EXCL, 0600);
  }
  return fd;
}

// Creates and maps the named block; false when the name is held or any step fails.
bool Create(ShmBlock* block, size_t size) {
  char object[sizeof block->name + 1];
  ObjectName(block->name, object, sizeof object);
  int fd = CreateExclusive(object);
  if (fd < 0) return false;
  void* p = MAP_FAILED;
  if (flock(fd, LOCK_SH | LOCK_NB) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0)
    p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    shm_unlink(object);
    return false;
  }
  block->data = static_cast<uint8_t*>(p);
  block->shared = true;
  block->fd = fd;
  return true;
}

// Unlinks the name only while it still names this block's object (another
// process may have taken over a name it believed stale).
void UnlinkIfOurs(const ShmBlock* block) {
  char object[sizeof block->name + 1];
  ObjectName(block->name, object, sizeof object);
  int fd = shm_open(object, O_RDONLY, 0);
  if (fd < 0) return;
  struct stat named, ours;
  bool same = fstat(fd, &named) == 0 && fstat(block->fd, &ours) == 0 && named.st_ino == ours.st_ino &&
              named.st_dev == ours.st_dev;
  close(fd);
  if (same) shm_unlink(object);
}

}  // namespace

uint8_t* ShmAcquire(ShmBlock* block, const char* name, size_t size) {
  if (block->data) ShmRelease(block);
  block->data = nullptr;
  block->size = size;
  block->shared = false;
  block->fd = -1;
  memset(block->name, 0, sizeof block->name);
  if (name) strncpy(block->name, name, sizeof block->name - 1);
  // A fresh mapping of a new object reads as zeros, like calloc.
  if (size > 0 && block->name[0] && Create(block, size)) return block->data;
  block->data = static_cast<uint8_t*>(calloc(1, size ? size : 1));
  return block->data;
}

void ShmRelease(ShmBlock* block) {
  if (!block->data) return;
  if (block->shared) {
    munmap(block->data, block->size);
    UnlinkIfOurs(block);
    close(block->fd);
  } else {
    free(block->data);
  }
  block->data = nullptr;
  block->size = 0;
  block->shared = false;
  block->fd = -1;
}
