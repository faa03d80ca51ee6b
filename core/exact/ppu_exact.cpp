// The picture processor of the cycle-exact console, stepped dot by dot in
// lockstep with the CPU: three dots per CPU cycle on NTSC and the Dendy
// (its CPU divides the master clock by 15, its PPU by 5), sixteen per five
// cycles on PAL. The background runs through the hardware's shift registers
// and fetch pattern, sprites are evaluated dot by dot into secondary OAM
// (with the overflow search's faulty index) and fetched at dots 257-320, and
// the register handlers see the PPU exactly where it is: the $2002 race, $2004
// reads of the evaluation bus, $2007 accesses while rendering, palette reads
// with open-bus top bits and the decaying I/O latch.
//
// The registers live in the shared PPU variables (ppu_ctrl, vram_addr, ...)
// so that tools and the shared state sections see them; the dot position,
// the shifters and the evaluation state are in the record below.
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include "core/bus.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/exact/exact.h"
#include "core/hooks.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "core/ppu/ppu_bus.h"
#include "core/ppu/render.h"
#include "core/ppu/scroll.h"
#include "core/ppu/video.h"

bool exact_frame_done;

namespace {

struct ExactPpu {
  int32_t line;  // 0-239 visible, 240 post-render, 241... VBlank, last: pre-render
  int32_t dot;   // the next dot to run, 0-340
  uint16_t bg_low, bg_high, at_low, at_high;
  uint8_t nt_latch, at_latch, low_latch, high_latch;
  uint8_t secondary[32];
  uint8_t oam_bus;       // what $2004 reads while rendering
  uint8_t eval_index;    // next secondary OAM byte
  uint8_t eval_copying;  // bytes of the current entry still to copy
  uint8_t eval_done;
  uint8_t eval_sprite0;  // the first entry looked at is in range
  uint8_t line_sprite0;  // ... for the line being drawn
  uint8_t found;         // sprites found for the next line
  uint8_t slot_y[8], slot_tile[8], slot_attr[8], slot_x[8], slot_low[8], slot_high[8];
  uint8_t vbl_suppress;
  uint8_t skip_armed;
  int32_t eval_dot;   // next evaluation dot still to run
  uint8_t pal_phase;
  uint32_t frames;
  uint32_t latch_stamp[8];  // frame in which each I/O latch bit was last driven
  uint8_t sprite_row[256];  // the line's sprite pixels (see BuildSpriteRow)
  // Pixels are drawn a span of up to eight behind the dots: the shifters as
  // they stood at the span's first dot give all of its pixels, and any
  // register access draws the span up to the present dot first.
  uint16_t span_low, span_high, span_at_low, span_at_high;
  int32_t span_x;   // first pixel of the span
  int32_t drawn_x;  // pixels of the line drawn so far
  uint8_t address_delay;  // dots until a second $2006 write reaches vram_addr
  uint16_t address_pending;
};
ExactPpu xp;

inline bool Rendering() { return (ppu.mask & 0x18) != 0; }
// PAL and the Dendy draw 312 lines; the Dendy's VBlank starts 51 lines
// after the picture (PAL's and NTSC's one line after it).
inline int PreRenderLine() { return (pal_active | dendy_active) ? 311 : 261; }
inline int VBlankLine() { return 240 + post_render_lines; }

// The MMC5's own pattern sets in its special mode, the plain pages otherwise.
inline uint8_t* const* BackgroundPages() { return mmc5_ppu.special_mode ? PpuBackgroundPages() : chr_pages; }

// Palette RAM: $3F10/$3F14/$3F18/$3F1C are the same cells as $3F00/4/8/C.
inline uint32_t PaletteIndex(uint32_t a) {
  a &= 0x1F;
  if ((a & 0x13) == 0x10) a &= 0x0F;
  return a;
}

// The picture byte's emphasis tag for the mask's emphasis bits: none, some
// (the emphasis plane says which) or all three (the darkened rows).
constexpr uint8_t kEmphasisTag[8] = {0x80, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0xC0};

inline uint8_t Colour(uint32_t index) {
  uint8_t c = ppu.palette_ram[index] & 0x3F;
  if (ppu.mask & 0x01) c &= 0x30;
  return static_cast<uint8_t>(c | kEmphasisTag[ppu.mask >> 5]);
}

// The emphasis of pixels from x on, for n pixels (the mask as it stands).
inline void MarkEmphasis(int x, int n) {
  if (XEmphasis) memset(XEmphasis + xp.line * 256 + x, ppu.mask >> 5, static_cast<size_t>(n));
}

// ---- The I/O latch and its decay ---------------------------------------------

void DriveLatch(uint8_t value, uint8_t bits) {
  ppu.io_latch = static_cast<uint8_t>((ppu.io_latch & ~bits) | (value & bits));
  for (int b = 0; b < 8; b++)
    if (bits & (1 << b)) xp.latch_stamp[b] = xp.frames;
}

// A driven bit holds for about 600 ms, then reads as 0.
void DecayLatch() {
  const uint32_t hold = (pal_active | dendy_active) ? 30 : 36;
  for (int b = 0; b < 8; b++)
    if ((ppu.io_latch & (1 << b)) && xp.frames - xp.latch_stamp[b] > hold)
      ppu.io_latch &= static_cast<uint8_t>(~(1 << b));
}

// ---- Scroll counters -----------------------------------------------------------

inline void IncrementX() { ppu.vram_addr = static_cast<uint16_t>(PpuHorizontalIncrement(ppu.vram_addr)); }

inline void IncrementY() { ppu.vram_addr = static_cast<uint16_t>(PpuVerticalIncrement(ppu.vram_addr)); }

// ---- Background ------------------------------------------------------------------

inline void ReloadShifters() {
  xp.bg_low = static_cast<uint16_t>((xp.bg_low & 0xFF00) | xp.low_latch);
  xp.bg_high = static_cast<uint16_t>((xp.bg_high & 0xFF00) | xp.high_latch);
  xp.at_low = static_cast<uint16_t>((xp.at_low & 0xFF00) | ((xp.at_latch & 1) ? 0xFF : 0));
  xp.at_high = static_cast<uint16_t>((xp.at_high & 0xFF00) | ((xp.at_latch & 2) ? 0xFF : 0));
}

// Eight dots of shifting at once (the shifters are only looked at on the
// first dot of each span and at the reloads, eight dots apart).
inline void Shift8() {
  xp.bg_low = static_cast<uint16_t>(xp.bg_low << 8);
  xp.bg_high = static_cast<uint16_t>(xp.bg_high << 8);
  xp.at_low = static_cast<uint16_t>(xp.at_low << 8);
  xp.at_high = static_cast<uint16_t>(xp.at_high << 8);
}

// The fetch step of dot d (1-256, 321-336): two dots per memory access.
inline __attribute__((always_inline)) void FetchStep(int d) {
  switch (d & 7) {
    case 1: {
      const uint32_t a = 0x2000 | (ppu.vram_addr & 0xFFF);
      PpuBusAddress(a);
      xp.nt_latch = PpuBusReadName(a);
    } break;
    case 3: {
      const uint32_t v = ppu.vram_addr;
      const uint32_t a = 0x23C0 | (v & 0xC00) | ((v >> 4) & 0x38) | ((v >> 2) & 7);
      PpuBusAddress(a);
      xp.at_latch = static_cast<uint8_t>((PpuBusReadName(a) >> (((v >> 4) & 4) | (v & 2))) & 3);
    } break;
    case 5: {
      const uint32_t a = ((ppu.ctrl & 0x10) << 8) + xp.nt_latch * 16u + ((ppu.vram_addr >> 12) & 7);
      PpuBusAddress(a);
      xp.low_latch = PpuBusReadPattern(BackgroundPages(), a);
    } break;
    case 7: {
      const uint32_t a = ((ppu.ctrl & 0x10) << 8) + xp.nt_latch * 16u + ((ppu.vram_addr >> 12) & 7) + 8;
      PpuBusAddress(a);
      xp.high_latch = PpuBusReadPattern(BackgroundPages(), a);
      if (mmc5_ppu.special_mode && mmc5_ppu.board_tiles && game_hooks.mmc5_tile_fetch && genie_stage != 1) {
        const int k = d <= 256 ? (d >> 3) + 2 : (d - 321) >> 3;
        uint8_t low, high, palette;
        if (game_hooks.mmc5_tile_fetch(k, ppu.vram_addr, &low, &high, &palette)) {
          xp.low_latch = low;
          xp.high_latch = high;
          xp.at_latch = palette & 3;
        }
      }
    } break;
    case 0: IncrementX(); break;
  }
}

// ---- Sprites ---------------------------------------------------------------------

inline int SpriteHeight() { return (ppu.ctrl & 0x20) ? 16 : 8; }

// Evaluation, dots 65-256: odd dots read OAM at oam_addr, even dots write
// secondary OAM (or, once eight are found, search on for an overflow with
// the hardware's faulty step that also moves to the next byte). Once the
// search is done, even dots only move oam_addr on by 4.
inline void EvaluateEvenDot(int d, int height) {
  const uint8_t value = xp.oam_bus;
  const bool in_range = static_cast<unsigned>(xp.line - value) < static_cast<unsigned>(height);
  const uint8_t before = ppu.oam_addr;
  if (xp.eval_index < 32) {
    xp.secondary[xp.eval_index] = value;
    if (xp.eval_copying) {
      xp.eval_index++;
      xp.eval_copying--;
      ppu.oam_addr++;
      if (!xp.eval_copying) xp.found++;
    } else if (in_range) {
      if (d == 66) xp.eval_sprite0 = 1;
      xp.eval_index++;
      xp.eval_copying = 3;
      ppu.oam_addr++;
    } else {
      ppu.oam_addr = static_cast<uint8_t>(ppu.oam_addr + 4);
    }
  } else if (in_range) {
    ppu.status |= PpuStatusOverflow;
    xp.eval_done = 1;
  } else {
    ppu.oam_addr = static_cast<uint8_t>(((ppu.oam_addr + 4) & 0xFC) | ((ppu.oam_addr + 1) & 3));
  }
  if (ppu.oam_addr < before && !xp.eval_copying) xp.eval_done = 1;
}

// Secondary OAM is cleared on dots 1-64 and filled on 65-256. Nothing but a
// register access can see the work in between, so it is done in runs: at
// dot 256, and up to the present dot before any register access.
void EvaluateUpTo(int last) {
  int d = xp.eval_dot;
  if (d > last) return;
  if (d <= 64) {
    const int end = last < 64 ? last : 64;
    if (d == 1 && end == 64) {
      memset(xp.secondary, 0xFF, sizeof xp.secondary);
    } else {
      for (int e = d; e <= end; e++)
        if (!(e & 1)) xp.secondary[(e - 1) >> 1] = 0xFF;
    }
    xp.oam_bus = 0xFF;
    d = end + 1;
  }
  if (d == 65 && d <= last) {
    xp.eval_index = xp.eval_copying = xp.eval_done = xp.eval_sprite0 = 0;
    xp.found = 0;
  }
  const int height = SpriteHeight();
  // Entries out of range, two dots each: the Y byte lands in secondary OAM
  // and the search moves to the next entry.
  if ((d & 1) && !xp.eval_copying && xp.eval_index < 32) {
    uint8_t* const slot = xp.secondary + xp.eval_index;
    uint32_t addr = ppu.oam_addr;
    while (d + 1 <= last && !xp.eval_done) {
      const uint8_t value = ppu.oam[addr];
      if (static_cast<unsigned>(xp.line - value) < static_cast<unsigned>(height)) break;
      xp.oam_bus = value;
      *slot = value;
      addr += 4;
      if (addr > 0xFF) {
        addr &= 0xFF;
        xp.eval_done = 1;
      }
      d += 2;
    }
    ppu.oam_addr = static_cast<uint8_t>(addr);
  }
  for (; d <= last && !xp.eval_done; d++) {
    if (d & 1) xp.oam_bus = ppu.oam[ppu.oam_addr];
    else EvaluateEvenDot(d, height);
  }
  if (d <= last) {
    // The search is over: odd dots read, even dots add 4.
    if (!(d & 1)) {
      ppu.oam_addr = static_cast<uint8_t>(ppu.oam_addr + 4);
      d++;
    }
    const int pairs = (last - d + 1) >> 1;
    if (pairs) {
      xp.oam_bus = ppu.oam[static_cast<uint8_t>(ppu.oam_addr + 4 * (pairs - 1))];
      ppu.oam_addr = static_cast<uint8_t>(ppu.oam_addr + 4 * pairs);
      d += 2 * pairs;
    }
    if (d <= last) xp.oam_bus = ppu.oam[ppu.oam_addr];
  }
  xp.eval_dot = last + 1;
}

uint32_t SpritePattern(int slot) {
  const int height = SpriteHeight();
  const uint8_t tile = xp.slot_tile[slot];
  int row = (xp.line - xp.slot_y[slot]) & 0xFF;
  if (xp.slot_attr[slot] & 0x80) row = height - 1 - row;
  uint32_t a;
  if (height == 16) a = ((tile & 1u) << 12) | ((tile & 0xFEu) << 4);
  else a = tile * 16u + ((ppu.ctrl & 0x08) ? 0x1000 : 0);
  if (row >= 8) a += 16;
  return a + (row & 7);
}

// Dots 257-320: eight slots of eight dots, each reading its secondary OAM
// entry and fetching its two pattern bytes (tile $FF for empty slots).
inline void SpriteFetchDot(int d) {
  const int slot = (d - 257) >> 3;
  const int sub = (d - 257) & 7;
  ppu.oam_addr = 0;
  const uint8_t* e = xp.secondary + slot * 4;
  switch (sub) {
    case 0:
      xp.slot_y[slot] = e[0];
      xp.oam_bus = e[0];
      PpuBusAddress(0x2000 | (ppu.vram_addr & 0xFFF));
      break;
    case 1:
      xp.slot_tile[slot] = e[1];
      xp.oam_bus = e[1];
      break;
    case 2:
      xp.slot_attr[slot] = e[2];
      xp.oam_bus = e[2];
      PpuBusAddress(0x2000 | (ppu.vram_addr & 0xFFF));
      break;
    case 3:
      xp.slot_x[slot] = e[3];
      xp.oam_bus = e[3];
      break;
    case 4: {
      const uint32_t a = SpritePattern(slot);
      PpuBusAddress(a);
      uint8_t v = PpuBusReadPattern(PpuSpritePages(), a);
      xp.slot_low[slot] = slot < xp.found ? v : 0;
    } break;
    case 6: {
      const uint32_t a = SpritePattern(slot) + 8;
      PpuBusAddress(a);
      uint8_t v = PpuBusReadPattern(PpuSpritePages(), a);
      xp.slot_high[slot] = slot < xp.found ? v : 0;
    } break;
    default: xp.oam_bus = e[3]; break;
  }
}

// The next line's sprite pixels from the eight slots: 0 none, else bits 0-1
// the pattern value, bits 2-3 the palette, bit 5 behind the background,
// bit 7 the pixel of sprite 0. Lower slots win, so they are laid last.
void BuildSpriteRow() {
  memset(xp.sprite_row, 0, sizeof xp.sprite_row);
  for (int s = xp.found - 1; s >= 0; s--) {
    const uint8_t attr = xp.slot_attr[s];
    const uint8_t tag =
        static_cast<uint8_t>(((attr & 3) << 2) | (attr & 0x20) | (s == 0 && xp.eval_sprite0 ? 0x80 : 0));
    const bool flip = (attr & 0x40) != 0;
    for (int c = 0; c < 8; c++) {
      const int x = xp.slot_x[s] + c;
      if (x > 255) break;
      const int bit = flip ? c : 7 - c;
      const uint8_t v =
          static_cast<uint8_t>(((xp.slot_low[s] >> bit) & 1) | (((xp.slot_high[s] >> bit) & 1) << 1));
      if (v) xp.sprite_row[x] = static_cast<uint8_t>(tag | v);
    }
  }
}

// ---- Pixels ---------------------------------------------------------------------

inline void Pixel(int x) {
  const uint8_t mask = ppu.mask;
  const int j = x - xp.span_x;
  uint8_t* out = XBuf + xp.line * 256 + x;
  MarkEmphasis(x, 1);
  if (!(mask & 0x18)) {
    // Rendering off: the backdrop, or the palette cell vram_addr points at.
    const uint32_t index = (ppu.vram_addr & 0x3F00) == 0x3F00 ? PaletteIndex(ppu.vram_addr) : 0;
    *out = Colour(index);
    return;
  }
  uint32_t bg = 0, palette = 0;
  if ((mask & 0x08) && (x >= 8 || (mask & 0x02))) {
    const int bit = 15 - ppu.fine_x - j;
    bg = ((xp.span_low >> bit) & 1) | (((xp.span_high >> bit) & 1) << 1);
    palette = ((xp.span_at_low >> bit) & 1) | (((xp.span_at_high >> bit) & 1) << 1);
  }
  uint8_t s = 0;
  if ((mask & 0x10) && (x >= 8 || (mask & 0x04))) s = xp.sprite_row[x];
  if ((s & 0x80) && bg && x != 255) ppu.status |= PpuStatusSprite0;
  const uint32_t shown_bg = ppu.show_background ? bg : 0;
  uint32_t index = shown_bg ? (palette << 2 | bg) : 0;
  if (s && ppu.show_sprites && (!(s & 0x20) || !shown_bg)) index = 0x10 | (s & 0x0F);
  if (!ppu.show_background && !(index & 0x10) && ppu.background_fill_color != 255) {
    *out = static_cast<uint8_t>((ppu.background_fill_color & 0x3F) | 0x80);
    return;
  }
  *out = Colour(index);
}

// Byte j of kSpread.v[b] is bit 7 - j of b: eight pixels' bits of a shifter
// side by side.
constexpr struct Spread {
  uint64_t v[256];
  constexpr Spread() : v() {
    for (int b = 0; b < 256; b++)
      for (int j = 0; j < 8; j++) v[b] |= static_cast<uint64_t>((b >> (7 - j)) & 1) << (8 * j);
  }
} kSpread;

// The palette indices of the span's eight background pixels (0 where the
// pattern value is 0), byte j for pixel j.
inline uint64_t SpanIndices() {
  const int sh = 8 - ppu.fine_x;
  const uint64_t bg = kSpread.v[(xp.span_low >> sh) & 0xFF] | kSpread.v[(xp.span_high >> sh) & 0xFF] << 1;
  const uint64_t pal =
      kSpread.v[(xp.span_at_low >> sh) & 0xFF] << 2 | kSpread.v[(xp.span_at_high >> sh) & 0xFF] << 3;
  const uint64_t shown = ((bg | bg >> 1) & 0x0101010101010101ull) * 0xFF;
  return (bg | pal) & shown;
}

// The colours of eight background palette indices (byte j of indices, each
// below 16) into out[0..7], with the emphasis tag.
void SpanColoursScalar(uint8_t* out, uint64_t indices, uint8_t grey, uint8_t tag) {
  for (int j = 0; j < 8; j++)
    out[j] = static_cast<uint8_t>((ppu.palette_ram[(indices >> (8 * j)) & 0x0F] & grey) | tag);
}

#if defined(__x86_64__)
__attribute__((target("ssse3"))) void SpanColoursSsse3(uint8_t* out, uint64_t indices, uint8_t grey,
                                                       uint8_t tag) {
  __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ppu.palette_ram));
  colours = _mm_or_si128(_mm_and_si128(colours, _mm_set1_epi8(static_cast<char>(grey))),
                         _mm_set1_epi8(static_cast<char>(tag)));
  const __m128i pixels = _mm_shuffle_epi8(colours, _mm_cvtsi64_si128(static_cast<long long>(indices)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), pixels);
}

