// Save states: the field tables of the whole machine written as one body of
// sections, optionally zlib-compressed, to memory or to files; slots and the
// auto-save ring files.
#include "core/state/state.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <zlib.h>
#include "core/console.h"
#include "core/cpu.h"
#include "core/exact/exact.h"
#include "core/files/names.h"
#include "core/files/replace.h"
#include "core/input/input.h"
#include "core/log.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/sound/apu.h"
#include "core/state/autosave.h"
#include "core/state/movie.h"

StateExtra state_extra;
StateSlots state_slots;
StateFlags state_flags;

// What the states keep for themselves between calls.
struct StateWork {
  char extra_tags[SFMDATA_SIZE][5];  // copies of the extra fields' tags
  bool overflow_reported;
  std::vector<uint8_t> body;    // the body being built
  std::vector<uint8_t> backup;  // the machine before a load, restored when it fails
  bool restoring_backup;
  std::string load_name;          // shown when a state is refused (the file being loaded, if any)
  std::vector<uint8_t> inflated;  // a compressed body, inflated
};
static StateWork state_work;

// ---- Extra fields --------------------------------------------------------

static bool ExtraHasRoom() {
  if (state_extra.index < SFMDATA_SIZE - 1) return true;
  if (!state_work.overflow_reported) {
    state_work.overflow_reported = true;
    EmuPrintError("Error in AddExState: SFEXINDEX overflow.\nSomebody made SFMDATA_SIZE too small.");
  }
  return false;
}

void AddExState(void* ptr, uint32_t size, int le, const char* tag) {
  if (!ExtraHasRoom()) return;
  StateField& f = state_extra.fields[state_extra.index];
  if (tag) {
    memset(state_work.extra_tags[state_extra.index], 0, 5);
    strncpy(state_work.extra_tags[state_extra.index], tag, 4);
    f.tag = state_work.extra_tags[state_extra.index];
  } else {
    f.tag = nullptr;
  }
  f.ptr = ptr;
  f.size = size == STATE_LINK ? uint32_t(STATE_LINK) : (size | (le ? uint32_t(STATE_LE) : 0u));
  state_extra.index++;
  state_extra.fields[state_extra.index] = {nullptr, 0, nullptr};
}

void AddExStateLink(const StateField* table) {
  // Only the address is kept, so the linked table must live as long as the registration. The walks
  // read it as const again, which makes the cast harmless.
  AddExState(const_cast<StateField*>(table), STATE_LINK, 0, nullptr);
}

void StateResetExtra() {
  state_extra.index = 0;
  state_extra.fields[0] = {nullptr, 0, nullptr};
  memset(state_work.extra_tags, 0, sizeof state_work.extra_tags);
}

void StateResetExtra(void (*pre_save)(), void (*post_save)()) {
  StateResetExtra();
  game_hooks.state_pre_save = pre_save;
  game_hooks.state_post_save = post_save;
}

// ---- Field tables --------------------------------------------------------

enum { kMaxLinkDepth = 16 };

static void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out->insert(out->end(), b, b + 4);
}

static uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Short tags are padded with zeros, so "PC" becomes 50 43 00 00 (hex) and tags can be compared as
// four plain bytes.
static void TagBytes(const char* tag, uint8_t out[4]) {
  memset(out, 0, 4);
  if (!tag) return;
  for (int i = 0; i < 4 && tag[i]; i++) out[i] = static_cast<uint8_t>(tag[i]);
}

static uint8_t* FieldData(const StateField& f) {
  // For an indirect field ptr is the address of a pointer, followed anew at each save or load, so
  // the buffer may be allocated or moved after registration. The result can be null; the callers
  // test for it.
  if (f.size & STATE_INDIRECT) return *static_cast<uint8_t**>(f.ptr);
  return static_cast<uint8_t*>(f.ptr);
}

// Copies a field's bytes into or out of the file order (little-endian for
// STATE_LE fields; a big-endian host reverses them).
static void CopyFieldBytes(uint8_t* dst, const uint8_t* src, uint32_t n, uint32_t size) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  if (size & STATE_LE) {
    for (uint32_t i = 0; i < n; i++) dst[i] = src[n - 1 - i];
    return;
  }
#else
  (void)size;
#endif
  memcpy(dst, src, n);
}

