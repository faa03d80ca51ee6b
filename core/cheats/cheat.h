#pragma once
// Cheats: the per-game cheat list and its file, the two ways a cheat acts
// (a value written into memory once per frame, or a value substituted on
// every read of its address, optionally only when the real value matches a
// compare byte), the Game Genie and Pro Action Replay code forms, the cheat
// search, and the cheat-visible page map that cheats, the search, scripts
// and the memory tools read memory through.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "core/cheats/pages.h"

enum : int { CheatOldStyle = 0, CheatReadSubstitute = 1 };

struct CheatInfo {
  std::string name;
  uint16_t addr = 0;
  uint8_t val = 0;
  int compare = -1;     // -1: none, else 0-255
  int type = CheatReadSubstitute;
  int status = 1;       // 1 enabled, 0 disabled
};

// ---- The list ------------------------------------------------------------

// Reads the game's cheat file (stream null: the file named for the loaded
// game; nothing happens when it does not exist). Lines that do not parse are
// reported with their numbers and skipped; the list is not marked changed,
// so the file is not rewritten at close unless the user changes the list.
void CheatLoadFile(FILE* stream);
// The same from text held in memory (a cheat file received from elsewhere);
// `source` names it in the report of bad lines.
void CheatLoadText(const char* text, size_t size, const char* source);
// At close: writes the list back when it was changed (deleting the file when
// the list became empty), unless discard; then frees the list and the search.
// False when the file had to be written and could not be.
bool CheatFlushFile(bool discard);

bool CheatAdd(const char* name, uint32_t addr, uint32_t val, int compare, int type);
bool CheatDelete(int index);
int CheatToggle(int index);   // the new status, -1 for a bad index
// A null name or a negative addr, val or status keeps that field; compare
// and type are always set.
bool CheatSet(int index, const char* name, int addr, int val, int compare, int status, int type);
bool CheatGet(int index, CheatInfo* out);
int CheatCount();
// Changes whenever the list may have changed (edits, loads, flushes), for
// windows that show it.
unsigned CheatListVersion();
bool CheatsChanged();

// One line of a cheat file, and the line for a cheat ("\n" included).
bool CheatParseLine(const char* line, size_t length, CheatInfo* out);
std::string CheatFormatLine(const CheatInfo& cheat);

// ---- In the frame --------------------------------------------------------

// Writes every enabled old-style cheat into its memory (mapped pages only).
void CheatApplyPeriodic();
// Power-on: the bus tables were rebuilt, so the substitutions are installed
// afresh.
void CheatPower();
// Takes every substitution out (the handlers they replaced come back), and
// installs them again from the list.
void CheatRebuildSubstitutions();
void CheatRemoveSubstitutions();
int CheatSubstitutionCount();

// Power: clears the cheat-visible page map (core/cheats/pages.h) and maps
// console RAM at $0000-$07FF.
void CheatMapReset();
// The byte behind address in the map, or null when its page is unmapped.
inline uint8_t* CheatPageByte(uint32_t address) {
  uint8_t* page = cheat_pages[(address >> 10) & 63];
  return page ? page + (address & 0x3FF) : nullptr;
}

// ---- Code forms ----------------------------------------------------------

bool CheatDecodeGameGenie(const char* text, int* addr, int* val, int* compare);
// Six letters without compare, eight with; false for addresses below $8000.
bool CheatEncodeGameGenie(int addr, int val, int compare, char out[9]);
bool CheatDecodeProActionReplay(const char* text, int* addr, int* val, int* compare, int* type);
// The code that decodes to exactly this cheat, when there is one.
bool CheatEncodeProActionReplay(int addr, int val, int compare, char out[9]);

// A code as a user types it: "AAAA:VV" or "AAAA:VV:CC" (hexadecimal, an
// optional "$"), six or eight Game Genie letters, or eight hexadecimal
// digits of a Pro Action Replay code.
enum class CheatCodeForm : int { Raw, GameGenie, ProActionReplay };
struct CheatCode {
  CheatCodeForm form = CheatCodeForm::Raw;
  int addr = 0, val = 0, compare = -1, type = CheatReadSubstitute;
};
// False with a message naming what is wrong.
bool CheatParseCode(const char* text, CheatCode* out, std::string* error);
std::string CheatFormatRaw(int addr, int val, int compare);

// ---- Search --------------------------------------------------------------

enum : int {
  CheatSearchOriginalAndCurrent = 0, CheatSearchOriginalAndChange = 1, CheatSearchChangedBy = 2,
  CheatSearchChanged = 3, CheatSearchKnownValue = 4, CheatSearchIncreased = 5,
  CheatSearchDecreased = 6, CheatSearchIncreasedBy = 7, CheatSearchDecreasedBy = 8,
};
typedef bool (*CheatSearchCallback)(uint32_t addr, uint8_t original, uint8_t current, void* context);

bool CheatSearchBegin();
bool CheatSearchSetOriginalToCurrent();
bool CheatSearchUnhideExcluded();
bool CheatSearchEnd(int kind, uint8_t x1, uint8_t x2);
// Candidates numbered first..last (from 0), in address order; stops when the
// callback returns false.
void CheatSearchGetRange(int first, int last, CheatSearchCallback callback, void* context);
void CheatSearchGet(CheatSearchCallback callback, void* context);
int CheatSearchCount();
bool CheatSearchActive();

// Installs the cheat and Game Genie program hooks (emu_plugins);
// EmuInitialize calls it.
void CheatInstallHooks();
