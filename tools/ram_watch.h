#pragma once
// The RAM filter (up to ten successive rules narrowing the 2,048 RAM
// addresses down) and the memory watch (24 named addresses with their
// values, saved as a small text file). Display-free: the windows show the
// texts built here.
#include <cstdint>
#include <string>
#include <vector>

// ---- RAM filter -------------------------------------------------------------

enum : int { kRamFilterRules = 10, kRamFilterTypes = 9, kRamSize = 2048 };

struct RamFilterRule {
  int type;             // 0..8, see RamFilterTypeText
  std::string value;    // the typed value (types 1 and 2 only)
};

struct RamFilterState {
  RamFilterRule rules[kRamFilterRules];
  uint8_t snapshots[kRamFilterRules][kRamSize];
  std::vector<std::string> results;   // "0123: 05 -> 04"
  int available = 1;                  // rules 0..available-1 can be edited
};
extern RamFilterState ram_filter;

const char* RamFilterTypeText(int type);
// Types the rule list offers for rule index (rule 0: only 0-2).
int RamFilterTypeCount(int rule);
bool RamFilterTypeHasValue(int type);
void RamFilterReset();
// Applies rule a (0-based) with RAM read through `read` (DbgGetMem when
// null). False with *error "Invalid byte value" when a rule 0..a of type 1
// or 2 has a value that is empty or not hex (the results stay); false
// without an error when no game is loaded.
bool RamFilterApply(int a, std::string* error, uint8_t (*read)(uint16_t) = nullptr);

// ---- Memory watch -----------------------------------------------------------

enum : int { kWatchCount = 24, kWatchAddressChars = 15, kWatchNameChars = 63, kWatchRecent = 5 };

struct Watch {
  std::string address_text;
  std::string name;
  bool valid = false;
  bool is_word = false;
  bool is_hex = false;
  uint16_t address = 0;
};

struct MemWatchState {
  Watch watches[kWatchCount];
  std::string watch_path;
  bool watch_dirty = false;
  std::string recent[kWatchRecent];   // most recent first; "" unused
};
extern MemWatchState mem_watch;

// Parses an address text into the watch's parsed form.
void MemWatchParse(Watch* watch);
// Sets a field as the window's edit does (cut to its length, parsed,
// dirty when any field holds text).
void MemWatchSetAddress(int index, const std::string& text);
void MemWatchSetName(int index, const std::string& text);
// The value text of a watch ("005  ", "-    ") read through `read`
// (DbgGetMem when null); "-    " when invalid or no game is loaded.
std::string MemWatchValueText(const Watch& watch, uint8_t (*read)(uint16_t) = nullptr);
// Puts text in the first watch whose address is empty; false when all are used.
bool MemWatchAddAddress(const std::string& text);
void MemWatchNew();
// The file's text: 24 lines "ADDRESS NAME\n", spaces as '|', empty as '|'.
std::string MemWatchFileText();
// Writes through the file-replacing routine; on success the path becomes
// watch_path, goes to the front of the recent list and dirty is cleared.
bool MemWatchSave(const std::string& path, std::string* error);
// Save As naming: ".txt" appended unless the fourth-last character is '.'.
std::string MemWatchSaveAsName(const std::string& chosen);
// Reads a watch file. A file that cannot be read changes nothing; a word
// longer than its field is cut, a line with more than two words is
// reported in *warnings by its number and its extra words ignored, a line
// with a word but no name reads as an empty name. Entries missing from the
// file stay empty.
bool MemWatchLoad(const std::string& path, std::string* error, std::vector<std::string>* warnings);
// Reads watch-file text into the 24 watches (the part of MemWatchLoad
// after the file is read; the fuzz target drives it).
void MemWatchLoadText(const std::string& text, std::vector<std::string>* warnings);
void MemWatchRecentAdd(const std::string& path);
// "&1. /path" (the last 127 characters of a longer path).
std::string MemWatchRecentItemText(int index);
