// The sound unit: two pulse channels, triangle, noise and the delta-modulation
// channel, the frame sequencer with its interrupt, and the lazy renderers that
// fill the wave buffers which the output filter turns into samples.
//
// Channels are rendered only when something is about to change them (a
// register write, a sequencer step, a DMC output bit) and at the end of the
// frame. High quality renders one word per CPU cycle into apu_sound.high; low
// quality renders 16 sub-steps per output sample into apu_sound.low.
#include "core/sound/apu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include "core/bus.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/exact/exact.h"
#include "core/sound/filter.h"
#include "core/sound/wavlog.h"
#include "core/state/fields.h"

ApuState apu;

ApuSound apu_sound;

const uint8_t kApuLengthTable[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                     12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
static const int32_t kDutyTable[4] = {1, 2, 4, 6};
const int32_t kApuNoiseTable[16] = {2, 4, 8, 16, 32, 48, 64, 80, 101, 127, 190, 254, 381, 508, 1017, 2034};
const int32_t kApuDmcRateNtsc[16] = {428, 380, 340, 320, 286, 254, 226, 214,
                                     190, 160, 142, 128, 106, 84,  72,  54};
const int32_t kApuDmcRatePal[16] = {397, 353, 315, 297, 265, 235, 209, 198,
                                    176, 148, 131, 118, 98,  78,  66,  50};

// Cycles the sequencer has been running when ApuReset returns.
static constexpr int32_t kResetFrameLead = 7;
static constexpr int32_t kExactResetFrameLead = 0;

static constexpr double kNtscClock = 1789772.7272727273;
static constexpr double kPalClock = 1662607.125;
static constexpr double kDendyClock = kPalClock * 16 / 15;  // the PAL master clock / 15

// One renderer per channel, chosen by ApuSetSoundVariables. Each renders its
// channel from its mark up to target (CPU cycles into the frame's wave).
typedef void (*ChannelRenderer)(int32_t target);
// What the renderers and the flush are set up for: one renderer per
// channel, and the settings they were last built for (a change of rate,
// quality or video system restarts the wave buffers).
struct ApuSetup {
  ChannelRenderer render_fn[5];
  int configured_rate, configured_quality, configured_pal;
  bool sound_on, low_quality;
  bool powering;  // ApuReset runs for a power-on
};
static ApuSetup setup = {{}, -1, -1, -1, false, false, false};

static const int32_t* DmcRateTable() { return pal_active ? kApuDmcRatePal : kApuDmcRateNtsc; }

bool ApuSoundActive() { return setup.sound_on; }

// Rates outside what the buffers are sized for (a hand-edited setting) are
// brought to the nearest supported one; 0 and below mean sound off.
int ApuSoundRate() {
  int rate = emu_settings.sound_rate;
  if (rate <= 0) return 0;
  return std::clamp(rate, static_cast<int>(kApuMinRate), static_cast<int>(kApuMaxRate));
}

static int Volume() { return std::clamp(emu_settings.sound_volume, 0, 1000); }
bool ApuLowQuality() { return setup.low_quality; }
int32_t ApuSoundNow() { return static_cast<int32_t>(cpu_timestamp) + apu_sound.offset; }
int32_t ApuSubStep(int32_t cycles) {
  if (apu_sound.cycles_per_sample == 0 || cycles <= 0) return 0;
  return static_cast<int32_t>((static_cast<int64_t>(cycles) << 20) / apu_sound.cycles_per_sample);
}

// ---- Channel levels -------------------------------------------------------

static int PulsePeriodSilent(int ch) {
  int32_t p = apu.period[ch];
  if (p < 8 || p > 0x7FF) return 1;
  uint8_t sweep = apu.regs[ch * 4 + 1];
  if (!(sweep & 0x08) && ((p + (p >> (sweep & 7))) & 0x800)) return 1;
  return 0;
}

static bool PulseSilent(int ch) { return PulsePeriodSilent(ch) || apu.length[ch] == 0; }

static int EnvelopeLevel(const ApuEnvelope& e) { return (e.mode & 1) ? e.speed : e.volume; }

static int TriangleLevel(int32_t step) {
  int t = step & 0x1F;
  return (t & 0x10) ? (t & 0x0F) : 15 - (t & 0x0F);
}

static int32_t TrianglePeriod() { return apu.regs[0x0A] | ((apu.regs[0x0B] & 7) << 8); }
static bool TriangleFrozen() { return apu.length[2] == 0 || apu.tri_linear == 0; }
static int32_t NoisePeriod() { return 2 * kApuNoiseTable[apu.regs[0x0E] & 0x0F]; }

static constexpr uint16_t NoiseClockTap(uint16_t s, int tap) {
  uint16_t feedback = ((s >> 14) ^ (s >> tap)) & 1;
  return static_cast<uint16_t>(((s << 1) & 0x7FFF) | feedback);
}

static uint16_t NoiseClock(uint16_t s) { return NoiseClockTap(s, (apu.regs[0x0E] & 0x80) ? 8 : 13); }

// The shift register is linear over GF(2), so many clocks at once are the
// images of its bits after 2^i clocks, looked up a byte at a time: entry
// [mode][i] of low holds the image of bits 0-7, of high bits 8-14.
enum { kNoiseJumpLevels = 16 };
struct NoiseJumpTable {
  uint16_t low[2][kNoiseJumpLevels][256];
  uint16_t high[2][kNoiseJumpLevels][128];
};

static constexpr NoiseJumpTable BuildNoiseJump() {
  NoiseJumpTable t{};
  for (int mode = 0; mode < 2; mode++) {
    uint16_t image[15] = {};  // of bit b after 2^i clocks
    for (int b = 0; b < 15; b++) image[b] = NoiseClockTap(static_cast<uint16_t>(1 << b), mode ? 8 : 13);
    for (int i = 0; i < kNoiseJumpLevels; i++) {
      auto apply = [&image](uint32_t s) {
        uint16_t r = 0;
        for (int b = 0; b < 15; b++)
          if (s & (1u << b)) r = static_cast<uint16_t>(r ^ image[b]);
        return r;
      };
      for (uint32_t x = 0; x < 256; x++) t.low[mode][i][x] = apply(x);
      for (uint32_t x = 0; x < 128; x++) t.high[mode][i][x] = apply(x << 8);
      uint16_t twice[15] = {};
      for (int b = 0; b < 15; b++) twice[b] = apply(image[b]);
      for (int b = 0; b < 15; b++) image[b] = twice[b];
    }
  }
  return t;
}
static constexpr NoiseJumpTable kNoiseJump = BuildNoiseJump();

// The shift register after `clocks` clocks.
static uint16_t NoiseClocks(uint16_t s, uint32_t clocks) {
  const int mode = (apu.regs[0x0E] & 0x80) ? 1 : 0;
  const int top = kNoiseJumpLevels - 1;
  for (; clocks >> kNoiseJumpLevels; clocks -= 1u << top)
    s = kNoiseJump.low[mode][top][s & 0xFF] ^ kNoiseJump.high[mode][top][s >> 8];
  for (int i = 0; clocks; i++, clocks >>= 1)
    if (clocks & 1) s = kNoiseJump.low[mode][i][s & 0xFF] ^ kNoiseJump.high[mode][i][s >> 8];
  return s;
}

// ---- High-quality renderers ----------------------------------------------

// Adds value to the channels' levels for the n cycles from pos: a rise at
// pos and a fall at pos + n in the step wave.
static inline void AddSpan(int32_t pos, int32_t n, int32_t value) {
  apu_sound.steps[pos] += value;
  apu_sound.steps[pos + n] -= value;
}

static bool BeginSpan(int ch, int32_t& target, int32_t& pos) {
  if (target > kHiResWaveSize) target = kHiResWaveSize;
  pos = apu.render_mark[ch];
  if (pos < 0) pos = 0;
  if (target <= pos) return false;
  apu.render_mark[ch] = target;
  return true;
}

static void RenderPulseHq(int ch, int32_t target) {
  int32_t pos;
  if (!BeginSpan(ch, target, pos) || PulseSilent(ch)) return;
  const int32_t value = EnvelopeLevel(apu.env[ch]) << 24;
  const int32_t duty = kDutyTable[apu.regs[ch * 4] >> 6];
  const int32_t reload = 2 * (apu.period[ch] + 1);
  int32_t timer = apu.pulse_timer[ch];
  int32_t dpos = apu.duty_pos[ch];
  if (timer <= 0) timer = reload;
  while (pos < target) {
    int32_t n = std::min(timer, target - pos);
    if (value && dpos < duty) AddSpan(pos, n, value);
    pos += n;
    timer -= n;
    if (timer == 0) {
      timer = reload;
      dpos = (dpos + 1) & 7;
    }
  }
  apu.pulse_timer[ch] = timer;
  apu.duty_pos[ch] = dpos;
}
static void RenderPulse1Hq(int32_t target) { RenderPulseHq(0, target); }
static void RenderPulse2Hq(int32_t target) { RenderPulseHq(1, target); }

static void RenderTriangleHq(int32_t target) {
  int32_t pos;
  if (!BeginSpan(2, target, pos)) return;
  int32_t step = apu.tri_step & 0x1F;
  int32_t value = (3 * TriangleLevel(step)) << 16;
  if (TriangleFrozen()) {
    if (value) AddSpan(pos, target - pos, value);
    return;
  }
  int32_t timer = apu.tri_timer;
  if (timer <= 0) timer = TrianglePeriod() + 1;
  while (pos < target) {
    int32_t n = std::min(timer, target - pos);
    if (value) AddSpan(pos, n, value);
    pos += n;
    timer -= n;
    if (timer == 0) {
      timer = TrianglePeriod() + 1;
      step = (step + 1) & 0x1F;
      value = (3 * TriangleLevel(step)) << 16;
    }
  }
  apu.tri_timer = timer;
  apu.tri_step = step;
}

static void RenderNoiseHq(int32_t target) {
  int32_t pos;
  if (!BeginSpan(3, target, pos)) return;
  const int32_t value = apu.length[3] ? (2 * EnvelopeLevel(apu.env[2])) << 16 : 0;
  const int32_t reload = NoisePeriod();
  int32_t timer = apu.noise_timer;
  uint16_t shift = apu.noise_shift;
  if (timer <= 0) timer = reload;
  if (!value) {
    // Silent: only the timer and the shift register move on.
    const int32_t span = target - pos;
    if (span < timer) {
      apu.noise_timer = timer - span;
      return;
    }
    const int32_t rest = span - timer;
    apu.noise_shift = NoiseClocks(shift, 1 + static_cast<uint32_t>(rest / reload));
    apu.noise_timer = reload - rest % reload;
    return;
  }
  while (pos < target) {
    int32_t n = std::min(timer, target - pos);
    if (value && !(shift & 0x4000)) AddSpan(pos, n, value);
    pos += n;
    timer -= n;
    if (timer == 0) {
      timer = reload;
      shift = NoiseClock(shift);
    }
  }
  apu.noise_timer = timer;
  apu.noise_shift = shift;
}

static void RenderDmcHq(int32_t target) {
  int32_t pos;
  if (!BeginSpan(4, target, pos)) return;
  if (apu.dmc_level) AddSpan(pos, target - pos, apu.dmc_level << 16);
}

// ---- Low-quality renderers -----------------------------------------------

static constexpr int32_t kLoResSubSteps = kLoResWaveSize * 16;

static bool BeginSubSteps(int first_mark, int marks, int32_t target, int32_t& pos, int32_t& end) {
  end = std::min(ApuSubStep(target), kLoResSubSteps - 1);
  pos = std::max(apu.render_mark[first_mark], 0);
  if (end <= pos) return false;
  for (int i = 0; i < marks; i++) apu.render_mark[first_mark + i] = end;
  return true;
}

// Adds value to each sub-step i in [pos, pos + n): word i >> 4 receives it
// once per sub-step that falls in it.
static inline void AddSubSteps(int32_t pos, int32_t n, int32_t value) {
  if (!value) return;
  int32_t end = pos + n;
  int32_t word = pos >> 4;
  int32_t last = (end - 1) >> 4;
  if (word == last) {
    apu_sound.low[word] += value * n;
    return;
  }
  apu_sound.low[word] += value * (((word + 1) << 4) - pos);
  const int32_t whole = value << 4;
  for (int32_t w = word + 1; w < last; w++) apu_sound.low[w] += whole;
  apu_sound.low[last] += value * (end - (last << 4));
}

// Sub-steps until an accumulator that loses `step` per sub-step runs out
// (it is added to before it loses, so this many sub-steps share one value):
// ceil(acc / step), through a reciprocal instead of a division.
static inline int32_t SubStepsLeft(int32_t acc, int32_t step, double inverse) {
  if (acc <= step) return 1;
  int32_t k = static_cast<int32_t>(acc * inverse);
  while (static_cast<int64_t>(k) * step < acc) k++;
  while (k > 1 && static_cast<int64_t>(k - 1) * step >= acc) k--;
  return k;
}

// Both pulses through the square mix table. Between expiries of the
// accumulators the mixed value is constant, so it is added span by span.
static void RenderSquaresLq(int32_t target) {
  int32_t pos, end;
  if (!BeginSubSteps(0, 2, target, pos, end)) return;
  const int32_t step = std::max(static_cast<int32_t>(apu_sound.cycles_per_substep), 1);
  const double inverse = 1.0 / step;
  bool run[2];
  int32_t level[2], duty[2], gain[2], out[2];
  for (int ch = 0; ch < 2; ch++) {
    run[ch] = !PulseSilent(ch);
    level[ch] = run[ch] ? EnvelopeLevel(apu.env[ch]) : 0;
    duty[ch] = kDutyTable[apu.regs[ch * 4] >> 6];
    gain[ch] = (apu.period[ch] + 1) << 18;
    out[ch] = apu.duty_pos[ch] < duty[ch] ? level[ch] : 0;
  }
  while (pos < end) {
    int32_t n = end - pos;
    for (int ch = 0; ch < 2; ch++)
      if (run[ch]) n = std::min(n, SubStepsLeft(apu.lq_pulse_acc[ch], step, inverse));
    AddSubSteps(pos, n, apu_sound.square_mix[out[0] + out[1]]);
    pos += n;
    for (int ch = 0; ch < 2; ch++) {
      if (!run[ch]) continue;
      int32_t& acc = apu.lq_pulse_acc[ch];
      // n * step may pass the int32 range by less than a step; the difference fits.
      acc = static_cast<int32_t>(acc - static_cast<int64_t>(n) * step);
      if (acc <= 0) {
        do {
          acc += gain[ch];
          apu.duty_pos[ch] = (apu.duty_pos[ch] + 1) & 7;
        } while (acc <= 0);
        out[ch] = apu.duty_pos[ch] < duty[ch] ? level[ch] : 0;
      }
    }
  }
}

// Triangle, noise and DMC through the TND mix table, span by span.
static void RenderTndLq(int32_t target) {
  int32_t pos, end;
  if (!BeginSubSteps(2, 3, target, pos, end)) return;
  const int32_t step = std::max(static_cast<int32_t>(apu_sound.cycles_per_substep), 1);
  const double inverse = 1.0 / step;
  const int32_t tri_period = TrianglePeriod() + 1;
  const bool tri_run = !TriangleFrozen() && tri_period > 4;
  const int32_t tri_gain = tri_period << 17;
  const int32_t noise_gain = kApuNoiseTable[apu.regs[0x0E] & 0x0F] << 18;
  const int32_t noise_level = apu.length[3] ? 2 * EnvelopeLevel(apu.env[2]) : 0;
  const int32_t dmc = apu.dmc_level;
  apu.lq_tri_level = 3 * TriangleLevel(apu.tri_step);
  int32_t noise_out = (apu.noise_shift & 0x4000) ? 0 : noise_level;
  while (pos < end) {
    // A silent noise channel still clocks its shift register, but its
    // clocks do not change the mixed value.
    int32_t n = end - pos;
    if (noise_level) n = std::min(n, SubStepsLeft(apu.lq_noise_acc, step, inverse));
    if (tri_run) n = std::min(n, SubStepsLeft(apu.lq_tri_acc, step, inverse));
    AddSubSteps(pos, n, apu_sound.tnd_mix[apu.lq_tri_level + noise_out + dmc]);
    pos += n;
    if (tri_run) {
      apu.lq_tri_acc = static_cast<int32_t>(apu.lq_tri_acc - static_cast<int64_t>(n) * step);
      if (apu.lq_tri_acc <= 0) {
        do {
          apu.lq_tri_acc += tri_gain;
          apu.tri_step = (apu.tri_step + 1) & 0x1F;
        } while (apu.lq_tri_acc <= 0);
        apu.lq_tri_level = 3 * TriangleLevel(apu.tri_step);
      }
    }
    apu.lq_noise_acc = static_cast<int32_t>(apu.lq_noise_acc - static_cast<int64_t>(n) * step);
    if (apu.lq_noise_acc <= 0) {
      // The clocks until the accumulator is above zero again, all at once.
      const int64_t clocks = -static_cast<int64_t>(apu.lq_noise_acc) / noise_gain + 1;
      apu.lq_noise_acc = static_cast<int32_t>(apu.lq_noise_acc + clocks * noise_gain);
      apu.noise_shift = NoiseClocks(apu.noise_shift, static_cast<uint32_t>(clocks));
      noise_out = (apu.noise_shift & 0x4000) ? 0 : noise_level;
    }
  }
}

static void RenderNothing(int32_t) {}

static void RenderChannel(int ch) { setup.render_fn[ch](ApuSoundNow()); }
static void RenderAll() {
  int32_t now = ApuSoundNow();
  for (int ch = 0; ch < 5; ch++) setup.render_fn[ch](now);
}

// ---- Frame sequencer -----------------------------------------------------

// The clock's own state beside the channels'.
struct ApuClockState {
  bool irq_deferred;            // the frame interrupt rises with the next instruction
  uint8_t length_clocked;       // channels a half frame just decremented
  uint32_t length_clock_stamp;  // the cycle of that half frame when a write met it early
  // Cycles that may pass before the clock has anything to do, and what that
  // was when it was worked out: the calls in between only count it down, and
  // the countdowns owe them granted - quiet cycles.
  int32_t quiet, granted;
};
static ApuClockState clock_state = {false, 0, UINT32_MAX, 0, 0};

// Brings the countdowns up to date with the cycles of the quiet calls; the
// next call takes the full path.
static void SettleClock() {
  const int32_t owed = clock_state.granted - clock_state.quiet;
  apu.frame_countdown -= owed * 48;
  apu.dmc_countdown -= owed;
  clock_state.quiet = clock_state.granted = 0;
}

// Works out how many cycles may pass before a countdown runs out (the first
// cycle on which it would be at or below zero); none while an interrupt is
// deferred or a fetch is due.
static void QuoteClock() {
  int32_t quiet = 0;
  if (!clock_state.irq_deferred && !(apu.dmc_remaining > 0 && !apu.dmc_buffer_full) &&
      apu.frame_countdown > 0 && apu.dmc_countdown > 0)
    quiet = std::min((apu.frame_countdown + 47) / 48, apu.dmc_countdown);
  clock_state.quiet = clock_state.granted = quiet;
}

static void ClockEnvelope(ApuEnvelope& e) {
  if (e.reload) {
    e.volume = 15;
    e.divider = static_cast<uint8_t>(e.speed + 1);
    e.reload = 0;
    return;
  }
  if (e.divider > 0) e.divider--;
  if (e.divider == 0) {
    e.divider = static_cast<uint8_t>(e.speed + 1);
    if (e.volume || (e.mode & 2)) e.volume = (e.volume - 1) & 15;
  }
}

static void ClockSweep(int ch) {
  if (!apu.sweep_on[ch]) return;
  if (apu.sweep_divider[ch] > 0) apu.sweep_divider[ch]--;
  if (apu.sweep_divider[ch] != 0) return;
  uint8_t reg = apu.regs[ch * 4 + 1];
  apu.sweep_divider[ch] = static_cast<uint8_t>(((reg >> 4) & 7) + 1);
  int shift = reg & 7;
  int32_t p = apu.period[ch];
  if (reg & 0x08) {
    if (p && shift) p = p - (p >> shift) - (ch == 0 ? 1 : 0);
  } else if ((p + (p >> shift)) & 0x800) {
    apu.sweep_on[ch] = 0;
    p = 0;
  } else if (p && shift) {
    p += p >> shift;
  }
  apu.period[ch] = p;
}

static void ApuClockUnits(bool half) {
  int32_t now = ApuSoundNow();
  setup.render_fn[0](now);
  setup.render_fn[1](now);
  setup.render_fn[3](now);
  setup.render_fn[2](now);
  if (half) {
    static const uint8_t kHaltRegister[4] = {0x00, 0x04, 0x08, 0x0C};
    static const uint8_t kHaltBit[4] = {0x20, 0x20, 0x80, 0x20};
    clock_state.length_clocked = 0;
    for (int ch = 0; ch < 4; ch++) {
      if (apu.length[ch] > 0 && !(apu.regs[kHaltRegister[ch]] & kHaltBit[ch])) {
        apu.length[ch]--;
        clock_state.length_clocked |= static_cast<uint8_t>(1 << ch);
      }
    }
    ClockSweep(0);
    ClockSweep(1);
  }
  if (apu.tri_reload) {
    apu.tri_linear = apu.regs[0x08] & 0x7F;
  } else if (apu.tri_linear) {
    apu.tri_linear--;
  }
  if (!(apu.regs[0x08] & 0x80)) apu.tri_reload = 0;
  for (ApuEnvelope& e : apu.env) ClockEnvelope(e);
}

// The sequencer's events, in CPU cycles after it was (re)started. Steps
// fall on half APU cycles, so the gaps are not all equal; in the four-step
// mode the interrupt flag is raised on three consecutive cycles around the
// last step, and the sequence restarts on the third.
enum : uint8_t { kQuarter = 1, kHalf = 2, kIrq = 4, kRestart = 8 };
struct FrameEvent {
  int32_t at;
  uint8_t action;
};
enum { kFrameEvents = 6, kFrameRestartPending = kFrameEvents };
static const FrameEvent kFrameSequence[2][2][kFrameEvents] = {
    {// NTSC
     {{7457, kQuarter}, {14913, kQuarter | kHalf}, {22371, kQuarter}, {29828, kIrq},
      {29829, kQuarter | kHalf | kIrq}, {29830, kIrq | kRestart}},
     {{7457, kQuarter}, {14913, kQuarter | kHalf}, {22371, kQuarter}, {29829, 0},
      {37281, kQuarter | kHalf}, {37282, kRestart}}},
    {// PAL
     {{8313, kQuarter}, {16627, kQuarter | kHalf}, {24939, kQuarter}, {33252, kIrq},
      {33253, kQuarter | kHalf | kIrq}, {33254, kIrq | kRestart}},
     {{8313, kQuarter}, {16627, kQuarter | kHalf}, {24939, kQuarter}, {33253, 0},
      {41565, kQuarter | kHalf}, {41566, kRestart}}},
};

static const FrameEvent* FrameSequence() {
  return kFrameSequence[pal_active ? 1 : 0][(apu.frame_mode & 2) ? 1 : 0];
}

// Starts the sequence from its beginning (the delayed effect of a $4017
// write); the five-step mode clocks every unit at once.
static void ApuFrameRestart() {
  if (apu.frame_mode & 2) ApuClockUnits(true);
  apu.frame_step = 0;
  apu.frame_countdown += FrameSequence()[0].at * 48;
}

// Events that fall on the last cycle of the instruction about to run (the
// countdown ran out exactly) come too late for that instruction's interrupt
// poll, so the line rises with the next instruction.
static void ApuFrameStep() {
  if (apu.frame_step >= kFrameRestartPending) {
    ApuFrameRestart();
    return;
  }
  // The cycle-exact console clocks every cycle: the line rises on its own cycle.
  const bool last_cycle = apu.frame_countdown == 0 && !exact_mode;
  const FrameEvent* seq = FrameSequence();
  int i = apu.frame_step;
  uint8_t action = seq[i].action;
  if ((action & kIrq) && !(apu.frame_mode & 1)) {
    apu.status |= 0x40;
    if (last_cycle) {
      clock_state.irq_deferred = true;
    } else {
      CpuIrqRaise(IrqFrameCounter);
    }
  }
  if (action & kQuarter) ApuClockUnits(action & kHalf);
  if (action & kRestart) {
    apu.frame_step = 0;
    apu.frame_countdown += seq[0].at * 48;
  } else {
    apu.frame_step = static_cast<uint8_t>(i + 1);
    apu.frame_countdown += (seq[i + 1].at - seq[i].at) * 48;
  }
}

// ---- DMC -----------------------------------------------------------------

static void ApuPrepareDmc() {
  apu.dmc_address = ((0x100 + apu.dmc_address_latch) << 6) & 0x7FFF;
  apu.dmc_remaining = (apu.dmc_length_latch << 4) + 1;
}

static void ApuDmcFetch() {
  // The cycle-exact console's DMA unit steals the cycles and delivers the byte.
  if (exact_mode) {
    ExactDmcRequest();
    return;
  }
  uint32_t address = 0x8000 + (apu.dmc_address & 0x7FFF);
  uint8_t value = 0;
  for (int i = 0; i < 4; i++) value = CpuDmaRead(address);
  ApuDmcDeliver(value);
}

void ApuDmcDeliver(uint8_t value) {
  SettleClock();
  apu.dmc_buffer = value;
  apu.dmc_buffer_full = 1;
  apu.dmc_address = (apu.dmc_address + 1) & 0x7FFF;
  if (--apu.dmc_remaining == 0) {
    if (apu.dmc_format & 0x40) {
      ApuPrepareDmc();
    } else if (apu.dmc_format & 0x80) {
      // The flag is only raised while interrupts are enabled in $4010.
      apu.status |= 0x80;
      CpuIrqRaise(IrqDmc);
    }
  }
}

static void ApuDmcOutput(int cycles) {
  apu.dmc_countdown -= cycles;
  while (apu.dmc_countdown <= 0) {
    if (apu.dmc_active) {
      int delta = (apu.dmc_shift & 1) ? 2 : -2;
      if (setup.sound_on) setup.render_fn[4](ApuSoundNow() + apu.dmc_countdown);
      int level = apu.dmc_level + delta;
      if (level >= 0 && level <= 127) apu.dmc_level = static_cast<uint8_t>(level);
    }
    apu.dmc_countdown += apu.dmc_period;
    apu.dmc_shift >>= 1;
    apu.dmc_bit = (apu.dmc_bit + 1) & 7;
    if (apu.dmc_bit == 0) {
      if (apu.dmc_buffer_full) {
        apu.dmc_active = 1;
        apu.dmc_shift = apu.dmc_buffer;
        apu.dmc_buffer_full = 0;
      } else {
        apu.dmc_active = 0;
      }
    }
  }
}

// The clock with something to do: a deferred interrupt, a sequencer event,
// a DMC fetch or a DMC output bit.
static void ApuCpuClockEvents(int cycles) {
  clock_state.length_clock_stamp = UINT32_MAX;
  if (clock_state.irq_deferred) {
    clock_state.irq_deferred = false;
    if (apu.status & 0x40) CpuIrqRaise(IrqFrameCounter);
  }
  apu.frame_countdown -= cycles * 48;
  while (apu.frame_countdown <= 0) ApuFrameStep();
  if (apu.dmc_remaining > 0 && !apu.dmc_buffer_full) ApuDmcFetch();
  ApuDmcOutput(cycles);
}

// Called once per CPU instruction. Most calls only count the two
// countdowns down; those are done here without a stack frame, and any call
// on which an event is due takes the full path above.
void ApuClockChanged() { SettleClock(); }
void ApuStatePreSave() { SettleClock(); }

// Called once per CPU instruction. Until a countdown runs out, calls only
// count down the quiet cycles; the call on which it runs out settles the
// countdowns and runs the clock as every call would: the countdowns
// counted down, and any event due on the full path above.
void ApuCpuClock(int cycles) {
  if ((clock_state.quiet -= cycles) > 0) return;
  clock_state.quiet += cycles;
  SettleClock();
  int32_t frame = apu.frame_countdown - cycles * 48;
  int32_t dmc = apu.dmc_countdown - cycles;
  bool fetch = apu.dmc_remaining > 0 && !apu.dmc_buffer_full;
  if (clock_state.irq_deferred | fetch | (frame <= 0) | (dmc <= 0)) {
    ApuCpuClockEvents(cycles);
  } else {
    clock_state.length_clock_stamp = UINT32_MAX;
    apu.frame_countdown = frame;
    apu.dmc_countdown = dmc;
  }
  QuoteClock();
}

// From the countdowns as they stand once the quiet cycles already given are
// taken off (SettleClock's figures, without settling).
int32_t ApuCpuClockQuietCycles() {
  if (clock_state.irq_deferred || (apu.dmc_remaining > 0 && !apu.dmc_buffer_full)) return -1;
  const int32_t owed = clock_state.granted - clock_state.quiet;
  const int32_t frame = apu.frame_countdown - owed * 48, dmc = apu.dmc_countdown - owed;
  if (frame <= 0 || dmc <= 0) return -1;
  return std::min((frame - 1) / 48, dmc - 1);
}

// ---- Registers -----------------------------------------------------------

// A write that changes a length counter or its halt flag on the very cycle
// of a half frame meets the clock first: the clock still sees the old halt
// flag, and a reload of a counter the clock just decremented is lost. That
// cycle is the one before the half-frame event as the sequencer counts it
// for reads, so the event is run now, ahead of the write.
static void MeetHalfFrame() {
  if (apu.frame_countdown != 48 || apu.frame_step >= kFrameRestartPending) return;
  if (!(FrameSequence()[apu.frame_step].action & kHalf)) return;
  apu.frame_countdown = 0;
  ApuFrameStep();
  apu.frame_countdown += 48;   // the sequence itself keeps its time
  clock_state.length_clock_stamp = cpu_timestamp;
}

// A length load, unless a half frame on this cycle decremented the counter.
static void LoadLength(int ch, uint8_t v) {
  if (clock_state.length_clock_stamp == cpu_timestamp && (clock_state.length_clocked & (1 << ch))) return;
  apu.length[ch] = kApuLengthTable[v >> 3];
}

static void WritePulse(int ch, int reg, uint8_t v) {
  uint8_t* r = apu.regs + ch * 4;
  switch (reg) {
    case 0:
      MeetHalfFrame();
      RenderChannel(ch);
      r[0] = v;
      apu.env[ch].speed = v & 0x0F;
      apu.env[ch].mode = (v >> 4) & 3;
      break;
    case 1:
      // The sweep register decides whether the pulse is silent, so bring the
      // channel up to now before it changes.
      RenderChannel(ch);
      r[1] = v;
      apu.sweep_on[ch] = v & 0x80;
      break;
    case 2:
      RenderChannel(ch);
      r[2] = v;
      apu.period[ch] = (apu.period[ch] & 0xFF00) | v;
      break;
    case 3:
      MeetHalfFrame();
      if (apu.enabled & (1 << ch)) {
        RenderChannel(ch);
        LoadLength(ch, v);
      }
      apu.sweep_on[ch] = r[1] & 0x80;
      apu.period[ch] = ((v & 7) << 8) | r[2];
      apu.sweep_divider[ch] = static_cast<uint8_t>(((r[1] >> 4) & 7) + 1);
      apu.duty_pos[ch] = 7;
      apu.env[ch].reload = 1;
      r[3] = v;
      break;
  }
}

static void WriteStatus(uint8_t v) {
  RenderAll();
  for (int ch = 0; ch < 4; ch++)
    if (!(v & (1 << ch))) apu.length[ch] = 0;
  if (v & 0x10) {
    if (apu.dmc_remaining <= 0) {
      ApuPrepareDmc();
      if (exact_mode && !apu.dmc_buffer_full) ExactDmcLoad();
    }
  } else {
    apu.dmc_remaining = 0;
    if (exact_mode) ExactDmcAbort();
  }
  apu.status &= 0x7F;
  CpuIrqClear(IrqDmc);
  apu.enabled = v & 0x1F;
}

// The new mode applies at once (and the inhibit bit clears a pending
// interrupt); the sequencer restarts 3 or 4 cycles after the write cycle,
// depending on where the write falls within an APU cycle.
static void WriteFrameCounter(uint8_t v) {
  apu.frame_mode = v >> 6;
  if (v & 0x40) {
    CpuIrqClear(IrqFrameCounter);
    apu.status &= static_cast<uint8_t>(~0x40);
  }
  uint64_t cycle = cpu_timestamp_base + cpu_timestamp;
  apu.frame_step = kFrameRestartPending;
  apu.frame_countdown = (3 + static_cast<int32_t>(cycle & 1)) * 48;
}

void ApuWrite(uint32_t address, uint8_t v) {
  CpuSoundSync(true);
  SettleClock();
  switch (address) {
    case 0x4000: case 0x4001: case 0x4002: case 0x4003:
      WritePulse(0, address & 3, v);
      break;
    case 0x4004: case 0x4005: case 0x4006: case 0x4007:
      WritePulse(1, address & 3, v);
      break;
    case 0x4008:
      MeetHalfFrame();
      apu.regs[0x08] = v;
      break;
    case 0x4009:
      apu.regs[0x09] = v;
      break;
    case 0x400A:
      RenderChannel(2);
      apu.regs[0x0A] = v;
      break;
    case 0x400B:
      MeetHalfFrame();
      RenderChannel(2);
      if (apu.enabled & 4) LoadLength(2, v);
      apu.regs[0x0B] = v;
      apu.tri_reload = 1;
      break;
    case 0x400C:
      MeetHalfFrame();
      RenderChannel(3);
      apu.regs[0x0C] = v;
      apu.env[2].speed = v & 0x0F;
      apu.env[2].mode = (v >> 4) & 3;
      break;
    case 0x400D:
      apu.regs[0x0D] = v;
      break;
    case 0x400E:
      RenderChannel(3);
      apu.regs[0x0E] = v;
      break;
    case 0x400F:
      MeetHalfFrame();
      RenderChannel(3);
      if (apu.enabled & 8) LoadLength(3, v);
      apu.regs[0x0F] = v;
      apu.env[2].reload = 1;
      break;
    case 0x4010:
      RenderChannel(4);
      apu.dmc_period = DmcRateTable()[v & 0x0F];
      if ((apu.status & 0x80) && !(v & 0x80)) {
        CpuIrqClear(IrqDmc);
        apu.status &= 0x7F;
      }
      apu.dmc_format = v;
      break;
    case 0x4011:
      RenderChannel(4);
      apu.dmc_level = v & 0x7F;
      break;
    case 0x4012:
      apu.dmc_address_latch = v;
      break;
    case 0x4013:
      apu.dmc_length_latch = v;
      break;
    case 0x4015:
      WriteStatus(v);
      break;
    case 0x4017:
      WriteFrameCounter(v);
      break;
  }
}

uint8_t ApuReadStatus(uint32_t) {
  CpuSoundSync(false);
  uint8_t v = apu.status & 0xC0;
  for (int ch = 0; ch < 4; ch++)
    if (apu.length[ch]) v |= static_cast<uint8_t>(1 << ch);
  if (apu.dmc_remaining > 0) v |= 0x10;
  apu.status &= static_cast<uint8_t>(~0x40);
  CpuIrqClear(IrqFrameCounter);
  return v;
}

// ---- Lifecycle -----------------------------------------------------------

static void ClearWaves() {
  memset(apu_sound.high, 0, sizeof apu_sound.high);
  memset(apu_sound.steps, 0, sizeof apu_sound.steps);
  memset(apu_sound.mixed, 0, sizeof apu_sound.mixed);
  memset(apu_sound.low, 0, sizeof apu_sound.low);
  memset(apu.render_mark, 0, sizeof apu.render_mark);
  apu_sound.offset = 0;
}

void ApuInitialize() {
  memset(&apu, 0, sizeof apu);
  clock_state.quiet = clock_state.granted = 0;
  for (ChannelRenderer& r : setup.render_fn) r = RenderNothing;
  setup.configured_rate = setup.configured_quality = setup.configured_pal = -1;
  ClearWaves();
}

void ApuReset() {
  CpuSoundSync(true);
  SettleClock();
  // The cycle-exact console's reset writes $4017 again with its last value.
  const uint8_t kept_mode = exact_mode && !setup.powering ? apu.frame_mode : 0;
  apu.period[0] = apu.period[1] = 0;
  // The sequencer runs as if $00 had been written to $4017 shortly before
  // the reset: it started kResetFrameLead cycles before this point.
  apu.frame_mode = kept_mode;
  apu.frame_step = 0;
  // The cycle-exact console clocks the unit through the reset sequence's
  // own cycles, which make up the lead.
  apu.frame_countdown = (FrameSequence()[0].at - (exact_mode ? kExactResetFrameLead : kResetFrameLead)) * 48;
  apu.noise_shift = 1;
  apu.sweep_on[0] = apu.sweep_on[1] = 0;
  apu.pulse_timer[0] = apu.pulse_timer[1] = 2048;
  int32_t acc =
      apu_sound.cycles_per_substep ? static_cast<int32_t>((1u << 28) / apu_sound.cycles_per_substep) : 1;
  apu.lq_pulse_acc[0] = apu.lq_pulse_acc[1] = acc;
  apu.tri_timer = 1;
  apu.noise_timer = 2048;
  apu.dmc_active = apu.dmc_buffer_full = 0;
  apu.status = 0;
  apu.dmc_level = 0;
  apu.tri_linear = apu.tri_reload = 0;
  apu.tri_step = 0;
  apu.enabled = 0;
  for (int32_t& l : apu.length) l = 0;
  apu.dmc_address_latch = apu.dmc_length_latch = 0;
  apu.dmc_format = 0;
  apu.dmc_address = apu.dmc_remaining = 0;
  apu.dmc_shift = 0;
  apu.dmc_countdown = 1;
  apu.dmc_bit = 0;
  CpuIrqClear(IrqFrameCounter | IrqDmc);
}

void ApuPower() {
  CpuSoundSync(true);
  BusSetWriter(0x4000, 0x4013, ApuWrite);
  BusSetWriter(0x4015, 0x4015, ApuWrite);
  BusSetWriter(0x4017, 0x4017, ApuWrite);
  BusSetReader(0x4015, 0x4015, ApuReadStatus);
  memset(apu.regs, 0, sizeof apu.regs);
  setup.powering = true;
  ApuReset();
  setup.powering = false;
  ClearWaves();
  memset(apu.env, 0, sizeof apu.env);
  apu.dmc_period = DmcRateTable()[apu.dmc_format & 0x0F];
}

static void BuildMixTables(bool low) {
  int shift = low ? 4 : 0;
  apu_sound.square_mix[0] = apu_sound.tnd_mix[0] = 0;
  for (int n = 1; n < 256; n++) {
    apu_sound.square_mix[n] = static_cast<int32_t>(1564999.68 / (8128.0 / n + 100.0)) >> shift;
    apu_sound.tnd_mix[n] = static_cast<int32_t>(2681569.28 / (24329.0 / n + 100.0)) >> shift;
  }
}

void ApuSetSoundVariables() {
  int rate = ApuSoundRate();
  int quality = std::clamp(emu_settings.sound_quality, 0, 2);
  // 0 NTSC, 1 PAL, 2 Dendy (NTSC's tables at its own clock).
  int pal = pal_active ? 1 : dendy_active ? 2 : 0;
  // A change of rate, quality or video system restarts the wave buffers from
  // silence; a volume change keeps them, so the sound runs on seamlessly.
  bool restart =
      rate != setup.configured_rate || quality != setup.configured_quality || pal != setup.configured_pal;
  setup.configured_rate = rate;
  setup.configured_quality = quality;
  setup.configured_pal = pal;
  setup.sound_on = rate != 0;
  setup.low_quality = quality == 0;
  if (!setup.sound_on) {
    for (ChannelRenderer& r : setup.render_fn) r = RenderNothing;
    if (restart) ClearWaves();
    return;
  }
  BuildMixTables(setup.low_quality);
  if (setup.low_quality) {
    setup.render_fn[0] = setup.render_fn[1] = RenderSquaresLq;
    setup.render_fn[2] = setup.render_fn[3] = setup.render_fn[4] = RenderTndLq;
  } else {
    setup.render_fn[0] = RenderPulse1Hq;
    setup.render_fn[1] = RenderPulse2Hq;
    setup.render_fn[2] = RenderTriangleHq;
    setup.render_fn[3] = RenderNoiseHq;
    setup.render_fn[4] = RenderDmcHq;
  }
  double clock = pal == 1 ? kPalClock : pal == 2 ? kDendyClock : kNtscClock;
  apu_sound.cycles_per_sample = static_cast<uint32_t>(static_cast<uint64_t>(clock * 65536) / rate);
  apu_sound.cycles_per_substep = static_cast<uint32_t>(clock * 131072 / (rate * 16.0));
  if (restart) {
    FilterSetup(rate, quality, pal);
    ClearWaves();
    apu.lq_pulse_acc[0] = apu.lq_pulse_acc[1] = 0;
    if (game_hooks.sound.rate_changed) game_hooks.sound.rate_changed();
  }
  apu.dmc_period = DmcRateTable()[apu.dmc_format & 0x0F];
}

// ---- End of frame --------------------------------------------------------

// Where the mixed wave changes, for the resampler.
struct MixChanges {
  int32_t* at;  // FilterChangeBuffer()
  int32_t count;
  int32_t low, high;  // the lowest and highest mixed word
};

static inline int32_t MixWord(uint32_t w) {
  return apu_sound.tnd_mix[(w >> 16) & 0xFF] + apu_sound.square_mix[w >> 24] +
         static_cast<int32_t>(w & 0xFFFF);
}

// Mixes words [from, words) of the channels' levels (the running sum of
// the step wave) and the chips' words into apu_sound.mixed through the
// tables, clearing both for the next frame, and records where the mixed
// wave changes after word from - 1. Channels hold their levels for many
// cycles, so most words repeat the one before: sixteen words without a step
// (and, with chips, with the chips' part of the last word) are mixed at once.
template <bool kChips>
static void MixHigh(int32_t from, int32_t words, MixChanges& changes) {
  int32_t* steps = apu_sound.steps;
  int32_t* chips = apu_sound.high;
  uint32_t level = 0;  // the channels' packed levels; every span ends by the frame's end
  uint32_t last = 0;   // the last word and its mix
  int32_t mixed = 0;
  int32_t before =
      from > 0 ? apu_sound.mixed[from - 1]
               : MixWord(static_cast<uint32_t>(steps[0]) + (kChips ? static_cast<uint32_t>(chips[0]) : 0));
  if (from == 0) changes.low = changes.high = before;
  int32_t* at = changes.at;
  int32_t n = changes.count;
  int32_t low = changes.low, high = changes.high;
  int32_t i = from;
  while (i < words) {
#if defined(__SSE2__)
    if (i + 16 <= words && mixed == before) {
      const __m128i* st = reinterpret_cast<const __m128i*>(steps + i);
      __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(st), _mm_loadu_si128(st + 1)),
                                 _mm_or_si128(_mm_loadu_si128(st + 2), _mm_loadu_si128(st + 3)));
      bool quiet = _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) == 0xFFFF;
      if (kChips && quiet) {
        // The chips hold the part of the last word above the channels'.
        __m128i* ch = reinterpret_cast<__m128i*>(chips + i);
        const __m128i held = _mm_set1_epi32(static_cast<int32_t>(last - level));
        const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(ch), held),
                                                         _mm_cmpeq_epi32(_mm_loadu_si128(ch + 1), held)),
                                           _mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(ch + 2), held),
                                                         _mm_cmpeq_epi32(_mm_loadu_si128(ch + 3), held)));
        quiet = _mm_movemask_epi8(same) == 0xFFFF;
        if (quiet)
          for (int k = 0; k < 4; k++) _mm_storeu_si128(ch + k, _mm_setzero_si128());
      }
      if (quiet) {
        const __m128i value = _mm_set1_epi32(mixed);
        __m128i* out = reinterpret_cast<__m128i*>(apu_sound.mixed + i);
        for (int k = 0; k < 4; k++) _mm_storeu_si128(out + k, value);
        i += 16;
        continue;
      }
    }