void (*const SpanColours)(uint8_t*, uint64_t, uint8_t, uint8_t) = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") ? SpanColoursSsse3 : SpanColoursScalar;
}();
#else
void (*const SpanColours)(uint8_t*, uint64_t, uint8_t, uint8_t) = SpanColoursScalar;
#endif

// Draws the line's pixels up to (not including) x.
// A whole span of background without sprite pixels, as Pixel would draw it.
inline bool DrawPlainSpan() {
  const uint8_t mask = ppu.mask;
  const int x0 = xp.span_x;
  if (!(mask & 0x08) || !ppu.show_background || (x0 < 8 && !(mask & 0x02))) return false;
  uint64_t sprites;
  memcpy(&sprites, xp.sprite_row + x0, 8);
  if (sprites && (mask & 0x10) && (x0 >= 8 || (mask & 0x04))) return false;
  SpanColours(XBuf + xp.line * 256 + x0, SpanIndices(), (mask & 0x01) ? 0x30 : 0x3F, kEmphasisTag[mask >> 5]);
  MarkEmphasis(x0, 8);
  return true;
}

// A whole span with background and sprites both shown, as Pixel would
// draw it (the left column's clipping included): the background first, then
// the sprite pixels over it.
inline bool DrawSpan() {
  const uint8_t mask = ppu.mask;
  if ((mask & 0x18) != 0x18 || !ppu.show_background || !ppu.show_sprites) return false;
  const int x0 = xp.span_x;
  const bool left = x0 < 8;
  const uint64_t indices = (!left || (mask & 0x02)) ? SpanIndices() : 0;
  uint8_t* out = XBuf + xp.line * 256 + x0;
  const uint8_t grey = (mask & 0x01) ? 0x30 : 0x3F;
  const uint8_t tag = kEmphasisTag[mask >> 5];
  SpanColours(out, indices, grey, tag);
  MarkEmphasis(x0, 8);
  if (left && !(mask & 0x04)) return true;
  for (int j = 0; j < 8; j++) {
    const uint8_t s = xp.sprite_row[x0 + j];
    if (!s) continue;
    const bool bg = ((indices >> (8 * j)) & 3) != 0;
    if ((s & 0x80) && bg && x0 + j != 255) ppu.status |= PpuStatusSprite0;
    if (!(s & 0x20) || !bg) out[j] = static_cast<uint8_t>((ppu.palette_ram[0x10 | (s & 0x0F)] & grey) | tag);
  }
  return true;
}

