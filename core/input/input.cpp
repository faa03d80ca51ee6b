// STUB: replaced by the input ports.
#include "core/input/input.h"
void (*InputScanlineHook)(int, const uint8_t*, int32_t, int);
void InputPower() {}
void InputUpdateFrame() {}
