#pragma once
// Rewind: a ring of per-frame states kept in the background (after every
// emulated frame, through emu_plugins.rewind_frame), so that the game can be
// played backwards frame by frame. Its depth is a number of frames and its
// memory a limit; when either is reached the oldest state goes.
//
// The newest state is held whole; each older one is a backward delta
// (tools/state_delta.h) against the state after it, so keeping a frame is
// one save and one pass over two states, and a step back applies one delta.
// The deltas sit one after another in a circular arena that grows up to the
// memory limit; nothing is allocated per frame once the arena has grown.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct RewindEntry {
  size_t offset;                // of the delta in the arena
  size_t size;                  // its bytes
  uint32_t movie_frame;         // the movie's frame counter at that state
};

struct RewindRing {
  bool enabled = false;
  uint32_t depth_frames = 3600;          // 60 seconds at 60 frames a second
  size_t memory_limit = size_t(64) << 20;
  std::vector<uint8_t> newest;           // the latest state (no movie sections)
  uint32_t newest_movie_frame = 0;
  std::vector<RewindEntry> entries;      // the deltas, ring storage, depth_frames - 1 long
  uint32_t head = 0;                     // where the next delta goes
  uint32_t count = 0;                    // states held: the newest and the deltas
  std::unique_ptr<uint8_t[]> arena;
  size_t arena_size = 0;
  size_t delta_bytes = 0;                // bytes of the arena the deltas use
  size_t bytes = 0;                      // memory held: the arena and the state buffers
  std::vector<uint8_t> work;             // the state being saved or rebuilt
  std::vector<uint8_t> coded;            // the delta being made
  bool rewound = false;                  // a step back happened since the last frame
  uint32_t frames_rewound = 0;           // in the current rewind
  const void* game = nullptr;            // the game the states belong to
  uint8_t game_md5[16] = {};
};
extern RewindRing rewind_ring;

// Switches the ring on or off (off frees its memory). Changing the depth or
// the limit while on starts an empty ring.
void RewindEnable(bool on);
void RewindConfigure(uint32_t depth_frames, size_t memory_limit);
void RewindClear();
// After each frame (installed while enabled).
void RewindFrameStep();
// One frame back: loads the state before the newest one. False when the
// ring holds no earlier state, or when that state cannot be rebuilt (it and
// the older ones are then dropped). The movie's frame counter goes back too.
bool RewindStepBack();
// The rewind is over (its key released): a movie recording is cut at the
// frame reached and counts a rerecord, as a read+write state load does. The
// host calls it before it emulates the next frame.
void RewindFinish();
uint32_t RewindAvailable();   // frames that can be rewound
