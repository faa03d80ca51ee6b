// The OPLL synthesizer. Each channel is a modulator whose output shifts the
// phase of a carrier; operator levels are computed in the log domain (a
// quarter-sine table of -log2 values plus the attenuation, then a table of
// powers of two), as the chip does without multipliers. Envelope steps are
// taken on a global sample counter: the upper bits of an effective rate say
// how many samples lie between step opportunities, the lower bits which of
// eight opportunities are used.
#include "core/sound/opll.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns register writes into FM sound in two stages. A write lands in OpllWriteRegister, which
// stores the byte, has UpdateChannel derive each operator's steps, levels and rates from it, and
// then acts on a key change. ComputeSample later works from those derived values alone, moving the
// counters, envelopes and phases on by one chip sample. OpllCompute pulls such samples into a ring
// as its fractional position passes them and filters the ring with the coefficients OpllSetRate
// built, so a rate must be set first; OpllComputeNative takes them directly.
const uint8_t kOpllVrc7Patches[16][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x03, 0x21, 0x05, 0x06, 0xE8, 0x81, 0x42, 0x27},   // buzzy bell
    {0x13, 0x41, 0x14, 0x0D, 0xD8, 0xF6, 0x23, 0x12},   // guitar
    {0x11, 0x11, 0x08, 0x08, 0xFA, 0xB2, 0x20, 0x12},   // electric piano
    {0x31, 0x61, 0x0C, 0x07, 0xA8, 0x64, 0x61, 0x27},   // flute
    {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28},   // clarinet
    {0x02, 0x01, 0x06, 0x00, 0xA3, 0xE2, 0xF4, 0xF4},   // synth
    {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07},   // trumpet
    {0x23, 0x21, 0x22, 0x17, 0xA2, 0x72, 0x01, 0x17},   // organ
    {0x35, 0x11, 0x25, 0x00, 0x40, 0x73, 0x72, 0x01},   // bells
    {0xB5, 0x01, 0x0F, 0x0F, 0xA8, 0xA5, 0x51, 0x02},   // vibes
    {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12},   // vibraphone
    {0x71, 0x23, 0x11, 0x06, 0x65, 0x74, 0x18, 0x16},   // tutti
    {0x01, 0x02, 0xD3, 0x05, 0xC9, 0x95, 0x03, 0x02},   // fretless bass
    {0x61, 0x63, 0x0C, 0x00, 0x94, 0xC0, 0x33, 0xF6},   // synth bass
    {0x21, 0x72, 0x0D, 0x00, 0xC1, 0xD5, 0x56, 0x06},   // sweep
};

