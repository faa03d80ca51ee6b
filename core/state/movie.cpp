// Movies: the text file format (header lines, text or binary frame records),
// recording and playback through the input ports, rerecord counting and the
// rules for loading a save state while a movie runs.
#include "core/state/movie.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/emu.h"
#include "core/exact/exact.h"
#include "core/file.h"
#include "core/input/input.h"
#include "core/names.h"
#include "core/ppu/video.h"
#include "core/state/state.h"

MovieMode movie_mode = MovieMode::Inactive;
MovieData movie_data;
uint32_t movie_frame_counter;
bool movie_read_only;
uint32_t movie_tas_live_from = UINT32_MAX;
uint8_t movie_tas_record_pads;
bool movie_tas_input_changed;
uint32_t movie_rerecord_count;
uint32_t movie_pause_frame;
bool movie_load_successful;
bool movie_rerecord_counting_suspended;
bool movie_pause_after_playback;
bool movie_four_score_option;
bool (*movie_confirm_hook)(const char* title, const char* text);
void (*movie_ports_changed_hook)();

const StateField movie_state_fields[] = {
    {&movie_frame_counter, 4 | STATE_LE, "FCNT"},
    {nullptr, 0, nullptr},
};

static uint8_t pending_commands;
static std::string movie_file_name;
static bool movie_from_archive;

// A recording is written into the temporary file beside the movie (the
// file-replacing routine's), a whole line per frame, flushed at once, and
// replaces the movie file when it stops. `bytes_on_disk` is the length of
// the whole lines in it and `records_on_disk` how many records they hold;
// after a failed write the file is cut back to whole lines, the rest stays
// in memory and is written again at the end.
struct RecordingFile {
  FILE* fp;
  std::string target;
  long bytes_on_disk;
  size_t records_on_disk;
  bool failed;
  int error;
};
static RecordingFile recording;

MovieMode MovieGetMode() { return movie_mode; }
int MovieCurrentFrame() { return static_cast<int>(movie_frame_counter); }
const char* MovieFileName() { return movie_file_name.c_str(); }
int MovieRecordCount() { return static_cast<int>(movie_data.records.size()); }

static bool Active() { return movie_mode == MovieMode::Recording || movie_mode == MovieMode::Playing; }

// ---- Text helpers ---------------------------------------------------------

std::string MovieUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u32string MovieFromUtf8(const std::string& text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) {
      out += U'\uFFFD';
      i++;
      continue;
    }
    char32_t v = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; k++) {
      uint8_t d = static_cast<uint8_t>(text[i + k]);
      if ((d & 0xC0) != 0x80) { ok = false; break; }
      v = (v << 6) | (d & 0x3F);
    }
    if (!ok) {
      out += U'\uFFFD';
      i++;
      continue;
    }
    out += v;
    i += extra + 1;
  }
  return out;
}

static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string MovieEncodeBytes(const uint8_t* data, size_t size) {
  if (size == 1 || size == 2 || size == 4) {
    uint32_t v = 0;
    for (size_t i = 0; i < size; i++) v |= uint32_t(data[i]) << (8 * i);
    return std::to_string(v);
  }
  std::string out = "base64:";
  out.reserve(7 + (size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    uint32_t n = uint32_t(data[i]) << 16;
    if (i + 1 < size) n |= uint32_t(data[i + 1]) << 8;
    if (i + 2 < size) n |= data[i + 2];
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < size ? kBase64[(n >> 6) & 63] : '=';
    out += i + 2 < size ? kBase64[n & 63] : '=';
  }
  return out;
}

static int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// fixed_size 0: any length. Returns false for an invalid value (*out then
// holds what was decoded before the fault).
bool MovieDecodeBytes(const std::string& text, std::vector<uint8_t>* out, size_t fixed_size) {
  out->clear();
  if (text.compare(0, 7, "base64:") == 0) {
    size_t n = text.size() - 7;
    if (n % 4 != 0) return false;
    out->reserve(n / 4 * 3);
    for (size_t i = 7; i < text.size(); i += 4) {
      int v[4];
      int pad = 0;
      for (int k = 0; k < 4; k++) {
        char c = text[i + k];
        if (c == '=' && k >= 2 && i + 4 == text.size()) {
          v[k] = 0;
          pad++;
          continue;
        }
        if (pad) return false;
        v[k] = Base64Value(c);
        if (v[k] < 0) return false;
      }
      uint32_t w = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
      out->push_back(uint8_t(w >> 16));
      if (pad < 2) out->push_back(uint8_t(w >> 8));
      if (pad < 1) out->push_back(uint8_t(w));
    }
  } else if (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0) {
    if ((text.size() - 2) % 2 != 0) return false;
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
      if (hi < 0 || lo < 0) return false;
      out->push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
  } else if (fixed_size == 1 || fixed_size == 2 || fixed_size == 4) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + uint64_t(c - '0');
      if (v > 0xFFFFFFFFull) return false;
    }
    for (size_t i = 0; i < fixed_size; i++) out->push_back(uint8_t(v >> (8 * i)));
    if (fixed_size < 4 && (v >> (8 * fixed_size)) != 0) return false;
  } else {
    return false;
  }
  return fixed_size == 0 || out->size() == fixed_size;
}

