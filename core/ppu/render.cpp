// The classic scanline renderer: each line is drawn in 8-pixel tiles, lazily,
// up to the dot the CPU has reached whenever something could change the
// picture; sprites are found at the end of the line before and merged at the
// end of the line itself.
#include "core/ppu/render.h"
#include <cstring>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/input/input.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"

PpuSprite sprite_list[64];
int sprite_count;
bool sprite0_in_list;
uint8_t sprite_line[256 + 8];
bool sprite_line_ready;
int sprite0_x = 256;
uint8_t sprite0_mask;
int64_t line_start_position;
uint8_t* line_buffer;
int first_tile;

static bool vertical_increment_armed;
static bool drawing;   // guards against nested draws from board hooks

// Background pipeline: the 8 pixels of the tile fetched two tiles ago and
// those of the tile fetched one tile ago. Each pixel is a palette index 0..15
// (4 x palette number + 2-bit pattern value) in one byte, the leftmost pixel
// in the lowest byte.
static uint64_t bg_older, bg_newer;

// Pattern byte -> its eight pixels, leftmost in the lowest byte: the low
// plane contributes 0/1, the high plane 0/2.
static uint64_t pattern_low[256], pattern_high[256];
// Palette number -> 4 x number in every byte.
static uint64_t palette_spread[4];
static uint8_t bit_reverse[256];

enum { kTilesPerLine = 34, kFinishPosition = 272 };

static inline bool Rendering() { return (ppu_mask & 0x18) != 0; }

void PpuInitialize() {
  for (int b = 0; b < 256; b++) {
    uint64_t low = 0, high = 0;
    uint8_t reversed = 0;
    for (int i = 0; i < 8; i++) {
      uint64_t bit = (b >> (7 - i)) & 1;
      low |= bit << (8 * i);
      high |= (bit << 1) << (8 * i);
      reversed = static_cast<uint8_t>(reversed | (((b >> i) & 1) << (7 - i)));
    }
    pattern_low[b] = low;
    pattern_high[b] = high;
    bit_reverse[b] = reversed;
  }
  for (int p = 0; p < 4; p++) palette_spread[p] = 0x0101010101010101ull * static_cast<uint64_t>(p * 4);
  PpuRenderReset();
}

void PpuRenderReset() {
  line_buffer = nullptr;
  first_tile = 0;
  vertical_increment_armed = false;
  drawing = false;
  sprite0_x = 256;
  sprite0_mask = 0;
  PpuClearSprites();
}

void PpuClearSprites() {
  sprite0_x = 256;
  sprite_count = 0;
  sprite0_in_list = false;
  sprite_line_ready = false;
}

// ---- Background ----------------------------------------------------------

static uint8_t** BackgroundPages() {
  if (mmc5_special_mode && genie_stage != 1)
    return ((ppu_ctrl & 0x20) || mmc5_last_chr_set) ? mmc5_bg_chr_pages : mmc5_sprite_chr_pages;
  return chr_pages;
}

static uint8_t** SpritePages() {
  if (mmc5_special_mode && genie_stage != 1) return mmc5_sprite_chr_pages;
  return chr_pages;
}

static inline uint32_t HorizontalIncrement(uint32_t v) {
  if ((v & 0x1F) == 31) return (v & ~0x1Fu) ^ 0x400;
  return v + 1;
}

static inline uint32_t VerticalIncrement(uint32_t v) {
  if ((v & 0x7000) != 0x7000) return v + 0x1000;
  v &= ~0x7000u;
  uint32_t y = (v >> 5) & 31;
  if (y == 29) {
    y = 0;
    v ^= 0x800;
  } else if (y == 31) {
    y = 0;
  } else {
    y++;
  }
  return (v & ~0x3E0u) | (y << 5);
}

static inline uint8_t BackgroundFill() { return static_cast<uint8_t>(palette_ram[0] | 0x40); }

