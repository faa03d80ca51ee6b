// The output pipeline: the FIR low-pass that resamples the per-cycle wave to
// the output rate, the final stage (volume, DC removal, clamping) and the
// optional one-pole low-pass.
//
// The FIR works in fixed point: every product of a coefficient (2^20 = unity)
// and a wave word is a 32-bit product shifted right by 6, the sums wrap in
// 32 bits, and the two sums of neighbouring positions are interpolated by the
// fractional position. The vector kernels below give exactly the results of
// the scalar one; they rely on the coefficient table being symmetric, which
// lets them walk coefficients and wave words in the same direction.
#include "core/sound/filter.h"

#if defined(__x86_64__) || defined(__i386__)
#define ZORVEN_FIR_X86 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

FilterState filter;
// The resampler's kernels for this processor, and its scratch space: the
// wave in 16 bits for those kernels, filled as far as they have read, and
// where the wave changes.
// At a change, the difference of the words' high parts (word >> 6) before and
// after it and the low parts (word & 63) of both.
struct FirChange {
  uint32_t dq;
  uint8_t low_before, low_after;
};

struct FirWork {
  FirKernel kernel;
  FirKernel16 kernel16;
  int16_t wave16[kFirWaveWords];
  int32_t changes[kFirWaveWords];  // ascending indexes j with wave[j] != wave[j - 1]
  FirChange terms[kFirWaveWords];  // of each change
};
static FirWork fir;

// ---- Kernels ---------------------------------------------------------------

static inline int32_t Interpolate(uint64_t pos, uint32_t s0, uint32_t s1) {
  int64_t f = static_cast<int64_t>(pos & 0xFFFF);
  int64_t v = (65536 - f) * static_cast<int32_t>(s0) + f * static_cast<int32_t>(s1);
  return static_cast<int32_t>(v >> 27);
}

static inline uint32_t Term(int32_t c, int32_t h) {
  int32_t product = static_cast<int32_t>(static_cast<uint32_t>(c) * static_cast<uint32_t>(h));
  return static_cast<uint32_t>(product >> 6);
}

// The definition: S0 = sum of (c[k] * H[m - k]) >> 6, S1 the same at m + 1.
int32_t FirSampleScalar(const int32_t* c, int32_t taps, const int32_t* wave, uint64_t pos) {
  const int32_t* h = wave + (pos >> 16);
  uint32_t s0 = 0, s1 = 0;
  for (int32_t k = 0; k < taps; k++) {
    s0 += Term(c[k], h[-k]);
    s1 += Term(c[k], h[1 - k]);
  }
  return Interpolate(pos, s0, s1);
}

#if ZORVEN_FIR_X86
// With c symmetric, sum of c[k] * H[m - k] equals sum of c[j] * H[m - N + 1 + j].
__attribute__((target("sse4.1"))) static int32_t FirSampleSse41(const int32_t* c, int32_t taps,
                                                                 const int32_t* wave, uint64_t pos) {
  const int32_t* h = wave + (pos >> 16) - (taps - 1);
  __m128i a0 = _mm_setzero_si128(), a1 = _mm_setzero_si128();
  int32_t j = 0;
  for (; j + 4 <= taps; j += 4) {
    __m128i cj = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + j));
    __m128i h0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + j));
    __m128i h1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + j + 1));
    a0 = _mm_add_epi32(a0, _mm_srai_epi32(_mm_mullo_epi32(cj, h0), 6));
    a1 = _mm_add_epi32(a1, _mm_srai_epi32(_mm_mullo_epi32(cj, h1), 6));
  }
  alignas(16) uint32_t l0[4], l1[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l0), a0);
  _mm_store_si128(reinterpret_cast<__m128i*>(l1), a1);
  uint32_t s0 = l0[0] + l0[1] + l0[2] + l0[3];
  uint32_t s1 = l1[0] + l1[1] + l1[2] + l1[3];
  for (; j < taps; j++) {
    s0 += Term(c[j], h[j]);
    s1 += Term(c[j], h[j + 1]);
  }
  return Interpolate(pos, s0, s1);
}

