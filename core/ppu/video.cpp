// The frame buffer and its clean copy, the finishing step that draws the
// emulator's overlays into each presented picture, the text renderer and
// PNG snapshots.
#include "core/ppu/video.h"
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include "core/console.h"
#include "core/files/names.h"
#include "core/files/replace.h"
#include "core/host.h"
#include "core/log.h"
#include "core/ppu/palette.h"
#include "core/shm.h"
#include "core/state/movie_mode.h"

// Null until VideoInitialize succeeds and again after VideoShutdown; finishing a frame and saving
// a snapshot both test it and do nothing while it is null. It may point a few bytes into its
// shared block, so the block has to be released through its ShmBlock.
uint8_t* XBuf;
uint8_t* XBackBuf;
uint8_t* XEmphasis;
static uint8_t emphasis_plane[256 * 240];

// Turning the plane on always clears it, even if it was on already, so no emphasis values from an
// earlier use carry over. Off is signalled by a null XEmphasis, while the static storage stays.
void VideoUseEmphasisPlane(bool on) {
  XEmphasis = on ? emphasis_plane : nullptr;
  if (on) memset(emphasis_plane, 0, sizeof emphasis_plane);
}

// Only pixel values 0x40-0x7F with a nonzero emphasis take the emphasis colour: p = 0x65 with e =
// 2 looks up colour 0x25 under emphasis 2. Any other value, including the overlay indices and the
// results of Shade and Dim, goes straight to ColorPalette.
PaletteEntry VideoPixelColour(uint8_t p, uint8_t e) {
  if ((p & 0xC0) == 0x40 && (e & 7) != 0) return PaletteEmphasisColour(e & 7, p & 0x3F);
  return ColorPalette[p];
}
VideoState video_state = {{}, 0, false, false, 0, -1};
VideoSettings video_settings = {false, false, true, 0};
// The members used here are tested for null before use, so an overlay without its source is left
// out or falls back to a default.
VideoOverlaySources video_sources;

// The memory behind XBuf and XBackBuf, the text renderer's cells (see
// VideoDrawText) and the file the last snapshot was written to.
enum { CellMargin = 3, CellRows = 16 + 2 * CellMargin, CellColumns = 256 + 2 * CellMargin };
struct VideoPrivate {
  ShmBlock xbuf_block;
  uint8_t* back_block;
  uint8_t text_cells[CellRows][CellColumns];
  std::string snapshot_written;
};
static VideoPrivate video_private;

// Overlay colour indices (ColorPalette entries 0-6).
enum : uint8_t { ColorBlack = 0, ColorLight = 1, ColorGrey = 3, ColorRed = 4 };

// Keeps the low four bits and sets the top two, so 0x25 becomes 0xC5. Shading a pixel twice gives
// the same value as once.
static inline uint8_t Shade(uint8_t p) { return (p & 0x0F) | 0xC0; }
// Keeps bits 4 and 5, unlike Shade, so 0x25 becomes 0xE5.
static inline uint8_t Dim(uint8_t p) { return p | 0xC0; }

// Either both buffers exist afterwards or neither does: if one allocation fails, the other is
// released and XBuf stays null, so a later call can try again.
bool VideoInitialize() {
  if (XBuf) return true;
  uint8_t* block = ShmAcquire(&video_private.xbuf_block, "zorv.XBuf", VideoBlockSize);
  video_private.back_block = static_cast<uint8_t*>(calloc(1, VideoBlockSize));
  if (!block || !video_private.back_block) {
    if (block) ShmRelease(&video_private.xbuf_block);
    free(video_private.back_block);
    video_private.back_block = nullptr;
    EmuPrintError("Error allocating memory!");
    return false;
  }
  // Rounds the address up to a multiple of 8. This can skip up to 7 bytes, which VideoBlockSize
  // has to cover on top of the picture.
  XBuf = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 7) & ~uintptr_t(7));
  XBackBuf = video_private.back_block;
  memset(XBuf, 0x80, VideoPictureSize);
  memset(XBackBuf, 0x80, VideoPictureSize);
  return true;
}

