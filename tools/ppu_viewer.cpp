// PPU and name-table viewers: pictures taken at a chosen scan line.
#include "tools/ppu_viewer.h"
#include <zlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/boards/board.h"
#include "core/bus.h"
#include "core/emu.h"
#include "core/hooks.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"

// Draws the pattern tables, palettes, sprites and name tables into RGB buffers from the live PPU
// state, and writes those buffers out as PNG files. Opening a viewer installs its hooks and asks
// for a first picture with line -1, which passes the scan-line test. After that the hook calls the
// viewer's line function, which draws at the chosen line once frame_counter has reached
// refresh_delay. The refresh functions advance and reset that counter, so they have to keep being
// called for delayed pictures to come due. Both viewers keep copies of what they drew, to recolour
// without new data or to find the tiles that changed.
PpuViewerState ppu_viewer;
NtViewerState nt_viewer;

namespace {

// The hook always copies patterns and sprites anew, while the name-table hook below asks for
// changed tiles only.
void PpuLine(int line, int) { PpuViewerLine(line, true); }
void NtLine(int line, int) { NtViewerLine(line, false); }

// Installed and removed by address, so the same object must serve both calls and outlive the time
// it is installed.
const ToolHooks ppu_hooks = [] {
  ToolHooks h;
  h.ppu_viewer_line = PpuLine;
  return h;
}();
const ToolHooks nt_hooks = [] {
  ToolHooks h;
  h.name_table_viewer_line = NtLine;
  return h;
}();

bool CheckGame(const char* tool, std::string* error) {
  if (!game_info) {
    if (error) *error = std::string("You must have a game loaded before you can use the ") + tool + ".";
    return false;
  }
  if (game_info->type == GameType::Nsf) {
    if (error) *error = std::string("Sorry, you can't use the ") + tool + " with NSFs.";
    return false;
  }
  return true;
}

void PutColour(uint8_t* at, uint8_t colour) {
  // Without a palette the colour number becomes a grey level, 0x3F giving 252, so pictures can
  // still be drawn.
  if (!ColorPalette) {
    at[0] = at[1] = at[2] = uint8_t(colour << 2);
    return;
  }
  const PaletteEntry& e = ColorPalette[0x80 + (colour & 0x3F)];   // the console palette as is
  at[0] = e.r;
  at[1] = e.g;
  at[2] = e.b;
}

// The colour number shown for palette entry i (the sprite palettes' first
// entries show the backdrop).
uint8_t ShownEntry(const uint8_t* cache, int i) { return (i & 0x13) == 0x10 ? cache[0] : cache[i]; }

int ReadScanline(const std::string& text) {
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Clamping inside the loop keeps a long row of digits from overflowing: "2400" reaches 240 and
    // returns 239. Reading stops at the first other character, so "12a" gives 12 and an empty text
    // 0.
    if (value > 239) return 239;
  }
  return int(value);
}

void BuildStrip() {
  PpuViewerState& v = ppu_viewer;
  for (int y = 0; y < kStripHeight; y++) {
    for (int x = 0; x < kStripWidth; x++) {
      uint8_t* at = v.strip + 3 * (y * kStripWidth + x);
      // Black lines two pixels thick part the two palette rows and the groups of four colours. The
      // outer edges at x 0 and 511 are left out and keep their colour.
      bool separator = (y >= 31 && y < 33) || (x > 0 && x < 511 && (x % 128 == 127 || x % 128 == 0));
      if (separator) {
        at[0] = at[1] = at[2] = 0;
        continue;
      }
      // Cells are 32 pixels square, 16 to a row: x 70, y 40 lies in entry 1 * 16 + 2 = 18, in the
      // sprite half.
      int entry = (y / 32) * 16 + x / 32;
      PutColour(at, ShownEntry(v.palette_cache, entry));
    }
  }
}

