#pragma once
// Board framework: how a board attaches to a loaded game, the selection
// tables for iNES numbers and UNIF names, and the old-style mapper storage.
#include <cstdint>
#include "core/bus.h"
#include "core/hooks.h"
#include "core/shm.h"

struct StateField;

typedef void (*BoardInit)(CartInfo* info);

struct BoardListEntry {
  int number;
  BoardInit init;
};
struct UnifBoardEntry {
  const char* name;
  BoardInit init;
  int flags;        // 1 four-screen, 2 16 KiB CHR RAM
};

// NES 2.0 numbers above 255 and submappers that choose a board of their own:
// submapper -1 matches every submapper without a row of its own.
struct Nes2BoardEntry {
  int number;
  int submapper;
  BoardInit init;
  int flags;  // as UnifBoardEntry's, and 4: 32 KiB CHR RAM
};
// Submappers first-last of a number that its board tells apart itself (from
// InesSubmapper()) or that act as submapper 0 by definition.
struct Nes2Submapper {
  int number, first, last;
};

// NES 2.0 submappers that are another board's old name: the image runs as
// number `becomes` with submapper `becomes_sub` (printing `notice` when there
// is one), or, with `becomes` -1, is refused for the reason in `notice`.
struct Nes2Renumber {
  int number, submapper, becomes, becomes_sub;
  const char* notice;
};

// Old-style mappers: a parameterless init run at every power-on.
typedef void (*MapperInit)();
struct OldStyleEntry {
  int number;
  MapperInit init;
};

// The selection tables (core/boards/board_list.cpp) are the one list of
// boards; a number is in board_list or in old_style_table, never both.
extern const BoardListEntry board_list[];      // ended by a null init
extern const UnifBoardEntry unif_board_list[];  // ended by a null name
extern const OldStyleEntry old_style_table[];   // ended by a null init
extern const Nes2BoardEntry nes2_board_list[];  // ended by a null init
extern const Nes2Submapper nes2_submappers[];   // ended by a negative number
extern const Nes2Renumber nes2_renumbered[];    // ended by a negative number

// Iteration over the selection tables, for everything that must cover every
// board (the bounds sweep, the board fuzzer, docs/boards.md's check).
int BoardInesCount();
const BoardListEntry& BoardInesAt(int index);
int BoardUnifCount();
const UnifBoardEntry& BoardUnifAt(int index);
int BoardOldStyleCount();
const OldStyleEntry& BoardOldStyleAt(int index);
int BoardNes2Count();
const Nes2BoardEntry& BoardNes2At(int index);
// The NES 2.0 row for a number and submapper, or null.
const Nes2BoardEntry* BoardFindNes2(int mapper, int submapper);
// The renumbering row of a number and submapper, or null.
const Nes2Renumber* BoardFindRenumber(int mapper, int submapper);
// Why the loaded image's number and submapper cannot run, or null.
const char* BoardNes2Refusal(int mapper, int submapper);
// True for submapper 0 and for the submappers some board models.
bool BoardKnowsSubmapper(int mapper, int submapper);
// The old-style init of an iNES number, null when the table has none.
MapperInit BoardFindOldStyle(int mapper);
// Old-style mapper storage inside GameMemBlock, the registers the framework
// saves for old-style mappers (and some boards share), and what the
// old-style power-on knows about the image.
struct OldStyleState {
  uint8_t* wram;            // 8192 bytes at offset 0
  uint8_t* exram;           // 32768 at offset 8192
  uint8_t* chr_ram;         // 8192 at offset 40960
  uint8_t* exnt_ram;        // 2048 at offset 49152
  uint8_t* bytes;           // 32 at offset 51204
  uint8_t* prg_bank_latch;  // 4 at offset 51200
  uint16_t chr_bank_latch[8];
  uint8_t mirroring;
  int32_t irq_counter, irq_latch;
  uint8_t irq_enabled;
  int mapper;
  bool has_chr_rom;
  bool four_screen;
  bool battery;
  bool vs;
};
extern OldStyleState old_style;
// game_hooks.mapper_reset and game_hooks.mapper_restore are in core/hooks.h.
// Sets the name tables again from the stored mirroring code (old_style.mirroring)
// after a state load; a four-screen image and codes no helper writes are left
// alone.
void BoardOldStyleRestoreMirroring();

// Called by the iNES loader once the header is read: chooses the board,
// allocates CHR RAM when the image has none, and runs the board's init.
// Returns false only on allocation failure.
bool BoardSelectInes(int mapper, CartInfo* info, bool has_chr_rom, bool four_screen, bool vs);
// Old-style power-on, installed as the CartInfo power for old-style numbers.
void BoardOldStylePower();
// Called by the UNIF loader with the stripped board name; false when unknown.
bool BoardSelectUnif(const char* name, CartInfo* info, bool has_chr, uint8_t** chr_ram_out);
const UnifBoardEntry* BoardFindUnif(const char* name);
bool BoardIsSupported(int mapper);
// Allocation that ends the program when it fails, as boards must.
uint8_t* BoardAlloc(uint32_t size);
// What the framework keeps for the current game: the memory it owns (CHR
// RAM, extra name tables), the VS System's fields it registers, and one
// old-style entry outside the tables for a test that needs a board of its
// own (init null: none; real boards are rows of the tables).
struct BoardMemory {
  uint8_t* chr_ram;
  uint32_t chr_ram_size;
  uint8_t* exnt_ram;
  ShmBlock chr_ram_block;
  uint8_t* exnt_alloc;
  const StateField* vs_fields;
  OldStyleEntry test_old_style;
};
extern BoardMemory board_memory;
void BoardFreeGameMemory();