static uint32_t FieldsSize(const StateField* table, int depth) {
  // The depth limit ends the walk when a table links back to itself. WriteFields uses the same
  // limit, which keeps the computed size and the bytes written equal.
  if (!table || depth > kMaxLinkDepth) return 0;
  uint32_t total = 0;
  // Each record costs 8 bytes for tag and length plus its data, so a 2-byte field adds 10. A link
  // adds the records of its table but none of its own.
  for (const StateField* f = table; f->ptr; f++) {
    if (f->size == STATE_LINK) total += FieldsSize(static_cast<const StateField*>(f->ptr), depth + 1);
    else total += 8 + (f->size & STATE_SIZE_MASK);
  }
  return total;
}

uint32_t StateFieldsSize(const StateField* table) { return FieldsSize(table, 0); }

static void WriteFields(std::vector<uint8_t>* out, const StateField* table, int depth) {
  if (!table || depth > kMaxLinkDepth) return;
  for (const StateField* f = table; f->ptr; f++) {
    if (f->size == STATE_LINK) {
      WriteFields(out, static_cast<const StateField*>(f->ptr), depth + 1);
      continue;
    }
    uint32_t n = f->size & STATE_SIZE_MASK;
    uint8_t tag[4];
    TagBytes(f->tag, tag);
    out->insert(out->end(), tag, tag + 4);
    PutU32(out, n);
    // An offset is kept rather than a pointer, since the resize may move the storage.
    size_t at = out->size();
    out->resize(at + n);
    // A field whose buffer is null still writes its full length in zeros, so that the section has
    // the size FieldsSize promised.
    const uint8_t* src = FieldData(*f);
    if (src) CopyFieldBytes(out->data() + at, src, n, f->size);
    else memset(out->data() + at, 0, n);
  }
}

void StateWriteFields(std::vector<uint8_t>* out, const StateField* table) { WriteFields(out, table, 0); }

// The field of the nth occurrence of a tag (*skip counts down), so that two
// fields sharing a tag (a board's own "IRQC" beside the framework's) each
// get back the record written for them: records are written in field order.
static const StateField* FindField(const StateField* table, const uint8_t tag[4], int depth, int* skip) {
  if (!table || depth > kMaxLinkDepth) return nullptr;
  for (const StateField* f = table; f->ptr; f++) {
    if (f->size == STATE_LINK) {
      const StateField* hit = FindField(static_cast<const StateField*>(f->ptr), tag, depth + 1, skip);
      if (hit) return hit;
      continue;
    }
    uint8_t own[4];
    TagBytes(f->tag, own);
    // Only a matching tag counts skip down: with skip at 1 the first match lowers it to 0 and is
    // passed over, and the second is returned. The count is shared with linked tables, so matches
    // inside them take their turn too.
    if (memcmp(own, tag, 4) == 0 && (*skip)-- == 0) return f;
  }
  return nullptr;
}

// How many records before `pos` carry the same tag as the record at `pos`.
static int EarlierRecords(const uint8_t* data, uint32_t pos) {
  // Steps by the stored lengths without bounds checks, so FieldsWellFormed must have accepted the
  // data first.
  int n = 0;
  for (uint32_t p = 0; p < pos;) {
    if (memcmp(data + p, data + pos, 4) == 0) n++;
    p += 8 + GetU32(data + p + 4);
  }
  return n;
}

static bool FieldsWellFormed(const uint8_t* data, uint32_t length) {
  uint32_t pos = 0;
  while (pos < length) {
    // pos never passes length, so comparing with the remainder cannot wrap, whereas adding a huge
    // stored length to pos could.
    if (length - pos < 8) return false;
    uint32_t n = GetU32(data + pos + 4);
    pos += 8;
    if (n > length - pos) return false;
    pos += n;
  }
  return true;
}

bool StateReadFields(const uint8_t* data, uint32_t length, const StateField* table) {
  // The whole section is checked before the first copy, so a malformed one changes no field.
  if (!FieldsWellFormed(data, length)) return false;
  uint32_t pos = 0;
  while (pos < length) {
    const uint8_t* tag = data + pos;
    uint32_t n = GetU32(data + pos + 4);
    pos += 8;
    int skip = EarlierRecords(data, pos - 8);
    const StateField* f = FindField(table, tag, 0, &skip);
    // Records are matched by tag and exact size. One with an unknown tag or another size is
    // skipped without failing the load, and a field without a record keeps its present value.
    if (f && (f->size & STATE_SIZE_MASK) == n) {
      uint8_t* dst = FieldData(*f);
      if (dst) CopyFieldBytes(dst, data + pos, n, f->size);
    }
    pos += n;
  }
  return true;
}

