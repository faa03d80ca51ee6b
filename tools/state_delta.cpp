// Backward state deltas (see state_delta.h).
//
// Layout: the older state's size, the newer state's size and the older
// state's hash (32 bits each, little-endian), then runs that together cover
// the older state from its first byte to its last. Each run is a kind byte
// and a LEB128 byte count (never 0); a shifted run then gives its distance
// (LEB128, zigzag), a literal run its bytes.
#include "tools/state_delta.h"
#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum : uint8_t {
  kSame = 0,      // the newer state's bytes at the same place
  kRepeat = 1,    // the byte before, again
  kAbove = 2,     // the older state's bytes one picture row earlier
  kShifted = 3,   // the newer state's bytes at a distance
  kLiteral = 4,   // the bytes themselves
};

enum : size_t {
  kWord = 8,
  kMaxCount = 5,      // bytes of a LEB128 count below 2^32
  kRow = 256,         // bytes of a picture row
  kMinRun = 4,        // shorter runs stay in a literal
  kMinShifted = 8,    // a shifted run also spends bytes on its distance
  kLongSame = 16,     // a same run this long is taken without looking further
  kSearchFrom = 16,   // a literal this long is where the distances are tried,
  kSearchEvery = 32,  // again each time it grows by this much,
  kSearches = 64,     // and at most this many times a delta
  kSkipAfter = 32,    // a literal longer than this is tried at every other byte, and so on
};

// The distances a scrolled picture moves its bytes by, nearest first:
// up to 8 pixels sideways, up to 12 rows up or down (and 3 pixels sideways).
struct Distances {
  std::array<int32_t, 16 + 24 * 7> d{};
  Distances() {
    size_t n = 0;
    for (int32_t x = 1; x <= 8; x++) {
      d[n++] = -x;
      d[n++] = x;
    }
    for (int32_t y = 1; y <= 12; y++)
      for (int32_t sign : {-1, 1})
        for (int32_t x : {0, -1, 1, -2, 2, -3, 3}) d[n++] = sign * y * int32_t(kRow) + x;
  }
};
const Distances kDistances;

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint8_t* PutCount(uint8_t* p, uint64_t v) {
  while (v >= 0x80) {
    *p++ = uint8_t(v | 0x80);
    v >>= 7;
  }
  *p++ = uint8_t(v);
  return p;
}

// False when the count runs past the end or past 32 bits.
inline bool GetCount(const uint8_t* data, size_t size, size_t* pos, size_t* value) {
  uint64_t v = 0;
  for (size_t i = 0; i < kMaxCount; i++) {
    if (*pos >= size) return false;
    uint8_t b = data[(*pos)++];
    v |= uint64_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) {
      if (v > 0xFFFFFFFFu) return false;
      *value = size_t(v);
      return true;
    }
  }
  return false;
}

// The byte index of the lowest set bit of a word of XORed or compared bytes
// in memory order.
inline size_t FirstDiff(uint64_t d) { return size_t(__builtin_ctzll(d)) / 8; }

#if defined(__SSE2__)
inline __m128i Load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The 16 byte comparisons of x and y as bits, 1 where they agree.
inline uint32_t Equal16(const uint8_t* x, __m128i y) {
  return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(Load128(x), y)));
}

// Leading bytes of x that agree with y (kSameBlock: with the block v at
// every place), from k while 16 bytes fit below limit. Stops at the first
// disagreeing byte (*done set) or where fewer than 16 bytes are left.
template <bool kSameBlock>
inline size_t Blocks(const uint8_t* x, const uint8_t* y, __m128i v, size_t k, size_t limit, bool* done) {
  auto other = [&](size_t at) { return kSameBlock ? v : Load128(y + at); };
  if (k + 16 <= limit) {
    uint32_t m = Equal16(x + k, other(k)) ^ 0xFFFF;
    if (m) {
      *done = true;
      return k + size_t(__builtin_ctz(m));
    }
    k += 16;
  }
  // Long runs are the common case: four blocks at a time.
  while (k + 64 <= limit) {
    __m128i a = _mm_cmpeq_epi8(Load128(x + k), other(k));
    __m128i b = _mm_cmpeq_epi8(Load128(x + k + 16), other(k + 16));
    __m128i c = _mm_cmpeq_epi8(Load128(x + k + 32), other(k + 32));
    __m128i d = _mm_cmpeq_epi8(Load128(x + k + 48), other(k + 48));
    if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d))) != 0xFFFF) break;
    k += 64;
  }
  while (k + 16 <= limit) {
    uint32_t m = Equal16(x + k, other(k)) ^ 0xFFFF;
    if (m) {
      *done = true;
      return k + size_t(__builtin_ctz(m));
    }
    k += 16;
  }
  return k;
}
#endif

