// The text hooker's logic (see text_hooker.h).
#include "tools/text_hooker.h"
#include <curl/curl.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include "core/bus.h"
#include "core/emu.h"
#include "core/ppu/ppu.h"

// Turns tiles marked on the emulated screen into text and has that text translated. A snapshot of
// the name table feeds both the picture and the snap; the snap looks up each marked tile in the
// loaded table, applies voicing marks and then phrase pairs. The table, marks, phrases and
// selection flags all live in one TextHooker, which the loader replaces in part and only after a
// complete parse. Translation works on plain strings and touches no hooker state, so it needs
// neither a table nor a snapshot.
const char kHookSaveFailed[] =
    "There was a problem saving the table file.\r\nI'd tell you more but I'm a lazy coder and don't feel "
    "like doing proper error checking.";

// ---- The screen ---------------------------------------------------------------

void TextHookerReadScreen(HookScreen* out) {
  uint32_t base = 0x2000 + 0x400 * (ppu.ctrl & 3);
  const uint8_t* page = nt_pages[(base >> 10) & 3];
  for (int r = 0; r < kHookRows; r++) {
    for (int c = 0; c < kHookColumns; c++) {
      // An unmapped page reads as tile 0 with palette 0, so the snapshot is always completely
      // filled.
      if (!page) {
        out->tile[r][c] = out->palette[r][c] = 0;
        continue;
      }
      out->tile[r][c] = page[32 * r + c];
      // The attribute bytes follow the 960 tile bytes; each covers 4 x 4 tiles, with two bits per
      // 2 x 2 quadrant. Row 6, column 13 reads byte 0x3C0 + 8 + 3 = 0x3CB and shifts by 0 + 4,
      // giving bits 4 and 5.
      uint8_t attribute = page[0x3C0 + 8 * (r / 4) + c / 4];
      out->palette[r][c] = (attribute >> ((c & 2) + 2 * (r & 2))) & 3;
    }
  }
}

// Column 2, row 5 is flag 2 * 30 + 5 = 65. The indices are not checked, so callers must stay
// within 32 columns and 30 rows.
bool& HookSelected(TextHooker& h, int column, int row) { return h.selection[column * kHookRows + row]; }

void TextHookerPicture(const TextHooker& h, const HookScreen& s, uint32_t (*rgb_of_colour)(uint8_t),
                       uint32_t* pixels) {
  uint32_t table = (ppu.ctrl & 0x10) ? 0x1000 : 0;
  for (int r = 0; r < kHookRows; r++) {
    for (int c = 0; c < kHookColumns; c++) {
      bool inverted = h.selection[c * kHookRows + r];
      uint32_t address = table + 16 * s.tile[r][c];
      for (int y = 0; y < 8; y++) {
        uint32_t a = address + y;
        // Pattern pages are indexed with the whole address, not the offset inside the 1 KB page,
        // so the stored pointers must already allow for that. The two bit planes of a tile lie 8
        // bytes apart.
        const uint8_t* lo_page = chr_pages[(a >> 10) & 7];
        const uint8_t* hi_page = chr_pages[((a + 8) >> 10) & 7];
        uint8_t lo = lo_page ? lo_page[a] : 0;
        uint8_t hi = hi_page ? hi_page[a + 8] : 0;
        for (int x = 0; x < 8; x++) {
          int v = ((hi >> (7 - x)) & 1) * 2 + ((lo >> (7 - x)) & 1);
          uint32_t rgb = rgb_of_colour(ppu.palette_ram[(4 * s.palette[r][c] + v) & 31] & 63);
          if (inverted) rgb ^= 0xFFFFFF;
          pixels[(r * 8 + y) * 256 + c * 8 + x] = rgb;
        }
      }
    }
  }
}

// ---- Snap ------------------------------------------------------------------------

static std::string Marked(const std::string& entry, int bump) {
  // In Shift-JIS the voiced kana follow their plain form: 82 CD (ha) plus 1 is 82 CE (ba), plus 2
  // is 82 CF (pa). Entries shorter than two bytes have no second byte to raise and pass through
  // unchanged.
  std::string out = entry;
  if (out.size() >= 2) out[1] = static_cast<char>(static_cast<uint8_t>(out[1]) + bump);
  return out;
}

// The unset value 0x1000 lies outside the range of a uint8_t, so a mark that was never assigned
// matches no tile.
static int MarkBump(const TextHooker& h, uint8_t tile) {
  if (tile == h.dakuten_tile) return 1;
  if (tile == h.handakuten_tile) return 2;
  return 0;
}

