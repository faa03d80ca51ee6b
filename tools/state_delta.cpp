// Backward state deltas (see state_delta.h).
//
// Layout: the older state's size, the newer state's size and the older
// state's hash (32 bits each, little-endian), then operations up to the end:
// a count of unchanged bytes to skip and a count of changed bytes, both
// LEB128, followed by that many bytes (older XOR newer; past the end of the
// newer state, the older bytes themselves). Bytes after the last operation
// are unchanged.
#include "tools/state_delta.h"
#include <cstring>

namespace {

// A run of changed bytes goes on over unchanged stretches shorter than a
// word: an operation costs two counts, so short gaps are cheaper inside it.
enum : size_t { kWord = 8, kMaxCount = 5 };

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

inline void Store64(uint8_t* p, uint64_t v) { memcpy(p, &v, sizeof v); }

inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint8_t* PutCount(uint8_t* p, size_t v) {
  while (v >= 0x80) {
    *p++ = uint8_t(v | 0x80);
    v >>= 7;
  }
  *p++ = uint8_t(v);
  return p;
}

// False when the count runs past the end or past 32 bits.
inline bool GetCount(const uint8_t* data, size_t size, size_t* pos, size_t* value) {
  size_t v = 0;
  for (size_t i = 0; i < kMaxCount; i++) {
    if (*pos >= size) return false;
    uint8_t b = data[(*pos)++];
    v |= size_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) {
      if (v > 0xFFFFFFFFu) return false;
      *value = v;
      return true;
    }
  }
  return false;
}

// XORs n bytes of a and b into out, a word at a time.
inline void XorBytes(const uint8_t* a, const uint8_t* b, size_t n, uint8_t* out) {
  size_t i = 0;
  for (; i + kWord <= n; i += kWord) Store64(out + i, Load64(a + i) ^ Load64(b + i));
  for (; i < n; i++) out[i] = a[i] ^ b[i];
}

}  // namespace

uint32_t StateDeltaHash(const uint8_t* data, size_t size) {
  // Four independent lanes keep the multiplier busy; each step is a
  // bijection of the lane, so a change in one word always changes it.
  const uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
  size_t i = 0;
  for (; i + 4 * kWord <= size; i += 4 * kWord)
    for (int k = 0; k < 4; k++) h[k] = (h[k] ^ Load64(data + i + k * kWord)) * kMul;
  for (; i < size; i++) h[i & 3] = (h[i & 3] ^ data[i]) * kMul;
  uint64_t x = uint64_t(size);
  for (int k = 0; k < 4; k++) x = (x ^ (h[k] >> 29) ^ h[k]) * kMul;
  x ^= x >> 32;
  return uint32_t(x);
}

size_t StateDeltaBound(size_t older_size) {
  // Every operation but the first starts with at least a word unchanged.
  return STATE_DELTA_HEADER + older_size + (older_size / kWord + 1) * 2 * kMaxCount;
}

size_t StateDeltaEncode(const uint8_t* older, size_t older_size, const uint8_t* newer, size_t newer_size,
                        uint8_t* out) {
  Put32(out, uint32_t(older_size));
  Put32(out + 4, uint32_t(newer_size));
  Put32(out + 8, StateDeltaHash(older, older_size));
  uint8_t* o = out + STATE_DELTA_HEADER;
  size_t common = older_size < newer_size ? older_size : newer_size;
  size_t i = 0;
  while (i < older_size) {
    size_t from = i;
    while (from + kWord <= common && Load64(older + from) == Load64(newer + from)) from += kWord;
    while (from < common && older[from] == newer[from]) from++;
    if (from >= older_size) break;
    // The changed run ends at the next unchanged word, or takes the rest.
    size_t to = from;
    while (to + kWord <= common && Load64(older + to) != Load64(newer + to)) to += kWord;
    if (to + kWord > common) to = older_size;
    o = PutCount(o, from - i);
    o = PutCount(o, to - from);
    size_t xored = (to < common ? to : common) - from;
    XorBytes(older + from, newer + from, xored, o);
    if (from + xored < to) memcpy(o + xored, older + from + xored, to - from - xored);
    o += to - from;
    i = to;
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
  size_t common = older_size < newer_size ? older_size : newer_size;
  if (common > 0) memcpy(out, newer, common);
  if (older_size > common) memset(out + common, 0, older_size - common);
  size_t at = 0;
  size_t p = STATE_DELTA_HEADER;
  while (p < delta_size) {
    size_t skip, n;
    if (!GetCount(delta, delta_size, &p, &skip) || !GetCount(delta, delta_size, &p, &n)) return false;
    if (skip > older_size - at) return false;
    at += skip;
    if (n > older_size - at || n > delta_size - p) return false;
    XorBytes(out + at, delta + p, n, out + at);
    at += n;
    p += n;
  }
  return StateDeltaHash(out, older_size) == Get32(delta + 8);
}
