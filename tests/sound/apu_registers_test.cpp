// Register semantics and timing of the sound unit: length counters, the
// frame sequencer and its interrupt, sweeps, envelopes and the DMC.
#include <gtest/gtest.h>

#include "core/bus.h"
#include "core/state/state.h"
#include "tests/sound/harness.h"

using namespace sound_test;

namespace {

// A $4017 write on an even cycle restarts the sequencer 3 cycles later; the
// NTSC four-step sequence then clocks half frames at 14913 and 29829 and
// raises the interrupt flag at 29828-29830; the five-step one clocks half
// frames at 14913 and 37281.
constexpr int kRestart = 3;

class ApuRegisters : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { StartSound(GetParam(), 1); }
};

TEST_P(ApuRegisters, LengthTableLoadsEveryEntry) {
  static const int kExpected[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                    12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
  Write(0x4015, 0x0F);
  for (int i = 0; i < 32; i++) {
    uint8_t v = static_cast<uint8_t>(i << 3);
    Write(0x4003, v);
    Write(0x4007, v);
    Write(0x400B, v);
    Write(0x400F, v);
    for (int ch = 0; ch < 4; ch++) EXPECT_EQ(apu.length[ch], kExpected[i]) << "index " << i << " channel " << ch;
  }
  EXPECT_EQ(Status() & 0x0F, 0x0F);
  Write(0x4015, 0x00);
  EXPECT_EQ(Status() & 0x0F, 0);
}

TEST_P(ApuRegisters, LengthCountsDownAtHalfFrames) {
  ASSERT_EQ((cpu_timestamp_base + cpu_timestamp) & 1, 0u);
  Write(0x4017, 0x00);
  Write(0x4015, 0x01);
  Write(0x4000, 0x00);            // no halt
  Write(0x4003, 3 << 3);          // length 2
  Advance(kRestart + 14913 - 1, 1);
  EXPECT_EQ(apu.length[0], 2);
  Advance(1, 1);
  EXPECT_EQ(apu.length[0], 1);
  Advance(29829 - 14913 - 1, 1);
  EXPECT_EQ(apu.length[0], 1);
  Advance(1, 1);
  EXPECT_EQ(apu.length[0], 0);
  EXPECT_EQ(Status() & 1, 0);

  Advance(1, 1);
  Write(0x4000, 0x20);            // halt keeps the counter
  Write(0x4003, 3 << 3);
  Advance(2 * 29830, 7);
  EXPECT_EQ(apu.length[0], 2);
}

// Writes on the cycle of a half frame: the clock happens first, with the old
// halt flag, and a reload of a counter it decremented is ignored. For writes
// that cycle is the one just before the event's cycle as reads see it.
TEST_P(ApuRegisters, WritesOnTheHalfFrameCycleMeetTheClockFirst) {
  struct Case {
    int before;          // cycles between the write and the half frame
    uint8_t reg4000, value;
    uint32_t address;
    int expect;
  };
  const Case cases[] = {
      {1, 0x00, 0x20, 0x4000, 9},   // halt set on the clock cycle: still clocked
      {2, 0x00, 0x20, 0x4000, 10},  // halt set a cycle earlier: not clocked
      {1, 0x20, 0x00, 0x4000, 10},  // halt cleared on the clock cycle: not clocked
      {2, 0x20, 0x00, 0x4000, 9},   // cleared a cycle earlier: clocked
      {1, 0x00, 0x08, 0x4003, 9},   // reload (254) on the clock cycle: ignored
      {2, 0x00, 0x08, 0x4003, 253}, // reload a cycle earlier: loaded, then clocked
      {0, 0x00, 0x08, 0x4003, 254}, // reload just after the clock: loaded
  };
  for (const Case& c : cases) {
    StartSound(GetParam(), 1);
    Write(0x4015, 0x01);
    Write(0x4000, c.reg4000);
    Write(0x4003, 0x00);            // length 10
    Write(0x4017, 0x00);
    Advance(kRestart + 14913 - c.before, 1);
    Write(c.address, c.value);
    Advance(4, 1);
    EXPECT_EQ(apu.length[0], c.expect) << "write " << c.before << " cycles before, $" << std::hex << c.address;
  }
}

TEST_P(ApuRegisters, WriteToDisabledPulseStillRestartsIt) {
  Write(0x4015, 0x00);
  Write(0x4001, 0x5A);            // divider period 5
  apu.duty_pos[0] = 3;
  apu.env[0].reload = 0;
  Write(0x4003, 0x08);
  EXPECT_EQ(apu.length[0], 0);
  EXPECT_EQ(apu.duty_pos[0], 7);
  EXPECT_EQ(apu.sweep_divider[0], 6);
  EXPECT_EQ(apu.env[0].reload, 1);
  EXPECT_EQ(apu.period[0], 0x000);
}

TEST_P(ApuRegisters, FourStepInterruptFlagIsRaisedOnThreeCycles) {
  Write(0x4017, 0x00);
  Advance(kRestart + 29828 - 1, 1);
  EXPECT_EQ(Status() & 0x40, 0);
  EXPECT_FALSE(cpu.irq_lines & IrqFrameCounter);
  Advance(1, 1);
  // Raised on the last cycle of an instruction, the line follows one
  // instruction later (too late for that instruction's poll).
  EXPECT_FALSE(cpu.irq_lines & IrqFrameCounter);
  EXPECT_EQ(apu.status & 0x40, 0x40);
  Advance(1, 3);
  EXPECT_TRUE(cpu.irq_lines & IrqFrameCounter);
  EXPECT_EQ(Status() & 0x40, 0x40);
  EXPECT_FALSE(cpu.irq_lines & IrqFrameCounter) << "reading $4015 releases the line";
  EXPECT_EQ(Status() & 0x40, 0x00);
  Advance(1, 1);                  // the flag is raised again on the last of the three cycles
  EXPECT_EQ(Status() & 0x40, 0x40);
  EXPECT_EQ(Status() & 0x40, 0x00);
  Advance(1, 1);
  EXPECT_EQ(Status() & 0x40, 0x00);
  // The sequence restarted on the third cycle: the next flag is 29830 later.
  Advance(29830 - 4, 1);
  EXPECT_EQ(Status() & 0x40, 0);
  Advance(1, 1);
  EXPECT_EQ(Status() & 0x40, 0x40);
}

TEST_P(ApuRegisters, WriteDelayDependsOnTheCycle) {
  cpu_timestamp = 1;              // an odd cycle: the restart comes 4 cycles later
  Write(0x4017, 0x00);
  Advance(4 + 29828 - 1, 1);
  EXPECT_EQ(Status() & 0x40, 0);
  Advance(1, 1);
  EXPECT_EQ(Status() & 0x40, 0x40);
}

TEST_P(ApuRegisters, InhibitAndFiveStepModeGiveNoInterrupt) {
  for (uint8_t mode : {0x40, 0x80, 0xC0}) {
    Write(0x4017, mode);
    Advance(4 * 29830, 7);
    EXPECT_EQ(Status() & 0x40, 0) << "mode " << int(mode);
    EXPECT_FALSE(cpu.irq_lines & IrqFrameCounter);
  }
  // Setting the inhibit bit clears a pending interrupt; other writes keep it.
  Write(0x4017, 0x00);
  Advance(29840, 1);
  ASSERT_TRUE(cpu.irq_lines & IrqFrameCounter);
  Write(0x4017, 0x80);
  EXPECT_TRUE(cpu.irq_lines & IrqFrameCounter);
  Write(0x4017, 0x40);
  EXPECT_FALSE(cpu.irq_lines & IrqFrameCounter);
  EXPECT_EQ(Status() & 0x40, 0);
}

TEST_P(ApuRegisters, FiveStepModeClocksAtOnceAndSkipsAStep) {
  Write(0x4015, 0x01);
  Write(0x4000, 0x00);
  Write(0x4003, 0x08);              // length 254
  Write(0x4017, 0x80);
  EXPECT_EQ(apu.length[0], 254);
  Advance(kRestart, 1);             // the restart clocks a half frame
  EXPECT_EQ(apu.length[0], 253);
  Advance(14913, 1);
  EXPECT_EQ(apu.length[0], 252);
  Advance(37281 - 14913 - 1, 1);    // nothing at 29829
  EXPECT_EQ(apu.length[0], 252);
  Advance(1, 1);
  EXPECT_EQ(apu.length[0], 251);
}

TEST_P(ApuRegisters, SweepOverflowSilencesForGood) {
  Write(0x4015, 0x01);
  Write(0x4000, 0xBF);
  Write(0x4002, 0x00);
  Write(0x4001, 0x80);              // enabled, shift 0, negate clear
  Write(0x4003, 0x04 | 0x08);       // period $400
  EXPECT_EQ(apu.period[0], 0x400);
  HalfFrame();
  EXPECT_EQ(apu.period[0], 0);
  EXPECT_EQ(apu.sweep_on[0], 0);

  // With the sweep disabled the same pulse keeps its period but is silent.
  Write(0x4001, 0x00);
  Write(0x4003, 0x04 | 0x08);
  HalfFrame();
  EXPECT_EQ(apu.period[0], 0x400);
  memset(apu_sound.high, 0, sizeof apu_sound.high);
  memset(apu_sound.steps, 0, sizeof apu_sound.steps);
  apu.render_mark[0] = 0;
  cpu_timestamp = 2000;
  apu_sound.offset = 0;
  Write(0x4002, 0x00);              // renders pulse 1 up to now
  cpu_timestamp = 0;
  const std::vector<int32_t> wave = HighWave(2000);
  for (int i = 0; i < 2000; i++) ASSERT_EQ(wave[i], 0) << i;
}

TEST_P(ApuRegisters, NegateLowersPulseOneByOneMore) {
  Write(0x4015, 0x03);
  for (uint32_t base : {0x4000u, 0x4004u}) {
    Write(base + 1, 0x89);          // enabled, divider 1, negate, shift 1
    Write(base + 2, 0x00);
    Write(base + 3, 0x09);          // period $100
  }
  HalfFrame();                      // divider 1 runs out at this half frame
  EXPECT_EQ(apu.period[0], 0x100 - 0x80 - 1);
  EXPECT_EQ(apu.period[1], 0x100 - 0x80);
}

TEST_P(ApuRegisters, EnvelopeLoopWrapsAndOneShotStops) {
  Write(0x4015, 0x03);
  Write(0x4000, 0x20);              // loop, speed 0
  Write(0x4004, 0x00);              // one-shot, speed 0
  Write(0x4003, 0x08);
  Write(0x4007, 0x08);
  HalfFrame();                      // reload: volume 15
  EXPECT_EQ(apu.env[0].volume, 15);
  for (int i = 0; i < 15; i++) HalfFrame();
  EXPECT_EQ(apu.env[0].volume, 0);
  EXPECT_EQ(apu.env[1].volume, 0);
  HalfFrame();
  EXPECT_EQ(apu.env[0].volume, 15);
  EXPECT_EQ(apu.env[1].volume, 0);
}

// DMC samples here read as zero bytes, so the level falls by 2 per bit.
uint8_t ZeroRead(uint32_t) { return 0x00; }

TEST_P(ApuRegisters, DmcRatesMatchTheTable) {
  for (bool pal : {false, true}) {
    StartSound(GetParam(), 1, 100, pal);
    BusSetReader(0x8000, 0xFFFF, ZeroRead);
    const int32_t* table = pal ? kApuDmcRatePal : kApuDmcRateNtsc;
    for (int index = 0; index < 16; index++) {
      Write(0x4010, static_cast<uint8_t>(0x40 | index));  // loop
      Write(0x4011, 0x7F);
      Write(0x4013, 0x01);
      Write(0x4015, 0x10);
      // Time 16 level changes; a fetch's stolen cycles delay one detection
      // and hasten the next, so the average is exact.
      std::vector<uint32_t> when;
      int level = apu.dmc_level, guard = 0;
      while (when.size() < 17 && guard++ < 20000) {
        Advance(1, 1);
        if (apu.dmc_level != level) {
          when.push_back(cpu_timestamp);
          level = apu.dmc_level;
        }
      }
      ASSERT_EQ(when.size(), 17u);
      EXPECT_NEAR((when[16] - when[0]) / 16.0, table[index], 0.5) << (pal ? "PAL" : "NTSC") << " index " << index;
      Write(0x4015, 0x00);
    }
  }
}

TEST_P(ApuRegisters, DmcEndRaisesTheFlagOnlyWithInterruptsEnabled) {
  Write(0x4010, 0x0F);              // no IRQ, no loop
  Write(0x4013, 0x00);              // one byte
  Write(0x4015, 0x10);
  Advance(8, 1);
  EXPECT_EQ(Status() & 0x90, 0x00) << "sample over, no flag";
  EXPECT_FALSE(cpu.irq_lines & IrqDmc);

  Write(0x4010, 0x8F);
  Write(0x4015, 0x10);
  Advance(1000, 1);                 // the buffer empties after 8 bits, then the next fetch
  EXPECT_EQ(Status() & 0x90, 0x80);
  EXPECT_TRUE(cpu.irq_lines & IrqDmc);
  Write(0x4010, 0x0F);              // disabling interrupts clears the flag
  EXPECT_FALSE(cpu.irq_lines & IrqDmc);
  EXPECT_EQ(Status() & 0x80, 0);

  Write(0x4010, 0x8F);
  Write(0x4015, 0x10);
  Advance(1000, 1);
  EXPECT_TRUE(cpu.irq_lines & IrqDmc);
  Write(0x4015, 0x00);              // a $4015 write acknowledges it
  EXPECT_FALSE(cpu.irq_lines & IrqDmc);
  EXPECT_EQ(Status() & 0x80, 0);
}

TEST_P(ApuRegisters, DmcLevelStaysInRange) {
  struct Case { uint8_t start, byte, expect_after_8; };
  // 126 + 2 is dropped, 1 - 2 is dropped.
  for (Case c : {Case{126, 0xFF, 126}, Case{1, 0x00, 1}, Case{120, 0xFF, 126}}) {
    StartSound(GetParam(), 1);
    apu.dmc_level = c.start;
    apu.dmc_active = 1;
    apu.dmc_shift = c.byte;
    apu.dmc_bit = 0;
    apu.dmc_period = 54;
    apu.dmc_countdown = 54;
    Advance(8 * 54, 1);
    EXPECT_EQ(apu.dmc_level, c.expect_after_8) << int(c.start);
  }
}

int dma_reads;
uint8_t CountingRead(uint32_t) {
  dma_reads++;
  return 0x55;
}

TEST_P(ApuRegisters, DmcFetchReadsFourTimes) {
  BusSetReader(0x8000, 0xFFFF, CountingRead);
  dma_reads = 0;
  Write(0x4012, 0x00);
  Write(0x4013, 0x00);
  Write(0x4015, 0x10);
  Advance(1, 1);
  EXPECT_EQ(apu.dmc_buffer_full, 1);
  EXPECT_EQ(apu.dmc_address, 0x4001);
  EXPECT_EQ(dma_reads, 4);
  EXPECT_EQ(apu.dmc_buffer, 0x55);
}

TEST_P(ApuRegisters, EmptyFrameChangesNothing) {
  cpu_timestamp = 0;
  int32_t* buffer = nullptr;
  EXPECT_EQ(ApuFlushFrame(&buffer), 0);
  EXPECT_EQ(buffer, apu_sound.output);
}

INSTANTIATE_TEST_SUITE_P(Rates, ApuRegisters, ::testing::Values(44100, 0),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return i.param ? std::string("Sound") : std::string("SoundOff");
                         });

