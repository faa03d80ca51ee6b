#pragma once
// Picture geometry and conversion: clipped columns, rendered lines, scale
// factors, the full-screen mode table with the custom mode's checks, the
// window size, and the conversion of XBuf through a lookup table and the
// special scalers into 32-bit pixels.
#include <cstdint>
#include <string>
#include <vector>

enum { ScalerNone = 0, ScalerHq2x = 1, ScalerScale2x = 2, ScalerHq3x = 3, ScalerScale3x = 4, ScalerCount = 5 };
extern const char* const kScalerNames[ScalerCount];
int ScalerFactor(int scaler);

struct DisplayMode {
  const char* name;
  int width, height, bits;
  int flags;       // bit 0 scale by the factors, bit 1 stretch to fill
  int x_factor, y_factor;
  int special;     // special scaler (custom mode only)
};
enum { kModeCount = 11, ModeFlagScale = 1, ModeFlagStretch = 2 };
extern const DisplayMode kModeTable[kModeCount];

struct ModeCheck {
  DisplayMode mode;
  int x_offset = 0, y_offset = 0;
  std::vector<std::string> messages;   // reports that do not stop the mode
  std::string error;                   // empty when the mode can be set
};
// Checks and completes the custom mode (row 0) for a picture of W x L.
ModeCheck PictureCheckCustomMode(DisplayMode mode, int picture_width, int lines);
// Offsets and checks of a preset row (1-10).
ModeCheck PictureCheckMode(const DisplayMode& mode, int picture_width, int lines);

// What one frame looks like on the way to the screen.
struct PictureGeometry {
  int first_line = 0, last_line = 239;
  bool clip_sides = false;
  int scaler = ScalerNone;
  int Width() const { return clip_sides ? 240 : 256; }
  int Lines() const { return last_line - first_line + 1; }
  int FirstColumn() const { return clip_sides ? 8 : 0; }
};

// Colour table from ColorPalette-style RGB entries (r, g, b, unused).
void PictureBuildLookup(const uint8_t* palette_rgbx, uint32_t lut[256]);
// The colours of pixels tagged "some emphasis" (0x40-0x7F) by their own
// emphasis bits: rgb[e][colour] (0xAARRGGBB; row 0 unused).
struct EmphasisLookup {
  uint32_t rgb[8][64];
};
// Converts a frame into (W x s) x (L x s) 32-bit pixels (0xAARRGGBB). With
// an emphasis plane (one byte of emphasis bits per XBuf pixel) the pixels
// tagged "some emphasis" take their colour from elut instead of lut.
void PictureConvert(const uint8_t* xbuf, const PictureGeometry& g, const uint32_t lut[256],
                    std::vector<uint32_t>* out, int* out_width, int* out_height,
                    const uint8_t* emphasis = nullptr, const EmphasisLookup* elut = nullptr);
// One picture byte p with emphasis bits e through the two tables.
inline uint32_t PicturePixel(uint8_t p, uint8_t e, const uint32_t lut[256], const EmphasisLookup& elut) {
  return ((p & 0xC0) == 0x40 && (e & 7)) ? elut.rgb[e & 7][p & 0x3F] : lut[p];
}

// Client size of the window: W x multiplier by L x multiplier, truncated.
void PictureWindowClientSize(const PictureGeometry& g, double mul_x, double mul_y, int* w, int* h);

struct Rect {
  int x, y, w, h;
};
// Where the picture goes inside an area: stretched to fill, or kept to its
// pixel aspect (W x aspect_w : L x aspect_h); with integral, one whole
// factor for both axes, the largest that fits.
Rect PictureTargetRect(int area_w, int area_h, const PictureGeometry& g, bool force_aspect, bool integral,
                       double aspect_w, double aspect_h);

// Where the picture goes on a full screen of area_w x area_h showing mode m:
// the mode's screen fitted into the real one keeping its shape, the picture
// laid out in it as the mode says; with integral, one whole factor for both
// axes instead (the largest that fits that area), centred.
Rect PictureFullScreenRect(int area_w, int area_h, const DisplayMode& m, const PictureGeometry& g,
                           bool integral);

// The window scale of a first start (no configuration yet): 3 when a picture
// of W x L at 3x, with extra_w and extra_h around it (menu bar, frame), fits
// the screen's free area, else the largest whole factor that fits, at least 1.
int PictureFirstStartScale(const PictureGeometry& g, int screen_w, int screen_h, int extra_w, int extra_h);

// Whether an OpenGL renderer string (GL_RENDERER) names a renderer that
// draws on the processor (the Mesa llvmpipe, softpipe and swrast drivers and
// their kin, as virtual machines and remote desktops have): such a renderer
// draws the picture at many times the cost of the plain raster path.
bool PictureRendererIsSoftware(const char* renderer);
