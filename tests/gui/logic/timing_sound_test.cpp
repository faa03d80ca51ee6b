// Speed steps, the throttle's pacing against a scripted clock, the sound
// queue's time stretching, volume steps and the message log ring.
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>
#include "host/message_log.h"
#include "host/sound_queue.h"
#include "host/throttle.h"

namespace {

// Checks emulation speed, frame pacing, sound queueing, volume steps and the message log without
// real time or a sound device. Throttle turns a frame rate and a speed into a frame length, then
// waits through a ThrottleClock, for which FakeClock supplies the time and records the sleeps.
// SoundQueue is fed numbered samples, so what comes out shows which samples were played, skipped
// or silenced. Throttle needs its tick rate, frame rate and last frame time set before Run(),
// which MakeThrottle() does.
constexpr uint32_t kNtscFps = 1008307711;

// Speeds are in 1/256 of normal, and the percentage is cut to a whole number: 192 * 100 / 256 =
// 75, while 3 and 4 both give 1. The ends hold at 3 and 16384. A speed between two steps acts like
// the next step up: 300 counts as 384, so down gives 256 and up gives 512.
TEST(SpeedTest, StepsAndPercentages) {
  struct Case {
    int from, step, to, percent;
  };
  const Case cases[] = {
      {256, SpeedDown, 192, 75},   {256, SpeedUp, 384, 150},       {3, SpeedDown, 3, 1},
      {16384, SpeedUp, 16384, 6400}, {3, SpeedUp, 4, 1},           {192, SpeedUp, 256, 100},
      {1000, SpeedNormal, 256, 100}, {256, SpeedSlowest, 3, 1},     {256, SpeedFastest, 16384, 6400},
      {300, SpeedDown, 256, 100},  {300, SpeedUp, 512, 200},
  };
  for (const Case& c : cases) {
    Throttle t;
    t.speed = c.from;
    EXPECT_EQ(t.SetSpeed(c.step, kNtscFps), c.percent) << c.from << " step " << c.step;
    EXPECT_EQ(t.speed, c.to) << c.from << " step " << c.step;
  }
  Throttle t;
  t.SetSpeed(SpeedNormal, kNtscFps);
  // The frame rate is fixed point with 24 fraction bits (1008307711 / 2^24 is about 60.0998). The
  // shift by 8 leaves 16 of them, and the speed is then applied as a fraction of 256.
  EXPECT_EQ(t.desired_rate, ((uint64_t(kNtscFps) >> 8) * 256) >> 8);
}

// A clock that only moves when the throttle sleeps, or when the test says.
struct FakeClock {
  uint64_t now = 0;
  uint64_t ticks_per_ms = 1000000;   // nanoseconds
  std::vector<int> sleeps;
  // The callbacks are plain functions and get this object through the context pointer, so the
  // FakeClock has to stay in place for as long as the returned clock is used.
  ThrottleClock Clock() {
    return ThrottleClock{[](void* c) { return static_cast<FakeClock*>(c)->now; },
                         [](void* c, int ms) {
                           auto* f = static_cast<FakeClock*>(c);
                           f->sleeps.push_back(ms);
                           // A sleep of 0 ms still moves the time by 0.1 ms. Without that, a loop
                           // polling for the end of a frame would see a clock that stands still.
                           f->now += uint64_t(ms > 0 ? ms : 0) * f->ticks_per_ms + (ms > 0 ? 0 : 100000);
                         },
                         this};
  }
};

Throttle MakeThrottle(uint64_t start) {
  Throttle t;
  t.ticks_per_second = kSystemTicksPerSecond;
  t.SetRate(kNtscFps);
  // With the last frame set to the start time, the next one falls due exactly one frame later.
  t.last_frame_time = start;
  return t;
}

TEST(ThrottleTest, WaitsForTheNextFrameThenAdvancesOneFrame) {
  FakeClock c;
  c.now = 1000000000;
  Throttle t = MakeThrottle(c.now);
  uint64_t frame = t.ticks_per_second / t.desired_rate;
  EXPECT_NEAR(double(frame), 1e9 / 60.0998, 1e4);
  EXPECT_FALSE(t.Run(c.Clock()));
  ASSERT_FALSE(c.sleeps.empty());
  EXPECT_EQ(c.sleeps[0], 16);   // the wait in whole milliseconds first
  // The schedule moves by one frame length, not to the moment of waking, so an overlong sleep does
  // not add up over many frames. A frame is about 16.64 ms: one 16 ms sleep, then the short rest.
  EXPECT_EQ(t.last_frame_time, 1000000000 + frame);
  EXPECT_GE(c.now, t.last_frame_time);
}

TEST(ThrottleTest, BehindByTwoFramesCatchesUpWithoutExtraFrames) {
  FakeClock c;
  c.now = 1000000000;
  Throttle t = MakeThrottle(c.now);
  uint64_t frame = t.ticks_per_second / t.desired_rate;
  // Starting 2.5 frames late, the first Run() makes up one frame and leaves 1.5, the second leaves
  // 0.5. That half frame stays on the schedule and does not cause a third call.
  c.now += frame * 2 + frame / 2;
  EXPECT_TRUE(t.Run(c.Clock()));    // still a frame late: call again
  EXPECT_FALSE(t.Run(c.Clock()));
  EXPECT_TRUE(c.sleeps.empty());
  EXPECT_EQ(t.last_frame_time, 1000000000 + 2 * frame);
}

TEST(ThrottleTest, TenFramesBehindRestartsTheClock) {
  FakeClock c;
  c.now = 1000000000;
  Throttle t = MakeThrottle(c.now);
  uint64_t frame = t.ticks_per_second / t.desired_rate;
  c.now += frame * 10;
  EXPECT_FALSE(t.Run(c.Clock()));
  // This far behind, the lost time is dropped: the schedule jumps to the present and no catching
  // up follows.
  EXPECT_EQ(t.last_frame_time, c.now);
  EXPECT_TRUE(c.sleeps.empty());
}

TEST(ThrottleTest, VerySlowSpeedsWaitInHundredMillisecondPieces) {
  FakeClock c;
  c.now = 5000000000;
  Throttle t = MakeThrottle(c.now);
  // At 3/256 of normal speed a frame lasts about 1420 ms. Run() sleeps one piece and returns true,
  // so the caller gets control back between pieces.
  t.SetSpeed(SpeedSlowest, kNtscFps);
  EXPECT_TRUE(t.Run(c.Clock()));
  EXPECT_EQ(c.sleeps, std::vector<int>{100});
}

// Frames at 3000 per second (333 us apart) against a 60 Hz display: a frame
// is drawn when a refresh has passed since the last one or when the limit of
// skipped frames in a row is reached; limit 0 draws every frame.
TEST(FrameSkipTest, DrawsOncePerRefreshWithinTheLimit) {
  const struct {
    int limit;
    uint64_t frame_ns;
    int drawn;  // of 3000 frames
  } kCases[] = {
      {32, 333333, 91},                          // the limit decides: 3000 / 33
      {100, 333333, 60},                         // the refresh decides
      {0, 333333, 3000},  {32, 20000000, 3000},  // slower than the display: every frame
      {-1, 333333, 3000},
  };
  for (const auto& c : kCases) {
    FrameSkip skip;
    int drawn = 0;
    for (int i = 0; i < 3000; i++)
      drawn += skip.Show(1000000000 + uint64_t(i) * c.frame_ns, c.limit, kDisplayRefreshNs);
    EXPECT_NEAR(drawn, c.drawn, 1) << c.limit << " " << c.frame_ns;
  }
}

// Each sample's value is its index. The tests that compare values use at most 2000 samples, well
// inside int16_t.
std::vector<int16_t> Ramp(int n) {
  std::vector<int16_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) v[size_t(i)] = int16_t(i);
  return v;
}