__attribute__((target("avx2"))) static int32_t FirSampleAvx2(const int32_t* c, int32_t taps,
                                                              const int32_t* wave, uint64_t pos) {
  const int32_t* h = wave + (pos >> 16) - (taps - 1);
  __m256i a0 = _mm256_setzero_si256(), a1 = _mm256_setzero_si256();
  __m256i b0 = _mm256_setzero_si256(), b1 = _mm256_setzero_si256();
  int32_t j = 0;
  for (; j + 16 <= taps; j += 16) {
    __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + j));
    __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + j + 8));
    __m256i h00 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + j));
    __m256i h01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + j + 1));
    __m256i h10 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + j + 8));
    __m256i h11 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + j + 9));
    a0 = _mm256_add_epi32(a0, _mm256_srai_epi32(_mm256_mullo_epi32(c0, h00), 6));
    a1 = _mm256_add_epi32(a1, _mm256_srai_epi32(_mm256_mullo_epi32(c0, h01), 6));
    b0 = _mm256_add_epi32(b0, _mm256_srai_epi32(_mm256_mullo_epi32(c1, h10), 6));
    b1 = _mm256_add_epi32(b1, _mm256_srai_epi32(_mm256_mullo_epi32(c1, h11), 6));
  }
  a0 = _mm256_add_epi32(a0, b0);
  a1 = _mm256_add_epi32(a1, b1);
  for (; j + 8 <= taps; j += 8) {
    __m256i cj = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + j));
    __m256i h0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + j));
    __m256i h1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + j + 1));
    a0 = _mm256_add_epi32(a0, _mm256_srai_epi32(_mm256_mullo_epi32(cj, h0), 6));
    a1 = _mm256_add_epi32(a1, _mm256_srai_epi32(_mm256_mullo_epi32(cj, h1), 6));
  }
  __m128i r0 = _mm_add_epi32(_mm256_castsi256_si128(a0), _mm256_extracti128_si256(a0, 1));
  __m128i r1 = _mm_add_epi32(_mm256_castsi256_si128(a1), _mm256_extracti128_si256(a1, 1));
  for (; j + 4 <= taps; j += 4) {
    __m128i cj = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + j));
    __m128i h0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + j));
    __m128i h1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + j + 1));
    r0 = _mm_add_epi32(r0, _mm_srai_epi32(_mm_mullo_epi32(cj, h0), 6));
    r1 = _mm_add_epi32(r1, _mm_srai_epi32(_mm_mullo_epi32(cj, h1), 6));
  }
  alignas(16) uint32_t l0[4], l1[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l0), r0);
  _mm_store_si128(reinterpret_cast<__m128i*>(l1), r1);
  uint32_t s0 = l0[0] + l0[1] + l0[2] + l0[3];
  uint32_t s1 = l1[0] + l1[1] + l1[2] + l1[3];
  for (; j < taps; j++) {
    s0 += Term(c[j], h[j]);
    s1 += Term(c[j], h[j + 1]);
  }
  return Interpolate(pos, s0, s1);
}

// 16-bit forms: mullo and mulhi give the low and high halves of each
// 32-bit product, and interleaving them rebuilds the products (their order
// does not matter to the sums).
static int32_t FirSample16Sse2(const int16_t* c, int32_t taps, const int16_t* wave, uint64_t pos) {
  const int16_t* h = wave + (pos >> 16) - (taps - 1);
  __m128i a0 = _mm_setzero_si128(), a1 = _mm_setzero_si128();
  int32_t j = 0;
  for (; j + 8 <= taps; j += 8) {
    __m128i cj = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + j));
    __m128i h0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + j));
    __m128i h1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + j + 1));
    __m128i lo0 = _mm_mullo_epi16(cj, h0), hi0 = _mm_mulhi_epi16(cj, h0);
    __m128i lo1 = _mm_mullo_epi16(cj, h1), hi1 = _mm_mulhi_epi16(cj, h1);
    a0 = _mm_add_epi32(a0, _mm_srai_epi32(_mm_unpacklo_epi16(lo0, hi0), 6));
    a0 = _mm_add_epi32(a0, _mm_srai_epi32(_mm_unpackhi_epi16(lo0, hi0), 6));
    a1 = _mm_add_epi32(a1, _mm_srai_epi32(_mm_unpacklo_epi16(lo1, hi1), 6));
    a1 = _mm_add_epi32(a1, _mm_srai_epi32(_mm_unpackhi_epi16(lo1, hi1), 6));
  }
  alignas(16) uint32_t l0[4], l1[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l0), a0);
  _mm_store_si128(reinterpret_cast<__m128i*>(l1), a1);
  uint32_t s0 = l0[0] + l0[1] + l0[2] + l0[3];
  uint32_t s1 = l1[0] + l1[1] + l1[2] + l1[3];
  for (; j < taps; j++) {
    s0 += Term(c[j], h[j]);
    s1 += Term(c[j], h[j + 1]);
  }
  return Interpolate(pos, s0, s1);
}