// Clearing XBuf makes a second call harmless and lets VideoInitialize allocate afresh.
void VideoShutdown() {
  if (!XBuf) return;
  ShmRelease(&video_private.xbuf_block);
  free(video_private.back_block);
  video_private.back_block = nullptr;
  XBuf = nullptr;
  XBackBuf = nullptr;
}

// The last rendered line, the reference line L of every overlay.
static int LastLine() {
  int l = emu_settings.last_line;
  // Overlays compute row addresses from this value, so it is held to 0-239. Each overlay must
  // still check that it fits above the line.
  return l < 0 ? 0 : l > 239 ? 239 : l;
}

// A new message replaces the current one and restarts the countdown; text too long for the buffer
// is cut off by vsnprintf.
static void SetMessage(bool movie, const char* format, va_list args) {
  vsnprintf(video_state.message_text, sizeof video_state.message_text, format, args);
  video_state.message_frames = VideoMessageFrames;
  video_state.message_is_movie = movie;
}

void VideoShowMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetMessage(false, format, args);
  va_end(args);
}

void VideoShowMovieMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetMessage(true, format, args);
  va_end(args);
}

// The text itself stays in the buffer; a zero count is enough to keep DrawMessage from showing it.
void VideoClearMessage() {
  video_state.message_frames = 0;
  video_state.message_is_movie = false;
}

// Only sets a flag. The picture is saved inside VideoFinishFrame, at the point where the overlays
// meant for it have been drawn.
void VideoRequestSnapshot() { video_state.snapshot_requested = true; }

void VideoSetInputDisplay(int pads) {
  video_settings.input_display = pads < 0 ? 0 : pads > 4 ? 4 : pads;
}

// ---- Text renderer --------------------------------------------------------

// Cells of the 16-row text area with a margin of three cells on every side,
// so the composition reads its neighbours without bounds checks; margin
// cells stay 0 (cells outside the area do not count).
enum : uint8_t { CellEmpty = 0, CellBox = 1, CellInk = 2 };

// Valid for rows -3 to 18 and columns -3 to 258, which is as far as the weights in VideoDrawText
// reach from a cell inside the area.
static inline int Cell(int r, int c) { return video_private.text_cells[r + CellMargin][c + CellMargin]; }

// Works in two passes: the glyphs are first marked as box and ink cells, then the cells are
// blended into the picture. The target must have 16 rows of 256 bytes. The area starts out empty
// (last before first) and stays so if no cell is written.
void VideoDrawText(const char* text, uint8_t* target, uint8_t colour, VideoTextArea* area) {
  if (area) *area = VideoTextArea{0, -1, 0, -1};
  memset(video_private.text_cells, 0, sizeof video_private.text_cells);
  int row_min = 16, row_max = -1, col_min = 256, col_max = -1;
  int x = 5, y = 2;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; p++) {
    if (*p == 10) {
      // Lines are 6 rows apart and start at row 2, so the second begins at row 8 and the third at
      // row 14, where only its top two rows fit.
      y += 6;
      x = 5;
      continue;
    }
    // Codes outside 32-130 are drawn as glyph 0. Reading the text as unsigned bytes keeps codes
    // above 127 from turning negative here.
    const FontGlyph& glyph = video_font[*p >= 32 && *p <= 130 ? *p - 32 : 0];
    for (int i = 0; i < 5; i++) {
      for (int j = 0; j < glyph.width; j++) {
        bool ink = glyph.rows[i] & (0x80 >> j);
        if (y + i > 15) {
          if (ink) goto compose;   // the text ends at its first ink pixel below the area
          continue;                // box cells down there never show
        }
        // Cells run on as one line of bytes: a column past 255 lands at the
        // start of the next row.
        int index = 256 * (y + i) + x + j;
        // For example, row 2 with column 258 gives index 770, which is row 3, column 2.
        int r = index >> 8, c = index & 255;
        // Reached only when a glyph on row 15 runs past column 255.
        if (r > 15) continue;
        video_private.text_cells[r + CellMargin][c + CellMargin] = ink ? CellInk : CellBox;
        if (r < row_min) row_min = r;
        if (r > row_max) row_max = r;
        if (c < col_min) col_min = c;
        if (c > col_max) col_max = c;
      }
    }
    x += glyph.width;
    // Tested after the glyph is drawn, so a glyph that starts before column 256 may straddle the
    // edge; the next one begins a new line.
    if (x >= 256) {
      y += 6;
      x = 5;
    }
  }