TEST(SoundQueueTest, ReaderStepFromTheBacklog) {
  const int rate = 44100, frame = rate / 60;
  // The step is in 1/256 sample for each output sample. Up to three frames of backlog (3 * 735)
  // leave it at the speed; six frames raise 256 to 640, so 2.5 samples are taken for each one
  // played.
  EXPECT_EQ(SoundQueue::ReadStep(uint64_t(frame) * 3, rate, 256), 256);
  EXPECT_EQ(SoundQueue::ReadStep(uint64_t(frame) * 2, rate, 256), 256);
  EXPECT_EQ(SoundQueue::ReadStep(uint64_t(frame) * 6, rate, 256), 640);
  EXPECT_EQ(SoundQueue::ReadStep(uint64_t(frame) * 3, rate, 512), 512);
}

TEST(SoundQueueTest, NormalSpeedPlaysEverySampleInOrder) {
  SoundQueue q;
  std::vector<int16_t> in = Ramp(1500);
  // 1500 samples are less than three frames (2205), so the queue is not sped up and the output
  // must match one to one.
  q.Write(in.data(), 1500);
  std::vector<int16_t> out(1000);
  EXPECT_EQ(q.Read(out.data(), 1000, 44100, false), 1000);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(out[size_t(i)], i);
  EXPECT_EQ(q.queued_samples(), 500u);
  EXPECT_EQ(q.Read(out.data(), 1000, 44100, false), 500);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[499], 1499);
  EXPECT_EQ(out[500], 0);   // the rest is silence
  EXPECT_EQ(q.queued_samples(), 0u);
}

