// Board framework: attaching a board to a loaded game, the old-style mapper
// storage and power-on, and the framework's own per-game memory.
#include "core/boards/board.h"
#include <cstdlib>
#include <cstring>
#include "core/cheats/cheat.h"
#include "core/console.h"
#include "core/ines.h"
#include "core/log.h"
#include "core/nes20.h"
#include "core/shm.h"
#include "core/state/state.h"

OldStyleState old_style;
BoardMemory board_memory;

// Returns zeroed memory and never null: a failed allocation ends the program, so callers need no
// check.
uint8_t* BoardAlloc(uint32_t size) {
  uint8_t* p = static_cast<uint8_t*>(calloc(1, size));
  if (!p) {
    EmuPrintError("Error allocating memory!  Doing a hard exit.");
    exit(1);
  }
  return p;
}

// May be called repeatedly, since every pointer is cleared once its memory is gone. exnt_ram is
// only cleared, not freed, because it is a view of either exnt_alloc or old-style storage inside
// GameMemBlock.
void BoardFreeGameMemory() {
  if (board_memory.chr_ram_block.data) ShmRelease(&board_memory.chr_ram_block);
  board_memory.chr_ram = nullptr;
  board_memory.chr_ram_size = 0;
  free(board_memory.exnt_alloc);
  board_memory.exnt_alloc = nullptr;
  board_memory.exnt_ram = nullptr;
}

// Walks to the entry with a null init that ends the table and leaves it out of the count. The
// matching accessor does not check its index, so callers must stay below this number.
int BoardInesCount() {
  int n = 0;
  while (board_list[n].init) n++;
  return n;
}
const BoardListEntry& BoardInesAt(int index) { return board_list[index]; }

int BoardUnifCount() {
  int n = 0;
  while (unif_board_list[n].name) n++;
  return n;
}
const UnifBoardEntry& BoardUnifAt(int index) { return unif_board_list[index]; }

int BoardOldStyleCount() {
  int n = 0;
  while (old_style_table[n].init) n++;
  return n;
}
const OldStyleEntry& BoardOldStyleAt(int index) { return old_style_table[index]; }

// The test entry is looked at first, so it overrides a table entry with the same number.
MapperInit BoardFindOldStyle(int mapper) {
  if (board_memory.test_old_style.init && board_memory.test_old_style.number == mapper)
    return board_memory.test_old_style.init;
  for (const OldStyleEntry* e = old_style_table; e->init; e++)
    if (e->number == mapper) return e->init;
  return nullptr;
}

bool BoardIsSupported(int mapper) {
  if (BoardFindNes2(mapper, InesSubmapper())) return true;
  for (const BoardListEntry* e = board_list; e->init; e++)
    if (e->number == mapper) return true;
  return BoardFindOldStyle(mapper) != nullptr;
}

static BoardInit FindBoard(int mapper) {
  for (const BoardListEntry* e = board_list; e->init; e++)
    if (e->number == mapper) return e->init;
  return nullptr;
}

// An exact submapper beats a wildcard (negative) entry wherever it stands in the table. With
// entries for submappers -1 and 3 of one mapper, submapper 3 gets its own entry and submapper 5
// falls back to the wildcard.
const Nes2BoardEntry* BoardFindNes2(int mapper, int submapper) {
  const Nes2BoardEntry* any = nullptr;
  for (const Nes2BoardEntry* e = nes2_board_list; e->init; e++) {
    if (e->number != mapper) continue;
    if (e->submapper == submapper) return e;
    if (e->submapper < 0 && !any) any = e;
  }
  return any;
}

const Nes2Renumber* BoardFindRenumber(int mapper, int submapper) {
  for (const Nes2Renumber* r = nes2_renumbered; r->number >= 0; r++)
    if (r->number == mapper && r->submapper == submapper) return r;
  return nullptr;
}

// Null means the pair is not refused, which includes pairs that are merely renumbered to another
// mapper.
const char* BoardNes2Refusal(int mapper, int submapper) {
  const Nes2Renumber* r = BoardFindRenumber(mapper, submapper);
  return r && r->becomes < 0 ? r->notice : nullptr;
}