void DrawTile(uint8_t* picture, int pitch, int px, int py, const uint8_t* plane, const uint8_t* cache, int palette) {
  for (int r = 0; r < 8; r++) {
    // A tile is 16 bytes, eight rows of low bits followed by eight rows of high bits, with bit 7
    // as the leftmost pixel. Low and high bytes of 0x80 make the first pixel 3, which with palette
    // 2 is cache entry 11.
    uint8_t low = plane[r], high = plane[r + 8];
    // pitch counts pixels, and each pixel takes three bytes.
    uint8_t* row = picture + 3 * ((py + r) * pitch + px);
    for (int b = 0; b < 8; b++) {
      int value = ((high >> (7 - b)) & 1) * 2 + ((low >> (7 - b)) & 1);
      PutColour(row + 3 * b, cache[(palette * 4 + value) & 0x1F]);
    }
  }
}

// The backdrop rule of the palette hardware: entries 0, 4, 8, 12 of the
// sprite half show the universal background colour when drawn.
uint8_t DrawnEntry(const uint8_t* cache, int i) { return (i & 3) == 0 ? cache[0] : cache[i]; }

uint8_t* const* NtPatternPages() {
  // Both the drawing and the search for bank switches ask here, so they agree on which pages the
  // background uses.
  if (!mmc5_ppu.special_mode) return chr_pages;
  // With ctrl bit 5 set, meaning 8x16 sprites, the background has its own page set; otherwise
  // last_chr_set decides.
  if ((ppu.ctrl & 0x20) || mmc5_ppu.last_chr_set == 1) return mmc5_ppu.bg_chr_pages;
  return mmc5_ppu.sprite_chr_pages;
}

void DrawNtTile(int slot, int c, int r, const uint8_t* memory, const uint8_t* cache) {
  int n = memory[32 * r + c];
  uint8_t plane[16];
  int palette;
  uint8_t ex_byte = 0;
  // NtViewerLine computes its extended flag from the same three conditions. They must stay equal,
  // or its comparison would use ex_copy bytes that were not stored here.
  if (mmc5_ppu.special_mode && mmc5_ppu.extended_attributes && game_hooks.mmc5_extended_tile) {
    // Extended attributes: palette and 4 KiB pattern bank from the ExRAM byte.
    if (!game_hooks.mmc5_extended_tile(uint32_t(32 * r + c), uint8_t(n), &ex_byte, plane))
      memset(plane, 0, sizeof plane);
    palette = ex_byte >> 6;
    // Kept so that a later pass can tell by ExByte whether the tile's ExRAM byte has changed.
    nt_viewer.ex_copy[slot][32 * r + c] = ex_byte;
  } else {
    // One attribute byte serves 4x4 tiles, two bits for each 2x2 block. For row 6, column 7 it is
    // byte 960 + 8 + 1 = 969, shifted by 2 + 4 = 6, so the top two bits are used.
    uint8_t attribute = memory[960 + 8 * (r / 4) + c / 4];
    palette = (attribute >> ((c & 2) + 2 * (r & 2))) & 3;
    uint32_t address = ((ppu.ctrl & 0x10) ? 0x1000u : 0u) + 16u * uint32_t(n);
    uint8_t* const* pages = NtPatternPages();
    for (int i = 0; i < 16; i++) {
      uint32_t a = address + uint32_t(i);
      // As with chr_pages, the page pointer takes the full pattern address, not the offset inside
      // the page. Unmapped patterns draw as colour 0.
      plane[i] = pages[a >> 10] ? pages[a >> 10][a] : 0;
    }
  }
  uint8_t colours[32];
  // Colour 0 of each palette is replaced by the backdrop before drawing, because DrawTile takes
  // the cache entries as they are.
  for (int i = 0; i < 32; i++) colours[i] = DrawnEntry(cache, i);
  DrawTile(nt_viewer.pictures[slot], kNtWidth, c * 8, r * 8, plane, colours, palette);
  nt_viewer.tiles_drawn++;
}

// The ExRAM byte of a tile now, for telling changed tiles apart.
uint8_t ExByte(int offset) {
  uint8_t ex = 0, plane[16];
  // The hook is called without a null check, so this may be used only while the extended flag is
  // set. The tile number 0 and the pattern bytes do not matter here.
  game_hooks.mmc5_extended_tile(uint32_t(offset), 0, &ex, plane);
  return ex;
}