TEST(SoundQueueTest, DoubleSpeedTakesEverySecondSample) {
  SoundQueue q;
  std::vector<int16_t> in = Ramp(2000);
  q.Write(in.data(), 2000);
  q.set_speed(512);
  std::vector<int16_t> out(100);
  q.Read(out.data(), 100, 44100, false);
  for (int i = 0; i < 100; i++) ASSERT_EQ(out[size_t(i)], 2 * i);
  // 100 output samples at double speed use up 200 of the 2000.
  EXPECT_EQ(q.queued_samples(), 1800u);
}

TEST(SoundQueueTest, MuteSilencesButConsumes) {
  SoundQueue q;
  std::vector<int16_t> in(800, 1234);
  q.Write(in.data(), 800);
  std::vector<int16_t> out(300, 99);
  q.Read(out.data(), 300, 44100, true);
  for (int16_t v : out) ASSERT_EQ(v, 0);
  EXPECT_EQ(q.queued_samples(), 500u);
}

TEST(SoundQueueTest, BlocksAreRecycledAndOldOnesReleased) {
  SoundQueue q;
  std::vector<int16_t> in = Ramp(SoundQueue::kBlockSamples * 4);
  std::vector<int16_t> out(in.size());
  q.Write(in.data(), int(in.size()));
  q.Read(out.data(), int(out.size()), 44100, false);
  EXPECT_GE(q.free_blocks(), 3u);
  int16_t one = 7;
  // Each round needs a single sample, so the spare blocks lie unused and grow old. The count gives
  // each of the four blocks kFreeBlockAge + 1 rounds.
  for (int i = 0; i < 4 * (SoundQueue::kFreeBlockAge + 1); i++) {
    q.Write(&one, 1);
    q.Read(out.data(), 1, 44100, false);
  }
  EXPECT_LE(q.free_blocks(), 1u);
}

// Two minutes of an emulation paced by the host clock (60.0988 frames/s)
// into a device whose clock runs fast or slow by the given amount and reads
// 1024 samples at a time (up to 0.4% slow and 0.5% fast; 0.5% slow would
// need a correction just past 0.5%). What the device hears: silence inserted when the
// queue runs dry, or the backlog rule's faster reading (dropped samples).
struct DeviceRun {
  // Once settled (after five seconds): samples of inserted silence, and
  // reads with more than three frames waiting.
  int silent = 0, backlog_reads = 0;
  double lowest_ratio = 2, highest_ratio = 0;
};