#endif
    for (const int32_t end = std::min(i + 16, words); i < end; i++) {
      level += static_cast<uint32_t>(steps[i]);
      steps[i] = 0;
      uint32_t w = level;
      if (kChips) {
        w += static_cast<uint32_t>(chips[i]);
        chips[i] = 0;
      }
      if (w != last) {
        last = w;
        mixed = MixWord(w);
      }
      if (mixed != before) {
        at[n++] = i;
        low = std::min(low, mixed);
        high = std::max(high, mixed);
      }
      before = mixed;
      apu_sound.mixed[i] = mixed;
    }
  }
  // The falls of the spans that end with the frame.
  if (words >= 0) steps[words] = 0;
  changes.count = n;
  changes.low = low;
  changes.high = high;
}

static int32_t FlushHigh() {
  int32_t now = ApuSoundNow();
  const bool chips = game_hooks.sound.render_high != nullptr;
  if (chips) game_hooks.sound.render_high();
  int32_t words = std::min(now, static_cast<int32_t>(kHiResWaveSize));
  // The history the resampler kept is scanned for its changes, the new words
  // as they are mixed.
  const int32_t from = std::max(apu_sound.offset, 0);
  MixChanges changes = {FilterChangeBuffer(), 0, 0, 0};
  if (words > 0)
    changes.count =
        FilterFindChanges(apu_sound.mixed, std::min(from, words), changes.at, &changes.low, &changes.high);
  if (chips) MixHigh<true>(from, std::max(words, 0), changes);
  else MixHigh<false>(from, std::max(words, 0), changes);
  int32_t carry = 0;
  int32_t count = FilterHighRuns(apu_sound.mixed, words, changes.count, changes.low, changes.high,
                                 apu_sound.output, kOutputWaveSize, &carry);
  // Keep the last `carry` words as the history of the next frame.
  const int32_t kept = words - carry;
  if (kept >= 0) {
    memmove(apu_sound.mixed, apu_sound.mixed + kept, carry * sizeof(int32_t));
  } else {
    memmove(apu_sound.mixed - kept, apu_sound.mixed, words * sizeof(int32_t));
    memset(apu_sound.mixed, 0, -kept * sizeof(int32_t));
  }
  if (game_hooks.sound.sync_high) game_hooks.sound.sync_high(carry);
  for (int32_t& m : apu.render_mark) m = carry;
  apu_sound.offset = carry;
  if (game_hooks.sound.render_final) game_hooks.sound.render_final(apu_sound.output, count);
  FilterFinal(apu_sound.output, apu_sound.output, count, Volume(), setup.configured_quality,
              setup.configured_rate);
  if (emu_settings.lowpass) FilterLowpass(apu_sound.output, count);
  return count;
}

