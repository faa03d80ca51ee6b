#pragma once
// Controller ports 0x4016/0x4017 and the per-frame input hand-over.
#include <cstdint>

void InputPower();
void InputUpdateFrame();    // devices, network exchange, movie record/playback
// Light-gun sensing hook from the renderer (may be null).
extern void (*InputScanlineHook)(int line, const uint8_t* sprite_line, int32_t start, int pos);
