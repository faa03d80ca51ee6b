// What comes out of the pipeline, checked without listening: a known pulse
// wave has its frequency and level, silence is silent, DC decays, samples
// clamp, and frame boundaries leave no trace.
#include <gtest/gtest.h>

#include "tests/sound/harness.h"

using namespace sound_test;

namespace {

struct Quality {
  int rate;
  int quality;
};

class SoundOutput : public ::testing::TestWithParam<Quality> {};

std::string QualityName(const ::testing::TestParamInfo<Quality>& i) {
  return "Rate" + std::to_string(i.param.rate) + "Quality" + std::to_string(i.param.quality);
}

// Pulse 1 at constant volume 15 with a 50% duty: 1789773 / (16 (P + 1)) Hz.
void StartPulse(int period) {
  Write(0x4015, 0x01);
  Write(0x4000, 0xBF);
  Write(0x4001, 0x08);   // sweep off, negate set: no overflow silencing
  Write(0x4002, static_cast<uint8_t>(period));
  Write(0x4003, static_cast<uint8_t>(0x08 | (period >> 8)));
  Write(0x4017, 0x40);
}

TEST_P(SoundOutput, PulseWaveHasItsFrequencyAndLevel) {
  const Quality q = GetParam();
  for (int period : {253, 100, 1000}) {
    StartSound(q.rate, q.quality);
    StartPulse(period);
    std::vector<int32_t> s = Frames(60);
    // The resampler holds back its length of history (up to 1025 cycles).
    ASSERT_NEAR(double(s.size()), q.rate * 60 / 60.0988 - q.rate * 512.0 / 1789773, 14.0);
    size_t settle = s.size() / 4;
    double expected_hz = 1789772.7272727273 / (16.0 * (period + 1));
    EXPECT_NEAR(Frequency(s, settle, q.rate), expected_hz, expected_hz * 0.005) << "period " << period;
    // A 50% square of the mixed level A swings by A/2 about zero once the DC
    // is gone; the output scale is 1.5 per mixed unit.
    const int kPulse15 = 2438;  // trunc(1564999.68 / (8128 / 15 + 100))
    double amplitude = 1.5 * kPulse15 / 2;
    // Low quality averages 16 sub-steps per sample, which softens the edges.
    double tolerance = q.quality == 0 ? 0.05 : 0.03;
    EXPECT_NEAR(Rms(s, settle), amplitude, amplitude * tolerance) << "period " << period;
  }
}

TEST_P(SoundOutput, VolumeZeroIsSilent) {
  const Quality q = GetParam();
  StartSound(q.rate, q.quality, 0);
  StartPulse(253);
  Write(0x4011, 0x60);
  for (int32_t v : Frames(10)) ASSERT_EQ(v, 0);
}

TEST_P(SoundOutput, ConstantLevelGivesAnInvertedStepThatDecays) {
  const Quality q = GetParam();
  StartSound(q.rate, q.quality);
  Frames(60);            // the power-on level settles first
  Write(0x4011, 0x7F);   // the DMC output jumps and stays
  std::vector<int32_t> s = Frames(60);
  int32_t low = *std::min_element(s.begin(), s.end());
  int32_t high = *std::max_element(s.begin(), s.end());
  EXPECT_LT(low, -5000) << "the step comes out inverted";
  EXPECT_LT(high, -low / 8) << "only a small overshoot";
  // Within half a second the output is back near zero.
  for (size_t i = s.size() / 2; i < s.size(); i++) ASSERT_LE(std::abs(s[i]), 40) << i;
}

TEST_P(SoundOutput, LoudSamplesClamp) {
  const Quality q = GetParam();
  StartSound(q.rate, q.quality, 400);
  Frames(1);
  Write(0x4011, 0x7F);
  Write(0x4015, 0x0F);
  Write(0x4008, 0xFF);
  Write(0x400B, 0x08);
  std::vector<int32_t> s = Frames(3);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32768);
  Write(0x4011, 0x00);
  s = Frames(3);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
}

