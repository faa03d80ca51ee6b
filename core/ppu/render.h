#pragma once
// The lazy scanline renderer behind the classic frame routine. Only the PPU
// frame code and tests use these directly.
#include <cstdint>

struct PpuSprite {
  uint8_t low, high, attributes, x;
};

// The sprites of the current line and the line being drawn.
struct PpuLine {
  PpuSprite sprite_list[64];
  int sprite_count;
  bool sprite0_in_list;
  uint8_t sprite_line[256 + 8];
  bool sprite_line_ready;
  int sprite0_x = 256;   // 256: nothing to test
  uint8_t sprite0_mask;  // opaque columns, bit 7 = leftmost pixel
  // Master-unit position of the current line's position 0, and the line being
  // drawn (null between lines).
  int64_t line_start_position;
  uint8_t* line_buffer;
  int first_tile;
};
extern PpuLine ppu_line;

void PpuRenderReset();              // forget any line in progress and the sprite list
void PpuClearSprites();             // sprite list and prepared line for line 0
void PpuLineStart(uint8_t* target);
void PpuDrawLine(int position);
void PpuScanline();
// The pattern pages the background and the sprites are fetched from (the
// MMC5's own sets in its special mode).
uint8_t** PpuBackgroundPages();
uint8_t** PpuSpritePages();
