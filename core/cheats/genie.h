#pragma once
// The Game Genie cartridge: its own program and pattern ROM ("gg.rom" in the
// base directory) runs before the game when the option is on; the three
// codes entered on its screen patch the game's reads of cartridge space.
#include <cstdint>

// Stage (genie_stage, core/console.h): 0 not in use, 1 the Game Genie screen
// runs, 2 the game runs with the codes applied.
struct GenieCode {
  uint16_t addr;      // initially $FFFF
  uint8_t compare;    // initially $FF
  uint8_t val;        // initially $FF
};
struct GenieState {
  uint8_t* rom;       // 4096 bytes of program, then 1 KiB of pattern memory; null: not loaded
  GenieCode codes[3];
  uint8_t control;
  // The cartridge's pattern pages while the screen shows the Game Genie's.
  uint8_t* game_chr_pages[8];
  // The read handler each code replaced.
  uint8_t (*code_saved[3])(uint32_t address);
};
extern GenieState genie;

// At game load (option on): reads the ROM; false (after an error box) when
// it cannot be used, and the game then runs without it.
bool GenieLoadRom();
// At power, when the ROM is loaded: the Game Genie screen takes over
// cartridge space and the pattern pages until its program leaves it.
void GeniePower();
// The game closes: the codes and the ROM go.
void GenieClose();
void GenieFree();
// The registers at $8000-$800C, as the Game Genie program writes them.
void GenieWriteRegister(uint32_t address, uint8_t value);