// ---- Sections ------------------------------------------------------------

static const StateField* SectionTable(uint8_t type) {
  switch (type) {
    case StateSectionCpu: return cpu_state_fields;
    case StateSectionCpuTiming: return cpu_timing_state_fields;
    case StateSectionPpu: return ppu_state_fields;
    case StateSectionInput: return input_state_fields;
    case StateSectionSound: return apu_state_fields;
    case StateSectionMoviePos: return movie_state_fields;
    case StateSectionExtra: return state_extra.fields;
    case StateSectionExact: return exact_state_fields;
  }
  return nullptr;
}

// Mode TasEditor does not count here, so its states carry no movie sections, although
// MovieInAnyMode does include it.
static bool MovieActive() {
  MovieMode m = MovieGetMode();
  return m == MovieMode::Recording || m == MovieMode::Playing;
}

static void WriteTableSection(std::vector<uint8_t>* body, uint8_t type, uint64_t* expected) {
  const StateField* table = SectionTable(type);
  uint32_t size = StateFieldsSize(table);
  body->push_back(type);
  PutU32(body, size);
  StateWriteFields(body, table);
  *expected += 5 + uint64_t(size);
}

// Appends the body to *body after its first base bytes.
static bool BuildBody(std::vector<uint8_t>* body, size_t base) {
  body->resize(base);
  uint64_t expected = base;
  // The cycle-exact console first runs what it still owes the chips.
  if (exact_mode) ExactStatePreSave();
  PpuStatePreSave();
  ApuStatePreSave();
  for (uint8_t type = StateSectionCpu; type <= StateSectionSound; type++)
    WriteTableSection(body, type, &expected);
  // Only states of the cycle-exact console carry its section, so classic
  // states stay as they always were.
  if (exact_mode) WriteTableSection(body, StateSectionExact, &expected);
  if (MovieActive() && !state_flags.machine_only) {
    WriteTableSection(body, StateSectionMoviePos, &expected);
    size_t at = body->size();
    body->push_back(StateSectionMovie);
    PutU32(body, 0);
    uint32_t n = MovieWriteState(body);
    uint8_t* p = body->data() + at + 1;
    p[0] = uint8_t(n);
    p[1] = uint8_t(n >> 8);
    p[2] = uint8_t(n >> 16);
    p[3] = uint8_t(n >> 24);
    expected += 5 + uint64_t(n);
  }
  body->push_back(StateSectionPicture);
  PutU32(body, STATE_PICTURE_SIZE);
  // One pass over the picture: a resize would clear it before the copy.
  if (XBackBuf) body->insert(body->end(), XBackBuf, XBackBuf + STATE_PICTURE_SIZE);
  else body->resize(body->size() + STATE_PICTURE_SIZE);
  expected += 5 + uint64_t(STATE_PICTURE_SIZE);

  void (*pre)() = game_hooks.state_pre_save;
  if (pre) pre();
  WriteTableSection(body, StateSectionExtra, &expected);
  if (pre && game_hooks.state_post_save) game_hooks.state_post_save();

  if (body->size() != expected) {
    EmuPrintError("sanity violation: len != totalsize");
    return false;
  }
  return true;
}

// Fills 16 bytes: the magic at 0, then little-endian the unpacked body size at 4, the version at 8
// and the compressed size at 12, where STATE_STORED marks an uncompressed body.
static void PutHeader(uint8_t* h, uint32_t total, uint32_t compressed) {
  memcpy(h, "ZVST", 4);
  for (int i = 0; i < 4; i++) {
    h[4 + i] = uint8_t(total >> (8 * i));
    h[8 + i] = uint8_t(STATE_VERSION >> (8 * i));
    h[12 + i] = uint8_t(compressed >> (8 * i));
  }
}

// Reused between calls so that a save to memory does not allocate once warm.

