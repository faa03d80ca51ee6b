#pragma once
// Backward deltas between two states in memory: how to rebuild an older
// state from the newer one after it. The older state is coded as runs:
// bytes the newer state has at the same place, bytes the newer state has a
// little way off (a scrolled picture), a byte repeated, bytes that repeat
// the picture row above, and the rest as they are. Consecutive frames are
// mostly the first kind, so a delta is small and coding it is about one
// pass over the two states. A delta carries the sizes of both states and a
// hash of the older one, so it is refused on any other base and a damaged
// one is caught before anything uses its result.
#include <cstddef>
#include <cstdint>
#include <vector>

enum : size_t {
  STATE_DELTA_HEADER = 12,                 // older size, newer size, hash of the older state
  STATE_DELTA_MAX_STATE = size_t(1) << 28, // states claimed larger are refused
};

// The most bytes StateDeltaEncode writes for an older state of that size.
size_t StateDeltaBound(size_t older_size);
// Codes older against newer into out (StateDeltaBound(older_size) bytes at
// least) and returns the delta's length. The states may differ in size.
size_t StateDeltaEncode(const uint8_t* older, size_t older_size, const uint8_t* newer, size_t newer_size,
                        uint8_t* out);
// Rebuilds the older state from the newer one and the delta into *older.
// False, with *older unspecified and nothing else touched, when the delta is
// malformed, belongs to another base or does not rebuild the state it was
// made from.
bool StateDeltaApply(const uint8_t* newer, size_t newer_size, const uint8_t* delta, size_t delta_size,
                     std::vector<uint8_t>* older);
// The hash a delta checks its result with.
uint32_t StateDeltaHash(const uint8_t* data, size_t size);
