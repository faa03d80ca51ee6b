// The classic scanline renderer: each line is drawn in 8-pixel tiles, lazily,
// up to the dot the CPU has reached whenever something could change the
// picture; sprites are found at the end of the line before and merged at the
// end of the line itself.
#include "core/ppu/render.h"
#include <bit>
#include <cstring>
#include "core/bus.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/ppu/ppu.h"
#include "core/ppu/scroll.h"
#include "core/ppu/video.h"

PpuLine ppu_line;

static bool vertical_increment_armed;
static bool drawing;  // guards against nested draws from board hooks

// Background pipeline: the two tiles fetched but not yet shown, kept as the
// fetch produced them (pattern bytes and palette number). Every drawing pass
// colours them afresh, so a palette change between two passes reaches the
// pixels that have not been shown yet.
// A fetched tile: low pattern byte | high pattern byte << 8 | palette << 16.
typedef uint32_t FetchedTile;
static FetchedTile fetched_older, fetched_newer;
// Their pixels as the last pass without hooks made them, while the colour
// sets are the ones they were made with (a pass then starts without
// colouring them again).
struct PipelinePixels {
  uint64_t words[2];
  bool valid;
};
static PipelinePixels pipeline_pixels;

static inline FetchedTile PackTile(uint32_t low, uint32_t high, uint32_t palette) {
  return low | high << 8 | (palette & 3) << 16;
}

// Pattern byte -> 0xFF in the bytes of its set pixels, leftmost pixel in the
// lowest byte.
static uint64_t pattern_mask[256];
static uint8_t bit_reverse[256];

// Background colours of the current pass, per palette p: colour v is
// palette_ram[4p + v] (plus the transparent mark 0x40 for v = 0) repeated in
// all eight bytes; kept as colour 0, colour 0 ^ colour 1, colour 2 and
// colour 2 ^ colour 3 for the pixel selection in TilePixels. Rebuilt only
// when the first 16 palette entries differ from the ones it was built from.
struct ColourSet {
  uint64_t c0, c0_c1, c2, c2_c3;
};
static ColourSet colour_sets[4];
static uint8_t colour_sets_source[16];
static bool colour_sets_valid;

// Line position below which a line update has nothing to do (see
// PpuLineUpdate): the start of the next tile, or the vertical increment's
// position while it is armed.
static int quiet_position;

static inline void UpdateQuietPosition() {
  quiet_position = 8 * (ppu_line.first_tile + 1);
  if (vertical_increment_armed && quiet_position > 268) quiet_position = 268;
}

enum { kTilesPerLine = 34, kFinishPosition = 272 };

static inline bool Rendering() { return (ppu.mask & 0x18) != 0; }

void PpuInitialize() {
  for (int b = 0; b < 256; b++) {
    uint64_t mask = 0;
    uint8_t reversed = 0;
    for (int i = 0; i < 8; i++) {
      if ((b >> (7 - i)) & 1) mask |= 0xFFull << (8 * i);
      reversed = static_cast<uint8_t>(reversed | (((b >> i) & 1) << (7 - i)));
    }
    pattern_mask[b] = mask;
    bit_reverse[b] = reversed;
  }
  colour_sets_valid = false;
  PpuRenderReset();
}

void PpuRenderReset() {
  ppu_line.line_buffer = nullptr;
  ppu_line.first_tile = 0;
  vertical_increment_armed = false;
  UpdateQuietPosition();
  drawing = false;
  ppu_line.sprite0_x = 256;
  ppu_line.sprite0_mask = 0;
  PpuClearSprites();
}

void PpuClearSprites() {
  ppu_line.sprite0_x = 256;
  ppu_line.sprite_count = 0;
  ppu_line.sprite0_in_list = false;
  ppu_line.sprite_line_ready = false;
}

// ---- Background ----------------------------------------------------------

uint8_t** PpuBackgroundPages() {
  if (mmc5_ppu.special_mode && genie_stage != 1)
    return ((ppu.ctrl & 0x20) || mmc5_ppu.last_chr_set) ? mmc5_ppu.bg_chr_pages : mmc5_ppu.sprite_chr_pages;
  return chr_pages;
}

