// RAM filter rules and the memory watch list, with its file and recent list.
#include "tools/ram_watch.h"
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "core/emu.h"
#include "tools/debugger.h"

// Holds the state and logic behind the RAM filter and the memory watch list, handing results to
// the windows as finished text. The filter copies RAM into one snapshot per applied rule, then
// tests each address against the rules so far, comparing each snapshot with the one before it. The
// watch list keeps typed address text beside its parsed form, so every change of the text goes
// through MemWatchParse before MemWatchValueText reads memory. Saving and loading share one
// encoding of two words a line, and a successful save or load sets the path, clears the dirty flag
// and updates the recent list.
RamFilterState ram_filter;
MemWatchState mem_watch;

namespace {

// Indexed by rule type, so the order must match the cases of RulePasses. The first three need no
// earlier snapshot, which RamFilterTypeCount relies on.
const char* const kTypeTexts[kRamFilterTypes] = {
    "Any",
    "Exact value",
    "All but value",
    "Less than last value",
    "Less than or equal to last value",
    "Equal to last value",
    "Not equal to last value",
    "Greater than or equal to last value",
    "Greater than last value",
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The typed byte of a value rule: 1-2 hex digits, else -1.
int RuleValue(const std::string& text) {
  // Two digits at most keep the result in 0..255, so -1 cannot be mistaken for a byte: "a" gives
  // 10 and "1F" gives 31.
  if (text.empty() || text.size() > 2) return -1;
  int value = 0;
  for (char c : text) {
    int d = HexDigit(c);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// cur comes from the rule's own snapshot and prev from the rule before it; value matters to types
// 1 and 2 only.
bool RulePasses(int type, int value, uint8_t cur, uint8_t prev) {
  switch (type) {
    case 1: return cur == value;
    case 2: return cur != value;
    case 3: return cur < prev;
    case 4: return cur <= prev;
    case 5: return cur == prev;
    case 6: return cur != prev;
    case 7: return cur >= prev;
    case 8: return cur > prev;
    default: return true;
  }
}

bool AnyFieldHasText() {
  for (const Watch& w : mem_watch.watches)
    if (!w.address_text.empty() || !w.name.empty()) return true;
  return false;
}

// '|' stands for a space, and alone for an empty field.
std::string Encode(const std::string& field) {
  // An empty field still needs a word of its own, or the name after an empty address would be read
  // back as the address.
  if (field.empty()) return "|";
  std::string out = field;
  for (char& c : out)
    if (c == ' ') c = '|';
  return out;
}

std::string Decode(const std::string& word, size_t limit) {
  if (word == "|") return "";
  std::string out = word.substr(0, limit);
  for (char& c : out)
    if (c == '|') c = ' ';
  return out;
}

// The callback MemWatchSave hands to EmuReplaceFile; context is the finished file text, and a
// short write returns false.
bool WriteText(FILE* fp, void* context) {
  const std::string* text = static_cast<const std::string*>(context);
  return fwrite(text->data(), 1, text->size(), fp) == text->size();
}

}  // namespace

// ---- RAM filter -------------------------------------------------------------

const char* RamFilterTypeText(int type) {
  return type >= 0 && type < kRamFilterTypes ? kTypeTexts[type] : "";
}

// Rule 0 has no earlier snapshot to compare with, so it gets only the types that need none.
int RamFilterTypeCount(int rule) { return rule == 0 ? 3 : kRamFilterTypes; }

bool RamFilterTypeHasValue(int type) { return type == 1 || type == 2; }

void RamFilterReset() {
  for (RamFilterRule& r : ram_filter.rules) r = RamFilterRule{0, ""};
  memset(ram_filter.snapshots, 0, sizeof ram_filter.snapshots);
  ram_filter.results.clear();
  ram_filter.available = 1;
}

bool RamFilterApply(int a, std::string* error, uint8_t (*read)(uint16_t)) {
  if (a < 0 || a >= kRamFilterRules || !game_info) return false;
  int values[kRamFilterRules] = {};
  // All rules up to a are checked before any snapshot or result changes, so a rejected value
  // leaves the previous results standing.
  for (int k = 0; k <= a; k++) {
    const RamFilterRule& rule = ram_filter.rules[k];
    if (rule.type < 0 || rule.type >= RamFilterTypeCount(k)) {
      if (error) *error = "Invalid rule";
      return false;
    }
    if (!RamFilterTypeHasValue(rule.type)) continue;
    values[k] = RuleValue(rule.value);
    if (values[k] < 0) {
      if (error) *error = "Invalid byte value";
      return false;
    }
  }
  if (!read) read = DbgGetMem;
  // Only snapshot a is taken anew. Those of the earlier rules keep the RAM of the moment they were
  // applied, and later ones are not consulted.
  for (int j = 0; j < kRamSize; j++) ram_filter.snapshots[a][j] = read(uint16_t(j));

  ram_filter.results.clear();
  char part[16];
  for (int j = 0; j < kRamSize; j++) {
    bool pass = true;
    for (int k = 0; k <= a && pass; k++) {
      // The 0 for rule 0 is a filler that no type allowed there looks at.
      uint8_t prev = k ? ram_filter.snapshots[k - 1][j] : 0;
      pass = RulePasses(ram_filter.rules[k].type, values[k], ram_filter.snapshots[k][j], prev);
    }
    if (!pass) continue;
    snprintf(part, sizeof part, "%04X: %02X", j, ram_filter.snapshots[0][j]);
    std::string line = part;
    for (int k = 1; k <= a; k++) {
      snprintf(part, sizeof part, " -> %02X", ram_filter.snapshots[k][j]);
      line += part;
    }
    ram_filter.results.push_back(line);
  }
  // Opens the rule after the one applied: a = 0 gives 2, so rules 0 and 1 can be edited, while a =
  // 8 and a = 9 both give 10. Applying an earlier rule again closes the later ones.
  ram_filter.available = a + 2 < kRamFilterRules ? a + 2 : kRamFilterRules;
  return true;
}

// ---- Memory watch -----------------------------------------------------------

void MemWatchParse(Watch* w) {
  w->valid = w->is_word = w->is_hex = false;
  w->address = 0;
  const std::string& t = w->address_text;
  if (t.empty()) return;
  size_t at = 0;
  bool bang = false;
  if (t[0] == 'x') { w->is_hex = true; at = 1; }
  else if (t[0] == 'X') { w->is_hex = w->is_word = true; at = 1; }
  else if (t[0] == '!') { w->is_word = true; bang = true; at = 1; }
  int digits = 0;
  uint32_t address = 0;
  // Stops after four digits and ignores what follows, so the address fits 16 bits; a character
  // that is not hex among the first four leaves the watch invalid.
  for (; at < t.size() && digits < 4; at++, digits++) {
    int d = HexDigit(t[at]);
    if (d < 0) return;
    address = address * 16 + uint32_t(d);
  }
  // After '!' all four digits are required: "!0012" is valid and "!12" is not.
  if (digits == 0 || (bang && digits != 4)) return;
  w->address = uint16_t(address);
  w->valid = true;
}

void MemWatchSetAddress(int index, const std::string& text) {
  if (index < 0 || index >= kWatchCount) return;
  Watch& w = mem_watch.watches[index];
  w.address_text = text.substr(0, kWatchAddressChars);
  MemWatchParse(&w);
  if (AnyFieldHasText()) mem_watch.watch_dirty = true;
}

void MemWatchSetName(int index, const std::string& text) {
  if (index < 0 || index >= kWatchCount) return;
  mem_watch.watches[index].name = text.substr(0, kWatchNameChars);
  if (AnyFieldHasText()) mem_watch.watch_dirty = true;
}

std::string MemWatchValueText(const Watch& w, uint8_t (*read)(uint16_t)) {
  if (!w.valid || !game_info) return "-    ";
  if (!read) read = DbgGetMem;
  unsigned value = read(w.address);
  // Words are low byte first, and the cast wraps the second address from $FFFF to $0000. Bytes $34
  // and $12 show as "1234 " in hex.
  if (w.is_word) value |= unsigned(read(uint16_t(w.address + 1))) << 8;
  char text[8];
  if (w.is_word) snprintf(text, sizeof text, w.is_hex ? "%04X" : "%05u", value);
  else snprintf(text, sizeof text, w.is_hex ? "%02X" : "%03u", value);
  std::string out = text;
  // Pads to the width of the longest value, "65535", so every text is five characters.
  out.resize(5, ' ');
  return out;
}

bool MemWatchAddAddress(const std::string& text) {
  for (int i = 0; i < kWatchCount; i++) {
    // Only the address decides whether a watch is free; a name already there stays.
    if (!mem_watch.watches[i].address_text.empty()) continue;
    MemWatchSetAddress(i, text);
    return true;
  }
  return false;
}

// The recent list is kept.
void MemWatchNew() {
  for (Watch& w : mem_watch.watches) w = Watch{};
  mem_watch.watch_path.clear();
  mem_watch.watch_dirty = false;
}

std::string MemWatchFileText() {
  std::string text;
  // Empty watches are written too, as "| |", because the loader skips blank lines and later
  // entries would otherwise move up.
  for (const Watch& w : mem_watch.watches) text += Encode(w.address_text) + " " + Encode(w.name) + "\n";
  return text;
}

std::string MemWatchSaveAsName(const std::string& chosen) {
  // "list" becomes "list.txt" and "list.dat" stays, but "list.json" becomes "list.json.txt"
  // because its fourth-last character is 'j'.
  if (chosen.size() < 4 || chosen[chosen.size() - 4] != '.') return chosen + ".txt";
  return chosen;
}

bool MemWatchSave(const std::string& path, std::string* error) {
  std::string text = MemWatchFileText();
  if (path.empty() || !EmuReplaceFile(path.c_str(), WriteText, &text)) {
    if (error) *error = path + ": could not be written";
    return false;
  }
  mem_watch.watch_path = path;
  mem_watch.watch_dirty = false;
  MemWatchRecentAdd(path);
  return true;
}

void MemWatchLoadText(const std::string& text, std::vector<std::string>* warnings) {
  // Entries are built here and copied over all watches at the end, so those the text does not
  // reach come out empty.
  Watch loaded[kWatchCount];
  int entry = 0, line_number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // Counts blank lines as well, so warnings give the line's place in the text, while entry
    // counts only lines that hold words.
    line_number++;
    std::vector<std::string> words;
    size_t p = 0;
    bool bad_char = false;
    while (p < line.size()) {
      while (p < line.size() && isspace(static_cast<unsigned char>(line[p]))) p++;
      size_t start = p;
      while (p < line.size() && !isspace(static_cast<unsigned char>(line[p]))) {
        if (static_cast<unsigned char>(line[p]) < 32) bad_char = true;
        p++;
      }
      if (p > start) words.push_back(line.substr(start, p - start));
    }
    if (words.empty()) continue;   // blank lines hold no entry
    auto warn = [&](const char* why) {
      if (warnings) warnings->push_back("line " + std::to_string(line_number) + ": " + why);
    };
    if (entry >= kWatchCount) {
      warn("more than 24 entries; ignored");
      continue;
    }
    if (bad_char) {
      warn("control characters; entry left empty");
      // The bad line still uses up its entry, so the ones after it keep their places.
      entry++;
      continue;
    }
    if (words.size() > 2) warn("more than an address and a name; the rest is ignored");
    loaded[entry].address_text = Decode(words[0], kWatchAddressChars);
    if (words.size() > 1) loaded[entry].name = Decode(words[1], kWatchNameChars);
    MemWatchParse(&loaded[entry]);
    entry++;
  }
  for (int i = 0; i < kWatchCount; i++) mem_watch.watches[i] = loaded[i];
}

bool MemWatchLoad(const std::string& path, std::string* error, std::vector<std::string>* warnings) {
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp) {
    if (error) *error = path + ": " + strerror(errno);
    return false;
  }
  std::string text;
  char buffer[4096];
  size_t got;
  // A watch file is 24 short lines; anything far larger is not one.
  while ((got = fread(buffer, 1, sizeof buffer, fp)) > 0 && text.size() < (1u << 20)) text.append(buffer, got);
  // The error flag has to be read before fclose, which ends the stream's life.
  bool failed = ferror(fp) != 0;
  fclose(fp);
  if (failed || text.size() >= (1u << 20)) {
    if (error) *error = path + (failed ? ": could not be read" : ": too large for a watch file");
    return false;
  }
  MemWatchLoadText(text, warnings);
  mem_watch.watch_path = path;
  mem_watch.watch_dirty = false;
  MemWatchRecentAdd(path);
  return true;
}

void MemWatchRecentAdd(const std::string& path) {
  std::string* r = mem_watch.recent;
  // A path not in the list takes the last place, pushing out the oldest. With A B C D E, adding C
  // gives C A B D E, and adding F gives F A B C D.
  int found = kWatchRecent - 1;
  for (int i = 0; i < kWatchRecent; i++)
    if (r[i] == path) { found = i; break; }
  for (int i = found; i > 0; i--) r[i] = r[i - 1];
  r[0] = path;
}

std::string MemWatchRecentItemText(int index) {
  if (index < 0 || index >= kWatchRecent || mem_watch.recent[index].empty()) return "";
  const std::string& p = mem_watch.recent[index];
  std::string shown = p.size() > 127 ? p.substr(p.size() - 127) : p;
  return "&" + std::to_string((index + 1) % 10) + ". " + shown;
}
