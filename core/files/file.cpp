// Game-side file access: plain files, members of archives (through the
// host's archive support, or the built-in zip reader), gzip files, and an
// IPS patch lying beside the file.
#include "core/files/file.h"
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>
#include "core/files/names.h"
#include "core/files/replace.h"
#include "core/host.h"
#include "core/log.h"

namespace {

// Content taken into memory from a zip entry or a gzip stream never exceeds
// this; a larger claim is treated as an unreadable file (the biggest images
// are a few MiB, movies some tens).
constexpr size_t kMaxMemoryContent = 256u << 20;

// Why the last reads failed.
struct FileFailures {
  // Why the last zip or gzip read stopped at the limit ("" when it did not):
  // an archive bomb is refused as too large, not as an unknown image.
  std::string content_too_large;
  // Why the last GameFileOpen gave nothing (GameFileOpenFailure).
  std::string open_failure;
};
FileFailures file_failures;

// Appends n bytes unless that passes the limit; the buffer never grows past
// the limit, so reading stops there without taking more memory.
bool AppendCapped(std::vector<uint8_t>* data, const uint8_t* bytes, size_t n) {
  if (data->size() + n > kMaxMemoryContent) return false;
  if (data->size() + n > data->capacity())
    data->reserve(std::min(kMaxMemoryContent, std::max(data->capacity() * 2, data->size() + n)));
  data->insert(data->end(), bytes, bytes + n);
  return true;
}

GameFile* NewGameFile(const std::string& name) {
  GameFile* file = new (std::nothrow) GameFile;
  if (!file) return nullptr;
  file->filename = file->logical_filename = file->full_filename = name;
  return file;
}

void SetMemoryContent(GameFile* file, std::vector<uint8_t>&& content) {
  if (file->stream.fp) fclose(file->stream.fp);
  file->stream.fp = nullptr;
  file->stream.memory = std::move(content);
  file->stream.position = 0;
  file->size = static_cast<uint32_t>(file->stream.memory.size());
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The text after the last "." of a member name, lowered; empty without a ".".
std::string MemberExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
}

bool ExtensionListed(const std::string& ext, const char* const* extensions) {
  for (const char* const* e = extensions; *e; e++)
    if (ext == *e) return true;
  return false;
}

void FilterMembers(ArchiveInfo* info, const char* const* extensions) {
  if (!extensions) return;
  std::vector<ArchiveMember> kept;
  for (const ArchiveMember& m : info->members)
    if (ExtensionListed(MemberExtension(m.name), extensions)) kept.push_back(m);
  info->members.swap(kept);
}

bool EndsWith(const std::string& s, const char* tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// An entry name the built-in zip reader prefers (byte comparison, so the case counts).
bool IsGameEntryName(const std::string& name) {
  static constexpr char four[][5] = {".nes", ".fds", ".nsf", ".unf", ".nez"};
  if (name.size() >= 4)
    for (const char* t : four)
      if (EndsWith(name, t)) return true;
  return name.size() >= 5 && EndsWith(name, ".unif");
}

// Reads chunks until the end (read returns 0) into data; false on a read
// error (below 0) or when data would pass the size cap, which then names
// itself in content_too_large.
template <typename Read>
static bool ReadChunksCapped(Read read, std::vector<uint8_t>* data, const char* too_large) {
  uint8_t chunk[65536];
  for (;;) {
    int n = read(chunk, sizeof chunk);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!AppendCapped(data, chunk, static_cast<size_t>(n))) {
      file_failures.content_too_large = too_large;
      return false;
    }
  }
}

// ---- Built-in zip reader --------------------------------------------------

struct ZipEntry {
  std::string name;
  int position;        // entry number in archive order
};

bool ZipCurrentName(unzFile zip, std::string* name) {
  unz_file_info64 info;
  char buffer[1024];
  if (unzGetCurrentFileInfo64(zip, &info, buffer, sizeof buffer, nullptr, 0, nullptr, 0) != UNZ_OK)
    return false;
  buffer[sizeof buffer - 1] = 0;
  *name = buffer;
  return true;
}

// Reads the current entry whole; false when it cannot be opened, is damaged
// (including a failed CRC check) or is too large.
bool ZipReadCurrent(unzFile zip, std::vector<uint8_t>* out) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  std::vector<uint8_t> data;
  bool ok =
      ReadChunksCapped([zip](uint8_t* chunk, unsigned size) { return unzReadCurrentFile(zip, chunk, size); },
                       &data, "larger than 256 MiB");
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
  if (ok) out->swap(data);
  return ok;
}

