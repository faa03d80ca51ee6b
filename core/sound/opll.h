#pragma once
// An OPLL (YM2413-family) FM synthesizer with the VRC7's instrument set:
// six two-operator channels, fifteen built-in instruments and one user
// instrument, envelopes, tremolo and vibrato. The chip runs at its own rate
// (the clock / 72, about 49716 samples per second) and a windowed-sinc
// resampler brings its output to the rate asked for.
#include <cstdint>

enum {
  kOpllChannels = 6,
  kOpllClock = 3579545,
  kOpllMaxTaps = 112,      // resampler taps at the lowest output rate
  kOpllPhases = 128,       // resampler sub-sample positions
};

// Envelope phases of an operator.
enum OpllEnvState : uint8_t { OpllEnvOff, OpllEnvDamp, OpllEnvAttack, OpllEnvDecay, OpllEnvSustain, OpllEnvRelease };

struct OpllOperator {
  uint32_t phase;        // 19 bits: 10 bits of sine position, 9 of fraction
  int32_t env;           // attenuation 0..127 in 0.375 dB units
  OpllEnvState state;
  int32_t out[2];        // last two outputs (feedback of the modulator)
  // Taken from the instrument and the channel registers when they change.
  uint32_t inc;          // phase step without vibrato
  uint8_t mult2;         // frequency multiplier times 2
  uint8_t tremolo, vibrato, sustained, half_wave, feedback;
  uint8_t rate_attack, rate_decay, rate_sustain, rate_release;   // effective 0..63
  int32_t sustain_level; // envelope level where the decay ends
  int32_t level;         // total level (or channel volume) plus key scaling
};

struct OpllChannel {
  uint16_t fnum;         // 9 bits
  uint8_t block;         // 3 bits
  uint8_t key, sustain;   // 0 or 1
  uint8_t instrument, volume;
  OpllOperator op[2];    // modulator, carrier
};

struct Opll {
  uint8_t regs[64];      // the register file as written ($00-$07, $10-$35)
  uint8_t address;       // the selected register
  OpllChannel ch[kOpllChannels];
  uint32_t eg_counter;   // global envelope counter, one step per chip sample
  uint32_t pm_counter;   // vibrato position
  uint32_t am_position;  // tremolo step 0..209, one step per 64 samples
  uint32_t am_tick;
  // Resampler. frac to the end of ring is saved with the board's state.
  int rate;                      // output samples per second
  uint64_t step;                 // chip samples per output sample, 32.32
  uint64_t frac;                 // position between chip samples, 32.32
  int32_t taps;
  int32_t ring_pos;
  int16_t ring[2 * kOpllMaxTaps];   // the last `taps` chip samples, twice
  int16_t coef[kOpllPhases][kOpllMaxTaps];
};

// The built-in instruments 1-15 (eight register bytes each, index 0 unused).
extern const uint8_t kOpllVrc7Patches[16][8];
// Chip samples per second, and the scale of one channel at full level in
// the computed samples (the 9-bit channel output times kOpllChannelGain).
constexpr double kOpllChipRate = 3579545.0 / 72.0;
enum { kOpllChannelGain = 6 };

// Sets up a chip for output at `rate` (any rate from 8000 to 96000).
void OpllInit(Opll* chip, int rate);
// Clears every register and silences the channels; the vibrato position is
// kept (the VRC7's sound reset leaves it running).
void OpllReset(Opll* chip);
void OpllSetRate(Opll* chip, int rate);
void OpllSelect(Opll* chip, uint8_t address);
void OpllWrite(Opll* chip, uint8_t value);   // into the selected register
void OpllWriteRegister(Opll* chip, uint8_t address, uint8_t value);
// After a state load put the register file, the channels, the counters and
// the resampler's history into the chip (any of them may come from a damaged
// file): values are brought into their ranges, the channel settings follow
// the register file, and a key bit that differs from the channel's key
// starts or releases the note.
void OpllStateLoaded(Opll* chip);
// count output samples at the chip's output rate.
void OpllCompute(Opll* chip, int16_t* out, int count);
// count chip samples at the chip's own rate, without resampling.
void OpllComputeNative(Opll* chip, int16_t* out, int count);