static void FillPixels(int from_tile, int to_tile) {
  if (from_tile < 2) from_tile = 2;
  if (to_tile <= from_tile) return;
  memset(line_buffer + 8 * (from_tile - 2), BackgroundFill(), 8 * (to_tile - from_tile));
}

// Tiles from..to-1 with rendering on: emit the pixels of the tile fetched two
// tiles earlier, then fetch the next tile and step the horizontal position.
static void DrawTiles(int from, int to) {
  uint8_t colours[16];
  for (int i = 0; i < 16; i++)
    colours[i] = static_cast<uint8_t>(palette_ram[i] | ((i & 3) == 0 ? 0x40 : 0));
  uint8_t** pages = BackgroundPages();
  const uint32_t table = (ppu_ctrl & 0x10) << 8;
  const bool hooked = PpuAddressHook != nullptr;
  const bool special = mmc5_special_mode && Mmc5TileFetch && genie_stage != 1;
  uint32_t v = vram_addr;
  for (int k = from; k < to; k++) {
    if (k >= 2) {
      uint8_t* out = line_buffer + 8 * (k - 2);
      const int shift = 8 * (fine_x & 7);
      uint64_t row = shift ? (bg_older >> shift) | (bg_newer << (64 - shift)) : bg_older;
      for (int i = 0; i < 8; i++) out[i] = colours[(row >> (8 * i)) & 0x0F];
    }
    uint8_t low, high, palette;
    if (hooked) PpuAddressHook((v & 0xFFF) | 0x2000);
    if (!(special && Mmc5TileFetch(k, v, &low, &high, &palette))) {
      const uint8_t* nt = nt_pages[(v >> 10) & 3];
      uint8_t tile = nt[v & 0x3FF];
      uint8_t attribute = nt[0x3C0 + ((v >> 4) & 0x38) + ((v >> 2) & 7)];
      int shift = ((v & 0x40) ? 4 : 0) + ((v & 0x02) ? 2 : 0);
      palette = (attribute >> shift) & 3;
      uint32_t a = table + tile * 16u + ((v >> 12) & 7);
      if (hooked) PpuAddressHook(a);
      const uint8_t* page = pages[a >> 10];
      low = page[a];
      high = page[a + 8];
    }
    bg_older = bg_newer;
    bg_newer = pattern_low[low] | pattern_high[high] | palette_spread[palette & 3];
    v = HorizontalIncrement(v);
    if (hooked) PpuAddressHook((v & 0xFFF) | 0x2000);
  }
  vram_addr = static_cast<uint16_t>(v);
  if (from <= 2 && 2 < to && !(ppu_mask & 0x02)) memset(line_buffer, BackgroundFill(), 8);
  if (!(ppu_mask & 0x08)) FillPixels(from, to);
}

// ---- Sprite 0 hit --------------------------------------------------------

static inline bool Sprite0Open() { return sprite0_x != 256 && !(ppu_status & PpuStatusSprite0); }

static void Sprite0Test(int position) {
  int limit = position - 16;
  if (limit > 256) limit = 256;
  for (int x = sprite0_x; x < sprite0_x + 8 && x < limit; x++) {
    if ((sprite0_mask & (0x80 >> (x - sprite0_x))) && !(line_buffer[x] & 0x40)) {
      ppu_status |= PpuStatusSprite0;
      sprite0_x = 256;
      return;
    }
  }
}

// ---- Line drawing --------------------------------------------------------