// Sprite i into its cell of the sprite sheet, from the table copies, as
// the sprite shows on the screen (flips applied, colour 0 as the backdrop).
void DrawSprite(int i) {
  PpuViewerState& v = ppu_viewer;
  SpriteEntry e = PpuViewerSprite(i);
  int height = v.tall_sprites ? 16 : 8;
  int cx = (i % 16) * kSpriteCellW, cy = (i / 16) * kSpriteCellH;
  for (int r = 0; r < kSpriteCellH; r++) {
    uint8_t* row = v.sprites + 3 * ((cy + r) * kSpriteSheetW + cx);
    // A cell has room for a tall sprite. The rows below an 8-line sprite are blacked, which also
    // wipes what a tall one left there.
    if (r >= height) {
      memset(row, 0, 3 * kSpriteCellW);
      continue;
    }
    // The flip runs over the full height, so in a tall sprite the two tiles change places as well:
    // row 0 shows row 15.
    int sr = e.flip_v ? height - 1 - r : r;
    // Rows 8 to 15 come from the following tile, 16 bytes on: row 10 reads at + 16 + 2.
    uint32_t address = uint32_t(e.pattern_address) + (sr >= 8 ? 16u : 0u) + uint32_t(sr & 7);
    const uint8_t* table = v.patterns[(address >> 12) & 1];
    uint8_t low = table[address & 0xFFF], high = table[(address + 8) & 0xFFF];
    for (int b = 0; b < 8; b++) {
      // Unflipped, column 0 takes bit 7; a horizontal flip makes it take bit 0.
      int sb = e.flip_h ? b : 7 - b;
      int value = ((high >> sb) & 1) * 2 + ((low >> sb) & 1);
      // Sprite palettes begin at entry 16, so palette 1 with value 2 is entry 22.
      PutColour(row + 3 * b, value ? v.palette_cache[16 + 4 * e.palette + value] : v.palette_cache[0]);
    }
  }
}

bool WritePngFile(FILE* fp, void* context);

// Carries the picture through the untyped context pointer to WritePngFile. The pixels are
// borrowed, not copied, three bytes each without padding between lines.
struct PngJob {
  const uint8_t* rgb;
  int width, height;
};

void Put32(uint8_t* out, uint32_t v) {
  // PNG stores numbers with the high byte first: 256 becomes 00 00 01 00.
  out[0] = uint8_t(v >> 24);
  out[1] = uint8_t(v >> 16);
  out[2] = uint8_t(v >> 8);
  out[3] = uint8_t(v);
}

bool Chunk(FILE* fp, const char* type, const uint8_t* data, uint32_t length) {
  uint8_t head[8];
  Put32(head, length);
  memcpy(head + 4, type, 4);
  // The checksum covers the type and the data but not the length field.
  uLong crc = crc32(0, head + 4, 4);
  if (length) crc = crc32(crc, data, length);
  uint8_t tail[4];
  Put32(tail, uint32_t(crc));
  // A chunk without data, such as IEND, passes null, so length guards both the checksum and the
  // write.
  return fwrite(head, 1, 8, fp) == 8 && (!length || fwrite(data, 1, length, fp) == length) &&
         fwrite(tail, 1, 4, fp) == 4;
}