// Opens path as a zip and reads one entry: the one named `member` when given,
// else the first game entry, else the first entry. Entries ending in "/" are
// directories and never chosen by name preference. Returns false when path is
// no zip, the entry does not exist or cannot be read.
bool ZipReadEntry(const char* path, const char* member, std::vector<uint8_t>* out,
                  ZipEntry* chosen, int* entry_count) {
  unzFile zip = unzOpen64(path);
  if (!zip) return false;
  std::vector<ZipEntry> entries;
  std::string name;
  for (int err = unzGoToFirstFile(zip), i = 0; err == UNZ_OK; err = unzGoToNextFile(zip), i++) {
    if (!ZipCurrentName(zip, &name)) break;
    entries.push_back({name, i});
    if (entries.size() > 65535) break;
  }
  const ZipEntry* pick = nullptr;
  if (member) {
    for (const ZipEntry& e : entries)
      if (e.name == member) {
        pick = &e;
        break;
      }
  } else {
    for (const ZipEntry& e : entries)
      if (IsGameEntryName(e.name)) {
        pick = &e;
        break;
      }
    if (!pick && !entries.empty()) pick = &entries[0];
  }
  bool ok = false;
  if (pick && unzGoToFirstFile(zip) == UNZ_OK) {
    bool there = true;
    for (int i = 0; i < pick->position && there; i++) there = unzGoToNextFile(zip) == UNZ_OK;
    if (there) ok = ZipReadCurrent(zip, out);
    if (!ok && !file_failures.content_too_large.empty())
      file_failures.content_too_large =
          "the archive member \"" + pick->name + "\" is too large (" + file_failures.content_too_large + ")";
  }
  if (ok) {
    *chosen = *pick;
    if (entry_count) *entry_count = static_cast<int>(entries.size());
  }
  unzClose(zip);
  return ok;
}

// ---- Gzip ------------------------------------------------------------------

bool GzipRead(const char* path, std::vector<uint8_t>* out) {
  gzFile gz = gzopen(path, "rb");
  if (!gz) return false;
  std::vector<uint8_t> data;
  bool ok = ReadChunksCapped([gz](uint8_t* chunk, unsigned size) { return gzread(gz, chunk, size); }, &data,
                             "the packed image is too large (it unpacks to more than 256 MiB)");
  int err = Z_OK;
  gzerror(gz, &err);
  if (err != Z_OK) ok = false;   // truncated or corrupt stream
  gzclose_r(gz);
  if (ok) out->swap(data);
  return ok;
}

// ---- Opening ---------------------------------------------------------------

// Opens a regular file for reading; anything else (a directory, a pipe that
// would wait for a writer, a device) is no game file.
FILE* OpenRegularFile(const char* path) { return EmuOpenRegularFile(path); }

// A file that starts with the signature of an image format the loaders read
// is that image, even when an archive is appended to it (some test
// cartridges carry their source as a zip after the ROM, which a zip reader
// finds by its trailing directory).
bool StartsWithImageSignature(const std::string& path) {
  FILE* fp = OpenRegularFile(path.c_str());
  if (!fp) return false;
  uint8_t magic[5] = {0, 0, 0, 0, 0};
  size_t got = fread(magic, 1, sizeof magic, fp);
  fclose(fp);
  static constexpr struct {
    char bytes[6];
    size_t length;
  } signatures[] = {{"NES\x1A", 4}, {"UNIF", 4}, {"NESM\x1A", 5}, {"FDS\x1A", 4}};
  for (const auto& sig : signatures)
    if (got >= sig.length && memcmp(magic, sig.bytes, sig.length) == 0) return true;
  return false;
}

