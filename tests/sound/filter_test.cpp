// The resampling low-pass: coefficient tables, kernel agreement, and the
// frequency response of the designed filters.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/sound/harness.h"

namespace {

// One coefficient table: index selects it within the set of its length, and rate and pal are the
// output rate and input clock it is checked against.
struct TableCase {
  int taps;
  int index;
  int rate;
  bool pal;
};

// All 12 combinations, in the index order of the tables: two per rate, the odd one for PAL. Index
// 3 is therefore 48000 Hz PAL.
std::vector<TableCase> AllTables() {
  std::vector<TableCase> v;
  const int rates[3] = {44100, 48000, 96000};
  for (int taps : {1024, 484})
    for (int i = 0; i < 6; i++) v.push_back({taps, i, rates[i / 2], (i & 1) != 0});
  return v;
}

// Only half of each symmetric filter is stored, outer tap first. With 484 taps, half[0] lands at 0
// and 483, and half[241] at the centre pair 241 and 242.
std::vector<int32_t> FullTable(const TableCase& t) {
  const int32_t* half = t.taps == 1024 ? kFirHalf1024[t.index] : kFirHalf484[t.index];
  std::vector<int32_t> c(t.taps);
  for (int i = 0; i < t.taps / 2; i++) c[i] = c[t.taps - 1 - i] = half[i];
  return c;
}

// Gain of the filter at frequency hz for the input clock.
double Response(const std::vector<int32_t>& c, double hz, double clock) {
  // One bin of a Fourier transform over the taps, with phase counted in input words. Dividing the
  // magnitude by 2^20, the sum of the taps, makes the gain at 0 Hz exactly 1.
  double re = 0, im = 0;
  for (size_t k = 0; k < c.size(); k++) {
    double w = 2 * M_PI * hz / clock * double(k);
    re += c[k] * std::cos(w);
    im += c[k] * std::sin(w);
  }
  return std::sqrt(re * re + im * im) / double(1 << 20);
}

TEST(FirTables, UnityGainAndShape) {
  for (const TableCase& t : AllTables()) {
    SCOPED_TRACE(testing::Message() << t.taps << " taps, table " << t.index);
    std::vector<int32_t> c = FullTable(t);
    int64_t sum = 0;
    for (int32_t v : c) sum += v;
    // The taps are fixed point with 20 fraction bits, so this exact sum passes a steady level
    // unchanged.
    EXPECT_EQ(sum, 1 << 20);
    // Rising to the centre: the two centre taps are the largest.
    int32_t peak = *std::max_element(c.begin(), c.end());
    EXPECT_EQ(c[t.taps / 2 - 1], peak);
  }
}

// Pins both ends of the stored halves: the four outermost taps and the four up to the centre.
// Regenerating these tables with different values means updating the numbers here.
TEST(FirTables, KnownValuesOfTheNtsc44100Tables) {
  EXPECT_EQ(std::vector<int32_t>(kFirHalf1024[0], kFirHalf1024[0] + 4), (std::vector<int32_t>{116, 9, 9, 10}));
  EXPECT_EQ(std::vector<int32_t>(kFirHalf1024[0] + 508, kFirHalf1024[0] + 512),
            (std::vector<int32_t>{21405, 21497, 21558, 21588}));
  EXPECT_EQ(std::vector<int32_t>(kFirHalf484[0], kFirHalf484[0] + 4), (std::vector<int32_t>{285, -59, -56, -55}));
  EXPECT_EQ(std::vector<int32_t>(kFirHalf484[0] + 238, kFirHalf484[0] + 242),
            (std::vector<int32_t>{18652, 18714, 18756, 18777}));
}

TEST(FirTables, PassTheAudioBandAndStopAboveTheOutputNyquist) {
  for (const TableCase& t : AllTables()) {
    SCOPED_TRACE(testing::Message() << t.taps << " taps, table " << t.index);
    std::vector<int32_t> c = FullTable(t);
    double clock = t.pal ? 1662607.125 : 1789772.7272727273;
    double pass_edge = t.taps == 1024 ? 0.30 : 0.25;   // of the output rate
    // Geometric steps from 20 Hz; at 44100 Hz the 1024-tap limit is 13230 Hz.
    for (double f = 20; f < pass_edge * t.rate; f *= 1.5) EXPECT_NEAR(Response(c, f, clock), 1.0, 0.02) << f;
    // Everything folding back into the audible band is well attenuated.
    double worst = 0;
    // A frequency of 0.6 of the rate folds to 0.4 of it, 17640 Hz at 44100. The transition band
    // from 0.5 to 0.6 is not measured.
    for (double f = 0.6 * t.rate; f < 4 * t.rate; f += t.rate / 97.0) worst = std::max(worst, Response(c, f, clock));
    EXPECT_LT(20 * std::log10(worst), -50.0);
  }
}

TEST(FirKernels, AgreeExactlyWithTheScalarDefinition) {
  std::mt19937 rng(1234);
  std::vector<int32_t> wave(8192);
  for (int round = 0; round < 3; round++) {
    // Dividing by 8 or 16 leaves 4 for both 484 and 36, and 7 is shorter than either, so a kernel
    // taking several words at a time has its leftover taps checked too.
    for (int taps : {1024, 484, 36, 7}) {
      std::vector<int32_t> c(taps);
      // Rounding up covers the middle tap of an odd length: with 7 taps, i = 3 writes slot 3 from
      // both sides.
      for (int i = 0; i < (taps + 1) / 2; i++) {
        // Any values, including ones whose products wrap in 32 bits.
        int32_t v = round == 0 ? int32_t(rng() % 50000) - 1000 : int32_t(rng());
        c[i] = c[taps - 1 - i] = v;
      }
      for (int32_t& w : wave) w = round == 2 ? int32_t(rng()) : int32_t(rng() % 82000);
      const char* name = nullptr;
      // The list ends at the first null kernel; name is kept for the failure message.
      for (int k = 0; FirKernel kernel = FirKernelAt(k, &name); k++) {
        for (int n = 0; n < 400; n++) {
          // Positions have 16 fraction bits. The word index runs from taps to 7999, which leaves a
          // full filter length before it and 192 words after it inside the wave.
          uint64_t pos = (uint64_t(taps + rng() % (8000 - taps)) << 16) | (rng() & 0xFFFF);
          ASSERT_EQ(kernel(c.data(), taps, wave.data(), pos), FirSampleScalar(c.data(), taps, wave.data(), pos))
              << name << " taps " << taps << " round " << round;
        }
      }
    }
  }
}

// The resampler over waves of runs (long flat stretches, which it computes
// once, short runs summed run by run, busy stretches through the kernels)
// gives the samples of the plain definition, whatever the words' range:
// within 16 bits, past them, negative, and so large that products wrap.
struct WaveCase {
  const char* name;
  int32_t low, high;              // word range
  uint32_t short_min, short_max;  // lengths of the short runs
  size_t words = 30000;
};

TEST(FirResampler, MatchesTheDefinitionOnFlatAndBusyWaves) {
  const WaveCase cases[] = {
      {"positive 14-bit", 0, 16383, 1, 60},
      {"signed 16-bit", -32768, 32767, 1, 60},
      {"past 16 bits", -82000, 82000, 1, 60},
      {"products wrap", INT32_MIN, INT32_MAX, 1, 60},
      {"changes near the run limit", 0, 16383, 14, 26},
      {"one word runs", -300, 300, 1, 2},
      {"longer than a frame's wave", 0, 16383, 1, 60, 45000},
  };
  for (const WaveCase& wc : cases) {
    for (int rate : {44100, 48000, 96000}) {
      for (int quality : {1, 2}) {
        SCOPED_TRACE(testing::Message() << wc.name << ", " << rate << " Hz, quality " << quality);
        FilterSetup(rate, quality, false);
        // Seeded anew for each combination, so a case has the same wave at every rate and quality.
        std::mt19937 rng(99);
        std::vector<int32_t> wave(wc.words);
        for (size_t i = 0; i < wave.size();) {
          // About a third of the runs are 1500 to 4499 words, longer than even 1024 taps, so some
          // filter windows see a single value.
          size_t run = (rng() % 3 == 0) ? 1500 + rng() % 3000
                                        : wc.short_min + rng() % (wc.short_max - wc.short_min + 1);
          // The span is computed in 64 bits because the full int32_t range has 2^32 values, which
          // would become 0 in 32 bits.
          int32_t v = int32_t(int64_t(wc.low) + int64_t(rng() % (uint64_t(int64_t(wc.high) - wc.low + 1))));
          for (size_t k = 0; k < run && i < wave.size(); k++) wave[i++] = v;
        }
        // Copied before FilterHigh runs, so the expected positions start where the call starts
        // even if it moves the filter's own position.
        uint64_t pos = filter.resample_pos;
        std::vector<int32_t> out(kOutputWaveSize);
        int32_t carry = 0;
        int32_t n = FilterHigh(wave.data(), int32_t(wave.size()), out.data(), kOutputWaveSize, &carry);
        // Keeps the comparison below from passing on little or no output. At 44100 Hz a sample
        // spans about 40.6 words, so 30000 words less a 1024-tap window give about 714.
        ASSERT_GT(n, 700);
        // The same for 30000 and 45000 words: the carry depends on the filter's length, not the
        // wave's.
        EXPECT_EQ(carry, filter.taps + 1);
        for (int32_t i = 0; i < n; i++, pos += filter.resample_step)
          ASSERT_EQ(out[i], FirSampleScalar(filter.coefficients, filter.taps, wave.data(), pos))
              << "sample " << i;
      }
    }
  }
}

}  // namespace

