/*
 * Buffers 16-bit samples in blocks of 512 and reads them back at a variable step. Write() fills
 * the last block, while Read() derives its step from the backlog, the speed and the clock ratio,
 * picks samples through SampleAt() and lets Consume() release what it passed. Used blocks move to
 * free_ and are taken from there before new ones are allocated. SoundClockControl works out the
 * ratio that set_rate_ratio() hands to the queue.
 */
#include "host/sound_queue.h"
#include <algorithm>
#include <cstring>

void SoundQueue::Write(const int16_t* samples, int count) {
  // Age the oldest recycled block; one unused for long is given back.
  if (!free_.empty() && ++free_.front()->age > kFreeBlockAge) free_.pop_front();
  while (count > 0) {
    // An offset of kBlockSamples means a full last block or no block at all, so the first write,
    // and the first after Clear(), takes a block here.
    if (write_offset_ == kBlockSamples) {
      if (!free_.empty()) {
        blocks_.push_back(std::move(free_.back()));
        free_.pop_back();
      } else {
        blocks_.push_back(std::make_unique<Block>());
      }
      blocks_.back()->age = 0;
      write_offset_ = 0;
    }
    int n = std::min<int>(count, int(kBlockSamples - write_offset_));
    memcpy(blocks_.back()->samples + write_offset_, samples, size_t(n) * 2);
    write_offset_ += n;
    samples += n;
    count -= n;
    queued_bytes_ += uint64_t(n) * 2;
  }
}

int16_t SoundQueue::SampleAt(uint64_t index) const {
  uint64_t i = read_offset_ + index;
  return blocks_[i / kBlockSamples]->samples[i % kBlockSamples];
}

void SoundQueue::Consume(uint64_t samples) {
  samples = std::min<uint64_t>(samples, queued_bytes_ / 2);
  queued_bytes_ -= samples * 2;
  read_offset_ += samples;
  while (read_offset_ >= kBlockSamples && !blocks_.empty()) {
    if (blocks_.size() == 1) {
      // The block being filled is used up: start over in it.
      if (read_offset_ >= write_offset_) {
        free_.push_back(std::move(blocks_.front()));
        blocks_.pop_front();
        read_offset_ = 0;
        write_offset_ = kBlockSamples;
      }
      break;
    }
    free_.push_back(std::move(blocks_.front()));
    free_.back()->age = 0;
    blocks_.pop_front();
    read_offset_ -= kBlockSamples;
  }
}

int SoundQueue::ReadStep(uint64_t q, int rate, int speed) {
  uint64_t r = uint64_t(rate > 0 ? rate : 1);
  uint64_t step = 256;
  // The step rises without a jump: at 44100 a frame is 735 samples, so 2205 queued still give 256,
  // and 2940 give (2205 * 15360 / 44100) / 2 = 384, one and a half times normal.
  if (q > r * 3 / 60) step = ((q - r / 60) * 15360 / r) / 2;
  step = (step * uint64_t(speed)) >> 8;
  return int(std::max<uint64_t>(step, 1));
}

int SoundQueue::Read(int16_t* out, int count, int rate, bool muted) {
  uint64_t q = queued_bytes_ / 2;
  // 16.16 step: the 8.8 step of the backlog and the speed, times the ratio.
  uint64_t step = std::max<uint64_t>((uint64_t(ReadStep(q, rate, speed_)) * ratio_) >> 8, 1);
  uint64_t available = (q << 16) / step;
  int n = int(std::min<uint64_t>(uint64_t(count), available));
  uint64_t position = position_;
  int produced = 0;
  for (int i = 0; i < n; i++) {
    uint64_t index = position >> 16;
    if (index >= q) break;   // the leftover fraction can push the last one out
    out[i] = SampleAt(index);
    position += step;
    produced++;
  }
  // Whole samples are released, and the fraction carries over into the next Read(), so buffer
  // borders lose no time.
  Consume(position >> 16);
  position_ = uint32_t(position & 0xFFFF);
  int from = muted ? 0 : produced;
  for (int i = from; i < count; i++) out[i] = 0;
  return produced;
}

uint32_t SoundClockControl::Update(uint64_t queued, int wanted, int rate) {
  if (queued > 0 && rate > 0) {
    double target = Target(wanted, rate);
    // A negative level means nothing was measured yet: the first fill is taken whole, later ones
    // count for a sixteenth.
    level_ = level_ < 0 ? double(queued) : level_ + (double(queued) - level_) / 16;
    double error = std::clamp((level_ - target) / target, -1.0, 1.0);
    // The integral rests while the backlog rule speeds the reader up.
    if (queued <= uint64_t(rate) * 3 / 60)
      integral_ = std::clamp(integral_ + error * 0.0001, -kMaxDeviation, kMaxDeviation);
    // The proportional part alone reaches the limit at an error of 0.125, as 0.125 * 0.04 = 0.005.
    ratio_ = 1 + std::clamp(error * 0.04 + integral_, -kMaxDeviation, kMaxDeviation);
  }
  return uint32_t(ratio_ * 65536 + 0.5);
}

void SoundClockControl::Reset() {
  level_ = -1;
  integral_ = 0;
  ratio_ = 1;
}

void SoundQueue::Clear() {
  while (!blocks_.empty()) {
    free_.push_back(std::move(blocks_.front()));
    blocks_.pop_front();
  }
  read_offset_ = 0;
  write_offset_ = kBlockSamples;
  queued_bytes_ = 0;
  position_ = 0;
}

int SoundVolumeStep(int volume, int step) {
  if (step < 0) volume = std::max(0, volume - 10);
  else if (step == 0) volume = 100;
  else volume = std::min(150, volume + 10);
  return volume;
}