uint8_t** PpuSpritePages() {
  if (mmc5_ppu.special_mode && genie_stage != 1) return mmc5_ppu.sprite_chr_pages;
  return chr_pages;
}

static inline uint8_t BackgroundFill() { return static_cast<uint8_t>(ppu.palette_ram[0] | 0x40); }

static void FillPixels(int from_tile, int to_tile) {
  if (from_tile < 2) from_tile = 2;
  if (to_tile <= from_tile) return;
  memset(ppu_line.line_buffer + 8 * (from_tile - 2), BackgroundFill(), 8 * (to_tile - from_tile));
}

static void RefreshColourSets() {
  if (colour_sets_valid && memcmp(colour_sets_source, ppu.palette_ram, 16) == 0) return;
  memcpy(colour_sets_source, ppu.palette_ram, 16);
  for (int p = 0; p < 4; p++) {
    const uint8_t* c = ppu.palette_ram + 4 * p;
    const uint64_t spread = 0x0101010101010101ull;
    ColourSet& set = colour_sets[p];
    set.c0 = spread * static_cast<uint8_t>(c[0] | 0x40);
    set.c0_c1 = set.c0 ^ (spread * c[1]);
    set.c2 = spread * c[2];
    set.c2_c3 = set.c2 ^ (spread * c[3]);
  }
  colour_sets_valid = true;
  pipeline_pixels.valid = false;
}

// The eight pixel bytes of a fetched tile: per pixel, the colour picked by
// its two pattern bits.
static inline uint64_t TilePixels(uint32_t low, uint32_t high, uint32_t palette) {
  const ColourSet& set = colour_sets[palette & 3];
  const uint64_t low_mask = pattern_mask[low & 0xFF], high_mask = pattern_mask[high & 0xFF];
  const uint64_t even = set.c0 ^ (set.c0_c1 & low_mask);   // value 0 or 1
  const uint64_t odd = set.c2 ^ (set.c2_c3 & low_mask);    // value 2 or 3
  return even ^ ((even ^ odd) & high_mask);
}

static inline uint64_t TilePixels(FetchedTile t) { return TilePixels(t, t >> 8, t >> 16); }

// The eight pixels shown for a tile: fine X pixels into the older tile, the
// rest from the newer one. (newer << (63 - shift)) << 1 is 0 for shift 0.
[[maybe_unused]] static inline uint64_t ShownPixels(uint64_t older, uint64_t newer, int shift) {
  return (older >> shift) | ((newer << (63 - shift)) << 1);
}

// A drawing pass in two steps: the fetch loop fills pixels[2..] with the
// pixels of the fetched tiles (pixels[0] and pixels[1] are the two tiles
// still in the pipeline); EmitPixels then writes what tiles from..to-1 show.
struct PassPixels {
  uint64_t pixels[kTilesPerLine + 2];
};

static inline void BeginPass(PassPixels* p) {
  if (pipeline_pixels.valid) {
    p->pixels[0] = pipeline_pixels.words[0];
    p->pixels[1] = pipeline_pixels.words[1];
  } else {
    p->pixels[0] = TilePixels(fetched_older);
    p->pixels[1] = TilePixels(fetched_newer);
  }
}

static inline void EmitPixels(PassPixels& p, int from, int to) {
  // Tile k shows the tile fetched at k - 2, which sits at index k - from.
  const int first = from < 2 ? 2 : from;
  const int count = to - first;
  if (count <= 0) return;
  uint64_t* shown = p.pixels + (first - from);
  const int fine_x = ppu.fine_x & 7;
  uint8_t* out = ppu_line.line_buffer + 8 * (first - 2);
  if constexpr (std::endian::native == std::endian::little) {
    // Pixel b of a word is its byte b, so the shown pixels are the bytes
    // from fine X on.
    memcpy(out, reinterpret_cast<const uint8_t*>(shown) + fine_x, 8 * static_cast<size_t>(count));
  } else {
    const int shift = 8 * fine_x;
    if (shift) {
      for (int i = 0; i < count; i++) shown[i] = ShownPixels(shown[i], shown[i + 1], shift);
    }
    for (int i = 0; i < count; i++)
      for (int b = 0; b < 8; b++) out[8 * i + b] = static_cast<uint8_t>(shown[i] >> (8 * b));
  }
}