std::string MovieGuidText(const uint8_t g[16]) {
  char text[40];
  snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%02X%02X%02X%02X%02X%02X",
           unsigned(g[0] | g[1] << 8 | g[2] << 16 | uint32_t(g[3]) << 24), unsigned(g[4] | g[5] << 8),
           unsigned(g[6] | g[7] << 8), unsigned(g[8] | g[9] << 8), g[10], g[11], g[12], g[13], g[14], g[15]);
  return text;
}

static bool ParseGuid(const std::string& s, uint8_t out[16]) {
  // 8-4-4-4-12 hex digits.
  static const int groups[5] = {8, 4, 4, 4, 12};
  std::string hex;
  size_t pos = 0;
  for (int g = 0; g < 5; g++) {
    if (g > 0) {
      if (pos >= s.size() || s[pos] != '-') return false;
      pos++;
    }
    for (int k = 0; k < groups[g]; k++, pos++) {
      if (pos >= s.size() || HexValue(s[pos]) < 0) return false;
      hex += s[pos];
    }
  }
  if (pos != s.size()) return false;
  auto byte = [&](int i) { return uint8_t(HexValue(hex[2 * i]) << 4 | HexValue(hex[2 * i + 1])); };
  // The first three groups are little-endian numbers.
  out[0] = byte(3); out[1] = byte(2); out[2] = byte(1); out[3] = byte(0);
  out[4] = byte(5); out[5] = byte(4);
  out[6] = byte(7); out[7] = byte(6);
  out[8] = byte(9); out[9] = byte(8);
  for (int i = 10; i < 16; i++) out[i] = byte(i);
  return true;
}

// ---- Records --------------------------------------------------------------

static int PortKind(const MovieData& m, int port) {
  int t = m.ports[port];
  return t < 0 ? InputGamepad : t;
}

static void AppendPadField(std::string* out, uint8_t pad) {
  static const char letters[8] = {'R', 'L', 'D', 'U', 'T', 'S', 'B', 'A'};
  for (int i = 0; i < 8; i++) *out += (pad & (0x80 >> i)) ? letters[i] : '.';
  *out += '|';
}

std::string MovieFormatRecordLine(const MovieData& m, const MovieRecord& r) {
  std::string line = "|";
  line += static_cast<char>('0' + r.commands % 10);
  line += '|';
  if (m.four_score) {
    for (int p = 0; p < 4; p++) AppendPadField(&line, r.pads[p]);
  } else {
    for (int p = 0; p < 2; p++) {
      int kind = PortKind(m, p);
      if (kind == InputGamepad) {
        AppendPadField(&line, r.pads[p]);
      } else if (kind == InputZapper) {
        const MovieZapper& z = r.zapper[p];
        char text[64];
        snprintf(text, sizeof text, "%u %u %u %u %llu|", z.x, z.y, z.buttons % 10, z.trigger_hold % 10,
                 static_cast<unsigned long long>(z.hit_time));
        line += text;
      } else {
        line += '|';
      }
    }
  }
  line += "|\n";
  return line;
}

static size_t BinaryRecordSize(const MovieData& m) {
  if (m.four_score) return 5;
  size_t n = 1;
  for (int p = 0; p < 2; p++) {
    int kind = PortKind(m, p);
    if (kind == InputGamepad) n += 1;
    else if (kind == InputZapper) n += 12;
  }
  return n;
}

static void AppendBinaryRecord(std::string* out, const MovieData& m, const MovieRecord& r) {
  *out += static_cast<char>(r.commands);
  if (m.four_score) {
    for (int p = 0; p < 4; p++) *out += static_cast<char>(r.pads[p]);
    return;
  }
  for (int p = 0; p < 2; p++) {
    int kind = PortKind(m, p);
    if (kind == InputGamepad) {
      *out += static_cast<char>(r.pads[p]);
    } else if (kind == InputZapper) {
      const MovieZapper& z = r.zapper[p];
      *out += static_cast<char>(z.x);
      *out += static_cast<char>(z.y);
      *out += static_cast<char>(z.buttons);
      *out += static_cast<char>(z.trigger_hold);
      for (int i = 0; i < 8; i++) *out += static_cast<char>(z.hit_time >> (8 * i));
    }
  }
}

static void ParseBinaryRecord(const uint8_t* p, const MovieData& m, MovieRecord* r) {
  *r = {};
  r->commands = *p++;
  if (m.four_score) {
    for (int k = 0; k < 4; k++) r->pads[k] = *p++;
    return;
  }
  for (int port = 0; port < 2; port++) {
    int kind = PortKind(m, port);
    if (kind == InputGamepad) {
      r->pads[port] = *p++;
    } else if (kind == InputZapper) {
      MovieZapper& z = r->zapper[port];
      z.x = p[0];
      z.y = p[1];
      z.buttons = p[2];
      z.trigger_hold = p[3];
      z.hit_time = 0;
      for (int i = 0; i < 8; i++) z.hit_time |= uint64_t(p[4 + i]) << (8 * i);
      p += 12;
    }
  }
}

