// STUB: replaced by the file layer.
#include "core/file.h"
// Keeps game images in memory only: opening by path yields null, and reads report no data even for
// a file GameFileFromMemory has filled.
GameFile* GameFileOpen(const char*, const char*, const char* const*, int) { return nullptr; }
GameFile* GameFileFromMemory(const uint8_t* data, uint32_t size, const char* name) {
  GameFile* f = new GameFile;
  // Copies the bytes, so the caller keeps ownership of data.
  f->stream.memory.assign(data, data + size);
  f->filename = f->logical_filename = f->full_filename = name;
  f->size = size;
  return f;
}
void GameFileClose(GameFile* file) { delete file; }
size_t GameFileRead(GameFile*, void*, size_t) { return 0; }
int GameFileGetc(GameFile*) { return -1; }
long GameFileSeek(GameFile*, long, int) { return 0; }
long GameFileTell(GameFile*) { return 0; }
// Leaves patch open; the caller must still close it.
bool IpsApply(GameFile*, GameFile*) { return false; }
