// The cheat list and its file, periodic writes and read substitutions, the
// page map, the code forms and the cheat search.
#include "core/cheats/cheat.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "core/bus.h"
#include "core/cheats/genie.h"
#include "core/console.h"
#include "core/files/names.h"
#include "core/files/replace.h"
#include "core/hooks.h"
#include "core/log.h"
#include "core/ppu/video.h"

namespace {

// One installed substitution: the handler it replaced at addr.
struct Substitution {
  uint16_t addr;
  uint8_t val;
  int compare;
  // Restored by CheatRemoveSubstitutions, and called by CheatSubstituteRead to get the real byte
  // for a cheat with a compare value.
  BusReader saved;
};

// Search table: bits 0-7 the original value, bit 14 excluded, bit 15 not
// searchable (its page was unmapped when the search began).
enum : uint16_t { kExcluded = 0x4000, kUnsearchable = 0x8000 };

// The cheat list, its installed substitutions and the search, in one record.
struct CheatList {
  std::vector<CheatInfo> cheats;
  bool cheats_changed;
  unsigned list_version;  // counts every change of the list, loads and flushes included
  // An entry's position here is packed into its word in cheat_substitution_word, so entries may
  // only be appended or cleared together; erasing one from the middle would shift the indexes of
  // the rest.
  std::vector<Substitution> substitutions;
  // Null while no search is active. SearchTableReady allocates its 65536 entries, one per address,
  // and CheatFlushFile frees them.
  uint16_t* search_table;
};
CheatList cheat_list;

enum { kMaxLine = 2048, kMaxReportedLines = 8 };
// A cheat file larger than this is no cheat file.
constexpr long kMaxFileSize = 16 << 20;

void ReportOutOfMemory() { EmuPrintError("Error allocating memory for cheat data."); }

// Names hold printable characters only, so every name fits on one line.
std::string CleanName(const char* name, size_t length) {
  std::string out(name, length);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    // One space replaces each rejected byte, so the length stays the same; a two-byte UTF-8
    // character becomes two spaces. Line breaks are replaced too, which keeps a name from
    // splitting its line in the file.
    if (u < 32 || u > 127) c = ' ';
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to `width` hexadecimal digits (at least one) at *p.
bool ReadHex(const char** p, const char* end, int width, int* out) {
  int value = 0, digits = 0;
  // Digits beyond the width stay unread for the caller to judge: "12345" with width 4 gives 0x1234
  // and leaves *p on the "5". On failure *out is still written, as 0.
  while (*p < end && digits < width) {
    int d = HexDigit(**p);
    if (d < 0) break;
    value = value * 16 + d;
    (*p)++;
    digits++;
  }
  *out = value;
  return digits > 0;
}

// One or more colons.
bool ReadColons(const char** p, const char* end) {
  // A run of colons counts as one separator, so "00ff::12" reads like "00ff:12".
  if (*p >= end || **p != ':') return false;
  while (*p < end && **p == ':') (*p)++;
  return true;
}

}  // namespace

// ---- File lines ------------------------------------------------------------

// One reading of a line; `compare_prefix` says whether a "C" after the
// optional "S" is the compare prefix or the first digit of the address.
static bool ParseLineAs(const char* line, size_t length, bool compare_prefix, CheatInfo* out,
                        int* address_digits) {
  const char* p = line;
  const char* end = line + length;
  CheatInfo c;
  c.type = CheatOldStyle;
  bool with_compare = false;
  if (p < end && *p == 'S') { c.type = CheatReadSubstitute; p++; }
  if (compare_prefix && p < end && *p == 'C') {
    with_compare = true;
    p++;
  }
  // A colon in front of the address marks a disabled cheat; without it the status keeps its
  // default of 1.
  if (p < end && *p == ':') { c.status = 0; p++; }
  int addr, val, compare = -1;
  const char* digits = p;
  // Past this test a colon is known to follow the address, so the digit count taken next ends
  // there and lies between 1 and 4.
  if (!ReadHex(&p, end, 4, &addr) || !ReadColons(&p, end) || !ReadHex(&p, end, 2, &val)) return false;
  *address_digits = static_cast<int>(strspn(digits, "0123456789abcdefABCDEF"));
  if (with_compare && (!ReadColons(&p, end) || !ReadHex(&p, end, 2, &compare))) return false;
  // The name follows the colon after the numbers; a line may end without one.
  if (p < end && *p != ':' && *p != '\r' && *p != '\n') return false;
  // Only one colon is skipped here, so any further ones belong to the name.
  if (p < end && *p == ':') p++;
  const char* name_end = p;
  while (name_end < end && *name_end != '\r' && *name_end != '\n') name_end++;
  c.name = CleanName(p, static_cast<size_t>(name_end - p));
  c.addr = static_cast<uint16_t>(addr);
  c.val = static_cast<uint8_t>(val);
  c.compare = compare;
  *out = c;
  return true;
}

// An upper-case address of $C000-$CFFF starts with the compare prefix's
// letter. The prefixed reading wins when it parses with a full four-digit
// address (as this program writes its lines); otherwise a reading of the
// "C" as the address's first digit is taken when that parses, and only then
// a prefixed reading with a shorter address.
bool CheatParseLine(const char* line, size_t length, CheatInfo* out) {
  CheatInfo prefixed, plain;
  int prefixed_digits = 0, plain_digits = 0;
  bool as_prefix = ParseLineAs(line, length, true, &prefixed, &prefixed_digits);
  // "Cc000:12:34:x" ends here: after the prefix come four digits, giving address $C000, value $12
  // and compare $34.
  if (as_prefix && prefixed_digits == 4) return *out = prefixed, true;
  // "C000:12:34:x" ends here: read with a prefix, its address would be only "000", so it becomes
  // address $C000, value $12 and the name "34:x".
  if (ParseLineAs(line, length, false, &plain, &plain_digits)) return *out = plain, true;
  // "C:123:12:34:x" gets this far. Without the prefix, "C" would be the address and "12" the
  // value, and the "3" left over fails. With it, the line is a disabled cheat at $0123 with value
  // $12 and compare $34.
  if (as_prefix) return *out = prefixed, true;
  return false;
}

// The lower-case, four-digit address is what lets CheatParseLine read the line back unambiguously:
// only an upper-case "C" is taken as the prefix, so "c000:12:x" has no compare while
// "Cc000:12:34:x" has one.
std::string CheatFormatLine(const CheatInfo& c) {
  char numbers[32];
  if (c.compare >= 0)
    snprintf(numbers, sizeof numbers, "%04x:%02x:%02x:", c.addr, c.val, c.compare & 0xFF);
  else
    snprintf(numbers, sizeof numbers, "%04x:%02x:", c.addr, c.val);
  std::string line;
  if (c.type == CheatReadSubstitute) line += 'S';
  if (c.compare >= 0) line += 'C';
  if (!c.status) line += ':';
  return line + numbers + CleanName(c.name.data(), c.name.size()) + "\n";
}

// ---- Loading and saving --------------------------------------------------

static std::string CheatFileName() { return EmuMakeFileName(FileKind::CheatFile, 0, "cht"); }

// Adds every line that parses; reports the others with their numbers.
static void AddLines(const char* text, size_t size, const char* source) {
  std::string report;
  int bad = 0, number = 0;
  size_t pos = 0;
  while (pos < size) {
    size_t stop = pos;
    while (stop < size && text[stop] != '\n') stop++;
    number++;
    size_t length = stop - pos;
    const char* line = text + pos;
    // The last line may lack its newline; pos then lands on size and ends the loop.
    pos = stop < size ? stop + 1 : stop;
    size_t content = length;
    while (content > 0 && (line[content - 1] == '\r')) content--;
    if (content == 0) continue;   // an empty line holds no cheat
    CheatInfo c;
    const char* reason = nullptr;
    // The length is tested before parsing. It includes a trailing carriage return but not the
    // newline.
    if (length >= kMaxLine) reason = "longer than 2047 characters";
    else if (!CheatParseLine(line, length, &c)) reason = "not a cheat (address:value[:compare]:name)";
    if (reason) {
      // Bad lines past the eighth are only counted, which bounds the message: with 11 bad lines,
      // eight are listed and "and 3 more" follows.
      if (++bad <= kMaxReportedLines) report += "line " + std::to_string(number) + ": " + reason + "\n";
      continue;
    }
    // Appended directly rather than through CheatAdd, which would mark the list as changed and
    // rebuild the substitutions for every line.
    cheat_list.cheats.push_back(c);
  }
  if (!bad) return;
  if (bad > kMaxReportedLines) report += "and " + std::to_string(bad - kMaxReportedLines) + " more\n";
  EmuPrintError("Cheat file \"%s\": %d line(s) could not be read and were skipped; the file is kept "
                "as it is unless the cheat list is changed.\n%s",
                source, bad, report.c_str());
}

// Takes the installed handlers out before the list grows, so each way out of a load must end in
// CheatRebuildSubstitutions. The cheats already in the list stay, and the lines read are appended
// to them.
static void BeginLoad() {
  CheatRemoveSubstitutions();
  cheat_list.substitutions.clear();
  cheat_list.cheats_changed = false;
}

void CheatLoadText(const char* text, size_t size, const char* source) {
  BeginLoad();
  AddLines(text, size, source ? source : "");
  CheatRebuildSubstitutions();
}

void CheatLoadFile(FILE* stream) {
  BeginLoad();
  std::string name = stream ? std::string("(stream)") : CheatFileName();
  FILE* fp = stream ? stream : fopen(name.c_str(), "rb");
  if (!fp) {
    // A game without a cheat file is the normal case and passes silently; other failures to open
    // are reported.
    if (errno != ENOENT)
      EmuPrintError("Cheat file \"%s\" cannot be read: %s.", name.c_str(), strerror(errno));
    CheatRebuildSubstitutions();
    return;
  }
  std::string text;
  char buffer[65536];
  size_t n;
  bool too_large = false;
  while ((n = fread(buffer, 1, sizeof buffer, fp)) > 0) {
    text.append(buffer, n);
    // Tested after each chunk, so reading stops at most one buffer past the limit instead of
    // taking in the whole of a huge file.
    if (static_cast<long>(text.size()) > kMaxFileSize) {
      too_large = true;
      break;
    }
  }
  bool failed = ferror(fp) != 0;
  // A stream passed in still belongs to the caller and stays open; only a file opened here is
  // closed.
  if (!stream) fclose(fp);
  if (too_large || failed) {
    EmuPrintError("Cheat file \"%s\" cannot be read: %s; no cheats were loaded.", name.c_str(),
                  too_large ? "it is larger than 16 MiB" : "a read error");
    // Nothing was taken from it, so nothing may be written over it.
    CheatRebuildSubstitutions();
    return;
  }
  VideoShowMessage("Cheats file loaded.");
  EmuPrintf("Cheats file loaded.\n");
  AddLines(text.data(), text.size(), name.c_str());
  CheatRebuildSubstitutions();
}

// Writer callback for EmuReplaceFile. A short write returns false, which reports the failure
// instead of passing off a partial list as complete.
static bool WriteCheats(FILE* fp, void*) {
  for (const CheatInfo& c : cheat_list.cheats) {
    std::string line = CheatFormatLine(c);
    if (fwrite(line.data(), 1, line.size(), fp) != line.size()) return false;
  }
  return true;
}

bool CheatFlushFile(bool discard) {
  free(cheat_list.search_table);
  cheat_list.search_table = nullptr;
  bool ok = true;
  // Without a loaded game no file is touched, even if the list was changed.
  if (cheat_list.cheats_changed && !discard && game_info) {
    std::string name = CheatFileName();
    if (cheat_list.cheats.empty()) {
      // An emptied list deletes its file. A file that was not there to begin with counts as
      // success.
      if (remove(name.c_str()) != 0 && errno != ENOENT) {
        EmuPrintError("Cheat file \"%s\" cannot be deleted: %s.", name.c_str(), strerror(errno));
        ok = false;
      }
    } else if (!EmuReplaceFile(name.c_str(), WriteCheats, nullptr)) {
      VideoShowMessage("Error saving cheats.");
      EmuPrintError("Error saving cheats: \"%s\" cannot be written; the old file is kept.", name.c_str());
      ok = false;
    }
  }
  // The list is emptied even when the write failed, so the return value and the messages are the
  // only signs of it left to the caller.
  cheat_list.cheats.clear();
  cheat_list.cheats_changed = false;
  // With the list now empty, this only takes the installed handlers out and advances the list
  // version.
  CheatRebuildSubstitutions();
  return ok;
}

// ---- Editing -------------------------------------------------------------

static void Changed() {
  // Call this after the edit is in the list, because the rebuild reads the list as it stands. An
  // edit that sets the same values again still counts as a change.
  cheat_list.cheats_changed = true;
  CheatRebuildSubstitutions();
}

static bool ValidIndex(int index) { return index >= 0 && index < static_cast<int>(cheat_list.cheats.size()); }

bool CheatAdd(const char* name, uint32_t addr, uint32_t val, int compare, int type) {
  CheatInfo c;
  if (name) c.name = CleanName(name, strlen(name));
  // Only the low 16 bits are kept, so 0x18000 becomes $8000; the value is cut to its low 8 bits in
  // the same way.
  c.addr = static_cast<uint16_t>(addr);
  c.val = static_cast<uint8_t>(val);
  c.compare = compare < 0 ? -1 : (compare & 0xFF);
  c.type = type ? CheatReadSubstitute : CheatOldStyle;
  c.status = 1;
  cheat_list.cheats.push_back(c);
  Changed();
  return true;
}

bool CheatDelete(int index) {
  if (!ValidIndex(index)) return false;
  cheat_list.cheats.erase(cheat_list.cheats.begin() + index);
  Changed();
  return true;
}

int CheatToggle(int index) {
  if (!ValidIndex(index)) return -1;
  cheat_list.cheats[index].status = cheat_list.cheats[index].status ? 0 : 1;
  Changed();
  return cheat_list.cheats[index].status;
}

bool CheatSet(int index, const char* name, int addr, int val, int compare, int status, int type) {
  if (!ValidIndex(index)) return false;
  // The reference stays good through Changed, which rebuilds the substitutions but does not resize
  // the list of cheats.
  CheatInfo& c = cheat_list.cheats[index];
  if (name) c.name = CleanName(name, strlen(name));
  if (addr >= 0) c.addr = static_cast<uint16_t>(addr);
  if (val >= 0) c.val = static_cast<uint8_t>(val);
  if (status >= 0) c.status = status ? 1 : 0;
  c.compare = compare < 0 ? -1 : (compare & 0xFF);
  c.type = type ? CheatReadSubstitute : CheatOldStyle;
  Changed();
  return true;
}

bool CheatGet(int index, CheatInfo* out) {
  if (!ValidIndex(index)) return false;
  *out = cheat_list.cheats[index];
  return true;
}

int CheatCount() { return static_cast<int>(cheat_list.cheats.size()); }
unsigned CheatListVersion() { return cheat_list.list_version; }
bool CheatsChanged() { return cheat_list.cheats_changed; }

// ---- Page map ------------------------------------------------------------

void CheatMapReset() {
  // From here until a page is mapped again, CheatPageByte returns null for it, and both the
  // periodic writes and the search pass it over.
  for (uint8_t*& p : cheat_pages) p = nullptr;
  CheatMapPages(0x0000, 2, RAM);
}

// ---- Periodic writes and substitutions -------------------------------------

void CheatApplyPeriodic() {
  for (const CheatInfo& c : cheat_list.cheats) {
    if (!c.status || c.type != CheatOldStyle) continue;
    // Writes go in list order, so with several enabled cheats on one address the last one wins.
    // For substitutions it is the first.
    if (uint8_t* byte = CheatPageByte(c.addr)) *byte = c.val;
  }
}

// A word whose entry is gone: the handler answers with the open bus.
constexpr uint32_t kMaxSubstitutions = (1u << (32 - kCheatSubstituteIndexShift)) - 1;
// A rebuild stops before handing out the index kMaxSubstitutions, so this word can match no entry
// and always fails the bounds test in CheatSubstituteRead.
constexpr uint32_t kStaleWord = kCheatSubstituteCompare | kMaxSubstitutions << kCheatSubstituteIndexShift;

uint8_t CheatSubstituteRead(uint32_t address) {
  // Bits 0-7 hold the value to return and bits 8-15 the compare byte. With the compare flag set,
  // the bits from kCheatSubstituteIndexShift up give the entry's index.
  uint32_t word = cheat_substitution_word[address & 0xFFFF];
  // Without a compare value the word alone answers the read: the replaced handler is not called,
  // so any side effect it has does not happen.
  if (word & kCheatSubstituteCompare) {
    uint32_t i = word >> kCheatSubstituteIndexShift;
    // Not ours any more (the list changed under a layer that kept us): the
    // open bus is all that is left to say.
    if (i >= cheat_list.substitutions.size() || cheat_list.substitutions[i].addr != address)
      return BusOpenBusRead(address);
    uint8_t real = cheat_list.substitutions[i].saved(address);
    // With value $63 and compare $05, a real byte of $05 reads as $63 and a real $07 passes
    // through unchanged.
    if (real != ((word >> 8) & 0xFF)) return real;
  }
  return static_cast<uint8_t>(word);
}

void CheatRemoveSubstitutions() {
  // A handler installed over ours since (by a board) is the newer one: keep it.
  for (auto it = cheat_list.substitutions.rbegin(); it != cheat_list.substitutions.rend(); ++it) {
    if (BusGetReader(it->addr) == CheatSubstituteRead) BusSetReader(it->addr, it->addr, it->saved);
    // Done even where a newer handler stays in place, since that handler may have saved ours and
    // still call it. The old word would then point into a list that is about to be cleared.
    cheat_substitution_word[it->addr] = kStaleWord;
  }
  cheat_list.substitutions.clear();
}

void CheatRebuildSubstitutions() {
  cheat_list.list_version++;
  // Must come before the loop: with the old handlers still in place, the check for
  // CheatSubstituteRead below would take each one for an earlier cheat and skip it.
  CheatRemoveSubstitutions();
  for (const CheatInfo& c : cheat_list.cheats) {
    if (!c.status || c.type != CheatReadSubstitute) continue;
    BusReader current = BusGetReader(c.addr);
    if (current == CheatSubstituteRead) continue;   // the first cheat on an address wins
    // The index has to fit its bits in the word, and the all-ones index is reserved for the stale
    // word. Cheats beyond the limit stay in the list but are not installed.
    if (cheat_list.substitutions.size() >= kMaxSubstitutions) break;
    uint32_t word = c.val;
    // The current size is the index the entry gets when it is pushed below, so the word has to be
    // built before the push. Only words with a compare carry an index, because only they need the
    // saved handler.
    if (c.compare >= 0)
      word |= kCheatSubstituteCompare | static_cast<uint32_t>(c.compare) << 8 |
              static_cast<uint32_t>(cheat_list.substitutions.size()) << kCheatSubstituteIndexShift;
    cheat_substitution_word[c.addr] = word;
    cheat_list.substitutions.push_back({c.addr, c.val, c.compare, current});
    BusSetReader(c.addr, c.addr, CheatSubstituteRead);
  }
}

void CheatPower() {
  // Power rebuilt the handler tables: what the entries saved is gone.
  cheat_list.substitutions.clear();
  CheatRebuildSubstitutions();
}

int CheatSubstitutionCount() { return static_cast<int>(cheat_list.substitutions.size()); }

// ---- Game Genie and Pro Action Replay codes --------------------------------

static const char kGenieLetters[] = "APZLGITYEOXUKSVN";

static int GenieLetterValue(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const char* at = strchr(kGenieLetters, c);
  // strchr also finds the terminating zero, hence the test of c. A character outside the alphabet
  // counts as 0, the same as "A", so callers must check the letters first, as CheatParseCode does.
  return (c && at) ? static_cast<int>(at - kGenieLetters) : 0;
}

bool CheatDecodeGameGenie(const char* text, int* addr, int* val, int* compare) {
  size_t length = strlen(text);
  if (length != 6 && length != 8) return false;
  int k[8] = {};
  // Each letter gives four bits, which the address and value take in scattered pieces. "SXIOPO"
  // gives 13, 10, 5, 9, 1, 9, and the address is $8000 + $1000 + $100 + $50 + $80 + 1 + 8 = $91D9.
  for (size_t i = 0; i < length; i++) k[i] = GenieLetterValue(text[i]);
  *addr = 0x8000 + ((k[3] & 7) << 12) + ((k[5] & 7) << 8) + ((k[4] & 8) << 8) + ((k[2] & 7) << 4) +
          ((k[1] & 8) << 4) + (k[4] & 7) + (k[3] & 8);
  // For "SXIOPO" this is $20 + $80 + 5 = $A5, still without bit 3. In six letters that bit comes
  // from the sixth, making $AD; in eight it comes from the last, and the sixth letter's top bit
  // goes to the compare byte.
  int v = ((k[1] & 7) << 4) + ((k[0] & 8) << 4) + (k[0] & 7);
  if (length == 6) {
    *val = v + (k[5] & 8);
    *compare = -1;
  } else {
    *val = v + (k[7] & 8);
    *compare = ((k[7] & 7) << 4) + ((k[6] & 8) << 4) + (k[6] & 7) + (k[5] & 8);
  }
  return true;
}

bool CheatEncodeGameGenie(int addr, int val, int compare, char out[9]) {
  if (addr < 0x8000 || addr > 0xFFFF || val < 0 || val > 255 || compare > 255) return false;
  int a = addr - 0x8000;
  int k[8] = {};
  // These six lines undo the decoder's scattering. Value $AD gives (5 | 8) = 13, the letter "S",
  // and address $91D9 with that value leads back to "SXIOPO".
  k[0] = (val & 7) | ((val >> 4) & 8);
  k[1] = ((val >> 4) & 7) | ((a >> 4) & 8);
  k[2] = (a >> 4) & 7;
  k[3] = ((a >> 12) & 7) | (a & 8);
  k[4] = (a & 7) | ((a >> 8) & 8);
  k[5] = (a >> 8) & 7;
  int length = 6;
  if (compare < 0) {
    k[5] |= val & 8;
  } else {
    length = 8;
    // Sets the top bit of the third letter in the eight-letter form. The decoder masks this bit
    // off, so it changes the letter but not the decoded cheat.
    k[2] |= 8;
    k[5] |= compare & 8;
    k[6] = (compare & 7) | ((compare >> 4) & 8);
    k[7] = ((compare >> 4) & 7) | (val & 8);
  }
  for (int i = 0; i < length; i++) out[i] = kGenieLetters[k[i]];
  out[length] = 0;
  return true;
}

bool CheatDecodeProActionReplay(const char* text, int* addr, int* val, int* compare, int* type) {
  if (strlen(text) != 8) return false;
  int b[4];
  for (int i = 0; i < 4; i++) {
    int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    // Fails before any output is written, so the caller's variables keep their contents.
    if (hi < 0 || lo < 0) return false;
    b[i] = hi * 16 + lo;
  }
  *addr = (b[3] << 8) | (b[2] + 0x7F);
  *val = 0;
  *compare = -1;
  // Zero-page cheats are written each frame rather than substituted.
  *type = *addr < 0x100 ? CheatOldStyle : CheatReadSubstitute;
  return true;
}

bool CheatEncodeProActionReplay(int addr, int val, int compare, char out[9]) {
  // Decoding always yields value 0 and no compare, so a cheat with anything else has no code that
  // would give it back.
  if (val != 0 || compare >= 0 || addr < 0 || addr > 0xFFFF) return false;
  // The form carries only the address, folded; look for the bytes that give it.
  for (int b3 = 0; b3 < 256; b3++) {
    for (int b2 = 0; b2 < 256; b2++) {
      // The same expression as in the decoder. When two pairs fit, the smaller b3 wins: $017E
      // comes from b3 = 0 with b2 = $FF, giving "0000FF00", although b3 = 1 with the same b2 fits
      // too.
      if (((b3 << 8) | (b2 + 0x7F)) != addr) continue;
      snprintf(out, 9, "0000%02X%02X", b2, b3);
      return true;
    }
  }
  // Reached by addresses whose low byte is below $7F on an even page, such as $0200: that low byte
  // needs a sum of $100 or more, which sets bit 8 of the address.
  return false;
}

std::string CheatFormatRaw(int addr, int val, int compare) {
  char text[16];
  if (compare >= 0) snprintf(text, sizeof text, "%04X:%02X:%02X", addr & 0xFFFF, val & 0xFF, compare & 0xFF);
  else snprintf(text, sizeof text, "%04X:%02X", addr & 0xFFFF, val & 0xFF);
  return text;
}

static bool AllOf(const char* text, size_t length, bool (*test)(char)) {
  // An empty text passes; CheatParseCode rejects that case before it asks.
  for (size_t i = 0; i < length; i++)
    if (!test(text[i])) return false;
  return true;
}
static bool IsGenieLetter(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c && strchr(kGenieLetters, c);
}
static bool IsHex(char c) { return HexDigit(c) >= 0; }

static bool ParseRaw(const char* text, CheatCode* out, std::string* error) {
  const char* p = text;
  const char* end = text + strlen(text);
  if (p < end && *p == '$') p++;
  int addr, val, compare = -1;
  const char* start = p;
  // ReadHex stops after four digits, so a fifth is left standing where a colon is required. That
  // is how "too long" is told from "no digits" in the message.
  if (!ReadHex(&p, end, 4, &addr) || (p < end && *p != ':')) {
    *error = p - start >= 4 ? "the address has more than four hexadecimal digits"
                            : "the address must be one to four hexadecimal digits";
    return false;
  }
  // p is on a colon here: CheatParseCode sends only text that contains one, and nothing before
  // this point skips it.
  p++;
  start = p;
  if (!ReadHex(&p, end, 2, &val) || (p < end && *p != ':')) {
    *error = p - start >= 2 ? "the value has more than two hexadecimal digits"
                            : "the value must be one or two hexadecimal digits";
    return false;
  }
  // A second colon promises a compare value, so "8000:12:" is an error rather than a code without
  // one.
  if (p < end) {
    p++;
    start = p;
    if (!ReadHex(&p, end, 2, &compare) || p != end) {
      *error = "the compare value must be one or two hexadecimal digits";
      return false;
    }
  }
  *out = CheatCode{CheatCodeForm::Raw, addr, val, compare, CheatReadSubstitute};
  return true;
}

bool CheatParseCode(const char* text, CheatCode* out, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  std::string code;
  for (const char* p = text ? text : ""; *p; p++)
    if (*p != ' ' && *p != '\t' && *p != '-') code += *p;   // "SXIOPO", "SXI-OPO" and "sx io po" alike
  const char* c = code.c_str();
  size_t length = code.size();
  if (length == 0) {
    *error = "no code was given";
    return false;
  }
  if (strchr(c, ':')) return ParseRaw(c, out, error);
  // Tested before the hexadecimal form because "A" and "E" belong to both alphabets: "AEAEAEAE" is
  // taken as Game Genie letters, not as Pro Action Replay digits.
  bool genie = (length == 6 || length == 8) && AllOf(c, length, IsGenieLetter);
  if (genie) {
    CheatCode r;
    r.form = CheatCodeForm::GameGenie;
    CheatDecodeGameGenie(c, &r.addr, &r.val, &r.compare);
    *out = r;
    return true;
  }
  if (length == 8 && AllOf(c, length, IsHex)) {
    CheatCode r;
    r.form = CheatCodeForm::ProActionReplay;
    CheatDecodeProActionReplay(c, &r.addr, &r.val, &r.compare, &r.type);
    *out = r;
    return true;
  }
  if (AllOf(c, length, IsGenieLetter))
    *error = "a Game Genie code has six or eight letters";
  else if (AllOf(c, length, IsHex))
    *error = "a Pro Action Replay code has eight hexadecimal digits";
  else
    *error = "not a code: use AAAA:VV or AAAA:VV:CC (hexadecimal), six or eight Game Genie letters "
             "(A P Z L G I T Y E O X U K S V N) or eight Pro Action Replay digits";
  return false;
}

// ---- Search ----------------------------------------------------------------

static bool SearchTableReady() {
  if (cheat_list.search_table) return true;
  cheat_list.search_table = static_cast<uint16_t*>(malloc(65536 * sizeof(uint16_t)));
  if (!cheat_list.search_table) {
    ReportOutOfMemory();
    return false;
  }
  // A fresh table has no candidates, so the other search calls find nothing until CheatSearchBegin
  // takes a snapshot.
  for (int i = 0; i < 65536; i++) cheat_list.search_table[i] = kUnsearchable;
  return true;
}

bool CheatSearchActive() { return cheat_list.search_table != nullptr; }

bool CheatSearchBegin() {
  if (!SearchTableReady()) return false;
  for (uint32_t a = 0; a < 65536; a++) {
    const uint8_t* byte = CheatPageByte(a);
    // Overwrites the whole entry, so earlier exclusions are dropped. An address unmapped now stays
    // out of this search even if its page is mapped later.
    cheat_list.search_table[a] = byte ? static_cast<uint16_t>(*byte) : static_cast<uint16_t>(kUnsearchable);
  }
  return true;
}

static bool Searchable(uint16_t entry) { return !(entry & (kExcluded | kUnsearchable)); }

bool CheatSearchSetOriginalToCurrent() {
  if (!SearchTableReady()) return false;
  for (uint32_t a = 0; a < 65536; a++) {
    const uint8_t* byte = CheatPageByte(a);
    // Excluded entries keep their old original value, and that is what they are compared with if
    // they are unhidden later.
    if (Searchable(cheat_list.search_table[a]) && byte) cheat_list.search_table[a] = *byte;
  }
  return true;
}

bool CheatSearchUnhideExcluded() {
  if (!SearchTableReady()) return false;
  // Clears only the exclusion bit. The original values survive exclusion in bits 0-7, and
  // unsearchable addresses stay out.
  for (uint32_t a = 0; a < 65536; a++) cheat_list.search_table[a] &= static_cast<uint16_t>(~kExcluded);
  return true;
}

static bool Keeps(int kind, int o, int c, int x1, int x2) {
  switch (kind) {
    case CheatSearchOriginalAndCurrent: return o == x1 && c == x2;
    // The difference is taken on plain integers and does not wrap at a byte: going from 2 to 254
    // is a change of 252, not of 4.
    case CheatSearchOriginalAndChange: return o == x1 && abs(o - c) == x2;
    case CheatSearchChangedBy: return abs(o - c) == x2;
    case CheatSearchChanged: return o != c;
    case CheatSearchKnownValue: return c == x1;
    case CheatSearchIncreased: return c > o;
    case CheatSearchDecreased: return c < o;
    case CheatSearchIncreasedBy: return c - o == x2;
    case CheatSearchDecreasedBy: return o - c == x2;
  }
  // An unknown kind keeps every candidate.
  return true;
}

bool CheatSearchEnd(int kind, uint8_t x1, uint8_t x2) {
  if (!SearchTableReady()) return false;
  for (uint32_t a = 0; a < 65536; a++) {
    uint16_t& entry = cheat_list.search_table[a];
    if (!Searchable(entry)) continue;
    const uint8_t* byte = CheatPageByte(a);
    if (!byte) continue;   // unmapped since the search began: it cannot be judged now
    // The flag is added to the entry rather than replacing it, so the original value is still
    // there for CheatSearchUnhideExcluded. Successive calls narrow the candidates further.
    if (!Keeps(kind, entry & 0xFF, *byte, x1, x2)) entry |= kExcluded;
  }
  return true;
}

void CheatSearchGetRange(int first, int last, CheatSearchCallback callback, void* context) {
  if (!cheat_list.search_table || !callback) return;
  int number = 0;
  for (uint32_t a = 0; a < 65536 && number <= last; a++) {
    if (!Searchable(cheat_list.search_table[a])) continue;
    const uint8_t* byte = CheatPageByte(a);
    if (!byte) continue;
    // Numbers count candidates, not addresses: with $0010 and $0200 as the only ones left, $0200
    // is number 1.
    if (number >= first && !callback(a, static_cast<uint8_t>(cheat_list.search_table[a]), *byte, context))
      return;
    number++;
  }
}

void CheatSearchGet(CheatSearchCallback callback, void* context) {
  CheatSearchGetRange(0, 65535, callback, context);
}

int CheatSearchCount() {
  if (!cheat_list.search_table) return 0;
  int count = 0;
  // Uses the same test as CheatSearchGetRange, so the numbers valid there run from 0 to this count
  // minus 1.
  for (uint32_t a = 0; a < 65536; a++)
    if (Searchable(cheat_list.search_table[a]) && CheatPageByte(a)) count++;
  return count;
}

// ---- Frame-loop and lifecycle hooks ----------------------------------------

static void LoadGameCheats() { CheatLoadFile(nullptr); }
// The result is dropped, so on this path a failed save shows only in the messages CheatFlushFile
// prints.
static void SaveGameCheats() { CheatFlushFile(false); }

void CheatInstallHooks() {
  emu_plugins.cheats_apply = CheatApplyPeriodic;
  emu_plugins.cheats_power = CheatPower;
  emu_plugins.cheats_load = LoadGameCheats;
  emu_plugins.cheats_save = SaveGameCheats;
  emu_plugins.cheat_map_reset = CheatMapReset;
  emu_plugins.genie_load = GenieLoadRom;
  emu_plugins.genie_power = GeniePower;
  emu_plugins.genie_close = GenieClose;
  emu_plugins.genie_free = GenieFree;
}
