/*
 * Enlarges a picture two or three times by deciding each output pixel from a source pixel and its
 * neighbours. Every scaler visits the source row by row, gathers the 3 x 3 block through Around
 * and writes a 2 x 2 or 3 x 3 block. The Epx templates only copy existing values, so they suit
 * palette indexes; the hq pair blends colours where HqDiffer sees an edge. dst must not overlap
 * src, because neighbours are read after earlier output is written.
 */
#include "host/scalers.h"
#include <cstdlib>

namespace {

template <typename T>
struct Neighbours {
  T a, b, c, d, e, f, g, h, i;   // the 3 x 3 block around e, row by row
};

// Coordinates past the border are clamped: at x = 0 the left column repeats the middle one, so a
// equals b and d equals e.
template <typename T>
Neighbours<T> Around(const T* src, int w, int h, int x, int y) {
  int xl = x > 0 ? x - 1 : x, xr = x < w - 1 ? x + 1 : x;
  int yu = y > 0 ? y - 1 : y, yd = y < h - 1 ? y + 1 : y;
  const T* up = src + yu * w;
  const T* mid = src + y * w;
  const T* down = src + yd * w;
  return {up[xl], up[x], up[xr], mid[xl], mid[x], mid[xr], down[xl], down[x], down[xr]};
}

// Coarse integer luma and colour differences: y runs from 0 to 191 (765 >> 2), u and v from 64 to
// 191. The thresholds in HqDiffer belong to this scale.
void Yuv(uint32_t p, int* y, int* u, int* v) {
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  *y = (r + g + b) >> 2;
  *u = 128 + ((r - b) >> 2);
  *v = 128 + ((2 * g - r - b) >> 3);
}

// Weighted mix of up to three pixels, weights summing to a power of two.
uint32_t Mix(uint32_t p1, int w1, uint32_t p2, int w2, uint32_t p3, int w3, int shift) {
  uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) {
    // The weights must sum to 1 << shift, or a channel could pass 255 and spill into the next.
    // Weights 2, 1, 1 with shift 2 turn 255, 0, 0 into 127.
    int c = int((p1 >> s) & 0xFF) * w1 + int((p2 >> s) & 0xFF) * w2 + int((p3 >> s) & 0xFF) * w3;
    out |= uint32_t(c >> shift) << s;
  }
  return out | 0xFF000000u;
}

// One output corner of the centre pixel e: n1 and n2 are the two edge
// neighbours next to the corner, n3 the diagonal one.
uint32_t Corner(uint32_t e, uint32_t n1, uint32_t n2, uint32_t n3) {
  bool d1 = HqDiffer(e, n1), d2 = HqDiffer(e, n2), d3 = HqDiffer(e, n3);
  if (d1 && d2) {
    if (!HqDiffer(n1, n2)) {
      // An edge crosses the corner: lean towards the neighbours.
      return d3 ? Mix(e, 2, n1, 1, n2, 1, 2) : Mix(e, 6, n1, 1, n2, 1, 3);
    }
    return Mix(e, 2, n1, 1, n2, 1, 2);
  }
  if (d3 && !d1 && !d2) return Mix(e, 3, n3, 1, n3, 0, 2);
  if (d1 && !d2) return Mix(e, 3, n1, 1, n1, 0, 2);
  if (d2 && !d1) return Mix(e, 3, n2, 1, n2, 0, 2);
  return e | 0xFF000000u;
}

// The middle of an edge (hq3x): n is the edge neighbour, c1 and c2 the
// neighbours along the edge.
uint32_t EdgeMiddle(uint32_t e, uint32_t n, uint32_t c1, uint32_t c2) {
  // The blend needs n to continue into a diagonal that also differs from e; a lone differing n
  // leaves the middle unchanged.
  if (HqDiffer(e, n) && ((!HqDiffer(n, c1) && HqDiffer(e, c1)) || (!HqDiffer(n, c2) && HqDiffer(e, c2))))
    return Mix(e, 7, n, 1, n, 0, 3);
  return e | 0xFF000000u;
}

}  // namespace

bool HqDiffer(uint32_t a, uint32_t b) {
  if ((a & 0xFFFFFF) == (b & 0xFFFFFF)) return false;
  int y1, u1, v1, y2, u2, v2;
  Yuv(a, &y1, &u1, &v1);
  Yuv(b, &y2, &u2, &v2);
  // The comparisons are strict: black and 0x414141 have y 0 and 48 and count as alike, while
  // 0x424242 reaches 49 and differs.
  return abs(y1 - y2) > 48 || abs(u1 - u2) > 7 || abs(v1 - v2) > 6;
}

