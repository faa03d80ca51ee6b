// Backward state deltas. Byte 0 picks the direction, bytes 1-2 (little-
// endian) split the rest in two. Reading: the first part is the newer state
// and the second a delta; one that applies must code back to a delta that
// rebuilds the same bytes. Coding: the parts are the older and the newer
// state; the delta must fit its bound and rebuild the older state exactly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "tools/state_delta.h"

static void RoundTrip(const uint8_t* older, size_t older_size, const uint8_t* newer, size_t newer_size) {
  std::vector<uint8_t> delta(StateDeltaBound(older_size));
  size_t n = StateDeltaEncode(older, older_size, newer, newer_size, delta.data());
  if (n > delta.size()) abort();
  std::vector<uint8_t> rebuilt;
  if (!StateDeltaApply(newer, newer_size, delta.data(), n, &rebuilt)) abort();
  if (rebuilt.size() != older_size || (older_size > 0 && memcmp(rebuilt.data(), older, older_size) != 0))
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t* body = data + 3;
  size_t n = size - 3;
  size_t split = size_t(data[1] | data[2] << 8);
  if (split > n) split = n;
  if (data[0] & 1) {
    RoundTrip(body, split, body + split, n - split);
    return 0;
  }
  std::vector<uint8_t> older;
  if (StateDeltaApply(body, split, body + split, n - split, &older))
    RoundTrip(older.data(), older.size(), body, split);
  return 0;
}
