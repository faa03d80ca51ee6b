// NL name files: reading, the per-address lines and the name substitution;
// the bookmark list.
#include "tools/symbols.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include "core/emu.h"

// Turns NL text into per-address names and comments, and keeps a small list of bookmarked
// addresses. Text goes through LogicalLines, which joins continued lines, then ParseLine, which
// appends one entry or a whole range and leaves an error code for NlParse to collect. NlReload
// fills the two shared lists, which NlLinesFor searches by address text and NlReplaceNames applies
// to a block of text. The bookmark functions change bookmark_items first and derive bookmarks from
// it, except BookmarkRefill, which goes the other way.
std::vector<std::string> bookmark_items;
std::vector<uint16_t> bookmarks;

namespace {

std::vector<NameEntry> ram_list, rom_list;
// Starts true so that the first NlReload reads the ROM list. After that the ROM file is read again
// only when this is set, while the RAM file is read on each call.
bool rom_reload = true;
std::string last_reported[2];   // content of each file whose errors were shown

// More names than the address space twice over only come from a damaged
// or hostile file; the ranges that would pass this are refused.
constexpr size_t kMaxEntries = 0x20000;

bool IsHex(char c) { return isxdigit(static_cast<unsigned char>(c)) != 0; }

// Tests the half-open span [from, to); an empty span counts as not hex.
bool AllHex(const std::string& s, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; i++)
    if (!IsHex(s[i])) return false;
  return true;
}

// Splits the text into logical lines: a line whose next line begins with
// "\" continues there ("\n\" becomes "\r\n"; after "\r\n" the "\" becomes a
// space). Text after the last line end is not read.
struct LogicalLine {
  std::string text;
  size_t end;   // offset after its last line end
};

std::vector<LogicalLine> LogicalLines(const std::string& text) {
  std::vector<LogicalLine> lines;
  std::string current;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c != '\n') {
      current += c;
      continue;
    }
    // Both forms put two characters where the line end and the "\" stood, so joining does not
    // change the length of the text.
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      if (!current.empty() && current.back() == '\r') current += "\n ";
      else current += "\r\n";
      i++;   // the "\" is used up
      continue;
    }
    lines.push_back({current, i + 1});
    current.clear();
  }
  return lines;
}

// 0 when the address part is valid, else its error code.
int CheckAddress(const std::string& a) {
  if (a.size() <= 5 && (a.empty() || a[0] != '$')) return 4;
  if (a.size() == 5) return a[0] == '$' && AllHex(a, 1, 5) ? 0 : 4;
  if (a.size() < 5 || a.size() == 6) return 7;
  if (a[0] != '$' || !AllHex(a, 1, 5) || a[5] != '/') return 5;
  return AllHex(a, 6, a.size()) ? 0 : 6;
}

// Cuts the line at its first two "#"; a later "#" belongs to the comment. Entries go straight into
// out, so a range stopped by error 9 leaves the entries it had already added.
void ParseLine(const std::string& raw, std::vector<NameEntry>* out, int* error) {
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t first = line.find('#');
  if (first == std::string::npos) {
    *error = 3;
    return;
  }
  std::string address = line.substr(0, first);
  if ((*error = CheckAddress(address)) != 0) return;
  size_t second = line.find('#', first + 1);
  if (second == std::string::npos) {
    *error = 8;
    return;
  }
  std::string name = line.substr(first + 1, second - first - 1);
  std::string comment = line.substr(second + 1);
  // A comment whose first byte is below 14, which includes tab, CR and LF, is dropped whole, not
  // trimmed.
  if (!comment.empty() && static_cast<unsigned char>(comment[0]) < 14) comment.clear();
  if (address.size() == 5) {
    if (out->size() >= kMaxEntries) {
      *error = 9;
      return;
    }
    out->push_back({address, name, comment});
    return;
  }
  // A range: entries start + 0 .. start + length, named name[i], up to $FFFF.
  unsigned long start = strtoul(address.substr(1, 4).c_str(), nullptr, 16);
  std::string digits = address.substr(6);
  // Leading zeros are skipped before digits are counted, so "/00000002" is still length 2. More
  // than four significant digits would pass the end of the address space anyway, so they become
  // 0xFFFF without a conversion that could overflow.
  size_t significant = digits.find_first_not_of('0');
  unsigned long length = 0;
  if (significant != std::string::npos) {
    if (digits.size() - significant > 4) length = 0xFFFF;
    else length = strtoul(digits.c_str() + significant, nullptr, 16);
  }
  // The length is inclusive: "$0300/2#Tab#" gives Tab[0], Tab[1] and Tab[2] at $0300 to $0302.
  // "$FFFE/5#Tab#" stops after $FFFF with two entries.
  for (unsigned long i = 0; i <= length && start + i <= 0xFFFF; i++) {
    if (out->size() >= kMaxEntries) {
      *error = 9;
      return;
    }
    char text[8], suffix[16];
    snprintf(text, sizeof text, "$%04lX", start + i);
    snprintf(suffix, sizeof suffix, "[%lX]", i);
    out->push_back({text, name + suffix, comment});
  }
}

bool ReadWholeFile(const char* path, std::string* text) {
  FILE* fp = fopen(path, "rb");
  if (!fp) return false;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, fp)) > 0) text->append(buffer, n);
  fclose(fp);
  return true;
}