// The ordinary fetch of the tile at VRAM address v.
static inline FetchedTile FetchTile(uint8_t* const* pages, uint32_t table, uint32_t v) {
  const uint8_t* nt = nt_pages[(v >> 10) & 3];
  const uint8_t tile = nt[v & 0x3FF];
  const uint8_t attribute = nt[0x3C0 + ((v >> 4) & 0x38) + ((v >> 2) & 7)];
  const uint32_t a = table + tile * 16u + ((v >> 12) & 7);
  const uint8_t* page = pages[a >> 10];
  return PackTile(page[a], page[a + 8], attribute >> (((v >> 4) & 4) | (v & 2)));
}

// Tiles from..to-1 with rendering on, one tile at a time as the PPU fetches
// them: fetch the tile and step the horizontal position. kHooked: a
// game_hooks.ppu_address sees every fetch (and may switch banks between them);
// kSpecial: the MMC5 may supply the tile.
template <bool kHooked, bool kSpecial>
static void DrawTilesEach(int from, int to) {
  uint8_t** pages = PpuBackgroundPages();
  const uint32_t table = (ppu.ctrl & 0x10) << 8;
  PassPixels p;
  BeginPass(&p);
  uint32_t v = ppu.vram_addr;
  for (int k = from; k < to; k++) {
    uint8_t low, high, palette;
    FetchedTile t;
    if (kHooked) game_hooks.ppu_address((v & 0xFFF) | 0x2000);
    if (kSpecial && game_hooks.mmc5_tile_fetch(k, v, &low, &high, &palette)) {
      t = PackTile(low, high, palette);
    } else if (kHooked) {
      const uint8_t* nt = nt_pages[(v >> 10) & 3];
      const uint8_t tile = nt[v & 0x3FF];
      const uint8_t attribute = nt[0x3C0 + ((v >> 4) & 0x38) + ((v >> 2) & 7)];
      const uint32_t a = table + tile * 16u + ((v >> 12) & 7);
      game_hooks.ppu_address(a);
      const uint8_t* page = pages[a >> 10];
      t = PackTile(page[a], page[a + 8], attribute >> (((v >> 4) & 4) | (v & 2)));
    } else {
      t = FetchTile(pages, table, v);
    }
    fetched_older = fetched_newer;
    fetched_newer = t;
    pipeline_pixels.valid = false;
    p.pixels[k - from + 2] = TilePixels(t);
    v = PpuHorizontalIncrement(v);
    if (kHooked) game_hooks.ppu_address((v & 0xFFF) | 0x2000);
  }
  ppu.vram_addr = static_cast<uint16_t>(v);
  EmitPixels(p, from, to);
}

// The same without hooks: nothing can change the memories during the pass,
// so the tiles are taken in runs along one name-table row (up to coarse X
// 31), with the row, attribute row and fine Y worked out once per run, and
// the last two tiles, which stay in the pipeline, are fetched again at the
// end (from the last run's row when they are both in it) instead of being
// kept on every step.
static void DrawTilesPlain(int from, int to) {
  uint8_t* const* pages = chr_pages;
  PassPixels p;
  BeginPass(&p);
  const uint32_t table = (ppu.ctrl & 0x10) << 8;
  uint32_t v = ppu.vram_addr;
  const uint32_t pattern_base = table | ((v >> 12) & 7);
  int index = 2;
  const int end = to - from + 2;
  const uint8_t* row;
  const uint8_t* attributes;
  uint32_t row_shift, x_end, run;
  do {
    const uint32_t first_x = v & 31;
    run = 32 - first_x;
    if (run > static_cast<uint32_t>(end - index)) run = static_cast<uint32_t>(end - index);
    x_end = first_x + run;
    const uint8_t* nt = nt_pages[(v >> 10) & 3];
    row = nt + (v & 0x3E0);
    attributes = nt + 0x3C0 + ((v >> 4) & 0x38);
    row_shift = (v >> 4) & 4;
    for (uint32_t x = first_x; x < x_end; x++, index++) {
      const uint32_t palette = attributes[x >> 2] >> (row_shift | (x & 2));
      const uint32_t a = pattern_base + row[x] * 16u;
      const uint8_t* page = pages[a >> 10];
      p.pixels[index] = TilePixels(page[a], page[a + 8], palette);
    }
    v = x_end == 32 ? (v & ~0x1Fu) ^ 0x400 : v + run;
  } while (index < end);
  ppu.vram_addr = static_cast<uint16_t>(v);
  auto fetch_in_last_run = [&](uint32_t x) {
    const uint32_t a = pattern_base + row[x] * 16u;
    const uint8_t* page = pages[a >> 10];
    return PackTile(page[a], page[a + 8], attributes[x >> 2] >> (row_shift | (x & 2)));
  };
  if (to - from >= 2) {
    // The tile before the last run (coarse X 31 of the other name table).
    fetched_older =
        run >= 2 ? fetch_in_last_run(x_end - 2) : FetchTile(pages, table, ((v & ~0x1Fu) | 0x1F) ^ 0x400);
  } else {
    fetched_older = fetched_newer;
  }
  fetched_newer = fetch_in_last_run(x_end - 1);
  pipeline_pixels.words[0] = p.pixels[end - 2];
  pipeline_pixels.words[1] = p.pixels[end - 1];
  pipeline_pixels.valid = true;
  EmitPixels(p, from, to);
}

