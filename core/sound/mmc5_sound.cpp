// MMC5 sound: pulses step their eight-position duty sequence every
// 2 x (period + 1) CPU cycles and sound at their volume (constant, or the
// envelope's decay level) while their length counter runs; the PCM channel
// holds the last byte written.
#include "core/sound/mmc5_sound.h"

#include <cstring>

#include "core/sound/apu.h"
#include "core/sound/chip_render.h"

// Turns register writes into sound by keeping all channel state in mmc5_sound and letting the
// shared chip renderers pull samples from it through ChipMmc5. Between events the output is
// constant: Span gives the cycles to the next event, Level the output until then, and Advance
// moves the timers and clocks duty, envelopes and length counters. A register access first renders
// up to the present, so a change affects only later output. The renderers go in at the first write
// in range, or on a restore that finds something audible.
Mmc5SoundState mmc5_sound;
static ChipClock clock_mmc5;

namespace {

constexpr int32_t kPulseScale = 192;   // per volume step, high quality
constexpr int32_t kPcmScale = 8;       // per PCM step
constexpr int32_t kQuarterFrame = 7457;   // CPU cycles at 240 Hz

// Read backwards, as Advance moves the position down by one: after a restart at 0 the order is 0,
// 7, 6 and so on to 1.
const uint8_t kDuty[4][8] = {
    {0, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 0, 0, 0}, {1, 0, 0, 1, 1, 1, 1, 1}};

int32_t PulseReload(int ch) { return 2 * ((mmc5_sound.period[ch] & 0x7FF) + 1); }

void UpdateRunning() {
  mmc5_sound.running = static_cast<uint8_t>((mmc5_sound.length[0] ? 1 : 0) | (mmc5_sound.length[1] ? 2 : 0));
}

// Bit 5 of control both loops the envelope and halts the length counter. The decay level falls
// once every (control & 15) + 1 clocks: with 2 the divider goes 2, 1, 0, and the third clock
// lowers 15 to 14.
void QuarterFrame() {
  for (int ch = 0; ch < 2; ch++) {
    const uint8_t c = mmc5_sound.control[ch];
    if (mmc5_sound.env_start[ch]) {
      mmc5_sound.env_start[ch] = 0;
      mmc5_sound.env_decay[ch] = 15;
      mmc5_sound.env_divider[ch] = c & 15;
    } else if (mmc5_sound.env_divider[ch] == 0) {
      mmc5_sound.env_divider[ch] = c & 15;
      if (mmc5_sound.env_decay[ch]) mmc5_sound.env_decay[ch]--;
      else if (c & 0x20) mmc5_sound.env_decay[ch] = 15;
    } else {
      mmc5_sound.env_divider[ch]--;
    }
    if (!(c & 0x20) && mmc5_sound.length[ch]) mmc5_sound.length[ch]--;
  }
  UpdateRunning();
}

struct ChipMmc5 {
  int32_t Span() const {
    int32_t n = mmc5_sound.frame_timer;
    if (mmc5_sound.timer[0] < n) n = mmc5_sound.timer[0];
    if (mmc5_sound.timer[1] < n) n = mmc5_sound.timer[1];
    // At least one cycle, so that a renderer stepping by spans keeps moving.
    return n > 0 ? n : 1;
  }
  // The peak is 2 x 15 x 192 + 255 x 8 = 7800.
  int32_t Level() const {
    int32_t sum = 0;
    for (int ch = 0; ch < 2; ch++) {
      if (!mmc5_sound.length[ch]) continue;
      const uint8_t c = mmc5_sound.control[ch];
      if (!kDuty[c >> 6][mmc5_sound.duty_pos[ch]]) continue;
      sum += ((c & 0x10) ? (c & 15) : mmc5_sound.env_decay[ch]) * kPulseScale;
    }
    return sum + mmc5_sound.pcm_raw * kPcmScale;
  }
  // Each timer fires at most once per call and its reload drops any overshoot, so n should not
  // exceed Span().
  void Advance(int32_t n) {
    for (int ch = 0; ch < 2; ch++) {
      mmc5_sound.timer[ch] -= n;
      if (mmc5_sound.timer[ch] <= 0) {
        mmc5_sound.timer[ch] = PulseReload(ch);
        mmc5_sound.duty_pos[ch] = (mmc5_sound.duty_pos[ch] + 7) & 7;
      }
    }
    mmc5_sound.frame_timer -= n;
    if (mmc5_sound.frame_timer <= 0) {
      mmc5_sound.frame_timer = kQuarterFrame;
      QuarterFrame();
    }
  }
};

ChipMmc5 chip;

void RenderLow(int32_t frac) {
  ChipRenderLow(chip, clock_mmc5, ChipLowEnd());
  clock_mmc5.mark = frac;
}
void RenderHigh() { ChipRenderHigh(chip, clock_mmc5); }
void SyncHigh(int32_t carry) { clock_mmc5.mark = carry; }

void InstallRenderers() { ChipInstallRenderers(mmc5_sound.installed, RenderLow, RenderHigh, SyncHigh); }

void RateChanged() {
  clock_mmc5 = ChipClock{};
  InstallRenderers();
}

void Kill() { mmc5_sound.installed = false; }

void ResetDerived() {
  for (int ch = 0; ch < 2; ch++) {
    // Uses the period, which must be cleared or masked before this runs.
    mmc5_sound.timer[ch] = PulseReload(ch);
    mmc5_sound.duty_pos[ch] = 0;
    mmc5_sound.env_start[ch] = 1;
    mmc5_sound.env_divider[ch] = 0;
    mmc5_sound.env_decay[ch] = 15;
  }
  mmc5_sound.frame_timer = kQuarterFrame;
}

}  // namespace

