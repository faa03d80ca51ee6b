// Opening the user's files, and replacing them only with complete new ones.
#include "core/files/replace.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "core/host.h"

// Opens files for the emulator and swaps in new content by writing "<path>.tmp" and renaming it
// over the target. EmuReplaceBegin opens the temporary file, and EmuReplaceCommit or
// EmuReplaceAbandon ends it; both close fp. EmuReplaceFile runs the sequence around a callback.
// Failures add to one shared counter.
FILE* EmuOpenFile(const char* path, const char* mode) {
  if (strchr(mode, 'w') || strchr(mode, '+')) HostMakeDirectories(path);
  return fopen(path, mode);
}

FILE* EmuOpenRegularFile(const char* path) {
  if (!path) return nullptr;
  // O_NONBLOCK keeps the open of a pipe without a writer from waiting.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // Checks the opened descriptor, so the answer holds for the very file that will be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // Set after close, which may itself change errno.
    errno = EINVAL;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* fp = fdopen(fd, "rb");
  if (!fp) close(fd);
  return fp;
}

bool EmuIsIrregularFile(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

static unsigned replace_failures;

unsigned EmuReplaceFailures() { return replace_failures; }

void EmuReplaceTempName(const char* path, char* out, size_t size) {
  snprintf(out, size, "%s.tmp", path ? path : "");
}

static std::string TempNameOf(const char* path) { return std::string(path) + ".tmp"; }

FILE* EmuReplaceBegin(const char* path) {
  if (!path || !*path) {
    replace_failures++;
    return nullptr;
  }
  FILE* fp = EmuOpenFile(TempNameOf(path).c_str(), "wb");
  if (!fp) replace_failures++;
  return fp;
}

bool EmuReplaceCommit(const char* path, FILE* fp) {
  if (!fp) return false;
  bool ok = fflush(fp) == 0 && !ferror(fp);
  // EINVAL means the file does not support syncing, which does not count as a failure.
  if (ok && fsync(fileno(fp)) != 0 && errno != EINVAL) ok = false;
  // fclose stands first so that it runs even when ok is already false.
  ok = fclose(fp) == 0 && ok;
  if (ok && rename(TempNameOf(path).c_str(), path) != 0) ok = false;
  if (!ok) replace_failures++;
  return ok;
}

void EmuReplaceAbandon(const char* path, FILE* fp, bool discard) {
  if (fp) fclose(fp);
  if (discard && path) remove(TempNameOf(path).c_str());
}

bool EmuReplaceFile(const char* path, bool (*write)(FILE* fp, void* context), void* context) {
  FILE* fp = EmuReplaceBegin(path);
  if (!fp) return false;
  if (!write(fp, context)) {
    // Begin and Commit count their own failures; a failed callback is counted here.
    replace_failures++;
    EmuReplaceAbandon(path, fp, true);
    return false;
  }
  if (EmuReplaceCommit(path, fp)) return true;
  // Commit leaves the temporary file behind on failure, so it is removed here.
  remove(TempNameOf(path).c_str());
  return false;
}

struct ByteSpan {
  const void* data;
  size_t size;
};

static bool WriteBytes(FILE* fp, void* context) {
  const ByteSpan* span = static_cast<const ByteSpan*>(context);
  return span->size == 0 || fwrite(span->data, 1, span->size, fp) == span->size;
}

bool EmuReplaceFileWithBytes(const char* path, const void* data, size_t size) {
  ByteSpan span{data, size};
  return EmuReplaceFile(path, WriteBytes, &span);
}