// A file that is not an archive the host knows: zip, gzip or plain.
GameFile* OpenNonArchive(const std::string& path) {
  FILE* fp = OpenRegularFile(path.c_str());
  if (!fp) return nullptr;
  GameFile* file = NewGameFile(path);
  if (!file) {
    fclose(fp);
    return nullptr;
  }
  std::vector<uint8_t> content;
  ZipEntry entry;
  file_failures.content_too_large.clear();
  if (!StartsWithImageSignature(path) && ZipReadEntry(path.c_str(), nullptr, &content, &entry, nullptr)) {
    fclose(fp);
    SetMemoryContent(file, std::move(content));
    return file;
  }
  if (!file_failures.content_too_large.empty()) {
    fclose(fp);
    GameFileClose(file);
    return nullptr;
  }
  uint8_t magic[3] = {0, 0, 0};
  size_t got = fread(magic, 1, 3, fp);
  fseek(fp, 0, SEEK_SET);
  if (got == 3 && magic[0] == 0x1F && magic[1] == 0x8B && magic[2] == 0x08 &&
      GzipRead(path.c_str(), &content)) {
    fclose(fp);
    SetMemoryContent(file, std::move(content));
    return file;
  }
  if (!file_failures.content_too_large.empty()) {
    fclose(fp);
    GameFileClose(file);
    return nullptr;
  }
  file->stream.fp = fp;
  fseek(fp, 0, SEEK_END);
  long length = ftell(fp);
  fseek(fp, 0, SEEK_SET);
  file->size = length > 0 ? static_cast<uint32_t>(length) : 0;
  return file;
}

// "archive|member" when the host has no archive support: the built-in zip reader.
GameFile* OpenZipMember(const std::string& archive, const std::string& member) {
  std::vector<uint8_t> content;
  ZipEntry entry;
  int count = 0;
  file_failures.content_too_large.clear();
  if (!ZipReadEntry(archive.c_str(), member.c_str(), &content, &entry, &count)) return nullptr;
  GameFile* file = NewGameFile(member);
  if (!file) return nullptr;
  SetMemoryContent(file, std::move(content));
  file->archive_filename = archive;
  file->full_filename = archive + "|" + member;
  file->archive_count = count;
  file->archive_index = entry.position;
  return file;
}

bool IsZip(const std::string& path) {
  FILE* fp = OpenRegularFile(path.c_str());
  if (!fp) return false;
  fclose(fp);
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) return false;
  unzClose(zip);
  return true;
}

std::string JoinDirectory(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// The patch lies beside the game file, or beside the archive for a member;
// only the member's base name is used, so that a member named "../x/g.nes"
// never reaches outside the archive's folder.
std::string PatchNameFor(const GameFile* file, const std::string& opened) {
  if (file->archive_filename.empty() && file->archive_count <= 0) {
    SplitPath parts = EmuSplitPath(file->logical_filename);
    return JoinDirectory(parts.directory, parts.base + parts.extension + ".ips");
  }
  std::string member = file->filename;
  size_t slash = member.find_last_of("/\\");
  if (slash != std::string::npos) member = member.substr(slash + 1);
  return JoinDirectory(EmuSplitPath(opened).directory, member + ".ips");
}

// The content a patch would take into memory: its length, or more than the
// limit when a disk file is too large to be held.
uint64_t ContentLength(const GameFile* file) {
  if (!file->stream.fp) return file->stream.memory.size();
  struct stat st;
  if (fstat(fileno(file->stream.fp), &st) != 0) return UINT64_MAX;
  return static_cast<uint64_t>(st.st_size);
}

// False when a patch lies beside the file but cannot be applied: the image
// is larger than the content limit (a patched image is held in memory).
bool ApplyPatchBeside(GameFile* file, const std::string& opened) {
  std::string patch_name = PatchNameFor(file, opened);
  FILE* fp = OpenRegularFile(patch_name.c_str());
  if (!fp) return true;
  if (ContentLength(file) > kMaxMemoryContent) {
    fclose(fp);
    EmuPrintError("The IPS patch \"%s\" cannot be applied: \"%s\" is larger than %u MiB.", patch_name.c_str(),
                  file->full_filename.c_str(), static_cast<unsigned>(kMaxMemoryContent >> 20));
    return false;
  }
  GameFile* patch = NewGameFile(patch_name);
  if (!patch) {
    fclose(fp);
    return true;
  }
  patch->stream.fp = fp;
  IpsApply(patch, file);
  return true;
}

}  // namespace

