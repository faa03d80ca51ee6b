// VRC6 sound: pulses with a 4-bit volume and a duty of 1/16 to 8/16 (or a
// constant level), and a sawtooth built from an accumulator that gains the
// rate seven times and then starts again.
#include "core/sound/vrc6_sound.h"
#include <algorithm>
#include <cstring>
#include "core/sound/apu.h"

// Turns nine register bytes into samples for two pulses and a sawtooth. A register write runs the
// renderer of its own channel, and the frame slots run all three; each run covers the stretch from
// the channel's mark to the current time and moves the mark. Timers, steps and marks in this state
// carry the waveform across runs. Their units differ between the low and high quality paths, so a
// change of rate clears them and picks the slots again.
Vrc6SoundState vrc6_sound;
static uint8_t private_regs[9];

// Register access goes through here, so the code works the same with the owner's block or, before
// Init and after Kill, with the private one.
static uint8_t* Regs() { return vrc6_sound.regs ? vrc6_sound.regs : private_regs; }
// Twelve bits: $FE in the low register and $81 in the high one give $1FE, or 510. The mask drops
// bit 7, which is the channel's enable.
static int32_t PulsePeriod(const uint8_t* r) { return r[1] | ((r[2] & 0x0F) << 8); }
static int32_t SawPeriod(const uint8_t* r) { return r[7] | ((r[8] & 0x0F) << 8); }

// Seven calls make one cycle: six add the rate and the seventh clears the accumulator. A rate of 8
// gives 8, 16, 24, 32, 40, 48, then 0. The sum is kept to 8 bits, so rates above 42 wrap before
// the cycle ends.
static void AdvanceSaw(uint8_t rate) {
  if (vrc6_sound.saw_step == 6) {
    vrc6_sound.saw_step = 0;
    vrc6_sound.saw_acc = 0;
  } else {
    vrc6_sound.saw_acc = static_cast<uint8_t>(vrc6_sound.saw_acc + rate);
    vrc6_sound.saw_step++;
  }
}

// ---- High quality: one word per CPU cycle ------------------------------------

static bool BeginHigh(int ch, int32_t& pos, int32_t& target) {
  // Clipped to the buffer's size, since the caller writes at every position below target.
  target = std::min(ApuSoundNow(), static_cast<int32_t>(kHiResWaveSize));
  pos = std::max(vrc6_sound.mark[ch], 0);
  if (target <= pos) return false;
  // The mark moves before the caller looks at the enable bit, so time spent disabled is skipped
  // and not filled in later.
  vrc6_sound.mark[ch] = target;
  return true;
}

static void PulseHigh(int ch) {
  int32_t pos, target;
  if (!BeginHigh(ch, pos, target)) return;
  const uint8_t* r = Regs() + ch * 3;
  if (!(r[2] & 0x80)) return;
  // Volume 15 gives 2880.
  const int32_t value = (r[0] & 0x0F) * 192;
  const bool constant = r[0] & 0x80;
  const int32_t duty = (r[0] >> 4) & 7;
  const int32_t reload = PulsePeriod(r) + 1;
  int32_t timer = vrc6_sound.pulse_timer[ch];
  int32_t step = vrc6_sound.pulse_step[ch];
  // A cleared state has a timer of 0; without this reload n would be 0 and the loop would never
  // advance.
  if (timer <= 0) timer = reload;
  while (pos < target) {
    // A run ends at the next step or at the target, whichever is nearer, so the level is constant
    // within it and the timer reaches exactly 0.
    int32_t n = std::min(timer, target - pos);
    // The pulse sounds in the steps above the duty value: 7 sounds in steps 8 to 15. At volume 0
    // the adding is skipped, but timer and step still run on.
    if (value && (constant || duty < step))
      for (int32_t i = 0; i < n; i++) apu_sound.high[pos + i] += value;
    pos += n;
    timer -= n;
    if (timer == 0) {
      timer = reload;
      step = (step + 1) & 15;
    }
  }
  // The remainder is kept, so the next run continues in mid-step. A new period takes effect at the
  // next reload.
  vrc6_sound.pulse_timer[ch] = timer;
  vrc6_sound.pulse_step[ch] = step;
}

static void SawHigh() {
  int32_t pos, target;
  if (!BeginHigh(2, pos, target)) return;
  const uint8_t* r = Regs();
  if (!(r[8] & 0x80)) return;
  const uint8_t rate = r[6] & 0x3F;
  // One accumulator step lasts 2 x (period + 1) cycles. Period 99 gives 200 cycles a step and 1400
  // for the seven-step wave.
  const int32_t reload = 2 * SawPeriod(r) + 2;
  int32_t timer = vrc6_sound.saw_timer;
  if (timer <= 0) timer = reload;
  while (pos < target) {
    int32_t n = std::min(timer, target - pos);
    // The top five bits of the accumulator are the output: 48 gives 6, or 1152 after scaling.
    int32_t value = ((vrc6_sound.saw_acc >> 3) & 31) * 192;
    if (value)
      for (int32_t i = 0; i < n; i++) apu_sound.high[pos + i] += value;
    pos += n;
    timer -= n;
    if (timer <= 0) {
      timer = reload;
      AdvanceSaw(rate);
    }
  }
  vrc6_sound.saw_timer = timer;
}

// ---- Low quality: 16 sub-steps per output sample -------------------------------

static bool BeginLow(int ch, int32_t end, int32_t& pos) {
  pos = std::max(vrc6_sound.mark[ch], 0);
  if (end <= pos) return false;
  vrc6_sound.mark[ch] = end;
  return true;
}