bool StateSaveToMemory(std::vector<uint8_t>* out, int level) {
  if (level == 0) {
    if (!BuildBody(out, STATE_HEADER_SIZE)) {
      out->clear();
      return false;
    }
    PutHeader(out->data(), static_cast<uint32_t>(out->size() - STATE_HEADER_SIZE), STATE_STORED);
    return true;
  }
  if (!BuildBody(&state_work.body, 0)) return false;
  uint32_t total = static_cast<uint32_t>(state_work.body.size());
  uLongf bound = compressBound(total);
  out->resize(STATE_HEADER_SIZE + bound);
  if (compress2(out->data() + STATE_HEADER_SIZE, &bound, state_work.body.data(), total, level) != Z_OK) {
    out->clear();
    return false;
  }
  out->resize(STATE_HEADER_SIZE + bound);
  PutHeader(out->data(), total, static_cast<uint32_t>(bound));
  return true;
}

// State files end in a check trailer: "ZCRC" and the CRC-32 of every byte
// before it, little-endian. Older files have none and still load.
static const uint8_t kCheckTag[4] = {'Z', 'C', 'R', 'C'};
enum : uint32_t { kCheckSize = 8 };

static uint32_t Crc32(const uint8_t* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    // zlib takes the length as an unsigned int, so larger data goes in pieces of 1 GiB, each
    // continuing the running CRC.
    uInt n = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
    crc = crc32(crc, data, n);
    data += n;
    size -= n;
  }
  return static_cast<uint32_t>(crc);
}

// Must come last: the CRC covers header and body as they stand, so a byte changed afterwards makes
// TrailerHolds reject the file.
void StateAppendCheck(std::vector<uint8_t>* state) {
  uint32_t crc = Crc32(state->data(), state->size());
  state->insert(state->end(), kCheckTag, kCheckTag + 4);
  PutU32(state, crc);
}

bool StateSaveToStream(FILE* fp, int level) {
  std::vector<uint8_t> data;
  if (!StateSaveToMemory(&data, level)) return false;
  // Only states bound for a file get the trailer; those kept in memory end with the body, which
  // TrailerHolds accepts too.
  StateAppendCheck(&data);
  return fwrite(data.data(), 1, data.size(), fp) == data.size();
}

// ---- Loading -------------------------------------------------------------

// Locates the body of a state: a plain pointer into data for stored and
// older-format bodies, or the inflated copy in *inflated.
struct ParsedState {
  const uint8_t* body = nullptr;
  uint32_t size = 0;
  uint32_t version = 0;
  bool old_format = false;
};

// The bytes after the body: none (a file without a check), or exactly the
// check trailer with the CRC of everything before it. With strict unset
// (the older format) other trailing bytes are left alone.
static bool TrailerHolds(const uint8_t* data, size_t size, size_t end, bool strict) {
  // The caller must have made sure that end does not exceed size, or this would wrap.
  size_t rest = size - end;
  if (rest == 0) return true;
  bool is_check = rest == kCheckSize && memcmp(data + end, kCheckTag, 4) == 0;
  if (!is_check) return !strict;
  return GetU32(data + end + 4) == Crc32(data, end);
}

static bool ParseHeader(const uint8_t* data, size_t size, ParsedState* st, std::vector<uint8_t>* inflated) {
  if (size < STATE_HEADER_SIZE) return false;
  if (memcmp(data, "ZVST", 4) == 0) {
    uint32_t total = GetU32(data + 4);
    uint32_t compressed = GetU32(data + 12);
    st->version = GetU32(data + 8);
    // The limit is checked before the buffer is sized from this number, which comes straight from
    // the data.
    if (total > STATE_MAX_BODY) return false;
    const uint8_t* src = data + STATE_HEADER_SIZE;
    size_t avail = size - STATE_HEADER_SIZE;
    size_t stored_size = compressed == STATE_STORED ? total : compressed;
    // The trailer is verified on the stored bytes, before inflating, so a damaged file is turned
    // away early.
    if (stored_size > avail || !TrailerHolds(data, size, STATE_HEADER_SIZE + stored_size, true)) return false;
    if (compressed == STATE_STORED) {
      if (total > avail) return false;
      st->body = src;
      st->size = total;
      return true;
    }
    if (compressed > avail) return false;
    inflated->resize(total);
    uLongf out_len = total;
    int rc = uncompress(inflated->data(), &out_len, src, compressed);
    // The inflated length must equal the announced one exactly; a shorter result is refused even
    // if zlib reports success.
    if (rc != Z_OK || out_len != total) return false;
    st->body = inflated->data();
    st->size = total;
    return true;
  }
  if (memcmp(data, "ZVS", 3) != 0) return false;
  st->old_format = true;
  // In the older format the fourth byte is the version in hundreds, or 0xFF when the full number
  // stands at offset 8. A byte of 94 gives 9400, which falls under the 9500 test in ApplyBody; 95
  // gives 9500 and does not.
  st->version = data[3] == 0xFF ? GetU32(data + 8) : uint32_t(data[3]) * 100;
  uint32_t total = GetU32(data + 4);
  if (total > size - STATE_HEADER_SIZE) return false;
  if (!TrailerHolds(data, size, STATE_HEADER_SIZE + size_t(total), false)) return false;
  st->body = data + STATE_HEADER_SIZE;
  st->size = total;
  return true;
}