std::string TextHookerSnapText(const TextHooker& h, const HookScreen& s) {
  if (!h.table_loaded) return "Table file not loaded!";
  std::string text;
  for (int r = 0; r < kHookRows; r++) {
    bool first = true;
    for (int c = 0; c < kHookColumns; c++) {
      if (!h.selection[c * kHookRows + r]) continue;
      // The break is added at a row's first marked tile, so rows without marks leave no empty line
      // and the text itself begins with a break.
      if (first) text += "\r\n";
      first = false;
      const std::string& entry = h.table[s.tile[r][c]];
      if (entry.empty()) {
        // A tile without an entry becomes the Shift-JIS full-width space, which keeps the gap
        // visible.
        text += "\x81\x40";
      } else if (h.above && r > 0) {
        // The tile above wins when both options are on; the right neighbour is then consulted only
        // in row 0, which has nothing above it.
        text += Marked(entry, MarkBump(h, s.tile[r - 1][c]));
      } else if (h.right && c < kHookColumns - 1) {
        text += Marked(entry, MarkBump(h, s.tile[r][c + 1]));
      } else {
        text += entry;
      }
    }
  }
  if (h.word_substitution) {
    // Pairs run longest Japanese phrase first, so a short phrase cannot break up a longer one that
    // contains it. Each pair replaces its first match only, and later pairs see the result.
    for (const auto& w : h.words) {
      size_t at = text.find(w.first);
      // A table file may hold a pair with an empty phrase, which find would match at position 0,
      // hence the check.
      if (!w.first.empty() && at != std::string::npos) text.replace(at, w.first.size(), w.second);
    }
  }
  return text;
}

// Snapped text opens with its own break, so the one added here leaves a blank line between snaps.
void TextHookerSnap(TextHooker* h, const HookScreen& s) { h->hooked_text += "\r\n" + TextHookerSnapText(*h, s); }

// Every pass swaps two bytes for one space, so the loop must end. Breaks turned into spaces are
// scanned again: "a", two breaks, "b" shrinks to "a b".
void TextHookerTrim(std::string* text) {
  for (;;) {
    size_t at = text->find("  ");
    if (at == std::string::npos) at = text->find("\r\n");
    if (at == std::string::npos) return;
    text->replace(at, 2, " ");
  }
}

static void InsertWord(std::vector<std::pair<std::string, std::string>>* words, const std::string& japanese,
                       const std::string& english) {
  // Keeps the list sorted by falling length in bytes; a new pair goes ahead of older ones of equal
  // length.
  auto it = words->begin();
  while (it != words->end() && it->first.size() > japanese.size()) ++it;
  words->insert(it, {japanese, english});
}

bool TextHookerAddWord(TextHooker* h, const std::string& japanese, const std::string& english) {
  if (japanese.empty() || english.empty() || japanese.size() > kHookPhraseMax || english.size() > kHookPhraseMax)
    return false;
  InsertWord(&h->words, japanese, english);
  return true;
}

// ---- Selection codes ----------------------------------------------------------------

std::string TextHookerSelectionCode(const TextHooker& h) {
  std::string code;
  for (int g = 0; g < 160; g++) {
    int value = 64;
    // Six flags make one character from 64 to 127, five characters per column. Rows 0 and 2 of
    // column 0 give 64 + 1 + 4 = 69, "E". No value equals "=", so a code cannot upset the
    // name=code line it is saved in.
    for (int k = 0; k < 6; k++)
      if (h.selection[g * 6 + k]) value += 1 << k;
    code += static_cast<char>(value);
  }
  return code + "@";
}

void TextHookerLoadSelectionCode(TextHooker* h, const std::string& code) {
  for (int g = 0; g < 160; g++) {
    // Masking with 63 drops the added 64, so "E" gives back bits 0 and 2. A short code clears the
    // remaining flags, and the closing "@" lies past the 160 characters read.
    uint8_t bits = g < static_cast<int>(code.size()) ? static_cast<uint8_t>(code[g]) & 63 : 0;
    for (int k = 0; k < 6; k++) h->selection[g * 6 + k] = (bits >> k) & 1;
  }
}

// ---- Table files -------------------------------------------------------------------

namespace {

struct Line {
  std::string text;   // without the line break
  size_t length;      // with it
};

// Accepts CR LF, a lone CR or a lone LF as one break. The last line may lack one, and its length
// then equals its text.
std::vector<Line> SplitLines(const uint8_t* data, size_t size) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < size) {
    size_t end = pos;
    while (end < size && data[end] != '\n' && data[end] != '\r') end++;
    size_t next = end;
    if (next < size && data[next] == '\r') next++;
    if (next < size && data[next] == '\n') next++;
    lines.push_back({std::string(reinterpret_cast<const char*>(data + pos), end - pos), next - pos});
    pos = next;
  }
  return lines;
}

