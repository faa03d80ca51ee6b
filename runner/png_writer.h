#pragma once
// PNG pictures of the frame buffer.
#include <cstdint>

// Writes the 256 x 240 palette-index picture as an RGB PNG coloured through
// ColorPalette. The file is written beside the target and renamed over it,
// so a failed write leaves an existing file untouched; missing folders are
// created. False on failure
// (the reason has been printed to stderr).
bool RunnerWritePng(const char* path, const uint8_t* pixels);