// Walks the sections before anything is changed: every section must fit the
// body and every field-table section must consist of whole chunks.
static bool BodyWellFormed(const ParsedState& st) {
  uint32_t pos = 0;
  while (pos < st.size) {
    if (st.size - pos < 5) return false;
    uint8_t type = st.body[pos];
    uint32_t n = GetU32(st.body + pos + 1);
    pos += 5;
    if (n > st.size - pos) return false;
    bool table = (type >= StateSectionCpu && type <= StateSectionMoviePos) || type == StateSectionExtra ||
                 type == StateSectionExact;
    if (table && !FieldsWellFormed(st.body + pos, n)) return false;
    if (type == StateSectionPicture && n != STATE_PICTURE_SIZE) return false;
    pos += n;
  }
  return true;
}

// A state runs only on the console it was saved on: the cycle-exact one
// writes its own section, the classic one none.
static bool ModeMatches(const ParsedState& st) {
  bool exact_state = false;
  uint32_t pos = 0;
  while (pos + 5 <= st.size) {
    if (st.body[pos] == StateSectionExact) exact_state = true;
    pos += 5 + GetU32(st.body + pos + 1);
  }
  if (exact_state == (exact_mode != 0) || state_work.restoring_backup) return true;
  EmuPrintError(
      "%s: the state was saved on the %s console; switch the accuracy to %s and power on to load it.",
      state_work.load_name.empty() ? "State" : state_work.load_name.c_str(),
      exact_state ? "cycle-exact" : "classic", exact_state ? "cycle-exact" : "classic");
  return false;
}

// The CPU's carried-over time is small between frames; a damaged state must
// not hand the board and sound hooks millions of cycles at once.
static void ClampCpuTiming() {
  if (cpu.pending_cycles < 0) cpu.pending_cycles = 0;
  if (cpu.pending_cycles > 4096) cpu.pending_cycles = 4096;
  if (cpu.cycle_budget < -65536) cpu.cycle_budget = -65536;
  if (cpu.cycle_budget > 65536) cpu.cycle_budget = 65536;
}

static bool ApplyBody(const ParsedState& st) {
  bool ok = true;
  bool warned = false;
  bool read_timing = false;
  MovieStateLoadBegin();
  uint32_t pos = 0;
  while (pos + 5 <= st.size) {
    uint8_t type = st.body[pos];
    uint32_t n = GetU32(st.body + pos + 1);
    const uint8_t* payload = st.body + pos + 5;
    pos += 5 + n;
    switch (type) {
      case StateSectionCpu:
      case StateSectionCpuTiming:
      case StateSectionPpu:
      case StateSectionInput:
      case StateSectionSound:
      case StateSectionExtra:
      case StateSectionExact:
        if (!StateReadFields(payload, n, SectionTable(type))) ok = false;
        if (type == StateSectionCpuTiming) read_timing = true;
        break;
      case StateSectionMoviePos:
        if (MovieActive() && !state_flags.machine_only && !StateReadFields(payload, n, movie_state_fields))
          ok = false;
        break;
      case StateSectionMovie:
        if (state_work.restoring_backup || state_flags.machine_only) break;
        if (!MovieReadState(payload, n, st.old_format) && !st.old_format) ok = false;
        break;
      case StateSectionPicture:
        if (n != STATE_PICTURE_SIZE) {
          ok = false;
        } else if (XBackBuf) {
          memcpy(XBackBuf, payload, STATE_PICTURE_SIZE);
          if (XBuf && !state_work.restoring_backup) memcpy(XBuf, XBackBuf, VideoPictureSize);
        }
        break;
      default:
        if (!warned) {
          warned = true;
          EmuPrintError(
              "Warning: Found unknown save chunk of type %d.\nThis could indicate the save state is "
              "corrupted\nor made with a different (incompatible) emulator version.",
              type);
        }
        break;
    }
  }
  if (st.old_format && read_timing && st.version < 9500) cpu.irq_lines = 0;
  if (game_hooks.state_restore) game_hooks.state_restore(static_cast<int>(st.version));
  if (!ok) return false;
  PpuStatePostLoad();
  if (exact_mode) ExactStatePostLoad();
  ApuStateRestored();
  ClampCpuTiming();
  if (state_work.restoring_backup || state_flags.machine_only) return true;
  if (MovieActive()) return MovieStateLoadFinish();
  return true;
}

