#pragma once
// The iNES image loader.
#include <cstdint>
#include "core/bus.h"
#include "core/shm.h"

struct GameFile;

// What the boards read of the loaded image (by these names).
extern uint8_t ines_header[16];
extern int ines_mapper;
extern int ines_mirroring;
extern uint8_t* ROM;
extern uint8_t* VROM;
extern uint32_t ROM_size, VROM_size;
extern uint8_t* trainer;

// The rest of the loaded iNES image.
struct InesImage {
  uint32_t prg_banks, chr_banks;
  uint32_t crc32;
  // PRG and CHR bytes the header gives (what the file holds and InesSave writes).
  uint32_t prg_bytes, chr_bytes;
  CartInfo cart;
  char rom_path[2048];
  // The shared blocks behind ROM and VROM, and whether the running game was
  // loaded here.
  ShmBlock rom_block, vrom_block;
  bool loaded;
};
extern InesImage ines_image;

// Takes a file positioned anywhere; false when it is no iNES image or memory
// ran out. On success the game event handler is installed.
bool InesLoad(GameFile* file, const char* path);
// Writes the loaded image back as an iNES file: to `path` when given, else to
// the path it was loaded from (".nes" appended unless it ends in ".nes").
// Written to a temporary file first, then renamed over the target.
bool InesSave(const char* path);
// The part of the loaded path after its last "/", or null without one.
const char* InesRomFileName();

// Called with the first eight MD5 bytes as two big-endian 32-bit values for
// every loaded image; the VS System support installs it (null: no VS games).
// It may change ines_mapper, ines_mirroring and game_info->type.
struct InesHooks {
  void (*vs_identify)(uint32_t digest_high, uint32_t digest_low);
  // For an NES 2.0 image whose header names the VS System: the same digest
  // and the header's picture chip and hardware (protection) types, which
  // replace the digest's guess.
  void (*vs_header)(uint32_t digest_high, uint32_t digest_low, int ppu, int hardware);
};
extern InesHooks ines_hooks;

// Old-style banking: the bank operations of chip 0 that also record the
// mapped banks in old_style.prg_bank_latch / old_style.chr_bank_latch for state restore.
void OldMapPrg32(uint32_t bank);
void OldMapPrg16(uint32_t address, uint32_t bank);
void OldMapPrg8(uint32_t address, uint32_t bank);
void OldMapChr8(uint32_t bank);
void OldMapChr4(uint32_t address, uint32_t bank);
void OldMapChr2(uint32_t address, uint32_t bank);
void OldMapChr1(uint32_t address, uint32_t bank);
void OldMapChrRam1(uint32_t address, uint32_t bank);
// The mirroring code (0 horizontal, 1 vertical, $10/$11 one-screen A/B)
// kept in ines_mirroring and in the saved "MIRR" byte, and the arrangement
// it gives; a four-screen image (code 2) ignores every request.
void OldSetMirroringCode(int code);
void OldSetMirroring(int mode);
void OldSetMirroringInverted(int mode);
void OldSetSingleScreen(int screen);

// ---- Game data tables (core/ines_db.cpp) -----------------------------------

struct InesInputEntry {
  uint32_t crc32;
  int port1, port2, expansion;   // device codes, -1 = no preference
};
struct InesCorrection {
  uint32_t crc32;
  int mapper;      // -1 unchanged; bit 0x800: drop the CHR ROM
  int mirroring;   // -1 unchanged; 8: not four-screen; else the new mirroring code
};
struct InesBadDump {
  uint64_t key;    // MD5 bytes 8-15, byte 8 most significant
  const char* title;
};

extern const InesInputEntry ines_input_table[];       // ended by all devices negative
extern const InesCorrection ines_correction_table[];  // ended by both fields negative
extern const uint64_t ines_battery_keys[];            // ended by 0
extern const InesBadDump ines_bad_dumps[];            // ended by a null title
