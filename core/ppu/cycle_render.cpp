// The cycle-stepped renderer: the CPU runs in 2-dot steps between the PPU's
// memory fetches, the background is fetched tile by tile into a per-line
// fetch list, sprites are evaluated and fetched per line, and each tile's
// eight pixels are written as soon as the tile is fetched. It keeps NTSC
// frame timing (262 lines) for every game and applies neither greyscale nor
// colour emphasis.
//
// The scroll registers are kept in the hardware's field form inside the two
// 15-bit words vram_addr (the active set) and vram_temp (the temporary set):
// ht bits 0-4, h bit 10 and vt bits 5-9, v bit 11, fv bits 12-14. The field
// accessors below name them; the register handlers of ppu.cpp write the same
// bits for both renderers.
#include "core/ppu/cycle_render.h"
#include <cstring>
#include "core/bus.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/ppu/ppu.h"
#include "core/ppu/ppu_bus.h"
#include "core/ppu/render.h"
#include "core/ppu/scroll.h"
#include "core/ppu/video.h"

namespace {

// One background fetch: name-table byte, palette number x 4, pattern planes.
struct BgEntry {
  uint8_t tile, attribute, low, high;
};

// A sprite found for the next line, with its fetched row.
struct LineSprite {
  uint8_t y, tile, attributes, x, low, high, index;
};

enum { kFetchEntries = 34, kVblankDots = 6820 };

BgEntry fetch_list[kFetchEntries];
LineSprite line_sprites[64];
int line_sprite_count;
// The next line's sprite pixels by column: 0 none, else bits 0-1 the pattern
// value, bits 2-3 the palette, bit 5 behind the background, bit 7 oam entry 0.
uint8_t sprite_pixels[256 + 8];
bool sprite_pixels_any;
uint32_t sprite_tiles;   // bit i: columns 8i..8i+7 hold sprite pixels

inline bool Rendering() { return (ppu.mask & 0x18) != 0; }
inline int DotUnits() { return pal_active ? 15 : 16; }

// CpuRun(2) without the call when the CPU has nothing to run in the two
// dots: the budget stays at or below 0, which is all CpuRun would do.
inline void Run2() {
  const int32_t units = 2 * DotUnits();
  if (cpu.cycle_budget + units <= 0) {
    cpu.cycle_budget += units;
    return;
  }
  CpuRun(2);
}

inline void HorizontalReload() {
  ppu.vram_addr = static_cast<uint16_t>((ppu.vram_addr & ~0x041Fu) | (ppu.vram_temp & 0x041F));
}

// Fetch list entry k (0..33 counted from the line's leftmost tile): name
// table, attribute, pattern low, pattern high, two dots each, then ht + 1.
void FetchBackground(int k) {
  BgEntry& e = fetch_list[k];
  if (!Rendering()) {
    for (int i = 0; i < 4; i++) Run2();
    e = BgEntry{0, 0, 0, 0};
    return;
  }
  const uint32_t v = ppu.vram_addr;
  const uint32_t name = 0x2000 | (v & 0xFFF);
  PpuBusAddress(name);
  Run2();
  e.tile = PpuBusReadName(name);
  Run2();
  const uint32_t at = 0x23C0 | (v & 0xC00) | ((v >> 4) & 0x38) | ((v >> 2) & 7);
  e.attribute = static_cast<uint8_t>(((PpuBusReadName(at) >> (((v >> 4) & 4) | (v & 2))) & 3) << 2);
  const uint32_t pattern = ((ppu.ctrl & 0x10) << 8) + e.tile * 16u + ((v >> 12) & 7);
  PpuBusAddress(pattern);
  Run2();
  uint8_t* const* pages = PpuBackgroundPages();
  e.low = PpuBusReadPattern(pages, pattern);
  Run2();
  e.high = PpuBusReadPattern(pages, pattern + 8);
  if (mmc5_ppu.special_mode && mmc5_ppu.board_tiles && game_hooks.mmc5_tile_fetch && genie_stage != 1) {
    uint8_t low, high, palette;
    if (game_hooks.mmc5_tile_fetch(k, v, &low, &high, &palette))
      e = BgEntry{e.tile, uint8_t((palette & 3) << 2), low, high};
  }
  if (Rendering()) ppu.vram_addr = static_cast<uint16_t>(PpuHorizontalIncrement(ppu.vram_addr));
}

// The eight pixels of tile step i on XBuf line `line`.
void OutputTile(uint8_t* out, int i) {
  const uint8_t mask = ppu.mask;
  const int fh = ppu.fine_x & 7;
  const BgEntry& a = fetch_list[i];
  const BgEntry& b = fetch_list[i + 1];
  const uint32_t low = ((uint32_t(a.low) << 8) | b.low) << fh;
  const uint32_t high = ((uint32_t(a.high) << 8) | b.high) << fh;
  const bool background_on = (mask & 0x08) != 0;
  const bool sprites_on = (mask & 0x10) != 0 && sprite_pixels_any;
  if (background_on && ppu.show_background && !(sprites_on && ((sprite_tiles >> i) & 1)) &&
      (i > 0 || (mask & 0x02))) {
    // Background only: the colours of both attributes once, then a lookup
    // per pixel.
    uint8_t colours[2][4];
    colours[0][0] = colours[1][0] = static_cast<uint8_t>((ppu.palette_ram[0] & 0x3F) | 0x80);
    for (int v = 1; v < 4; v++) {
      colours[0][v] = static_cast<uint8_t>((ppu.palette_ram[a.attribute + v] & 0x3F) | 0x80);
      colours[1][v] = static_cast<uint8_t>((ppu.palette_ram[b.attribute + v] & 0x3F) | 0x80);
    }
    uint8_t* px = out + 8 * i;
    for (int p = 0; p < 8; p++) {
      const int shift = 15 - p;
      const uint32_t value = ((low >> shift) & 1) | (((high >> shift) & 1) << 1);
      px[p] = colours[p + fh >= 8][value];
    }
    return;
  }
  const uint8_t fill = ppu.background_fill_color == 255 ? ppu.palette_ram[0] : ppu.background_fill_color;
  for (int p = 0; p < 8; p++) {
    const int x = 8 * i + p;
    const int shift = 15 - p;
    uint32_t value = ((low >> shift) & 1) | (((high >> shift) & 1) << 1);
    if (!background_on || (x < 8 && !(mask & 0x02))) value = 0;
    const uint8_t attribute = p + fh < 8 ? a.attribute : b.attribute;
    uint8_t colour;
    // What the user sees of the background; the hit test below does not
    // depend on the display toggles.
    uint32_t shown = value;
    if (!ppu.show_background) {
      shown = 0;
      colour = fill;
    } else {
      colour = ppu.palette_ram[value ? attribute + value : 0];
    }
    if (sprites_on && !(x < 8 && !(mask & 0x04))) {
      const uint8_t s = sprite_pixels[x];
      if (s) {
        if ((s & 0x80) && value) ppu.status |= PpuStatusSprite0;
        if (ppu.show_sprites && (!(s & 0x20) || !shown)) colour = ppu.palette_ram[0x10 + (s & 0x0F)];
      }
    }
    out[x] = static_cast<uint8_t>((colour & 0x3F) | 0x80);
  }
}

// Sprite evaluation for the line after XBuf line `line` (-1 on the
// pre-render line): the entries whose rows 0..height-1 start below Y cover it
// with row line - Y, as in the classic renderer.
void EvaluateSprites(int line) {
  line_sprite_count = 0;
  if (!Rendering() || line < 0) return;
  const int height = (ppu.ctrl & 0x20) ? 16 : 8;
  for (int i = 0; i < 64; i++) {
    const uint8_t* entry = ppu.oam + 4 * i;
    const int row = line - entry[0];
    if (row < 0 || row >= height) continue;
    if (line_sprite_count >= ppu.sprite_limit) {
      ppu.status |= PpuStatusOverflow;
      break;
    }
    LineSprite& s = line_sprites[line_sprite_count++];
    s.y = entry[0];
    s.tile = entry[1];
    s.attributes = entry[2];
    s.x = entry[3];
    s.index = static_cast<uint8_t>(i);
  }
  if (line_sprite_count > 8) ppu.status |= PpuStatusOverflow;
}

uint32_t SpritePatternAddress(const LineSprite& s, int line, int height) {
  int row = line - s.y;
  if (s.attributes & 0x80) row = height - 1 - row;
  uint32_t a;
  if (height == 16) a = ((s.tile & 1u) << 12) | ((s.tile & 0xFEu) << 4);
  else a = s.tile * 16u + ((ppu.ctrl & 0x08) ? 0x1000 : 0);
  if (row >= 8) a += 16;
  return a + (row & 7);
}

// Sprite fetches for the line after XBuf line `line`: eight slots of 8 dots each, more
// (without dots) when the sprite limit is off. The board's scanline hook
// runs at the third slot.
void FetchSprites(int line) {
  const bool rendering = Rendering();
  const int height = (ppu.ctrl & 0x20) ? 16 : 8;
  uint8_t* const* pages = PpuSpritePages();
  const uint32_t empty = (ppu.ctrl & 0x08) ? 0x1000 : 0;
  for (int j = 0; j < ppu.sprite_limit; j++) {
    if (j >= 8 && j >= line_sprite_count) break;
    if (j == 2 && rendering && game_hooks.scanline && (ppu.ctrl & 0x38) != 0x18) game_hooks.scanline();
    const bool real = j < line_sprite_count;
    const uint32_t address = real ? SpritePatternAddress(line_sprites[j], line, height) : empty;
    if (rendering) {
      PpuBusAddress(0x2000);
      PpuBusAddress(address);
    }
    if (j < 8) {
      Run2();
      Run2();
    }
    if (real) {
      LineSprite& s = line_sprites[j];
      s.low = PpuBusReadPattern(pages, address);
      s.high = PpuBusReadPattern(pages, address + 8);
    }
    if (j < 8) {
      Run2();
      Run2();
    }
  }
}

// The next line's sprite pixels from the fetched list; the list's first
// sprite with an opaque pixel in a column owns it, so the list is laid down
// from the last entry to the first.
void BuildSpritePixels() {
  memset(sprite_pixels, 0, sizeof sprite_pixels);
  sprite_pixels_any = line_sprite_count > 0;
  sprite_tiles = 0;
  for (int j = line_sprite_count - 1; j >= 0; j--) {
    const LineSprite& s = line_sprites[j];
    const bool flip = (s.attributes & 0x40) != 0;
    const uint8_t tag = static_cast<uint8_t>(((s.attributes & 3) << 2) | (s.attributes & 0x20) | (s.index == 0 ? 0x80 : 0));
    for (int c = 0; c < 8; c++) {
      const int bit = flip ? c : 7 - c;
      const uint8_t value = static_cast<uint8_t>(((s.low >> bit) & 1) | (((s.high >> bit) & 1) << 1));
      if (value && s.x + c < 256) {
        sprite_pixels[s.x + c] = static_cast<uint8_t>(tag | value);
        sprite_tiles |= 1u << ((s.x + c) >> 3);
      }
    }
  }
}

inline bool IsNsf() { return game_info && game_info->type == GameType::Nsf; }

void WarmupFrame() {
  memset(XBuf, 0x80, 256 * 240);
  CpuRun(89342);
  ppu.warmup_frames--;
  VideoFinishFrame();
}

// Line sl: 0 is the pre-render line, sl > 0 draws XBuf line sl - 1.
void RunLine(int sl) {
  const int line = sl - 1;
  uint8_t* out = sl > 0 ? XBuf + 256 * line : nullptr;
  ppu.scanline = sl > 0 ? line : 240;
  if (out) {
    if (PpuViewerLineHook) PpuViewerLineHook(line, 1);
    if (mmc5_ppu.special_mode && Rendering() && game_hooks.mmc5_line_step) game_hooks.mmc5_line_step();
    ppu_line.line_start_position =
        static_cast<int64_t>(cpu_timestamp) * 48 + cpu.cycle_budget - 16 * DotUnits();
    if (InputScanlineHook) InputScanlineHook(line, nullptr, 0, 0);
  }
  for (int i = 0; i < 32; i++) {
    FetchBackground(i + 2);
    if (out) {
      OutputTile(out, i);
      if (InputScanlineHook)
        InputScanlineHook(line, nullptr, static_cast<int32_t>(ppu_line.line_start_position), 8 * i + 8);
    }
  }
  // The sprites drawn on this line are done with; find the next line's.
  EvaluateSprites(line);
  if (Rendering()) {
    if (sl > 0) ppu.vram_addr = static_cast<uint16_t>(PpuVerticalIncrement(ppu.vram_addr));
    else ppu.vram_addr = ppu.vram_temp;  // the pre-render line reloads the whole address
    HorizontalReload();
  }
  FetchSprites(line);
  BuildSpritePixels();
  if (Rendering() && game_hooks.scanline_end) game_hooks.scanline_end();
  if (out && PpuNameTableViewerHook) PpuNameTableViewerHook(line, 0);
  // The first two tiles fetched now belong to the next line (the MMC5's split
  // picks its tile row by the line).
  ppu.scanline = sl;
  FetchBackground(0);
  FetchBackground(1);
  Run2();
  Run2();
  if (sl != 0 || !ppu.odd_frame) CpuRun(1);
}

}  // namespace