namespace {

// The same numbers are held in 16-bit and 32-bit arrays, so the scalar definition serves as the
// reference for the narrow kernels.
TEST(FirKernels, SixteenBitFormsAgreeWithTheScalarDefinition) {
  std::mt19937 rng(4321);
  std::vector<int32_t> wave(8192);
  std::vector<int16_t> wave16(8192);
  for (int taps : {1024, 484, 36, 7}) {
    std::vector<int32_t> c(taps);
    std::vector<int16_t> c16(taps);
    for (int i = 0; i < (taps + 1) / 2; i++) {
      // Includes -32768, whose square is 2^30: two such products already add up to 2^31, past
      // int32_t, and the kernels must still match the scalar result.
      int32_t v = int32_t(rng() % 65536) - 32768;   // the whole 16-bit range
      c[i] = c[taps - 1 - i] = v;
    }
    for (int i = 0; i < taps; i++) c16[i] = int16_t(c[i]);
    for (size_t i = 0; i < wave.size(); i++) wave16[i] = int16_t(wave[i] = int32_t(rng() % 65536) - 32768);
    const char* name = nullptr;
    for (int k = 0; FirKernel16 kernel = FirKernel16At(k, &name); k++) {
      for (int n = 0; n < 400; n++) {
        uint64_t pos = (uint64_t(taps + rng() % (8000 - taps)) << 16) | (rng() & 0xFFFF);
        ASSERT_EQ(kernel(c16.data(), taps, wave16.data(), pos), FirSampleScalar(c.data(), taps, wave.data(), pos))
            << name << " taps " << taps;
      }
    }
  }
}

}  // namespace
