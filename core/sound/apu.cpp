// STUB: replaced by the sound unit.
#include "core/sound/apu.h"
ExpansionSound expansion_sound;
static int32_t sound_buffer[4096];
void ApuInitialize() {}
void ApuPower() {}
void ApuReset() {}
void ApuSetSoundVariables() {}
void ApuCpuClock(int) {}
int ApuFlushFrame(int32_t** buffer) { *buffer = sound_buffer; return 0; }
int32_t* ApuSoundBuffer() { return sound_buffer; }