DeviceRun SimulateDevice(int rate, double clock_error, bool controlled) {
  const int wanted = 1024;
  const double frame_time = 1 / 60.0988, read_time = wanted / (rate * (1 + clock_error));
  SoundQueue q;
  SoundClockControl control;
  std::vector<int16_t> frame(1000, 100), out(wanted);
  DeviceRun run;
  double produced = 0, next_write = 0, next_read = 0.05;
  int written = 0;
  while (next_read < 120) {
    if (next_write <= next_read) {
      produced += rate * frame_time;
      int n = int(produced) - written;
      q.Write(frame.data(), n);
      written += n;
      next_write += frame_time;
      continue;
    }
    uint64_t queued = q.queued_samples();
    if (controlled) q.set_rate_ratio(control.Update(queued, wanted, rate));
    int got = q.Read(out.data(), wanted, rate, false);
    if (next_read > 5) {
      run.silent += wanted - got;
      run.backlog_reads += queued > uint64_t(rate) * 3 / 60;
    }
    run.lowest_ratio = std::min(run.lowest_ratio, control.ratio());
    run.highest_ratio = std::max(run.highest_ratio, control.ratio());
    next_read += read_time;
  }
  return run;
}

TEST(SoundClockControlTest, FastAndSlowDevicesPlayWithoutGapsOrDrops) {
  for (int rate : {44100, 48000}) {
    for (double error : {-0.004, -0.003, -0.002, -0.001, 0.0, 0.001, 0.002, 0.003, 0.004, 0.005}) {
      DeviceRun run = SimulateDevice(rate, error, true);
      EXPECT_EQ(run.silent, 0) << rate << " " << error;
      EXPECT_EQ(run.backlog_reads, 0) << rate << " " << error;
      EXPECT_GE(run.lowest_ratio, 1 - SoundClockControl::kMaxDeviation) << rate << " " << error;
      EXPECT_LE(run.highest_ratio, 1 + SoundClockControl::kMaxDeviation) << rate << " " << error;
    }
    // Without the correction the same devices starve or back up.
    EXPECT_GT(SimulateDevice(rate, 0.004, false).silent, 0) << rate;
    EXPECT_GT(SimulateDevice(rate, -0.004, false).backlog_reads, 0) << rate;
  }
}

TEST(SoundClockControlTest, EmptyQueueKeepsTheRatioAndTheDefaultIsExact) {
  SoundClockControl c;
  EXPECT_EQ(c.Update(0, 1024, 48000), 65536u);
  uint32_t low = c.Update(10, 1024, 48000);
  EXPECT_LT(low, 65536u);
  EXPECT_EQ(c.Update(0, 1024, 48000), low);
  // The exact ratio reads every sample in order, as without the control.
  SoundQueue q;
  std::vector<int16_t> in = Ramp(1500), out(1000);
  q.Write(in.data(), 1500);
  q.set_rate_ratio(65536);
  ASSERT_EQ(q.Read(out.data(), 1000, 44100, false), 1000);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(out[size_t(i)], i);
}

TEST(SoundVolumeTest, StepsAndLimits) {
  int v = 100;
  std::vector<int> seen;
  // The assignment feeds each result into the next step, so 100 climbs by tens and stops at 150. A
  // direction of 0 returns to 100 from anywhere.
  for (int i = 0; i < 6; i++) seen.push_back(v = SoundVolumeStep(v, 1));
  EXPECT_EQ(seen, (std::vector<int>{110, 120, 130, 140, 150, 150}));
  EXPECT_EQ(SoundVolumeStep(5, -1), 0);
  EXPECT_EQ(SoundVolumeStep(0, -1), 0);
  EXPECT_EQ(SoundVolumeStep(40, 0), 100);
}

TEST(MessageLogTest, KeepsTheLatest64InOrderWithLineEnds) {
  MessageLog log;
  log.Append("first\nline", true);
  EXPECT_EQ(log.Entry(0), "first\r\nline\r\n");
  for (int i = 1; i <= 64; i++) log.Append(("m" + std::to_string(i) + "\n").c_str(), false);
  // The count covers everything ever appended, not the 64 entries still held.
  EXPECT_EQ(log.count(), 65);
  std::string text = log.Text();
  EXPECT_EQ(text.find("first"), std::string::npos);   // the 65th replaced the first
  EXPECT_EQ(text.rfind("m1\n", 0), 0u);
  EXPECT_NE(text.find("m64\n"), std::string::npos);
}

}  // namespace