bool Hex(char c, int* v) {
  if (!isxdigit(static_cast<unsigned char>(c))) return false;
  *v = isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10);
  return true;
}

// The word must be given in lower case, and at must not exceed s.size(), or the unsigned
// subtraction wraps round.
bool StartsNoCase(const std::string& s, size_t at, const char* word) {
  size_t n = strlen(word);
  if (s.size() - at < n) return false;
  for (size_t i = 0; i < n; i++)
    if (tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
  return true;
}

bool TileLine(const std::string& full, TextHooker* t) {
  std::string line = full.substr(0, 43);
  int hi, lo;
  if (line.empty() || !Hex(line[0], &hi)) return false;
  int tile = hi;
  // One digit is enough: "5=" names tile 5, while "5A=" names 0x5A.
  if (line.size() > 1 && Hex(line[1], &lo)) tile = hi * 16 + lo;
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  // A value beginning with either word assigns a mark tile instead of an entry. The values are
  // otherwise cut to four bytes, and a repeated tile keeps its last line.
  if (StartsNoCase(line, eq + 1, "maru"))
    t->handakuten_tile = tile;
  else if (StartsNoCase(line, eq + 1, "tenten"))
    t->dakuten_tile = tile;
  else
    t->table[tile] = line.substr(eq + 1, 4);
  return true;
}

bool SplitPair(const std::string& line, std::string* a, std::string* b) {
  // Splits at the first "=", so the right side may contain more of them but the left side cannot.
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *a = line.substr(0, eq);
  *b = line.substr(eq + 1);
  return true;
}

}  // namespace

bool TextHookerParseTable(const uint8_t* data, size_t size, TextHooker* out, int* error_line) {
  std::vector<Line> lines = SplitLines(data, size);
  // Everything is gathered in a scratch object, which is what leaves the caller's table intact
  // when a later line fails.
  TextHooker t;
  t.dakuten_tile = t.handakuten_tile = kHookNoMark;
  size_t i = 0;
  auto fail = [&](size_t index) {
    if (error_line) *error_line = static_cast<int>(index + 1);
    return false;
  };
  for (; i < lines.size() && (lines[i].text.empty() || lines[i].text[0] != '['); i++) {
    // The length includes the break, so a blank line (2 bytes with CR LF) is skipped rather than
    // reported as an error.
    if (std::min<size_t>(lines[i].length, 43) < 3) continue;
    if (!TileLine(lines[i].text, &t)) return fail(i);
  }
  // Sections are recognised by exact text and in this order only. Any other line starting with "["
  // ends the tile part, and what follows it is ignored without an error.
  if (i < lines.size() && lines[i].text == "[selections]") {
    for (i++; i < lines.size() && (lines[i].text.empty() || lines[i].text[0] != '['); i++) {
      if (lines[i].length < 3) continue;
      std::string name, code;
      if (!SplitPair(lines[i].text.substr(0, 498), &name, &code)) return fail(i);
      t.selections.push_back({name, code});
    }
  }
  if (i < lines.size() && lines[i].text == "[words]") {
    // Unlike the earlier parts, this one runs to the end of the file, so a phrase may itself start
    // with "[".
    for (i++; i < lines.size(); i++) {
      if (lines[i].length < 3) continue;
      std::string japanese, english;
      if (!SplitPair(lines[i].text, &japanese, &english)) return fail(i);
      InsertWord(&t.words, japanese.substr(0, kHookPhraseMax), english.substr(0, kHookPhraseMax));
    }
  }
  // The parts that are not the table keep what the window holds.
  for (int n = 0; n < 256; n++) out->table[n] = t.table[n];
  out->dakuten_tile = t.dakuten_tile;
  out->handakuten_tile = t.handakuten_tile;
  out->selections = std::move(t.selections);
  out->words = std::move(t.words);
  out->table_loaded = true;
  return true;
}

// Writes the order the parser expects: entries, marks, selections, words. The blank lines before
// the headings are skipped on reading.
std::string TextHookerFormatTable(const TextHooker& h) {
  std::string out;
  char hex[8];
  for (int n = 0; n < 256; n++) {
    if (h.table[n].empty()) continue;
    snprintf(hex, sizeof hex, "%02X=", n);
    out += hex + h.table[n] + "\r\n";
  }
  if (h.dakuten_tile != kHookNoMark) {
    snprintf(hex, sizeof hex, "%02X", h.dakuten_tile & 0xFF);
    out += std::string(hex) + "=tenten\r\n";
  }
  if (h.handakuten_tile != kHookNoMark) {
    snprintf(hex, sizeof hex, "%02X", h.handakuten_tile & 0xFF);
    out += std::string(hex) + "=maru\r\n";
  }
  out += "\r\n[selections]\r\n";
  for (const auto& s : h.selections) out += s.first + "=" + s.second + "\r\n";
  out += "\r\n[words]\r\n";
  for (const auto& w : h.words) out += w.first + "=" + w.second + "\r\n";
  return out;
}

