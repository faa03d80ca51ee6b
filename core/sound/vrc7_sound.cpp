// VRC7 sound: the OPLL runs at its own rate and is resampled to the output
// rate; its samples are added to apu_sound.low at low quality and to the
// resampled apu_sound.output at the high qualities, before the volume stage.
#include "core/sound/vrc7_sound.h"
#include <algorithm>
#include "core/sound/apu.h"

Opll vrc7_opll;
static struct {
  bool started;   // a data write has happened since power-on
  bool held;      // the reset line ($E000 bit 6)
  int16_t scratch[kOutputWaveSize];
} vrc7_sound;

static int OutputRate() {
  int rate = ApuSoundRate();
  return rate > 0 ? rate : 44100;
}

static void Vrc7RenderLow(int32_t) {
  int32_t end = std::min(ApuSubStep(ApuSoundNow()), static_cast<int32_t>(kLoResWaveSize * 16 - 1));
  int32_t count = end >> 4;
  OpllCompute(&vrc7_opll, vrc7_sound.scratch, count);
  for (int32_t i = 0; i < count; i++) apu_sound.low[i] += vrc7_sound.scratch[i] * 2;
}

static void Vrc7RenderFinal(int32_t* output, int32_t count) {
  count = std::min(count, static_cast<int32_t>(kOutputWaveSize));
  OpllCompute(&vrc7_opll, vrc7_sound.scratch, count);
  for (int32_t i = 0; i < count; i++) output[i] += vrc7_sound.scratch[i] * 16;
}

static void InstallRenderers() {
  game_hooks.sound.render_low = nullptr;
  game_hooks.sound.render_final = nullptr;
  if (!vrc7_sound.started || !ApuSoundActive()) return;
  if (ApuLowQuality()) game_hooks.sound.render_low = Vrc7RenderLow;
  else game_hooks.sound.render_final = Vrc7RenderFinal;
}

static void Vrc7RateChanged() {
  OpllSetRate(&vrc7_opll, OutputRate());
  InstallRenderers();
}

static void Vrc7Shutdown() {
  vrc7_sound.started = false;
  vrc7_sound.held = false;
}

void Vrc7SoundInit() {
  OpllInit(&vrc7_opll, OutputRate());
  vrc7_sound.started = false;
  vrc7_sound.held = false;
  game_hooks.sound.render_high = nullptr;
  game_hooks.sound.sync_high = nullptr;
  game_hooks.sound.rate_changed = Vrc7RateChanged;
  game_hooks.sound.kill = Vrc7Shutdown;
  InstallRenderers();
}

void Vrc7SoundSelect(uint8_t value) {
  if (!vrc7_sound.held) OpllSelect(&vrc7_opll, value);
}

void Vrc7SoundData(uint8_t value) {
  if (vrc7_sound.held) return;
  OpllWrite(&vrc7_opll, value);
  if (!vrc7_sound.started) {
    vrc7_sound.started = true;
    InstallRenderers();
  }
}

void Vrc7SoundHold(bool hold) {
  if (hold) OpllReset(&vrc7_opll);
  vrc7_sound.held = hold;
}

void Vrc7SoundRestore() {
  // Every restored field is brought into range first, the resampler's too,
  // which the reset below leaves as it is.
  OpllStateLoaded(&vrc7_opll);
  if (vrc7_sound.held) {
    OpllReset(&vrc7_opll);
    return;
  }
  bool any = false;
  for (uint8_t r : vrc7_opll.regs) any |= r != 0;
  if (any && !vrc7_sound.started) {
    vrc7_sound.started = true;
    InstallRenderers();
  }
}