enum class LoadResult { Loaded, Refused, Failed };

// Refused: nothing was changed (bad header, body or section layout).
// Failed: the sections were read in part or the movie refused the state.
static LoadResult LoadBody(const uint8_t* data, size_t size) {
  ParsedState st;
  if (!ParseHeader(data, size, &st, &state_work.inflated)) return LoadResult::Refused;
  if (!BodyWellFormed(st)) return LoadResult::Refused;
  if (!ModeMatches(st)) return LoadResult::Refused;
  return ApplyBody(st) ? LoadResult::Loaded : LoadResult::Failed;
}

bool StateLoadFromMemory(const uint8_t* data, size_t size, int mode) {
  if (mode != STATE_BACKUP) return LoadBody(data, size) == LoadResult::Loaded;
  bool have_backup = StateSaveToMemory(&state_work.backup, 0);
  LoadResult result = LoadBody(data, size);
  if (result == LoadResult::Loaded) return true;
  if (result == LoadResult::Failed && have_backup) {
    state_work.restoring_backup = true;
    LoadBody(state_work.backup.data(), state_work.backup.size());
    state_work.restoring_backup = false;
  }
  return false;
}

static bool ReadWholeFile(FILE* fp, std::vector<uint8_t>* out) {
  out->clear();
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, fp)) > 0) {
    out->insert(out->end(), chunk, chunk + n);
    // Allows for the largest body, the header and a sixteenth more, for compression that grows the
    // data and for the trailer. The test follows each chunk, so at most 64 KiB beyond the limit
    // are held.
    if (out->size() > STATE_MAX_BODY + STATE_HEADER_SIZE + (STATE_MAX_BODY >> 4)) return false;
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  return !ferror(fp);
}

bool StateLoadFromStream(FILE* fp, int mode) {
  std::vector<uint8_t> data;
  if (!ReadWholeFile(fp, &data)) return false;
  return StateLoadFromMemory(data.data(), data.size(), mode);
}

// ---- Files and slots -----------------------------------------------------

std::string StateSlotFileName(int slot) { return EmuMakeFileName(FileKind::StateSlot, slot, nullptr); }

static bool InGenieScreen() { return genie_stage == 1; }

static bool MovieInAnyMode() { return MovieGetMode() != MovieMode::Inactive; }

// Writes data to path through a temporary file beside it, so that an
// existing file is replaced only by a complete new one.
static bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& data) {
  return EmuReplaceFileWithBytes(path.c_str(), data.data(), data.size());
}

static bool SaveToFile(const std::string& path, int slot_for_message) {
  if (InGenieScreen()) {
    VideoShowMessage("Cannot save ZVS in GG screen.");
    return false;
  }
  std::vector<uint8_t> data;
  // In any movie mode the body is stored uncompressed; otherwise -1 selects zlib's default level.
  int level = MovieInAnyMode() ? 0 : -1;
  bool built = StateSaveToMemory(&data, level);
  if (built) StateAppendCheck(&data);
  if (!built || !WriteFileAtomically(path, data)) {
    VideoShowMessage("State %d save error.", slot_for_message);
    return false;
  }
  return true;
}

bool StateSave(const char* path) {
  if (path) return SaveToFile(path, state_slots.current);
  return StateSaveSlot(state_slots.current);
}

bool StateSaveSlot(int slot) {
  if (slot < 0 || slot > 9) return false;
  state_slots.display_frames = 0;
  if (!SaveToFile(StateSlotFileName(slot), slot)) return false;
  state_slots.exists[slot] = true;
  VideoShowMessage("State %d saved.", slot);
  return true;
}

static std::string BaseNameOf(const char* path) {
  std::string s = path;
  size_t slash = s.find_last_of('/');
  if (slash != std::string::npos) s = s.substr(slash + 1);
  size_t dot = s.find_last_of('.');
  // The directory is already cut off, so its dots do not matter. "/a/run.zvs" gives "run", while
  // ".zvs" stays whole because its dot is at position 0.
  if (dot != std::string::npos && dot > 0) s = s.substr(0, dot);
  return s;
}