// The end is exclusive and stays below 16 times the buffer's length, so i >> 4 in the loops is a
// valid index.
static int32_t LowEnd() { return std::min(ApuSubStep(ApuSoundNow()), kLoResWaveSize * 16 - 1); }

static void PulseLow(int ch, int32_t end) {
  int32_t pos;
  if (!BeginLow(ch, end, pos)) return;
  const uint8_t* r = Regs() + ch * 3;
  if (!(r[2] & 0x80)) return;
  // Sixteen sub-steps of 12 add up to 192 per volume step in a full output sample.
  const int32_t value = (r[0] & 0x0F) * 12;
  const bool constant = r[0] & 0x80;
  const int32_t duty = (r[0] >> 4) & 7;
  // The period is scaled by 2^17 to match cycles_per_substep; the largest, 4096 << 17, is 2^29 and
  // fits 32 bits.
  const int32_t gain = (PulsePeriod(r) + 1) << 17;
  const int32_t loss = static_cast<int32_t>(apu_sound.cycles_per_substep);
  int32_t& acc = vrc6_sound.pulse_timer[ch];
  int32_t& step = vrc6_sound.pulse_step[ch];
  for (int32_t i = pos; i < end; i++) {
    if (constant || duty < step) apu_sound.low[i >> 4] += value;
    acc -= loss;
    // A short period can pass several steps in one sub-step, hence the loop. Adding the gain to
    // the negative rest, not replacing it, keeps the fraction so the pitch does not drift.
    while (acc <= 0) {
      acc += gain;
      step = (step + 1) & 15;
    }
  }
}

static void SawLow(int32_t end) {
  int32_t pos;
  if (!BeginLow(2, end, pos)) return;
  const uint8_t* r = Regs();
  if (!(r[8] & 0x80)) return;
  const uint8_t rate = r[6] & 0x3F;
  // One more shift than the pulses, for the factor of 2 in the sawtooth's step length.
  const int32_t gain = (SawPeriod(r) + 1) << 18;
  const int32_t loss = static_cast<int32_t>(apu_sound.cycles_per_substep);
  for (int32_t i = pos; i < end; i++) {
    apu_sound.low[i >> 4] += ((vrc6_sound.saw_acc >> 3) & 31) * 12;
    vrc6_sound.saw_timer -= loss;
    while (vrc6_sound.saw_timer <= 0) {
      vrc6_sound.saw_timer += gain;
      AdvanceSaw(rate);
    }
  }
}

static void RenderChannel(int ch) {
  if (!ApuSoundActive()) return;
  if (ApuLowQuality()) {
    int32_t end = LowEnd();
    if (ch < 2) PulseLow(ch, end); else SawLow(end);
  } else {
    if (ch < 2) PulseHigh(ch); else SawHigh();
  }
}

// ---- ExpansionSound slots ------------------------------------------------------

static void Vrc6RenderLow(int32_t frac) {
  int32_t end = LowEnd();
  PulseLow(0, end);
  PulseLow(1, end);
  SawLow(end);
  // Marks restart at the given fraction, where the next frame's rendering begins.
  for (int32_t& m : vrc6_sound.mark) m = frac;
}

static void Vrc6RenderHigh() {
  PulseHigh(0);
  PulseHigh(1);
  SawHigh();
}

static void Vrc6SyncHigh(int32_t carry) {
  for (int32_t& m : vrc6_sound.mark) m = carry;
}

// The register pointer lives in the same struct, so it is saved around the memset; losing it would
// switch the chip to the private block.
static void ClearChannels() {
  uint8_t* regs = vrc6_sound.regs;
  memset(&vrc6_sound, 0, sizeof vrc6_sound);
  vrc6_sound.regs = regs;
}

// All three slots are emptied first, so a switch of quality leaves no renderer of the other kind,
// and with sound off none remains.
static void Vrc6RateChanged() {
  ClearChannels();
  game_hooks.sound.render_low = nullptr;
  game_hooks.sound.render_high = nullptr;
  game_hooks.sound.sync_high = nullptr;
  if (!ApuSoundActive()) return;
  if (ApuLowQuality()) {
    game_hooks.sound.render_low = Vrc6RenderLow;
  } else {
    game_hooks.sound.render_high = Vrc6RenderHigh;
    game_hooks.sound.sync_high = Vrc6SyncHigh;
  }
}

static void Vrc6Kill() {
  vrc6_sound.regs = nullptr;
}

// The pointer is set before Vrc6RateChanged, whose clearing preserves it. The register bytes
// themselves are left alone here.
void Vrc6SoundInit(uint8_t* registers) {
  vrc6_sound.regs = registers;
  game_hooks.sound.render_final = nullptr;
  game_hooks.sound.rate_changed = Vrc6RateChanged;
  game_hooks.sound.kill = Vrc6Kill;
  Vrc6RateChanged();
}

void Vrc6SoundReset() {
  memset(Regs(), 0, 9);
  ClearChannels();
}

bool Vrc6SoundWrite(uint32_t address, uint8_t value) {
  int index;
  switch (address & 0xF003) {
    case 0x9000: index = 0; break;
    case 0x9001: index = 1; break;
    case 0x9002: index = 2; break;
    case 0xA000: index = 3; break;
    case 0xA001: index = 4; break;
    case 0xA002: index = 5; break;
    case 0xB000: index = 6; break;
    case 0xB001: index = 7; break;
    case 0xB002: index = 8; break;
    default: return false;
  }
  Regs()[index] = value;
  // Three registers per channel: index 7, the sawtooth's low period, gives channel 2.
  RenderChannel(index / 3);
  return true;
}
