// Disk System sound.
#include "core/sound/fds_sound.h"
#include <algorithm>
#include <cstring>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/sound/apu.h"
#include "core/state/fields.h"

// Plays a wavetable voice whose pitch is modulated by a second table, and adds it to the shared
// sound buffers. Register writes first render up to the present moment, so elapsed cycles keep the
// old settings. Rendering turns elapsed time into FdsSoundClock calls, which move the phase that
// FdsSoundOutput reads. FdsSoundPower maps the registers and installs the renderers for the
// quality in force.
FdsSoundState fds_sound;

#define FDS_FIELD(member, tag) {&fds_sound.member, sizeof fds_sound.member, tag}
#define FDS_FIELD_LE(member, tag) {&fds_sound.member, static_cast<uint32_t>(sizeof fds_sound.member) | STATE_LE, tag}
const StateField fds_sound_state_fields[] = {
    FDS_FIELD(wave, "WAVE"),
    FDS_FIELD(mod_table, "MWAV"),
    FDS_FIELD(gain, "AMPL"),
    FDS_FIELD(regs, "SPSG"),
    FDS_FIELD(multiplier, "B88"),
    FDS_FIELD_LE(clock_counter, "CLOC"),
    FDS_FIELD_LE(shifted_frequency, "B60"),
    FDS_FIELD_LE(next_phase, "B66"),
    FDS_FIELD_LE(phase, "B68"),
    FDS_FIELD_LE(mod_accumulator, "B76"),
    {nullptr, 0, nullptr},
};
#undef FDS_FIELD
#undef FDS_FIELD_LE

namespace {

// Half of kClockLoss, so one step per CPU cycle clocks the chip every second cycle: 0 rises to
// 2^39, clocks and drops to -2^39, then the next step only returns it to 0.
constexpr int64_t kHighIncrement = int64_t(1) << 39;
constexpr int64_t kClockLoss = int64_t(1) << 40;
// About 894,886 clocks per second scaled by 2^40; at 48000 Hz, with 16 sub-steps per sample, that
// gives roughly 1.17 clocks per sub-step.
constexpr uint64_t kLowNumerator = 0x0DA7A65D1745D182ull;

uint8_t& Reg(uint32_t address) { return fds_sound.regs[address - 0x4080]; }

void StepEnvelope(int which, uint8_t control) {
  if (control & 0x80) return;
  int32_t& divider = fds_sound.envelope_divider[which];
  if (divider > 0) {
    divider--;
    return;
  }
  // The gain moves once every (low six bits + 1) calls: a control of 0x42 raises it on every third
  // call, stopping at 63.
  divider = control & 0x3F;
  uint8_t& gain = fds_sound.gain[which];
  if (control & 0x40) {
    if (gain < 63) gain++;
  } else if (gain > 0) {
    gain--;
  }
}

// The modulation unit's multiplier byte for the table entry the accumulator points at.
uint8_t ModulationByte() {
  if (fds_sound.regs[7] & 0x80) return 0x80;
  uint8_t t = fds_sound.mod_table[(fds_sound.mod_accumulator >> 13) & 0x1F];
  int32_t d = 0;
  // Entries act as signed steps: 1 to 3 are positive, 5 to 7 mean -3 to -1, and 0 and 4 give no
  // change. Entry 6 with gain 10 gives -20, doubled to -40, so the byte is 0x80 - 40 = 88.
  if (t & 3) d = (t & 4) ? -(4 - (t & 3)) * fds_sound.gain[1] : (t & 3) * fds_sound.gain[1];
  d *= 2;
  if (d >= 0x80) return 0xFF;
  return static_cast<uint8_t>(std::max(d, -0x80) + 0x80);
}

// ---- Rendering ----------------------------------------------------------------

bool Muted() { return fds_sound.regs[9] & 0x80; }

int32_t Level() {
  int32_t v = FdsSoundOutput();
  return v + v / 2;
}

// Advances the time base by one step; returns after clocking as often as it asks.
inline void Step() {
  fds_sound.time_accumulator += fds_sound.time_increment;
  while (fds_sound.time_accumulator > 0x7FFF) {
    fds_sound.time_accumulator -= kClockLoss;
    FdsSoundClock();
  }
}

void RenderHigh() {
  int32_t target = std::min(ApuSoundNow(), static_cast<int32_t>(kHiResWaveSize));
  int32_t pos = std::max(fds_sound.mark, 0);
  if (target <= pos) return;
  fds_sound.mark = target;
  // Muting only drops the output; Step still runs, so phase and envelopes keep moving.
  bool muted = Muted();
  for (; pos < target; pos++) {
    Step();
    if (!muted) apu_sound.high[pos] += Level();
  }
}

int32_t LowEnd() { return std::min(ApuSubStep(ApuSoundNow()), kLoResWaveSize * 16 - 1); }

void RenderLowTo(int32_t end) {
  int32_t pos = std::max(fds_sound.mark, 0);
  if (end <= pos) return;
  fds_sound.mark = end;
  bool muted = Muted();
  for (; pos < end; pos++) {
    Step();
    if (!muted) apu_sound.low[pos >> 4] += Level() >> 4;
  }
}

void RenderNow() {
  if (!ApuSoundActive()) return;
  if (ApuLowQuality()) RenderLowTo(LowEnd());
  else RenderHigh();
}

void SlotRenderLow(int32_t frac) {
  RenderLowTo(LowEnd());
  // The mark restarts at the sub-steps carried into the next frame's buffer.
  fds_sound.mark = frac;
}
void SlotRenderHigh() { RenderHigh(); }
void SlotSyncHigh(int32_t carry) { fds_sound.mark = carry; }

void SlotRateChanged() {
  // The mark counts cycles or sub-steps depending on quality, so an old value means nothing after
  // a change.
  fds_sound.mark = 0;
  fds_sound.time_accumulator = 0;
  game_hooks.sound.render_low = nullptr;
  game_hooks.sound.render_high = nullptr;
  game_hooks.sound.sync_high = nullptr;
  if (!ApuSoundActive()) {
    fds_sound.time_increment = 0;
    return;
  }
  if (ApuLowQuality()) {
    fds_sound.time_increment = static_cast<int64_t>(kLowNumerator / (uint64_t(ApuSoundRate()) * 16));
    game_hooks.sound.render_low = SlotRenderLow;
  } else {
    fds_sound.time_increment = kHighIncrement;
    game_hooks.sound.render_high = SlotRenderHigh;
    game_hooks.sound.sync_high = SlotSyncHigh;
  }
}

// ---- Registers ----------------------------------------------------------------

uint8_t WaveRead(uint32_t address) {
  return static_cast<uint8_t>((fds_sound.wave[address & 0x3F] & 0x3F) | (cpu.data_bus & 0xC0));
}

void WaveWrite(uint32_t address, uint8_t value) {
  // Writes land only while bit 7 of $4089 mutes the output, so no catch-up rendering is needed
  // here.
  if (fds_sound.regs[9] & 0x80) fds_sound.wave[address & 0x3F] = value & 0x3F;
}

void RegisterWrite(uint32_t address, uint8_t value) {
  RenderNow();
  switch (address) {
    case 0x4080:
      if (value & 0x80) fds_sound.gain[0] = value & 0x3F;
      break;
    case 0x4084:
      if (value & 0x80) fds_sound.gain[1] = value & 0x3F;
      break;
    case 0x4087:
      fds_sound.mod_accumulator = 0;
      Reg(0x4085) = 0;
      break;
    case 0x4088:
      fds_sound.mod_accumulator = 0;
      // $4085 doubles as the write cursor, which wraps from 31 to 0; a write to $4087 rewinds it.
      fds_sound.mod_table[Reg(0x4085) & 0x1F] = value & 7;
      Reg(0x4085) = (Reg(0x4085) + 1) & 0x1F;
      Reg(address) = value;
      return;
    default: break;
  }
  Reg(address) = value;
}

uint8_t GainRead(uint32_t address) {
  switch (address) {
    case 0x4090: return static_cast<uint8_t>((fds_sound.gain[0] & 0x3F) | (cpu.data_bus & 0xC0));
    case 0x4092: return static_cast<uint8_t>((fds_sound.gain[1] & 0x3F) | (cpu.data_bus & 0xC0));
    default: return cpu.data_bus;
  }
}

}  // namespace