static int32_t FlushLow() {
  int32_t end = std::min(ApuSubStep(ApuSoundNow()), kLoResSubSteps - 1);
  int32_t frac = end & 15;
  int32_t count = end >> 4;
  if (game_hooks.sound.render_low) game_hooks.sound.render_low(frac);
  FilterFinal(apu_sound.low, apu_sound.output, count, Volume(), 0, setup.configured_rate);
  if (frac && count > 0) {
    apu_sound.low[0] = apu_sound.low[count];
    apu_sound.low[count] = 0;
  }
  for (int32_t& m : apu.render_mark) m = frac;
  apu_sound.offset = static_cast<int32_t>((static_cast<uint64_t>(frac) * apu_sound.cycles_per_sample) >> 20);
  return count;
}

int ApuFlushFrame(int32_t** buffer) {
  if (buffer) *buffer = apu_sound.output;
  if (cpu_timestamp == 0) return 0;
  int32_t count = 0;
  if (!setup.sound_on) {
    for (int32_t& m : apu.render_mark) m = 0;
    apu_sound.offset = 0;
  } else {
    RenderAll();
    count = setup.low_quality ? FlushLow() : FlushHigh();
    FilterFadeIn(apu_sound.output, count, setup.configured_rate);
  }
  apu_sound.last_sample_count = count;
  WavLogWrite(count);
  return count;
}

