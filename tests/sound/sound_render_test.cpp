// The per-cycle wave the high-quality renderers build: each channel's
// pattern lands on the right cycles, and the lazily rendered pieces join up.
#include <gtest/gtest.h>

#include "tests/sound/harness.h"

using namespace sound_test;

namespace {

// Runs of equal words: (length, value).
std::vector<std::pair<int, int32_t>> Runs(int from, int to, uint32_t mask, int shift) {
  std::vector<std::pair<int, int32_t>> runs;
  const std::vector<int32_t> wave = HighWave(to);
  for (int i = from; i < to; i++) {
    int32_t v = static_cast<int32_t>((static_cast<uint32_t>(wave[i]) & mask) >> shift);
    if (runs.empty() || runs.back().second != v) runs.push_back({0, v});
    runs.back().first++;
  }
  return runs;
}

TEST(HighQualityWave, PulseDutyStepsLastTwicePeriodPlusOne) {
  struct Case { uint8_t duty_bits; int on_steps; };
  for (Case c : {Case{0x00, 1}, Case{0x40, 2}, Case{0x80, 4}, Case{0xC0, 6}}) {
    StartSound(44100, 2);
    Write(0x4015, 0x01);
    Write(0x4000, static_cast<uint8_t>(c.duty_bits | 0x3A));  // constant volume 10
    Write(0x4001, 0x08);
    Write(0x4002, 99);                                        // 200 cycles per step
    Write(0x4003, 0x08);
    Write(0x4017, 0x40);
    Advance(20000, 1);
    Write(0x4002, 99);                                        // render up to now
    // Skip to the first rising edge, then whole periods of 8 steps.
    std::vector<std::pair<int, int32_t>> runs = Runs(2500, 20000, 0xFF000000u, 24);
    ASSERT_GE(runs.size(), 6u);
    for (size_t i = 1; i + 1 < runs.size(); i++) {
      int steps = runs[i].second ? c.on_steps : 8 - c.on_steps;
      EXPECT_EQ(runs[i].first, steps * 200) << "duty " << c.on_steps << " run " << i;
      EXPECT_TRUE(runs[i].second == 0 || runs[i].second == 10);
    }
  }
}

uint8_t Ones(uint32_t) { return 0xFF; }

TEST(HighQualityWave, DmcLevelChangesOnTheCycleItsBitPlays) {
  StartSound(44100, 1);
  BusSetReader(0x8000, 0xFFFF, Ones);
  Write(0x4011, 0x10);
  Write(0x4010, 0x4F);              // loop, 54 cycles per bit
  Write(0x4013, 0x01);
  Write(0x4015, 0x10);
  Advance(3000, 3);
  Write(0x4011, 0x10);              // renders the DMC up to now
  std::vector<std::pair<int, int32_t>> runs = Runs(0, 2900, 0x00FF0000u, 16);
  // Level 16 until the first byte plays, then +2 every 54 cycles.
  ASSERT_GE(runs.size(), 20u);
  EXPECT_EQ(runs[0].second, 16);
  for (size_t i = 2; i + 1 < runs.size(); i++) {
    EXPECT_EQ(runs[i].first, 54) << i;
    EXPECT_EQ(runs[i].second, runs[i - 1].second + 2) << i;
  }
}

TEST(SoundOutputTriangle, TriangleHasItsFrequency) {
  for (int quality : {0, 2}) {
    StartSound(44100, quality);
    Write(0x4015, 0x04);
    Write(0x4008, 0xFF);            // linear counter held
    Write(0x400A, 253);
    Write(0x400B, 0x08);
    Write(0x4017, 0x40);
    std::vector<int32_t> s = Frames(60);
    double expected = 1789772.7272727273 / (32.0 * 254);
    EXPECT_NEAR(Frequency(s, s.size() / 4, 44100), expected, expected * 0.005) << "quality " << quality;
  }
}

TEST(NoiseShiftRegister, LongAndShortSequences) {
  for (bool short_mode : {false, true}) {
    StartSound(44100, 1);
    Write(0x4015, 0x08);
    Write(0x400E, short_mode ? 0x80 : 0x00);   // period 4 cycles
    Write(0x400F, 0x08);
    Write(0x4017, 0x40);
    // Wait for the first clock (the timer starts long), then one clock per
    // 4 cycles: count them until the register comes back.
    auto clock = [&] {
      Advance(4, 4);
      Write(0x400E, short_mode ? 0x80 : 0x00);  // renders the noise, clocking its register
      if (cpu_timestamp > 30000) {               // keep within one frame's wave
        int32_t* b;
        ApuFlushFrame(&b);
        cpu_timestamp = 0;
      }
    };
    while (apu.noise_shift == 1) clock();
    const uint16_t start = apu.noise_shift;
    int period = 0;
    for (int clocks = 1; clocks <= 40000 && !period; clocks++) {
      clock();
      if (apu.noise_shift == start) period = clocks;
    }
    EXPECT_EQ(period, short_mode ? 93 : 32767);
  }
}

// A silent noise channel (volume 0) keeps clocking its shift register and
// timer exactly as an audible one does, whatever the length of the spans the
// renderers are asked for, in both modes and at every quality.
TEST(NoiseShiftRegister, SilentChannelKeepsTheSameSequence) {
  struct Case {
    uint8_t period_reg;
    int span;
  };
  const Case cases[] = {{0x00, 1},     {0x00, 7},     {0x80, 3}, {0x03, 4000}, {0x84, 29000},
                        {0x0F, 11111}, {0x8F, 29000}, {0x02, 5}, {0x01, 29700}};
  for (int quality : {0, 1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "quality " << quality << ", $400E " << int(c.period_reg) << ", span " << c.span);
      struct Point {
        uint16_t shift;
        int32_t timer;
      };
      std::vector<Point> seen[2];
      for (int audible : {0, 1}) {
        StartSound(44100, quality);
        Write(0x4015, 0x08);
        Write(0x400C, audible ? 0x3F : 0x30);  // constant volume 15 or 0
        Write(0x400E, c.period_reg);
        Write(0x400F, 0x08);
        Write(0x4017, 0x40);
        for (int frame = 0; frame < 3; frame++) {
          for (int done = 0; done + c.span <= 29000; done += c.span) {
            Advance(c.span, 3);
            Write(0x400E, c.period_reg);  // renders the noise up to now
            seen[audible].push_back({apu.noise_shift, quality ? apu.noise_timer : apu.lq_noise_acc});
          }
          Frame(29781 - int(cpu_timestamp));
        }
        seen[audible].push_back({apu.noise_shift, quality ? apu.noise_timer : apu.lq_noise_acc});
      }
      ASSERT_EQ(seen[0].size(), seen[1].size());
      for (size_t i = 0; i < seen[0].size(); i++) {
        ASSERT_EQ(seen[0][i].shift, seen[1][i].shift) << "point " << i;
        ASSERT_EQ(seen[0][i].timer, seen[1][i].timer) << "point " << i;
      }
    }
  }
}

}  // namespace
