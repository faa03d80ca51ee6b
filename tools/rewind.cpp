// The rewind ring (see rewind.h).
#include "tools/rewind.h"
#include <cstring>
#include "core/emu.h"
#include "core/state/movie.h"
#include "core/state/state.h"

RewindRing rewind_ring;

// zlib's fastest level: consecutive frames differ little and pack well.
static const int kRewindLevel = 1;

void RewindClear() {
  RewindRing& r = rewind_ring;
  std::vector<RewindEntry>().swap(r.entries);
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

static uint32_t Index(uint32_t back) {
  // The slot `back` states before the newest (0: the newest).
  uint32_t n = static_cast<uint32_t>(rewind_ring.entries.size());
  return (rewind_ring.head + n - 1 - back) % n;
}

static void DropOldest() {
  RewindRing& r = rewind_ring;
  RewindEntry& e = r.entries[Index(r.count - 1)];
  r.bytes -= e.state.capacity();
  std::vector<uint8_t>().swap(e.state);
  r.count--;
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
  if (r.entries.size() != r.depth_frames) {
    RewindClear();
    r.entries.resize(r.depth_frames);
  }
  if (r.count == r.depth_frames) DropOldest();
  RewindEntry& e = r.entries[r.head];
  r.bytes -= e.state.capacity();
  state_machine_only = true;
  bool ok = StateSaveToMemory(&e.state, kRewindLevel);
  state_machine_only = false;
  if (e.state.capacity() > e.state.size() + e.state.size() / 8) e.state.shrink_to_fit();
  r.bytes += e.state.capacity();
  if (!ok) {
    r.bytes -= e.state.capacity();
    std::vector<uint8_t>().swap(e.state);
    return;
  }
  e.movie_frame = movie_frame_counter;
  r.head = (r.head + 1) % r.depth_frames;
  r.count++;
  while (r.count > 1 && r.bytes > r.memory_limit) DropOldest();
}

uint32_t RewindAvailable() { return rewind_ring.count > 0 ? rewind_ring.count - 1 : 0; }

bool RewindStepBack() {
  RewindRing& r = rewind_ring;
  if (!r.enabled || r.count < 2 || !game_info || r.game != game_info ||
      memcmp(r.game_md5, game_info->md5, 16) != 0)
    return false;
  const RewindEntry& before = r.entries[Index(1)];
  state_machine_only = true;
  bool ok = StateLoadFromMemory(before.state.data(), before.state.size(), STATE_BACKUP);
  state_machine_only = false;
  if (!ok) return false;
  // The newest state is the one just left.
  RewindEntry& newest = r.entries[Index(0)];
  r.bytes -= newest.state.capacity();
  std::vector<uint8_t>().swap(newest.state);
  r.head = Index(0);
  r.count--;
  r.frames_rewound++;
  // The movie is cut once, when the rewind ends (RewindFinish).
  if (MovieGetMode() == MovieMode::Recording || MovieGetMode() == MovieMode::Playing)
    movie_frame_counter = before.movie_frame;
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