static void DrawTiles(int from, int to) {
  RefreshColourSets();
  const bool hooked = game_hooks.ppu_address != nullptr;
  const bool special = mmc5_ppu.special_mode && genie_stage != 1;
  if (special) {
    if (!game_hooks.mmc5_tile_fetch || !mmc5_ppu.board_tiles) {
      if (hooked) DrawTilesEach<true, false>(from, to);
      else DrawTilesEach<false, false>(from, to);
    } else if (hooked) {
      DrawTilesEach<true, true>(from, to);
    } else {
      DrawTilesEach<false, true>(from, to);
    }
  } else if (hooked && game_hooks.ppu_address_rendering) {
    DrawTilesPlain(from, to);
    game_hooks.ppu_address_rendering((ppu.vram_addr & 0xFFF) | 0x2000);
  } else if (hooked) {
    DrawTilesEach<true, false>(from, to);
  } else {
    DrawTilesPlain(from, to);
  }
  if (from <= 2 && 2 < to && !(ppu.mask & 0x02)) memset(ppu_line.line_buffer, BackgroundFill(), 8);
  if (!(ppu.mask & 0x08)) FillPixels(from, to);
}

// ---- Sprite 0 hit --------------------------------------------------------

static inline bool Sprite0Open() { return ppu_line.sprite0_x != 256 && !(ppu.status & PpuStatusSprite0); }

static void Sprite0Test(int position) {
  int limit = position - 16;
  if (limit > 256) limit = 256;
  for (int x = ppu_line.sprite0_x; x < ppu_line.sprite0_x + 8 && x < limit; x++) {
    if ((ppu_line.sprite0_mask & (0x80 >> (x - ppu_line.sprite0_x))) && !(ppu_line.line_buffer[x] & 0x40)) {
      ppu.status |= PpuStatusSprite0;
      ppu_line.sprite0_x = 256;
      return;
    }
  }
}

// ---- Line drawing --------------------------------------------------------

void PpuDrawLine(int position) {
  if (!ppu_line.line_buffer || drawing) return;
  if (position < 0) position = 0;
  int last = position / 8;
  if (Sprite0Open() && ppu_line.sprite0_x >= (position & ~7) - 16 && ppu_line.sprite0_x < position - 16)
    last++;
  if (last > kTilesPerLine) last = kTilesPerLine;
  if (last < ppu_line.first_tile) last = ppu_line.first_tile;
  drawing = true;
  if (last > ppu_line.first_tile) {
    if (Rendering()) DrawTiles(ppu_line.first_tile, last);
    else FillPixels(ppu_line.first_tile, last);
  }
  if (position > 267 && vertical_increment_armed) {
    if (Rendering()) ppu.vram_addr = static_cast<uint16_t>(PpuVerticalIncrement(ppu.vram_addr));
    vertical_increment_armed = false;
  }
  if (Sprite0Open()) Sprite0Test(position);
  if (position >= 16 && InputScanlineHook)
    InputScanlineHook(ppu.scanline, ppu_line.sprite_line_ready ? ppu_line.sprite_line : nullptr,
                      static_cast<int32_t>(ppu_line.line_start_position), 8 * last - 16);
  ppu_line.first_tile = last;
  UpdateQuietPosition();
  drawing = false;
}

