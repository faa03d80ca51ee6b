#pragma once
// The PPU viewer (both pattern tables in a chosen palette and the 32
// palette entries) and the name-table viewer (the four name-table slots as
// pictures, with the scroll position). Each takes its picture at a chosen
// scan line through the PPU's viewer line hooks, installed only while the
// viewer is open, and shows it every (refresh delay + 1) frames.
// Display-free: pictures are 24-bit RGB, three bytes per pixel.
#include <cstdint>
#include <string>

enum : int { kPatternSide = 128, kStripWidth = 512, kStripHeight = 64, kNtWidth = 256, kNtHeight = 240 };
// The sprite sheet: the 64 sprites of sprite memory, 16 to a row, each in a
// cell of 8 x 16 pixels (8 x 8 sprites fill the upper half, the lower half
// stays black).
enum : int { kSprites = 64, kSpriteCellW = 8, kSpriteCellH = 16, kSpriteSheetW = 128, kSpriteSheetH = 64 };

// One sprite as the list shows it.
struct SpriteEntry {
  int index;
  int x, y;            // OAM bytes 3 and 0 (the sprite's top line is y + 1)
  int tile;            // OAM byte 1
  int attributes;      // OAM byte 2
  int palette;         // 0..3 (sprite palettes 4..7 of the palette memory)
  bool flip_h, flip_v;
  bool behind;         // drawn behind the background
  bool hidden;         // y >= $EF: below the picture
  bool on_line;        // covers the chosen scan line
  int pattern_address; // PPU address of its (first) tile
};

struct PpuViewerState {
  bool open = false;
  int scanline = 0;
  int refresh_delay = 0;
  int frame_counter = 0;
  int table_palette[2] = {0, 0};
  uint8_t patterns[2][4096];
  uint8_t palette_cache[32];
  bool palette_valid = false;
  uint8_t tables[2][kPatternSide * kPatternSide * 3];
  uint8_t strip[kStripWidth * kStripHeight * 3];
  // Sprite memory and the sprite size and table at the chosen line.
  uint8_t oam[256];
  bool tall_sprites = false;
  int sprite_table = 0;
  uint8_t sprites[kSpriteSheetW * kSpriteSheetH * 3];
  uint32_t pictures = 0;   // pictures taken (tests and the window watch it)
};
extern PpuViewerState ppu_viewer;

// Name-table arrangements, in the order of the mirroring buttons.
enum : int {
  NtHorizontal = 0, NtVertical = 1, NtFourScreen = 2,
  NtSingle0 = 3, NtSingle1 = 4, NtSingle2 = 5, NtSingle3 = 6,
};

struct NtViewerState {
  bool open = false;
  int scanline = 0;
  int refresh_delay = 0;
  int frame_counter = 0;
  bool show_scroll_lines = true;
  bool force = false;
  bool changed = false;
  uint8_t palette_cache[32];
  bool palette_valid = false;
  const uint8_t* slot_memory[4];
  uint8_t slot_copy[4][1024];
  uint8_t pictures[4][kNtWidth * kNtHeight * 3];
  int scroll_x = 0, scroll_y = 0;
  int arrangement = -1;
  uint8_t* pattern_pages[4];   // background pattern pages last drawn with
  // MMC5 extended attributes: on when last drawn, and the ExRAM bytes then.
  bool extended = false;
  uint8_t ex_copy[4][960];
  uint32_t tiles_drawn = 0;
};
extern NtViewerState nt_viewer;

// Opening installs the viewer's line hook and takes a picture at once;
// closing removes it. False (with the reason) without a game or for NSF.
bool PpuViewerOpen(std::string* error);
void PpuViewerClose();
void PpuViewerLine(int scanline, bool copy_patterns);
// The per-frame step; true when the pictures are to be shown now.
bool PpuViewerRefresh();
void PpuViewerSetScanline(const std::string& text);
// Right click on a table: the next palette, and a new picture.
void PpuViewerNextPalette(int table);
// Sprite i (0..63) of the sprite memory taken at the chosen line.
SpriteEntry PpuViewerSprite(int i);
// The sprite list's line of sprite i, e.g.
// "05  X $30  Y $2F  tile $A4  palette 2  H-  front".
std::string PpuViewerSpriteText(int i);

bool NtViewerOpen(std::string* error);
void NtViewerClose();
void NtViewerLine(int scanline, bool force);
bool NtViewerRefresh(bool force);
void NtViewerSetScanline(const std::string& text);
// The arrangement the four slots of the running game form now.
int NtCurrentArrangement();
// Sets the running game's slots to an arrangement (a mirroring button).
void NtSetArrangement(int arrangement);
// The pointer read-out over tile column tx (0..63), row ty (0..59).
std::string NtPointerText(int tx, int ty);

// Writes the viewers' pictures (pattern tables 0 and 1, the palette strip,
// the sprite sheet, name tables 0-3) as PNG files into a folder, through the file-replacing
// routine; taken at the viewers' chosen scan lines during the last frame.
bool PpuDumpPictures(const char* folder, std::string* error);
// Any RGB picture as a PNG file, through the file-replacing routine.
bool ViewerWritePng(const char* path, const uint8_t* rgb, int width, int height);