void FdsSoundClock() {
  FdsSoundState& s = fds_sound;
  // Eight clocks form a shift-and-add multiply: the frequency doubles while the multiplier's bits
  // are tested lowest first, adding frequency x multiplier to the phase. An unmodulated 0x80 adds
  // frequency x 128, on the last clock.
  if (s.clock_counter == 0) {
    s.shifted_frequency = ((s.regs[3] & 0x0F) << 8) | s.regs[2];
    s.mod_accumulator += ((s.regs[7] & 0x0F) << 8) | s.regs[6];
    s.multiplier = ModulationByte();
  } else {
    s.shifted_frequency <<= 1;
    s.multiplier >>= 1;
  }
  s.next_phase = (s.phase + s.shifted_frequency) & 0x1FFFFFF;
  if (s.multiplier & 1) s.phase = s.next_phase;
  s.clock_counter = (s.clock_counter + 1) & 7;
  if (--s.envelope_steps <= 0) {
    // With $408A at 8, envelopes are stepped every 24 clocks; bit 6 of $4083 holds them while this
    // count runs on.
    s.envelope_steps += s.regs[10] * 3;
    if (!(s.regs[3] & 0x40)) {
      StepEnvelope(0, s.regs[0]);
      StepEnvelope(1, s.regs[4]);
    }
  }
}

int32_t FdsSoundOutput() {
  const FdsSoundState& s = fds_sound;
  // Gain can reach 63 but is heard only up to 32.
  int32_t volume = std::min<int32_t>(s.gain[0], 32);
  return s.wave[(s.phase >> 19) & 0x3F] * volume * 4 / ((s.regs[9] & 3) + 2);
}

void FdsSoundPower() {
  memset(&fds_sound, 0, sizeof fds_sound);
  BusSetReader(0x4040, 0x407F, WaveRead);
  BusSetWriter(0x4040, 0x407F, WaveWrite);
  BusSetWriter(0x4080, 0x408A, RegisterWrite);
  BusSetReader(0x4090, 0x4092, GainRead);
  game_hooks.sound.render_final = nullptr;
  game_hooks.sound.rate_changed = SlotRateChanged;
  game_hooks.sound.kill = nullptr;
  // Must follow the memset, which would otherwise wipe the time increment set here.
  SlotRateChanged();
}
