// Conversion of the older binary movie files ("zvm") into text movies.
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include "core/files/replace.h"
#include "core/input/input.h"
#include "core/log.h"
#include "core/state/movie.h"

namespace {

enum : uint32_t {
  kHeaderSize = 52,
  kFlagReset = 2, kFlagPal = 4, kFlagPowerOn = 8,
  kMaxFrames = 1u << 22,   // some 19 hours at 60 frames per second; more is a damaged file
};

// Assembles the value byte by byte, so neither host byte order nor alignment matters. There is no
// length check: the caller must have four bytes at p.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads the update records of the input data one at a time.
struct UpdateReader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;

  // Leaves out untouched at the end of the data.
  bool Byte(uint8_t* out) {
    if (pos >= size) return false;
    *out = data[pos++];
    return true;
  }

  // One record: the update byte and its wait. False when the data is used up.
  bool Next(uint8_t* update, uint32_t* wait) {
    if (!Byte(update)) return false;
    int d = (*update >> 5) & 3;
    uint32_t w = 0;
    for (int i = 0; i < d; i++) {
      uint8_t b;
      if (!Byte(&b)) return false;
      w |= uint32_t(b) << (8 * i);
    }
    // A zero wait stored in one or two bytes is an escape: one more byte supplies the next higher
    // byte. With d = 1, the bytes 00 02 give 2 << 8 = 512 frames.
    if ((d == 1 || d == 2) && w == 0) {
      uint8_t b;
      if (!Byte(&b)) return false;
      w = d == 1 ? uint32_t(b) << 8 : uint32_t(b) << 16;
    }
    *wait = w;
    return true;
  }
};

std::string CString(const uint8_t* data, size_t size, size_t* pos) {
  std::string s;
  while (*pos < size && data[*pos]) s += static_cast<char>(data[(*pos)++]);
  // Steps over the terminator so that the next string can be read from pos; a string without one
  // ends with the data.
  if (*pos < size) (*pos)++;
  return s;
}

std::string OutputName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/run" becomes "a.b/run.zm2", while
  // "a.b/run.zvm" becomes "a.b/run.zm2".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".zm2";
  return path.substr(0, dot + 1) + "zm2";
}

}  // namespace

// Returns 0 or a code for MovieConvertResultText. The checks that can fail all come before out is
// reset, so a refused movie leaves it unchanged.
int MovieConvertLegacyData(const uint8_t* data, size_t size, MovieData* out) {
  if (size < 8 || memcmp(data, "ZVM\x1A", 4) != 0) return 1;
  uint32_t version = U32(data + 4);
  if (version == 1) return 2;
  if (version != 2) return 3;
  if (size < kHeaderSize) return 1;
  uint32_t flags = U32(data + 8);
  uint32_t frames = U32(data + 12);
  uint32_t rerecords = U32(data + 16);
  uint32_t input_length = U32(data + 20);
  uint32_t input_offset = U32(data + 28);
  bool from_reset = false;
  // Power-on wins when both flags are set; a reset start becomes a command in the first frame.
  if (!(flags & kFlagPowerOn)) {
    if (flags & kFlagReset) from_reset = true;
    else return 4;
  }
  // Must precede the resize below, which allocates a record for each frame the header claims.
  if (frames > kMaxFrames) return 1;

  *out = MovieData();
  out->pal = (flags & kFlagPal) != 0;
  memcpy(out->rom_checksum, data + 32, 16);
  out->emu_version = static_cast<int>(U32(data + 48) & 0x7FFFFFFF);
  size_t pos = kHeaderSize;
  out->rom_filename = CString(data, size, &pos);
  std::string author = CString(data, size, &pos);
  out->comments.push_back(MovieFromUtf8("author " + author));
  out->rerecord_count = static_cast<int>(rerecords & 0x7FFFFFFF);

  // The size stays 0 when the input offset lies outside the data, giving frames without input.
  UpdateReader reader{data, 0};
  if (input_offset < size) {
    reader.data = data + input_offset;
    // Cuts the length to what the file holds; the subtraction cannot wrap because the offset is
    // below size.
    reader.size = input_length < size - input_offset ? input_length : size - input_offset;
  }
  uint8_t pads[4] = {};
  uint8_t update = 0;
  uint32_t wait = 0, since = 0;
  bool pending = reader.Next(&update, &wait);
  bool extra_pads = false;
  out->records.resize(frames);
  for (uint32_t f = 0; f < frames; f++) {
    uint8_t command = (f == 0 && from_reset) ? 1 : 0;
    // Applies every update due in this frame. A wait counts frames from the previous update: a
    // first wait of 2 acts in frame 2, a following wait of 0 in the same frame, and a wait of 1 in
    // frame 3.
    while (pending) {
      if (wait != since) {
        since++;
        break;
      }
      if (update & 0x80) {
        int c = update & 0x1F;
        // Other command numbers are ignored, but their waits still count.
        if (c == 1 || c == 2) command = static_cast<uint8_t>(c);
      } else {
        // Updates toggle a button, so pads carries over between frames. Update 0x09 flips bit 1 of
        // pads[1].
        pads[(update >> 3) & 3] ^= static_cast<uint8_t>(1 << (update & 7));
      }
      pending = reader.Next(&update, &wait);
      since = 0;
    }
    MovieRecord& r = out->records[f];
    r = {};
    memcpy(r.pads, pads, 4);
    r.commands = command;
    if (pads[2] || pads[3]) extra_pads = true;
  }
  out->four_score = extra_pads;
  out->ports[0] = out->ports[1] = extra_pads ? InputNone : InputGamepad;
  out->ports[2] = 0;
  return 0;
}

int MovieConvertLegacy(const char* path, std::string* out_path) {
  FILE* fp = path ? fopen(path, "rb") : nullptr;
  if (!fp) return 1;
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t n;
  bool too_large = false;
  while (!too_large && (n = fread(chunk, 1, sizeof chunk, fp)) > 0) {
    // Checked before appending, so data never grows past the limit.
    if (data.size() + n > MovieMaxFileSize) too_large = true;
    else data.insert(data.end(), chunk, chunk + n);
  }
  fclose(fp);
  if (too_large) return 1;
  MovieData movie;
  int result = MovieConvertLegacyData(data.data(), data.size(), &movie);
  if (result != 0) return result;
  std::string target = OutputName(path);
  // Set before writing, so the caller has the name even when the result is 5.
  if (out_path) *out_path = target;
  std::string text = MovieFormat(movie, false);
  return EmuReplaceFileWithBytes(target.c_str(), text.data(), text.size()) ? 0 : 5;
}

const char* MovieConvertResultText(int result) {
  switch (result) {
    case 1: return "Failed to open input file";
    case 2: return "This is a 'version 1' movie file. These are not supported yet.";
    case 3: return "This is an unsupported ancient version";
    case 4: return "Movies starting from savestates are not supported";
    case 5: return "Failed to write the converted movie";
  }
  return "";
}

// A failed file is reported and counted, and the rest are still converted.
void MovieConvertLegacyFiles(const std::vector<std::string>& paths) {
  int converted = 0, failures = 0;
  for (const std::string& p : paths) {
    int result = MovieConvertLegacy(p.c_str(), nullptr);
    if (result == 0) {
      converted++;
    } else {
      failures++;
      EmuPrintError("Failure converting %s\n\n%s", p.c_str(), MovieConvertResultText(result));
    }
  }
  EmuPrintf("Converted %d movie(s). There were %d failure(s).\n", converted, failures);
}