__attribute__((target("avx2"))) static int32_t FirSample16Avx2(const int16_t* c, int32_t taps,
                                                                const int16_t* wave, uint64_t pos) {
  const int16_t* h = wave + (pos >> 16) - (taps - 1);
  __m256i a0 = _mm256_setzero_si256(), a1 = _mm256_setzero_si256();
  __m256i b0 = _mm256_setzero_si256(), b1 = _mm256_setzero_si256();
  int32_t j = 0;
  for (; j + 16 <= taps; j += 16) {
    __m256i cj = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + j));
    __m256i h0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + j));
    __m256i h1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + j + 1));
    __m256i lo0 = _mm256_mullo_epi16(cj, h0), hi0 = _mm256_mulhi_epi16(cj, h0);
    __m256i lo1 = _mm256_mullo_epi16(cj, h1), hi1 = _mm256_mulhi_epi16(cj, h1);
    a0 = _mm256_add_epi32(a0, _mm256_srai_epi32(_mm256_unpacklo_epi16(lo0, hi0), 6));
    b0 = _mm256_add_epi32(b0, _mm256_srai_epi32(_mm256_unpackhi_epi16(lo0, hi0), 6));
    a1 = _mm256_add_epi32(a1, _mm256_srai_epi32(_mm256_unpacklo_epi16(lo1, hi1), 6));
    b1 = _mm256_add_epi32(b1, _mm256_srai_epi32(_mm256_unpackhi_epi16(lo1, hi1), 6));
  }
  a0 = _mm256_add_epi32(a0, b0);
  a1 = _mm256_add_epi32(a1, b1);
  __m128i r0 = _mm_add_epi32(_mm256_castsi256_si128(a0), _mm256_extracti128_si256(a0, 1));
  __m128i r1 = _mm_add_epi32(_mm256_castsi256_si128(a1), _mm256_extracti128_si256(a1, 1));
  alignas(16) uint32_t l0[4], l1[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l0), r0);
  _mm_store_si128(reinterpret_cast<__m128i*>(l1), r1);
  uint32_t s0 = l0[0] + l0[1] + l0[2] + l0[3];
  uint32_t s1 = l1[0] + l1[1] + l1[2] + l1[3];
  for (; j < taps; j++) {
    s0 += Term(c[j], h[j]);
    s1 += Term(c[j], h[j + 1]);
  }
  return Interpolate(pos, s0, s1);
}

#endif  // ZORVEN_FIR_X86

struct Kernel16Entry {
  const char* name;
  FirKernel16 kernel;
  bool (*supported)();
};

struct KernelEntry {
  const char* name;
  FirKernel kernel;
  bool (*supported)();
};

static bool Always() { return true; }
#if ZORVEN_FIR_X86
static bool HasSse41() { return __builtin_cpu_supports("sse4.1"); }
static bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

static const KernelEntry kKernels[] = {
#if ZORVEN_FIR_X86
    {"avx2", FirSampleAvx2, HasAvx2},
    {"sse4.1", FirSampleSse41, HasSse41},
#endif
    {"scalar", FirSampleScalar, Always},
};