// A register access usually comes long before the CPU reaches the next tile:
// below quiet_position (and, while the sprite 0 test is open, below the first
// position that could test a pixel of sprite 0) PpuDrawLine would only store
// first_tile again, so the update stops before the division.
void PpuLineUpdate() {
  if (!ppu_line.line_buffer || drawing) return;
  const int64_t elapsed = static_cast<int64_t>(cpu_timestamp) * 48 - ppu_line.line_start_position;
  const int unit = pal_active ? 15 : 16;
  if (!InputScanlineHook) {
    int quiet = quiet_position;
    if (Sprite0Open() && ppu_line.sprite0_x + 17 < quiet) quiet = ppu_line.sprite0_x + 17;
    if (elapsed < static_cast<int64_t>(quiet) * unit) return;
  }
  int64_t position = pal_active ? elapsed / 15 : elapsed / 16;
  if (position > 0x7FFF) position = 0x7FFF;
  PpuDrawLine(static_cast<int>(position));
}

void PpuLineStart(uint8_t* target) {
  memset(target, 0xFF, 256);
  if (InputScanlineHook) InputScanlineHook(ppu.scanline, nullptr, 0, 0);
  ppu_line.line_buffer = target;
  ppu_line.first_tile = 0;
  ppu_line.line_start_position = static_cast<int64_t>(cpu_timestamp) * 48 + cpu.cycle_budget;
  vertical_increment_armed = false;
  UpdateQuietPosition();
  PpuLineUpdate();
  vertical_increment_armed = true;
  UpdateQuietPosition();
}

// ---- Sprites -------------------------------------------------------------

// Which oam entries cover each line (rows 0..height-1 from Y + 1 on), entry
// i in bit i, for the oam and sprite height they were worked out from. They
// are worked out again whenever the oam differs from that copy, whoever
// wrote it (the program, a DMA, a state load, a tool) and whenever the
// height changes; most frames do so once, after their DMA.
struct SpriteCoverage {
  uint8_t oam[256];
  int height;  // 0: not worked out yet
  uint64_t lines[256];
};
static SpriteCoverage coverage;

static uint64_t SpritesCovering(int line, int height) {
  if (coverage.height != height || memcmp(coverage.oam, ppu.oam, sizeof coverage.oam) != 0) {
    memcpy(coverage.oam, ppu.oam, sizeof coverage.oam);
    coverage.height = height;
    memset(coverage.lines, 0, sizeof coverage.lines);
    for (int i = 0; i < 64; i++) {
      const int y = ppu.oam[4 * i];
      const int end = y + height < 256 ? y + height : 256;
      for (int l = y; l < end; l++) coverage.lines[l] |= 1ull << i;
    }
  }
  return coverage.lines[line];
}

static void FindSprites(int line) {
  const int height = (ppu.ctrl & 0x20) ? 16 : 8;
  uint8_t** pages = PpuSpritePages();
  const bool hooked = game_hooks.ppu_address != nullptr;
  // A watch that keeps only the last address hears of the search once.
  void (*const last_only)(uint32_t) = hooked ? game_hooks.ppu_address_rendering : nullptr;
  const uint32_t empty = (ppu.ctrl & 0x08) ? 0x1000 : 0;
  uint32_t last_address = empty;
  ppu_line.sprite_count = 0;
  ppu_line.sprite0_in_list = false;
  for (uint64_t covering = SpritesCovering(line, height); covering; covering &= covering - 1) {
    const int i = std::countr_zero(covering);
    const uint8_t* entry = ppu.oam + 4 * i;
    int row = line - entry[0];
    if (ppu_line.sprite_count >= ppu.sprite_limit) {
      ppu.status |= PpuStatusOverflow;
      goto scanned;
    }
    uint8_t tile = entry[1], attributes = entry[2];
    if (attributes & 0x80) row = height - 1 - row;
    uint32_t a;
    if (height == 16) a = ((tile & 1u) << 12) | ((tile & 0xFEu) << 4);
    else a = tile * 16u + ((ppu.ctrl & 0x08) ? 0x1000 : 0);
    if (row >= 8) a += 16;
    a += row & 7;
    if (last_only) {
      if (ppu_line.sprite_count == 7) last_address = a;
    } else if (hooked && ppu_line.sprite_count < 8) {
      game_hooks.ppu_address(0x2000);
      game_hooks.ppu_address(a);
    }
    const uint8_t* page = pages[a >> 10];
    PpuSprite& s = ppu_line.sprite_list[ppu_line.sprite_count++];
    s.low = page[a];
    s.high = page[a + 8];
    s.attributes = attributes;
    s.x = entry[3];
    if (i == 0) ppu_line.sprite0_in_list = true;
  }
scanned:
  if (last_only) {
    last_only(last_address);
  } else if (hooked) {
    for (int j = ppu_line.sprite_count < 8 ? ppu_line.sprite_count : 8; j < 8; j++) {
      game_hooks.ppu_address(0x2000);
      game_hooks.ppu_address(empty);
    }
  }
  if (ppu_line.sprite_count > 8) ppu.status |= PpuStatusOverflow;
}

