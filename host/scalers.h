#pragma once
// Pixel-art scalers: Scale2x and Scale3x (the EPX family) over palette
// indexes, and hq2x and hq3x over 32-bit RGB pixels. Each reads a width x
// height picture and writes (width x s) x (height x s) pixels; edge pixels
// repeat their border neighbours.
#include <cstdint>

void Scale2x(const uint8_t* src, int width, int height, uint8_t* dst);
void Scale3x(const uint8_t* src, int width, int height, uint8_t* dst);
// The same over 32-bit pixels (equal colours count as equal pixels).
void Scale2x(const uint32_t* src, int width, int height, uint32_t* dst);
void Scale3x(const uint32_t* src, int width, int height, uint32_t* dst);
void Hq2x(const uint32_t* src, int width, int height, uint32_t* dst);
void Hq3x(const uint32_t* src, int width, int height, uint32_t* dst);
// True when two RGB pixels differ beyond the hqNx thresholds (Y 48, U 7, V 6).
bool HqDiffer(uint32_t a, uint32_t b);
