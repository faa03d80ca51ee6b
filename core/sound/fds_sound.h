#pragma once
// The Disk System's sound: one 64-step wavetable channel whose pitch a
// second table (the modulation unit) bends, with volume and modulation
// envelopes, mixed into the console's wave buffers through ExpansionSound.
#include <cstdint>

struct StateField;

struct FdsSoundState {
  uint8_t wave[64];          // 6-bit samples
  uint8_t mod_table[32];     // 3-bit modulation steps
  uint8_t gain[2];           // volume gain, modulation gain (0-63)
  uint8_t regs[11];          // $4080-$408A as written
  uint8_t multiplier;        // bit-serial multiplier byte
  int32_t clock_counter;     // 0-7
  int32_t shifted_frequency;
  int32_t next_phase;
  int32_t phase;             // 25 bits, the sample index in bits 19-24
  int32_t mod_accumulator;
  // Not saved: rebuilt by the rate setup.
  int32_t envelope_divider[2];
  int32_t envelope_steps;
  int64_t time_accumulator;
  int64_t time_increment;
  int32_t mark;
};
extern FdsSoundState fds_sound;
extern const StateField fds_sound_state_fields[];

// Clears the channel and installs its handlers ($4040-$407F, $4080-$408A,
// $4090-$4092) and the game_hooks.sound record.
void FdsSoundPower();
// One clock of the unit (half the NTSC CPU rate), for tests.
void FdsSoundClock();
// The channel's present output (before the renderers' 1.5 factor).
int32_t FdsSoundOutput();