compose:
  if (row_max < 0) return;
  // Pixels more than three cells away from every written cell stay unchanged.
  int r0 = row_min - 3 < 0 ? 0 : row_min - 3, r1 = row_max + 3 > 15 ? 15 : row_max + 3;
  int c0 = col_min - 3 < 0 ? 0 : col_min - 3, c1 = col_max + 3 > 255 ? 255 : col_max + 3;
  if (area) *area = VideoTextArea{r0, r1, c0, c1};
  for (int r = r0; r <= r1; r++) {
    uint8_t* line = target + 256 * r;
    for (int k = c0; k <= c1; k++) {
      // The weights keep the cases apart. An ink cell scores at least 600 * 2 = 1200, while a box
      // cell gets 600 plus at most 104 from its neighbours, so only ink takes the text colour. An
      // empty cell beside a long straight edge scores 8 + 6 + 1 + 1 = 16 next to box cells and is
      // dimmed, or 32 next to ink and is shaded.
      int d = 600 * Cell(r, k) +
              8 * (Cell(r - 1, k) + Cell(r + 1, k) + Cell(r, k - 1) + Cell(r, k + 1)) +
              3 * (Cell(r - 1, k - 1) + Cell(r - 1, k + 1) + Cell(r + 1, k - 1) + Cell(r + 1, k + 1)) +
              Cell(r - 2, k) + Cell(r + 2, k) + Cell(r, k - 2) + Cell(r, k + 2) +
              Cell(r - 3, k) + Cell(r + 3, k) + Cell(r, k - 3) + Cell(r, k + 3);
      if (d >= 1200) line[k] = colour;
      else if (d >= 30) line[k] = Shade(line[k]);
      else if (d >= 1) line[k] = Dim(line[k]);
    }
  }
}

// ---- Overlays -------------------------------------------------------------

static uint8_t MessageColour(int n) {
  // Here n is the number of frames left after this one. This exact test has to come before the n >
  // 30 range, which would otherwise swallow it.
  if (n == 39) return 0xB8;
  if (n > 30) return 0xA0;
  if (n >= 21) return 0xAC;
  if (n >= 11) return 0x9C;
  if (n >= 6) return 0x91;
  return 0x81;
}

static void DrawMessage(bool movie_only) {
  if (video_state.message_frames <= 0) return;
  if (movie_only && !video_state.message_is_movie) return;
  // The count drops even when the last line is too high up for the text to be drawn, so a message
  // still expires.
  int n = --video_state.message_frames;
  int l = LastLine();
  if (l >= 16) VideoDrawText(video_state.message_text, XBuf + 256 * (l - 16), MessageColour(n));
}

