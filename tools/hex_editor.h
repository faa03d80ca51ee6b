#pragma once
// The hex editor's model: three views of the loaded game (CPU memory, PPU
// memory, the ROM image), cursor and selection, typing and pasting through
// each view's write path, copy, find, character tables, bookmarks, the undo
// stack of ROM-image edits, dumps and the colours of the shown bytes.
// Display-free: the window draws rows from HexRead and the colours here.
#include <cstdint>
#include <string>
#include <vector>

enum : int { HexViewCpu = 0, HexViewPpu = 1, HexViewRom = 2 };
enum : int { kHexMaxBookmarks = 64, kHexBookmarkNameChars = 50, kHexFindChars = 59 };

struct HexBookmark {
  int address;
  std::string name;
};

struct RomEditRecord {
  uint32_t offset;
  std::vector<uint8_t> old_bytes;
};

struct HexColour {
  uint8_t r, g, b;
};

struct HexEditorState {
  int view = HexViewCpu;
  int first_row = 0;
  int shown_count = 256;
  int cursor = 0;
  int selection_end = -1;
  int pending_digit = -1;
  bool text_side = false;
  char char_table[256];
  bool table_loaded = false;
  std::vector<HexBookmark> bookmarks;
  std::vector<RomEditRecord> rom_edits;   // newest last
  std::string find_text;
  bool find_as_text = false;
  bool find_upward = false;
  // Messages for the window to show ("Sorry" for each refused header byte).
  std::vector<std::string> messages;
};
extern HexEditorState hex;

// Resets what opening the window resets: view, first row, side, table.
void HexEditorOpenReset();
void HexDefaultTable();
uint32_t HexViewSize(int view);
const char* HexViewTitleName(int view);
uint8_t HexRead(int view, uint32_t offset);
// Writes one byte through the view's path: the CPU write handler, PPU
// memory in place, or the ROM image (header offsets refused: false and a
// "Sorry" message).
bool HexWrite(int view, uint32_t offset, uint8_t value);
void HexSwitchView(int view);
// Moves the cursor/selection to first..last (last -1: the cursor alone) and
// scrolls it into view; nothing when out of range.
void HexGoto(int view, int first, int last);
std::string HexTitle();

// Typing and pasting: the text becomes bytes (characters through the table
// on the text side, hex digit pairs otherwise) written from the cursor on.
// Returns the number of bytes written.
int HexInput(const std::string& text);
std::string HexCopy();
// Pops the newest ROM edit; false when there is none.
bool HexUndo();
// Writes the image back (through the file-replacing routine) and drops the
// undo records only when that worked; on failure the records and the
// changed bytes stay and *error names the file.
bool HexSaveRom(const char* path, std::string* error);

// Find from the cursor: -1 with *error "Invalid String" or "String Not Found".
int HexFind(std::string* error);
// The search pattern of a find text.
std::vector<uint8_t> HexFindPattern(const std::string& text, bool as_text);

// Table file text: false with *bad_line set (1-based) when a line fails; the
// default table is then restored.
bool HexLoadTableText(const std::string& text, int* bad_line);
bool HexLoadTableFile(const char* path, std::string* error);

int HexFindBookmark(int address);
// Adds (returns 1) or removes (returns 0) the bookmark at the cursor; -1
// when the list is full.
int HexToggleBookmark(const std::string& name);
std::string HexBookmarkMenuText(int index);
void HexBookmarkShow(int index);

// Raw dumps: RAM (2,048 bytes) or PPU memory (16 KiB), through the
// file-replacing routine.
bool HexDumpRam(const char* path, std::string* error);
bool HexDumpPpu(const char* path, std::string* error);

// Freezing work RAM through cheats (NES memory view, 0000-1FFF and
// 6000-7FFF only; other addresses are skipped): toggle, freeze (the current
// value taken anew), unfreeze (the first cheat on the address, whoever made
// it), for the selection or the cursor; HexUnfreezeAll clears both ranges.
enum : int { HexFreezeToggle = 0, HexFreezeOn = 1, HexFreezeOff = 2 };
void HexFreeze(int mode);
void HexUnfreezeAll();
bool HexIsFrozen(uint32_t address);
// The middle button: toggles the one address under the pointer (NES memory
// view, freezable addresses only); false when nothing was done.
bool HexFreezeToggleAt(uint32_t address);

// The six-letter Game Genie code that makes CPU address $8000-$FFFF read
// its current value (for the code converter); "" for other addresses.
std::string HexGenieCode(int offset);

// Quick breakpoint for the offset (or the selection holding it).
bool HexAddBreakpoint(int offset, uint8_t kind_flags);

// Text and background colour of offset o in the current view.
void HexColours(uint32_t offset, HexColour* text, HexColour* background);