// Reads one of the two files; errors are shown once for each new content.
std::vector<NameEntry> LoadAndReport(const std::string& path, int which) {
  std::string text;
  if (path.empty() || !ReadWholeFile(path.c_str(), &text)) return {};
  std::vector<NlError> errors;
  std::vector<NameEntry> list = NlParse(text, &errors);
  if (!errors.empty() && text != last_reported[which]) {
    last_reported[which] = text;
    std::string report;
    for (const NlError& e : errors) report += NlErrorText(e, path.c_str()) + "\n";
    // The report quotes lines from the file, so it is passed as an argument; a "%" in it must not
    // be taken as a format.
    EmuPrintError("%s", report.c_str());
  }
  return list;
}

// Compares the text exactly, case included, and the first of several entries for an address wins.
// The pointer is good only until the list changes.
const NameEntry* Find(const std::vector<NameEntry>& list, const char* text) {
  for (const NameEntry& e : list)
    if (e.address_text == text) return &e;
  return nullptr;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// cannot loop forever. An empty search text would match at every position and is refused.
void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = 0; (at = text->find(from, at)) != std::string::npos; at += to.size())
    text->replace(at, from.size(), to);
}

std::string ImageName() { return game_info && game_info->filename ? game_info->filename : ""; }

}  // namespace

// Blank lines are skipped without an error. The errors pointer may be null when the caller does
// not want them.
std::vector<NameEntry> NlParse(const std::string& text, std::vector<NlError>* errors) {
  std::vector<NameEntry> list;
  for (const LogicalLine& line : LogicalLines(text)) {
    if (line.text.empty() || line.text == "\r") continue;
    int error = 0;
    ParseLine(line.text, &list, &error);
    if (error && errors) errors->push_back({error, line.text, text.substr(line.end)});
  }
  return list;
}

std::vector<NameEntry> NlLoadFile(const char* path, std::vector<NlError>* errors) {
  std::string text;
  if (!path || !ReadWholeFile(path, &text)) return {};
  return NlParse(text, errors);
}

std::string NlErrorText(const NlError& e, const char* path) {
  return "Error (Code: " + std::to_string(e.code) + "): Invalid line \"" + e.line + "\" in NL file \"" +
         (path ? path : "") + "\"";
}

// With no game loaded the name stays empty, which LoadAndReport takes as no file.
std::string NlRamFileName() {
  std::string image = ImageName();
  return image.empty() ? image : image + ".ram.nl";
}

std::string NlRomFileName() {
  std::string image = ImageName();
  return image.empty() ? image : image + ".0.nl";
}

void NlReload() {
  ram_list = LoadAndReport(NlRamFileName(), 0);
  if (rom_reload) {
    rom_list = LoadAndReport(NlRomFileName(), 1);
    rom_reload = false;
  }
}

void NlRequestRomReload() { rom_reload = true; }

void NlClear() {
  ram_list.clear();
  rom_list.clear();
  rom_reload = true;
}

// Clearing the flag keeps the next NlReload from replacing the ROM list given here; the RAM list
// is read from its file again regardless.
void NlSetLists(const std::vector<NameEntry>& ram, const std::vector<NameEntry>& rom) {
  ram_list = ram;
  rom_list = rom;
  rom_reload = false;
}

std::string NlLinesFor(uint16_t address) {
  char text[8];
  snprintf(text, sizeof text, "$%04X", address);
  const NameEntry* e = Find(address < 0x8000 ? ram_list : rom_list, text);
  if (!e) return "";
  std::string lines;
  if (!e->name.empty()) lines += "Name: " + e->name + "\r\n";
  if (!e->comment.empty()) lines += "Comment: " + e->comment + "\r\n";
  return lines;
}

// Entries are applied one after another to the same text, so a later entry also sees the names put
// in by earlier ones.
std::string NlReplaceNames(const std::string& text) {
  std::string out = text;
  for (const std::vector<NameEntry>* list : {&ram_list, &rom_list})
    for (const NameEntry& e : *list)
      if (!e.name.empty()) ReplaceAll(&out, e.address_text, e.name);
  return out;
}

// ---- Bookmarks -----------------------------------------------------------------

namespace {

void RebuildBookmarks() {
  bookmarks.clear();
  for (const std::string& item : bookmark_items)
    bookmarks.push_back(uint16_t(strtoul(item.c_str(), nullptr, 16)));
}

}  // namespace

// Four hex digits are the most that fit the uint16_t in bookmarks. The sort is by text, so "10"
// comes before "9", and a new item can shift the index of others.
bool BookmarkAdd(const std::string& text) {
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (!IsHex(c)) return false;
  bookmark_items.push_back(text);
  std::sort(bookmark_items.begin(), bookmark_items.end());
  RebuildBookmarks();
  return true;
}

// The index counts in the sorted list. Both lists have the same order after the rebuild, so it
// fits either one; an index past the end is ignored.
void BookmarkDelete(size_t index) {
  if (index >= bookmark_items.size()) return;
  bookmark_items.erase(bookmark_items.begin() + long(index));
  RebuildBookmarks();
}

// Leading zeros are lost here: an item typed as "0080" comes back as "80".
void BookmarkRefill() {
  bookmark_items.clear();
  for (uint16_t b : bookmarks) {
    char text[8];
    snprintf(text, sizeof text, "%X", b);
    bookmark_items.push_back(text);
  }
}