namespace {

// The chip's tables, built on first use.
struct OpllTables {
  // -log2(sin) over a quarter wave, 256ths of an octave.
  uint16_t log_sin[256];
  // 2^(-x/256) for the low byte x of a log value, as a 12-bit mantissa.
  uint16_t exp_mantissa[256];
  // Tremolo depth per step of its 210-step triangle, in envelope units.
  uint8_t tremolo_table[210];
  bool ready;
};
OpllTables tables;

// Doubled so that the multiplier of one half stays an integer; the final shift in the phase step
// takes the doubling out again.
const uint8_t kMultiplier2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
// Attenuation in the top octave (block 7), indexed by the upper four bits of fnum. UpdateChannel
// takes 8 units, or 3 dB, off for each octave below.
const uint8_t kKeyScale[16] = {0, 24, 32, 37, 40, 43, 45, 47, 48, 50, 51, 52, 53, 54, 55, 56};
// Which of eight step opportunities an envelope takes, by the low two rate bits.
const uint8_t kStepPattern[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
// Vibrato offsets in quarters of fnum / 64, one per 1024 samples.
const int8_t kVibrato[8] = {0, 1, 2, 1, 0, -1, -2, -1};
// Effective rate of the fall to silence before a new attack.
constexpr int kDampRate = 52;
constexpr int32_t kEnvMax = 127;

void BuildTables() {
  if (tables.ready) return;
  for (int i = 0; i < 256; i++) {
    double s = std::sin((i + 0.5) * M_PI / 512.0);
    tables.log_sin[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
    int e = static_cast<int>(std::lround((std::pow(2.0, (255 - i) / 256.0) - 1.0) * 1024.0));
    tables.exp_mantissa[i] = static_cast<uint16_t>((e << 1) | 0x800);
  }
  for (int i = 0; i < 210; i++) {
    int v;
    if (i < 7) v = 0;
    else if (i < 107) v = 1 + (i - 7) / 4;
    else if (i < 110) v = 26;
    else v = 25 - (i - 110) / 4;
    tables.tremolo_table[i] = static_cast<uint8_t>(v >> 1);
  }
  tables.ready = true;
}

// Instrument 0 is read straight from registers 0-7, which is why a write to one of those must
// refresh the channels that use it.
const uint8_t* Patch(const Opll* chip, const OpllChannel& c) {
  return c.instrument ? kOpllVrc7Patches[c.instrument] : chip->regs;
}

// A rate of 0 stays 0 whatever the key scaling, so that envelope stands still. Others are capped:
// 15 * 4 + 15 = 75 becomes 63.
int EffectiveRate(int rate, int key_scale) { return rate ? std::min(63, rate * 4 + key_scale) : 0; }

// Envelope units to add (or attack steps to take) on this sample.
inline int EnvelopeSteps(int rate, uint32_t counter) {
  if (rate == 0) return 0;
  int q = rate >> 2;
  if (q < 13) {
    // For rate 20, q is 5 and the shift 8: there is an opportunity every 256 samples, and row 0
    // uses four of eight, so the envelope moves one unit per 512 samples on average.
    int shift = 13 - q;
    if (counter & ((1u << shift) - 1)) return 0;
    return kStepPattern[rate & 3][(counter >> shift) & 7];
  }
  // From rate 52 up every sample is an opportunity, and speed grows by step size instead: rates
  // 60-63 move 4 units at a time.
  return kStepPattern[rate & 3][counter & 7] << (q - 13);
}

// Rebuilds only derived values and leaves phase, envelope, state and past outputs alone, so it can
// run in the middle of a note.
void UpdateChannel(Opll* chip, int index) {
  OpllChannel& c = chip->ch[index];
  const uint8_t* p = Patch(chip, c);
  // For fnum 0x100 in block 4 this is 48 - 8 * 3 = 24. The clamp stops low notes from being
  // boosted.
  int key_scale_base = std::max(0, kKeyScale[c.fnum >> 5] - 8 * (7 - c.block));
  int rks_full = (c.block << 1) | (c.fnum >> 8);
  for (int n = 0; n < 2; n++) {
    OpllOperator& op = c.op[n];
    uint8_t flags = p[n];
    op.tremolo = (flags >> 7) & 1;
    op.vibrato = (flags >> 6) & 1;
    op.sustained = (flags >> 5) & 1;
    op.mult2 = kMultiplier2[flags & 15];
    // Works in quarters of fnum so that it matches PhaseStep with no vibrato offset. With fnum
    // 256, block 4 and mult2 2 the step is 4096, so the 19-bit phase takes 128 samples per cycle,
    // about 388 Hz.
    op.inc = ((static_cast<uint32_t>(c.fnum) << 2) * op.mult2 << c.block) >> 3;
    int rks = (flags & 0x10) ? rks_full : rks_full >> 2;
    int ksl = (n == 0 ? p[2] : p[3]) >> 6;
    // The settings give 0, 1.5, 3 and 6 dB per octave; the base value is the 3 dB curve.
    int key_level = ksl == 0 ? 0 : ksl == 1 ? key_scale_base >> 1 : ksl == 2 ? key_scale_base : key_scale_base << 1;
    // The modulator's level comes from the instrument in 0.75 dB steps, the carrier's from the
    // channel volume in 3 dB steps. The sum may pass 127 and is capped when a sample is computed.
    op.level = (n == 0 ? (p[2] & 0x3F) * 2 : c.volume * 8) + key_level;
    op.half_wave = (p[3] >> (n == 0 ? 3 : 4)) & 1;
    op.feedback = n == 0 ? (p[3] & 7) : 0;
    op.rate_attack = static_cast<uint8_t>(EffectiveRate(p[4 + n] >> 4, rks));
    op.rate_decay = static_cast<uint8_t>(EffectiveRate(p[4 + n] & 15, rks));
    op.rate_sustain = static_cast<uint8_t>(EffectiveRate(p[6 + n] & 15, rks));
    // Channel sustain overrides the instrument with a slow rate 5. Otherwise a sustained operator
    // uses its own release rate and a percussive one a fixed 7.
    int release = c.sustain ? 5 : op.sustained ? (p[6 + n] & 15) : 7;
    op.rate_release = static_cast<uint8_t>(EffectiveRate(release, rks));
    op.sustain_level = (p[6 + n] >> 4) * 8;
  }
}

// Expects the envelope at kEnvMax, which both callers ensure, so resetting the phase falls at the
// quietest point. Rates of 60 and above skip the attack and start at full level.
void StartAttack(OpllOperator& op) {
  op.phase = 0;
  if (op.rate_attack >= 60) {
    op.env = 0;
    op.state = OpllEnvDecay;
  } else {
    op.state = OpllEnvAttack;
  }
}

// An operator still sounding is damped first and attacks only when it reaches kEnvMax. The two
// operators do this separately, so their attacks may begin on different samples.
void KeyOn(OpllChannel& c) {
  for (OpllOperator& op : c.op) {
    if (op.env >= kEnvMax) StartAttack(op);
    else op.state = OpllEnvDamp;
  }
}

// An operator that is off stays off, so its channel can still be skipped. One being damped goes to
// release too, which drops its pending attack.
void KeyOff(OpllChannel& c) {
  for (OpllOperator& op : c.op)
    if (op.state != OpllEnvOff) op.state = OpllEnvRelease;
}

inline void StepEnvelope(OpllOperator& op, uint32_t counter) {
  switch (op.state) {
    case OpllEnvOff: return;
    case OpllEnvDamp:
      // At rate 52 this adds one unit every other sample, so a fall from full level takes about
      // 254 samples, or 5 ms.
      op.env += EnvelopeSteps(kDampRate, counter);
      if (op.env >= kEnvMax) {
        op.env = kEnvMax;
        StartAttack(op);
      }
      return;
    case OpllEnvAttack:
      // Each step removes about three eighths of what is left, giving a curve that flattens near
      // the top: 127, 80, 49. The extra 1 lets it reach zero once the shifts yield nothing.
      for (int n = EnvelopeSteps(op.rate_attack, counter); n > 0 && op.env > 0; n--)
        op.env -= (op.env >> 2) + (op.env >> 3) + 1;
      if (op.env <= 0) {
        op.env = 0;
        op.state = OpllEnvDecay;
      }
      return;
    case OpllEnvDecay:
      op.env += EnvelopeSteps(op.rate_decay, counter);
      if (op.env >= op.sustain_level) op.state = OpllEnvSustain;
      if (op.env >= kEnvMax) op.env = kEnvMax;
      return;
    case OpllEnvSustain:
      // A sustained tone holds its level until key-off; a percussive one keeps falling at its
      // sustain rate.
      if (op.sustained) return;
      op.env += EnvelopeSteps(op.rate_sustain, counter);
      break;
    case OpllEnvRelease:
      op.env += EnvelopeSteps(op.rate_release, counter);
      break;
  }
  if (op.env >= kEnvMax) {
    op.env = kEnvMax;
    op.state = OpllEnvOff;
  }
}

// Log-domain value of a 10-bit phase with an attenuation, as a signed
// mantissa shifted by `extra` more bits (0 for the 12-bit operator output,
// 4 for the 9-bit channel output).
inline int32_t OperatorOutput(uint32_t phase, int32_t attenuation, bool half_wave, int extra) {
  phase &= 0x3FF;
  if (half_wave && (phase & 0x200)) return 0;
  uint32_t index = (phase & 0x100) ? (~phase & 0xFF) : (phase & 0xFF);
  uint32_t v = tables.log_sin[index] + (static_cast<uint32_t>(attenuation) << 4);
  int32_t m = tables.exp_mantissa[v & 0xFF] >> ((v >> 8) + extra);
  return (phase & 0x200) ? -m : m;
}

inline uint32_t PhaseStep(const OpllOperator& op, const OpllChannel& c, int vibrato_step) {
  if (!op.vibrato) return op.inc;
  // With fnum 256 the largest offset is 4 * 2 on 1024, a rise of about 0.8 percent.
  int32_t f = (c.fnum << 2) + (c.fnum >> 6) * kVibrato[vibrato_step];
  return (static_cast<uint32_t>(f) * op.mult2 << c.block) >> 3;
}

int32_t ComputeSample(Opll* chip) {
  uint32_t counter = ++chip->eg_counter;
  if (++chip->am_tick >= 64) {
    chip->am_tick = 0;
    if (++chip->am_position >= 210) chip->am_position = 0;
  }
  int32_t tremolo = tables.tremolo_table[chip->am_position];
  int vibrato_step = (chip->pm_counter++ >> 10) & 7;
  int32_t sum = 0;
  for (OpllChannel& c : chip->ch) {
    OpllOperator& m = c.op[0];
    OpllOperator& k = c.op[1];
    if (m.state == OpllEnvOff && k.state == OpllEnvOff) continue;
    // A held note (a sustained tone at its sustain level) has nothing to step.
    if (m.state != OpllEnvSustain || !m.sustained) StepEnvelope(m, counter);
    if (k.state != OpllEnvSustain || !k.sustained) StepEnvelope(k, counter);
    m.phase = (m.phase + PhaseStep(m, c, vibrato_step)) & 0x7FFFF;
    k.phase = (k.phase + PhaseStep(k, c, vibrato_step)) & 0x7FFFF;
    int32_t fb = m.feedback ? (m.out[0] + m.out[1]) >> (9 - m.feedback) : 0;
    int32_t am = std::min(kEnvMax, m.env + m.level + (m.tremolo ? tremolo : 0));
    int32_t mo = OperatorOutput((m.phase >> 9) + static_cast<uint32_t>(fb), am, m.half_wave, 0);
    m.out[1] = m.out[0];
    m.out[0] = mo;
    int32_t ak = std::min(kEnvMax, k.env + k.level + (k.tremolo ? tremolo : 0));
    sum += OperatorOutput((k.phase >> 9) + static_cast<uint32_t>(mo), ak, k.half_wave, 4);
  }
  return sum * kOpllChannelGain;
}

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

void PushChipSample(Opll* chip, int32_t s) {
  // Writing each sample twice, taps apart, lets the filter read a full window from ring_pos,
  // oldest first, without wrapping.
  chip->ring[chip->ring_pos] = chip->ring[chip->ring_pos + chip->taps] = Clamp16(s);
  if (++chip->ring_pos >= chip->taps) chip->ring_pos = 0;
}

// Also guards the channel index: a low digit of 6 or more would reach past the channel array.
bool IsRegister(uint8_t a) { return a < 8 || ((a >> 4) >= 1 && (a >> 4) <= 3 && (a & 15) < kOpllChannels); }

}  // namespace

static int TapsFor(int rate);

void OpllInit(Opll* chip, int rate) {
  BuildTables();
  memset(chip, 0, sizeof *chip);
  OpllReset(chip);
  OpllSetRate(chip, rate);
}

void OpllReset(Opll* chip) {
  BuildTables();
  memset(chip->regs, 0, sizeof chip->regs);
  chip->address = 0;
  for (int i = 0; i < kOpllChannels; i++) {
    OpllChannel& c = chip->ch[i];
    c = OpllChannel{};
    for (OpllOperator& op : c.op) {
      // Zero would mean full level here, and KeyOn would damp the operator instead of attacking at
      // once.
      op.env = kEnvMax;
      op.state = OpllEnvOff;
    }
    UpdateChannel(chip, i);
  }
  chip->am_position = 0;
  chip->am_tick = 0;
}

void OpllSetRate(Opll* chip, int rate) {
  rate = std::clamp(rate, 8000, 96000);
  chip->rate = rate;
  chip->step = (static_cast<uint64_t>(kOpllClock) << 32) / (72ull * static_cast<uint64_t>(rate));
  chip->frac = 0;
  chip->ring_pos = 0;
  double ratio = kOpllChipRate / rate;
  chip->taps = TapsFor(rate);
  memset(chip->ring, 0, sizeof chip->ring);
  // Windowed sinc with its corner a little below the lower Nyquist rate.
  double fc = 0.45 * std::min(1.0, 1.0 / ratio);
  int t = chip->taps;
  for (int ph = 0; ph < kOpllPhases; ph++) {
    double frac = static_cast<double>(ph) / static_cast<double>(kOpllPhases);
    double h[kOpllMaxTaps], total = 0;
    for (int i = 0; i < t; i++) {
      // Distance from the filter's centre. With 16 taps and phase 0 it is zero at i = 7, and it
      // moves towards newer samples as the fraction grows.
      double d = (t - 1 - i) - t / 2.0 + frac;
      double x = 2.0 * fc * d;
      double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
      double w = 0.42 + 0.5 * std::cos(M_PI * d / (t / 2.0)) + 0.08 * std::cos(2.0 * M_PI * d / (t / 2.0));
      h[i] = sinc * std::max(0.0, w);
      total += h[i];
    }
    // Normalizing each phase to a sum of about 32768 keeps the gain equal across phases, so a
    // steady level does not ripple.
    for (int i = 0; i < t; i++) chip->coef[ph][i] = static_cast<int16_t>(std::lround(h[i] / total * 32768.0));
  }
}

void OpllWriteRegister(Opll* chip, uint8_t address, uint8_t value) {
  if (!IsRegister(address)) return;
  chip->regs[address] = value;
  if (address < 8) {
    for (int i = 0; i < kOpllChannels; i++)
      if (chip->ch[i].instrument == 0) UpdateChannel(chip, i);
    return;
  }
  int index = address & 15;
  OpllChannel& c = chip->ch[index];
  uint8_t key = c.key;
  switch (address >> 4) {
    case 1: c.fnum = static_cast<uint16_t>((c.fnum & 0x100) | value); break;
    case 2:
      c.fnum = static_cast<uint16_t>((c.fnum & 0xFF) | ((value & 1) << 8));
      c.block = (value >> 1) & 7;
      key = (value >> 4) & 1;
      c.sustain = (value >> 5) & 1;
      break;
    default:
      c.instrument = value >> 4;
      c.volume = value & 15;
      break;
  }
  // Must precede KeyOn, because StartAttack reads the attack rate derived here.
  UpdateChannel(chip, index);
  // Only a change of the key bit acts, so rewriting the register to bend a held note does not
  // restart it.
  if (key && !c.key) KeyOn(c);
  else if (!key && c.key) KeyOff(c);
  c.key = key;
}

void OpllSelect(Opll* chip, uint8_t address) { chip->address = address; }
void OpllWrite(Opll* chip, uint8_t value) { OpllWriteRegister(chip, chip->address, value); }

static int TapsFor(int rate) {
  double ratio = kOpllChipRate / rate;
  // A multiple of 16, as the filter loop requires: 48000 gives 32 taps, 8000 gives 112.
  int taps = 16 * std::max(1, static_cast<int>(std::ceil(ratio)));
  return std::min(taps, static_cast<int>(kOpllMaxTaps));
}

void OpllStateLoaded(Opll* chip) {
  for (OpllChannel& c : chip->ch) {
    c.fnum &= 0x1FF;
    c.block &= 7;
    c.key = c.key != 0;
    c.sustain = c.sustain != 0;
    c.instrument &= 15;
    c.volume &= 15;
    for (OpllOperator& op : c.op) {
      op.phase &= 0x7FFFF;
      op.env = std::clamp(op.env, 0, kEnvMax);
      if (op.state > OpllEnvRelease) op.state = OpllEnvOff;
      for (int32_t& o : op.out) o = std::clamp(o, -4095, 4095);
    }
  }
  chip->am_position %= 210;
  chip->am_tick &= 63;
  if (chip->taps != TapsFor(chip->rate) || chip->ring_pos < 0 || chip->ring_pos >= chip->taps) {
    chip->taps = TapsFor(chip->rate);
    chip->ring_pos = 0;
    chip->frac = 0;
    memset(chip->ring, 0, sizeof chip->ring);
  }
  // Less than one chip sample must remain, or OpllCompute would index by a wrong position and then
  // run a long catch-up loop.
  chip->frac &= 0xFFFFFFFFull;
  uint8_t saved[64];
  memcpy(saved, chip->regs, sizeof saved);
  // Replaying the registers rebuilds the derived values. Where the key bit agrees with the loaded
  // channel, its envelope and phase carry on.
  for (int a = 0; a < 64; a++)
    if (IsRegister(static_cast<uint8_t>(a))) OpllWriteRegister(chip, static_cast<uint8_t>(a), saved[a]);
}

void OpllComputeNative(Opll* chip, int16_t* out, int count) {
  for (int i = 0; i < count; i++) out[i] = Clamp16(ComputeSample(chip));
}

void OpllCompute(Opll* chip, int16_t* out, int count) {
  const int t = chip->taps;
  for (int i = 0; i < count; i++) {
    // The top seven bits of the fraction pick the filter phase: half a sample, 0x80000000, selects
    // row 64.
    const int16_t* c = chip->coef[(chip->frac >> (32 - 7)) & (kOpllPhases - 1)];
    const int16_t* r = chip->ring + chip->ring_pos;
    int32_t acc = 0;
    // taps is a multiple of 16; the fixed inner count lets the compiler use
    // 16-bit multiply-adds.
    for (int b = 0; b < t; b += 16)
      for (int k = 0; k < 16; k++) acc += r[b + k] * c[b + k];
    out[i] = Clamp16((acc + (1 << 14)) >> 15);
    chip->frac += chip->step;
    // At 48000 the step is about 1.036, so most outputs take one new chip sample and a few take
    // two; above the chip's rate some take none.
    while (chip->frac >= (1ull << 32)) {
      chip->frac -= 1ull << 32;
      PushChipSample(chip, ComputeSample(chip));
    }
  }
}
