#pragma once
// Sound output through an SDL2 audio device. The device's callback thread
// is the service thread: it reads the sample queue under the same mutex the
// emulation thread holds while it writes.
#include <SDL.h>
#include <cstdint>
#include <mutex>
#include "host/sound_queue.h"

class SoundOutput {
 public:
  ~SoundOutput() { Stop(); }
  // Opens the device at rate with about buffer_ms of latency; false (and
  // the output stays off) when no device can be opened.
  bool Start(int rate, int buffer_ms, bool eight_bit);
  void Stop();
  void Write(const int16_t* samples, int count);
  // Fast-forward: a frame's samples are queued only while less than two
  // frames of sound wait, so that the device plays stretches of sound at
  // their own pitch and the queue stays short; the rest is dropped here
  // (recordings take the emulated samples before this).
  void WriteFastForward(const int16_t* samples, int count);
  void SetSpeed(int speed);
  void SetMuted(bool muted);
  bool running() const { return device_ != 0; }
  int rate() const { return rate_; }
  uint64_t QueuedSamples();
  // Exposed for tests: one pass of the service thread over a buffer.
  void Service(uint8_t* stream, int bytes);

 private:
  static void Callback(void* self, Uint8* stream, int bytes);
  std::mutex lock_;
  SoundQueue queue_;
  SoundClockControl control_;
  SDL_AudioDeviceID device_ = 0;
  int rate_ = 44100;
  bool eight_bit_ = false;
  bool muted_ = false;
  int16_t scratch_[8192];
};