namespace {

// The reason a plain path cannot be read as a file.
std::string DescribeUnreadable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return strerror(errno);
  if (S_ISDIR(st.st_mode)) return "it is a directory, not a file";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp) return strerror(errno);
  fclose(fp);
  return "it cannot be read";
}

}  // namespace

const char* GameFileOpenFailure() { return file_failures.open_failure.c_str(); }

GameFile* GameFileOpen(const char* path, const char* mode, const char* const* extensions, int index) {
  file_failures.open_failure.clear();
  if (!mode || (strcmp(mode, "rb") != 0 && strcmp(mode, "wb") != 0)) {
    EmuPrintError("invalid file open mode specified (only wb and rb are supported)");
    return nullptr;
  }
  if (strcmp(mode, "wb") == 0 || !path) return nullptr;

  std::string whole(path), archive, member, to_open = whole;
  size_t bar = whole.find('|');
  bool has_bar = bar != std::string::npos;
  if (has_bar) {
    archive = whole.substr(0, bar);
    member = whole.substr(bar + 1);
    to_open = archive;
  }

  ArchiveInfo info;
  info.format = -1;
  if (!StartsWithImageSignature(to_open)) HostArchiveScan(to_open.c_str(), &info);
  FilterMembers(&info, extensions);

  GameFile* file = nullptr;
  if (info.format == -1) {
    // Without archive support in the host, "archive|member" still opens a
    // member of a zip archive through the built-in reader.
    if (has_bar && IsZip(to_open)) file = OpenZipMember(to_open, member);
    else file = OpenNonArchive(to_open);
    if (!file) {
      if (!file_failures.content_too_large.empty())
        file_failures.open_failure = file_failures.content_too_large;
      else
        file_failures.open_failure = has_bar && IsZip(to_open)
                                         ? "the archive has no member named \"" + member + "\""
                                         : DescribeUnreadable(to_open);
      return nullptr;
    }
  } else {
    if (has_bar) file = HostArchiveOpen(&info, archive.c_str(), member.c_str(), -1);
    else file = HostArchiveOpen(&info, to_open.c_str(), nullptr, index);
    if (!file) {
      // With members to choose from, none means the choice was cancelled
      // (the host reports failures of its archive library itself).
      if (!info.refused.empty()) file_failures.open_failure = info.refused;
      else if (info.members.empty()) file_failures.open_failure = "the archive holds no game image";
      else if (has_bar) file_failures.open_failure = "the archive has no game image named \"" + member + "\"";
      return nullptr;
    }
  }
  if (file->archive_count > 0 || !file->archive_filename.empty())
    file->logical_filename = JoinDirectory(EmuSplitPath(to_open).directory, file->filename);

  if (!ApplyPatchBeside(file, to_open)) {
    GameFileClose(file);
    return nullptr;
  }
  return file;
}

GameFile* GameFileFromMemory(const uint8_t* data, uint32_t size, const char* name) {
  GameFile* file = NewGameFile(name ? name : "");
  if (!file) return nullptr;
  if (size) file->stream.memory.assign(data, data + size);
  file->size = size;
  return file;
}

