#pragma once
// The NSF music player: an NSF file's code and data in the CPU's address
// space, a small player program driving the song's init and play routines
// from the NMI, and the screen with the song's texts and the sound wave.
#include <cstdint>

struct GameFile;

struct NsfHeader {
  uint8_t bytes[128];
  int song_count;
  int starting_song;
  uint16_t load_address, init_address, play_address;
  uint8_t initial_banks[8];
  bool bank_switched;
  uint8_t video;          // byte 122
  int chip_bit;           // the lowest set chip bit, -1 for none
  char name[33], artist[33], copyright[33];
};

// Checks a 128-byte header; false and a reason (for the error) when it is
// unusable. A file that does not start with "NESM" $1A is not an NSF at all
// (*not_nsf set).
bool NsfParseHeader(const uint8_t* bytes, NsfHeader* out, bool* not_nsf, const char** reason);

// The loader slot (emu_loaders.nsf).
bool NsfLoad(GameFile* file, const char* path);

// The player's state as the screen and tests see it.
struct NsfPlayer {
  NsfHeader header;
  int current_song;        // 1-based
  uint8_t reset_pending;   // $FF: (re)start the current song
  uint8_t player_flags;    // bit 0 waiting for the first NMI, bit 1 playing
  uint8_t display_mode;    // 0-2
  uint8_t previous_buttons;
  uint8_t* pages;
  uint32_t page_count;
  uint32_t page_mask;
  uint8_t* extra_ram;      // 8 KiB, or 40 KiB with the disk-system chip
  uint32_t extra_ram_size;
  uint8_t banks[10];       // slots $8000..$F000, then $6000 and $7000
  uint8_t player_started;  // the reset vector has been read since power-on
  uint32_t play_calls;     // play routine entries since power-on
  uint32_t init_calls;
  float rotation;          // the rotating display's angle
};
extern NsfPlayer nsf_player;

// Chooses song n (1..count) and restarts it; false when out of range.
bool NsfSelectSong(int song);
// Draws the NSF screen into XBuf and handles the song buttons.
void NsfDrawFrame();
// The overlay colour of the player screen's texts: the light one of the
// on-screen texts, readable on the screen's black.
enum : uint8_t { kNsfTextColour = 1 };
// Installs the loader slot and the screen (called by EmuInitialize).
void NsfInstall();