// Pixels j0 to j1 - 1 of the span as Pixel would draw them (a span lies
// within one column of eight pixels, so the left column is the whole span or
// none of it); false when a layer is switched off for viewing.
bool DrawSpanPart(int j0, int j1) {
  if (!ppu.show_background || !ppu.show_sprites) return false;
  const uint8_t mask = ppu.mask;
  const int x0 = xp.span_x;
  const bool left = x0 < 8;
  const uint64_t indices = ((mask & 0x08) && (!left || (mask & 0x02))) ? SpanIndices() : 0;
  const bool sprites_on = (mask & 0x10) && (!left || (mask & 0x04));
  uint8_t* out = XBuf + xp.line * 256 + x0;
  const uint8_t grey = (mask & 0x01) ? 0x30 : 0x3F;
  const uint8_t tag = kEmphasisTag[mask >> 5];
  MarkEmphasis(x0 + j0, j1 - j0);
  for (int j = j0; j < j1; j++) {
    uint32_t index = (indices >> (8 * j)) & 0x0F;
    const uint8_t s = sprites_on ? xp.sprite_row[x0 + j] : 0;
    if (s) {
      const bool bg = (index & 3) != 0;
      if ((s & 0x80) && bg && x0 + j != 255) ppu.status |= PpuStatusSprite0;
      if (!(s & 0x20) || !bg) index = 0x10 | (s & 0x0F);
    }
    out[j] = static_cast<uint8_t>((ppu.palette_ram[index] & grey) | tag);
  }
  return true;
}

