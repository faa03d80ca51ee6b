// VRC6 sound channels, rendered through the expansion slots into the
// console's wave buffers.
#include <gtest/gtest.h>
#include "core/sound/vrc6_sound.h"
#include "tests/sound/harness.h"

using namespace sound_test;

namespace {

// Checks two pulse channels and a sawtooth by writing registers, rendering up to a chosen CPU
// cycle and comparing exact wave words. StartVrc6 comes first in each test and hands this array to
// the chip code, which keeps the written register values in it. Most tests then call a render hook
// directly, so nothing else is mixed in; the last one runs whole frames and measures the finished
// output.
uint8_t board_regs[9];

void StartVrc6(int rate, int quality) {
  StartSound(rate, quality);
  Vrc6SoundInit(board_regs);
  Vrc6SoundReset();
}

// Renders the chip alone up to `cycles` into a cleared apu_sound.high.
std::vector<int32_t> RenderHigh(int cycles) {
  // The hook takes no length: it renders up to cpu_timestamp, so the clock has to be moved first.
  cpu_timestamp = cycles;
  game_hooks.sound.render_high();
  std::vector<int32_t> w(apu_sound.high, apu_sound.high + cycles);
  return w;
}

// Lengths and values of the runs of equal words.
std::vector<std::pair<int, int32_t>> Runs(const std::vector<int32_t>& w) {
  // Neighbouring runs always differ in value, so two steps of equal level would merge into one
  // longer run.
  std::vector<std::pair<int, int32_t>> runs;
  for (int32_t v : w) {
    if (runs.empty() || runs.back().second != v) runs.push_back({0, v});
    runs.back().first++;
  }
  return runs;
}

TEST(Vrc6Sound, ConstantPulseOutputsEveryCycle) {
  StartVrc6(44100, 1);
  Vrc6SoundWrite(0x9000, 0x8A);   // constant, volume 10
  Vrc6SoundWrite(0x9001, 0x03);
  Vrc6SoundWrite(0x9002, 0x80);
  for (int32_t v : RenderHigh(1000)) ASSERT_EQ(v, 10 * 192);
}

TEST(Vrc6Sound, DutySevenPlaysTheUpperHalf) {
  StartVrc6(44100, 2);
  Vrc6SoundWrite(0xA000, 0x7F);   // duty 7, volume 15
  Vrc6SoundWrite(0xA001, 9);      // 10 cycles per step
  Vrc6SoundWrite(0xA002, 0x80);
  // A period is 16 steps of 10 cycles, low for the first 8, so 320 cycles hold two periods: 0,
  // 2880, 0, 2880, each for 80 cycles.
  auto runs = Runs(RenderHigh(320));
  ASSERT_EQ(runs.size(), 4u);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(runs[i].first, 80);
    EXPECT_EQ(runs[i].second, i % 2 ? 15 * 192 : 0);
  }
}

TEST(Vrc6Sound, SawtoothClimbsSevenStepsAndRestarts) {
  StartVrc6(44100, 1);
  Vrc6SoundWrite(0xB000, 42);
  Vrc6SoundWrite(0xB001, 4);      // 2 * 4 + 2 = 10 cycles per step
  Vrc6SoundWrite(0xB002, 0x80);
  auto runs = Runs(RenderHigh(140));
  // The rate 42 is added once per step, and the seventh step ends the period. Only the top five
  // bits are heard: 252 >> 3 = 31, the loudest level, then back to 0. All seven levels differ, so
  // no runs merge.
  const int accumulator[7] = {0, 42, 84, 126, 168, 210, 252};
  ASSERT_EQ(runs.size(), 14u);
  for (int i = 0; i < 14; i++) {
    EXPECT_EQ(runs[i].first, 10) << i;
    EXPECT_EQ(runs[i].second, ((accumulator[i % 7] >> 3) & 31) * 192) << i;
  }
}

TEST(Vrc6Sound, SawtoothAtRateZeroIsSilent) {
  StartVrc6(44100, 1);
  Vrc6SoundWrite(0xB000, 0);
  Vrc6SoundWrite(0xB002, 0x81);
  for (int32_t v : RenderHigh(5000)) ASSERT_EQ(v, 0);
}

TEST(Vrc6Sound, DisablingSilencesAndFreezes) {
  StartVrc6(44100, 1);
  Vrc6SoundWrite(0x9000, 0x7F);
  Vrc6SoundWrite(0x9001, 9);
  Vrc6SoundWrite(0x9002, 0x80);
  cpu_timestamp = 35;
  Vrc6SoundWrite(0x9002, 0x00);   // stores first, so these 35 cycles are silent too
  int step = vrc6_sound.pulse_step[0];
  for (int32_t v : RenderHigh(2000)) ASSERT_EQ(v, 0);
  // The duty step stands still while the channel is off, yet its mark moves on to 2000, so the
  // time spent off counts as rendered.
  EXPECT_EQ(vrc6_sound.pulse_step[0], step);
  EXPECT_EQ(vrc6_sound.mark[0], 2000);
}

TEST(Vrc6Sound, LowQualityAddsASixteenthPerSubStep) {
  StartVrc6(44100, 0);
  Vrc6SoundWrite(0x9000, 0x8A);
  Vrc6SoundWrite(0x9002, 0x80);
  cpu_timestamp = 4000;
  // Low quality counts in sub-steps, 16 to a sample. The whole samples are end >> 4; the remainder
  // goes to the renderer and becomes the channel's mark. Each sub-step adds 10 * 12, so a full
  // sample reaches 1920, the same as 10 * 192 at high quality.
  int32_t end = ApuSubStep(ApuSoundNow());
  game_hooks.sound.render_low(end & 15);
  for (int i = 0; i < (end >> 4); i++) ASSERT_EQ(apu_sound.low[i], 16 * 10 * 12) << i;
  EXPECT_EQ(vrc6_sound.mark[0], end & 15);
}

TEST(Vrc6Sound, SoundOffOnlyStoresRegisters) {
  StartVrc6(0, 0);
  EXPECT_EQ(game_hooks.sound.render_high, nullptr);
  EXPECT_EQ(game_hooks.sound.render_low, nullptr);
  cpu_timestamp = 1000;
  EXPECT_TRUE(Vrc6SoundWrite(0x9000, 0x8A));
  EXPECT_TRUE(Vrc6SoundWrite(0x9002, 0x80));
  EXPECT_FALSE(Vrc6SoundWrite(0x9003, 0x00));
  EXPECT_EQ(board_regs[0], 0x8A);
  EXPECT_EQ(board_regs[2], 0x80);
  // The second write came at cycle 1000, where a sounding channel would have been rendered up to
  // now.
  for (int i = 0; i < 1000; i++) ASSERT_EQ(apu_sound.high[i], 0);
}

TEST(Vrc6Sound, MixesIntoTheFrameOutput) {
  StartVrc6(44100, 2);
  Vrc6SoundWrite(0x9000, 0x3F);   // duty 3: a 25% pulse
  Vrc6SoundWrite(0x9001, 0xFB);
  Vrc6SoundWrite(0x9002, 0x80);   // 1789773 / (16 * 252) = 444 Hz
  std::vector<int32_t> s = Frames(30);
  // The first third is skipped to let the start-up transient die away.
  EXPECT_NEAR(Frequency(s, s.size() / 3, 44100), 1789772.7 / (16 * 252), 2.0);
  EXPECT_GT(Rms(s, s.size() / 3), 1000);
}

}  // namespace