namespace {

template <typename T>
void Epx2(const T* src, int w, int h, T* dst) {
  int ow = w * 2;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      Neighbours<T> n = Around(src, w, h, x, y);
      T e0 = n.e, e1 = n.e, e2 = n.e, e3 = n.e;
      // Equal opposite neighbours leave the pixel solid. Otherwise a corner takes the colour its
      // two neighbours share: with b = d = 1 and e = f = h = 0 only e0 becomes 1.
      if (n.b != n.h && n.d != n.f) {
        e0 = n.d == n.b ? n.d : n.e;
        e1 = n.b == n.f ? n.f : n.e;
        e2 = n.d == n.h ? n.d : n.e;
        e3 = n.h == n.f ? n.f : n.e;
      }
      T* o = dst + (y * 2) * ow + x * 2;
      o[0] = e0;
      o[1] = e1;
      o[ow] = e2;
      o[ow + 1] = e3;
    }
  }
}

template <typename T>
void Epx3(const T* src, int w, int h, T* dst) {
  int ow = w * 3;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      Neighbours<T> n = Around(src, w, h, x, y);
      T o9[9];
      for (T& v : o9) v = n.e;
      if (n.b != n.h && n.d != n.f) {
        o9[0] = n.d == n.b ? n.d : n.e;
        // A middle pixel is filled only when an adjoining corner matches and the diagonal at the
        // far end differs from e. o9[4] is never replaced.
        o9[1] = (n.d == n.b && n.e != n.c) || (n.b == n.f && n.e != n.a) ? n.b : n.e;
        o9[2] = n.b == n.f ? n.f : n.e;
        o9[3] = (n.d == n.b && n.e != n.g) || (n.d == n.h && n.e != n.a) ? n.d : n.e;
        o9[5] = (n.b == n.f && n.e != n.i) || (n.h == n.f && n.e != n.c) ? n.f : n.e;
        o9[6] = n.d == n.h ? n.d : n.e;
        o9[7] = (n.d == n.h && n.e != n.i) || (n.h == n.f && n.e != n.g) ? n.h : n.e;
        o9[8] = n.h == n.f ? n.f : n.e;
      }
      T* o = dst + (y * 3) * ow + x * 3;
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) o[r * ow + c] = o9[r * 3 + c];
    }
  }
}

}  // namespace

void Scale2x(const uint8_t* src, int w, int h, uint8_t* dst) { Epx2(src, w, h, dst); }
void Scale2x(const uint32_t* src, int w, int h, uint32_t* dst) { Epx2(src, w, h, dst); }
void Scale3x(const uint8_t* src, int w, int h, uint8_t* dst) { Epx3(src, w, h, dst); }
void Scale3x(const uint32_t* src, int w, int h, uint32_t* dst) { Epx3(src, w, h, dst); }

void Hq2x(const uint32_t* src, int w, int h, uint32_t* dst) {
  int ow = w * 2;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      Neighbours<uint32_t> n = Around(src, w, h, x, y);
      uint32_t* o = dst + (y * 2) * ow + x * 2;
      o[0] = Corner(n.e, n.b, n.d, n.a);
      o[1] = Corner(n.e, n.b, n.f, n.c);
      o[ow] = Corner(n.e, n.h, n.d, n.g);
      o[ow + 1] = Corner(n.e, n.h, n.f, n.i);
    }
  }
}

void Hq3x(const uint32_t* src, int w, int h, uint32_t* dst) {
  int ow = w * 3;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      Neighbours<uint32_t> n = Around(src, w, h, x, y);
      uint32_t* o = dst + (y * 3) * ow + x * 3;
      o[0] = Corner(n.e, n.b, n.d, n.a);
      o[1] = EdgeMiddle(n.e, n.b, n.a, n.c);
      o[2] = Corner(n.e, n.b, n.f, n.c);
      o[ow] = EdgeMiddle(n.e, n.d, n.a, n.g);
      // Only the top byte is forced, so the centre is opaque like the pixels from Mix.
      o[ow + 1] = n.e | 0xFF000000u;
      o[ow + 2] = EdgeMiddle(n.e, n.f, n.c, n.i);
      o[2 * ow] = Corner(n.e, n.h, n.d, n.g);
      o[2 * ow + 1] = EdgeMiddle(n.e, n.h, n.g, n.i);
      o[2 * ow + 2] = Corner(n.e, n.h, n.f, n.i);
    }
  }
}
