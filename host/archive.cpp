#include "host/archive.h"
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cstring>
#include <string>
#include "core/files/file.h"

int (*archive_choose_member)(const std::vector<std::string>& names);

namespace {

// Format codes handed to the file layer.
enum { FormatZip = 0, FormatSevenZip, FormatRar, FormatRar5, FormatTar, FormatCompressed, FormatOther };
// Indexed by the codes above, so both lists must keep the same order.
const char* const kFormatNames[] = {"zip", "7z", "rar", "rar5", "tar", "compressed file", "archive"};

// Frees the libarchive handle on every way out of a function. The open helpers store the handle
// here before anything can fail, so a failed open needs no cleanup of its own.
struct Reader {
  archive* a = nullptr;
  ~Reader() {
    if (a) archive_read_free(a);
  }
};

// Opens path as a multi-member archive; false when it is not one.
bool OpenArchive(Reader* r, const char* path) {
  r->a = archive_read_new();
  archive_read_support_filter_all(r->a);
  archive_read_support_format_zip(r->a);
  archive_read_support_format_7zip(r->a);
  archive_read_support_format_rar(r->a);
  archive_read_support_format_rar5(r->a);
  archive_read_support_format_tar(r->a);
  return archive_read_open_filename(r->a, path, 65536) == ARCHIVE_OK;
}

// Opens path as one compressed file (gzip and the like) and reads its
// header; false for a plain file, which the raw reader would accept too.
bool OpenCompressed(Reader* r, const char* path, archive_entry** entry) {
  r->a = archive_read_new();
  archive_read_support_filter_gzip(r->a);
  archive_read_support_filter_bzip2(r->a);
  archive_read_support_filter_xz(r->a);
  archive_read_support_format_raw(r->a);
  if (archive_read_open_filename(r->a, path, 65536) != ARCHIVE_OK) return false;
  if (archive_read_next_header(r->a, entry) != ARCHIVE_OK) return false;
  // The count includes libarchive's plain file reader at the end of the chain: an uncompressed
  // file gives 1, a gzip file 2.
  return archive_filter_count(r->a) > 1;
}

int FormatOf(archive* a) {
  // The mask drops the variant bits, so ustar and pax tars both give FormatTar.
  switch (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP: return FormatZip;
    case ARCHIVE_FORMAT_7ZIP: return FormatSevenZip;
    case ARCHIVE_FORMAT_RAR: return FormatRar;
    case ARCHIVE_FORMAT_RAR_V5: return FormatRar5;
    case ARCHIVE_FORMAT_TAR: return FormatTar;
    default: return FormatOther;
  }
}

// The member name of a compressed single file: the name stored in its
// header, else the file's own name without the compression extension.
std::string CompressedMemberName(archive_entry* entry, const char* path) {
  const char* stored = archive_entry_pathname(entry);
  // The raw reader calls its entry "data" when the stream stores no name, so that word counts as
  // no name.
  if (stored && *stored && strcmp(stored, "data") != 0) return stored;
  std::string name = path;
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  // /roms/game.nes.gz becomes game.nes; a name whose only dot comes first stays whole.
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return name;
}

constexpr uint64_t kMaxMember = 256u << 20;  // larger members are no game images

enum class Read { Ok, Failed, TooLarge };

// Reads the current member whole; reading stops at the limit, and the
// buffer never grows past it (an archive bomb takes no more memory).
Read ReadData(archive* a, std::vector<uint8_t>* out) {
  out->clear();
  uint8_t buffer[65536];
  for (;;) {
    la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
    if (n < 0) return Read::Failed;
    if (n == 0) return Read::Ok;
    if (out->size() + size_t(n) > kMaxMember) return Read::TooLarge;
    if (out->size() + size_t(n) > out->capacity())
      out->reserve(std::min<size_t>(kMaxMember, std::max(out->capacity() * 2, out->size() + size_t(n))));
    out->insert(out->end(), buffer, buffer + n);
  }
}

std::string TooLargeMember(const std::string& name) {
  return "the archive member \"" + name + "\" is too large (larger than 256 MiB)";
}
const char* const kTooLargePacked = "the packed image is too large (it unpacks to more than 256 MiB)";

GameFile* MakeFile(std::vector<uint8_t>&& data, const std::string& name, const char* archive_path, int position,
                   int count) {
  // The caller receives the new object. The position is the place in the scan's member list, not
  // in the archive; game.nes in /roms/pack.zip gets the full name /roms/pack.zip|game.nes.
  GameFile* file = new GameFile;
  file->stream.memory = std::move(data);
  file->size = uint32_t(file->stream.memory.size());
  file->filename = name;
  file->logical_filename = name;
  file->archive_filename = archive_path;
  file->full_filename = std::string(archive_path) + "|" + name;
  file->archive_index = position;
  file->archive_count = count;
  return file;
}

}  // namespace

