#pragma once
// Autofire: the on/off pattern of the turbo buttons and where its phase stands.

struct EmuAutofire {
  int pattern[8];       // 1 = pressed, for phases 0..length-1
  int length, on, off;  // length = on + off within 2..8
  int offset;           // 0..8, added to the phase
  int counter;          // frames that read the pads, modulo 840
  int state;            // this frame's phase value (0 or 1)
};
extern EmuAutofire emu_autofire;

void EmuSetAutoFirePattern(int on, int off);
void EmuSetAutoFireOffset(int offset);
// Once per frame: advances the phase (during a movie, the movie's frame).
void EmuAutoFireTick();
