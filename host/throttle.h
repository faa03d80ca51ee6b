#pragma once
// Pacing of the main loop to the console's frame rate times the chosen
// speed (1/256 units), and the speed steps.
#include <cstdint>

extern const int kSpeedSteps[19];

enum { SpeedSlowest = 0, SpeedDown = 1, SpeedNormal = 2, SpeedUp = 3, SpeedFastest = 4 };

struct ThrottleClock {
  uint64_t (*now)(void* context);          // the counter
  void (*sleep_ms)(void* context, int ms);
  void* context;
};

struct Throttle {
  int speed = 256;
  uint64_t desired_rate = 0;         // frames per second x 65536 at this speed
  uint64_t ticks_per_second = 0;     // counter frequency x 65536
  uint64_t last_frame_time = 0;

  // Sets the rate from the console's figure (frames per second x 2^24).
  void SetRate(uint32_t desired_fps);
  // Applies one of the five speed commands; returns the percentage to show.
  int SetSpeed(int step, uint32_t desired_fps);
  // One throttle call: true when the caller should pump messages and call
  // again before the next frame.
  bool Run(const ThrottleClock& clock);
};

// The steady clock in nanoseconds, and a sleep.
ThrottleClock ThrottleSystemClock();
constexpr uint64_t kSystemTicksPerSecond = 1000000000ull << 16;

// Which frames the picture shows while the emulation runs faster than the
// display can use: a frame goes undrawn while one was drawn less than a
// display refresh ago, but never more than limit frames in a row (limit 0
// or below: every frame is drawn).
struct FrameSkip {
  int skipped = 0;          // frames not drawn since the last drawn one
  uint64_t last_shown = 0;  // clock of the last drawn frame
  bool started = false;
  // now and refresh in the same unit (nanoseconds in the program).
  bool Show(uint64_t now, int limit, uint64_t refresh);
};
// A 60 Hz display refresh in nanoseconds.
constexpr uint64_t kDisplayRefreshNs = 1000000000ull / 60;
