// STUB: replaced by the PPU implementation.
#include "core/ppu/ppu.h"
uint8_t ppu_ctrl, ppu_mask, ppu_status, oam_addr, oam_write_count;
uint16_t vram_addr, vram_temp;
uint8_t fine_x, write_toggle, read_buffer, io_latch;
uint8_t palette_ram[32];
uint8_t oam[256];
uint8_t odd_frame;
int warmup_frames = 1;
int scanline;
int sprite_limit = 8;
bool show_background = true, show_sprites = true;
uint8_t background_fill_color = 255;
int new_ppu;
bool mmc5_special_mode;
void (*ScanlineHook)();
void (*ScanlineEndHook)();
void (*PpuAddressHook)(uint32_t);
uint8_t (*PpuReadOverride)(uint32_t);
void (*PpuWriteOverride)(uint32_t, uint8_t);
void (*PpuViewerLineHook)(int, int);
void (*PpuNameTableViewerHook)(int, int);
void (*Mmc5LineStep)();
const StateField ppu_state_fields[] = {{nullptr, 0, nullptr}};
void PpuInitialize() {}
void PpuPower() {}
void PpuReset() {}
void PpuFrame() {}
void PpuLineUpdate() {}
void PpuSetSpriteLimit(bool off) { sprite_limit = off ? 64 : 8; }
void PpuSetRenderPlanes(bool s, bool b) { show_sprites = s; show_background = b; }
void PpuGetRenderPlanes(bool* s, bool* b) { *s = show_sprites; *b = show_background; }
void PpuClearHooks() {}
