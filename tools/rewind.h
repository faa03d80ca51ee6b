#pragma once
// Rewind: a ring of per-frame states kept in the background (after every
// emulated frame, through emu_plugins.rewind_frame), so that the game can be
// played backwards frame by frame. Its depth is a number of frames and its
// memory a limit; when either is reached the oldest state goes.
#include <cstddef>
#include <cstdint>
#include <vector>

struct RewindEntry {
  std::vector<uint8_t> state;   // the machine after the frame (no movie sections)
  uint32_t movie_frame;         // the movie's frame counter at that point
};

struct RewindRing {
  bool enabled = false;
  uint32_t depth_frames = 3600;          // 60 seconds at 60 frames a second
  size_t memory_limit = size_t(64) << 20;
  std::vector<RewindEntry> entries;      // ring storage, depth_frames long
  uint32_t head = 0;                     // where the next state goes
  uint32_t count = 0;                    // states held
  size_t bytes = 0;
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
// ring holds no earlier state. The movie's frame counter goes back too.
bool RewindStepBack();
// The rewind is over (its key released): a movie recording is cut at the
// frame reached and counts a rerecord, as a read+write state load does. The
// host calls it before it emulates the next frame.
void RewindFinish();
uint32_t RewindAvailable();   // frames that can be rewound
