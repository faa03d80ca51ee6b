#pragma once
// The output pipeline behind the sound unit: the FIR resampler from the
// per-cycle wave to the output rate, the final DC-removing volume stage and
// the optional low-pass.
#include <cstdint>

enum { kFirTapsHighest = 1024, kFirTapsHigh = 484, kFirWaveWords = 40000 };

extern const int32_t kFirHalf1024[6][512];
extern const int32_t kFirHalf484[6][242];

struct FilterState {
  int32_t taps;                  // 1024 or 484 (0 before the first setup)
  int32_t coefficients[kFirTapsHighest];
  int16_t coefficients16[kFirTapsHighest];  // the same, when they all fit
  bool fit16;
  uint64_t resample_step;        // 16.16 CPU cycles per output sample
  uint64_t resample_pos;         // 16.16 position in apu_sound.high
  int64_t a1, a2;                // final stage
  int64_t lowpass;               // optional low-pass
  int volume;                    // the volume a1 and a2 were built with
  int64_t faded_in;              // output samples of the start fade done
  // Prefix sums for waves that hold a level over runs of words: with a
  // word h = 64 q + r (0 <= r < 64) and no product past 32 bits, a term
  // (c * h) >> 6 equals c * q + ((c * r) >> 6), so a run of one level sums
  // to q times a prefix difference of the coefficients plus one of the
  // (c * r) >> 6 for its r. Both wrap in 32 bits like the kernels' sums.
  uint32_t prefix[kFirTapsHighest + 1];          // sum of c[i] for i < x
  uint32_t low_prefix[kFirTapsHighest + 1][64];  // sum of (c[i] * r) >> 6 for i < x
  int64_t largest;                               // the largest |c|
};
extern FilterState filter;

// Chooses the coefficients for the quality, rate and video system, and
// resets the resampling position.
// system: 0 NTSC, 1 PAL, 2 Dendy (the CPU clocks the samples are taken from).
void FilterSetup(int rate, int quality, int system);
// Resamples the first `words` words of `wave` into apu_sound.output; returns the
// sample count (at most max_out) and in *carry the count of trailing words
// to keep for the next frame.
int32_t FilterHigh(const int32_t* wave, int32_t words, int32_t* output, int32_t max_out,
                   int32_t* carry);
// The same over a wave whose changes are already in FilterChangeBuffer():
// the ascending indexes j in [1, words) with wave[j] != wave[j - 1],
// change_count of them (-1: not known, every window takes a kernel), and
// low and high the lowest and highest word.
int32_t FilterHighRuns(const int32_t* wave, int32_t words, int32_t change_count, int32_t low, int32_t high,
                       int32_t* output, int32_t max_out, int32_t* carry);
// Room for kFirWaveWords changes.
int32_t* FilterChangeBuffer();
// Writes the changes of words [0, words) of wave into changes as above,
// returns their count and the lowest and highest word.
int32_t FilterFindChanges(const int32_t* wave, int32_t words, int32_t* changes, int32_t* low, int32_t* high);
// Volume, DC removal and clamping of `count` words of `input` into `output`
// (which may be the same buffer); each input word is zeroed.
void FilterFinal(int32_t* input, int32_t* output, int32_t count, int volume, int quality,
                 int rate);
void FilterLowpass(int32_t* samples, int32_t count);
// The last step of the output: the first 20 ms after the final stage starts
// from rest are faded in (the gain rises as the square of the time), so the
// sound starts from silence instead of stepping to where the DC-removal
// stage begins: the resting level of the console's mix, below zero. Later
// samples are left as they are.
enum { kFadeInPerSecond = 50 };  // the fade lasts rate / 50 samples
void FilterFadeIn(int32_t* samples, int32_t count, int rate);
// Clears the final-stage and low-pass accumulators and starts the fade-in
// again (used by tests; the emulator keeps them for the whole run).
void FilterResetAccumulators();

// The FIR kernel for the output sample at 16.16 position pos: both sums of
// the two neighbouring input words and their interpolation.
int32_t FirSampleScalar(const int32_t* coefficients, int32_t taps, const int32_t* wave,
                        uint64_t pos);
// The fastest kernel this processor offers (same results as the scalar one).
typedef int32_t (*FirKernel)(const int32_t* coefficients, int32_t taps, const int32_t* wave,
                             uint64_t pos);
FirKernel FirBestKernel();
// Every kernel this build has, for tests: returns null past the last.
FirKernel FirKernelAt(int index, const char** name);

// Kernels for coefficients and wave words that all fit in 16 bits: the
// products are the same, formed by 16-bit multiplies at twice the rate.
typedef int32_t (*FirKernel16)(const int16_t* coefficients, int32_t taps, const int16_t* wave,
                               uint64_t pos);
FirKernel16 FirKernel16At(int index, const char** name);