const char* ArchiveFormatName(int format) {
  if (format < 0 || format > FormatOther) return "";
  return kFormatNames[format];
}

bool HostArchiveScanFile(const char* path, ArchiveInfo* out) {
  out->format = -1;
  out->count = 0;
  out->members.clear();
  {
    Reader r;
    if (OpenArchive(&r, path)) {
      archive_entry* entry = nullptr;
      int index = 0;
      int status;
      while ((status = archive_read_next_header(r.a, &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        const char* name = archive_entry_pathname(entry);
        bool regular = archive_entry_filetype(entry) == AE_IFREG;
        if (name && regular && archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0) {
          if (uint64_t(archive_entry_size(entry)) <= kMaxMember)
            out->members.push_back({name, uint32_t(archive_entry_size(entry)), index});
          else if (out->refused.empty()) out->refused = TooLargeMember(name);
        }
        index++;
        archive_read_data_skip(r.a);
      }
      // A file the readers took but that holds nothing readable is no archive.
      if (index > 0) {
        out->format = FormatOf(r.a);
        out->count = int(out->members.size());
        // Only a member that is too large to take is worth naming; with other
        // members left the user may want one of them.
        if (!out->members.empty()) out->refused.clear();
        return true;
      }
    }
  }
  Reader r;
  archive_entry* entry = nullptr;
  if (!OpenCompressed(&r, path, &entry)) return false;
  std::string name = CompressedMemberName(entry, path);
  std::vector<uint8_t> data;
  Read read = ReadData(r.a, &data);
  if (read == Read::TooLarge) {
    out->format = FormatCompressed;
    out->refused = kTooLargePacked;
    return true;
  }
  if (read != Read::Ok) return false;
  out->members.push_back({name, uint32_t(data.size()), 0});
  out->format = FormatCompressed;
  out->count = 1;
  return true;
}
GameFile* HostArchiveOpenMember(const ArchiveInfo* info, const char* archive_path, const char* member,
                                int index) {
  if (!info || info->format < 0) return nullptr;
  int chosen = -1;
  if (member) {
    for (size_t i = 0; i < info->members.size() && chosen < 0; i++)
      if (info->members[i].name == member) chosen = int(i);
  } else if (index >= 0) {
    if (size_t(index) < info->members.size()) chosen = index;
  } else if (info->members.size() == 1) {
    chosen = 0;
  } else if (!info->members.empty() && archive_choose_member) {
    std::vector<std::string> names;
    for (const ArchiveMember& m : info->members) names.push_back(m.name);
    chosen = archive_choose_member(names);
    if (chosen >= int(names.size())) chosen = -1;
  }
  if (chosen < 0) return nullptr;
  const ArchiveMember& want = info->members[size_t(chosen)];

  Reader r;
  if (info->format == FormatCompressed) {
    archive_entry* entry = nullptr;
    if (!OpenCompressed(&r, archive_path, &entry)) return nullptr;
    std::vector<uint8_t> data;
    Read read = ReadData(r.a, &data);
    if (read == Read::TooLarge) info->refused = kTooLargePacked;
    if (read != Read::Ok) return nullptr;
    return MakeFile(std::move(data), want.name, archive_path, chosen, info->count);
  }
  if (!OpenArchive(&r, archive_path)) return nullptr;
  archive_entry* entry = nullptr;
  int position = 0;
  int status;
  while ((status = archive_read_next_header(r.a, &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
    if (position == want.index) {
      std::vector<uint8_t> data;
      data.reserve(want.size);
      // The size in the member's header may be a lie.
      Read read = ReadData(r.a, &data);
      if (read == Read::TooLarge) info->refused = TooLargeMember(want.name);
      if (read != Read::Ok) return nullptr;
      return MakeFile(std::move(data), want.name, archive_path, chosen, info->count);
    }
    position++;
    archive_read_data_skip(r.a);
  }
  return nullptr;
}