bool TextHookerLoadTable(TextHooker* h, const char* path) {
  std::vector<uint8_t> data;
  FILE* fp = fopen(path, "rb");
  bool read = fp != nullptr;
  if (fp) {
    uint8_t chunk[65536];
    size_t n;
    // A table is a few kilobytes; anything past 16 MiB is not one.
    while ((n = fread(chunk, 1, sizeof chunk, fp)) > 0 && data.size() < (16u << 20))
      data.insert(data.end(), chunk, chunk + n);
    // A read error or a file at the size limit counts as unread, so a truncated table is never
    // parsed.
    read = !ferror(fp) && data.size() < (16u << 20);
    fclose(fp);
  }
  int line = 0;
  if (read && TextHookerParseTable(data.data(), data.size(), h, &line)) {
    h->hooked_text += "\r\nTable Loaded Successfully!";
    return true;
  }
  h->hooked_text += "\r\nTable is not Loaded!\r\nError on line: " + std::to_string(line);
  return false;
}

bool TextHookerSaveTable(const TextHooker& h, const char* path) {
  std::string text = TextHookerFormatTable(h);
  return EmuReplaceFileWithBytes(path, text.data(), text.size());
}

// ---- Translation ---------------------------------------------------------------------

std::string TextHookerRequestBody(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string body = "before=";
  size_t n = std::min<size_t>(text.size(), 1023);
  // Every byte is escaped, even plain letters, so no character can be mistaken for form syntax: 82
  // A9 becomes "%82%A9".
  for (size_t i = 0; i < n; i++) {
    uint8_t b = static_cast<uint8_t>(text[i]);
    body += '%';
    body += digits[b >> 4];
    body += digits[b & 15];
  }
  return body + "&wb_lp=JAEN&start=%96%7C+%96%F3";
}

bool TextHookerParseAnswer(const std::string& page, std::string* translation) {
  static const char start[] = "name=\"after\" wrap=\"virtual\" style=\"width:320px;\">";
  size_t from = page.find(start);
  if (from == std::string::npos) return false;
  // The array size counts the terminating zero, which is not part of the marker in the page.
  from += sizeof start - 1;
  size_t to = page.find("</textarea>", from);
  if (to == std::string::npos) return false;
  std::string out;
  for (size_t i = from; i < to; i++) {
    char c = page[i];
    if (c == '\r' || c == '\n') {
      // Skips the LF of a CR LF pair so that it yields one break, not two.
      if (c == '\r' && i + 1 < to && page[i + 1] == '\n') i++;
      out += "\r\n";
    } else {
      out += c;
    }
  }
  *translation = out;
  return true;
}

static size_t Collect(char* data, size_t size, size_t count, void* context) {
  std::string* page = static_cast<std::string*>(context);
  // An answer page is small; a service that keeps sending is cut off.
  if (page->size() > (4u << 20)) return 0;
  page->append(data, size * count);
  return size * count;
}

bool TextHookerTranslate(const std::string& url, const std::string& text, long timeout_ms,
                         std::string* result) {
  if (url.empty()) {
    *result = "No translation service is set (TextHookerServiceUrl in the configuration).";
    return false;
  }
  if (url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0) {
    *result = "The translation service address must start with http:// or https://: " + url;
    return false;
  }
  // Runs once per process, on the first call that gets this far; a failure is remembered and not
  // retried.
  static bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  CURL* curl = initialised ? curl_easy_init() : nullptr;
  if (!curl) {
    *result = "The network library could not be started.";
    return false;
  }
  // libcurl keeps only a pointer to the post data, so this string must live until the transfer has
  // finished.
  std::string body = TextHookerRequestBody(text);
  std::string page;
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for time-outs, which matters when the call runs on a
  // secondary thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  // The status has to be read before the handle is freed; it stays 0 if no response arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) {
    *result = std::string("Communicating with the translation service failed: ") +
              (error[0] ? error : curl_easy_strerror(code));
    return false;
  }
  // With redirects off, a 301 or 302 also ends here and is reported by its number.
  if (status != 200) {
    *result = "The translation service answered with status " + std::to_string(status) + ".";
    return false;
  }
  if (!TextHookerParseAnswer(page, result)) {
    *result = "The translation service's answer holds no translation.";
    return false;
  }
  return true;
}