// Columns of sprite_line that may hold sprite pixels.
static int sprite_span_first, sprite_span_end;

static void PrepareSpriteLine() {
  if (ppu_line.sprite_count == 0) {
    // Nothing reads the sprite line while it is not ready.
    ppu_line.sprite_line_ready = false;
    return;
  }
  memset(ppu_line.sprite_line, 0x80, sizeof ppu_line.sprite_line);
  sprite_span_first = 256;
  sprite_span_end = 0;
  for (int j = ppu_line.sprite_count - 1; j >= 0; j--) {
    const PpuSprite& s = ppu_line.sprite_list[j];
    uint8_t low = s.low, high = s.high;
    if (s.attributes & 0x40) {
      low = bit_reverse[low];
      high = bit_reverse[high];
    }
    const uint8_t* colours = ppu.palette_ram + 0x10 + 4 * (s.attributes & 3);
    const uint8_t behind = (s.attributes & 0x20) ? 0x40 : 0;
    if (s.x < sprite_span_first) sprite_span_first = s.x;
    if (s.x + 8 > sprite_span_end) sprite_span_end = s.x + 8;
    uint8_t* out = ppu_line.sprite_line + s.x;
    if constexpr (std::endian::native == std::endian::little) {
      // All eight pixels at once: colour 1, 2 or 3 by the pattern bits where
      // either bit is set, the old bytes elsewhere.
      const uint64_t spread = 0x0101010101010101ull;
      const uint64_t c1 = spread * static_cast<uint8_t>(colours[1] | behind);
      const uint64_t c2 = spread * static_cast<uint8_t>(colours[2] | behind);
      const uint64_t c3 = spread * static_cast<uint8_t>(colours[3] | behind);
      const uint64_t low_mask = pattern_mask[low], high_mask = pattern_mask[high];
      const uint64_t with_high = c2 ^ ((c2 ^ c3) & low_mask);
      const uint64_t pixels = c1 ^ ((c1 ^ with_high) & high_mask);
      const uint64_t opaque = low_mask | high_mask;
      uint64_t old;
      memcpy(&old, out, 8);
      old = (old & ~opaque) | (pixels & opaque);
      memcpy(out, &old, 8);
    } else {
      for (int c = 0; c < 8; c++) {
        int value = ((low >> (7 - c)) & 1) | (((high >> (7 - c)) & 1) << 1);
        if (value) out[c] = static_cast<uint8_t>(colours[value] | behind);
      }
    }
  }
  if (ppu_line.sprite0_in_list && !(ppu.status & PpuStatusSprite0)) {
    const PpuSprite& s = ppu_line.sprite_list[0];
    uint8_t mask = s.low | s.high;
    ppu_line.sprite0_x = s.x;
    ppu_line.sprite0_mask = (s.attributes & 0x40) ? bit_reverse[mask] : mask;
  }
  ppu_line.sprite0_in_list = false;
  ppu_line.sprite_line_ready = true;
}

