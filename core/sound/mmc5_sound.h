#pragma once
// The MMC5's sound: two pulse channels like the console's (duty, envelope,
// length counter, no sweep; envelope and length clocked at a fixed 240 Hz)
// and a PCM channel that outputs the byte written to $5011.
#include <cstdint>

struct Mmc5SoundState {
  // Saved with the board.
  uint16_t period[2];     // 11-bit timer periods ("SDW0", "SDW1")
  uint8_t control[2];     // $5000 / $5004 ("SDEV")
  uint8_t enable;         // $5015 ("SDEN")
  uint8_t running;        // bit n: pulse n's length counter is non-zero ("SDRU")
  uint8_t pcm_raw;        // $5011 ("SDRW")
  uint8_t pcm_control;    // $5010 ("SDRC")
  uint8_t length[2];      // length counters ("SDLN")
  // Rebuilt after a load.
  int32_t timer[2];       // CPU cycles to the next duty step
  uint8_t duty_pos[2];
  uint8_t env_start[2], env_divider[2], env_decay[2];
  int32_t frame_timer;    // CPU cycles to the next 240 Hz clock
  bool installed;         // the renderers are in game_hooks.sound
};
extern Mmc5SoundState mmc5_sound;

// Installs the rate slot (the renderers follow at the first write) and
// clears the channels.
void Mmc5SoundInit();
// Writes of $5000-$5015; false for an address that is not a sound register.
bool Mmc5SoundWrite(uint32_t address, uint8_t value);
// Reads of $5010 and $5015 (after rendering up to now).
uint8_t Mmc5SoundRead(uint32_t address);
// After a state load: the derived state from the saved registers.
void Mmc5SoundRestore();
