// The MMC5, Sunsoft 5B and Namco 163 sound chips through the expansion
// slots at every quality: a known register setting measured in the frame
// output (frequency by zero crossings, level by RMS), and the chips' own
// sequencers (5B envelope shapes and noise, N163 time slicing, MMC5 length
// counters) read from the wave buffer.
#include <gtest/gtest.h>

#include <string>

#include "core/sound/mmc5_sound.h"
#include "core/sound/namco163_sound.h"
#include "core/sound/sunsoft5b.h"
#include "tests/sound/harness.h"

using namespace sound_test;

namespace {

constexpr double kCpuHz = 1789772.7272727273;
// The output stage scales a mixed unit by 1.5 at volume 100; a 50% square of
// level L swings by L / 2 about zero once the DC is gone.
double SquareRms(double level) { return 1.5 * level / 2; }

// Zero crossings with hysteresis: an upward crossing counts once the signal
// has been below -band, so the ripple of a stepped wave's edges does not.
double SteppedFrequency(const std::vector<int32_t>& s, size_t from, int rate, int32_t band) {
  int crossings = 0;
  bool low = false;
  size_t first = 0, last = 0;
  for (size_t i = from; i < s.size(); i++) {
    if (s[i] < -band) low = true;
    if (low && s[i] > band) {
      low = false;
      if (!crossings) first = i;
      last = i;
      crossings++;
    }
  }
  return crossings < 2 ? 0 : double(crossings - 1) * rate / double(last - first);
}

struct Quality {
  int rate, quality;
};
std::string QualityName(const ::testing::TestParamInfo<Quality>& i) {
  return "Rate" + std::to_string(i.param.rate) + "Quality" + std::to_string(i.param.quality);
}
const Quality kQualities[] = {{44100, 0}, {44100, 1}, {48000, 2}};

class ChipOutput : public ::testing::TestWithParam<Quality> {
 protected:
  void SetUp() override { StartSound(GetParam().rate, GetParam().quality); }
  void TearDown() override { EmuClearGameHooks(); }
  // Frequency and RMS of the last three quarters of `frames` frames.
  void Measure(int frames, double* hz, double* rms) {
    std::vector<int32_t> s = Frames(frames);
    *hz = Frequency(s, s.size() / 4, GetParam().rate);
    *rms = Rms(s, s.size() / 4);
  }
  double Tolerance() const { return GetParam().quality == 0 ? 0.05 : 0.03; }
};

// ---- Sunsoft 5B ---------------------------------------------------------------

void Write5b(int reg, uint8_t value) { Sunsoft5bWrite(reg, value); }

TEST_P(ChipOutput, Sunsoft5bToneHasItsFrequencyAndLevel) {
  Sunsoft5bInit(nullptr);
  Sunsoft5bReset();
  Write5b(0, 0xFD);   // channel A period 253: 1789773 / (32 x 254) Hz
  Write5b(1, 0x00);
  Write5b(7, 0x3E);   // tone A only
  Write5b(8, 12);
  double hz, rms;
  Measure(40, &hz, &rms);
  EXPECT_NEAR(hz, kCpuHz / (32 * 254), kCpuHz / (32 * 254) * 0.005);
  EXPECT_NEAR(rms, SquareRms(12 * 96), SquareRms(12 * 96) * Tolerance());
}

TEST_P(ChipOutput, Sunsoft5bDisabledToneIsSilentAtEveryQuality) {
  Sunsoft5bInit(nullptr);
  Sunsoft5bReset();
  Write5b(0, 0xFD);
  Write5b(7, 0x3F);   // tone and noise of A off: a steady level, no sound
  Write5b(8, 12);
  std::vector<int32_t> s = Frames(30);
  EXPECT_LT(Rms(s, s.size() * 3 / 4), 20);
}

// With tone and noise off the channel outputs the envelope itself: shape $0E
// is a triangle of two 16-step ramps, each step 32 x period cycles.
TEST_P(ChipOutput, Sunsoft5bEnvelopeTriangle) {
  Sunsoft5bInit(nullptr);
  Sunsoft5bReset();
  Write5b(7, 0x3F);
  Write5b(8, 0x10);
  Write5b(11, 8);
  Write5b(12, 0);
  Write5b(13, 0x0E);
  std::vector<int32_t> s = Frames(40);
  const double expected = kCpuHz / (32.0 * 8 * 32);
  EXPECT_NEAR(SteppedFrequency(s, s.size() / 4, GetParam().rate, 200), expected, expected * 0.01);
  // Sixteen equally likely levels 0-15 of 96 each: a deviation of
  // 96 sqrt((16^2 - 1) / 12) about their mean, scaled by 1.5 at the output.
  const double level = 1.5 * 96 * std::sqrt(255 / 12.0);
  EXPECT_NEAR(Rms(s, s.size() / 4), level, level * Tolerance());
}

TEST_P(ChipOutput, Sunsoft5bNoiseIsBroadband) {
  Sunsoft5bInit(nullptr);
  Sunsoft5bReset();
  Write5b(6, 4);
  Write5b(7, 0x37);   // noise A only
  Write5b(8, 15);
  std::vector<int32_t> s = Frames(30);
  double rms = Rms(s, s.size() / 4);
  EXPECT_GT(rms, SquareRms(15 * 96) * 0.5);
  EXPECT_LT(rms, SquareRms(15 * 96) * 1.2);
  // Not one tone: the spacing between upward crossings varies.
  std::vector<size_t> ups;
  for (size_t i = s.size() / 4 + 1; i < s.size(); i++)
    if (s[i - 1] < 0 && s[i] >= 0) ups.push_back(i);
  ASSERT_GT(ups.size(), 20u);
  size_t shortest = SIZE_MAX, longest = 0;
  for (size_t i = 1; i < ups.size(); i++) {
    shortest = std::min(shortest, ups[i] - ups[i - 1]);
    longest = std::max(longest, ups[i] - ups[i - 1]);
  }
  EXPECT_GT(longest, 3 * shortest);
}

// ---- Namco 163 ------------------------------------------------------------------

uint8_t n163_ram[128];

void Write163(uint32_t address, uint8_t value) {
  Namco163SoundWrite(address, value);
  n163_ram[address] = value;
}

// A 32-sample square wave at address 0 played by `channels` channels (all on
// the same wave and frequency); the first channel's record is at $78.
void Start163(int channels, uint32_t freq) {
  memset(n163_ram, 0, sizeof n163_ram);
  Namco163SoundInit(n163_ram);
  for (int i = 0; i < 8; i++) n163_ram[i] = 0xFF;   // samples 0-15 at 15, 16-31 at 0
  for (int c = 0; c < channels; c++) {
    const uint32_t r = 0x78 - 8 * c;
    Write163(r + 0, static_cast<uint8_t>(freq));
    Write163(r + 2, static_cast<uint8_t>(freq >> 8));
    Write163(r + 4, static_cast<uint8_t>(0xE0 | ((freq >> 16) & 3)));   // length 32
    Write163(r + 6, 0);
    Write163(r + 7, static_cast<uint8_t>(((channels - 1) << 4) * (c == 0) | 15));
  }
}

TEST_P(ChipOutput, Namco163OneChannelHasItsFrequencyAndLevel) {
  Start163(1, 0x4000);
  double hz, rms;
  Measure(40, &hz, &rms);
  // Updated every 15 cycles, the phase crosses the 32 samples every
  // 32 x 65536 / 0x4000 updates.
  const double expected = kCpuHz * 0x4000 / (15.0 * 65536 * 32);
  EXPECT_NEAR(hz, expected, expected * 0.005);
  EXPECT_NEAR(rms, SquareRms(225 * 48), SquareRms(225 * 48) * Tolerance());
}

TEST_P(ChipOutput, Namco163EightChannelsShareTheUpdates) {
  Start163(8, 0x4000);
  EXPECT_EQ(Namco163Channels(), 8);
  double hz, rms;
  Measure(60, &hz, &rms);
  const double expected = kCpuHz * 0x4000 / (15.0 * 8 * 65536 * 32);
  EXPECT_NEAR(hz, expected, expected * 0.01);
  // Eight channels at full level average to the level of one.
  EXPECT_NEAR(rms, SquareRms(225 * 48), SquareRms(225 * 48) * 0.08);
}

// The cartridges' mixing levels (NES 2.0 19.3-19.5) against an APU pulse
// at full volume, both 50% squares measured in the output; submapper 0
// keeps the usual level.
TEST_P(ChipOutput, Namco163MixingLevelsAgainstTheApuPulse) {
  Write(0x4015, 0x01);
  Write(0x4000, 0xBF);  // 50% duty, halted length, constant volume 15
  Write(0x4002, 0xFD);
  Write(0x4003, 0x08);
  double hz, pulse;
  Measure(40, &hz, &pulse);
  struct Case {
    int submapper;
    double low_db, high_db;
  } cases[] = {{0, 12.8, 13.1}, {3, 11, 13}, {4, 16, 17}, {5, 18, 19.5}};
  for (const Case& c : cases) {
    SetUp();
    Start163(1, 0x4000);
    Namco163SoundSetLevelScale(Namco163LevelScaleFor(c.submapper));
    double rms;
    Measure(40, &hz, &rms);
    const double db = 20 * std::log10(rms / pulse);
    EXPECT_GE(db, c.low_db) << "submapper " << c.submapper;
    EXPECT_LE(db, c.high_db) << "submapper " << c.submapper;
  }
}

TEST(Namco163Sound, UpdatesOneChannelPerSliceAndWritesThePhaseBack) {
  StartSound(44100, 1);
  Start163(2, 0x10000);   // one sample per update
  const uint8_t before = n163_ram[0x79];
  cpu_timestamp = 15;
  game_hooks.sound.render_high();
  EXPECT_EQ(n163_ram[0x7D], 1) << "channel at $78 stepped once (phase bits 16-23)";
  EXPECT_EQ(n163_ram[0x75], 0) << "channel at $70 waits for the next slice";
  cpu_timestamp = 30;
  game_hooks.sound.render_high();
  EXPECT_EQ(n163_ram[0x75], 1);
  cpu_timestamp = 15 * 2 * 40;
  game_hooks.sound.render_high();
  EXPECT_EQ(n163_ram[0x7D], 40 % 32) << "wraps at the wave length";
  EXPECT_EQ(n163_ram[0x79], before);
  cpu_timestamp = 0;
}

TEST(Namco163Sound, RenderersWaitForTheFirstChannelWrite) {
  StartSound(44100, 1);
  memset(n163_ram, 0, sizeof n163_ram);
  Namco163SoundInit(n163_ram);
  EXPECT_EQ(game_hooks.sound.render_high, nullptr);
  Write163(0x10, 0x55);   // wave RAM below the records
  EXPECT_EQ(game_hooks.sound.render_high, nullptr);
  Write163(0x7F, 0x0F);
  EXPECT_NE(game_hooks.sound.render_high, nullptr);
  EXPECT_NE(game_hooks.sound.sync_high, nullptr);
}

// ---- MMC5 -----------------------------------------------------------------------

TEST_P(ChipOutput, Mmc5PulseHasItsFrequencyAndLevel) {
  Mmc5SoundInit();
  Mmc5SoundWrite(0x5015, 0x01);
  Mmc5SoundWrite(0x5000, 0xBF);   // 50% duty, halted length, constant volume 15
  Mmc5SoundWrite(0x5002, 0xFD);
  Mmc5SoundWrite(0x5003, 0x08);   // period 253: 1789773 / (16 x 254) Hz
  double hz, rms;
  Measure(40, &hz, &rms);
  EXPECT_NEAR(hz, kCpuHz / (16 * 254), kCpuHz / (16 * 254) * 0.005);
  EXPECT_NEAR(rms, SquareRms(15 * 192), SquareRms(15 * 192) * Tolerance());
}

TEST_P(ChipOutput, Mmc5SecondPulseAndPcm) {
  Mmc5SoundInit();
  Mmc5SoundWrite(0x5015, 0x02);
  Mmc5SoundWrite(0x5004, 0xB8);   // volume 8
  Mmc5SoundWrite(0x5006, 0x7F);
  Mmc5SoundWrite(0x5007, 0x08);   // period 127
  double hz, rms;
  Measure(30, &hz, &rms);
  EXPECT_NEAR(hz, kCpuHz / (16 * 128), kCpuHz / (16 * 128) * 0.005);
  EXPECT_NEAR(rms, SquareRms(8 * 192), SquareRms(8 * 192) * Tolerance());
}

TEST(Mmc5Sound, LengthCounterRunsAt240HzUnlessHalted) {
  StartSound(44100, 1);
  Mmc5SoundInit();
  Mmc5SoundWrite(0x5015, 0x03);
  Mmc5SoundWrite(0x5000, 0x9F);   // not halted
  Mmc5SoundWrite(0x5003, 0x18);   // length index 3: 2 steps
  Mmc5SoundWrite(0x5004, 0xBF);   // halted
  Mmc5SoundWrite(0x5007, 0x18);
  EXPECT_EQ(Mmc5SoundRead(0x5015), 0x03);
  cpu_timestamp = 7457 * 2 - 10;
  EXPECT_EQ(Mmc5SoundRead(0x5015), 0x03);
  cpu_timestamp = 7457 * 2 + 10;
  EXPECT_EQ(Mmc5SoundRead(0x5015), 0x02);
  Mmc5SoundWrite(0x5015, 0x00);
  EXPECT_EQ(Mmc5SoundRead(0x5015), 0x00);
  Mmc5SoundWrite(0x5003, 0x08);   // disabled: the length stays 0
  EXPECT_EQ(Mmc5SoundRead(0x5015), 0x00);
  cpu_timestamp = 0;
}

TEST(Mmc5Sound, PcmHoldsItsByteAndIgnoresZero) {
  StartSound(44100, 1);
  Mmc5SoundInit();
  Mmc5SoundWrite(0x5011, 0x40);
  cpu_timestamp = 100;
  Mmc5SoundWrite(0x5011, 0x00);
  cpu_timestamp = 200;
  game_hooks.sound.render_high();
  EXPECT_EQ(apu_sound.high[50], 0x40 * 8);
  EXPECT_EQ(apu_sound.high[150], 0x40 * 8);
  cpu_timestamp = 0;
}

TEST(ExpansionChips, SoundOffOnlyStoresRegisters) {
  StartSound(0, 0);
  Sunsoft5bInit(nullptr);
  Write5b(8, 15);
  Start163(1, 0x4000);
  Mmc5SoundInit();
  Mmc5SoundWrite(0x5000, 0x9F);
  EXPECT_EQ(game_hooks.sound.render_high, nullptr);
  EXPECT_EQ(game_hooks.sound.render_low, nullptr);
  EXPECT_EQ(mmc5_sound.control[0], 0x9F);
}

INSTANTIATE_TEST_SUITE_P(Qualities, ChipOutput, ::testing::ValuesIn(kQualities), QualityName);

// ---- 5B envelope shapes -------------------------------------------------------------

struct EnvelopeCase {
  uint8_t shape;
  const char* levels;   // 48 steps, hex digits
};

TEST(Sunsoft5bSound, EnvelopeShapes) {
  const EnvelopeCase cases[] = {
      {0x00, "FEDCBA9876543210000000000000000000000000000000000"},
      {0x04, "0123456789ABCDEF000000000000000000000000000000000"},
      {0x08, "FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210"},
      {0x0A, "FEDCBA98765432100123456789ABCDEFFEDCBA9876543210"},
      {0x0B, "FEDCBA9876543210FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
      {0x0C, "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"},
      {0x0D, "0123456789ABCDEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
      {0x0E, "0123456789ABCDEFFEDCBA98765432100123456789ABCDEF"},
      {0x0F, "0123456789ABCDEF00000000000000000000000000000000"},
  };
  for (const EnvelopeCase& c : cases) {
    StartSound(44100, 1);
    Sunsoft5bInit(nullptr);
    Sunsoft5bReset();
    Write5b(7, 0x3F);
    Write5b(8, 0x10);
    Write5b(11, 1);   // a step every 32 cycles
    Write5b(13, c.shape);
    cpu_timestamp = 32 * 48;
    game_hooks.sound.render_high();
    std::string got;
    for (int step = 0; step < 48; step++) got += "0123456789ABCDEF"[apu_sound.high[step * 32 + 16] / 96];
    EXPECT_EQ(got, std::string(c.levels).substr(0, 48)) << "shape " << int(c.shape);
    cpu_timestamp = 0;
  }
}

}  // namespace