static void MergeSpriteLine(uint8_t* line) {
  if (!ppu_line.sprite_line_ready) return;
  ppu_line.sprite_line_ready = false;
  if (!ppu.show_sprites) return;
  int first = (ppu.mask & 0x04) ? 0 : 8;
  if (first < sprite_span_first) first = sprite_span_first;
  int end = sprite_span_end < 256 ? sprite_span_end : 256;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight columns per step over whole words around the span (the columns
    // outside it hold 0x80). A sprite byte other than 0x80 replaces the line
    // byte when it lacks the behind mark 0x40 or the line byte has it.
    const uint64_t bit7 = 0x8080808080808080ull, low7 = 0x7F7F7F7F7F7F7F7Full;
    const int word_end = (end + 7) / 8;
    for (int w = first / 8; w < word_end; w++) {
      uint64_t sprite, pixels;
      memcpy(&sprite, ppu_line.sprite_line + 8 * w, 8);
      memcpy(&pixels, line + 8 * w, 8);
      const uint64_t differs = sprite ^ bit7;                    // 0 where no sprite
      const uint64_t present = ((differs & low7) + low7) | differs;  // bit 7: byte != 0
      const uint64_t wins = present & ((~sprite | pixels) << 1) & bit7;
      const uint64_t take = (wins >> 7) * 0xFF;
      pixels = (pixels & ~take) | (sprite & take);
      memcpy(line + 8 * w, &pixels, 8);
    }
  } else {
    for (int x = first; x < end; x++) {
      uint8_t s = ppu_line.sprite_line[x];
      if (s != 0x80 && (!(s & 0x40) || (line[x] & 0x40))) line[x] = s;
    }
  }
}

// ---- Scanline ------------------------------------------------------------

static void FinishPixels(uint8_t* line) {
  if (!ppu.show_background) {
    uint8_t fill = ppu.background_fill_color == 255 ? ppu.palette_ram[0] : ppu.background_fill_color;
    memset(line, fill | 0x40, 256);
  }
  if (ppu.mask & 0x10) MergeSpriteLine(line);
  if (Rendering() && (ppu.mask & 0x01))
    for (int x = 0; x < 256; x++) line[x] &= 0x30;
  int emphasis = ppu.mask >> 5;
  if (emphasis == 7) {
    for (int x = 0; x < 256; x++) line[x] |= 0xC0;
  } else if (emphasis) {
    for (int x = 0; x < 256; x++) line[x] |= 0x40;
  } else {
    for (int x = 0; x < 256; x++) line[x] = static_cast<uint8_t>((line[x] & 0x3F) | 0x80);
  }
}

static inline bool ScanlineHookWanted() {
  return game_hooks.scanline && Rendering() && (ppu.ctrl & 0x38) != 0x18;
}

static inline void HorizontalCopy() {
  if (Rendering())
    ppu.vram_addr = static_cast<uint16_t>((ppu.vram_addr & ~0x041Fu) | (ppu.vram_temp & 0x041F));
}

void PpuScanline() {
  const int line = ppu.scanline;
  uint8_t* pixels = XBuf + 256 * line;
  if (mmc5_ppu.special_mode && Rendering() && game_hooks.mmc5_line_step) game_hooks.mmc5_line_step();
  CpuRun(256);
  PpuDrawLine(kFinishPosition);
  ppu_line.line_buffer = nullptr;
  FinishPixels(pixels);
  ppu_line.sprite0_x = 256;
  if (Rendering()) FindSprites(line);
  if (ScanlineHookWanted()) {
    CpuRun(6);
    HorizontalCopy();
    CpuRun(4);
    if (game_hooks.scanline) game_hooks.scanline();  // a register write may have cleared it
    CpuRun(59);
  } else {
    CpuRun(6);
    HorizontalCopy();
    CpuRun(63);
    if (ScanlineHookWanted()) game_hooks.scanline();
  }
  if (PpuNameTableViewerHook) PpuNameTableViewerHook(line, 0);
  if (ppu.mask & 0x10) PrepareSpriteLine();
  if (Rendering() && game_hooks.scanline_end) game_hooks.scanline_end();
  ppu.scanline = line + 1;
  if (ppu.scanline <= 239) PpuLineStart(XBuf + 256 * ppu.scanline);
  CpuRun(16);
}