inline void Flush(int x) {
  if (x > 256) x = 256;
  if (!(ppu.mask & 0x18)) {
    // Rendering off: every pixel has the one colour Pixel would give it.
    if (xp.drawn_x < x) {
      const uint32_t index = (ppu.vram_addr & 0x3F00) == 0x3F00 ? PaletteIndex(ppu.vram_addr) : 0;
      memset(XBuf + xp.line * 256 + xp.drawn_x, Colour(index), x - xp.drawn_x);
      MarkEmphasis(xp.drawn_x, x - xp.drawn_x);
      xp.drawn_x = x;
    }
    return;
  }
  if (xp.drawn_x == xp.span_x && x >= xp.span_x + 8 && (DrawPlainSpan() || DrawSpan())) xp.drawn_x += 8;
  while (xp.drawn_x < x) {
    // The part of the present span, then pixel by pixel what lies outside it.
    const int end = x < xp.span_x + 8 ? x : xp.span_x + 8;
    if (xp.drawn_x >= xp.span_x && end > xp.drawn_x &&
        DrawSpanPart(xp.drawn_x - xp.span_x, end - xp.span_x)) {
      xp.drawn_x = end;
      continue;
    }
    Pixel(xp.drawn_x++);
  }
}

// A span from the next pixel not yet drawn, with the shifters as they stand.
void RestartSpan() {
  xp.span_low = xp.bg_low;
  xp.span_high = xp.bg_high;
  xp.span_at_low = xp.at_low;
  xp.span_at_high = xp.at_high;
  xp.span_x = xp.drawn_x;
}

inline void SpanStart(int d) {
  Flush(d - 1);
  xp.span_low = xp.bg_low;
  xp.span_high = xp.bg_high;
  xp.span_at_low = xp.at_low;
  xp.span_at_high = xp.at_high;
  xp.span_x = d - 1;
}

// ---- One dot -------------------------------------------------------------------

void LineStart() {
  if (xp.line < 240) {
    ppu.scanline = xp.line;
    ppu.emphasis_counts[ppu.line_emphasis & 7]++;
    if (PpuViewerLineHook) PpuViewerLineHook(xp.line, 1);
    ppu_line.line_start_position = static_cast<int64_t>(cpu_timestamp) * 48;
    if (InputScanlineHook) InputScanlineHook(xp.line, nullptr, 0, 0);
  } else if (xp.line == PreRenderLine()) {
    ppu.scanline = 240;
  }
}

inline __attribute__((always_inline)) void RenderingDot(int d, bool visible) {
  if (d == 0) {
    // The idle dot of a visible line puts out the pattern address of the
    // tile whose name the last line's closing fetches read (so A12 stays up
    // across it with the background at $1000).
    if (visible) PpuBusAddress(((ppu.ctrl & 0x10) << 8) + xp.nt_latch * 16u + ((ppu.vram_addr >> 12) & 7));
    return;
  }
  if (d <= 256) {
    if ((d & 7) == 1) {
      if (d >= 9) {
        Shift8();
        ReloadShifters();
      }
      if (visible) SpanStart(d);
    }
    if (visible) {
      if ((d & 7) == 0) Flush(d);
      if (d == 256) EvaluateUpTo(256);
    }
    FetchStep(d);
    if (d == 256) IncrementY();
    return;
  }
  if (d <= 320) {
    if (d == 257) {
      Shift8();
      ReloadShifters();
      ppu.vram_addr = static_cast<uint16_t>((ppu.vram_addr & ~0x041F) | (ppu.vram_temp & 0x041F));
      if (!visible) xp.found = 0;
    }
    if (!visible && d >= 280 && d <= 304)
      ppu.vram_addr = static_cast<uint16_t>((ppu.vram_addr & ~0x7BE0) | (ppu.vram_temp & 0x7BE0));
    SpriteFetchDot(d);
    if (d == 260 && game_hooks.scanline && (ppu.ctrl & 0x38) != 0x18) game_hooks.scanline();
    if (d == 320) {
      BuildSpriteRow();
      xp.line_sprite0 = xp.eval_sprite0;
      if (game_hooks.scanline_end) game_hooks.scanline_end();
    }
    return;
  }
  if (d <= 336) {
    if (d == 329) {
      Shift8();
      ReloadShifters();
    }
    if (d == 321) {
      // The prefetch of the next line's first two tiles belongs to that line.
      ppu.scanline = xp.line == PreRenderLine() ? 0 : xp.line + 1;
      xp.oam_bus = xp.secondary[0];
    }
    FetchStep(d);
    return;
  }
  if (d == 339) {
    Shift8();
    ReloadShifters();
  }
  if (d == 337 || d == 339) {
    const uint32_t a = 0x2000 | (ppu.vram_addr & 0xFFF);
    PpuBusAddress(a);
    xp.nt_latch = PpuBusReadName(a);
  }
}