void Mmc5SoundInit() {
  mmc5_sound = Mmc5SoundState{};
  ResetDerived();
  game_hooks.sound.render_final = nullptr;
  game_hooks.sound.rate_changed = RateChanged;
  game_hooks.sound.kill = Kill;
  RateChanged();
}

void Mmc5SoundRestore() {
  mmc5_sound.enable &= 3;
  for (int ch = 0; ch < 2; ch++) {
    mmc5_sound.period[ch] &= 0x7FF;
    // Brings length into line with the saved flags: running 3, enable 1 and lengths 0 and 20
    // become lengths 1 and 0, and running is then recomputed as 1.
    if (!(mmc5_sound.running & (1 << ch)) || !(mmc5_sound.enable & (1 << ch))) mmc5_sound.length[ch] = 0;
    else if (!mmc5_sound.length[ch]) mmc5_sound.length[ch] = 1;
  }
  UpdateRunning();
  ResetDerived();
  // Undoes the restart ResetDerived requested; the envelopes still begin at 15.
  for (int ch = 0; ch < 2; ch++) mmc5_sound.env_start[ch] = 0;
  bool audible = mmc5_sound.running || mmc5_sound.pcm_raw;
  if (audible && !mmc5_sound.installed) {
    mmc5_sound.installed = true;
    InstallRenderers();
  }
}

bool Mmc5SoundWrite(uint32_t address, uint8_t value) {
  if (address < 0x5000 || address > 0x5015) return false;
  if (!mmc5_sound.installed) {
    mmc5_sound.installed = true;
    InstallRenderers();
  }
  // Must precede the switch, or the new value would also colour the cycles before the write.
  ChipRenderNow(chip, clock_mmc5);
  const int ch = (address >> 2) & 1;
  switch (address) {
    case 0x5000: case 0x5004:
      mmc5_sound.control[ch] = value;
      break;
    case 0x5002: case 0x5006:
      mmc5_sound.period[ch] = static_cast<uint16_t>((mmc5_sound.period[ch] & 0x700) | value);
      break;
    case 0x5003: case 0x5007:
      mmc5_sound.period[ch] = static_cast<uint16_t>((mmc5_sound.period[ch] & 0xFF) | ((value & 7) << 8));
      if (mmc5_sound.enable & (1 << ch)) mmc5_sound.length[ch] = kApuLengthTable[value >> 3];
      // Taken up at the next quarter frame; the timer is left alone, so the current duty step
      // keeps its remaining cycles.
      mmc5_sound.env_start[ch] = 1;
      mmc5_sound.duty_pos[ch] = 0;
      break;
    case 0x5010:
      mmc5_sound.pcm_control = value;
      break;
    case 0x5011:
      // In write mode a zero is not stored (it would stop the PCM's reads).
      if (!(mmc5_sound.pcm_control & 1) && value) mmc5_sound.pcm_raw = value;
      break;
    case 0x5015:
      // Clearing a bit silences the pulse at once; setting it only lets a later $5003 or $5007
      // write load the length.
      mmc5_sound.enable = value & 3;
      for (int c = 0; c < 2; c++)
        if (!(value & (1 << c))) mmc5_sound.length[c] = 0;
      break;
    default: break;
  }
  UpdateRunning();
  return true;
}

uint8_t Mmc5SoundRead(uint32_t address) {
  if (address == 0x5015) {
    // Length counters move only while rendering, so running would be stale without this.
    ChipRenderNow(chip, clock_mmc5);
    return mmc5_sound.running;
  }
  return 0;   // $5010: the PCM read-mode interrupt, which this PCM never raises
}
