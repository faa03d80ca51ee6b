/*
 * Turns a frame of one-byte colour indices, 256 to a row, into 32-bit pixels and works out where
 * the picture sits in a window or on a full screen. The mode checks work on a copy of the mode and
 * return it with offsets, messages and an error. Conversion crops the frame, looks up colours and
 * scales; the lookup comes before or after the scaler depending on which scaler runs. The
 * conversion keeps its working buffers in function statics, so two conversions must not run at the
 * same time. The placement functions only calculate and keep no state.
 */
#include "host/picture.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include "host/scalers.h"

const char* const kScalerNames[ScalerCount] = {"<none>", "hq2x", "Scale2x", "hq3x", "Scale3x"};

// A value outside the four scalers, ScalerNone included, gives 1, so callers can multiply by the
// result without testing it first.
int ScalerFactor(int scaler) {
  if (scaler == ScalerHq2x || scaler == ScalerScale2x) return 2;
  if (scaler == ScalerHq3x || scaler == ScalerScale3x) return 3;
  return 1;
}

const DisplayMode kModeTable[kModeCount] = {
    {"Custom", 320, 240, 8, 0, 1, 1, 0},
    {"320x240 Full Screen", 320, 240, 8, 0, 1, 1, 0},
    {"512x384 Centered", 512, 384, 8, 0, 1, 1, 0},
    {"640x480 Centered", 640, 480, 8, 0, 1, 1, 0},
    {"640x480 Scanlines", 640, 480, 8, 0, 1, 1, 0},
    {"640x480 \"4 per 1\"", 640, 480, 8, 0, 1, 1, 0},
    {"640x480 2x,2y", 640, 480, 8, 1, 2, 2, 0},
    {"1024x768 4x,3y", 1024, 768, 8, 1, 4, 3, 0},
    {"1280x1024 5x,4y", 1280, 1024, 8, 1, 5, 4, 0},
    {"1600x1200 6x,5y", 1600, 1200, 8, 1, 6, 5, 0},
    {"800x600 Stretched", 800, 600, 8, 3, 0, 0, 0},
};

namespace {

// Compares the unscaled picture with the mode; factors are the caller's concern. Only one error is
// kept, so a width that is too low hides a height that is too low. Stretching lifts the height
// rule but not the width rule.
void FinalChecks(ModeCheck* c, int W, int L) {
  DisplayMode& m = c->mode;
  // PictureConvert feeds the hq scalers 32-bit colours, so an 8-bit mode is raised to 32 bits for
  // them. The Scale2x and Scale3x choices keep their depth.
  if ((m.special == ScalerHq2x || m.special == ScalerHq3x) && m.bits == 8) m.bits = 32;
  if (m.width < W) c->error = "Horizontal resolution is too low.";
  else if (m.height < L && !(m.flags & ModeFlagStretch))
    c->error = "Vertical resolution must not be less than the total number of drawn scanlines.";
}

// The factors count only while ModeFlagScale is set. For a 256x240 picture, the 1024x768 row with
// factors 4 and 3 gives (1024 - 1024) / 2 = 0 and (768 - 720) / 2 = 24.
void Centre(ModeCheck* c, int W, int L) {
  const DisplayMode& m = c->mode;
  int xf = (m.flags & ModeFlagScale) ? m.x_factor : 1;
  int yf = (m.flags & ModeFlagScale) ? m.y_factor : 1;
  c->x_offset = (m.width - W * xf) / 2;
  c->y_offset = (m.height - L * yf) / 2;
}

}  // namespace

ModeCheck PictureCheckCustomMode(DisplayMode m, int W, int L) {
  ModeCheck c;
  // The caller's scale flag is dropped and worked out again below from the factors and the scaler.
  m.flags &= ~ModeFlagScale;
  c.mode = m;
  DisplayMode& mm = c.mode;
  // A stretched mode skips the factor range checks and leaves through Centre at the end.
  if (mm.flags & ModeFlagStretch) {
    mm.flags |= ModeFlagScale;
  } else if (!(mm.x_factor == 1 && mm.y_factor == 1 && mm.special == 0)) {
    int s = ScalerFactor(mm.special);
    if (mm.special) {
      // The factors can't be smaller than what the scaler itself produces. With hq2x, factors 1
      // and 3 become 2 and 3, and the flag is set because 3 differs from 2; factors 2 and 2 need
      // no further scaling, so the flag stays clear.
      mm.x_factor = std::max(mm.x_factor, s);
      mm.y_factor = std::max(mm.y_factor, s);
      if (mm.x_factor != s || mm.y_factor != s) mm.flags |= ModeFlagScale;
    } else {
      mm.flags |= ModeFlagScale;
    }
    // Without a special scaler a factor that doesn't fit falls back to 1 and the mode goes on: 256
    // x 3 = 768 is too wide for 640. With one, the factor can't go below the scaler's own, so the
    // check ends in an error.
    if (mm.width < W * mm.x_factor) {
      if (mm.special) {
        c.error = "Scaled width is out of range.";
        return c;
      }
      c.messages.push_back("Scaled width is out of range.  Reverting to no horizontal scaling.");
      mm.x_factor = 1;
    }
    if (mm.height < L * mm.y_factor) {
      if (mm.special) {
        c.error = "Scaled height is out of range.";
        return c;
      }
      c.messages.push_back("Scaled height is out of range.  Reverting to no vertical scaling.");
      mm.y_factor = 1;
    }
    int xf = mm.x_factor, yf = mm.y_factor;
    // Centre can't be used here, because it ignores the factors when the flag is clear, as it is
    // when the scaler alone reaches them. For hq2x at 640 wide and a 256 picture the offset must
    // be (640 - 512) / 2 = 64, not 192.
    c.x_offset = (mm.width - W * xf) / 2;
    c.y_offset = (mm.height - L * yf) / 2;
    FinalChecks(&c, W, L);
    return c;
  }
  Centre(&c, W, L);
  FinalChecks(&c, W, L);
  return c;
}

