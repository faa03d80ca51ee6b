#pragma once
// The Namco 163's sound: up to eight 4-bit wavetable channels whose records
// and waves share the chip's 128-byte internal RAM. The chip updates one
// channel every 15 CPU cycles, so with n channels active each is updated
// every 15 x n cycles; the output is the channels' levels averaged over the
// slices, as the chip's time-multiplexed output sounds.
#include <cstdint>

struct Namco163SoundState {
  uint8_t* ram;            // the board's 128-byte internal RAM
  int32_t slice_timer;     // CPU cycles to the next channel update
  int32_t current;         // channel updated next (7 = the record at $78)
  int32_t level[8];        // sample x volume of each channel at its last update
  int32_t mixed;           // the averaged output, high-quality scale
  int32_t mixed_channels;  // the channel count `mixed` was averaged over
  bool installed;          // the renderers are in game_hooks.sound
  int32_t level_scale;     // output per sample x volume step of one channel
};
extern Namco163SoundState namco163_sound;

// Installs the rate slot; the renderers follow at the first write into the
// channel records ($40-$7F).
void Namco163SoundInit(uint8_t* ram);
// The cartridge's mixing level: output per sample x volume step of one
// channel (kNamco163LevelScale unless the board says otherwise; kept until
// the next Namco163SoundInit).
constexpr int32_t kNamco163LevelScale = 48;
void Namco163SoundSetLevelScale(int32_t per_step);
// The level an NES 2.0 submapper of board 19 names (3-5: the cartridge's
// mixing resistor), kNamco163LevelScale for the others.
int32_t Namco163LevelScaleFor(int submapper);
// Before the board stores `value` at internal address `address` (0-127):
// renders up to now when the address is a channel register.
void Namco163SoundWrite(uint32_t address, uint8_t value);
// The channel state derived afresh from the RAM (power, state load).
void Namco163SoundRestore();
// Active channels (1-8) as register $7F sets them.
int Namco163Channels();