void PpuDrawLine(int position) {
  if (!line_buffer || drawing) return;
  if (position < 0) position = 0;
  int last = position / 8;
  if (Sprite0Open() && sprite0_x >= (position & ~7) - 16 && sprite0_x < position - 16) last++;
  if (last > kTilesPerLine) last = kTilesPerLine;
  if (last < first_tile) last = first_tile;
  drawing = true;
  if (last > first_tile) {
    if (Rendering()) DrawTiles(first_tile, last);
    else FillPixels(first_tile, last);
  }
  if (position > 267 && vertical_increment_armed) {
    if (Rendering()) vram_addr = static_cast<uint16_t>(VerticalIncrement(vram_addr));
    vertical_increment_armed = false;
  }
  if (Sprite0Open()) Sprite0Test(position);
  if (position >= 16 && InputScanlineHook)
    InputScanlineHook(scanline, sprite_line_ready ? sprite_line : nullptr,
                      static_cast<int32_t>(line_start_position), 8 * last - 16);
  first_tile = last;
  drawing = false;
}

void PpuLineUpdate() {
  if (!line_buffer) return;
  int64_t now = static_cast<int64_t>(cpu_timestamp) * 48;
  int64_t position = (now - line_start_position) / (pal_active ? 15 : 16);
  if (position > 0x7FFF) position = 0x7FFF;
  PpuDrawLine(static_cast<int>(position));
}

void PpuLineStart(uint8_t* target) {
  memset(target, 0xFF, 256);
  if (InputScanlineHook) InputScanlineHook(scanline, nullptr, 0, 0);
  line_buffer = target;
  first_tile = 0;
  line_start_position = static_cast<int64_t>(cpu_timestamp) * 48 + cpu.cycle_budget;
  vertical_increment_armed = false;
  PpuLineUpdate();
  vertical_increment_armed = true;
}

// ---- Sprites -------------------------------------------------------------

static void FindSprites(int line) {
  const int height = (ppu_ctrl & 0x20) ? 16 : 8;
  uint8_t** pages = SpritePages();
  const bool hooked = PpuAddressHook != nullptr;
  sprite_count = 0;
  sprite0_in_list = false;
  for (int i = 0; i < 64; i++) {
    const uint8_t* entry = oam + 4 * i;
    int row = line - entry[0];
    if (row < 0 || row >= height) continue;
    if (sprite_count >= sprite_limit) {
      ppu_status |= PpuStatusOverflow;
      break;
    }
    uint8_t tile = entry[1], attributes = entry[2];
    if (attributes & 0x80) row = height - 1 - row;
    uint32_t a;
    if (height == 16) a = ((tile & 1u) << 12) | ((tile & 0xFEu) << 4);
    else a = tile * 16u + ((ppu_ctrl & 0x08) ? 0x1000 : 0);
    if (row >= 8) a += 16;
    a += row & 7;
    if (hooked && sprite_count < 8) {
      PpuAddressHook(0x2000);
      PpuAddressHook(a);
    }
    const uint8_t* page = pages[a >> 10];
    PpuSprite& s = sprite_list[sprite_count++];
    s.low = page[a];
    s.high = page[a + 8];
    s.attributes = attributes;
    s.x = entry[3];
    if (i == 0) sprite0_in_list = true;
  }
  if (hooked) {
    uint32_t empty = (ppu_ctrl & 0x08) ? 0x1000 : 0;
    for (int j = sprite_count < 8 ? sprite_count : 8; j < 8; j++) {
      PpuAddressHook(0x2000);
      PpuAddressHook(empty);
    }
  }
  if (sprite_count > 8) ppu_status |= PpuStatusOverflow;
}

// Columns of sprite_line that may hold sprite pixels.
static int sprite_span_first, sprite_span_end;