void GameFileClose(GameFile* file) {
  if (!file) return;
  if (file->stream.fp) fclose(file->stream.fp);
  delete file;
}

size_t GameFileRead(GameFile* file, void* buffer, size_t count) {
  GameStream& s = file->stream;
  if (s.fp) return fread(buffer, 1, count, s.fp);
  if (s.position >= s.memory.size()) return 0;
  size_t n = s.memory.size() - s.position;
  if (n > count) n = count;
  memcpy(buffer, s.memory.data() + s.position, n);
  s.position += n;
  return n;
}

int GameFileGetc(GameFile* file) {
  uint8_t byte;
  return GameFileRead(file, &byte, 1) == 1 ? byte : -1;
}

long GameFileSeek(GameFile* file, long offset, int origin) {
  GameStream& s = file->stream;
  if (s.fp) {
    int whence = origin == SeekCur ? SEEK_CUR : origin == SeekEnd ? SEEK_END : SEEK_SET;
    if (fseek(s.fp, offset, whence) != 0) return -1;
    return ftell(s.fp);
  }
  long base = origin == SeekCur ? static_cast<long>(s.position)
              : origin == SeekEnd ? static_cast<long>(s.memory.size()) : 0;
  long target = base + offset;
  if (target < 0) return -1;
  s.position = static_cast<size_t>(target);
  return target;
}

long GameFileTell(GameFile* file) {
  if (file->stream.fp) return ftell(file->stream.fp);
  return static_cast<long>(file->stream.position);
}

// Grows the patched content to `end` bytes, zero-filling; false when memory runs out.
static bool GrowContent(std::vector<uint8_t>* content, size_t end) {
  if (end <= content->size()) return true;
  try {
    content->resize(end, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool IpsApply(GameFile* patch, GameFile* file) {
  std::vector<uint8_t> content;
  if (!GrowContent(&content, file->size)) {
    GameFileClose(patch);
    return false;
  }
  GameFileSeek(file, 0, SeekSet);
  size_t got = content.empty() ? 0 : GameFileRead(file, content.data(), content.size());
  (void)got;  // a short read leaves zeros, like a short file
  EmuPrintf(" Applying IPS...\n");

  uint8_t magic[5];
  bool applied = false;
  if (GameFileRead(patch, magic, 5) == 5 && memcmp(magic, "PATCH", 5) == 0) {
    applied = true;
    for (int n = 0;; n++) {
      uint8_t head[5];
      if (GameFileRead(patch, head, 3) < 3) {
        EmuPrintf(" Hard IPS end!\n");
        break;
      }
      if (memcmp(head, "EOF", 3) == 0) {
        EmuPrintf(" IPS EOF:  Did %d patches\n\n", n);
        break;
      }
      if (GameFileRead(patch, head + 3, 2) < 2) {
        EmuPrintf(" Hard IPS end!\n");
        break;
      }
      size_t offset = (head[0] << 16) | (head[1] << 8) | head[2];
      size_t length = (head[3] << 8) | head[4];
      if (length > 0) {
        if (!GrowContent(&content, offset + length)) {
          EmuPrintf("  Oops.  IPS patch %d(type normal) goes beyond end of file.  Could not allocate memory.\n", n);
          break;
        }
        GameFileRead(patch, content.data() + offset, length);
      } else {
        uint8_t run[3];
        if (GameFileRead(patch, run, 3) < 3) {
          EmuPrintf(" Hard IPS end!\n");
          break;
        }
        size_t run_length = (run[0] << 8) | run[1];
        if (!GrowContent(&content, offset + run_length)) {
          EmuPrintf("  Oops.  IPS patch %d(type RLE) goes beyond end of file.  Could not allocate memory.\n", n);
          break;
        }
        memset(content.data() + offset, run[2], run_length);
      }
    }
  }
  GameFileClose(patch);
  SetMemoryContent(file, std::move(content));
  return applied;
}
