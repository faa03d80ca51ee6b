/*
 * Holds the main loop to a target frame rate and decides which frames are drawn. SetSpeed picks a
 * speed from the step table, and SetRate turns it into desired_rate, which Run divides into
 * ticks_per_second; both must be set before Run can pace. Run waits through the clock's callbacks
 * and keeps last_frame_time between calls. FrameSkip has its own state and shares none with
 * Throttle.
 */
#include "host/throttle.h"
#include <sched.h>
#include <time.h>
#include <chrono>

const int kSpeedSteps[19] = {3,   3,   4,   8,    16,   32,   64,   128,   192,  256,
                             384, 512, 768, 1024, 2048, 4096, 8192, 16384, 16384};

void Throttle::SetRate(uint32_t fps) { desired_rate = ((uint64_t(fps) >> 8) * uint64_t(speed)) >> 8; }

int Throttle::SetSpeed(int step, uint32_t fps) {
  auto find = [&]() {
    // Finds the first step not below speed, from index 2 on: 256 gives 9, so down picks 192 and up
    // picks 384.
    int i = 2;
    while (i < 18 && kSpeedSteps[i] < speed) i++;
    return i;
  };
  switch (step) {
    case SpeedSlowest: speed = kSpeedSteps[0]; break;
    case SpeedNormal: speed = 256; break;
    case SpeedFastest: speed = kSpeedSteps[18]; break;
    case SpeedDown:
      if (speed <= kSpeedSteps[1]) speed = kSpeedSteps[0];
      else speed = kSpeedSteps[find() - 1];
      break;
    case SpeedUp:
      if (speed <= kSpeedSteps[1]) speed = kSpeedSteps[2];
      else speed = kSpeedSteps[find() + 1 > 18 ? 18 : find() + 1];
      break;
    default: break;
  }
  SetRate(fps);
  return (speed * 100) >> 8;
}

bool Throttle::Run(const ThrottleClock& clock) {
  if (desired_rate == 0) return false;
  // Both figures carry a factor of 65536, which cancels: 60 frames a second on the nanosecond
  // clock gives 16666666 ticks.
  uint64_t frame_ticks = ticks_per_second / desired_rate;
  for (;;) {
    uint64_t now = clock.now(clock.context);
    uint64_t elapsed = now - last_frame_time;
    if (now >= last_frame_time && elapsed < frame_ticks) {
      uint64_t wait = ((last_frame_time + frame_ticks - now) * 1000) / (ticks_per_second >> 16);
      if (wait > 100) {
        clock.sleep_ms(clock.context, 100);
        return true;
      }
      clock.sleep_ms(clock.context, int(wait));
      continue;
    }
    if (now < last_frame_time || elapsed >= (ticks_per_second * 4) / desired_rate) {
      last_frame_time = now;   // far behind (or the clock went back): restart it
      return false;
    }
    // Advancing by one frame, not to now, keeps the remaining lateness, so short delays are caught
    // up.
    last_frame_time += frame_ticks;
    return now - last_frame_time >= frame_ticks;
  }
}

namespace {

uint64_t SteadyNanoseconds(void*) {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

void SleepMilliseconds(void*, int ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
  // An interrupted sleep writes the time left into ts, and the loop sleeps on for just that.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) != 0) {
  }
}

}  // namespace

ThrottleClock ThrottleSystemClock() { return ThrottleClock{SteadyNanoseconds, SleepMilliseconds, nullptr}; }

bool FrameSkip::Show(uint64_t now, int limit, uint64_t refresh) {
  // If the clock went back, the unsigned difference wraps to a huge value and the frame is drawn.
  if (limit > 0 && started && skipped < limit && now - last_shown < refresh) {
    skipped++;
    return false;
  }
  skipped = 0;
  last_shown = now;
  started = true;
  return true;
}