// Without vector units there is no 16-bit form; the 32-bit kernel serves.
static const Kernel16Entry kKernels16[] = {
#if ZORVEN_FIR_X86
    {"avx2-16", FirSample16Avx2, HasAvx2},
    {"sse2-16", FirSample16Sse2, Always},
#endif
    {nullptr, nullptr, nullptr},
};

FirKernel16 FirKernel16At(int index, const char** name) {
  int n = 0;
  for (const Kernel16Entry& k : kKernels16) {
    if (!k.kernel || !k.supported()) continue;
    if (n++ == index) {
      if (name) *name = k.name;
      return k.kernel;
    }
  }
  return nullptr;
}

FirKernel FirBestKernel() {
  for (const KernelEntry& k : kKernels)
    if (k.supported()) return k.kernel;
  return FirSampleScalar;
}

FirKernel FirKernelAt(int index, const char** name) {
  int n = 0;
  for (const KernelEntry& k : kKernels) {
    if (!k.supported()) continue;
    if (n++ == index) {
      if (name) *name = k.name;
      return k.kernel;
    }
  }
  return nullptr;
}

// ---- Setup and resampling ----------------------------------------------------

static int TableIndex(int rate, bool pal) {
  int base = rate == 48000 ? 2 : rate == 96000 ? 4 : 0;
  return base + (pal ? 1 : 0);
}

void FilterSetup(int rate, int quality, int system) {
  if (!fir.kernel) fir.kernel = FirBestKernel();
  if (!fir.kernel16) fir.kernel16 = FirKernel16At(0, nullptr);
  // The Dendy's clock (PAL master / 15) lies near NTSC's: it takes NTSC's kernels.
  const bool pal = system == 1;
  const double clock = system == 1 ? 1662607.125 : system == 2 ? 1662607.125 * 16 / 15 : 1789772.7272727273;
  int32_t taps = quality >= 2 ? kFirTapsHighest : kFirTapsHigh;
  const int32_t* half = quality >= 2 ? kFirHalf1024[TableIndex(rate, pal)] : kFirHalf484[TableIndex(rate, pal)];
  filter.taps = taps;
  for (int32_t i = 0; i < taps / 2; i++) {
    filter.coefficients[i] = half[i];
    filter.coefficients[taps - 1 - i] = half[i];
  }
  filter.fit16 = true;
  for (int32_t i = 0; i < taps; i++) {
    filter.coefficients16[i] = static_cast<int16_t>(filter.coefficients[i]);
    if (filter.coefficients[i] != filter.coefficients16[i]) filter.fit16 = false;
  }
  filter.largest = 0;
  filter.prefix[0] = 0;
  for (int32_t r = 0; r < 64; r++) filter.low_prefix[0][r] = 0;
  for (int32_t i = 0; i < taps; i++) {
    const int64_t c = filter.coefficients[i];
    filter.largest = std::max(filter.largest, c < 0 ? -c : c);
    filter.prefix[i + 1] = filter.prefix[i] + static_cast<uint32_t>(c);
    for (int32_t r = 0; r < 64; r++)
      filter.low_prefix[i + 1][r] = filter.low_prefix[i][r] + static_cast<uint32_t>((c * r) >> 6);
  }
  filter.resample_step = rate > 0 ? static_cast<uint64_t>(clock * 65536) / static_cast<uint64_t>(rate) : 0;
  filter.resample_pos = static_cast<uint64_t>(taps + 1) << 16;
}

int32_t FilterFindChanges(const int32_t* wave, int32_t words, int32_t* changes, int32_t* low, int32_t* high) {
  if (words < 1) return 0;
  int32_t n = 0;
  int32_t lo = wave[0], hi = wave[0];
  int32_t i = 1;
#if ZORVEN_FIR_X86
  for (; i + 4 <= words; i += 4) {
    __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wave + i));
    __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wave + i - 1));
    int differ = ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(now, before))) & 0xF;
    while (differ) {
      const int32_t j = i + __builtin_ctz(differ);
      differ &= differ - 1;
      changes[n++] = j;
      lo = std::min(lo, wave[j]);
      hi = std::max(hi, wave[j]);
    }
  }