// A wildcard board entry does not make a submapper known: the number must be listed exactly or
// fall in a nes2_submappers range, both ends included.
bool BoardKnowsSubmapper(int mapper, int submapper) {
  if (submapper == 0) return true;
  for (const Nes2BoardEntry* e = nes2_board_list; e->init; e++)
    if (e->number == mapper && e->submapper == submapper) return true;
  for (const Nes2Submapper* s = nes2_submappers; s->number >= 0; s++)
    if (s->number == mapper && submapper >= s->first && submapper <= s->last) return true;
  return false;
}

int BoardNes2Count() {
  int n = 0;
  while (nes2_board_list[n].init) n++;
  return n;
}
const Nes2BoardEntry& BoardNes2At(int index) { return nes2_board_list[index]; }

// CHR RAM of a board without CHR ROM: what an NES 2.0 header gives, else
// the board's guess; never less than the 8 KiB window every board maps.
static uint32_t ChrRamSize(uint32_t guess) {
  if (!ines_nes2.present) return guess;
  // Volatile and battery-backed CHR RAM are added into one block: 0 + 2048 is raised to 8192,
  // while 32768 stays as it is.
  uint32_t size = ines_nes2.chr_ram + ines_nes2.chr_nvram;
  if (!size) return guess;
  return size < 8192 ? 8192 : size;
}

// CHR RAM for a board-list game without CHR ROM: the "zorv.VROM" block when
// the name is free, else private memory (ShmAcquire falls back by itself).
static bool AllocateChrRam(uint32_t size) {
  // Releases the previous game's block before the name is acquired again. It also drops the extra
  // nametable RAM, so that must be allocated after this call.
  BoardFreeGameMemory();
  board_memory.chr_ram = ShmAcquire(&board_memory.chr_ram_block, "zorv.VROM", size);
  if (!board_memory.chr_ram) return false;
  board_memory.chr_ram_size = size;
  CartSetupChr(0, board_memory.chr_ram, size, true);
  AddExState(board_memory.chr_ram, size, 0, "CHRR");
  return true;
}

static void OldStyleRestore(int version);

// Decides what an old-style game's saved state holds. Tags and sizes are part of the state format,
// so changing one affects states already saved. The third argument is 1 for the multi-byte numbers
// and 0 for plain bytes.
static void RegisterOldStyleFields() {
  int m = old_style.mapper;
  if (old_style.vs && board_memory.vs_fields) AddExStateLink(board_memory.vs_fields);
  if (m == 0 || m == 13) return;
  AddExState(old_style.wram, 8192, 0, "WRAM");
  if (m == 6 || m == 19 || m == 69 || m == 85 || m == 96) AddExState(old_style.exram, 32768, 0, "MEXR");
  // Mappers 6 and 19 save their CHR RAM even when the game also has CHR ROM.
  if ((!old_style.has_chr_rom || m == 6 || m == 19) && m != 13 && m != 96)
    AddExState(old_style.chr_ram, 8192, 0, "CHRR");
  if (old_style.four_screen) AddExState(old_style.exnt_ram, 2048, 0, "EXNR");
  AddExState(old_style.bytes, 32, 0, "MPBY");
  AddExState(&old_style.mirroring, 1, 0, "MIRR");
  AddExState(&old_style.irq_counter, 4, 1, "IRQC");
  AddExState(&old_style.irq_latch, 4, 1, "IQL1");
  AddExState(&old_style.irq_enabled, 1, 0, "IRQA");
  AddExState(old_style.prg_bank_latch, 4, 0, "PBL");
  static const char cbl_tags[8][5] = {"CBL0", "CBL1", "CBL2", "CBL3", "CBL4", "CBL5", "CBL6", "CBL7"};
  for (int i = 0; i < 8; i++) AddExState(&old_style.chr_bank_latch[i], 2, 1, cbl_tags[i]);
}

// Installed only for $6000-$7FFF, which keeps the offset within the 8192 bytes of wram.
static uint8_t OldStyleWramRead(uint32_t address) { return old_style.wram[address - 0x6000]; }
static void OldStyleWramWrite(uint32_t address, uint8_t value) { old_style.wram[address - 0x6000] = value; }

