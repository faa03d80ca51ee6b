#pragma once
// The Sunsoft 5B's sound: three square tone channels, a noise generator and
// an envelope generator shared by the channels, mixed through a per-channel
// tone/noise enable, mixed into the console's wave buffers through
// ExpansionSound.
#include <cstdint>

struct Sunsoft5bState {
  uint8_t* regs;              // 16 registers (0-13 used) the board keeps and saves
  int32_t tone_timer[3];      // CPU cycles to the next toggle
  uint8_t tone_high[3];
  int32_t noise_timer;
  uint32_t noise_shift;       // 17-bit shift register, bit 0 the output
  int32_t env_timer;
  int32_t env_count;          // 15 down to 0 within one ramp
  uint8_t env_invert;         // 15 for a rising ramp, 0 for a falling one
  uint8_t env_holding;
  bool installed;  // the renderers are in game_hooks.sound
};
extern Sunsoft5bState sunsoft5b;

// Installs the chip's rate slot; the renderers follow at the first data write.
// registers points at 16 bytes the board saves; null uses a private block.
void Sunsoft5bInit(uint8_t* registers);
// Clears the registers and the generators (board power).
void Sunsoft5bReset();
// A write of `value` into register `reg` (0-15): renders up to now first.
void Sunsoft5bWrite(int reg, uint8_t value);
// After a state load: the generators restart from the saved registers.
void Sunsoft5bRestore();