void EndOfLine() {
  if (xp.line < 240) {
    Flush(256);
    if (InputScanlineHook)
      InputScanlineHook(xp.line, nullptr, static_cast<int32_t>(ppu_line.line_start_position), 256);
    if (PpuNameTableViewerHook) PpuNameTableViewerHook(xp.line, 0);
  }
}

// The second $2006 write reaches vram_addr three dots after the write.
// Unverified: the delay differs between PPU revisions and alignments.
constexpr uint8_t kAddressDelayDots = 3;

void ApplyPendingAddress() {
  ppu.vram_addr = xp.address_pending;
  PpuBusAddress(ppu.vram_addr & 0x3FFF);
}

// Dot d of the present line, without the move to the next dot.
inline __attribute__((always_inline)) void DotBody(int d) {
  const int line = xp.line;
  if (line < 240) {
    if (d == 0) LineStart();
    if (d == 0) {
      xp.drawn_x = 0;
      xp.span_x = 0;
      xp.eval_dot = 1;
    }
    if (Rendering()) {
      if (d == 1 && mmc5_ppu.special_mode && game_hooks.mmc5_line_step) game_hooks.mmc5_line_step();
      RenderingDot(d, true);
    } else if (d >= 1 && d <= 256 && (d & 7) == 0) {
      Flush(d);
    }
  } else if (line == PreRenderLine()) {
    if (d == 0) LineStart();
    if (d == 1) {
      ppu.status &= static_cast<uint8_t>(~(PpuStatusVBlank | PpuStatusSprite0 | PpuStatusOverflow));
      memset(xp.sprite_row, 0, sizeof xp.sprite_row);
    }
    // The short odd frame: whether dot 340 is left out is decided by the
    // rendering state at dot 337.
    if (d == 337) xp.skip_armed = Rendering() && (ppu.odd_frame & 1) && !pal_active;
    if (Rendering()) RenderingDot(d, false);
    if (d == 339 && xp.skip_armed) xp.dot = 340;
  } else if (line == VBlankLine() && d == 1) {
    if (!xp.vbl_suppress) ppu.status |= PpuStatusVBlank;
    xp.vbl_suppress = 0;
  }
}

void NextLine() {
  EndOfLine();
  xp.dot = 0;
  if (++xp.line > PreRenderLine()) {
    xp.line = 0;
    ppu.odd_frame ^= 1;
  }
  if (xp.line == 240) {
    if (mmc5_ppu.special_mode && Rendering()) {
      if (game_hooks.mmc5_line_step) game_hooks.mmc5_line_step();
      if (game_hooks.mmc5_frame_reset) game_hooks.mmc5_frame_reset();
    }
    exact_frame_done = true;
  }
}

__attribute__((noinline)) void Dot() {
  if (__builtin_expect(xp.address_delay, 0) && --xp.address_delay == 0) ApplyPendingAddress();
  DotBody(xp.dot);
  if (++xp.dot > 340) NextLine();
}

// ---- Runs of dots ------------------------------------------------------------------
//
// The same work as the dots one by one, in tile-sized pieces: the eight dots
// of a background tile, a sprite slot's eight fetch dots, the prefetch of
// dots 321-336. They run only owed dots, between accesses, where no board
// hook watches the PPU; so a tile's pixels may be drawn before its fetches
// and the fetches read the pages directly.

// The four fetches of a tile when no board watches or replaces them (the
// case whenever dots are owed): the name-table pages and chr_pages directly.
inline void PlainTileFetch() {
  const uint32_t v = ppu.vram_addr;
  const uint8_t* names = nt_pages[(v >> 10) & 3];
  xp.nt_latch = names[v & 0x3FF];
  xp.at_latch = static_cast<uint8_t>(
      (names[0x3C0 | ((v >> 4) & 0x38) | ((v >> 2) & 7)] >> (((v >> 4) & 4) | (v & 2))) & 3);
  const uint32_t a = ((ppu.ctrl & 0x10) << 8) + xp.nt_latch * 16u + ((v >> 12) & 7);
  xp.low_latch = chr_pages[a >> 10][a];
  xp.high_latch = chr_pages[(a + 8) >> 10][a + 8];
}

inline bool PlainFetches() {
  return !game_hooks.ppu_address && !game_hooks.ppu_read && !mmc5_ppu.special_mode;
}

// Dots d..d+7 of a tile (d = 8k + 1, at most 249) on a rendered line.
inline __attribute__((always_inline)) void TileRun(int d, bool visible, bool plain) {
  if (d >= 9) {
    Shift8();
    ReloadShifters();
  }
  // With the line drawn up to the span, the span's pixels can be drawn now:
  // nothing they depend on changes within the tile.
  bool drawn = false;
  if (visible) {
    if (xp.drawn_x == d - 1) {
      xp.span_low = xp.bg_low;
      xp.span_high = xp.bg_high;
      xp.span_at_low = xp.at_low;
      xp.span_at_high = xp.at_high;
      xp.span_x = d - 1;
      if (DrawPlainSpan() || DrawSpan()) {
        xp.drawn_x = d + 7;
        drawn = true;
      }
    } else {
      SpanStart(d);
    }
  }
  if (plain) {
    PlainTileFetch();
  } else {
    FetchStep(d);
    FetchStep(d + 2);
    FetchStep(d + 4);
    FetchStep(d + 6);
  }
  if (visible) {
    if (!drawn) Flush(d + 7);
    if (d == 249) EvaluateUpTo(256);
  }
  IncrementX();
  if (d == 249) IncrementY();
}

