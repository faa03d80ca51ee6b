#pragma once
// The lazy scanline renderer behind the classic frame routine. Only the PPU
// frame code and tests use these directly.
#include <cstdint>

struct PpuSprite {
  uint8_t low, high, attributes, x;
};

extern PpuSprite sprite_list[64];
extern int sprite_count;
extern bool sprite0_in_list;
extern uint8_t sprite_line[256 + 8];
extern bool sprite_line_ready;
extern int sprite0_x;          // 256: nothing to test
extern uint8_t sprite0_mask;   // opaque columns, bit 7 = leftmost pixel

// Master-unit position of the current line's position 0, and the line being
// drawn (null between lines).
extern int64_t line_start_position;
extern uint8_t* line_buffer;
extern int first_tile;

void PpuRenderReset();              // forget any line in progress and the sprite list
void PpuClearSprites();             // sprite list and prepared line for line 0
void PpuLineStart(uint8_t* target);
void PpuDrawLine(int position);
void PpuScanline();
// The pattern pages the background and the sprites are fetched from (the
// MMC5's own sets in its special mode).
uint8_t** PpuBackgroundPages();
uint8_t** PpuSpritePages();
