// The rewind ring (see rewind.h).
#include "tools/rewind.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "core/emu.h"
#include "core/state/movie.h"
#include "core/state/state.h"
#include "tools/state_delta.h"

RewindRing rewind_ring;

// The arena's first size; it grows by half (or to what is asked) from there.
static const size_t kArenaStart = size_t(256) << 10;

static uint32_t Deltas() { return rewind_ring.count > 0 ? rewind_ring.count - 1 : 0; }

// The slot of the delta `back` places before the newest one (0: the newest).
static uint32_t DeltaIndex(uint32_t back) {
  uint32_t n = static_cast<uint32_t>(rewind_ring.entries.size());
  return (rewind_ring.head + n - 1 - back) % n;
}

static void CountBytes() {
  RewindRing& r = rewind_ring;
  r.bytes = r.arena_size + r.newest.capacity() + r.work.capacity() + r.coded.capacity();
}

// What the arena may take of the memory limit next to the state buffers.
static size_t ArenaMax() {
  RewindRing& r = rewind_ring;
  size_t buffers = r.newest.capacity() + r.work.capacity() + r.coded.capacity();
  return r.memory_limit > buffers ? r.memory_limit - buffers : 0;
}

template <typename T>
static void Free(T* v) {
  T().swap(*v);
}

void RewindClear() {
  RewindRing& r = rewind_ring;
  Free(&r.entries);
  Free(&r.newest);
  Free(&r.work);
  Free(&r.coded);
  r.arena.reset();
  r.arena_size = 0;
  r.delta_bytes = 0;
  r.head = r.count = 0;
  r.bytes = 0;
  r.rewound = false;
  r.frames_rewound = 0;
}

void RewindEnable(bool on) {
  RewindClear();
  rewind_ring.enabled = on;
  emu_plugins.rewind_frame = on ? RewindFrameStep : nullptr;
}

void RewindConfigure(uint32_t depth_frames, size_t memory_limit) {
  rewind_ring.depth_frames = depth_frames < 2 ? 2 : depth_frames;
  rewind_ring.memory_limit = memory_limit;
  RewindClear();
}

static void DropOldest() {
  RewindRing& r = rewind_ring;
  r.delta_bytes -= r.entries[DeltaIndex(Deltas() - 1)].size;
  r.count--;
}

// Only the newest state stays.
static void DropDeltas() {
  RewindRing& r = rewind_ring;
  r.count = r.count > 0 ? 1 : 0;
  r.delta_bytes = 0;
  r.head = 0;
}

// Where n bytes fit after the newest delta without reaching the oldest: at
// its end, or back at the start of the arena when the deltas do not wrap.
static bool Place(size_t n, size_t* at) {
  RewindRing& r = rewind_ring;
  if (Deltas() == 0) {
    *at = 0;
    return n <= r.arena_size;
  }
  const RewindEntry& oldest = r.entries[DeltaIndex(Deltas() - 1)];
  const RewindEntry& newest = r.entries[DeltaIndex(0)];
  size_t end = newest.offset + newest.size;
  *at = end;
  if (n == 0) return true;
  if (newest.offset >= oldest.offset) {
    if (end + n <= r.arena_size) return true;
    *at = 0;
    return n <= oldest.offset;
  }
  return end + n <= oldest.offset;
}

// A larger arena with the deltas moved to its start in order. False when
// the limit allows no more or the memory is not there.
static bool Grow(size_t n) {
  RewindRing& r = rewind_ring;
  size_t max = ArenaMax();
  if (r.arena_size >= max) return false;
  size_t want = std::max({r.arena_size + r.arena_size / 2, r.delta_bytes + 2 * n, kArenaStart});
  want = std::min(want, max);
  uint8_t* grown = new (std::nothrow) uint8_t[want];
  if (!grown) return false;
  size_t at = 0;
  for (uint32_t back = Deltas(); back-- > 0;) {
    RewindEntry& e = r.entries[DeltaIndex(back)];
    if (e.size > 0) memcpy(grown + at, r.arena.get() + e.offset, e.size);
    e.offset = at;
    at += e.size;
  }
  r.arena.reset(grown);
  r.arena_size = want;
  return true;
}

