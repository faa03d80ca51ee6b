// The movie file format: header lines and text or binary frame records,
// the text encodings of the header values, and the parser and formatter of
// whole movies. Recording and playback are in movie.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/input/input.h"
#include "core/state/movie.h"

// ---- Text helpers ---------------------------------------------------------

std::string MovieUtf8(const std::u32string& text) {
  // Each branch writes the shortest UTF-8 form of the code point. U+00E9 takes the two-byte
  // branch: 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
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

// Decoding never fails: a byte that does not start a complete sequence becomes U+FFFD and reading
// resumes at the next byte, so one bad byte cannot swallow the text after it. The bytes C3 41 give
// U+FFFD and then "A".
std::u32string MovieFromUtf8(const std::string& text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    // The lead byte's high bits tell how many bytes follow: 110 one, 1110 two, 11110 three. A
    // stray continuation byte or 0xF8 and above gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A sequence cut off by the end of the text is refused here, so the loop below can index
    // text[i + k] freely. For plain ASCII the added 1 makes the test false, so the last character
    // still passes.
    if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) {
      out += U'\uFFFD';
      i++;
      continue;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes.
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

// Sizes 1, 2 and 4 become a little-endian decimal number, so the bytes 34 12 give "4660". Other
// sizes become base64: a 16-byte checksum makes six groups, 24 characters after the prefix, ending
// in "==".
std::string MovieEncodeBytes(const uint8_t* data, size_t size) {
  if (size == 1 || size == 2 || size == 4) {
    uint32_t v = 0;
    for (size_t i = 0; i < size; i++) v |= uint32_t(data[i]) << (8 * i);
    return std::to_string(v);
  }
  std::string out = "base64:";
  out.reserve(7 + (size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    // Three bytes form a 24-bit number that is cut into four 6-bit digits. Bytes past the end stay
    // zero here, and their digits are replaced by '=' below.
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
  // The prefix picks the encoding, not fixed_size. Plain decimal has no prefix and is taken only
  // where the caller expects 1, 2 or 4 bytes.
  out->clear();
  if (text.compare(0, 7, "base64:") == 0) {
    size_t n = text.size() - 7;
    // Base64 without its padding is refused, which also keeps text[i + k] inside the text for each
    // group of four.
    if (n % 4 != 0) return false;
    out->reserve(n / 4 * 3);
    for (size_t i = 7; i < text.size(); i += 4) {
      int v[4];
      int pad = 0;
      for (int k = 0; k < 4; k++) {
        char c = text[i + k];
        // Padding may stand only in the third and fourth places of the last group. Once one '='
        // was seen, the check below refuses any ordinary character after it, as in "QQ=A".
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
      // One '=' drops the last byte of the group and two drop the last two, so "QQ==" yields the
      // single byte 0x41.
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
      // Checked after every digit, so v stays far from the 64-bit limit however many digits the
      // text has.
      if (v > 0xFFFFFFFFull) return false;
    }
    for (size_t i = 0; i < fixed_size; i++) out->push_back(uint8_t(v >> (8 * i)));
    // The number must fit the field: "255" is valid for one byte, "256" is not.
    if (fixed_size < 4 && (v >> (8 * fixed_size)) != 0) return false;
  } else {
    return false;
  }
  // Base64 and hex values can decode to any length, so the size is compared last. Callers that
  // copy a fixed number of bytes rely on this.
  return fixed_size == 0 || out->size() == fixed_size;
}

// The first four groups are printed as little-endian numbers, so the bytes 78 56 34 12 at the
// start read "12345678"; the last six bytes are printed in order. ParseGuid reverses exactly this
// layout.
std::string MovieGuidText(const uint8_t g[16]) {
  char text[40];
  snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%02X%02X%02X%02X%02X%02X",
           unsigned(g[0] | g[1] << 8 | g[2] << 16 | uint32_t(g[3]) << 24), unsigned(g[4] | g[5] << 8),
           unsigned(g[6] | g[7] << 8), unsigned(g[8] | g[9] << 8), g[10], g[11], g[12], g[13], g[14], g[15]);
  return text;
}

// Checks the whole text before it writes anything, so a bad value leaves out unchanged. Digits of
// either case are accepted, but nothing may follow the last group.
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
  // hex now holds exactly 32 digits without the dashes; byte(i) joins digits 2i and 2i + 1.
  auto byte = [&](int i) { return uint8_t(HexValue(hex[2 * i]) << 4 | HexValue(hex[2 * i + 1])); };
  // The first three groups are little-endian numbers.
  out[0] = byte(3); out[1] = byte(2); out[2] = byte(1); out[3] = byte(0);
  out[4] = byte(5); out[5] = byte(4);
  out[6] = byte(7); out[7] = byte(6);
  // The fourth group is swapped as well, matching MovieGuidText: "1234" there is stored as 34 12.
  // Changing one side alone would break the round trip.
  out[8] = byte(9); out[9] = byte(8);
  for (int i = 10; i < 16; i++) out[i] = byte(i);
  return true;
}

// ---- Records --------------------------------------------------------------

int MoviePortKind(const MovieData& m, int port) {
  int t = m.ports[port];
  return t < 0 ? InputGamepad : t;
}

// Writes one character per button from bit 7 down to bit 0, a dot when released, then the closing
// bar. A pad of 0x81 becomes "R......A|". ParsePadField depends on this order.
static void AppendPadField(std::string* out, uint8_t pad) {
  static const char letters[8] = {'R', 'L', 'D', 'U', 'T', 'S', 'B', 'A'};
  for (int i = 0; i < 8; i++) *out += (pad & (0x80 >> i)) ? letters[i] : '.';
  *out += '|';
}

// One frame as a line of fields: the commands, one field per pad or port, and an empty last one.
// Two idle gamepads give "|0|........|........||".
std::string MovieFormatRecordLine(const MovieData& m, const MovieRecord& r) {
  std::string line = "|";
  // The command bits are written as one decimal digit: reset and power together give 3.
  line += static_cast<char>('0' + r.commands % 10);
  line += '|';
  // With the four-score adapter the line has four pad fields and the port devices are not
  // consulted; the parser and the binary form make the same choice.
  if (m.four_score) {
    for (int p = 0; p < 4; p++) AppendPadField(&line, r.pads[p]);
  } else {
    for (int p = 0; p < 2; p++) {
      int kind = MoviePortKind(m, p);
      if (kind == InputGamepad) {
        AppendPadField(&line, r.pads[p]);
      } else if (kind == InputZapper) {
        const MovieZapper& z = r.zapper[p];
        char text[64];
        snprintf(text, sizeof text, "%u %u %u %u %llu|", z.x, z.y, z.buttons % 10, z.trigger_hold % 10,
                 static_cast<unsigned long long>(z.hit_time));
        line += text;
      } else {
        // A device without recorded data still gets its empty field, so that the next port's field
        // keeps its position.
        line += '|';
      }
    }
  }
  line += "|\n";
  return line;
}

// Binary records have no separators, so this size must agree with what AppendBinaryRecord writes
// and ParseBinaryRecord consumes. Two gamepads take 3 bytes; a gamepad and a zapper take 14.
static size_t BinaryRecordSize(const MovieData& m) {
  if (m.four_score) return 5;
  size_t n = 1;
  for (int p = 0; p < 2; p++) {
    int kind = MoviePortKind(m, p);
    if (kind == InputGamepad) n += 1;
    else if (kind == InputZapper) n += 12;
  }
  return n;
}

static void AppendBinaryRecord(std::string* out, const MovieData& m, const MovieRecord& r) {
  *out += static_cast<char>(r.commands);
  // As in the text form, the adapter replaces the port devices. Devices other than gamepad and
  // zapper add no bytes here, where the text form leaves an empty field.
  if (m.four_score) {
    for (int p = 0; p < 4; p++) *out += static_cast<char>(r.pads[p]);
    return;
  }
  for (int p = 0; p < 2; p++) {
    int kind = MoviePortKind(m, p);
    if (kind == InputGamepad) {
      *out += static_cast<char>(r.pads[p]);
    } else if (kind == InputZapper) {
      const MovieZapper& z = r.zapper[p];
      *out += static_cast<char>(z.x);
      *out += static_cast<char>(z.y);
      *out += static_cast<char>(z.buttons);
      *out += static_cast<char>(z.trigger_hold);
      // hit_time goes out lowest byte first, whatever the byte order of the host.
      for (int i = 0; i < 8; i++) *out += static_cast<char>(z.hit_time >> (8 * i));
    }
  }
}

// Reads BinaryRecordSize(m) bytes from p without checking a limit; MovieParse calls it only for
// records that fit whole. Inputs the movie does not carry stay zero.
static void ParseBinaryRecord(const uint8_t* p, const MovieData& m, MovieRecord* r) {
  *r = {};
  r->commands = *p++;
  if (m.four_score) {
    for (int k = 0; k < 4; k++) r->pads[k] = *p++;
    return;
  }
  for (int port = 0; port < 2; port++) {
    int kind = MoviePortKind(m, port);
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
  // Text without a digit gives 0, so a missing or short field reads as zeros. From "12 34" the
  // first call gives 12 and the next skips the blank and gives 34.
  uint64_t v = 0;
  while (*pos < s.size() && s[*pos] >= '0' && s[*pos] <= '9') v = v * 10 + uint64_t(s[(*pos)++] - '0');
  return v;
}

// The position decides the button, not the letter: any character but a dot or blank counts as
// pressed. A short field leaves the remaining buttons released, and characters after the eighth
// are ignored.
static uint8_t ParsePadField(const std::string& f) {
  uint8_t pad = 0;
  for (size_t i = 0; i < 8 && i < f.size(); i++)
    if (f[i] != '.' && f[i] != ' ') pad |= static_cast<uint8_t>(0x80 >> i);
  return pad;
}

// Splits the line at its bars and then reads the fields as the header's port setup says, so m must
// hold the complete header.
static void ParseTextRecord(const std::string& line, const MovieData& m, MovieRecord* r) {
  *r = {};
  std::vector<std::string> fields;
  size_t start = 1;   // after the leading '|'
  // The limit includes the end of the line: after a closing bar start equals the size, and one
  // empty field is added before the loop ends.
  while (start <= line.size()) {
    size_t bar = line.find('|', start);
    if (bar == std::string::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  // Fields past the end read as empty, so a shortened line gives released pads and zeros instead
  // of an error.
  auto field = [&](size_t i) -> std::string { return i < fields.size() ? fields[i] : std::string(); };
  size_t pos = 0;
  std::string command = field(0);
  r->commands = static_cast<uint8_t>(ReadNumber(command, &pos));
  if (m.four_score) {
    for (int p = 0; p < 4; p++) r->pads[p] = ParsePadField(field(1 + p));
    return;
  }
  for (int p = 0; p < 2; p++) {
    int kind = MoviePortKind(m, p);
    std::string f = field(1 + p);
    if (kind == InputGamepad) {
      r->pads[p] = ParsePadField(f);
    } else if (kind == InputZapper) {
      // q carries the position from one number to the next, so these five reads must stay in the
      // order in which MovieFormatRecordLine writes them.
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
  // A line break kept inside a value would start a new header line, and the parser would take the
  // text after it as a key.
  for (char c : v) out += (c == '\r' || c == '\n') ? ' ' : c;
  size_t start = out.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : out.substr(start);
}

// Builds the header and then the records. All keys must come before the first '|', because
// MovieParse ends the header there. The binary argument picks the record form; m.binary is not
// looked at.
std::string MovieFormat(const MovieData& m, bool binary) {
  std::string out;
  char line[128];
  // A Dendy movie sets palFlag too, since both run on 50 Hz timing; dendyFlag then tells them
  // apart. With the longest int values the text has 79 characters, which fits the buffer.
  snprintf(line, sizeof line, "version %d\nemuVersion %d\nrerecordCount %d\npalFlag %d\n", m.version,
           m.emu_version, m.rerecord_count, (m.pal || m.dendy) ? 1 : 0);
  out += line;
  if (m.dendy) out += "dendyFlag 1\n";
  // Absent means the classic console, so classic movies read as before.
  if (m.accuracy) out += "accuracy 1\n";
  out += "romFilename " + HeaderValue(m.rom_filename) + "\n";
  out += "romChecksum " + MovieEncodeBytes(m.rom_checksum, 16) + "\n";
  out += "guid " + MovieGuidText(m.guid) + "\n";
  // Unset ports are written as the defaults that MovieParse assumes when the lines are absent:
  // gamepads for ports 0 and 1, and 0 for port 2.
  snprintf(line, sizeof line, "fourscore %d\nport0 %d\nport1 %d\nport2 %d\n", m.four_score ? 1 : 0,
           m.ports[0] < 0 ? InputGamepad : m.ports[0], m.ports[1] < 0 ? InputGamepad : m.ports[1],
           m.ports[2] < 0 ? 0 : m.ports[2]);
  out += line;
  for (const std::u32string& c : m.comments) out += "comment " + HeaderValue(MovieUtf8(c)) + "\n";
  if (binary) out += "binary 1\n";
  // No savestate line means that the movie starts from power-on.
  if (!m.savestate.empty()) out += "savestate " + MovieEncodeBytes(m.savestate.data(), m.savestate.size()) + "\n";
  if (binary) {
    // The bar ends the header and the first record follows it directly; a line break here would be
    // read as record data.
    out += '|';
    out.reserve(out.size() + m.records.size() * BinaryRecordSize(m));
    for (const MovieRecord& r : m.records) AppendBinaryRecord(&out, m, r);
  } else {
    for (const MovieRecord& r : m.records) out += MovieFormatRecordLine(m, r);
  }
  return out;
}

// Always returns false, so that a failing parser can set the reason and return in one statement. A
// null error drops the text.
static bool SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Accepts a whole number from lo to hi with blanks after it, since header values run to the end of
// their line. "3x", an empty value or a number out of range fails and leaves *out alone.
static bool ParseInt(const std::string& v, long long lo, long long hi, long long* out) {
  if (v.empty()) return false;
  char* end = nullptr;
  // strtoll reports an overflow through errno but never clears it, so an older error would
  // otherwise reject a good number.
  errno = 0;
  long long n = strtoll(v.c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\t')) end++;
  if (errno || !end || *end || n < lo || n > hi) return false;
  *out = n;
  return true;
}

// Stores one header value. A repeated key replaces the earlier value, except that each comment is
// added to the list.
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
  } else if (key == "palFlag" || key == "dendyFlag" || key == "fourscore" || key == "binary") {
    if (!ParseInt(value, 0, 1, &n)) return bad();
    if (key == "palFlag") m->pal = n != 0;
    else if (key == "dendyFlag") m->dendy = n != 0;
    else if (key == "fourscore") m->four_score = n != 0;
    else m->binary = n != 0;
  } else if (key == "accuracy") {
    if (!ParseInt(value, 0, 1, &n)) return bad();
    m->accuracy = static_cast<int>(n);
  } else if (key == "romFilename") {
    m->rom_filename = value;
  } else if (key == "romChecksum") {
    std::vector<uint8_t> bytes;
    // The fixed size of 16 guarantees that the copy below has all its bytes.
    if (!MovieDecodeBytes(value, &bytes, 16)) return bad();
    memcpy(m->rom_checksum, bytes.data(), 16);
  } else if (key == "guid") {
    if (!ParseGuid(value, m->guid)) return bad();
  } else if (key == "port0" || key == "port1") {
    if (!ParseInt(value, 0, InputPortTypeCount - 1, &n)) return bad();
    // The fifth character of the key is the port's digit, so "port1" sets ports[1].
    m->ports[key[4] - '0'] = static_cast<int>(n);
  } else if (key == "port2") {
    if (!ParseInt(value, 0, InputFcTypeCount - 1, &n)) return bad();
    m->ports[2] = static_cast<int>(n);
  } else if (key == "comment") {
    m->comments.push_back(MovieFromUtf8(value));
  } else if (key == "savestate") {
    if (!MovieDecodeBytes(value, &m->savestate, 0)) return bad();
  }
  // Unknown keys end up here too and are skipped, so a movie with additional header lines still
  // loads.
  return true;
}

constexpr size_t kMaxHeaderValue = size_t(1) << 20;
// The limit applies to the encoded text: 64 MiB of base64 hold about 48 MiB of state.
constexpr size_t kMaxHeaderState = size_t(64) << 20;

bool MovieParse(const uint8_t* data, size_t size, MovieData* out, std::string* error) {
  *out = MovieData();
  // Defaults for movies whose header leaves out the port lines; later header lines overwrite them.
  out->ports[0] = out->ports[1] = InputGamepad;
  out->ports[2] = 0;
  if (size >= 3 && memcmp(data, "ZVM", 3) == 0)
    return SetError(error, "ZVM File format is no longer supported. Please use Tools > Convert ZVM");
  // Only a first check of the prefix. "version 30" passes it and is refused by ApplyHeaderLine, as
  // parsing starts again at the first byte.
  if (size < 9 || memcmp(data, "version 3", 9) != 0) {
    // A movie of another version names the key it fails on; anything else
    // is no movie at all.
    if (size >= 8 && memcmp(data, "version ", 8) == 0)
      return SetError(error, "The movie header has an invalid \"version\" value.");
    return SetError(error, "The file is not a movie: its first line is not \"version 3\".");
  }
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
    // Header values are short; only an embedded state is long (its base64).
    size_t cap = key == "savestate" ? kMaxHeaderState : kMaxHeaderValue;
    // Checked before the value is copied, so an overlong line costs no further memory.
    if (pos - value_start > cap)
      return SetError(error, "The movie header has a \"" + key.substr(0, 32) + "\" line longer than " +
                                 std::to_string(cap >> 20) + " MiB.");
    std::string value(reinterpret_cast<const char*>(data + value_start), pos - value_start);
    if (!ApplyHeaderLine(key, value, out, error)) return false;
  }
  // A header without records is a valid movie of zero frames.
  if (!saw_records) return true;
  if (out->binary) {
    pos++;   // the single '|' that ends the header
    // At least 1 because of the command byte, so the division below is always defined.
    size_t rs = BinaryRecordSize(*out);
    // Rounds down, so an incomplete record at the end is dropped: 10 bytes with 3-byte records
    // give 3 frames.
    size_t count = (size - pos) / rs;
    out->records.resize(count);
    for (size_t i = 0; i < count; i++) ParseBinaryRecord(data + pos + i * rs, *out, &out->records[i]);
    return true;
  }
  while (pos < size) {
    size_t start = pos;
    while (pos < size && data[pos] != '\r' && data[pos] != '\n') pos++;
    // Blank lines and lines that do not start with a bar are passed over and add no frame.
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