#endif
  for (; i < words; i++) {
    if (wave[i] == wave[i - 1]) continue;
    changes[n++] = i;
    lo = std::min(lo, wave[i]);
    hi = std::max(hi, wave[i]);
  }
  *low = lo;
  *high = hi;
  return n;
}

// The sample at pos from the runs of the wave: the changes [from, to) are
// those in (start, m + 1], the windows of the two sums being [start, m] and
// [start + 1, m + 1]. Each sum is the level at its window's end over all taps,
// corrected at every change by the difference of the levels before and
// after it over the taps before the change.
static int32_t RunSample(const int32_t* wave, int32_t from, int32_t to, int32_t start, int32_t m,
                         uint64_t pos) {
  const int32_t taps = filter.taps;
  const int32_t end = wave[m + 1];
  const uint32_t tail =
      static_cast<uint32_t>(end >> 6) * filter.prefix[taps] + filter.low_prefix[taps][end & 63];
  uint32_t s0 = tail, s1 = tail;
  for (int32_t k = from; k < to; k++) {
    const FirChange& c = fir.terms[k];
    const int32_t x = fir.changes[k] - start;  // 1 to taps
    const uint32_t* l0 = filter.low_prefix[x];
    const uint32_t* l1 = filter.low_prefix[x - 1];
    s0 += c.dq * filter.prefix[x] + l0[c.low_before] - l0[c.low_after];
    s1 += c.dq * filter.prefix[x - 1] + l1[c.low_before] - l1[c.low_after];
  }
  return Interpolate(pos, s0, s1);
}

// The parts of each change the run-by-run sums take.
static void PrepareChanges(const int32_t* wave, int32_t count) {
  for (int32_t k = 0; k < count; k++) {
    const int32_t j = fir.changes[k];
    const int32_t before = wave[j - 1], after = wave[j];
    fir.terms[k] = {static_cast<uint32_t>(before >> 6) - static_cast<uint32_t>(after >> 6),
                    static_cast<uint8_t>(before & 63), static_cast<uint8_t>(after & 63)};
  }
}

// Windows with more changes than this are cheaper for the vector kernels.
static constexpr int32_t kRunSampleLimit = 24;

// Copies words [from, to) of the wave into its 16-bit form (they fit).
static void PackWave16(const int32_t* wave, int16_t* wave16, int32_t from, int32_t to) {
  int32_t i = from;
#if ZORVEN_FIR_X86
  for (; i + 8 <= to; i += 8) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wave + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wave + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(wave16 + i), _mm_packs_epi32(a, b));
  }
#endif
  for (; i < to; i++) wave16[i] = static_cast<int16_t>(wave[i]);
}

int32_t* FilterChangeBuffer() { return fir.changes; }

int32_t FilterHigh(const int32_t* wave, int32_t words, int32_t* output, int32_t max_out,
                   int32_t* carry) {
  int32_t low = 0, high = 0;
  int32_t changes = -1;
  if (words <= kFirWaveWords) changes = FilterFindChanges(wave, words, fir.changes, &low, &high);
  return FilterHighRuns(wave, words, changes, low, high, output, max_out, carry);
}