// Files the delta in r.coded as the newest; false when even an empty arena
// cannot hold it (the ring then keeps only the newest state).
static bool KeepDelta(size_t n, uint32_t movie_frame) {
  RewindRing& r = rewind_ring;
  if (Deltas() == r.entries.size()) DropOldest();
  size_t at = 0;
  while (!Place(n, &at)) {
    if (Grow(n)) continue;
    if (Deltas() == 0) return false;
    DropOldest();
  }
  if (n > 0) memcpy(r.arena.get() + at, r.coded.data(), n);
  r.entries[r.head] = RewindEntry{at, n, movie_frame};
  r.head = (r.head + 1) % static_cast<uint32_t>(r.entries.size());
  r.delta_bytes += n;
  r.count++;
  return true;
}

void RewindFrameStep() {
  RewindRing& r = rewind_ring;
  // The TAS editor keeps its own states; a new game starts an empty ring.
  if (!r.enabled || !game_info || MovieGetMode() == MovieMode::TasEditor) return;
  if (memcmp(r.game_md5, game_info->md5, 16) != 0 || r.game != game_info) {
    RewindClear();
    memcpy(r.game_md5, game_info->md5, 16);
    r.game = game_info;
  }
  r.rewound = false;   // the host finished the rewind before emulating
  if (r.entries.size() != r.depth_frames - 1) {
    RewindClear();
    r.entries.resize(r.depth_frames - 1);
  }
  state_flags.machine_only = true;
  bool ok = StateSaveToMemory(&r.work, 0);
  state_flags.machine_only = false;
  if (!ok) return;   // the ring stays as it was
  if (r.count == 0) {
    r.count = 1;
  } else {
    size_t bound = StateDeltaBound(r.newest.size());
    if (r.coded.size() < bound) r.coded.resize(bound);
    size_t n =
        StateDeltaEncode(r.newest.data(), r.newest.size(), r.work.data(), r.work.size(), r.coded.data());
    if (!KeepDelta(n, r.newest_movie_frame)) DropDeltas();
  }
  r.newest.swap(r.work);
  r.newest_movie_frame = movie_frame_counter;
  CountBytes();
}

uint32_t RewindAvailable() { return Deltas(); }

bool RewindStepBack() {
  RewindRing& r = rewind_ring;
  if (!r.enabled || r.count < 2 || !game_info || r.game != game_info ||
      memcmp(r.game_md5, game_info->md5, 16) != 0)
    return false;
  uint32_t index = DeltaIndex(0);
  const RewindEntry e = r.entries[index];
  if (e.offset > r.arena_size || e.size > r.arena_size - e.offset ||
      !StateDeltaApply(r.newest.data(), r.newest.size(), r.arena.get() + e.offset, e.size, &r.work)) {
    // This state and the ones before it cannot be rebuilt any more.
    DropDeltas();
    CountBytes();
    return false;
  }
  state_flags.machine_only = true;
  bool ok = StateLoadFromMemory(r.work.data(), r.work.size(), STATE_BACKUP);
  state_flags.machine_only = false;
  if (!ok) return false;
  // The state reached is the newest now.
  r.newest.swap(r.work);
  r.newest_movie_frame = e.movie_frame;
  r.head = index;
  r.delta_bytes -= e.size;
  r.count--;
  r.frames_rewound++;
  CountBytes();
  // The movie is cut once, when the rewind ends (RewindFinish).
  if (MovieGetMode() == MovieMode::Recording || MovieGetMode() == MovieMode::Playing)
    movie_frame_counter = e.movie_frame;
  r.rewound = true;
  return true;
}

void RewindFinish() {
  RewindRing& r = rewind_ring;
  if (!r.rewound) return;
  r.rewound = false;
  r.frames_rewound = 0;
  MovieRewound(movie_frame_counter);
}
