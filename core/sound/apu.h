#pragma once
// The sound unit: five channels, the frame sequencer, mixing, and the
// per-frame hand-over of samples.
#include <cstdint>

// Expansion sound of a board (filled by the board, zeroed at load).
struct ExpansionSound {
  void (*fill)(int count);          // render up to the present into the wave buffer
  void (*fill_hq)();                // high-quality form
  void (*new_fill)();               // called when the sound variables change
  void (*kill)();
  void (*restore)();
  void (*hq_sync)(int32_t ts);
  int ring_size;
};
extern ExpansionSound expansion_sound;

void ApuInitialize();
void ApuPower();
void ApuReset();
void ApuSetSoundVariables();
// Per-instruction clock from the CPU, with the cycles since the last call.
void ApuCpuClock(int cycles);
// End of frame: returns the number of 32-bit samples in *buffer.
int ApuFlushFrame(int32_t** buffer);
int32_t* ApuSoundBuffer();