// Sets the common defaults first and runs the mapper's own init last, so that init can replace any
// bank, handler or hook set here.
void BoardOldStylePower() {
  BusSetReader(0x8000, 0xFFFF, CartRead);
  game_hooks.state_restore = OldStyleRestore;
  BusSetReader(0x6000, 0x7FFF, OldStyleWramRead);
  BusSetWriter(0x6000, 0x7FFF, OldStyleWramWrite);
  CheatMapPages(0x6000, 8, old_style.wram);
  old_style.irq_counter = old_style.irq_latch = 0;
  old_style.irq_enabled = 0;
  // The first 8192 bytes are wram, which a battery game must keep over a power cycle. The bank
  // latches and mapper bytes lie in the cleared part, so they have to be filled in after this.
  if (old_style.battery) memset(GameMemBlock + 8192, 0, 131072 - 8192);
  else memset(GameMemBlock, 0, 131072);
  CartMapPrg16(0x8000, 0);
  CartMapPrg16(0xC000, 0xFFFFFFFFu);
  // The same mapping in 8 KiB bank numbers, as OldStyleRestore reads it: 0 and 1 are the halves of
  // 16 KiB bank 0, and 254 and 255 are the two highest numbers a byte can hold.
  old_style.prg_bank_latch[0] = 0;
  old_style.prg_bank_latch[1] = 1;
  old_style.prg_bank_latch[2] = 254;
  old_style.prg_bank_latch[3] = 255;
  CartMapChr8(0);
  // The latches follow the mapping: a board that never switches CHR must not
  // save (and restore) the banks of the game before it.
  for (int i = 0; i < 8; i++) old_style.chr_bank_latch[i] = static_cast<uint16_t>(i);
  // Power-on runs again on every power cycle; the field list starts afresh.
  StateResetExtra();
  game_hooks.state_restore = OldStyleRestore;
  RegisterOldStyleFields();
  old_style.mirroring = static_cast<uint8_t>(ines_mirroring);
  MapperInit init = BoardFindOldStyle(old_style.mapper);
  if (init) init();
  else if (old_style.mapper != 0) EmuPrintError("iNES mapper #%d is not supported at all.", old_style.mapper);
}

// Rebuilds the mapping from the loaded latches, then calls the mapper's own hook, which therefore
// has the last word. Mapper 0 saves no latches and so has nothing to map again here.
static void OldStyleRestore(int version) {
  if (old_style.mapper != 0) {
    BoardOldStyleRestoreMirroring();   // the saved code ("MIRR") gives the arrangement back
    for (int i = 0; i < 4; i++) CartMapPrg8(0x8000 + i * 0x2000, old_style.prg_bank_latch[i]);
    if (old_style.has_chr_rom)
      for (int i = 0; i < 8; i++) CartMapChr1(i * 0x400, old_style.chr_bank_latch[i]);
  }
  if (game_hooks.mapper_restore) game_hooks.mapper_restore(version);
}

// Codes 0 and 1 are the two ordinary arrangements, and 0x10 and 0x11 select single-screen page 0
// or 1 by the low bit. Any other code is replaced by the header's value. Four-screen games are
// left alone.
void BoardOldStyleRestoreMirroring() {
  if (old_style.four_screen || ines_mirroring == 2) return;
  int code = old_style.mirroring;
  if (code == 0 || code == 1) OldSetMirroring(code);
  else if (code == 0x10 || code == 0x11) OldSetSingleScreen(code & 1);
  else old_style.mirroring = static_cast<uint8_t>(ines_mirroring);
}

