#pragma once
// The picture processor: registers, memories, frame timing and the board hooks.
#include <cstdint>
#include "core/boards/mmc5_ppu.h"
#include "core/hooks.h"
#include "core/state/fields.h"

// The picture processor's registers, memories and frame-timing state, kept in
// one record; members cost what separate globals would.
struct Ppu {
  uint8_t ctrl, mask, status, oam_addr, oam_write_count;
  uint16_t vram_addr, vram_temp;
  uint8_t fine_x, write_toggle, read_buffer, io_latch;
  uint8_t palette_ram[32];
  uint8_t oam[256];
  uint8_t odd_frame;
  int warmup_frames = 1;  // the first frame after the program starts shows no picture
  int scanline;
  int sprite_limit = 8;
  bool show_background = true, show_sprites = true;
  uint8_t background_fill_color = 255;
  int new_ppu;
  // Emphasis bits seen by the lines of the current frame; the most frequent
  // value (1..6) becomes the palette's emphasis when the frame ends.
  int line_emphasis;
  int emphasis_counts[8];
};
extern Ppu ppu;

// ppu.status bits.
enum : uint8_t { PpuStatusVBlank = 0x80, PpuStatusSprite0 = 0x40, PpuStatusOverflow = 0x20 };

// The board hooks (game_hooks.scanline, game_hooks.scanline_end, game_hooks.ppu_address, the read
// and write overrides, the MMC5 hooks, game_hooks.nsf_frame) and the viewer hooks
// are declared in core/hooks.h.
// The MMC5's special mode, page sets and tile switches: mmc5_ppu.

// The emphasis most of the frame's lines used (the frame's emphasis), and
// the per-line counts cleared for the next frame.
int PpuChooseEmphasis();

extern const StateField ppu_state_fields[];

void PpuInitialize();
void PpuPower();
void PpuReset();
void PpuFrame();
void PpuLineUpdate();
void PpuSetSpriteLimit(bool off);
void PpuSetRenderPlanes(bool sprites, bool background);
void PpuGetRenderPlanes(bool* sprites, bool* background);
// Chooses the renderer (new_ppu); refused, with a message, while a movie
// records or plays, since the two renderers' states and timing differ.
bool PpuSelectRenderer(bool cycle_stepped);
// Copy the registers kept in wider or scattered variables into the images
// that ppu_state_fields describes, and back after a load.
void PpuStatePreSave();
void PpuStatePostLoad();

// Register handlers as installed on the CPU bus (also used by tools and tests).
uint8_t PpuReadRegister(uint32_t address);
void PpuWriteRegister(uint32_t address, uint8_t value);
void PpuSpriteDma(uint32_t address, uint8_t value);