TEST_P(SoundOutput, ARunStartsFromSilenceAndOnlyItsFirstTwentyMillisecondsAreFaded) {
  // The console's resting level from power on, with a tone starting at
  // once: the same run with and without the fade at its start.
  const Quality q = GetParam();
  std::vector<int32_t> runs[2];
  for (int faded = 0; faded < 2; faded++) {
    StartSound(q.rate, q.quality);
    if (faded) filter.faded_in = 0;
    StartPulse(253);
    runs[faded] = Frames(30);
  }
  const std::vector<int32_t>& plain = runs[0];
  const std::vector<int32_t>& faded = runs[1];
  ASSERT_EQ(plain.size(), faded.size());
  const size_t fade = q.rate / 50;
  // Without the fade the first sample steps far below zero.
  EXPECT_LT(plain[0], -5000);
  EXPECT_EQ(faded[0], 0);
  for (size_t i = 0; i < fade; i++) ASSERT_LE(std::abs(faded[i]), std::abs(plain[i])) << i;
  // Halfway through, a quarter of the level.
  EXPECT_NEAR(faded[fade / 2], plain[fade / 2] / 4.0, std::abs(plain[fade / 2]) * 0.01 + 1);
  for (size_t i = fade; i < plain.size(); i++) ASSERT_EQ(faded[i], plain[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Qualities, SoundOutput,
                         ::testing::Values(Quality{44100, 0}, Quality{44100, 1}, Quality{44100, 2},
                                           Quality{48000, 2}, Quality{96000, 1}, Quality{22050, 0}),
                         QualityName);

// A busy mix of all five channels.
void StartMix() {
  Write(0x4015, 0x1F);
  Write(0x4000, 0x9F); Write(0x4002, 0xF3); Write(0x4003, 0x08);
  Write(0x4004, 0x5C); Write(0x4006, 0x41); Write(0x4007, 0x09);
  Write(0x4008, 0xFF); Write(0x400A, 0x80); Write(0x400B, 0x08);
  Write(0x400C, 0x1A); Write(0x400E, 0x03); Write(0x400F, 0x08);
  Write(0x4011, 0x20); Write(0x4010, 0x4E); Write(0x4013, 0xFF);
  Write(0x4017, 0x40);
}

std::vector<int32_t> RunSplit(int quality, const std::vector<int>& frames) {
  StartSound(44100, quality);
  StartMix();
  std::vector<int32_t> all;
  for (int cycles : frames) {
    std::vector<int32_t> f = Frame(cycles, 1);
    all.insert(all.end(), f.begin(), f.end());
  }
  return all;
}

TEST(SoundOutputFrames, FrameBoundariesDoNotChangeTheSound) {
  for (int quality : {1, 2}) {
    std::vector<int32_t> a = RunSplit(quality, {29781, 29781, 29781, 29781});
    std::vector<int32_t> b = RunSplit(quality, {15000, 36000, 32000, 36124});
    size_t n = std::min(a.size(), b.size());
    ASSERT_GE(n + 1, a.size());
    for (size_t i = 0; i < n; i++) ASSERT_EQ(a[i], b[i]) << "quality " << quality << " sample " << i;
  }
}

TEST(SoundOutputFrames, LowPassSmoothsAStep) {
  StartSound(44100, 1);
  emu_settings.lowpass = 1;
  Frames(1);
  Write(0x4011, 0x7F);
  std::vector<int32_t> on = Frame();
  StartSound(44100, 1);
  Frames(1);
  Write(0x4011, 0x7F);
  std::vector<int32_t> off = Frame();
  // The one-pole stage lags the unfiltered output but arrives at the same level.
  auto first_below = [](const std::vector<int32_t>& s, int32_t v) {
    size_t i = 0;
    while (i < s.size() && s[i] > v) i++;
    return i;
  };
  EXPECT_GT(first_below(on, -10000), first_below(off, -10000));
  EXPECT_NEAR(on.back(), off.back(), 200);
  emu_settings.lowpass = 0;
}

TEST(SoundOutputFrames, VolumeChangeKeepsTheStreamGoing) {
  StartSound(44100, 2);
  StartPulse(253);
  Frames(10);
  emu_settings.sound_volume = 50;
  ApuSetSoundVariables();
  std::vector<int32_t> after = Frames(1);
  // No restart: the first samples continue at the new level, without a burst.
  double half = 1.5 * 2438 / 4;
  for (int32_t v : after) ASSERT_LE(std::abs(v), 1.35 * half);
  EXPECT_NEAR(Rms(after), half, 0.05 * half);
}

}  // namespace

namespace {

TEST(SoundSettings, OutOfRangeRatesAndVolumesStayInBounds) {
  struct Case { int rate, volume; };
  for (Case c : {Case{1, 100}, Case{27, 100}, Case{500000, 100}, Case{44100, 100000000}, Case{44100, -50}}) {
    for (int quality : {0, 2}) {
      StartSound(c.rate, quality, c.volume);
      StartPulse(253);
      std::vector<int32_t> s = Frames(3);
      int expect_rate = std::clamp(c.rate, int(kApuMinRate), int(kApuMaxRate));
      EXPECT_NEAR(double(s.size()), expect_rate * 3 / 60.0988, expect_rate / 1000.0 + 30) << c.rate;
      for (int32_t v : s) ASSERT_TRUE(v >= -32768 && v <= 32767);
      if (c.volume < 0) {
        for (int32_t v : s) ASSERT_EQ(v, 0);
      }
    }
  }
}

// The samples are taken from the CPU clock of the video system, and the
// frame counter counts CPU cycles from its table: the Dendy runs NTSC's
// tables on a clock of the PAL master / 15.
TEST(SoundOutputFrames, VideoSystemSetsClockAndFrameCounter) {
  struct Case {
    int system;
    double clock;
    bool irq_by_29835;  // the 4-step interrupt of NTSC's table (PAL's comes near 33255)
  } cases[] = {
      {VideoNtsc, 1789772.7272727273, true},
      {VideoPal, 1662607.125, false},
      {VideoDendy, 1662607.125 * 16 / 15, true},
  };
  for (const Case& c : cases) {
    StartSound(44100, 1);
    pal_active = c.system == VideoPal;
    dendy_active = c.system == VideoDendy;
    ApuSetSoundVariables();
    size_t samples = 0;
    for (int f = 0; f < 60; f++) samples += Frame(29781).size();
    // The same CPU time gives 44.0k, 47.4k and 44.4k samples; the filter holds back a dozen.
    double expected = 29781.0 * 60 / c.clock * 44100;
    EXPECT_NEAR(double(samples), expected, 16.0) << "system " << c.system;

    StartSound(44100, 1);
    pal_active = c.system == VideoPal;
    dendy_active = c.system == VideoDendy;
    ApuSetSoundVariables();
    ApuPower();
    Write(0x4017, 0x00);
    Advance(29835, 1);
    EXPECT_EQ((Status() & 0x40) != 0, c.irq_by_29835) << "system " << c.system;
  }
  pal_active = dendy_active = 0;
  StartSound(44100, 1);
}

}  // namespace