// The eight dots of sprite slot `slot` (dots 257 + 8 * slot ...) on a
// rendered line; slot 0 starts with the work of dot 257, slot 7 ends with
// that of dot 320.
void SpriteSlotRun(int slot, bool visible) {
  if (slot == 0) {
    Shift8();
    ReloadShifters();
    ppu.vram_addr = static_cast<uint16_t>((ppu.vram_addr & ~0x041F) | (ppu.vram_temp & 0x041F));
    if (!visible) xp.found = 0;
  }
  ppu.oam_addr = 0;
  // Dots 280-304 of the pre-render line copy the vertical scroll bits (the
  // copy is the same on every one of them).
  const bool copy = !visible && slot >= 3 && slot <= 5;
  if (copy) ppu.vram_addr = static_cast<uint16_t>((ppu.vram_addr & ~0x7BE0) | (ppu.vram_temp & 0x7BE0));
  uint8_t* const* pages = PpuSpritePages();
  const uint8_t* e = xp.secondary + slot * 4;
  xp.slot_y[slot] = e[0];
  PpuBusAddress(0x2000 | (ppu.vram_addr & 0xFFF));
  xp.slot_tile[slot] = e[1];
  xp.slot_attr[slot] = e[2];
  PpuBusAddress(0x2000 | (ppu.vram_addr & 0xFFF));
  xp.slot_x[slot] = e[3];
  if (slot == 0 && game_hooks.scanline && (ppu.ctrl & 0x38) != 0x18) game_hooks.scanline();
  const uint32_t a = SpritePattern(slot);
  PpuBusAddress(a);
  const uint8_t low = PpuBusReadPattern(pages, a);
  xp.slot_low[slot] = slot < xp.found ? low : 0;
  PpuBusAddress(a + 8);
  const uint8_t high = PpuBusReadPattern(pages, a + 8);
  xp.slot_high[slot] = slot < xp.found ? high : 0;
  xp.oam_bus = e[3];
  if (!visible && slot == 2)
    ppu.vram_addr = static_cast<uint16_t>((ppu.vram_addr & ~0x7BE0) | (ppu.vram_temp & 0x7BE0));
  if (slot == 7) {
    BuildSpriteRow();
    xp.line_sprite0 = xp.eval_sprite0;
    if (game_hooks.scanline_end) game_hooks.scanline_end();
  }
}

// Dots 321-336: the next line's first two tiles.
void PrefetchRun() {
  ppu.scanline = xp.line == PreRenderLine() ? 0 : xp.line + 1;
  xp.oam_bus = xp.secondary[0];
  FetchStep(321);
  FetchStep(323);
  FetchStep(325);
  FetchStep(327);
  IncrementX();
  Shift8();
  ReloadShifters();
  FetchStep(329);
  FetchStep(331);
  FetchStep(333);
  FetchStep(335);
  IncrementX();
}

// Dots [from, to) of the present line, none of them its last.
void RunRange(int from, int to) {
  const int line = xp.line;
  const bool visible = line < 240;
  if (!visible && line != PreRenderLine()) {
    if (line == VBlankLine() && from <= 1 && to > 1) DotBody(1);
    return;
  }
  int d = from;
  if (Rendering()) {
    const bool plain = PlainFetches();
    while (d < to) {
      if ((d & 7) == 1 && d + 8 <= to && d <= 249 && (visible || d >= 9)) {
        if (d == 1 && mmc5_ppu.special_mode && game_hooks.mmc5_line_step) game_hooks.mmc5_line_step();
        if (visible) {
          if (plain) TileRun(d, true, true);
          else TileRun(d, true, false);
        } else {
          TileRun(d, false, plain);
        }
        d += 8;
      } else if (d >= 257 && d <= 313 && ((d - 257) & 7) == 0 && d + 8 <= to) {
        SpriteSlotRun((d - 257) >> 3, visible);
        d += 8;
      } else if (d == 321 && to > 336) {
        PrefetchRun();
        d = 337;
      } else {
        DotBody(d++);
      }
    }
    return;
  }
  // Rendering off: the picture up to the last eighth dot in the range, and
  // on the pre-render line the flags' clear and the odd-frame decision.
  if (visible) {
    const int last = (to - 1 < 256 ? to - 1 : 256) & ~7;
    if (last >= from && last >= 8) Flush(last);
  } else {
    if (from <= 1 && to > 1) DotBody(1);
    if (from <= 337 && to > 337) DotBody(337);
  }
}

// Runs k dots of the present line; the k-th may be its last.
void RunDots(int k, int left) {
  if (k <= 0) return;
  if (k < left) {
    RunRange(xp.dot, xp.dot + k);
    xp.dot += k;
    return;
  }
  RunRange(xp.dot, xp.dot + k - 1);
  xp.dot += k - 1;
  Dot();
}

// Dots still to run on the present line, its last included (the short
// pre-render line of odd frames ends at dot 339).
int DotsLeftInLine() {
  int left = 341 - xp.dot;
  if (xp.line == PreRenderLine() && xp.dot <= 339) {
    const bool skip = xp.dot <= 337 ? Rendering() && (ppu.odd_frame & 1) && !pal_active : xp.skip_armed != 0;
    if (skip) left--;
  }
  return left;
}

// ---- Registers -------------------------------------------------------------------

inline bool RenderingLine() { return Rendering() && (xp.line < 240 || xp.line == PreRenderLine()); }

uint8_t MemoryRead(uint32_t t) {
  if (t < 0x2000) return PpuBusReadPattern(chr_pages, t);
  return PpuBusReadName(0x2000 | (t & 0xFFF));
}

void MemoryWrite(uint32_t t, uint8_t v) {
  if (t < 0x2000) {
    if ((chr_page_is_ram & (1u << (t >> 10))) && genie_stage != 1) chr_pages[t >> 10][t] = v;
  } else if (t < 0x3F00) {
    if (game_hooks.ppu_write) {
      game_hooks.ppu_write(t, v);
      return;
    }
    const uint32_t slot = (t >> 10) & 3;
    if (nt_page_is_ram & (1u << slot)) nt_pages[slot][t & 0x3FF] = v;
  } else {
    ppu.palette_ram[PaletteIndex(t)] = v & 0x3F;
  }
}

// $2007 while rendering bumps coarse X and Y instead of the plain increment.
void DataIncrement() {
  if (RenderingLine()) {
    IncrementX();
    IncrementY();
  } else {
    ppu.vram_addr = static_cast<uint16_t>((ppu.vram_addr + ((ppu.ctrl & 0x04) ? 32 : 1)) & 0x7FFF);
  }
  PpuBusAddress(ppu.vram_addr & 0x3FFF);
}

// The pixels of the dots already run, before a register access changes
// what they would show.
inline void CatchUp() {
  if (xp.line < 240 && xp.dot >= 2) {
    Flush(xp.dot - 1);
    if (Rendering()) EvaluateUpTo(xp.dot - 1 < 256 ? xp.dot - 1 : 256);
  }
}