// Digit cells of the slot boxes, box rows 2-10 and columns 8-13, boxes in
// screen order: slot 1 .. slot 9, then slot 0. X = digit, o = its shadow.
static const char slot_digit_rows[10][9][7] = {
  {"..X...", ".XXo..", "..Xo..", "..Xo..", "..Xo..", "..Xo..", "..Xo..", ".XXX..", "..ooo."},
  {".XXX..", "X.ooX.", ".o..Xo", "...X.o", "..X.o.", ".X.o..", "X.o...", "XXXXX.", ".ooooo"},
  {".XXX..", "X.ooX.", ".o..Xo", "..XX.o", "...oX.", "....Xo", "X...Xo", ".XXX.o", "..ooo."},
  {"...X..", "..XXo.", ".X.Xo.", "X.oXo.", "XXXXX.", ".ooXoo", "...Xo.", "...Xo.", "....o."},
  {"XXXXX.", "Xooooo", "Xo....", "XXXX..", ".oooX.", "....Xo", "X...Xo", ".XXX.o", "..ooo."},
  {"..XX..", ".X.oo.", "X.o...", "XXXX..", "XoooX.", "Xo..Xo", "Xo..Xo", ".XXX.o", "..ooo."},
  {"XXXXX.", ".oooXo", "...X.o", "...Xo.", "..X.o.", "..Xo..", ".X.o..", ".Xo...", "..o..."},
  {".XXX..", "X.ooX.", "Xo..Xo", ".XXX.o", "X.ooX.", "Xo..Xo", "Xo..Xo", ".XXX.o", "..ooo."},
  {".XXX..", "XoooX.", "Xo..Xo", "Xo..Xo", ".XXXXo", "..ooXo", "...X.o", ".XX.o.", "..oo.."},
  {".XXX..", "X.ooX.", "Xo..Xo", "Xo..Xo", "Xo..Xo", "Xo..Xo", "Xo..Xo", ".XXX.o", "..ooo."},
};

enum { SlotBoxWidth = 21, SlotBoxHeight = 13 };

// Box image value at (row, col): ring 0x80, interior 0x83, digit 0x81 with
// its shadow 0x80.
static uint8_t SlotBoxValue(int box, int row, int col) {
  if (row == 0 || col == 0 || row == SlotBoxHeight - 1 || col == SlotBoxWidth - 1) return 0x80;
  // The offsets turn box coordinates into table indices: box 0, row 2, column 10 reads the third
  // character of the first row of digit 1, an X.
  if (row >= 2 && row <= 10 && col >= 8 && col <= 13) {
    char c = slot_digit_rows[box][row - 2][col - 8];
    if (c == 'X') return 0x81;
    if (c == 'o') return 0x80;
  }
  return 0x83;
}

static void DrawSlotBar() {
  // The counter belongs to the source and is counted down here once per call, whether or not the
  // bar fits on the picture.
  int* frames = video_sources.slot_display_frames;
  if (!frames || *frames <= 0) return;
  int l = LastLine();
  if (l >= 35) {
    // Without a source, -1 matches no slot and no box gets the red frame.
    int current = video_sources.current_slot ? video_sources.current_slot() : -1;
    for (int box = 0; box < 10; box++) {
      int slot = (box + 1) % 10;
      bool exists = video_sources.slot_exists && video_sources.slot_exists(slot);
      // Boxes are 21 wide at a pitch of 22, so the ten cover columns 18 to 236 with one free
      // column between them. They take rows l - 34 to l - 22.
      uint8_t* origin = XBuf + 256 * (l - 34) + 18 + 22 * box;
      for (int row = 0; row < SlotBoxHeight; row++) {
        uint8_t* line = origin + 256 * row;
        for (int col = 0; col < SlotBoxWidth; col++) {
          uint8_t v = SlotBoxValue(box, row, col);
          // An empty slot lets the shaded picture show through its interior. Otherwise subtracting
          // 0x80 leaves the overlay colour: 0x83 becomes grey, 0x81 light and 0x80 black.
          line[col] = (v == 0x83 && !exists) ? Shade(line[col]) : uint8_t(v - 0x80);
        }
      }
      if (slot != current) continue;
      for (int col = 0; col < SlotBoxWidth; col++) {
        origin[col] = ColorRed;
        origin[256 * (SlotBoxHeight - 1) + col] = ColorRed;
      }
      for (int row = 0; row < SlotBoxHeight; row++) {
        origin[256 * row] = ColorRed;
        origin[256 * row + SlotBoxWidth - 1] = ColorRed;
      }
    }
  }
  (*frames)--;
}

