#pragma once
// The VRC7's sound: an OPLL computed once per frame, when the frame's sound
// is finished, and added to the frame's samples through ExpansionSound.
#include <cstdint>
#include "core/sound/opll.h"

extern Opll vrc7_opll;

// Sets the chip up for the current output rate and installs the rate and
// close slots (board power). The rendering slots follow at the first data
// write, so a game that never plays a note costs nothing.
void Vrc7SoundInit();
void Vrc7SoundSelect(uint8_t value);   // $9010
void Vrc7SoundData(uint8_t value);     // $9030
// The sound reset line ($E000 bit 6): while held, the chip is cleared and
// register writes are ignored.
void Vrc7SoundHold(bool held);
// After a state load: the chip follows the register file in vrc7_opll.regs.
void Vrc7SoundRestore();
