// VRC7 sound through the expansion slots: a known setting heard at every
// quality and rate, measured in a WAV log (pitch by zero crossings, level
// by RMS), and the chip's reset line.
#include "core/sound/vrc7_sound.h"
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include "core/sound/wavlog.h"
#include "tests/sound/harness.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

using namespace sound_test;

namespace {

void Reg(uint8_t reg, uint8_t value) {
  Vrc7SoundSelect(reg);
  Vrc7SoundData(value);
}

// An instrument at A4 (F-number 290, block 4) on `channels` channels.
void PlayA4(int channels, int instrument = 3) {
  for (int ch = 0; ch < channels; ch++) {
    Reg(static_cast<uint8_t>(0x30 + ch), static_cast<uint8_t>(instrument << 4));
    Reg(static_cast<uint8_t>(0x10 + ch), 0x22);
    Reg(static_cast<uint8_t>(0x20 + ch), 0x19);
  }
}

// A sine instrument: only the carrier sounds.
void SineUserInstrument() {
  const uint8_t patch[8] = {0x21, 0x21, 0x3F, 0x00, 0x00, 0xF0, 0x00, 0x0F};
  for (uint8_t i = 0; i < 8; i++) Reg(i, patch[i]);
}

std::vector<int32_t> ReadWav(const std::string& path, int* rate) {
  std::string s = TestReadText(path);
  std::vector<int32_t> out;
  if (s.size() < 44) return out;
  *rate = uint8_t(s[24]) | uint8_t(s[25]) << 8 | uint8_t(s[26]) << 16;
  for (size_t i = 44; i + 1 < s.size(); i += 2) out.push_back(int16_t(uint8_t(s[i]) | uint8_t(s[i + 1]) << 8));
  return out;
}

class Vrc7Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    TestHostInstall();
    path_ = testing::TempDir() + "zorven_vrc7_" + std::to_string(getpid()) + ".wav";
  }
  void TearDown() override {
    WavLogEnd();
    remove(path_.c_str());
    memset(&game_hooks.sound, 0, sizeof game_hooks.sound);
  }
  void Start(int rate, int quality) {
    StartSound(rate, quality);
    Vrc7SoundInit();
  }
  // Logs `frames` frames into the WAV file and reads it back.
  std::vector<int32_t> Logged(int frames, int* rate) {
    EXPECT_TRUE(WavLogBegin(path_.c_str()));
    Frames(frames);
    EXPECT_TRUE(WavLogEnd());
    return ReadWav(path_, rate);
  }
  std::string path_;
};

TEST_F(Vrc7Sound, SilentUntilTheFirstDataWrite) {
  Start(44100, 1);
  EXPECT_EQ(game_hooks.sound.render_final, nullptr);
  EXPECT_EQ(game_hooks.sound.render_low, nullptr);
  Vrc7SoundSelect(0x10);
  EXPECT_EQ(game_hooks.sound.render_final, nullptr);
  Vrc7SoundData(0x22);
  EXPECT_NE(game_hooks.sound.render_final, nullptr);
  EXPECT_EQ(game_hooks.sound.render_high, nullptr);
}

TEST_F(Vrc7Sound, ToneAtEveryQualityAndRate) {
  struct { int rate, quality; } cases[] = {{44100, 0}, {44100, 1}, {44100, 2}, {48000, 1}, {96000, 2}, {22050, 0}, {11025, 0}};
  double reference = 0;
  for (const auto& c : cases) {
    Start(c.rate, c.quality);
    SineUserInstrument();
    PlayA4(1, 0);
    int rate = 0;
    std::vector<int32_t> s = Logged(60, &rate);
    ASSERT_EQ(rate, c.rate);
    ASSERT_GT(s.size(), size_t(c.rate / 2));
    EXPECT_NEAR(Frequency(s, s.size() / 4, rate), 439.991, 0.6) << c.rate << " q" << c.quality;
    double rms = Rms(s, s.size() / 4);
    if (reference == 0) reference = rms;
    // Every quality plays it at the same level.
    EXPECT_NEAR(rms, reference, reference * 0.1) << c.rate << " q" << c.quality;
    EXPECT_GT(rms, 2000) << c.rate << " q" << c.quality;
  }
}

TEST_F(Vrc7Sound, SixChannelsStayBelowClipping) {
  Start(44100, 1);
  PlayA4(6);
  std::vector<int32_t> s = Frames(30);
  int32_t peak = 0;
  for (size_t i = s.size() / 2; i < s.size(); i++) peak = std::max(peak, std::abs(s[i]));
  EXPECT_GT(peak, 4000);
  EXPECT_LT(peak, 32767);
}

TEST_F(Vrc7Sound, ResetLineSilencesAndIgnoresWrites) {
  Start(44100, 1);
  SineUserInstrument();
  PlayA4(1);
  Frames(10);
  Vrc7SoundHold(true);
  EXPECT_FALSE(vrc7_opll.ch[0].key);
  PlayA4(1);
  EXPECT_FALSE(vrc7_opll.ch[0].key);
  std::vector<int32_t> s = Frames(30);
  EXPECT_LT(Rms(s, s.size() / 2), 20);
  Vrc7SoundHold(false);
  PlayA4(1);
  EXPECT_TRUE(vrc7_opll.ch[0].key);
}

TEST_F(Vrc7Sound, SoundOffOnlyStoresRegisters) {
  Start(0, 0);
  PlayA4(1);
  EXPECT_EQ(game_hooks.sound.render_final, nullptr);
  EXPECT_EQ(game_hooks.sound.render_low, nullptr);
  EXPECT_EQ(vrc7_opll.regs[0x20], 0x19);
  // Turning sound on later plays what is set.
  emu_settings.sound_rate = 44100;
  emu_settings.sound_quality = 1;
  ApuSetSoundVariables();
  EXPECT_NE(game_hooks.sound.render_final, nullptr);
}

}  // namespace

namespace {

// The chip's silence is 0: its first register write adds no step for the
// output filter to ring on, at any quality.
TEST_F(Vrc7Sound, FirstWriteDoesNotThump) {
  for (int quality : {0, 1}) {
    Start(44100, quality);
    Frames(20);
    Reg(0x10, 0x22);   // a register write that plays nothing
    ASSERT_TRUE(game_hooks.sound.render_final || game_hooks.sound.render_low);
    std::vector<int32_t> s = Frames(10);
    int32_t peak = 0;
    for (int32_t v : s) peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, 2) << "quality " << quality;
  }
}

}  // namespace