int32_t* ApuSoundBuffer() { return apu_sound.output; }

// ---- Save states ---------------------------------------------------------

#define APU_FIELD(member, tag) {&apu.member, sizeof apu.member, tag}
#define APU_FIELD_LE(member, tag) {&apu.member, static_cast<uint32_t>(sizeof apu.member) | STATE_LE, tag}

const StateField apu_state_fields[] = {
    APU_FIELD_LE(frame_countdown, "FHCN"),
    APU_FIELD(frame_step, "FCNT"),
    APU_FIELD(regs, "PSG"),
    APU_FIELD(enabled, "ENCH"),
    APU_FIELD(frame_mode, "IQFM"),
    APU_FIELD_LE(noise_shift, "NREG"),
    APU_FIELD(tri_reload, "TRIM"),
    APU_FIELD(tri_linear, "TRIC"),
    APU_FIELD(env[0].speed, "E0SP"),
    APU_FIELD(env[1].speed, "E1SP"),
    APU_FIELD(env[2].speed, "E2SP"),
    APU_FIELD(env[0].mode, "E0MO"),
    APU_FIELD(env[1].mode, "E1MO"),
    APU_FIELD(env[2].mode, "E2MO"),
    APU_FIELD(env[0].divider, "E0D1"),
    APU_FIELD(env[1].divider, "E1D1"),
    APU_FIELD(env[2].divider, "E2D1"),
    APU_FIELD(env[0].volume, "E0DV"),
    APU_FIELD(env[1].volume, "E1DV"),
    APU_FIELD(env[2].volume, "E2DV"),
    APU_FIELD_LE(length[0], "LEN0"),
    APU_FIELD_LE(length[1], "LEN1"),
    APU_FIELD_LE(length[2], "LEN2"),
    APU_FIELD_LE(length[3], "LEN3"),
    APU_FIELD(sweep_on, "SWEE"),
    APU_FIELD_LE(period[0], "CRF1"),
    APU_FIELD_LE(period[1], "CRF2"),
    APU_FIELD(sweep_divider, "SWCT"),
    APU_FIELD(status, "SIRQ"),
    APU_FIELD_LE(dmc_countdown, "5ACC"),
    APU_FIELD(dmc_bit, "5BIT"),
    APU_FIELD_LE(dmc_address, "5ADD"),
    APU_FIELD_LE(dmc_remaining, "5SIZ"),
    APU_FIELD(dmc_shift, "5SHF"),
    APU_FIELD(dmc_buffer_full, "5HVDM"),
    APU_FIELD(dmc_active, "5HVSP"),
    APU_FIELD(dmc_length_latch, "5SZL"),
    APU_FIELD(dmc_address_latch, "5ADL"),
    APU_FIELD(dmc_format, "5FMT"),
    APU_FIELD(dmc_level, "RWDA"),
    {nullptr, 0, nullptr},
};

