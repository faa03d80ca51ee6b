/*
 * Feeds mono samples to an SDL audio device. The program's side writes into queue_, while SDL
 * calls Callback on its own thread, where Service reads the queue and converts to the device's
 * format; lock_ guards the state both sides share. Service also steers the rate ratio from how
 * full the queue is.
 */
#include "host/sound_output.h"
#include <algorithm>

bool SoundOutput::Start(int rate, int buffer_ms, bool eight_bit) {
  Stop();
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = eight_bit ? AUDIO_U8 : AUDIO_S16SYS;
  want.channels = 1;
  // The device buffer holds about half the wanted latency; the queue the rest.
  int samples = std::max(64, rate * std::max(buffer_ms, 5) / 2000);
  // At 44100 Hz and 50 ms, samples is 1102 and the loop stops at 1024.
  int power = 64;
  while (power * 2 <= samples && power < 8192) power *= 2;
  want.samples = Uint16(power);
  want.callback = Callback;
  want.userdata = this;
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) return false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    rate_ = rate;
    eight_bit_ = eight_bit;
    queue_.Clear();
    control_.Reset();
    queue_.set_rate_ratio(65536);
    device_ = dev;
  }
  // Devices open paused, so the callback starts only after the state above is set.
  SDL_PauseAudioDevice(dev, 0);
  return true;
}

void SoundOutput::Stop() {
  if (!device_) return;
  // Must come before taking lock_: Service takes it too, so closing with it held could wait
  // forever.
  SDL_CloseAudioDevice(device_);   // waits for the callback to finish
  std::lock_guard<std::mutex> guard(lock_);
  device_ = 0;
  queue_.Clear();
}

void SoundOutput::Write(const int16_t* samples, int count) {
  std::lock_guard<std::mutex> guard(lock_);
  queue_.Write(samples, count);
}

void SoundOutput::WriteFastForward(const int16_t* samples, int count) {
  std::lock_guard<std::mutex> guard(lock_);
  // Checked before the write: at 44100 Hz, a block is dropped whole once 1470 samples are queued.
  if (queue_.queued_samples() < uint64_t(rate_) / 30) queue_.Write(samples, count);
}

void SoundOutput::SetSpeed(int speed) {
  std::lock_guard<std::mutex> guard(lock_);
  queue_.set_speed(speed);
}

void SoundOutput::SetMuted(bool muted) {
  std::lock_guard<std::mutex> guard(lock_);
  muted_ = muted;
}

uint64_t SoundOutput::QueuedSamples() {
  std::lock_guard<std::mutex> guard(lock_);
  return queue_.queued_samples();
}

void SoundOutput::Service(uint8_t* stream, int bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  int per_sample = eight_bit_ ? 1 : 2;
  int total = bytes / per_sample;
  // The correction follows an open device's clock (tests call this without one).
  if (device_) queue_.set_rate_ratio(control_.Update(queue_.queued_samples(), total, rate_));
  int done = 0;
  while (done < total) {
    int n = std::min(total - done, int(sizeof scratch_ / sizeof scratch_[0]));
    queue_.Read(scratch_, n, rate_, muted_);
    if (eight_bit_) {
      // Signed to unsigned: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
      for (int i = 0; i < n; i++) stream[done + i] = uint8_t((scratch_[i] >> 8) + 128);
    } else {
      memcpy(stream + size_t(done) * 2, scratch_, size_t(n) * 2);
    }
    done += n;
  }
}

void SoundOutput::Callback(void* self, Uint8* stream, int bytes) {
  static_cast<SoundOutput*>(self)->Service(stream, bytes);
}