// How many leading bytes of x and y agree, at most limit.
__attribute__((always_inline)) inline size_t Match(const uint8_t* x, const uint8_t* y, size_t limit) {
  size_t k = 0;
#if defined(__SSE2__)
  bool done = false;
  k = Blocks<false>(x, y, _mm_setzero_si128(), 0, limit, &done);
  if (done) return k;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; k + kWord <= limit; k += kWord)
    if (uint64_t d = Load64(x + k) ^ Load64(y + k)) return k + FirstDiff(d);
#else
  while (k + kWord <= limit && Load64(x + k) == Load64(y + k)) k += kWord;
#endif
  while (k < limit && x[k] == y[k]) k++;
  return k;
}

// How many leading bytes of x are v, at most limit.
__attribute__((always_inline)) inline size_t Repeats(const uint8_t* x, uint8_t v, size_t limit) {
  size_t k = 0;
#if defined(__SSE2__)
  bool done = false;
  k = Blocks<true>(x, nullptr, _mm_set1_epi8(char(v)), 0, limit, &done);
  if (done) return k;
#endif
  uint64_t w = 0x0101010101010101ull * v;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; k + kWord <= limit; k += kWord)
    if (uint64_t d = Load64(x + k) ^ w) return k + FirstDiff(d);
#else
  while (k + kWord <= limit && Load64(x + k) == w) k += kWord;
#endif
  while (k < limit && x[k] == v) k++;
  return k;
}

static_assert(kMinShifted == kWord, "a shifted run is told by one word");

struct Coder {
  const uint8_t* older;
  size_t older_size;
  const uint8_t* newer;
  size_t newer_size;

  // The run of older bytes from i found in the newer state at i + d.
  size_t Shifted(size_t i, int64_t d) const {
    int64_t from = int64_t(i) + d;
    if (from < 0 || uint64_t(from) >= newer_size) return 0;
    size_t limit = std::min(older_size - i, newer_size - size_t(from));
    return Match(older + i, newer + from, limit);
  }
};

}  // namespace

uint32_t StateDeltaHash(const uint8_t* data, size_t size) {
  // Four independent lanes keep the multiplier busy; each step is a
  // bijection of the lane, so a change in one word always changes it.
  const uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                   0x082EFA98EC4E6C89ull};
  size_t i = 0;
  // The lanes in locals, so that they stay in registers.
  uint64_t h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3];
  for (; i + 4 * kWord <= size; i += 4 * kWord) {
    h0 = (h0 ^ Load64(data + i)) * kMul;
    h1 = (h1 ^ Load64(data + i + kWord)) * kMul;
    h2 = (h2 ^ Load64(data + i + 2 * kWord)) * kMul;
    h3 = (h3 ^ Load64(data + i + 3 * kWord)) * kMul;
  }
  h[0] = h0, h[1] = h1, h[2] = h2, h[3] = h3;
  for (; i < size; i++) h[i & 3] = (h[i & 3] ^ data[i]) * kMul;
  uint64_t x = uint64_t(size);
  for (int k = 0; k < 4; k++) x = (x ^ (h[k] >> 29) ^ h[k]) * kMul;
  x ^= x >> 32;
  return uint32_t(x);
}

size_t StateDeltaBound(size_t older_size) {
  // A run other than a literal never takes more bytes than it covers, and
  // a literal spends at most a kind byte and a count on top of its bytes;
  // literals are separated by other runs of at least kMinRun bytes.
  return STATE_DELTA_HEADER + older_size + (older_size / kMinRun + 1) * (1 + kMaxCount);
}