#undef APU_FIELD
#undef APU_FIELD_LE

void ApuStateRestored() {
  // The countdowns are the state's: nothing is owed to them.
  clock_state.quiet = clock_state.granted = 0;
  apu.dmc_period = DmcRateTable()[apu.dmc_format & 0x0F];
  apu.dmc_level &= 0x7F;
  apu.dmc_address &= 0x7FFF;
  // A damaged or hand-edited state must not drive the renderers outside
  // their tables or spin the countdown loops for long.
  if (apu.frame_step > kFrameRestartPending) apu.frame_step = 0;
  apu.frame_mode &= 3;
  apu.noise_shift &= 0x7FFF;
  apu.tri_linear &= 0x7F;
  apu.dmc_bit &= 7;
  apu.enabled &= 0x1F;
  apu.status &= 0xC0;
  for (ApuEnvelope& e : apu.env) {
    e.speed &= 0x0F;
    e.mode &= 3;
    e.volume &= 0x0F;
  }
  for (int ch = 0; ch < 2; ch++) apu.period[ch] &= 0x7FF;
  for (int32_t& l : apu.length) l = std::clamp(l, 0, 254);
  apu.dmc_remaining = std::clamp(apu.dmc_remaining, 0, 0xFF1);
  apu.dmc_countdown = std::clamp(apu.dmc_countdown, -apu.dmc_period, 8 * 428);
  apu.frame_countdown = std::clamp(apu.frame_countdown, 0, 41566 * 48);
  // The interrupt lines follow the restored status bits.
  CpuIrqClear(IrqFrameCounter | IrqDmc);
  if (apu.status & 0x40) CpuIrqRaise(IrqFrameCounter);
  if ((apu.status & 0x80) && (apu.dmc_format & 0x80)) CpuIrqRaise(IrqDmc);
}