bool WritePngFile(FILE* fp, void* context) {
  const PngJob* job = static_cast<const PngJob*>(context);
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (fwrite(signature, 1, 8, fp) != 8) return false;
  // The three bytes not set below stay 0: standard compression, standard filtering, no
  // interlacing.
  uint8_t ihdr[13] = {};
  Put32(ihdr, uint32_t(job->width));
  Put32(ihdr + 4, uint32_t(job->height));
  ihdr[8] = 8;   // bit depth
  ihdr[9] = 2;   // RGB
  if (!Chunk(fp, "IHDR", ihdr, sizeof ihdr)) return false;
  // Each line is preceded by a filter byte, so a picture 256 pixels wide takes 769 bytes per line.
  size_t line = size_t(job->width) * 3 + 1;
  std::vector<uint8_t> raw(line * size_t(job->height));
  for (int y = 0; y < job->height; y++) {
    // Filter type 0: the line's bytes are stored unchanged.
    raw[line * size_t(y)] = 0;
    memcpy(&raw[line * size_t(y) + 1], job->rgb + size_t(y) * (line - 1), line - 1);
  }
  // Starts as the worst-case size for the buffer; compress2 then sets it to the size really used,
  // which is what the IDAT chunk must carry.
  uLongf packed_size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), Z_BEST_SPEED) != Z_OK) return false;
  return Chunk(fp, "IDAT", packed.data(), uint32_t(packed_size)) && Chunk(fp, "IEND", nullptr, 0);
}

}  // namespace

// ---- PPU viewer -------------------------------------------------------------

bool PpuViewerOpen(std::string* error) {
  if (!CheckGame("PPU Viewer", error)) return false;
  // Opening an open viewer skips the installation, so the hooks are not added twice, but still
  // asks for a new picture.
  if (!ppu_viewer.open && !ToolHooksInstall(&ppu_hooks)) {
    if (error) *error = "Too many tools are open.";
    return false;
  }
  // Has to be set before the call below, as PpuViewerLine does nothing for a closed viewer.
  ppu_viewer.open = true;
  ppu_viewer.palette_valid = false;
  PpuViewerLine(-1, true);
  PpuViewerRefresh();
  return true;
}

void PpuViewerClose() {
  ToolHooksRemove(&ppu_hooks);
  ppu_viewer.open = false;
}

void PpuViewerLine(int scanline, bool copy_patterns) {
  PpuViewerState& v = ppu_viewer;
  // Line -1 skips the test for the chosen line, but the refresh delay still holds it back.
  if (!v.open || (scanline != -1 && scanline != v.scanline) || v.frame_counter < v.refresh_delay) return;
  // Without this step the earlier copies of patterns and sprites are drawn again, which is enough
  // when just a palette choice has changed.
  if (copy_patterns) {
    for (uint32_t a = 0; a < 0x2000; a++) v.patterns[a >> 12][a & 0xFFF] = chr_pages[a >> 10] ? chr_pages[a >> 10][a] : 0;
    memcpy(v.oam, ppu.oam, sizeof v.oam);
    // Taken together with the sprite table because PpuViewerSprite needs both bits to find a
    // sprite's pattern; reading ctrl later could mix two moments.
    v.tall_sprites = (ppu.ctrl & 0x20) != 0;
    v.sprite_table = (ppu.ctrl & 0x08) ? 1 : 0;
  }
  // The colour strip depends on the palette alone and is rebuilt only when that differs. The
  // tables and sprites below are drawn each time.
  if (!v.palette_valid || memcmp(v.palette_cache, ppu.palette_ram, 32) != 0) {
    memcpy(v.palette_cache, ppu.palette_ram, 32);
    v.palette_valid = true;
    BuildStrip();
  }
  for (int table = 0; table < 2; table++)
    for (int t = 0; t < 256; t++)
      DrawTile(v.tables[table], kPatternSide, (t % 16) * 8, (t / 16) * 8, v.patterns[table] + 16 * t,
               v.palette_cache, v.table_palette[table]);
  for (int i = 0; i < kSprites; i++) DrawSprite(i);
  v.pictures++;
}

bool PpuViewerRefresh() {
  PpuViewerState& v = ppu_viewer;
  if (!v.open) return false;
  // With a delay of 2 two calls return false and the third returns true. The counter stays at the
  // delay until that third call, and in that time PpuViewerLine may draw.
  if (v.frame_counter < v.refresh_delay) {
    v.frame_counter++;
    return false;
  }
  v.frame_counter = 0;
  return true;
}

void PpuViewerSetScanline(const std::string& text) { ppu_viewer.scanline = ReadScanline(text); }