void PpuCycleReset() {
  memset(fetch_list, 0, sizeof fetch_list);
  line_sprite_count = 0;
  memset(sprite_pixels, 0, sizeof sprite_pixels);
  sprite_pixels_any = false;
  sprite_tiles = 0;
}

void PpuCycleFrame() {
  if (ppu.warmup_frames > 0) {
    WarmupFrame();
    return;
  }
  // The classic renderer's line state must not react to register writes.
  ppu_line.line_buffer = nullptr;
  ppu.status |= PpuStatusVBlank;
  CpuRun(20);
  if (IsNsf()) {
    if (game_hooks.nsf_frame && game_hooks.nsf_frame()) CpuIrqRaise(IrqNmi);
  } else if (ppu.ctrl & 0x80) {
    CpuIrqRaise(IrqNmi);
  }
  CpuRun(kVblankDots - 20);
  ppu.status &= static_cast<uint8_t>(~(PpuStatusVBlank | PpuStatusSprite0 | PpuStatusOverflow));
  if (Rendering()) ppu.vram_addr = ppu.vram_temp;
  line_sprite_count = 0;
  sprite_pixels_any = false;
  for (int sl = 0; sl <= 240; sl++) RunLine(sl);
  if (mmc5_ppu.special_mode && Rendering()) {
    if (game_hooks.mmc5_line_step) game_hooks.mmc5_line_step();
    if (game_hooks.mmc5_frame_reset) game_hooks.mmc5_frame_reset();
  }
  ppu.odd_frame ^= 1;
  CpuRun(341);
  VideoFinishFrame();
}