uint8_t RegisterRead(uint32_t address) {
  CatchUp();
  switch (address & 7) {
    case 2: {
      // One dot before VBlank starts the read sees it clear and keeps it so.
      if (xp.line == VBlankLine() && xp.dot == 1) xp.vbl_suppress = 1;
      const uint8_t v = static_cast<uint8_t>((ppu.status & 0xE0) | (ppu.io_latch & 0x1F));
      ppu.status &= static_cast<uint8_t>(~PpuStatusVBlank);
      ppu.write_toggle = 0;
      DriveLatch(v, 0xE0);
      return v;
    }
    case 4: {
      uint8_t v = RenderingLine() ? xp.oam_bus : ppu.oam[ppu.oam_addr];
      if ((ppu.oam_addr & 3) == 2 && !RenderingLine()) v &= 0xE3;
      DriveLatch(v, 0xFF);
      return v;
    }
    case 7: {
      const uint32_t t = ppu.vram_addr & 0x3FFF;
      PpuBusAddress(t);
      uint8_t v;
      if (t >= 0x3F00) {
        uint8_t c = ppu.palette_ram[PaletteIndex(t)] & 0x3F;
        if (ppu.mask & 0x01) c &= 0x30;
        v = static_cast<uint8_t>(c | (ppu.io_latch & 0xC0));
        ppu.read_buffer = MemoryRead(t & 0x2FFF);
        DriveLatch(v, 0x3F);
      } else {
        v = ppu.read_buffer;
        ppu.read_buffer = MemoryRead(t);
        DriveLatch(v, 0xFF);
      }
      DataIncrement();
      return v;
    }
    default: return ppu.io_latch;
  }
}

void RegisterWrite(uint32_t address, uint8_t v) {
  CatchUp();
  DriveLatch(v, 0xFF);
  switch (address & 7) {
    case 0:
      ppu.ctrl = v;
      ppu.vram_temp = static_cast<uint16_t>((ppu.vram_temp & 0xF3FF) | ((v & 3) << 10));
      break;
    case 1:
      // Evaluation resumes at the present dot when rendering comes back on,
      // and the pixels from here on come from the shifters as they stand
      // (they did not move while rendering was off).
      if (!Rendering() && (v & 0x18)) {
        xp.eval_dot = xp.dot;
        RestartSpan();
      }
      ppu.mask = v;
      if (v & 0xE0) ppu.line_emphasis = v >> 5;
      break;
    case 3: ppu.oam_addr = v; break;
    case 4:
      if (RenderingLine()) {
        // Writes while rendering store nothing and bump the entry index.
        ppu.oam_addr = static_cast<uint8_t>(ppu.oam_addr + 4);
      } else {
        if ((ppu.oam_addr & 3) == 2) v &= 0xE3;
        ppu.oam[ppu.oam_addr++] = v;
      }
      break;
    case 5:
      if (!ppu.write_toggle) {
        ppu.vram_temp = static_cast<uint16_t>((ppu.vram_temp & 0xFFE0) | (v >> 3));
        ppu.fine_x = v & 7;
      } else {
        ppu.vram_temp = static_cast<uint16_t>((ppu.vram_temp & 0x8C1F) | ((v & 0xF8) << 2) | ((v & 7) << 12));
      }
      ppu.write_toggle ^= 1;
      break;
    case 6:
      if (!ppu.write_toggle) {
        ppu.vram_temp = static_cast<uint16_t>((ppu.vram_temp & 0x00FF) | ((v & 0x3F) << 8));
      } else {
        ppu.vram_temp = static_cast<uint16_t>((ppu.vram_temp & 0xFF00) | v);
        xp.address_pending = ppu.vram_temp;
        xp.address_delay = kAddressDelayDots;
      }
      ppu.write_toggle ^= 1;
      break;
    case 7:
      MemoryWrite(ppu.vram_addr & 0x3FFF, v);
      DataIncrement();
      break;
  }
}

void SpriteDmaWrite(uint32_t, uint8_t v) { ExactDmaRequestOam(v); }

}  // namespace

// The seam of ppu.cpp's register entry points (PpuReadRegister and
// PpuWriteRegister, used by boards that rearrange the registers).
uint8_t ExactPpuRegisterRead(uint32_t address) { return RegisterRead(address); }
void ExactPpuRegisterWrite(uint32_t address, uint8_t value) { RegisterWrite(address, value); }

// Dots of the CPU cycle about to run: 3 (NTSC, Dendy), or on PAL 16 in 5 cycles.
static int DotsOfThisCycle() {
  if (pal_active && ++xp.pal_phase == 5) {
    xp.pal_phase = 0;
    return 4;
  }
  return 3;
}

// ---- Deferred cycles -------------------------------------------------------------
//
// Between the accesses that can see it, the PPU is not stepped with every CPU
// cycle: the CPU counts the cycles it owes (exact_ppu_clock.owed) and the
// dots are run in one go when something looks (a register access, a board
// write, the end of the frame, a save). Nothing outside the PPU changes
// between those points, so the dots come out as they would have in lockstep.
// The budget keeps the owed cycles short of the next dot the CPU must see on
// its own cycle (VBlank set and cleared, the frame's last dot); boards and
// tools that watch the PPU's bus or its lines get a budget of 0, which is
// lockstep.

ExactPpuClock exact_ppu_clock;

namespace {

// Dots still to run before dot (line, dot) is reached, from the present one,
// assuming the short odd frame where it may come.
int DotsUntil(int line, int dot) {
  const int here = xp.line * 341 + xp.dot;
  const int there = line * 341 + dot;
  if (there >= here) return there - here;
  return (PreRenderLine() + 1) * 341 - 1 - here + there;
}

bool Deferrable() {
  return !game_hooks.ppu_address && !game_hooks.scanline && !game_hooks.scanline_end &&
         !game_hooks.ppu_read && !game_hooks.mmc5_line_step && !game_hooks.mmc5_frame_reset &&
         !mmc5_ppu.special_mode && !PpuViewerLineHook && !PpuNameTableViewerHook && !InputScanlineHook &&
         !CpuInstructionHook && !bus_write_watch;
}

uint32_t Budget() {
  // A second $2006 write still on its way lands on a dot of its own.
  if (exact_ppu_clock.lockstep || CpuInstructionHook || xp.address_delay) return 0;
  int next = DotsUntil(239, 340);
  const int vbl = DotsUntil(VBlankLine(), 1);
  const int clear = DotsUntil(PreRenderLine(), 1);
  if (vbl < next) next = vbl;
  if (clear < next) next = clear;
  return static_cast<uint32_t>(next / (pal_active ? 4 : 3));
}

}  // namespace