static void DrawMovieCounter() {
  if (!video_settings.frame_display) return;
  MovieMode mode = MovieGetMode();
  if (mode == MovieMode::Inactive) return;
  int frame = MovieCurrentFrame();
  // A paused call re-presents the last emulated picture, which showed the
  // counter: it stays while paused.
  bool paused = (emu_frame_control.pause_state & PauseStatePaused) && !(emu_frame_control.pause_state & PauseStateStep);
  // Outside a pause, the counter is drawn only when the frame number has changed since it was last
  // noted.
  if (frame == video_state.last_counter_frame && !paused) return;
  video_state.last_counter_frame = frame;
  int count = video_sources.movie_record_count ? video_sources.movie_record_count() : frame;
  char text[32];
  if (mode == MovieMode::Playing) snprintf(text, sizeof text, "%d/%d", frame, count);
  else if (mode == MovieMode::Recording) snprintf(text, sizeof text, "%d", count);
  else return;
  int l = LastLine();
  if (l >= 24) VideoDrawText(text, XBuf + 256 * (l - 24), 0xA0);
}

static void DrawLagCounter() {
  if (!video_settings.lag_counter_display) return;
  int l = LastLine();
  if (l < 32) return;
  char text[16];
  snprintf(text, sizeof text, "%u", unsigned(emu_lag.counter));
  // The area starts 8 rows above the movie counter's, so the digits of the two do not overlap. The
  // colour tells whether the lag flag is set.
  VideoDrawText(text, XBuf + 256 * (l - 32), emu_lag.flag ? 0x96 : 0x99);
}

// Status icons: 15 rows, each one or two runs of columns (first, last);
// an empty second run has first > last.
struct IconRow { int8_t a0, a1, b0, b1; };
static const IconRow record_icon[15] = {
  {5, 8, 1, 0}, {3, 10, 1, 0}, {2, 11, 1, 0}, {1, 12, 1, 0}, {1, 12, 1, 0},
  {0, 13, 1, 0}, {0, 13, 1, 0}, {0, 13, 1, 0}, {0, 13, 1, 0}, {0, 13, 1, 0},
  {1, 12, 1, 0}, {1, 12, 1, 0}, {2, 11, 1, 0}, {3, 10, 1, 0}, {5, 8, 1, 0},
};
static const IconRow play_icon[15] = {
  {0, 0, 1, 0}, {0, 1, 1, 0}, {0, 2, 1, 0}, {0, 3, 1, 0}, {0, 4, 1, 0},
  {0, 5, 1, 0}, {0, 6, 1, 0}, {0, 7, 1, 0}, {0, 6, 1, 0}, {0, 5, 1, 0},
  {0, 4, 1, 0}, {0, 3, 1, 0}, {0, 2, 1, 0}, {0, 1, 1, 0}, {0, 0, 1, 0},
};
static const IconRow pause_icon[15] = {
  {2, 5, 9, 12}, {2, 5, 9, 12}, {2, 5, 9, 12}, {2, 5, 9, 12}, {2, 5, 9, 12},
  {2, 5, 9, 12}, {2, 5, 9, 12}, {2, 5, 9, 12}, {2, 5, 9, 12}, {2, 5, 9, 12},
  {2, 5, 9, 12}, {2, 5, 9, 12}, {2, 5, 9, 12}, {2, 5, 9, 12}, {2, 5, 9, 12},
};

// Does no clipping: the caller must keep all 15 rows and the columns of both runs inside the
// picture.
static void PaintIcon(const IconRow* icon, int top, int left, uint8_t colour) {
  for (int r = 0; r < 15; r++) {
    uint8_t* line = XBuf + 256 * (top + r) + left;
    for (int c = icon[r].a0; c <= icon[r].a1; c++) line[c] = colour;
    for (int c = icon[r].b0; c <= icon[r].b1; c++) line[c] = colour;
  }
}