void PpuViewerNextPalette(int table) {
  if (table < 0 || table > 1) return;
  // Steps through the eight palettes, four for the background and four for sprites, and returns
  // from 7 to 0.
  ppu_viewer.table_palette[table] = (ppu_viewer.table_palette[table] + 1) & 7;
  // Recolours the patterns already copied. If the delay has not run out, the new palette appears
  // with the next picture that is due.
  PpuViewerLine(-1, false);
  PpuViewerRefresh();
}

SpriteEntry PpuViewerSprite(int i) {
  const PpuViewerState& v = ppu_viewer;
  SpriteEntry e{};
  // An index out of range gives an entry of zeros, not an error.
  if (i < 0 || i >= kSprites) return e;
  // Decodes the copy made with the last picture, so the list agrees with the drawn sheet and not
  // with the sprite memory of this moment.
  const uint8_t* s = v.oam + 4 * i;
  e.index = i;
  e.y = s[0];
  e.tile = s[1];
  e.attributes = s[2];
  e.x = s[3];
  e.palette = s[2] & 3;
  e.behind = (s[2] & 0x20) != 0;
  e.flip_h = (s[2] & 0x40) != 0;
  e.flip_v = (s[2] & 0x80) != 0;
  e.hidden = e.y >= 0xEF;
  int height = v.tall_sprites ? 16 : 8;
  e.on_line = !e.hidden && v.scanline >= e.y + 1 && v.scanline < e.y + 1 + height;
  // A tall sprite takes its table from bit 0 of the tile number, so tile 5 starts at 0x1000 + 4 *
  // 16 = 0x1040. An 8-line one uses the table chosen in ctrl: tile 5 of table 1 is at 0x1050.
  e.pattern_address = v.tall_sprites ? (e.tile & 1) * 0x1000 + (e.tile & 0xFE) * 16
                                     : v.sprite_table * 0x1000 + e.tile * 16;
  return e;
}

std::string PpuViewerSpriteText(int i) {
  if (i < 0 || i >= kSprites) return "";
  SpriteEntry e = PpuViewerSprite(i);
  char text[96];
  snprintf(text, sizeof text, "%02d  X $%02X  Y $%02X  tile $%02X  palette %d  %c%c  %s%s", i, e.x, e.y, e.tile,
           e.palette, e.flip_h ? 'H' : '-', e.flip_v ? 'V' : '-', e.behind ? "behind" : "front",
           e.hidden ? "  hidden" : e.on_line ? "  on line" : "");
  return text;
}

// ---- Name-table viewer ------------------------------------------------------

bool NtViewerOpen(std::string* error) {
  if (!CheckGame("Name Table Viewer", error)) return false;
  if (!nt_viewer.open && !ToolHooksInstall(&nt_hooks)) {
    if (error) *error = "Too many tools are open.";
    return false;
  }
  nt_viewer.open = true;
  nt_viewer.palette_valid = false;
  // Forgetting the slots' memory makes each mapped slot count as changed, so old pictures are not
  // taken for current ones.
  for (auto& m : nt_viewer.slot_memory) m = nullptr;
  NtViewerLine(-1, true);
  NtViewerRefresh(true);
  return true;
}

void NtViewerClose() {
  ToolHooksRemove(&nt_hooks);
  nt_viewer.open = false;
}

int NtCurrentArrangement() {
  int result = -1;
  // Later tests override earlier ones, so the order matters. Pages a, a, b, b give horizontal and
  // a, b, a, b vertical; four equal pages pass both tests and are then told apart by the memory
  // they point at.
  if (nt_pages[0] == nt_pages[1]) result = NtHorizontal;
  if (nt_pages[0] == nt_pages[2]) result = NtVertical;
  if (nt_pages[0] == nt_pages[1] && nt_pages[0] == nt_pages[2] && nt_pages[0] == nt_pages[3]) {
    const uint8_t* p = nt_pages[0];
    if (p == nt_ram) result = NtSingle0;
    else if (p == nt_ram + 0x400) result = NtSingle1;
    else if (board_memory.exnt_ram && p == board_memory.exnt_ram) result = NtSingle2;
    else if (board_memory.exnt_ram && p == board_memory.exnt_ram + 0x400) result = NtSingle3;
  }
  if (nt_pages[0] != nt_pages[1] && nt_pages[0] != nt_pages[2]) result = NtFourScreen;
  return result;
}