TEST(ApuSoundOff, FramesHaveNoSamplesButCountersRun) {
  StartSound(0, 0);
  Write(0x4015, 0x01);
  Write(0x4003, 0x08);
  Write(0x4017, 0x00);
  EXPECT_EQ(Frame().size(), 0u);
  EXPECT_EQ(Frame().size(), 0u);
  EXPECT_EQ(Status() & 0x41, 0x41);
}

TEST(ApuStateFields, TableNamesAndRestoreMasks) {
  int n = 0;
  bool saw_psg = false;
  for (const StateField* f = apu_state_fields; f->tag; f++, n++) {
    if (std::string(f->tag) == "PSG") {
      saw_psg = true;
      EXPECT_EQ(f->size, 16u);
    }
  }
  EXPECT_EQ(n, 40);
  EXPECT_TRUE(saw_psg);

  StartSound(44100, 1);
  apu.env[0].volume = 0xEE;
  apu.env[1].speed = 0xFF;
  apu.dmc_level = 0xFF;
  apu.dmc_address = 0x12345;
  apu.dmc_countdown = -2000000000;
  apu.dmc_format = 0x0F;
  ApuStateRestored();
  EXPECT_EQ(apu.env[0].volume, 0x0E);
  EXPECT_EQ(apu.env[1].speed, 0x0F);
  EXPECT_EQ(apu.dmc_level, 0x7F);
  EXPECT_EQ(apu.dmc_address, 0x2345);
  EXPECT_EQ(apu.dmc_period, 54);
  EXPECT_GE(apu.dmc_countdown, -54);
}

}  // namespace
