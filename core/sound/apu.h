#pragma once
// The sound unit: five channels, the frame sequencer, mixing, and the
// per-frame hand-over of samples.
#include <cstdint>
#include "core/hooks.h"

struct StateField;

// The expansion sound record of a board (game_hooks.sound) is in core/hooks.h.

enum {
  kHiResWaveSize = 40000,   // one word per CPU cycle: a PAL frame plus the carry-over
  kLoResWaveSize = 2560,    // one word per output sample
  kOutputWaveSize = 2560,
};

struct ApuEnvelope {
  uint8_t speed;    // register bits 0-3
  uint8_t mode;     // register bits 4-5: bit 0 constant volume, bit 1 loop/halt
  uint8_t divider;
  uint8_t volume;
  int32_t reload;
};

struct ApuState {
  uint8_t regs[16];            // $4000-$400F
  uint8_t enabled;             // $4015 & $1F
  int32_t length[4];           // pulse 1, pulse 2, triangle, noise
  ApuEnvelope env[3];          // pulse 1, pulse 2, noise
  uint8_t sweep_on[2];         // $80 or 0
  uint8_t sweep_divider[2];
  int32_t period[2];           // 11-bit pulse timer values
  int32_t duty_pos[2];
  int32_t pulse_timer[2];
  uint8_t tri_reload;
  uint8_t tri_linear;
  int32_t tri_step;
  int32_t tri_timer;
  uint16_t noise_shift;
  int32_t noise_timer;
  uint8_t frame_step;          // next event of the sequence (0-5), 6 = restart pending
  uint8_t frame_mode;          // bit 0 interrupt inhibit, bit 1 five-step
  int32_t frame_countdown;     // to that event, in CPU cycles x 48
  uint8_t status;              // bit 6 frame interrupt, bit 7 DMC interrupt
  uint8_t dmc_format;
  uint8_t dmc_level;
  uint8_t dmc_address_latch, dmc_length_latch;
  int32_t dmc_address;         // 15-bit offset from $8000
  int32_t dmc_remaining;
  int32_t dmc_period;
  int32_t dmc_countdown;
  uint8_t dmc_bit;
  uint8_t dmc_shift;
  uint8_t dmc_buffer, dmc_buffer_full;
  uint8_t dmc_active;
  // Rendering state.
  int32_t render_mark[5];      // pulse 1, pulse 2, triangle, noise, DMC
  int32_t lq_pulse_acc[2];
  int32_t lq_tri_acc;
  int32_t lq_noise_acc;
  int32_t lq_tri_level;        // 3 x the triangle's 4-bit value
};
extern ApuState apu;

// The rendering side: the frame's wave buffers, the mix tables and how CPU
// cycles map onto output samples.
struct ApuSound {
  // High qualities, one word per CPU cycle: the changes of the channels'
  // packed levels (pulses in bits 24-31, triangle, noise and DMC as the
  // mix index in bits 16-23), and the expansion chips' output.
  int32_t steps[kHiResWaveSize + 1];
  int32_t high[kHiResWaveSize];
  int32_t low[kLoResWaveSize];      // one word per output sample (low quality)
  int32_t output[kOutputWaveSize];  // the frame's samples
  int32_t mixed[kHiResWaveSize];    // high mixed: the history the resampler keeps, then the frame
  int32_t offset;                   // the frame's first cycle in high (the history kept)
  uint32_t cycles_per_sample;       // CPU cycles per output sample, 16.16
  uint32_t cycles_per_substep;      // CPU cycles per sub-step, scaled by 2^17
  int32_t square_mix[256];          // entries past 30 and 202 guard bad indexes
  int32_t tnd_mix[256];
  int32_t last_sample_count;
};
extern ApuSound apu_sound;

extern const uint8_t kApuLengthTable[32];
extern const int32_t kApuNoiseTable[16];
extern const int32_t kApuDmcRateNtsc[16];
extern const int32_t kApuDmcRatePal[16];

// The save-state fields of the sound unit (terminated by a null entry).
extern const StateField apu_state_fields[];

void ApuInitialize();
void ApuPower();
void ApuReset();
void ApuSetSoundVariables();
// Per-instruction clock from the CPU, with the cycles since the last call.
void ApuCpuClock(int cycles);
// The clock skips its work until a countdown runs out: code that reads or
// changes the countdowns or the DMC's fetch state (dmc_remaining,
// dmc_buffer_full) between clock calls, other than through these entry
// points, calls this before it.
void ApuClockChanged();
// Before a save state reads apu_state_fields.
void ApuStatePreSave();
// How many cycles, given to ApuCpuClock in one call or in several, leave
// the clock with nothing to do but count down (-1: the next call has work).
// The CPU may then hold its cycles back and hand them over in one call (the
// classic loop in cycles of instructions, the cycle-exact one cycle by cycle).
int32_t ApuCpuClockQuietCycles();
// The sample byte of a DMC fetch, once its DMA read is done.
void ApuDmcDeliver(uint8_t value);
// End of frame: returns the number of 32-bit samples in *buffer.
int ApuFlushFrame(int32_t** buffer);
int32_t* ApuSoundBuffer();
// After a save state was read into apu_state_fields.
void ApuStateRestored();

// Where the sound stands: true when channels render (sound rate non-zero),
// and whether the renderers are the low-quality ones.
bool ApuSoundActive();
// The output rate in force: the setting, kept within kApuMinRate..kApuMaxRate
// (0 when sound is off).
enum { kApuMinRate = 8000, kApuMaxRate = 96000 };
int ApuSoundRate();
bool ApuLowQuality();
// The present moment in CPU cycles of the wave buffer (cpu_timestamp +
// apu_sound.offset), and the same moment in low-quality sub-steps.
int32_t ApuSoundNow();
int32_t ApuSubStep(int32_t cycles);

// Register handlers, exposed for tests and tools.
void ApuWrite(uint32_t address, uint8_t value);
uint8_t ApuReadStatus(uint32_t address);
