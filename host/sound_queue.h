#pragma once
// The queue between the emulation thread, which appends each frame's
// samples, and the sound device's service thread, which reads them. The
// reader stretches time: it plays faster while more than three frames of
// sound are waiting and follows the emulation speed. Not locked itself: the
// sound output holds one mutex around every call.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class SoundQueue {
 public:
  enum { kBlockBytes = 1024, kBlockSamples = kBlockBytes / 2, kFreeBlockAge = 60 };

  void Write(const int16_t* samples, int count);
  // Fills out[0..count) at rate samples per second; returns how many came
  // from the queue (the rest is silence). Muted output is all silence, yet
  // the queue is consumed as usual.
  int Read(int16_t* out, int count, int rate, bool muted);
  void Clear();

  void set_speed(int speed) { speed_ = speed; }
  // The device-clock correction: the reader's step is multiplied by
  // ratio / 65536 (65536, the default, follows the emulation speed exactly).
  void set_rate_ratio(uint32_t ratio) { ratio_ = ratio; }
  int speed() const { return speed_; }
  uint64_t queued_samples() const { return queued_bytes_ / 2; }
  size_t free_blocks() const { return free_.size(); }
  // The reader's step (8.8 fixed point) for q queued samples at this rate.
  static int ReadStep(uint64_t queued, int rate, int speed);

 private:
  struct Block {
    int16_t samples[kBlockSamples];
    int age = 0;
  };
  int16_t SampleAt(uint64_t index) const;
  void Consume(uint64_t samples);

  std::deque<std::unique_ptr<Block>> blocks_;
  std::deque<std::unique_ptr<Block>> free_;
  uint64_t read_offset_ = 0;    // samples into the first block
  uint64_t write_offset_ = kBlockSamples;   // samples into the last block
  uint64_t queued_bytes_ = 0;
  uint32_t position_ = 0;  // fraction of the read position, 16.16
  int speed_ = 256;
  uint32_t ratio_ = 65536;
};

// Keeps the queue at a steady fill whatever the device's clock, so that it
// neither runs dry (silence) nor backs up (the faster reading above three
// frames). From the fill before each read it gives the reader a rate ratio
// within kMaxDeviation of 1: a proportional part from the smoothed fill and
// a slowly integrated part that takes up a constant clock difference. The
// samples themselves are not changed, only which one is played when.
class SoundClockControl {
 public:
  static constexpr double kMaxDeviation = 0.005;
  // queued: samples waiting before the device's read of wanted samples at
  // rate. Returns the ratio in 1/65536. An empty queue (no emulation, a
  // pause) leaves the ratio as it was.
  uint32_t Update(uint64_t queued, int wanted, int rate);
  void Reset();
  double ratio() const { return ratio_; }
  // The fill aimed at: midway between the device's read (less would leave a
  // gap) and the three frames above which the reader speeds up, but at least
  // half a frame above the read.
  static double Target(int wanted, int rate) {
    double middle = (wanted + rate * 3 / 60.0) / 2, least = wanted + rate / 120.0;
    return middle > least ? middle : least;
  }

 private:
  double level_ = -1, integral_ = 0, ratio_ = 1;
};

// Volume commands: -1 down by 10 (not below 0), 0 back to 100, +1 up by 10
// (not above 150). Any step clears mute. Returns the new volume.
int SoundVolumeStep(int volume, int step);