int32_t FilterHighRuns(const int32_t* wave, int32_t words, int32_t change_count, int32_t low, int32_t high,
                       int32_t* output, int32_t max_out, int32_t* carry) {
  const int32_t taps = filter.taps;
  if (taps == 0 || filter.resample_step == 0 || words < 1) {
    *carry = std::max(words, 0);
    return 0;
  }
  const uint64_t limit = static_cast<uint64_t>(words - 1) << 16;
  const uint64_t step = filter.resample_step;
  uint64_t pos = filter.resample_pos;
  // The kernels read taps - 1 words before the position.
  const uint64_t first = static_cast<uint64_t>(taps - 1) << 16;
  if (pos < first) pos = first;
  // Where the products of every coefficient and word stay within 32 bits,
  // windows with few changes are summed run by run; the others, and every
  // window when products may wrap, go through a kernel, a 16-bit one when
  // every word fits.
  const bool scanned = change_count >= 0 && words <= kFirWaveWords;
  if (!scanned) change_count = 0;
  const int32_t* changes = fir.changes;
  int16_t* wave16 = fir.wave16;
  const int64_t widest = std::max(-static_cast<int64_t>(low), static_cast<int64_t>(high));
  const bool runs = scanned && filter.largest * widest <= INT32_MAX;
  const bool use16 = scanned && fir.kernel16 && filter.fit16 && low >= -32768 && high <= 32767;
  if (runs) PrepareChanges(wave, change_count);
  int32_t packed = 0;  // wave16 holds words [0, packed)
  int32_t from = 0, to = 0;
  int32_t count = 0;
  while (pos < limit && count < max_out) {
    const int32_t m = static_cast<int32_t>(pos >> 16);
    const int32_t start = m - (taps - 1);
    while (from < change_count && changes[from] <= start) from++;
    if (to < from) to = from;
    while (to < change_count && changes[to] <= m + 1) to++;
    if (runs && to - from <= kRunSampleLimit) {
      output[count++] = RunSample(wave, from, to, start, m, pos);
    } else if (use16) {
      if (packed < m + 2) {
        PackWave16(wave, wave16, std::max(packed, start), m + 2);
        packed = m + 2;
      }
      output[count++] = fir.kernel16(filter.coefficients16, taps, wave16, pos);
    } else {
      output[count++] = fir.kernel(filter.coefficients, taps, wave, pos);
    }
    pos += step;
  }
  if (pos < limit) pos += ((limit - pos + step - 1) / step) * step;  // overfull frame
  filter.resample_pos = pos - limit + (static_cast<uint64_t>(taps) << 16);
  *carry = taps + 1;
  return count;
}

// ---- Final stage ---------------------------------------------------------------

void FilterFinal(int32_t* input, int32_t* output, int32_t count, int volume, int quality, int rate) {
  if (rate <= 0) rate = 44100;
  int64_t m = (static_cast<int64_t>(std::max(volume, 0)) * 0x30000 / 4) / 100;
  if (quality >= 1) {
    m /= 4;
  } else {
    m *= 2;
  }
  // The accumulators hold the signal's slow part at the volume it was mixed
  // with; rescale them when the volume changes, so that a new volume applies
  // to the whole signal at once instead of leaving a decaying offset (a thump
  // on every step of a volume control).
  volume = std::max(volume, 0);
  if (volume != filter.volume && filter.volume > 0) {
    filter.a1 = filter.a1 * volume / filter.volume;
    filter.a2 = filter.a2 * volume / filter.volume;
  }
  filter.volume = volume;
  const int64_t k1 = 0x5E0000 / rate;
  const int64_t k2 = 0x180000 / rate;
  int64_t a1 = filter.a1, a2 = filter.a2;
  for (int32_t i = 0; i < count; i++) {
    int64_t v = static_cast<int64_t>(input[i]) * m;
    a1 += ((v - a1) * k1) >> 16;
    a2 += ((v - a1 - a2) * k2) >> 16;
    input[i] = 0;
    int64_t out = (a1 + a2 - v) >> 16;
    output[i] = static_cast<int32_t>(std::clamp<int64_t>(out, -32768, 32767));
  }
  filter.a1 = a1;
  filter.a2 = a2;
}

void FilterLowpass(int32_t* samples, int32_t count) {
  int64_t a = filter.lowpass;
  for (int32_t i = 0; i < count; i++) {
    a += ((static_cast<int64_t>(samples[i]) << 16) - a) >> 3;
    samples[i] = static_cast<int32_t>(a >> 16);
  }
  filter.lowpass = a;
}

void FilterFadeIn(int32_t* samples, int32_t count, int rate) {
  const int64_t length = std::max(rate, int(kFadeInPerSecond)) / kFadeInPerSecond;
  int64_t i = filter.faded_in;
  if (i >= length) return;
  const int64_t whole = length * length;
  for (int32_t k = 0; k < count && i < length; k++, i++)
    samples[k] = static_cast<int32_t>(samples[k] * i * i / whole);
  filter.faded_in = i;
}

void FilterResetAccumulators() {
  filter.a1 = filter.a2 = 0;
  filter.lowpass = 0;
  filter.volume = 0;
  filter.faded_in = 0;
}
