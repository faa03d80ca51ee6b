// The OPLL synthesizer: pitch for an F-number and block, levels by channel
// volume, envelope timings against the datasheet figures, the tremolo and
// vibrato, the built-in instruments and the resampling to the output rate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/sound/opll.h"
#include "tests/sound/harness.h"

using sound_test::Frequency;
using sound_test::Rms;

namespace {

constexpr int kChipRate = 49716;   // samples per second, rounded

// A user instrument that plays a plain sine: the modulator at full
// attenuation, the carrier with an instant attack and no decay.
void PlainSine(Opll* chip, uint8_t carrier_flags = 0x21, uint8_t carrier_ar_dr = 0xF0, uint8_t carrier_sl_rr = 0x0F) {
  OpllWriteRegister(chip, 0x00, 0x21);
  OpllWriteRegister(chip, 0x01, carrier_flags);
  OpllWriteRegister(chip, 0x02, 0x3F);
  OpllWriteRegister(chip, 0x03, 0x00);
  OpllWriteRegister(chip, 0x04, 0x00);   // modulator never rises
  OpllWriteRegister(chip, 0x05, carrier_ar_dr);
  OpllWriteRegister(chip, 0x06, 0x00);
  OpllWriteRegister(chip, 0x07, carrier_sl_rr);
}

void Note(Opll* chip, int channel, int fnum, int block, int instrument, int volume, bool key = true) {
  OpllWriteRegister(chip, static_cast<uint8_t>(0x30 + channel), static_cast<uint8_t>(instrument << 4 | volume));
  OpllWriteRegister(chip, static_cast<uint8_t>(0x10 + channel), static_cast<uint8_t>(fnum & 0xFF));
  OpllWriteRegister(chip, static_cast<uint8_t>(0x20 + channel),
                    static_cast<uint8_t>((key ? 0x10 : 0) | (block << 1) | (fnum >> 8)));
}

std::vector<int32_t> Native(Opll* chip, int count) {
  std::vector<int16_t> s(static_cast<size_t>(count));
  OpllComputeNative(chip, s.data(), count);
  return std::vector<int32_t>(s.begin(), s.end());
}

std::vector<int32_t> Resampled(Opll* chip, int count) {
  std::vector<int16_t> s(static_cast<size_t>(count));
  OpllCompute(chip, s.data(), count);
  return std::vector<int32_t>(s.begin(), s.end());
}

int32_t Peak(const std::vector<int32_t>& s, size_t from) {
  int32_t p = 0;
  for (size_t i = from; i < s.size(); i++) p = std::max(p, std::abs(s[i]));
  return p;
}

class OpllTest : public ::testing::Test {
 protected:
  void SetUp() override { OpllInit(&chip, 44100); }
  Opll chip;
};

TEST_F(OpllTest, PitchFollowsFnumAndBlock) {
  struct { int fnum, block; double hz; } cases[] = {
      {256, 4, 388.405}, {384, 5, 1165.216}, {290, 4, 439.991}, {145, 5, 439.991}, {511, 7, 6202.35}, {64, 2, 24.275}};
  for (const auto& c : cases) {
    OpllInit(&chip, 44100);
    PlainSine(&chip);
    Note(&chip, 0, c.fnum, c.block, 0, 0);
    std::vector<int32_t> s = Native(&chip, kChipRate * 2);
    EXPECT_NEAR(Frequency(s, 1000, 3579545 / 72), c.hz, c.hz * 0.001) << c.fnum << "/" << c.block;
  }
}

TEST_F(OpllTest, MultiplierScalesThePitch) {
  struct { uint8_t multi; double factor; } cases[] = {{0, 0.5}, {2, 2}, {7, 7}, {11, 10}, {15, 15}};
  for (const auto& c : cases) {
    OpllInit(&chip, 44100);
    PlainSine(&chip, static_cast<uint8_t>(0x20 | c.multi));
    Note(&chip, 0, 256, 2, 0, 0);
    std::vector<int32_t> s = Native(&chip, kChipRate);
    double base = 49715.9 * 256 / (1 << 17);
    EXPECT_NEAR(Frequency(s, 1000, 3579545 / 72), base * c.factor, base * c.factor * 0.002) << int(c.multi);
  }
}

TEST_F(OpllTest, ChannelVolumeStepsThreeDecibels) {
  // Peak of the 9-bit channel output per volume value, as measured on the chip.
  const int kPeaks[16] = {255, 181, 127, 90, 63, 45, 31, 22, 15, 11, 7, 5, 3, 2, 1, 1};
  for (int volume = 0; volume < 16; volume++) {
    OpllInit(&chip, 44100);
    PlainSine(&chip);
    Note(&chip, 0, 290, 4, 0, volume);
    std::vector<int32_t> s = Native(&chip, 4000);
    EXPECT_NEAR(Peak(s, 500) / double(kOpllChannelGain), kPeaks[volume], 1.0) << "volume " << volume;
  }
  // The RMS of a sine at full level, and six channels add up.
  OpllInit(&chip, 44100);
  PlainSine(&chip);
  Note(&chip, 0, 290, 4, 0, 0);
  double one = Rms(Native(&chip, 20000), 1000);
  EXPECT_NEAR(one, 255 * kOpllChannelGain / std::sqrt(2.0), 25);
  OpllInit(&chip, 44100);
  PlainSine(&chip);
  for (int ch = 0; ch < 6; ch++) Note(&chip, ch, 290, 4, 0, 0);
  EXPECT_NEAR(Rms(Native(&chip, 20000), 1000), 6 * one, one * 0.05);
}

// Samples from key-on until the carrier's envelope is at full level; with
// key-scale rate on, block and F-number bit 8 add to the rate.
int AttackSamples(Opll* chip, int attack_rate, int block = 0, int fnum = 256, bool ksr = false) {
  OpllInit(chip, 44100);
  PlainSine(chip, ksr ? 0x31 : 0x21, static_cast<uint8_t>(attack_rate << 4));
  Note(chip, 0, fnum, block, 0, 0);
  int16_t s;
  for (int n = 1; n < 200000; n++) {
    OpllComputeNative(chip, &s, 1);
    if (chip->ch[0].op[1].env == 0) return n;
  }
  return -1;
}

TEST_F(OpllTest, AttackTimesFollowTheDatasheet) {
  // Attack 0 to 100 % in ms: effective rate 4 * AR plus (with KSR) 2 * block + fnum bit 8.
  struct { int ar, block, fnum; bool ksr; int rate; double ms; } cases[] = {
      {1, 0, 256, false, 4, 1730.15}, {2, 0, 256, false, 8, 865.08}, {3, 0, 256, false, 12, 432.54},
      {5, 0, 256, false, 20, 108.13}, {7, 0, 256, false, 28, 27.03}, {9, 0, 256, false, 36, 6.76},
      {11, 0, 256, false, 44, 1.69}, {12, 0, 256, false, 48, 0.84},
      {2, 0, 256, true, 9, 700.30}, {2, 1, 0, true, 10, 576.72}, {2, 1, 256, true, 11, 494.33},
      {5, 1, 256, true, 23, 61.79}, {8, 0, 256, true, 33, 10.94}, {11, 1, 0, true, 46, 1.13}};
  for (const auto& c : cases) {
    double ms = AttackSamples(&chip, c.ar, c.block, c.fnum, c.ksr) * 1000.0 / 49715.9;
    EXPECT_NEAR(ms, c.ms, c.ms * 0.01 + 0.01) << "rate " << c.rate;
  }
  EXPECT_EQ(AttackSamples(&chip, 15), 1);   // rates 60-63 are instant
  EXPECT_EQ(AttackSamples(&chip, 0), -1);   // rate 0 never rises
}

TEST_F(OpllTest, DecayIsLinearAndHoldsAtTheSustainLevel) {
  // One 0.375 dB unit per step; at rate 4 * DR a step every 2^(14 - DR) samples.
  for (int dr : {3, 5, 8}) {
    for (int sl : {2, 6}) {
      OpllInit(&chip, 44100);
      PlainSine(&chip, 0x21, static_cast<uint8_t>(0xF0 | dr), static_cast<uint8_t>(sl << 4 | 0x0F));
      Note(&chip, 0, 256, 0, 0, 0);
      std::vector<int16_t> s(1);
      int n = 0;
      while (chip.ch[0].op[1].state != OpllEnvSustain && n < 2000000) {
        OpllComputeNative(&chip, s.data(), 1);
        n++;
      }
      double expected = 8.0 * sl * (1 << (14 - dr));
      EXPECT_NEAR(n, expected, expected * 0.05 + 4) << "DR " << dr << " SL " << sl;
      EXPECT_EQ(chip.ch[0].op[1].env, 8 * sl);
      for (int i = 0; i < 10000; i++) OpllComputeNative(&chip, s.data(), 1);
      EXPECT_EQ(chip.ch[0].op[1].env, 8 * sl) << "a sustained tone holds";
    }
  }
}

TEST_F(OpllTest, ReleaseRates) {
  // Samples from key-off at full level until silence: the instrument's RR
  // for a sustained tone, rate 7 for a percussive one, 5 with channel sustain.
  struct { uint8_t flags; bool channel_sustain; int rate; } cases[] = {
      {0x21, false, 10}, {0x01, false, 7}, {0x21, true, 5}};
  for (const auto& c : cases) {
    OpllInit(&chip, 44100);
    PlainSine(&chip, c.flags, 0xF0, 0x0A);
    Note(&chip, 0, 256, 0, 0, 0);
    std::vector<int16_t> s(100);
    OpllComputeNative(&chip, s.data(), 100);
    // A percussive tone has begun to fall already (at RR) while keyed.
    int from = chip.ch[0].op[1].env;
    OpllWriteRegister(&chip, 0x20, c.channel_sustain ? 0x20 : 0x00);
    int n = 0;
    while (chip.ch[0].op[1].state != OpllEnvOff && n < 4000000) {
      OpllComputeNative(&chip, s.data(), 1);
      n++;
    }
    double expected = (127.0 - from) * (1 << (14 - c.rate));
    EXPECT_NEAR(n, expected, expected * 0.05) << "rate " << c.rate;
  }
}

TEST_F(OpllTest, PercussiveToneDecaysWhileKeyed) {
  OpllInit(&chip, 44100);
  PlainSine(&chip, 0x01, 0xF8, 0x2C);   // percussive, DR 8, SL 2, RR 12
  Note(&chip, 0, 256, 0, 0, 0);
  std::vector<int16_t> s(kChipRate);
  OpllComputeNative(&chip, s.data(), kChipRate);
  EXPECT_EQ(chip.ch[0].op[1].state, OpllEnvOff);
  EXPECT_TRUE(chip.ch[0].key);
}

TEST_F(OpllTest, TremoloDepthAndRate) {
  OpllInit(&chip, 44100);
  PlainSine(&chip, 0xA1);   // tremolo on the carrier
  Note(&chip, 0, 256, 6, 0, 0);
  std::vector<int32_t> s = Native(&chip, 13440 * 3);
  // Peak per 256 samples over two periods.
  std::vector<int32_t> peaks;
  for (size_t at = 13440; at + 256 <= s.size(); at += 256)
    peaks.push_back(Peak(std::vector<int32_t>(s.begin() + at, s.begin() + at + 256), 0));
  int32_t hi = *std::max_element(peaks.begin(), peaks.end());
  int32_t lo = *std::min_element(peaks.begin(), peaks.end());
  EXPECT_NEAR(20 * std::log10(double(hi) / lo), 4.875, 0.5);
  // The loudest windows repeat every 13440 samples (3.7 Hz).
  size_t first = std::max_element(peaks.begin(), peaks.end()) - peaks.begin();
  size_t next = first + 13440 / 256;
  ASSERT_LT(next + 1, peaks.size());
  EXPECT_GE(std::max({peaks[next - 1], peaks[next], peaks[next + 1]}), hi - 6);
}

TEST_F(OpllTest, VibratoSwingsAboutFourteenCents) {
  OpllInit(&chip, 44100);
  PlainSine(&chip, 0x61);   // vibrato on the carrier
  Note(&chip, 0, 448, 4, 0, 0);
  std::vector<int32_t> s = Native(&chip, 8192 * 4);
  double lo = 1e9, hi = 0;
  for (size_t at = 0; at + 1024 <= s.size(); at += 1024) {
    double f = Frequency(std::vector<int32_t>(s.begin() + at, s.begin() + at + 1024), 0, 3579545 / 72);
    lo = std::min(lo, f);
    hi = std::max(hi, f);
  }
  double cents = 1200 * std::log2(hi / lo) / 2;
  EXPECT_GT(cents, 8);
  EXPECT_LT(cents, 20);
}

TEST_F(OpllTest, EveryBuiltInInstrumentSounds) {
  for (int inst = 1; inst < 16; inst++) {
    OpllInit(&chip, 44100);
    Note(&chip, 0, 290, 4, inst, 0);
    std::vector<int32_t> s = Native(&chip, 4000);
    EXPECT_GT(Rms(s, 2000), 30) << "instrument " << inst;
    EXPECT_LE(Peak(s, 0), 255 * kOpllChannelGain) << "instrument " << inst;
  }
}

TEST_F(OpllTest, InstrumentsDecodeAsTheirRegisterBytes) {
  // Flute (4) and synth bass (14), fields of the modulator and the carrier.
  OpllInit(&chip, 44100);
  Note(&chip, 0, 256, 3, 4, 5);
  const OpllOperator& m = chip.ch[0].op[0];
  const OpllOperator& c = chip.ch[0].op[1];
  EXPECT_EQ(m.mult2, 2);
  EXPECT_EQ(m.sustained, 1);
  EXPECT_EQ(m.feedback, 7);
  EXPECT_EQ(m.sustain_level, 6 * 8);
  EXPECT_EQ(c.vibrato, 1);
  EXPECT_EQ(c.sustain_level, 2 * 8);
  EXPECT_EQ(m.level, 12 * 2);   // TL 12, no key scaling
  EXPECT_EQ(c.level, 5 * 8);    // volume 5
  Note(&chip, 1, 256, 3, 14, 0);
  EXPECT_EQ(chip.ch[1].op[0].mult2, 2);
  EXPECT_EQ(chip.ch[1].op[1].mult2, 6);
  EXPECT_EQ(chip.ch[1].op[1].sustain_level, 15 * 8);
}

TEST_F(OpllTest, UnknownRegistersAndResetAreHarmless) {
  PlainSine(&chip);
  Note(&chip, 0, 290, 4, 0, 0);
  for (int a = 0; a < 256; a++)
    if ((a >= 0x08 && a < 0x10) || (a & 15) >= 6) OpllWriteRegister(&chip, static_cast<uint8_t>(a), 0xFF);
  EXPECT_GT(Rms(Native(&chip, 2000), 500), 1000);
  OpllReset(&chip);
  EXPECT_EQ(Rms(Native(&chip, 2000), 0), 0);
  EXPECT_FALSE(chip.ch[0].key);
}

TEST_F(OpllTest, ResamplingKeepsPitchAndLevelAndRejectsAliases) {
  for (int rate : {11025, 22050, 44100, 48000, 96000}) {
    OpllInit(&chip, rate);
    PlainSine(&chip);
    Note(&chip, 0, 290, 4, 0, 0);
    std::vector<int32_t> s = Resampled(&chip, rate);
    EXPECT_NEAR(Frequency(s, rate / 10, rate), 439.991, 0.5) << rate;
    EXPECT_NEAR(Rms(s, rate / 10), 255 * kOpllChannelGain / std::sqrt(2.0), 40) << rate;
  }
  // 6202 Hz lies above the Nyquist rate of 11025 Hz: it must not fold back.
  OpllInit(&chip, 11025);
  PlainSine(&chip);
  Note(&chip, 0, 511, 7, 0, 0);
  EXPECT_LT(Rms(Resampled(&chip, 11025), 1000), 255 * kOpllChannelGain * 0.05);
}

TEST_F(OpllTest, ResamplingContinuesAcrossCalls) {
  // Frame-sized pieces give the same samples as one long call.
  Opll other;
  OpllInit(&other, 44100);
  PlainSine(&chip);
  PlainSine(&other);
  Note(&chip, 0, 290, 4, 0, 0);
  Note(&other, 0, 290, 4, 0, 0);
  std::vector<int32_t> whole = Resampled(&chip, 735 * 4);
  std::vector<int32_t> pieces;
  for (int i = 0; i < 4; i++) {
    std::vector<int32_t> p = Resampled(&other, 735);
    pieces.insert(pieces.end(), p.begin(), p.end());
  }
  EXPECT_EQ(whole, pieces);
}

}  // namespace
