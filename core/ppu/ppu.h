#pragma once
// The picture processor: registers, memories, frame timing and the board hooks.
#include <cstdint>
#include "core/state/state.h"

extern uint8_t ppu_ctrl, ppu_mask, ppu_status, oam_addr, oam_write_count;
extern uint16_t vram_addr, vram_temp;
extern uint8_t fine_x, write_toggle, read_buffer, io_latch;
extern uint8_t palette_ram[32];
extern uint8_t oam[256];
extern uint8_t odd_frame;
extern int warmup_frames;
extern int scanline;
extern int sprite_limit;
extern bool show_background, show_sprites;
extern uint8_t background_fill_color;
extern int new_ppu;
extern bool mmc5_special_mode;

// Board hooks, cleared when a game loads.
extern void (*ScanlineHook)();
extern void (*ScanlineEndHook)();
extern void (*PpuAddressHook)(uint32_t address);
extern uint8_t (*PpuReadOverride)(uint32_t address);
extern void (*PpuWriteOverride)(uint32_t address, uint8_t value);
// Host viewer hooks (PPU viewer line hook, name-table viewer hook).
extern void (*PpuViewerLineHook)(int line, int phase);
extern void (*PpuNameTableViewerHook)(int line, int phase);
// MMC5 line step and frame reset, installed by that board.
extern void (*Mmc5LineStep)();

extern const StateField ppu_state_fields[];

void PpuInitialize();
void PpuPower();
void PpuReset();
void PpuFrame();
void PpuLineUpdate();
void PpuSetSpriteLimit(bool off);
void PpuSetRenderPlanes(bool sprites, bool background);
void PpuGetRenderPlanes(bool* sprites, bool* background);
void PpuClearHooks();