void NtSetArrangement(int arrangement) {
  uint8_t* a = nt_ram;
  uint8_t* b = nt_ram + 0x400;
  uint8_t* e0 = board_memory.exnt_ram;
  // Stays null without the extra memory, instead of null plus 0x400, so the check below catches
  // it. That check runs before the first page is set, so a refused arrangement changes nothing.
  uint8_t* e1 = board_memory.exnt_ram ? board_memory.exnt_ram + 0x400 : nullptr;
  uint8_t* layout[4];
  switch (arrangement) {
    case NtHorizontal: layout[0] = a, layout[1] = a, layout[2] = b, layout[3] = b; break;
    case NtVertical: layout[0] = a, layout[1] = b, layout[2] = a, layout[3] = b; break;
    case NtFourScreen: layout[0] = a, layout[1] = b, layout[2] = e0, layout[3] = e1; break;
    case NtSingle0: layout[0] = layout[1] = layout[2] = layout[3] = a; break;
    case NtSingle1: layout[0] = layout[1] = layout[2] = layout[3] = b; break;
    case NtSingle2: layout[0] = layout[1] = layout[2] = layout[3] = e0; break;
    case NtSingle3: layout[0] = layout[1] = layout[2] = layout[3] = e1; break;
    default: return;
  }
  // Without the extra name-table memory of a four-screen board the last
  // three arrangements have nothing to point at.
  for (uint8_t* p : layout)
    if (!p) return;
  for (int i = 0; i < 4; i++) CartSetNameTable(layout[i], true, i);
}

void NtViewerLine(int scanline, bool force) {
  NtViewerState& v = nt_viewer;
  if (!v.open || (scanline != -1 && scanline != v.scanline)) return;
  // The scroll position is unpacked from the VRAM address: coarse X in bits 0-4, coarse Y in 5-9,
  // the table in 10 and 11, fine Y in 12-14. 0x2C45 gives x 256 + 40 plus fine_x, and y 16 + 2 +
  // 240 = 258.
  v.scroll_x = ((ppu.vram_addr >> 10) & 1) * 256 + (ppu.vram_addr & 31) * 8 + ppu.fine_x;
  v.scroll_y =
      ((ppu.vram_addr >> 5) & 31) * 8 + ((ppu.vram_addr >> 12) & 7) + ((ppu.vram_addr >> 11) & 1) * 240;
  // Comes after the scroll values, so those are current even in frames that draw nothing.
  if (v.frame_counter < v.refresh_delay) return;
  bool all = force || v.force;
  if (!v.palette_valid || memcmp(v.palette_cache, ppu.palette_ram, 32) != 0) {
    memcpy(v.palette_cache, ppu.palette_ram, 32);
    v.palette_valid = true;
    all = true;
  }
  // A bank switch of the background patterns changes every tile's picture.
  uint8_t* const* pages = NtPatternPages();
  int first_page = (ppu.ctrl & 0x10) ? 4 : 0;
  for (int i = 0; i < 4; i++) {
    // Compares the four 1 KiB pages of the background's pattern table, which are pages 4 to 7 when
    // ctrl bit 4 selects 0x1000.
    if (v.pattern_pages[i] != pages[first_page + i]) all = true;
    v.pattern_pages[i] = pages[first_page + i];
  }
  bool extended = mmc5_ppu.special_mode && mmc5_ppu.extended_attributes && game_hooks.mmc5_extended_tile;
  if (extended != v.extended) all = true;
  v.extended = extended;
  v.arrangement = NtCurrentArrangement();
  for (int slot = 0; slot < 4; slot++) {
    const uint8_t* memory = nt_pages[slot];
    if (!memory) continue;
    // A slot now pointing at other memory is redrawn whole, even where the bytes happen to be
    // equal.
    bool whole = all || memory != v.slot_memory[slot];
    for (int r = 0; r < 30; r++) {
      for (int c = 0; c < 32; c++) {
        int n = 32 * r + c;
        bool same = memory[n] == v.slot_copy[slot][n];
        if (extended) {
          // In this mode the palette comes from the ExRAM byte, so that byte is compared in place
          // of the attribute.
          same = same && ExByte(n) == v.ex_copy[slot][n];
        } else {
          int attr = 960 + 8 * (r / 4) + c / 4;
          same = same && memory[attr] == v.slot_copy[slot][attr];
        }
        if (!whole && same) continue;
        DrawNtTile(slot, c, r, memory, v.palette_cache);
        v.changed = true;
      }
    }
    // Copied after the loop because one attribute byte is compared for up to 16 tiles; updating it
    // earlier would make the later ones look unchanged.
    memcpy(v.slot_copy[slot], memory, 1024);
    v.slot_memory[slot] = memory;
  }
  // Cleared only after drawing, so a request made during the delay waits for the next picture.
  v.force = false;
}

