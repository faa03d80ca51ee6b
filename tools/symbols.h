#pragma once
// Names and comments for addresses from ".nl" files beside the game image
// (one for RAM, one for ROM), and the debugger's bookmarks.
#include <cstdint>
#include <string>
#include <vector>

struct NameEntry {
  std::string address_text;   // "$" and four hex digits as written, or "$%04X" from a range
  std::string name;           // empty: none
  std::string comment;        // empty: none
};

// An invalid line: its error code (3 no "#", 4 bad 5-character address,
// 5 bad range start, 6 bad range length, 7 address of bad length, 8 no
// second "#", 9 more than 131072 entries in the file), the line and the
// text of the file after it.
struct NlError {
  int code;
  std::string line;
  std::string rest;
};

// Parses NL text; invalid lines are skipped and listed in errors.
std::vector<NameEntry> NlParse(const std::string& text, std::vector<NlError>* errors);
// Reads a whole file; a missing file gives an empty list and no error.
std::vector<NameEntry> NlLoadFile(const char* path, std::vector<NlError>* errors);
// "Error (Code: %d): Invalid line \"%s\" in NL file \"%s\"".
std::string NlErrorText(const NlError& error, const char* path);

// The two files of the loaded game: image name + ".ram.nl" and + ".0.nl".
std::string NlRamFileName();
std::string NlRomFileName();

// The lists the debugger pane uses. NlReload reads the RAM list again and
// the ROM list when it was asked for (NlRequestRomReload, and before the
// first use); invalid lines are reported through EmuPrintError once for
// each different content of a file.
void NlReload();
void NlRequestRomReload();
void NlClear();
// Tests and tools: set the lists directly.
void NlSetLists(const std::vector<NameEntry>& ram, const std::vector<NameEntry>& rom);
// "Name: ...\r\n" and "Comment: ...\r\n" lines for an address, or "".
std::string NlLinesFor(uint16_t address);
// Every named address text in text replaced by its name (RAM list first).
std::string NlReplaceNames(const std::string& text);

// Bookmarks: items as typed, kept sorted as text; bookmarks[] rebuilt from them.
extern std::vector<std::string> bookmark_items;
extern std::vector<uint16_t> bookmarks;
// False when the text is not a hex number of at most 4 digits ("Invalid offset").
bool BookmarkAdd(const std::string& text);
void BookmarkDelete(size_t index);
// When the debugger window opens: the items rewritten from bookmarks as "%X".
void BookmarkRefill();