size_t StateDeltaEncode(const uint8_t* older, size_t older_size, const uint8_t* newer, size_t newer_size,
                        uint8_t* out) {
  Put32(out, uint32_t(older_size));
  Put32(out + 4, uint32_t(newer_size));
  Put32(out + 8, StateDeltaHash(older, older_size));
  uint8_t* o = out + STATE_DELTA_HEADER;
  const Coder c{older, older_size, newer, newer_size};
  size_t common = std::min(older_size, newer_size);
  int64_t shift = 0;        // the distance found last
  size_t searches = 0;
  size_t literal = 0;       // where the pending literal starts
  size_t search_at = kSearchFrom;
  size_t i = 0;
  while (i < older_size) {
    // Inside a literal most places start no run at all: four words tell
    // that without measuring any run (the same answer as the search below).
    if (i >= kRow && i + kWord <= older_size && !(i >= search_at && searches < kSearches)) {
      uint32_t here = Load32(older + i);
      bool runs = (i + kMinRun <= common && here == Load32(newer + i)) ||
                  here == 0x01010101u * older[i - 1] || here == Load32(older + i - kRow);
      if (!runs && shift != 0) {
        int64_t from = int64_t(i) + shift;
        runs = from >= 0 && uint64_t(from) + kMinShifted <= newer_size &&
               Load64(older + i) == Load64(newer + from);
      }
      if (!runs) {
        size_t pending = i - literal;
        i = std::min(older_size, i + 1 + std::min<size_t>(pending / kSkipAfter, kWord - 1));
        continue;
      }
    }
    uint8_t kind = kSame;
    size_t run = i < common ? Match(older + i, newer + i, common - i) : 0;
    if (run < kLongSame) {
      if (i > 0) {
        size_t r = Repeats(older + i, older[i - 1], older_size - i);
        if (r > run) kind = kRepeat, run = r;
      }
      if (i >= kRow) {
        size_t r = Match(older + i, older + i - kRow, older_size - i);
        if (r > run) kind = kAbove, run = r;
      }
      if (shift != 0) {
        size_t r = c.Shifted(i, shift);
        if (r >= kMinShifted && r > run) kind = kShifted, run = r;
      }
      // Short literals are sprites and counters; a long one may be a
      // picture that moved.
      if (run < kMinRun && i >= search_at && searches < kSearches) {
        searches++;
        search_at = i + kSearchEvery;
        for (int32_t d : kDistances.d) {
          size_t r = d == shift ? 0 : c.Shifted(i, d);
          if (r >= kMinShifted) {
            shift = d;
            kind = kShifted;
            run = r;
            break;
          }
        }
      }
    }
    if (run < kMinRun) {
      // The byte stays in the literal; the longer the literal, the fewer
      // places are tried, so that bytes with nothing alike cost little.
      size_t pending = i - literal;
      i = std::min(older_size, i + 1 + std::min<size_t>(pending / kSkipAfter, kWord - 1));
      continue;
    }
    if (i > literal) {
      *o++ = kLiteral;
      o = PutCount(o, i - literal);
      memcpy(o, older + literal, i - literal);
      o += i - literal;
    }
    *o++ = kind;
    o = PutCount(o, run);
    if (kind == kShifted) o = PutCount(o, (uint64_t(shift) << 1) ^ uint64_t(shift >> 63));
    i += run;
    literal = i;
    search_at = i + kSearchFrom;
  }
  if (older_size > literal) {
    *o++ = kLiteral;
    o = PutCount(o, older_size - literal);
    memcpy(o, older + literal, older_size - literal);
    o += older_size - literal;
  }
  return size_t(o - out);
}

bool StateDeltaApply(const uint8_t* newer, size_t newer_size, const uint8_t* delta, size_t delta_size,
                     std::vector<uint8_t>* older) {
  if (delta_size < STATE_DELTA_HEADER) return false;
  size_t older_size = Get32(delta);
  if (Get32(delta + 4) != newer_size || older_size > STATE_DELTA_MAX_STATE) return false;
  older->resize(older_size);
  uint8_t* out = older->data();
  size_t at = 0;
  size_t p = STATE_DELTA_HEADER;
  while (p < delta_size) {
    uint8_t kind = delta[p++];
    size_t n;
    if (!GetCount(delta, delta_size, &p, &n) || n == 0 || n > older_size - at) return false;
    switch (kind) {
      case kSame:
        if (n > newer_size || at > newer_size - n) return false;
        memcpy(out + at, newer + at, n);
        break;
      case kRepeat:
        if (at == 0) return false;
        memset(out + at, out[at - 1], n);
        break;
      case kAbove:
        if (at < kRow) return false;
        // Row by row, so that no copy overlaps its source.
        for (size_t k = 0; k < n; k += kRow)
          memcpy(out + at + k, out + at + k - kRow, std::min<size_t>(kRow, n - k));
        break;
      case kShifted: {
        size_t zigzag;
        if (!GetCount(delta, delta_size, &p, &zigzag)) return false;
        int64_t from = int64_t(at) + ((zigzag & 1) ? -int64_t(zigzag >> 1) - 1 : int64_t(zigzag >> 1));
        if (from < 0 || n > newer_size || uint64_t(from) > newer_size - n) return false;
        memcpy(out + at, newer + from, n);
        break;
      }
      case kLiteral:
        if (n > delta_size - p) return false;
        memcpy(out + at, delta + p, n);
        p += n;
        break;
      default:
        return false;
    }
    at += n;
  }
  return at == older_size && StateDeltaHash(out, older_size) == Get32(delta + 8);
}