bool NtViewerRefresh(bool force) {
  NtViewerState& v = nt_viewer;
  if (!v.open) return false;
  if (v.frame_counter < v.refresh_delay) {
    v.frame_counter++;
    return false;
  }
  v.frame_counter = 0;
  // Scroll lines can move while the tiles stay the same, so showing them asks for a repaint at
  // each refresh.
  if (!v.changed && !force && !v.show_scroll_lines) return false;
  v.changed = false;
  return true;
}

void NtViewerSetScanline(const std::string& text) {
  nt_viewer.scanline = ReadScanline(text);
  // The next picture, taken at the new line, is then drawn whole.
  nt_viewer.force = true;
}

std::string NtPointerText(int tx, int ty) {
  if (tx < 0 || tx > 63 || ty < 0 || ty > 59) return "";
  // Tiles are counted across a 2x2 square of tables, 64 by 60. Tile 40, 35 lies in table 1 + 2 = 3
  // at row 5, column 8: 0x2C00 + 160 + 8 = 0x2CA8.
  int a = 0x2000 + 0x400 * (tx / 32 + 2 * (ty / 30)) + 32 * (ty % 30) + tx % 32;
  const uint8_t* page = nt_pages[(a >> 10) & 3];
  char text[96];
  snprintf(text, sizeof text, "X / Y: %0d / %0d\nPPU Address: %04X\nTile ID: %02X", tx, ty, a,
           page ? page[a & 0x3FF] : 0);
  return text;
}

// ---- Pictures as files -------------------------------------------------------

bool ViewerWritePng(const char* path, const uint8_t* rgb, int width, int height) {
  PngJob job{rgb, width, height};
  return EmuReplaceFile(path, WritePngFile, &job);
}

bool PpuDumpPictures(const char* folder, std::string* error) {
  struct Item {
    const char* name;
    const uint8_t* rgb;
    int width, height;
  };
  const Item items[] = {
      {"pattern0.png", ppu_viewer.tables[0], kPatternSide, kPatternSide},
      {"pattern1.png", ppu_viewer.tables[1], kPatternSide, kPatternSide},
      {"palette.png", ppu_viewer.strip, kStripWidth, kStripHeight},
      {"sprites.png", ppu_viewer.sprites, kSpriteSheetW, kSpriteSheetH},
      {"nametable0.png", nt_viewer.pictures[0], kNtWidth, kNtHeight},
      {"nametable1.png", nt_viewer.pictures[1], kNtWidth, kNtHeight},
      {"nametable2.png", nt_viewer.pictures[2], kNtWidth, kNtHeight},
      {"nametable3.png", nt_viewer.pictures[3], kNtWidth, kNtHeight},
  };
  // Writes the buffers as last drawn, without taking new pictures. The first failure ends the
  // dump, and files already written stay.
  for (const Item& item : items) {
    std::string path = std::string(folder) + "/" + item.name;
    if (!ViewerWritePng(path.c_str(), item.rgb, item.width, item.height)) {
      if (error) *error = path + ": could not be written";
      return false;
    }
  }
  return true;
}