// Settles the mapper and submapper first, then looks for a board in the lists, and falls back to
// old-style storage. It can rewrite ines_nes2.submapper, and returns false after printing the
// reason.
bool BoardSelectInes(int mapper, CartInfo* info, bool has_chr_rom, bool four_screen, bool vs) {
  BoardFreeGameMemory();
  if (vs && board_memory.vs_fields) AddExStateLink(board_memory.vs_fields);
  if (const Nes2Renumber* renumber =
          ines_nes2.present ? BoardFindRenumber(mapper, ines_nes2.submapper) : nullptr) {
    if (renumber->becomes < 0) {
      EmuPrintError("NES 2.0 mapper %d submapper %d %s.", mapper, ines_nes2.submapper, renumber->notice);
      return false;
    }
    EmuPrintf(" NES 2.0 mapper %d submapper %d %s.\n", mapper, ines_nes2.submapper, renumber->notice);
    // Mapper and submapper change together, so the lookups below see only the new pair.
    mapper = renumber->becomes;
    ines_nes2.submapper = renumber->becomes_sub;
  }
  BoardInit init = FindBoard(mapper);
  uint32_t chr_ram_guess = mapper == 13 ? 16384 : 8192;
  if (ines_nes2.present && !BoardKnowsSubmapper(mapper, ines_nes2.submapper)) {
    EmuPrintf(" NES 2.0 submapper %d of mapper %d is not known; submapper 0 is used.\n", ines_nes2.submapper,
              mapper);
    ines_nes2.submapper = 0;
  }
  {
    // An iNES header has submapper 0 and reaches a number above 255 only
    // through the loader's own routing (images labelled 220).
    const Nes2BoardEntry* routed = BoardFindNes2(mapper, InesSubmapper());
    // A match here replaces the init found in board_list. In flags, 1 asks for mirroring 4, 2 for
    // 16 KiB of CHR RAM and 4 for 32 KiB, the last winning if both are set: flags 5 gives
    // mirroring 4 and 32 KiB.
    if (routed) {
      init = routed->init;
      if (routed->flags & 2) chr_ram_guess = 16384;
      if (routed->flags & 4) chr_ram_guess = 32768;
      if ((routed->flags & 1) && !four_screen) {
        info->mirroring = 4;
      }
    }
  }
  if (init) {
    // This must come before the nametable RAM below, because AllocateChrRam frees whatever
    // exnt_alloc holds.
    if (!has_chr_rom && !AllocateChrRam(ChrRamSize(chr_ram_guess))) {
      EmuPrintError("Error allocating memory!");
      return false;
    }
    if (four_screen) {
      board_memory.exnt_alloc = static_cast<uint8_t*>(calloc(1, 2048));
      if (!board_memory.exnt_alloc) {
        EmuPrintError("Error allocating memory!");
        return false;
      }
      board_memory.exnt_ram = board_memory.exnt_alloc;
      AddExState(board_memory.exnt_ram, 2048, 0, "EXNR");
    }
    init(info);
    return true;
  }
  // Old-style mapper: storage in GameMemBlock, everything set up at power-on.
  old_style.wram = GameMemBlock;
  // The areas lie end to end: 8192 + 32768 = 40960, + 8192 = 49152, + 2048 = 51200, then 4 latch
  // bytes. Growing one means moving all that follow.
  old_style.exram = GameMemBlock + 8192;
  old_style.chr_ram = GameMemBlock + 40960;
  old_style.exnt_ram = GameMemBlock + 49152;
  old_style.prg_bank_latch = GameMemBlock + 51200;
  old_style.bytes = GameMemBlock + 51204;
  old_style.mapper = mapper;
  old_style.has_chr_rom = has_chr_rom;
  old_style.four_screen = four_screen;
  old_style.battery = info->battery != 0;
  old_style.vs = vs;
  if (!has_chr_rom) CartSetupChr(0, old_style.chr_ram, 8192, true);
  if (four_screen) board_memory.exnt_ram = old_style.exnt_ram;
  // An unknown mapper number still returns true here; the message about it is printed at power-on.
  info->power = BoardOldStylePower;
  info->reset = nullptr;
  info->close = nullptr;
  if (info->battery) {
    // The same 8192 bytes that BoardOldStylePower leaves uncleared for battery games.
    info->save_area[0] = old_style.wram;
    info->save_size[0] = 8192;
  }
  return true;
}

const UnifBoardEntry* BoardFindUnif(const char* name) {
  for (const UnifBoardEntry* e = unif_board_list; e->name; e++)
    if (strcmp(e->name, name) == 0) return e;
  return nullptr;
}

bool BoardSelectUnif(const char* name, CartInfo* info, bool has_chr, uint8_t** chr_ram_out) {
  const UnifBoardEntry* entry = BoardFindUnif(name);
  // Reached only if the list has no such board, so adding an entry would take precedence over this
  // message.
  if (!entry && strcmp(name, "C-N22M") == 0) {
    EmuPrintError(
        "Board type not supported: no public description of the C-N22M board's registers exists, so it "
        "cannot be emulated.");
    return false;
  }
  if (!entry) {
    EmuPrintError("Board type not supported.");
    return false;
  }
  BoardFreeGameMemory();
  if (!has_chr && !AllocateChrRam((entry->flags & 2) ? 16384 : 8192)) {
    EmuPrintError("Error allocating memory!");
    return false;
  }
  // Receives null when the game has CHR ROM, since the memory was just freed. The block still
  // belongs to board_memory, so the caller must not free it.
  if (chr_ram_out) *chr_ram_out = board_memory.chr_ram;
  if (entry->flags & 1) info->mirroring = 4;
  entry->init(info);
  return true;
}