// Flags and factors are taken as the row gives them; only the bit depth can change, in
// FinalChecks.
ModeCheck PictureCheckMode(const DisplayMode& m, int W, int L) {
  ModeCheck c;
  c.mode = m;
  Centre(&c, W, L);
  FinalChecks(&c, W, L);
  return c;
}

// Reads four bytes per entry and ignores the fourth, so p must hold 256 entries. Alpha is always
// full: bytes 12, 34, 56 in hex become 0xFF123456.
void PictureBuildLookup(const uint8_t* p, uint32_t lut[256]) {
  for (int i = 0; i < 256; i++)
    lut[i] = 0xFF000000u | uint32_t(p[i * 4]) << 16 | uint32_t(p[i * 4 + 1]) << 8 | p[i * 4 + 2];
}

// A frame with per-pixel emphasis: the colours first, then the scaler.
static void ConvertWithEmphasis(const uint8_t* xbuf, const PictureGeometry& g, const uint32_t lut[256],
                                const uint8_t* emphasis, const EmphasisLookup& elut,
                                std::vector<uint32_t>* out) {
  // Equal indices can have different colours here, so scaling the indices first, as PictureConvert
  // does for Scale2x and Scale3x, would lose the emphasis. The output must already have its final
  // size.
  int W = g.Width(), L = g.Lines(), x0 = g.FirstColumn();
  int s = ScalerFactor(g.scaler);
  static std::vector<uint32_t> src;
  src.resize(size_t(W) * L);
  for (int y = 0; y < L; y++) {
    const size_t at = size_t(g.first_line + y) * 256 + size_t(x0);
    for (int x = 0; x < W; x++)
      src[size_t(y) * W + x] = PicturePixel(xbuf[at + x], emphasis[at + x], lut, elut);
  }
  if (s == 1) std::copy(src.begin(), src.end(), out->begin());
  else if (g.scaler == ScalerScale2x) Scale2x(src.data(), W, L, out->data());
  else if (g.scaler == ScalerScale3x) Scale3x(src.data(), W, L, out->data());
  else if (s == 2) Hq2x(src.data(), W, L, out->data());
  else Hq3x(src.data(), W, L, out->data());
}

void PictureConvert(const uint8_t* xbuf, const PictureGeometry& g, const uint32_t lut[256],
                    std::vector<uint32_t>* out, int* out_w, int* out_h, const uint8_t* emphasis,
                    const EmphasisLookup* elut) {
  int W = g.Width(), L = g.Lines(), x0 = g.FirstColumn();
  int s = ScalerFactor(g.scaler);
  *out_w = W * s;
  *out_h = L * s;
  out->resize(size_t(*out_w) * size_t(*out_h));
  // Both the plane and its table are needed; if either is null, the plain lookup is used.
  if (emphasis && elut) {
    ConvertWithEmphasis(xbuf, g, lut, emphasis, *elut, out);
    return;
  }
  if (g.scaler == ScalerNone) {
    for (int y = 0; y < L; y++) {
      const uint8_t* row = xbuf + (g.first_line + y) * 256 + x0;
      uint32_t* o = out->data() + size_t(y) * W;
      for (int x = 0; x < W; x++) o[x] = lut[row[x]];
    }
    return;
  }
  // These scalers run on the indices and the lookup follows, which relies on their copying source
  // bytes and never blending them.
  if (g.scaler == ScalerScale2x || g.scaler == ScalerScale3x) {
    // Kept between frames: the picture path allocates nothing once warm.
    static std::vector<uint8_t> src, scaled;
    src.resize(size_t(W) * L);
    scaled.resize(out->size());
    for (int y = 0; y < L; y++)
      std::copy_n(xbuf + (g.first_line + y) * 256 + x0, W, src.data() + size_t(y) * W);
    if (s == 2) Scale2x(src.data(), W, L, scaled.data());
    else Scale3x(src.data(), W, L, scaled.data());
    for (size_t i = 0; i < scaled.size(); i++) (*out)[i] = lut[scaled[i]];
    return;
  }
  // The hq scalers take colours, not indices, so the lookup comes first.
  static std::vector<uint32_t> src;
  src.resize(size_t(W) * L);
  for (int y = 0; y < L; y++)
    for (int x = 0; x < W; x++) src[size_t(y) * W + x] = lut[xbuf[(g.first_line + y) * 256 + x0 + x]];
  if (s == 2) Hq2x(src.data(), W, L, out->data());
  else Hq3x(src.data(), W, L, out->data());
}

