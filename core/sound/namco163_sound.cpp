// Namco 163 wavetable channels. A channel's record (8 bytes, channel 7 at
// $78-$7F down to channel 0 at $40-$47): frequency bits 0-7, phase bits
// 0-7, frequency bits 8-15, phase bits 8-15, frequency bits 16-17 with the
// wave length (256 - (value & $FC) samples) in bits 2-7, phase bits 16-23,
// the wave's first sample, volume in bits 0-3 ($7F also holds the channel
// count - 1 in bits 4-6). Samples are nibbles, the low one first. An update
// adds the frequency to the phase, wraps it at the wave length and takes the
// sample there; the phase is written back into the record.
#include "core/sound/namco163_sound.h"

#include <cstring>

#include "core/sound/apu.h"
#include "core/sound/chip_render.h"

Namco163SoundState namco163_sound;
// The renderers' clock, and the memory read when no board supplies it.
static struct {
  ChipClock clock;
  uint8_t blank_ram[128];
} local_163;

namespace {

constexpr int32_t kSlice = 15;  // CPU cycles per channel update

uint8_t* Ram() { return namco163_sound.ram ? namco163_sound.ram : local_163.blank_ram; }

int32_t FirstChannel() { return 8 - Namco163Channels(); }

void Remix() {
  const int32_t first = FirstChannel();
  int32_t sum = 0;
  for (int32_t ch = first; ch < 8; ch++) sum += namco163_sound.level[ch];
  namco163_sound.mixed_channels = 8 - first;
  namco163_sound.mixed = sum * namco163_sound.level_scale / (8 - first);
  namco163_sound.mixed &= ~15;   // low quality takes 1/16 of it
}

void UpdateChannel(int32_t ch) {
  uint8_t* ram = Ram();
  uint8_t* r = ram + 0x40 + ch * 8;
  const uint32_t freq = r[0] | (r[2] << 8) | ((r[4] & 3) << 16);
  uint32_t phase = r[1] | (r[3] << 8) | (r[5] << 16);
  const uint32_t length = (256 - (r[4] & 0xFC)) << 16;
  phase += freq;
  if (phase >= length) {
    phase -= length;   // the frequency is below every length, so once is enough
    if (phase >= length) phase %= length;   // unless the game wrote a phase past the end
  }
  r[1] = static_cast<uint8_t>(phase);
  r[3] = static_cast<uint8_t>(phase >> 8);
  r[5] = static_cast<uint8_t>(phase >> 16);
  const uint32_t index = (r[6] + (phase >> 16)) & 0xFF;
  const uint8_t byte = ram[index >> 1];
  const int32_t sample = (index & 1) ? byte >> 4 : byte & 15;
  namco163_sound.level[ch] = sample * (r[7] & 15);
}

struct Chip163 {
  int32_t Span() const { return namco163_sound.slice_timer > 0 ? namco163_sound.slice_timer : 1; }
  int32_t Level() const { return namco163_sound.mixed; }
  void Advance(int32_t n) {
    namco163_sound.slice_timer -= n;
    if (namco163_sound.slice_timer > 0) return;
    namco163_sound.slice_timer = kSlice;
    int32_t ch = namco163_sound.current;
    const int32_t first = FirstChannel();
    if (ch < first) ch = 7;
    const int32_t before = namco163_sound.level[ch];
    UpdateChannel(ch);
    namco163_sound.current = ch == first ? 7 : ch - 1;
    if (namco163_sound.level[ch] != before || namco163_sound.mixed_channels != 8 - first) Remix();
  }
};

Chip163 chip;

void RenderLow(int32_t frac) {
  ChipRenderLow(chip, local_163.clock, ChipLowEnd());
  local_163.clock.mark = frac;
}
void RenderHigh() { ChipRenderHigh(chip, local_163.clock); }
void SyncHigh(int32_t carry) { local_163.clock.mark = carry; }

void InstallRenderers() { ChipInstallRenderers(namco163_sound.installed, RenderLow, RenderHigh, SyncHigh); }

void RateChanged() {
  local_163.clock = ChipClock{};
  InstallRenderers();
}

void Kill() {
  namco163_sound.ram = nullptr;
  namco163_sound.installed = false;
}

}  // namespace

int Namco163Channels() { return ((Ram()[0x7F] >> 4) & 7) + 1; }

void Namco163SoundInit(uint8_t* ram) {
  namco163_sound = Namco163SoundState{};
  namco163_sound.ram = ram;
  namco163_sound.level_scale = kNamco163LevelScale;
  game_hooks.sound.render_final = nullptr;
  game_hooks.sound.rate_changed = RateChanged;
  game_hooks.sound.kill = Kill;
  RateChanged();
  Namco163SoundRestore();
}

void Namco163SoundSetLevelScale(int32_t per_step) { namco163_sound.level_scale = per_step; }

// Submappers 3-5: one channel at full level is 11-13, 16-17 or 18-19.5 dB
// above an APU pulse at full volume (2438 at this scale); each takes the
// middle of its range, 12, 16.5 and 18.75 dB. The usual level is about
// 12.9 dB.
// Unverified: the decibels compare one full channel with one full APU pulse.
int32_t Namco163LevelScaleFor(int submapper) {
  static const int32_t kScale[3] = {43, 72, 94};
  return submapper >= 3 && submapper <= 5 ? kScale[submapper - 3] : kNamco163LevelScale;
}

void Namco163SoundRestore() {
  namco163_sound.slice_timer = kSlice;
  namco163_sound.current = 7;
  for (int32_t& l : namco163_sound.level) l = 0;
  namco163_sound.mixed = 0;
  // A record already written (a loaded state or battery RAM with sound) starts the renderers.
  const uint8_t* ram = Ram();
  for (int i = 0x40; i < 0x80 && !namco163_sound.installed; i++)
    if (ram[i]) {
      namco163_sound.installed = true;
      InstallRenderers();
    }
}

void Namco163SoundWrite(uint32_t address, uint8_t) {
  if ((address & 0x7F) < 0x40) return;
  if (!namco163_sound.installed) {
    namco163_sound.installed = true;
    InstallRenderers();
  }
  ChipRenderNow(chip, local_163.clock);
}