void ExactPpuSync() {
  ExactPpuClock& c = exact_ppu_clock;
  if (c.owed) {
    // The dots run with the cycle counter where it stood on their cycle as
    // far as anything reads it (the first dot of each line); between line
    // starts they run in runs.
    cpu_timestamp -= c.owed;
    int pending = 0;  // dots of the present line owed, not yet run
    int left = DotsLeftInLine();
    while (c.owed) {
      // NTSC cycles that end before the line does, all at once.
      if (!pal_active && xp.dot != 0) {
        uint32_t k = static_cast<uint32_t>(left - pending) / 3;
        if (k > c.owed) k = c.owed;
        if (k) {
          pending += 3 * static_cast<int>(k);
          c.owed -= k;
          cpu_timestamp += k;
          continue;
        }
      }
      int n = DotsOfThisCycle();
      if (xp.dot == 0 && pending == 0) {
        Dot();
        n--;
        left = DotsLeftInLine();
      }
      pending += n;
      if (pending > left) {
        RunDots(left, left);
        Dot();  // the next line's first dot, on this cycle
        pending -= left + 1;
        left = DotsLeftInLine();
      }
      cpu_timestamp++;
      c.owed--;
    }
    RunDots(pending, left);
  }
  c.budget = Budget();
}

// Whether the dots may be owed at all is decided at the start of each frame
// (boards, viewers and input devices change their hooks between frames).
void ExactPpuRefresh() {
  exact_ppu_clock.lockstep = !Deferrable();
  exact_ppu_clock.budget = 0;
}

namespace {

// The CPU's interrupt detectors sample late in the cycle's second half, a
// dot after the point where the cycle's register access sees the PPU: in
// this model that is the first dot of the next cycle. The lines as they
// stand there are kept for the CPU. (Owed cycles take them as the flags
// stand: neither can change on a dot while cycles are owed.)
inline void SampleLines() {
  exact_ppu_clock.nmi_early = (ppu.status & PpuStatusVBlank) && (ppu.ctrl & 0x80);
  exact_ppu_clock.irq_early = (cpu.irq_lines & kExactCartridgeIrqLines) != 0;
}

inline void LockstepCycle() {
  const int n = DotsOfThisCycle();
  Dot();
  SampleLines();
  for (int i = 1; i < n; i++) Dot();
}
}  // namespace

void ExactPpuCycleUnseenSlow() {
  if (exact_ppu_clock.owed) ExactPpuSync();
  else exact_ppu_clock.budget = Budget();
  if (exact_ppu_clock.budget) {
    exact_ppu_clock.owed = 1;
    SampleLines();
  } else {
    LockstepCycle();
  }
}

void ExactPpuCycle() {
  if (exact_ppu_clock.owed) ExactPpuSync();
  exact_ppu_clock.budget = 0;
  LockstepCycle();
}

// A write lands before the cycle's last dot: the cycle is run in two parts.
namespace {
int tail_dots;
}  // namespace

void ExactPpuCycleHead() {
  if (exact_ppu_clock.owed) ExactPpuSync();
  exact_ppu_clock.budget = 0;
  int n = DotsOfThisCycle();
  Dot();
  SampleLines();
  for (int i = 1; i < n - 1; i++) Dot();
  tail_dots = 1;
}

void ExactPpuCycleTail() {
  for (; tail_dots > 0; tail_dots--) Dot();
}

void ExactPpuPosition(int* line, int* dot) {
  *line = xp.line;
  *dot = xp.dot;
}

void ExactPpuInstallHandlers() {
  for (uint32_t a = 0x2000; a < 0x4000; a++) {
    bus_readers[a] = RegisterRead;
    bus_writers[a] = RegisterWrite;
  }
  bus_writers[0x4014] = SpriteDmaWrite;
  bus_table_generation++;
}

// The console starts at the top of the picture, on line 0.
void ExactPpuPower() {
  memset(&xp, 0, sizeof xp);
  exact_ppu_clock = ExactPpuClock{};
  ExactPpuRefresh();
  ppu.warmup_frames = 0;
  ppu_line.line_buffer = nullptr;
}

void ExactPpuReset() {
  ExactPpuSync();
  xp.vbl_suppress = 0;
  ppu.warmup_frames = 0;
  ppu_line.line_buffer = nullptr;
}

// The end of a frame: the latch decays, the frame's emphasis is chosen.
void ExactPpuFrameEnd() {
  xp.frames++;
  DecayLatch();
  PaletteSetEmphasis(PpuChooseEmphasis(), false);
}

const StateField exact_ppu_state_fields[] = {
    {&xp.line, 4 | STATE_LE, "XLIN"},
    {&xp.dot, 4 | STATE_LE, "XDOT"},
    {&xp.bg_low, 2 | STATE_LE, "XBGL"},
    {&xp.bg_high, 2 | STATE_LE, "XBGH"},
    {&xp.at_low, 2 | STATE_LE, "XATL"},
    {&xp.at_high, 2 | STATE_LE, "XATH"},
    {&xp.nt_latch, 1, "XNTL"},
    {&xp.at_latch, 1, "XATT"},
    {&xp.low_latch, 1, "XLOW"},
    {&xp.high_latch, 1, "XHIG"},
    {xp.secondary, 32, "XSEC"},
    {&xp.oam_bus, 1, "XOBU"},
    {&xp.eval_index, 1, "XEVI"},
    {&xp.eval_copying, 1, "XEVC"},
    {&xp.eval_done, 1, "XEVD"},
    {&xp.eval_sprite0, 1, "XEV0"},
    {&xp.line_sprite0, 1, "XLS0"},
    {&xp.found, 1, "XFND"},
    {xp.slot_y, 8, "XSLY"},
    {xp.slot_tile, 8, "XSLT"},
    {xp.slot_attr, 8, "XSLA"},
    {xp.slot_x, 8, "XSLX"},
    {xp.slot_low, 8, "XSLL"},
    {xp.slot_high, 8, "XSLH"},
    {&xp.vbl_suppress, 1, "XVBS"},
    {&xp.skip_armed, 1, "XSKP"},
    {&exact_ppu_clock.nmi_early, 1, "XNMI"},
    {&xp.eval_dot, 4 | STATE_LE, "XEVN"},
    {&xp.pal_phase, 1, "XPAL"},
    {&xp.frames, 4 | STATE_LE, "XFRM"},
    {xp.latch_stamp, 32, "XLST"},
    {xp.sprite_row, 256, "XSPR"},
    {&exact_ppu_clock.irq_early, 1, "XIRQ"},
    {&xp.address_delay, 1, "XADL"},
    {&xp.address_pending, 2 | STATE_LE, "XADP"},
    {nullptr, 0, nullptr},
};

// After a load: positions kept within the frame.
void ExactPpuStateRestored() {
  exact_ppu_clock.owed = 0;
  ExactPpuRefresh();
  if (xp.dot < 0 || xp.dot > 340) xp.dot = 0;
  if (xp.line < 0 || xp.line > PreRenderLine()) xp.line = 0;
  if (xp.found > 8) xp.found = 8;
  if (xp.eval_index > 32) xp.eval_index = 32;
  if (xp.pal_phase > 4) xp.pal_phase = 0;
  if (xp.address_delay > kAddressDelayDots) xp.address_delay = 0;
  ppu_line.line_buffer = nullptr;
}
