#pragma once
// The VRC6's sound: two pulse channels with eight duty settings and a
// sawtooth, mixed into the console's wave buffers through ExpansionSound.
#include <cstdint>

struct Vrc6SoundState {
  uint8_t* regs;            // 9 bytes: $9000-$9002, $A000-$A002, $B000-$B002
  int32_t pulse_step[2];    // 0-15
  int32_t pulse_timer[2];   // CPU cycles (high quality) or 2^17-scaled (low)
  int32_t saw_step;         // 0-6
  int32_t saw_timer;
  uint8_t saw_acc;
  int32_t mark[3];          // pulse 1, pulse 2, sawtooth
};
extern Vrc6SoundState vrc6_sound;

// Installs the chip into game_hooks.sound. registers points at 9 bytes the
// board keeps (and saves with its own state); null uses a private block.
void Vrc6SoundInit(uint8_t* registers);
// Clears the registers and the channel state (board power).
void Vrc6SoundReset();
// A write to a sound register; address is already decoded as A & $F003
// (board 26 swaps A0 and A1 before calling). Returns false for an address
// that is not a sound register.
bool Vrc6SoundWrite(uint32_t address, uint8_t value);
