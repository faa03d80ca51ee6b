#pragma once
// The VS System: recognition of its games by digest, coins, DIP switches,
// the picture chips' swapped registers and status bits, and the copy
// protection reads.
#include <cstdint>

struct VsGame {
  const char* name;
  uint8_t digest[8];       // first eight bytes of the image's MD5
  int mapper;
  int mirroring;           // 0 horizontal, 1 vertical, 2 four-screen
  int picture_type;        // 1-9
  int flags;               // VsLightGun, VsSwapped, VsDipDefault
  uint8_t dip_default;
};
enum : int { VsLightGun = 1, VsSwapped = 2, VsDipDefault = 16 };

extern const VsGame vs_games[];
extern const int vs_game_count;

// The loaded VS game: its switches, coins and protection, and what the
// board keeps of it (the fields after `game` are the board's own).
struct VsState {
  uint8_t dip;
  uint8_t coin;
  uint8_t prot_index;
  const VsGame* game;         // the recognised game, or null
  const uint8_t* protection;  // the protection chip's answers, or null
  uint8_t xevious_toggle;
  bool xevious_ports;  // the Super Xevious protection reads at $5400-$57FF
  VsGame header_game;  // the game record an NES 2.0 header describes
};
extern VsState vs_state;

// The iNES loader's identification hook.
void VsIdentify(uint32_t digest_high, uint32_t digest_low);
// The NES 2.0 form: the header's picture chip (byte 13 bits 0-3) and
// hardware type (bits 4-7) replace what the digest would say.
void VsIdentifyByHeader(uint32_t digest_high, uint32_t digest_low, int ppu, int hardware);
// Makes the loaded game the given VS game (what a digest match does).
void VsApplyGame(const VsGame* game);
const VsGame* VsFindGame(const char* name);
// Power-on of a VS game (emu_plugins.vs_power).
void VsPower();
// Host commands.
void VsInsertCoin();
void VsToggleDip(int bit);
// Sets all eight switches (runner option, DIP dialog).
void VsSetDip(uint8_t value);
bool VsLoaded();
// Installs the program hooks (called by EmuInitialize).
void VsInstall();
