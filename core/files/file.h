#pragma once
// Game-side file access: plain files, zip and gzip files, archive members,
// and IPS patches beside the file.
#include <cstdint>
#include <string>
#include <vector>

// A readable, seekable byte stream: a disk file or a growable memory buffer.
struct GameStream {
  FILE* fp = nullptr;             // disk file, or null for memory
  std::vector<uint8_t> memory;    // memory content when fp is null
  size_t position = 0;
};

struct GameFile {
  GameStream stream;
  std::string filename;
  std::string logical_filename;
  std::string archive_filename;
  std::string full_filename;
  int archive_count = -1;
  int archive_index = -1;
  uint32_t size = 0;
};

struct ArchiveMember {
  std::string name;
  uint32_t size;
  int index;      // the member's index inside the archive
};

struct ArchiveInfo {
  int format = -1;     // -1: not an archive the host recognises
  int count = 0;
  std::vector<ArchiveMember> members;
  // Why a member could not be taken (it is too large), set by the host's
  // scan or open for the user; empty when nothing was refused.
  mutable std::string refused;
};

enum { SeekSet = 0, SeekCur = 1, SeekEnd = 2 };

// extensions: null-terminated list of lower-case extensions without the dot, or null.
GameFile* GameFileOpen(const char* path, const char* mode, const char* const* extensions, int index);
// Why the last GameFileOpen gave none, for the user ("no such file", "it is
// a directory", ...); empty when nothing went wrong or the user cancelled the
// choice of an archive member.
const char* GameFileOpenFailure();
// A game file over bytes held in memory (the demo cartridge, tests, archive members).
GameFile* GameFileFromMemory(const uint8_t* data, uint32_t size, const char* name);
void GameFileClose(GameFile* file);
size_t GameFileRead(GameFile* file, void* buffer, size_t count);
int GameFileGetc(GameFile* file);       // -1 at the end of data
long GameFileSeek(GameFile* file, long offset, int origin);
long GameFileTell(GameFile* file);
bool IpsApply(GameFile* patch, GameFile* file);
