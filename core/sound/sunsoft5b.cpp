// Sunsoft 5B sound. Each tone channel toggles every 16 x period CPU cycles;
// the noise shift register steps every 32 x its 5-bit period, the envelope
// every 32 x its 16-bit period through ramps of 16 levels whose shape
// register 13 chooses. A channel sounds while its tone (or, when its tone is
// disabled, a steady high) and its noise (likewise) are both high, at its
// volume or, with volume bit 4, at the envelope's level.
#include "core/sound/sunsoft5b.h"

#include <cstring>

#include "core/sound/apu.h"
#include "core/sound/chip_render.h"

Sunsoft5bState sunsoft5b;
// The registers when no board supplies them, and the renderers' clock.
static struct {
  uint8_t private_regs[16];
  ChipClock clock;
} local_5b;

namespace {

constexpr int32_t kLevelScale = 96;   // per volume step, high quality

uint8_t* Regs() { return sunsoft5b.regs ? sunsoft5b.regs : local_5b.private_regs; }

int32_t TonePeriod(const uint8_t* r, int ch) {
  return 16 * ((r[ch * 2] | ((r[ch * 2 + 1] & 0x0F) << 8)) + 1);
}
int32_t NoisePeriod(const uint8_t* r) {
  int32_t p = r[6] & 0x1F;
  return 32 * (p ? p : 1);
}
int32_t EnvelopePeriod(const uint8_t* r) {
  int32_t p = r[11] | (r[12] << 8);
  return 32 * (p ? p : 1);
}

void EnvelopeRestart(uint8_t shape) {
  sunsoft5b.env_count = 15;
  sunsoft5b.env_invert = (shape & 4) ? 15 : 0;
  sunsoft5b.env_holding = 0;
  sunsoft5b.env_timer = EnvelopePeriod(Regs());
}

void EnvelopeStep() {
  if (sunsoft5b.env_holding) return;
  if (--sunsoft5b.env_count >= 0) return;
  const uint8_t shape = Regs()[13] & 15;
  if (!(shape & 8)) {               // one ramp, then silence
    sunsoft5b.env_count = 0;
    sunsoft5b.env_invert = 0;
    sunsoft5b.env_holding = 1;
  } else if (shape & 1) {           // hold at the ramp's end (flipped when alternating)
    sunsoft5b.env_count = 0;
    if (shape & 2) sunsoft5b.env_invert ^= 15;
    sunsoft5b.env_holding = 1;
  } else {
    if (shape & 2) sunsoft5b.env_invert ^= 15;
    sunsoft5b.env_count = 15;
  }
}

struct Chip5b {
  int32_t Span() const {
    int32_t n = sunsoft5b.noise_timer;
    for (int ch = 0; ch < 3; ch++) n = n < sunsoft5b.tone_timer[ch] ? n : sunsoft5b.tone_timer[ch];
    if (!sunsoft5b.env_holding && sunsoft5b.env_timer < n) n = sunsoft5b.env_timer;
    return n > 0 ? n : 1;
  }
  int32_t Level() const {
    const uint8_t* r = Regs();
    const uint8_t mixer = r[7];
    const bool noise = sunsoft5b.noise_shift & 1;
    const int32_t env = sunsoft5b.env_count ^ sunsoft5b.env_invert;
    int32_t sum = 0;
    for (int ch = 0; ch < 3; ch++) {
      const bool tone_on = sunsoft5b.tone_high[ch] || (mixer & (1 << ch));
      const bool noise_on = noise || (mixer & (8 << ch));
      if (!tone_on || !noise_on) continue;
      const uint8_t v = r[8 + ch];
      sum += (v & 0x10) ? env : (v & 15);
    }
    return sum * kLevelScale;
  }
  void Advance(int32_t n) {
    const uint8_t* r = Regs();
    for (int ch = 0; ch < 3; ch++) {
      sunsoft5b.tone_timer[ch] -= n;
      if (sunsoft5b.tone_timer[ch] <= 0) {
        sunsoft5b.tone_timer[ch] = TonePeriod(r, ch);
        sunsoft5b.tone_high[ch] ^= 1;
      }
    }
    sunsoft5b.noise_timer -= n;
    if (sunsoft5b.noise_timer <= 0) {
      sunsoft5b.noise_timer = NoisePeriod(r);
      const uint32_t s = sunsoft5b.noise_shift;
      sunsoft5b.noise_shift = (s >> 1) | (((s ^ (s >> 3)) & 1) << 16);
    }
    if (!sunsoft5b.env_holding) {
      sunsoft5b.env_timer -= n;
      if (sunsoft5b.env_timer <= 0) {
        sunsoft5b.env_timer = EnvelopePeriod(r);
        EnvelopeStep();
      }
    }
  }
};

Chip5b chip;

void RenderLow(int32_t frac) {
  ChipRenderLow(chip, local_5b.clock, ChipLowEnd());
  local_5b.clock.mark = frac;
}
void RenderHigh() { ChipRenderHigh(chip, local_5b.clock); }
void SyncHigh(int32_t carry) { local_5b.clock.mark = carry; }

void ResetGenerators() {
  const uint8_t* r = Regs();
  for (int ch = 0; ch < 3; ch++) {
    sunsoft5b.tone_timer[ch] = TonePeriod(r, ch);
    sunsoft5b.tone_high[ch] = 0;
  }
  sunsoft5b.noise_timer = NoisePeriod(r);
  sunsoft5b.noise_shift = 1;
  EnvelopeRestart(r[13]);
  local_5b.clock = ChipClock{};
}

void InstallRenderers() { ChipInstallRenderers(sunsoft5b.installed, RenderLow, RenderHigh, SyncHigh); }

void RateChanged() {
  local_5b.clock = ChipClock{};
  InstallRenderers();
}

void Kill() {
  sunsoft5b.regs = nullptr;
  sunsoft5b.installed = false;
}

}  // namespace

void Sunsoft5bInit(uint8_t* registers) {
  sunsoft5b.regs = registers;
  sunsoft5b.installed = false;
  game_hooks.sound.render_final = nullptr;
  game_hooks.sound.rate_changed = RateChanged;
  game_hooks.sound.kill = Kill;
  RateChanged();
}

void Sunsoft5bReset() {
  memset(Regs(), 0, 16);
  ResetGenerators();
}

void Sunsoft5bRestore() {
  ResetGenerators();
  if (!sunsoft5b.installed) {
    sunsoft5b.installed = true;
    InstallRenderers();
  }
}

void Sunsoft5bWrite(int reg, uint8_t value) {
  reg &= 15;
  if (!sunsoft5b.installed) {
    sunsoft5b.installed = true;
    InstallRenderers();
  }
  ChipRenderNow(chip, local_5b.clock);
  Regs()[reg] = value;
  if (reg == 13) EnvelopeRestart(value);
}