// Text fields: a number is found by skipping non-digits; the character after
// it is left unread.
static uint64_t ReadNumber(const std::string& s, size_t* pos) {
  while (*pos < s.size() && (s[*pos] < '0' || s[*pos] > '9')) (*pos)++;
  uint64_t v = 0;
  while (*pos < s.size() && s[*pos] >= '0' && s[*pos] <= '9') v = v * 10 + uint64_t(s[(*pos)++] - '0');
  return v;
}

static uint8_t ParsePadField(const std::string& f) {
  uint8_t pad = 0;
  for (size_t i = 0; i < 8 && i < f.size(); i++)
    if (f[i] != '.' && f[i] != ' ') pad |= static_cast<uint8_t>(0x80 >> i);
  return pad;
}

static void ParseTextRecord(const std::string& line, const MovieData& m, MovieRecord* r) {
  *r = {};
  std::vector<std::string> fields;
  size_t start = 1;   // after the leading '|'
  while (start <= line.size()) {
    size_t bar = line.find('|', start);
    if (bar == std::string::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  auto field = [&](size_t i) -> std::string { return i < fields.size() ? fields[i] : std::string(); };
  size_t pos = 0;
  std::string command = field(0);
  r->commands = static_cast<uint8_t>(ReadNumber(command, &pos));
  if (m.four_score) {
    for (int p = 0; p < 4; p++) r->pads[p] = ParsePadField(field(1 + p));
    return;
  }
  for (int p = 0; p < 2; p++) {
    int kind = PortKind(m, p);
    std::string f = field(1 + p);
    if (kind == InputGamepad) {
      r->pads[p] = ParsePadField(f);
    } else if (kind == InputZapper) {
      size_t q = 0;
      MovieZapper& z = r->zapper[p];
      z.x = static_cast<uint8_t>(ReadNumber(f, &q));
      z.y = static_cast<uint8_t>(ReadNumber(f, &q));
      z.buttons = static_cast<uint8_t>(ReadNumber(f, &q));
      z.trigger_hold = static_cast<uint8_t>(ReadNumber(f, &q));
      z.hit_time = ReadNumber(f, &q);
    }
  }
}

// ---- Whole movies ---------------------------------------------------------

// A header value is one line; its leading blanks would be read as the gap
// after the key.
static std::string HeaderValue(const std::string& v) {
  std::string out;
  for (char c : v) out += (c == '\r' || c == '\n') ? ' ' : c;
  size_t start = out.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : out.substr(start);
}

std::string MovieFormat(const MovieData& m, bool binary) {
  std::string out;
  char line[128];
  snprintf(line, sizeof line, "version %d\nemuVersion %d\nrerecordCount %d\npalFlag %d\n", m.version,
           m.emu_version, m.rerecord_count, m.pal ? 1 : 0);
  out += line;
  // Absent means the classic console, so classic movies read as before.
  if (m.accuracy) out += "accuracy 1\n";
  out += "romFilename " + HeaderValue(m.rom_filename) + "\n";
  out += "romChecksum " + MovieEncodeBytes(m.rom_checksum, 16) + "\n";
  out += "guid " + MovieGuidText(m.guid) + "\n";
  snprintf(line, sizeof line, "fourscore %d\nport0 %d\nport1 %d\nport2 %d\n", m.four_score ? 1 : 0,
           m.ports[0] < 0 ? InputGamepad : m.ports[0], m.ports[1] < 0 ? InputGamepad : m.ports[1],
           m.ports[2] < 0 ? 0 : m.ports[2]);
  out += line;
  for (const std::u32string& c : m.comments) out += "comment " + HeaderValue(MovieUtf8(c)) + "\n";
  if (binary) out += "binary 1\n";
  if (!m.savestate.empty()) out += "savestate " + MovieEncodeBytes(m.savestate.data(), m.savestate.size()) + "\n";
  if (binary) {
    out += '|';
    out.reserve(out.size() + m.records.size() * BinaryRecordSize(m));
    for (const MovieRecord& r : m.records) AppendBinaryRecord(&out, m, r);
  } else {
    for (const MovieRecord& r : m.records) out += MovieFormatRecordLine(m, r);
  }
  return out;
}

static bool SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

static bool ParseInt(const std::string& v, long long lo, long long hi, long long* out) {
  if (v.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long n = strtoll(v.c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\t')) end++;
  if (errno || !end || *end || n < lo || n > hi) return false;
  *out = n;
  return true;
}

static bool ApplyHeaderLine(const std::string& key, const std::string& value, MovieData* m, std::string* error) {
  long long n = 0;
  auto bad = [&]() { return SetError(error, "The movie header has an invalid \"" + key + "\" value."); };
  if (key == "version") {
    if (!ParseInt(value, 3, 3, &n)) return bad();
    m->version = 3;
  } else if (key == "emuVersion") {
    if (!ParseInt(value, 0, 0x7FFFFFFF, &n)) return bad();
    m->emu_version = static_cast<int>(n);
  } else if (key == "rerecordCount") {
    if (!ParseInt(value, 0, 0x7FFFFFFF, &n)) return bad();
    m->rerecord_count = static_cast<int>(n);
  } else if (key == "palFlag" || key == "fourscore" || key == "binary") {
    if (!ParseInt(value, 0, 1, &n)) return bad();
    if (key == "palFlag") m->pal = n != 0;
    else if (key == "fourscore") m->four_score = n != 0;
    else m->binary = n != 0;
  } else if (key == "accuracy") {
    if (!ParseInt(value, 0, 1, &n)) return bad();
    m->accuracy = static_cast<int>(n);
  } else if (key == "romFilename") {
    m->rom_filename = value;
  } else if (key == "romChecksum") {
    std::vector<uint8_t> bytes;
    if (!MovieDecodeBytes(value, &bytes, 16)) return bad();
    memcpy(m->rom_checksum, bytes.data(), 16);
  } else if (key == "guid") {
    if (!ParseGuid(value, m->guid)) return bad();
  } else if (key == "port0" || key == "port1") {
    if (!ParseInt(value, 0, InputPortTypeCount - 1, &n)) return bad();
    m->ports[key[4] - '0'] = static_cast<int>(n);
  } else if (key == "port2") {
    if (!ParseInt(value, 0, InputFcTypeCount - 1, &n)) return bad();
    m->ports[2] = static_cast<int>(n);
  } else if (key == "comment") {
    m->comments.push_back(MovieFromUtf8(value));
  } else if (key == "savestate") {
    if (!MovieDecodeBytes(value, &m->savestate, 0)) return bad();
  }
  return true;
}

bool MovieParse(const uint8_t* data, size_t size, MovieData* out, std::string* error) {
  *out = MovieData();
  out->ports[0] = out->ports[1] = InputGamepad;
  out->ports[2] = 0;
  if (size >= 3 && memcmp(data, "ZVM", 3) == 0)
    return SetError(error, "ZVM File format is no longer supported. Please use Tools > Convert ZVM");
  if (size < 9 || memcmp(data, "version 3", 9) != 0) return SetError(error, "");
  size_t pos = 0;
  bool saw_records = false;
  // Header lines until the first line starting with '|'.
  while (pos < size) {
    while (pos < size && (data[pos] == ' ' || data[pos] == '\t' || data[pos] == '\r' || data[pos] == '\n')) pos++;
    if (pos >= size) break;
    if (data[pos] == '|') {
      saw_records = true;
      break;
    }
    size_t key_start = pos;
    while (pos < size && data[pos] != ' ' && data[pos] != '\t' && data[pos] != '\r' && data[pos] != '\n') pos++;
    std::string key(reinterpret_cast<const char*>(data + key_start), pos - key_start);
    while (pos < size && (data[pos] == ' ' || data[pos] == '\t')) pos++;
    size_t value_start = pos;
    while (pos < size && data[pos] != '\r' && data[pos] != '\n') pos++;
    std::string value(reinterpret_cast<const char*>(data + value_start), pos - value_start);
    if (!ApplyHeaderLine(key, value, out, error)) return false;
  }
  if (!saw_records) return true;
  if (out->binary) {
    pos++;   // the single '|' that ends the header
    size_t rs = BinaryRecordSize(*out);
    size_t count = (size - pos) / rs;
    out->records.resize(count);
    for (size_t i = 0; i < count; i++) ParseBinaryRecord(data + pos + i * rs, *out, &out->records[i]);
    return true;
  }
  while (pos < size) {
    size_t start = pos;
    while (pos < size && data[pos] != '\r' && data[pos] != '\n') pos++;
    if (pos > start && data[start] == '|') {
      std::string line(reinterpret_cast<const char*>(data + start), pos - start);
      MovieRecord r;
      ParseTextRecord(line, *out, &r);
      out->records.push_back(r);
    }
    while (pos < size && (data[pos] == '\r' || data[pos] == '\n')) pos++;
  }
  return true;
}

// ---- Files ----------------------------------------------------------------

// Reads a movie whole; a file above MovieMaxFileSize is refused (with a
// message when `report`) before more than the limit is read.
static bool ReadMovieFile(const char* path, std::vector<uint8_t>* data, int* archive_count, bool report) {
  GameFile* f = GameFileOpen(path, "rb", nullptr, -1);
  if (!f) return false;
  *archive_count = f->archive_count;
  data->clear();
  uint8_t chunk[65536];
  size_t n;
  struct stat st;
  bool ok = f->size <= MovieMaxFileSize &&
            !(f->stream.fp && fstat(fileno(f->stream.fp), &st) == 0 &&
              static_cast<uint64_t>(st.st_size) > MovieMaxFileSize);
  while (ok && (n = GameFileRead(f, chunk, sizeof chunk)) > 0) {
    if (data->size() + n > MovieMaxFileSize) ok = false;
    else data->insert(data->end(), chunk, chunk + n);
  }
  GameFileClose(f);
  if (!ok) {
    data->clear();
    if (report)
      EmuPrintError("The movie file \"%s\" is larger than %u MiB and cannot be read.", path,
                    static_cast<unsigned>(MovieMaxFileSize >> 20));
  }
  return ok;
}

static std::string RecordingTempName(const std::string& target) {
  char name[4096];
  EmuReplaceTempName(target.c_str(), name, sizeof name);
  return name;
}

// Appends text to the recording file; on a failed write the file is cut
// back to the whole lines written before.
static bool AppendRecording(const std::string& text) {
  if (!recording.fp) return false;
  errno = 0;
  if (fwrite(text.data(), 1, text.size(), recording.fp) == text.size() && fflush(recording.fp) == 0) {
    recording.bytes_on_disk += static_cast<long>(text.size());
    return true;
  }
  recording.error = errno ? errno : EIO;
  clearerr(recording.fp);
  if (ftruncate(fileno(recording.fp), recording.bytes_on_disk) != 0 ||
      fseek(recording.fp, recording.bytes_on_disk, SEEK_SET) != 0) {
    // The file keeps what it could not give back; its last line may be cut.
  }
  return false;
}

// Writes the records that are only in memory so far.
static bool WritePendingRecords() {
  while (recording.records_on_disk < movie_data.records.size()) {
    std::string line = MovieFormatRecordLine(movie_data, movie_data.records[recording.records_on_disk]);
    if (!AppendRecording(line)) return false;
    recording.records_on_disk++;
  }
  return true;
}

static void ReportRecordingError(const char* what) {
  EmuPrintError("Error writing movie file \"%s\": %s.\n%s", recording.target.c_str(), strerror(recording.error),
                what);
}

// Starts the recording file fp (just opened by EmuReplaceBegin) with the
// whole movie in text form.
static bool StartRecording(FILE* fp, const std::string& target) {
  recording.fp = fp;
  recording.target = target;
  recording.bytes_on_disk = 0;
  recording.records_on_disk = 0;
  recording.failed = false;
  recording.error = 0;
  if (!recording.fp) {
    recording.failed = true;   // the movie is saved from memory at the end
    recording.error = errno ? errno : EIO;
    return false;
  }
  movie_data.rerecord_count = static_cast<int>(movie_rerecord_count);
  MovieData header_only = movie_data;
  header_only.records.clear();
  if (AppendRecording(MovieFormat(header_only, false)) && WritePendingRecords()) return true;
  recording.failed = true;
  ReportRecordingError("Recording goes on in memory; the movie file is written when recording stops.");
  return true;
}

static bool OpenRecording(const std::string& target) {
  return StartRecording(EmuReplaceBegin(target.c_str()), target);
}

// Ends the recording file: what is still in memory is written, and the
// movie file is replaced. On failure the movie file stays as it was, the
// temporary file keeps the frames that reached it, and the user is told.
static bool FinishRecording() {
  if (!recording.fp) {
    // No recording file could be opened: the movie is in memory only.
    if (!recording.failed) return true;
    recording.failed = false;
    std::string text = MovieFormat(movie_data, false);
    if (EmuReplaceFileWithBytes(recording.target.c_str(), text.data(), text.size())) return true;
    recording.error = errno ? errno : EIO;
    ReportRecordingError("The movie file was not changed; the recorded frames could not be saved.");
    return false;
  }
  bool ok = WritePendingRecords();
  std::string temp = RecordingTempName(recording.target);
  FILE* fp = recording.fp;
  recording.fp = nullptr;
  if (ok) {
    errno = 0;
    ok = EmuReplaceCommit(recording.target.c_str(), fp);
    if (!ok) recording.error = errno ? errno : EIO;
  } else {
    EmuReplaceAbandon(recording.target.c_str(), fp, false);
  }
  recording.failed = false;
  if (ok) return true;
  char text[4200];
  snprintf(text, sizeof text,
           "The movie file was not changed; %zu of the %zu recorded frames are in \"%s\".",
           recording.records_on_disk, movie_data.records.size(), temp.c_str());
  ReportRecordingError(text);
  return false;
}

// Drops the recording file without touching the movie file (its content
// is about to be written again from memory).
static void DropRecording() {
  if (recording.fp) EmuReplaceAbandon(recording.target.c_str(), recording.fp, true);
  recording.fp = nullptr;
  recording.failed = false;
}

// Replaces path with text through a temporary file.
static bool WriteTextAtomically(const std::string& path, const std::string& text) {
  return EmuReplaceFileWithBytes(path.c_str(), text.data(), text.size());
}

static std::string BaseName(const char* path) {
  std::string s = path ? path : "";
  size_t slash = s.find_last_of('/');
  if (slash != std::string::npos) s = s.substr(slash + 1);
  size_t dot = s.find_last_of('.');
  if (dot != std::string::npos && dot > 0) s = s.substr(0, dot);
  return s;
}

// Powers the console with a zeroed save RAM, as movies start.
static void PowerWithoutBattery() {
  bool was = battery_loading_disabled;
  battery_loading_disabled = true;
  EmuPower();
  battery_loading_disabled = was;
}

void MoviePowerOn() { PowerWithoutBattery(); }

bool MovieStop() {
  bool saved = true;
  if (movie_mode == MovieMode::Playing) {
    VideoShowMessage("Movie playback stopped.");
    movie_mode = MovieMode::Inactive;
  } else if (movie_mode == MovieMode::Recording) {
    VideoShowMessage("Movie recording stopped.");
    saved = FinishRecording();
    movie_mode = MovieMode::Inactive;
  } else if (movie_mode == MovieMode::TasEditor) {
    movie_mode = MovieMode::Inactive;
  }
  movie_file_name.clear();
  movie_from_archive = false;
  pending_commands = 0;
  EmuSetMovieFileName("");
  return saved;
}

bool MovieRecordStart(const char* file_name, bool from_power_on, const char* author) {
  if (!game_info || movie_mode == MovieMode::TasEditor || !file_name || !*file_name) return false;
  MovieStop();
  // The movie file itself is left alone until the recording stops; a name
  // that cannot be a file (a folder) is refused at once.
  struct stat st;
  FILE* fp = nullptr;
  if (stat(file_name, &st) != 0 || S_ISREG(st.st_mode)) fp = EmuReplaceBegin(file_name);
  if (!fp) {
    VideoShowMessage("Error opening movie output file: %s", file_name);
    return false;
  }
  movie_frame_counter = 0;
  emu_lag.counter = 0;
  movie_data = MovieData();
  for (uint8_t& b : movie_data.guid) b = static_cast<uint8_t>(rand());
  if (author && *author) movie_data.comments.push_back(MovieFromUtf8(std::string("author ") + author));
  movie_data.pal = pal_active != 0;
  movie_data.accuracy = exact_mode;
  memcpy(movie_data.rom_checksum, game_info->md5, 16);
  movie_data.rom_filename = BaseName(game_info->filename);
  movie_data.four_score = four_score;
  movie_data.ports[0] = input_ports[0].type;
  movie_data.ports[1] = input_ports[1].type;
  movie_data.ports[2] = input_expansion.type;
  movie_data.rerecord_count = 0;
  if (from_power_on) {
    PowerWithoutBattery();
  } else if (!StateSaveToMemory(&movie_data.savestate, 9)) {
    EmuReplaceAbandon(file_name, fp, true);
    return false;
  }
  movie_rerecord_count = 0;
  StartRecording(fp, file_name);
  movie_file_name = file_name;
  EmuSetMovieFileName(file_name);
  movie_mode = MovieMode::Recording;
  movie_read_only = false;
  pending_commands = 0;
  VideoShowMessage("Movie recording started.");
  return true;
}

static void ApplyMoviePorts(const MovieData& m) {
  movie_four_score_option = m.four_score;
  four_score = m.four_score;
  if (movie_ports_changed_hook) {
    movie_ports_changed_hook();
    return;
  }
  InputSetupPorts(PortKind(m, 0), PortKind(m, 1), m.ports[2] < 0 ? 0 : m.ports[2], m.four_score);
}

bool MovieLoad(const char* file_name, bool read_only, bool tas_editor, uint32_t stop_frame) {
  if (!game_info || !file_name) return false;
  if (movie_mode == MovieMode::TasEditor && !tas_editor) return false;
  std::string name = file_name;   // may be our own file name, which MovieStop forgets
  MovieStop();
  std::vector<uint8_t> data;
  int archive_count = -1;
  if (!ReadMovieFile(name.c_str(), &data, &archive_count, true)) return false;
  bool from_archive = archive_count > 0;
  if (from_archive && !read_only) {
    VideoShowMessage("Cannot open a movie in read+write from an archive.");
    return false;
  }
  MovieData parsed;
  std::string error;
  if (!MovieParse(data.data(), data.size(), &parsed, &error)) {
    if (!error.empty()) EmuPrintError("%s", error.c_str());
    return false;
  }
  EmuSetVideoSystem(parsed.pal ? 1 : 0);
  // The movie plays on the console it was made on.
  if (parsed.accuracy != accuracy_setting) {
    ExactForceMode(parsed.accuracy);
    VideoShowMessage(parsed.accuracy ? "The movie switched to the cycle-exact console."
                                     : "The movie switched to the classic console.");
  }
  ApplyMoviePorts(parsed);
  PowerWithoutBattery();
  if (!parsed.savestate.empty() &&
      !StateLoadFromMemory(parsed.savestate.data(), parsed.savestate.size(), STATE_BACKUP)) {
    EmuPrintError("The movie's start state could not be loaded.");
    return false;
  }
  movie_data = std::move(parsed);
  movie_file_name = name;
  movie_from_archive = from_archive;
  EmuSetMovieFileName(name.c_str());
  movie_frame_counter = 0;
  movie_pause_frame = stop_frame;
  pending_commands = 0;
  if (tas_editor) {
    movie_mode = MovieMode::TasEditor;
    return true;
  }
  movie_read_only = read_only;
  movie_mode = MovieMode::Playing;
  movie_rerecord_count = static_cast<uint32_t>(movie_data.rerecord_count);
  VideoShowMessage(read_only ? "Replay started Read-Only." : "Replay started Read+Write.");
  return true;
}

void MoviePlayFromBeginning() {
  if (movie_mode == MovieMode::Inactive || movie_file_name.empty()) return;
  std::string name = movie_file_name;
  if (MovieLoad(name.c_str(), true, false, 0))
    VideoShowMessage("Movie is now Read-Only. Playing from beginning.");
}

void MovieToggleReadOnly() {
  VideoShowMessage(movie_read_only ? "Movie is now Read+Write." : "Movie is now Read-Only.");
  movie_read_only = !movie_read_only;
}

void MovieAddCommand(uint8_t command) {
  if (movie_mode == MovieMode::Recording) pending_commands |= command;
}

// ---- Per frame ------------------------------------------------------------

static void LogPorts(MovieRecord* r) {
  *r = {};
  for (int p = 0; p < 2; p++) {
    const InputDriver* d = input_ports[p].driver;
    if (d && d->Log) d->Log(p, r);
  }
}

static void LoadPorts(const MovieRecord& r) {
  for (int p = 0; p < 2; p++) {
    const InputDriver* d = input_ports[p].driver;
    if (d && d->Load) d->Load(p, &r);
  }
}

static void StepRecord() {
  MovieRecord r;
  LogPorts(&r);
  r.commands = pending_commands;
  pending_commands = 0;
  movie_data.records.push_back(r);
  // After a failed write the frames wait in memory until the recording stops.
  if (recording.fp && !recording.failed && !WritePendingRecords()) {
    recording.failed = true;
    ReportRecordingError("Recording goes on in memory; the movie file is written when recording stops.");
  }
}

static void StepPlay() {
  size_t count = movie_data.records.size();
  if (movie_frame_counter >= count) {
    MovieStop();
    return;
  }
  const MovieRecord r = movie_data.records[movie_frame_counter];
  if (r.commands & MovieCmdPower) EmuPower();
  if (r.commands & MovieCmdReset) EmuReset();
  LoadPorts(r);
  if (movie_frame_counter + 1 == count && movie_pause_after_playback) EmuTogglePause();
  // A stop frame equal to the length names the end: the last frame pauses.
  bool stop_here = movie_pause_frame == movie_frame_counter ||
                   (movie_pause_frame == count && movie_frame_counter + 1 == count);
  if (movie_pause_frame != 0 && stop_here) {
    movie_pause_frame = 0;
    if (!EmuIsPaused()) {
      EmuSetPauseState(PauseStatePaused);
      VideoShowMessage("Paused at specified movie frame");
    }
  }
}

// The editor's movie: frames before movie_tas_live_from play their records
// (pads chosen in movie_tas_record_pads take the live input instead, and a
// changed pad raises movie_tas_input_changed); from there on the live input
// is recorded, appending records as the emulation goes.
static void StepTasEditor() {
  if (movie_frame_counter >= movie_data.records.size()) movie_data.records.resize(movie_frame_counter + 1);
  MovieRecord& r = movie_data.records[movie_frame_counter];
  if (movie_frame_counter >= movie_tas_live_from) {
    LogPorts(&r);
    r.commands = 0;
    return;
  }
  if (movie_tas_record_pads) {
    MovieRecord live;
    LogPorts(&live);
    for (int p = 0; p < 2; p++) {
      if (!(movie_tas_record_pads & (1 << p)) || r.pads[p] == live.pads[p]) continue;
      r.pads[p] = live.pads[p];
      movie_tas_input_changed = true;
    }
  }
  if (r.commands & MovieCmdReset) EmuReset();
  LoadPorts(r);
}

void MovieInputStep() {
  switch (movie_mode) {
    case MovieMode::Recording: StepRecord(); break;
    case MovieMode::Playing: StepPlay(); break;
    case MovieMode::TasEditor: StepTasEditor(); break;
    case MovieMode::Inactive: break;
  }
  movie_frame_counter++;
}

// ---- Save states ------------------------------------------------------------

uint32_t MovieWriteState(std::vector<uint8_t>* out) {
  if (!Active()) return 0;
  movie_data.rerecord_count = static_cast<int>(movie_rerecord_count);
  std::string text = MovieFormat(movie_data, true);
  out->insert(out->end(), text.begin(), text.end());
  return static_cast<uint32_t>(text.size());
}

static MovieData pending_movie;
static bool pending_valid;

void MovieStateLoadBegin() {
  movie_load_successful = false;
  pending_valid = false;
}

bool MovieReadState(const uint8_t* data, uint32_t length, bool old_format) {
  movie_load_successful = false;
  pending_valid = false;
  if (!movie_read_only && movie_from_archive && Active()) {
    VideoShowMessage("Cannot loadstate in Read+Write with movie from archive. Movie is now Read-Only.");
    movie_read_only = true;
  }
  if (!MovieParse(data, length, &pending_movie, nullptr)) {
    if (old_format && Active()) {
      MovieStop();
      EmuPrintError(
          "You have tried to use an old savestate while playing a movie. This is unsupported (since "
          "the old savestate has old-format movie data in it which can't be converted on the fly)");
    }
    return false;
  }
  pending_valid = true;
  if (!Active()) movie_load_successful = true;
  return true;
}

static bool ConfirmGuid(const MovieData& embedded) {
  if (memcmp(embedded.guid, movie_data.guid, 16) == 0) return true;
  std::string text = "There is a mismatch between savestate's movie and current movie.\ncurrent: " +
                     MovieGuidText(movie_data.guid) + "\nsavestate: " + MovieGuidText(embedded.guid) +
                     "\n\nThis means that you have loaded a savestate belonging to a different movie "
                     "than the one you are playing now.\n\nContinue loading this savestate anyway?";
  if (movie_confirm_hook) return movie_confirm_hook("Error loading savestate", text.c_str());
  EmuPrintf("%s\n", text.c_str());
  return false;
}

static bool RefuseLateFrame(size_t record_count) {
  VideoShowMessage("Savestate is from a frame (%u) after the final frame in the movie (%d). This is not permitted.",
                   movie_frame_counter, static_cast<int>(record_count) - 1);
  return false;
}

// The movie is cut at the frame counter and recording goes on from there
// (a read+write state load, a rewind); the cut counts as a rerecord.
static void CutRecording() {
  DropRecording();
  if (movie_data.records.size() > movie_frame_counter) movie_data.records.resize(movie_frame_counter);
  if (!movie_rerecord_counting_suspended) movie_rerecord_count++;
  movie_data.rerecord_count = static_cast<int>(movie_rerecord_count);
  // The movie file is replaced whole by the cut movie; new frames then go
  // into a fresh recording file that replaces it again when recording
  // stops. When it cannot be written the old file stays as it was and
  // recording goes on in memory.
  if (!movie_file_name.empty()) {
    if (!WriteTextAtomically(movie_file_name, MovieFormat(movie_data, false)))
      EmuPrintError("Error writing movie file \"%s\": the file was not changed.", movie_file_name.c_str());
    if (!OpenRecording(movie_file_name))
      EmuPrintError("Error opening movie output file: %s", movie_file_name.c_str());
  }
  movie_mode = MovieMode::Recording;
  pending_commands = 0;
}

void MovieRewound(uint32_t frame) {
  if (movie_mode != MovieMode::Recording && movie_mode != MovieMode::Playing) return;
  movie_frame_counter = frame;
  if (movie_mode == MovieMode::Recording) CutRecording();
}

bool MovieStateLoadFinish() {
  if (!Active()) return true;
  if (!pending_valid) return false;
  if (!ConfirmGuid(pending_movie)) return false;
  if (movie_read_only) {
    if (movie_frame_counter > movie_data.records.size()) return RefuseLateFrame(movie_data.records.size());
    // A recording turned into playback: what was recorded is saved now.
    if (movie_mode == MovieMode::Recording) FinishRecording();
    movie_mode = MovieMode::Playing;
  } else {
    if (movie_frame_counter > pending_movie.records.size()) return RefuseLateFrame(pending_movie.records.size());
    movie_data = std::move(pending_movie);
    CutRecording();
  }
  pending_valid = false;
  movie_load_successful = true;
  return true;
}

// ---- Information for the replay dialog ------------------------------------

bool MovieGetInfo(const char* file_name, MovieInfo* info) {
  std::vector<uint8_t> data;
  int archive_count = -1;
  if (!file_name || !ReadMovieFile(file_name, &data, &archive_count, false)) return false;
  MovieData m;
  if (!MovieParse(data.data(), data.size(), &m, nullptr)) return false;
  info->version = m.version;
  info->emu_version = m.emu_version;
  info->record_count = static_cast<uint32_t>(m.records.size());
  info->rerecord_count = static_cast<uint32_t>(m.rerecord_count);
  info->pal = m.pal;
  info->power_on = m.savestate.empty();
  info->rom_filename = m.rom_filename;
  memcpy(info->rom_checksum, m.rom_checksum, 16);
  memcpy(info->guid, m.guid, 16);
  info->comments = m.comments;
  return true;
}

std::string MovieLengthText(uint32_t frames, bool pal) {
  uint32_t fps = pal ? 50 : 60;
  uint32_t seconds = frames / fps;
  char text[32];
  snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", seconds / 3600, (seconds / 60) % 60, seconds % 60,
           (frames % fps) * 100 / fps);
  return text;
}

static int CounterRecordCount() { return MovieRecordCount(); }

static struct MovieHooksInstaller {
  MovieHooksInstaller() { video_sources.movie_record_count = CounterRecordCount; }
} movie_hooks_installer;