void PictureWindowClientSize(const PictureGeometry& g, double mx, double my, int* w, int* h) {
  *w = int(g.Width() * mx);
  *h = int(g.Lines() * my);
}

Rect PictureTargetRect(int aw, int ah, const PictureGeometry& g, bool force_aspect, bool integral, double asw,
                       double ash) {
  int W = g.Width(), L = g.Lines();
  if (!force_aspect && !integral) return {0, 0, aw, ah};
  // An aspect value of zero or less counts as 1.
  double pw = W * (force_aspect && asw > 0 ? asw : 1.0);
  double ph = L * (force_aspect && ash > 0 ? ash : 1.0);
  double fx = aw / pw, fy = ah / ph;
  if (force_aspect) fx = fy = std::min(fx, fy);
  // Integral: one whole factor for both axes, the largest that fits.
  if (integral) fx = fy = std::max(1.0, std::floor(std::min(fx, fy)));
  int w = int(pw * fx), h = int(ph * fy);
  return {(aw - w) / 2, (ah - h) / 2, w, h};
}

Rect PictureFullScreenRect(int aw, int ah, const DisplayMode& m, const PictureGeometry& g, bool integral) {
  int W = g.Width(), L = g.Lines();
  // Guards the divisions below; a mode without a size fills the whole area.
  if (m.width <= 0 || m.height <= 0) return {0, 0, aw, ah};
  // The mode's screen, fitted into the real one keeping its shape.
  double fit = std::min(double(aw) / m.width, double(ah) / m.height);
  double ox = (aw - m.width * fit) / 2, oy = (ah - m.height * fit) / 2;
  double x, y, w, h;
  if (m.flags & ModeFlagStretch) {
    x = 0, y = 0, w = m.width, h = m.height;
  } else if (m.flags & ModeFlagScale) {
    w = W * m.x_factor, h = L * m.y_factor;
    x = (m.width - w) / 2, y = (m.height - h) / 2;
  } else {
    w = W, h = L;
    x = (m.width - W) / 2, y = (m.height - L) / 2;
  }
  // A 1920x1080 screen showing 640x480 has a fit of 2.25 and a left margin of 240. A 256x240
  // picture with factors 2 and 2 is 512x480 at 64, 0 in the mode, so it lands at 384, 0 with size
  // 1152x1080. With integral the factor is 4, giving 1024x960 at 448, 60.
  Rect r{int(ox + x * fit), int(oy + y * fit), int(w * fit), int(h * fit)};
  if (!integral) return r;
  // The largest whole factor that fits the mode's picture area, centred in it.
  int k = std::max(1, std::min(r.w / W, r.h / L));
  return {r.x + (r.w - W * k) / 2, r.y + (r.h - L * k) / 2, W * k, L * k};
}

// A scale of 1 is returned without a test, even if it doesn't fit. For 256x240 with 60 extra lines
// on 1024x768, 3x needs 780 lines, so the answer is 2.
int PictureFirstStartScale(const PictureGeometry& g, int screen_w, int screen_h, int extra_w, int extra_h) {
  for (int scale = 3; scale > 1; scale--)
    if (g.Width() * scale + extra_w <= screen_w && g.Lines() * scale + extra_h <= screen_h) return scale;
  return 1;
}

bool PictureRendererIsSoftware(const char* renderer) {
  if (!renderer) return false;
  static const char* const kSoftware[] = {"llvmpipe", "softpipe",    "swrast",     "software rasterizer",
                                          "lavapipe", "swiftshader", "gdi generic"};
  // The names are searched for anywhere in the lower-cased string, so entries in kSoftware must be
  // lower case to match.
  std::string lower(renderer);
  // The cast matters because tolower is undefined for negative char values.
  for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
  for (const char* name : kSoftware)
    if (lower.find(name) != std::string::npos) return true;
  return false;
}
