// The WAV log: header and sizes, the partial file while logging, and the
// errors.
#include "core/sound/wavlog.h"
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "tests/sound/harness.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace {

// Reads finished and partial log files back as bytes and checks their header fields, sizes and
// samples. The fixture starts sound at 44100 Hz and picks a path private to the process; a test
// then opens the log, feeds it through Log or real frames, and closes it before reading the
// result. While a log is open its data sits in a ".part" file beside the target, which takes the
// final name when the log ends. Sizes follow from 44 header bytes plus 2 per mono sample.
uint32_t Le32(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
// The uint8_t casts stop bytes of 0x80 and above from sign-extending over the rest; callers
// wanting a signed sample cast the result to int16_t.
uint16_t Le16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

class WavLog : public ::testing::Test {
 protected:
  void SetUp() override {
    TestHostInstall();
    TestHostClear();
    sound_test::StartSound(44100, 1);
    dir_ = testing::TempDir() + "zorven_wav_" + std::to_string(getpid());
    path_ = dir_ + "/sub/log.wav";
  }
  void TearDown() override {
    // Also closes a log that a failed assertion left open, so it can't leak into the next test;
    // with nothing open it just returns false.
    WavLogEnd();
    remove(path_.c_str());
    remove((path_ + ".part").c_str());
  }
  // Logs `samples` samples of a ramp in writes of 735.
  void Log(int samples) {
    for (int done = 0; done < samples;) {
      int n = std::min(735, samples - done);
      // The value depends only on the sample's index, so a lost or doubled block shows up as a
      // wrong value. It passes 32767 from index 7539 on, so compare exact values only below that.
      for (int i = 0; i < n; i++) apu_sound.output[i] = (done + i) * 7 - 20000;
      WavLogWrite(n);
      done += n;
    }
  }
  std::string dir_, path_;
};

TEST_F(WavLog, OneSecondMakesAValidFile) {
  ASSERT_TRUE(WavLogBegin(path_.c_str()));
  Log(44100);
  EXPECT_TRUE(WavLogEnd());
  std::string f = TestReadText(path_);
  ASSERT_EQ(f.size(), 44u + 88200u);
  EXPECT_EQ(f.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(f, 4), f.size() - 8);
  EXPECT_EQ(f.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(f, 16), 16u);
  EXPECT_EQ(Le16(f, 20), 1);
  EXPECT_EQ(Le16(f, 22), 1);
  EXPECT_EQ(Le32(f, 24), 44100u);
  EXPECT_EQ(Le32(f, 28), 88200u);
  EXPECT_EQ(Le16(f, 32), 2);
  EXPECT_EQ(Le16(f, 34), 16);
  EXPECT_EQ(f.substr(36, 4), "data");
  EXPECT_EQ(Le32(f, 40), 88200u);
  // Sample 1000 is number 265 of the second write, so this also proves that blocks join up: it
  // must read -13000.
  EXPECT_EQ(int16_t(Le16(f, 44 + 2 * 1000)), 1000 * 7 - 20000);
  EXPECT_EQ(access((path_ + ".part").c_str(), F_OK), -1) << "the partial file is gone";
  EXPECT_FALSE(WavLogEnd()) << "nothing open any more";
}

TEST_F(WavLog, PartialFileStaysValidAndTheOldFileSurvives) {
  ASSERT_TRUE(WavLogBegin(path_.c_str()));
  // A log closed without samples is a bare header, which serves as the old file to be preserved.
  WavLogEnd();
  std::string old = TestReadText(path_);
  ASSERT_EQ(old.size(), 44u);

  ASSERT_TRUE(WavLogBegin(path_.c_str()));
  Log(3 * 44100 + 100);
  // As if the program stopped here: the ".part" file is a WAV of what its
  // header says, at most a second behind.
  std::string part = TestReadText(path_ + ".part");
  uint32_t data = Le32(part, 40);
  // 132400 samples make 264800 bytes, of which the header must own up to at least two seconds. It
  // may lag behind the data but never claim more than the file holds.
  EXPECT_GE(data, 2u * 88200u);
  EXPECT_LE(44 + data, part.size());
  EXPECT_EQ(Le32(part, 4), 36 + data);
  EXPECT_EQ(TestReadText(path_), old) << "the finished file is replaced only at the end";
  WavLogEnd();
  EXPECT_EQ(TestReadText(path_).size(), 44u + 2u * (3 * 44100 + 100));
}

TEST_F(WavLog, StalePartialFileOfAKilledRunIsReused) {
  std::string part = path_ + ".part";
  // A killed run left its partial log (longer than the next one).
  std::string stale(44 + 2 * 5000, 'x');
  // The stale file has 10044 bytes and the new log only 444, so opening without truncating would
  // leave old bytes at the end.
  ASSERT_TRUE(TestWriteFile(part, stale));
  ASSERT_TRUE(WavLogBegin(path_.c_str()));
  Log(200);
  WavLogEnd();
  std::string done = TestReadText(path_);
  ASSERT_EQ(done.size(), 44u + 400u) << "nothing of the stale file is carried into the log";
  EXPECT_EQ(Le32(done, 40), 400u);
  for (const char* leftover : {".part", ".part1"})
    EXPECT_EQ(access((path_ + leftover).c_str(), F_OK), -1) << leftover;
}

TEST_F(WavLog, UncreatableFileIsReported) {
  // Even root can't create a directory under /proc, so this fails whatever rights the tests run
  // with.
  std::string bad = "/proc/zorven/nope.wav";
  EXPECT_FALSE(WavLogBegin(bad.c_str()));
  EXPECT_NE(TestHostErrors().find("nope.wav"), std::string::npos) << TestHostErrors();
  EXPECT_FALSE(WavLogActive());
}

TEST_F(WavLog, RateChangeFinishesTheLog) {
  ASSERT_TRUE(WavLogBegin(path_.c_str()));
  Log(1000);
  emu_settings.sound_rate = 48000;
  ApuSetSoundVariables();
  // A WAV header has room for one rate, so these 500 samples must be dropped: the file keeps 1000
  // samples, 2000 bytes, at 44100 Hz.
  Log(500);
  EXPECT_FALSE(WavLogActive());
  EXPECT_NE(TestHostErrors().find("sound rate changed"), std::string::npos) << TestHostErrors();
  std::string f = TestReadText(path_);
  EXPECT_EQ(f.size(), 44u + 2000u);
  EXPECT_EQ(Le32(f, 24), 44100u);
}

TEST_F(WavLog, FramesFeedTheLog) {
  ASSERT_TRUE(WavLogBegin(path_.c_str()));
  int total = 0;
  // No WavLogWrite here: running a frame has to log its own samples, each exactly once.
  for (int i = 0; i < 10; i++) total += int(sound_test::Frame().size());
  WavLogEnd();
  EXPECT_EQ(TestReadText(path_).size(), 44u + 2u * total);
}

}  // namespace