static void PrepareSpriteLine() {
  if (sprite_count == 0) {
    // Nothing reads the sprite line while it is not ready.
    sprite_line_ready = false;
    return;
  }
  memset(sprite_line, 0x80, sizeof sprite_line);
  sprite_span_first = 256;
  sprite_span_end = 0;
  for (int j = sprite_count - 1; j >= 0; j--) {
    const PpuSprite& s = sprite_list[j];
    uint8_t low = s.low, high = s.high;
    if (s.attributes & 0x40) {
      low = bit_reverse[low];
      high = bit_reverse[high];
    }
    const uint8_t* colours = palette_ram + 0x10 + 4 * (s.attributes & 3);
    const uint8_t behind = (s.attributes & 0x20) ? 0x40 : 0;
    if (s.x < sprite_span_first) sprite_span_first = s.x;
    if (s.x + 8 > sprite_span_end) sprite_span_end = s.x + 8;
    uint8_t* out = sprite_line + s.x;
    for (int c = 0; c < 8; c++) {
      int value = ((low >> (7 - c)) & 1) | (((high >> (7 - c)) & 1) << 1);
      if (value) out[c] = static_cast<uint8_t>(colours[value] | behind);
    }
  }
  if (sprite0_in_list && !(ppu_status & PpuStatusSprite0)) {
    const PpuSprite& s = sprite_list[0];
    uint8_t mask = s.low | s.high;
    sprite0_x = s.x;
    sprite0_mask = (s.attributes & 0x40) ? bit_reverse[mask] : mask;
  }
  sprite0_in_list = false;
  sprite_line_ready = true;
}

static void MergeSpriteLine(uint8_t* line) {
  if (!sprite_line_ready) return;
  sprite_line_ready = false;
  if (!show_sprites) return;
  int first = (ppu_mask & 0x04) ? 0 : 8;
  if (first < sprite_span_first) first = sprite_span_first;
  int end = sprite_span_end < 256 ? sprite_span_end : 256;
  for (int x = first; x < end; x++) {
    uint8_t s = sprite_line[x];
    if (s != 0x80 && (!(s & 0x40) || (line[x] & 0x40))) line[x] = s;
  }
}

// ---- Scanline ------------------------------------------------------------

static void FinishPixels(uint8_t* line) {
  if (!show_background) {
    uint8_t fill = background_fill_color == 255 ? palette_ram[0] : background_fill_color;
    memset(line, fill | 0x40, 256);
  }
  if (ppu_mask & 0x10) MergeSpriteLine(line);
  if (Rendering() && (ppu_mask & 0x01))
    for (int x = 0; x < 256; x++) line[x] &= 0x30;
  int emphasis = ppu_mask >> 5;
  if (emphasis == 7) {
    for (int x = 0; x < 256; x++) line[x] |= 0xC0;
  } else if (emphasis) {
    for (int x = 0; x < 256; x++) line[x] |= 0x40;
  } else {
    for (int x = 0; x < 256; x++) line[x] = static_cast<uint8_t>((line[x] & 0x3F) | 0x80);
  }
}

static inline bool ScanlineHookWanted() {
  return ScanlineHook && Rendering() && (ppu_ctrl & 0x38) != 0x18;
}

static inline void HorizontalCopy() {
  if (Rendering()) vram_addr = static_cast<uint16_t>((vram_addr & ~0x041Fu) | (vram_temp & 0x041F));
}

void PpuScanline() {
  const int line = scanline;
  uint8_t* pixels = XBuf + 256 * line;
  if (mmc5_special_mode && Rendering() && Mmc5LineStep) Mmc5LineStep();
  CpuRun(256);
  PpuDrawLine(kFinishPosition);
  line_buffer = nullptr;
  FinishPixels(pixels);
  sprite0_x = 256;
  if (Rendering()) FindSprites(line);
  if (ScanlineHookWanted()) {
    CpuRun(6);
    HorizontalCopy();
    CpuRun(4);
    ScanlineHook();
    CpuRun(59);
  } else {
    CpuRun(6);
    HorizontalCopy();
    CpuRun(63);
    if (ScanlineHookWanted()) ScanlineHook();
  }
  if (PpuNameTableViewerHook) PpuNameTableViewerHook(line, 0);
  if (ppu_mask & 0x10) PrepareSpriteLine();
  if (Rendering() && ScanlineEndHook) ScanlineEndHook();
  scanline = line + 1;
  if (scanline <= 239) PpuLineStart(XBuf + 256 * scanline);
  CpuRun(16);
}
