#pragma once
// The frame buffer, the finishing step with its overlays, and snapshots.
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct PaletteEntry;

enum {
  VideoBlockSize = 65552,     // each buffer's block
  VideoPictureSize = 65536,   // 256 lines of 256 bytes; lines 0-239 are the picture
  VideoMessageFrames = 180,   // presentations a new message lasts
  VideoMessageLength = 85,    // longer messages are cut
};

extern uint8_t* XBuf;        // 256 x 240 palette indices (block of 65552 bytes)
extern uint8_t* XBackBuf;    // the last finished picture, for paused frames
// Per-pixel emphasis (the cycle-exact console): the three emphasis bits of
// each XBuf pixel tagged "some emphasis" (0x40-0x7F), which the picture
// takes instead of the frame's emphasis. Null when the picture has only the
// frame's emphasis (the classic console).
extern uint8_t* XEmphasis;
void VideoUseEmphasisPlane(bool on);
// The colour of picture byte p whose emphasis bits are e (e matters for
// 0x40-0x7F only; every other byte has its ColorPalette entry).
PaletteEntry VideoPixelColour(uint8_t p, uint8_t e);

// The on-screen message, the snapshot request and the movie counter.
struct VideoState {
  char message_text[VideoMessageLength + 1];
  int message_frames;          // presentations left
  bool message_is_movie;       // shown in recordings and snapshots as well
  bool snapshot_requested;
  int snapshot_number;         // first number a snapshot tries
  int last_counter_frame;      // movie frame number last drawn, -1 at start
};
extern VideoState video_state;

// Display switches kept in the configuration by the host.
struct VideoSettings {
  bool frame_display;          // "frame_display": movie frame counter
  bool lag_counter_display;    // "lagCounterDisplay"
  bool movie_status_icon;      // sicon, on by default
  int input_display;           // "input_display": 0, 1, 2 or 4 pads (above 4 becomes 4)
};
extern VideoSettings video_settings;

// What the overlays need from other parts of the core. Each owner fills its
// entries when it starts; a null entry draws nothing (the NSF screen, the
// script overlay and the device cursors are skipped, the slot bar, the
// counter's record count and the input display are not shown).
struct VideoOverlaySources {
  // NSF player: draws the whole NSF screen into XBuf (each NSF frame).
  void (*nsf_draw)();
  // Scripting: runs the drawing callback and composites the overlay onto frame.
  void (*script_gui)(uint8_t* frame);
  // Input: the devices draw their cursors into frame (while host_input_aids).
  void (*input_draw)(uint8_t* frame);
  // Input: buttons of the four pads for the input display, pad p in byte p
  // (bit 0 A, 1 B, 2 Select, 3 Start, 4 Up, 5 Down, 6 Left, 7 Right).
  uint32_t (*display_pads)();
  // Save states: frames the slot bar is still shown (counted down here),
  // the selected slot 0-9 and whether a slot's file exists.
  int* slot_display_frames;
  int (*current_slot)();
  bool (*slot_exists)(int slot);
  // Movies: the record count shown by the frame counter ("%d/%d" while
  // playing, "%d" while recording). Null: the current frame number is shown.
  int (*movie_record_count)();
};
extern VideoOverlaySources video_sources;

bool VideoInitialize();
void VideoShutdown();
void VideoFinishFrame();
void VideoShowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VideoShowMovieMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VideoClearMessage();
void VideoRequestSnapshot();
int VideoSaveSnapshot();
// "Toggle Input Display" and the configuration: 0, 1, 2 or 4 (above 4: 4).
void VideoSetInputDisplay(int pads);

// Renders text into a 256 x 16 area whose first row starts at target (rows
// 256 bytes apart): ink in colour, the glyph boxes shaded and a dimmed halo
// around them. "\n" starts a second line 6 rows lower. When area is given it
// receives the rows and columns (inclusive, relative to target) that may have
// changed; row1 < row0 when nothing was drawn.
struct VideoTextArea {
  int row0, row1, col0, col1;
};
void VideoDrawText(const char* text, uint8_t* target, uint8_t colour, VideoTextArea* area = nullptr);

// The font of VideoDrawText, character codes 32-130.
struct FontGlyph {
  uint8_t width;
  uint8_t rows[5];   // top row first, bit 7 = leftmost pixel
};
extern const FontGlyph video_font[99];

// PNG writing of 256-pixel-wide palette pictures. work must hold
// PngWorkSize(lines) bytes. Returns false when compression or a write fails.
size_t PngWorkSize(int lines);
bool PngWriteIndexed(FILE* fp, const uint8_t* picture, int lines, const PaletteEntry* palette,
                     uint8_t* work);
// The same picture with its emphasis plane (see XEmphasis) as an RGB PNG;
// work must hold PngWorkSizeRgb(lines) bytes.
size_t PngWorkSizeRgb(int lines);
bool PngWriteRgb(FILE* fp, const uint8_t* picture, const uint8_t* emphasis, int lines, uint8_t* work);
// A picture of `lines` lines from XBuf (and XEmphasis when there is one).
size_t PngWorkSizeFor(int lines);
bool PngWritePicture(FILE* fp, int first_line, int lines, uint8_t* work);