// Loads a file; slot is -1 for an explicit path.
static bool LoadFromFile(const std::string& path, int slot) {
  int shown = slot >= 0 ? slot : state_slots.current;
  if (InGenieScreen()) {
    VideoShowMessage("Cannot load ZVS in GG screen.");
    state_flags.load_failed = true;
    return false;
  }
  // A pipe or a device would block the load or never end: regular files only.
  FILE* fp = path.empty() ? nullptr : EmuOpenRegularFile(path.c_str());
  if (!fp) {
    VideoShowMessage("State %d load error.", shown);
    if (slot >= 0) state_slots.exists[slot] = false;
    state_flags.load_failed = true;
    return false;
  }
  state_work.load_name = path;
  bool ok = StateLoadFromStream(fp, STATE_BACKUP);
  state_work.load_name.clear();
  fclose(fp);
  if (slot >= 0) state_slots.exists[slot] = true;
  if (!ok) {
    VideoShowMessage("Error(s) reading state %d!", shown);
    state_flags.load_failed = true;
    return false;
  }
  if (slot >= 0) VideoShowMessage("State %d loaded.", slot);
  else VideoShowMessage("State %s loaded.", BaseNameOf(path.c_str()).c_str());
  return true;
}

bool StateLoad(const char* path) {
  if (path) return LoadFromFile(path, -1);
  return StateLoadSlot(state_slots.current);
}

bool StateLoadSlot(int slot) {
  if (slot < 0 || slot > 9) return false;
  return LoadFromFile(StateSlotFileName(slot), slot);
}

void StateCheckSlots() {
  for (int i = 0; i < 10; i++) {
    std::string name = StateSlotFileName(i);
    FILE* fp = name.empty() ? nullptr : fopen(name.c_str(), "rb");
    state_slots.exists[i] = fp != nullptr;
    if (fp) fclose(fp);
  }
  state_slots.display_frames = 0;
}

void StateSelectSlot(int slot, bool show) {
  if (slot < 0 || slot > 9) return;
  StateCheckSlots();
  state_slots.current = slot;
  if (show) {
    state_slots.display_frames = VideoMessageFrames;
    VideoShowMessage("-select state-");
  }
}

void StateSelectNextSlot() { StateSelectSlot((state_slots.current + 1) % 10, true); }
void StateSelectPreviousSlot() { StateSelectSlot((state_slots.current + 9) % 10, true); }

static std::string AutosaveName(int index) { return EmuMakeFileName(FileKind::AutoSave, index, nullptr); }

bool StateSaveAutosave(int index) {
  std::string name = AutosaveName(index);
  return SaveToFile(name, state_slots.current);
}

// Passing -1 keeps the ring files from touching state_slot_exists.
bool StateLoadAutosave(int index) { return LoadFromFile(AutosaveName(index), -1); }

// The frame loop's ring and the frame output's slot bar reach us through
// these hooks.
static int CurrentSlot() { return state_slots.current; }
static bool SlotExists(int slot) { return slot >= 0 && slot < 10 && state_slots.exists[slot]; }

void StateInstallHooks() {
  autosave_ring.save = StateSaveAutosave;
  autosave_ring.load = StateLoadAutosave;
  video_sources.slot_display_frames = &state_slots.display_frames;
  video_sources.current_slot = CurrentSlot;
  video_sources.slot_exists = SlotExists;
}

// ---- Auto-save ring -------------------------------------------------------

AutoSaveRing autosave_ring;

void EmuAutoSaveTick() {
  if (!autosave_ring.enabled) return;
  autosave_ring.counter = (autosave_ring.counter + 1) % 256;
  if (autosave_ring.counter != 0) return;
  autosave_ring.index = (autosave_ring.index + 1) % 4;
  if (autosave_ring.save && autosave_ring.save(autosave_ring.index))
    autosave_ring.valid[autosave_ring.index] = true;
}

void EmuRewindToAutoSave() {
  if (!autosave_ring.enabled) return;
  if (autosave_ring.valid[autosave_ring.index] && autosave_ring.load) autosave_ring.load(autosave_ring.index);
  int previous = (autosave_ring.index + 3) % 4;
  if (autosave_ring.valid[previous]) autosave_ring.index = previous;
  autosave_ring.counter = 0;
}