// The shadow one pixel down and to the left, then the icon in red.
static void DrawIcon(const IconRow* icon, int dx) {
  int l = LastLine();
  // The shadow has to come first, because the icon covers most of it.
  PaintIcon(icon, l - 27, 239 + dx, ColorBlack);
  PaintIcon(icon, l - 28, 240 + dx, ColorRed);
}

static void DrawStatusIcons() {
  if (!video_settings.movie_status_icon || LastLine() < 28) return;
  MovieMode mode = MovieGetMode();
  bool drawn = false;
  if (mode == MovieMode::Recording) {
    DrawIcon(record_icon, 0);
    drawn = true;
  } else if (mode == MovieMode::Playing) {
    DrawIcon(play_icon, 0);
    drawn = true;
  }
  // The pause icon moves 16 columns left when a record or play icon already holds the corner.
  if (emu_frame_control.pause_state & PauseStatePaused) DrawIcon(pause_icon, drawn ? -16 : 0);
}

// All four bounds are inclusive, and nothing is clipped.
static void FillRect(int top, int bottom, int left, int right, uint8_t colour) {
  for (int y = top; y <= bottom; y++)
    for (int x = left; x <= right; x++) XBuf[256 * y + x] = colour;
}

// B and A: a 4 x 4 square without its corner pixels.
static void FillRound(int top, int left, uint8_t colour) {
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      if (!((y == 0 || y == 3) && (x == 0 || x == 3))) XBuf[256 * (top + y) + left + x] = colour;
}

static void DrawInputDisplay() {
  if (video_settings.input_display > 4) video_settings.input_display = 4;
  int pads = video_settings.input_display;
  int l = LastLine();
  // The display reaches up to row l - 9, so a smaller last line would put it above the buffer.
  if (pads <= 0 || !video_sources.display_pads || l < 9) return;
  uint32_t all = video_sources.display_pads();
  for (int p = 0; p < pads; p++) {
    // Each pad has one byte, the first in the lowest: 0x0110 means Up on the first pad and A on
    // the second.
    uint8_t b = uint8_t(all >> (8 * p));
    int dx = 56 * p;
    for (int y = l - 9; y <= l - 1; y++)
      for (int x = 20; x <= 53; x++) XBuf[256 * y + x + dx] = Shade(XBuf[256 * y + x + dx]);
    auto on = [b](int bit) { return (b >> bit) & 1 ? ColorRed : ColorGrey; };
    FillRect(l - 6, l - 4, 23 + dx, 25 + dx, ColorGrey);   // pad centre
    FillRect(l - 9, l - 7, 23 + dx, 25 + dx, on(4));       // Up
    FillRect(l - 3, l - 1, 23 + dx, 25 + dx, on(5));       // Down
    FillRect(l - 6, l - 4, 20 + dx, 22 + dx, on(6));       // Left
    FillRect(l - 6, l - 4, 26 + dx, 28 + dx, on(7));       // Right
    FillRect(l - 4, l - 3, 31 + dx, 34 + dx, on(2));       // Select
    FillRect(l - 4, l - 3, 37 + dx, 40 + dx, on(3));       // Start
    FillRound(l - 5, 44 + dx, on(1));                      // B
    FillRound(l - 5, 50 + dx, on(0));                      // A
  }
}

static void SnapshotStep() {
  int n = VideoSaveSnapshot();
  if (n > 0) {
    size_t slash = video_private.snapshot_written.find_last_of('/');
    std::string base = slash == std::string::npos ? video_private.snapshot_written
                                                  : video_private.snapshot_written.substr(slash + 1);
    // VideoSaveSnapshot returns the number plus one, hence n - 1. The message is set after the
    // picture is saved, so it appears on screen this frame but not in the snapshot.
    VideoShowMessage("Screen snapshot %d saved as %s.", n - 1, base.c_str());
    EmuPrintf("Screen snapshot %d saved as %s.\n", n - 1, video_private.snapshot_written.c_str());
  } else {
    VideoShowMessage("Error saving screen snapshot.");
  }
  // Cleared after a failure too, so a failed save is not repeated every frame.
  video_state.snapshot_requested = false;
}

// The recording and the snapshot see the picture, a movie message and the
// script overlay; the other overlays are drawn after them.
void VideoFinishFrame() {
  if (!XBuf) return;
  bool paused = emu_frame_control.pause_state & PauseStatePaused;
  if (game_info && game_info->type == GameType::Nsf) {
    if (video_sources.nsf_draw) video_sources.nsf_draw();
    if (video_state.snapshot_requested) SnapshotStep();
  } else {
    // Must precede every overlay to keep the copy clean. During a pause the copy from the last
    // running frame is kept.
    if (!paused) memcpy(XBackBuf, XBuf, VideoPictureSize);
    DrawMessage(true);
    if (video_sources.script_gui) video_sources.script_gui(XBuf);
    if (!paused) HostRecordVideoFrame();
    if (video_state.snapshot_requested) SnapshotStep();
    DrawSlotBar();
    DrawMovieCounter();
    DrawLagCounter();
    DrawStatusIcons();
  }
  DrawMessage(false);
  if (host_input_aids && video_sources.input_draw) video_sources.input_draw(XBuf);
  DrawInputDisplay();
}

// ---- Snapshots ------------------------------------------------------------

static bool FileExists(const std::string& name) {
  // A file that exists but cannot be opened for reading counts as absent.
  FILE* fp = fopen(name.c_str(), "rb");
  if (!fp) return false;
  fclose(fp);
  return true;
}

// Carries the arguments through the untyped context pointer of EmuReplaceFile. The work buffer is
// borrowed; VideoSaveSnapshot allocates and frees it.
struct SnapshotPicture {
  int first, lines;
  uint8_t* work;
};

static bool WriteSnapshotPng(FILE* fp, void* context) {
  const SnapshotPicture* picture = static_cast<const SnapshotPicture*>(context);
  return PngWritePicture(fp, picture->first, picture->lines, picture->work);
}

// Written under a temporary name and renamed when complete, so a failed
// write leaves no partial snapshot behind.
static bool WriteSnapshotFile(const std::string& name, int first, int lines, uint8_t* work) {
  SnapshotPicture picture{first, lines, work};
  return EmuReplaceFile(name.c_str(), WriteSnapshotPng, &picture);
}

// Returns the snapshot number plus one, so that 0 can mean failure even though numbering may start
// at 0.
int VideoSaveSnapshot() {
  int first = emu_settings.first_line, last = emu_settings.last_line;
  if (!XBuf || first < 0 || last > 239 || last < first) return 0;
  int lines = last - first + 1;
  uint8_t* work = static_cast<uint8_t*>(malloc(PngWorkSizeFor(lines)));
  if (!work) {
    EmuPrintError("Error allocating memory!");
    return 0;
  }
  int n = video_state.snapshot_number;
  std::string name = EmuMakeFileName(FileKind::Snapshot, n, "png");
  // Searches upwards from the last number used: starting at 0 with files 0 and 1 present, it picks
  // 2 and a successful save returns 3. An empty name or reaching 99999 ends the search and fails
  // the save.
  while (n < 99999 && !name.empty() && FileExists(name)) {
    n++;
    name = EmuMakeFileName(FileKind::Snapshot, n, "png");
  }
  video_state.snapshot_number = n;
  bool ok = n < 99999 && !name.empty() && WriteSnapshotFile(name, first, lines, work);
  free(work);
  // Set only on success; SnapshotStep takes the name it reports from here.
  if (ok) video_private.snapshot_written = name;
  return ok ? n + 1 : 0;
}
