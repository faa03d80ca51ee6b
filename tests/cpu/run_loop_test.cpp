// The run loop's in-place paths on a console-like bus: console RAM and
// cartridge ROM read and written without handler calls, the sound unit's
// registers through its own handlers. What outside code meets (the sound
// unit's timing, the registers a handler or watch sees, the code after a
// remap) must be what it would meet if every access and every clock went
// through a call.
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/sound/apu.h"
#include "core/sound/filter.h"
#include "core/state/state.h"

namespace {

uint8_t ram[2048];
std::vector<uint8_t> prg(32768);

class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BusSetReader(0, 0xFFFF, nullptr);
    BusSetWriter(0, 0xFFFF, nullptr);
    ApuInitialize();
    ApuSetSoundVariables();
    ApuPower();
    RAM = ram;
    memset(ram, 0, sizeof ram);
    BusSetReader(0x0000, 0x07FF, BusRamRead);
    BusSetWriter(0x0000, 0x07FF, BusRamWrite);
    BusSetReader(0x0800, 0x1FFF, BusRamMirrorRead);
    BusSetWriter(0x0800, 0x1FFF, BusRamMirrorWrite);
    CartResetMapping();
    std::fill(prg.begin(), prg.end(), 0xEA);
    CartSetupPrg(0, prg.data(), static_cast<uint32_t>(prg.size()), false);
    CartMapPrg32(0, 0x8000, 0);
    BusSetReader(0x8000, 0xFFFF, CartRead);
    BusSetWriter(0x8000, 0xFFFF, CartWrite);
    pal_active = 0;
    EmuClearGameHooks();
    CpuInitialize();
    CpuPower();
  }
  void TearDown() override {
    emu_settings.sound_rate = 0;
    ApuSetSoundVariables();
    ToolHooksRemoveAll();
    EmuClearGameHooks();
    RAM = nullptr;
  }
  // Bytes at a CPU address of the 32 KiB image as mapped at power.
  static void Load(uint32_t address, const std::vector<uint8_t>& bytes) {
    memcpy(prg.data() + (address - 0x8000), bytes.data(), bytes.size());
  }
  static void SetVector(uint32_t address, uint16_t target) {
    prg[address - 0x8000] = static_cast<uint8_t>(target);
    prg[address - 0x8000 + 1] = static_cast<uint8_t>(target >> 8);
  }
  static void StartAt(uint16_t pc) {
    cpu.irq_lines = 0;
    cpu.pc = pc;
    cpu.s = 0xFD;
    cpu.p = cpu.p_before = FlagI;
  }
  static void Step() {
    cpu.cycle_budget = 0;
    CpuRun(1);
  }
  static void RunFrames(int frames) {
    for (int line = 0; line < 262 * frames; line++) CpuRun(341);
  }
};

// Everything the sound unit and the CPU hold after a run.
struct Outcome {
  std::vector<uint8_t> ram, sound, timing;
  std::vector<int32_t> samples;
  uint16_t pc;
  uint8_t a, x, y, s, p;
  uint32_t timestamp;
  bool operator==(const Outcome&) const = default;
};

Outcome Capture() {
  Outcome o;
  o.ram.assign(ram, ram + sizeof ram);
  StateWriteFields(&o.sound, apu_state_fields);
  StateWriteFields(&o.timing, cpu_timing_state_fields);
  o.pc = cpu.pc;
  o.a = cpu.a, o.x = cpu.x, o.y = cpu.y, o.s = cpu.s, o.p = cpu.p;
  o.timestamp = cpu_timestamp;
  return o;
}

// A loop that touches nothing but RAM and ROM, under the frame counter's
// interrupt and a DMC sample with its interrupt, with a pulse whose envelope
// the frame counter steps: the interrupt handler notes the loop counter it
// interrupted and the sound status. The loop runs once with nothing else
// installed and once with a board's cycle hook, which hands the sound unit
// its cycles at every opcode fetch; both must end alike and sound alike.
TEST_F(RunLoopTest, SoundUnitKeepsItsTimingWithoutAClockCallPerInstruction) {
  emu_settings.sound_rate = 48000;
  emu_settings.sound_quality = 1;
  emu_settings.sound_volume = 100;
  struct Program {
    const char* name;
    uint8_t frame_mode;  // $4017
    uint8_t dmc_rate;    // $4010
    uint8_t dmc_length;  // $4013
  };
  const Program programs[] = {
      {"frame interrupt only", 0x00, 0x00, 0x00},
      {"looping DMC sample", 0x00, 0x4F, 0x01},
      {"DMC interrupt, slowest rate", 0x40, 0x80, 0x00},
      {"DMC interrupt and frame interrupt", 0x00, 0x8E, 0x02},
      {"five-step sequence with a fast sample", 0x80, 0x8F, 0x03},
  };
  // What the loop reads each pass: RAM, the sound status, an open-bus
  // handler (a call that leaves the sound unit alone).
  const uint16_t polls[] = {0x0041, 0x4015, 0x5000};
  for (const Program& program : programs) {
    for (uint16_t poll : polls) {
      // NOPs ahead of the loop shift its phase against the sound unit's events,
      // so that some run meets an event on the very cycle it falls due.
      for (int lead = 0; lead < 5; lead++) {
        std::vector<uint8_t> code(lead, 0xEA);
        const std::vector<uint8_t> setup = {0xA9, program.frame_mode,
                                            0x8D, 0x17,
                                            0x40,  // LDA #; STA $4017
                                            0xA9, program.dmc_rate,
                                            0x8D, 0x10,
                                            0x40,  // LDA #; STA $4010
                                            0xA9, 0x00,
                                            0x8D, 0x12,
                                            0x40,  // sample at $C000
                                            0xA9, program.dmc_length,
                                            0x8D, 0x13,
                                            0x40,  // LDA #; STA $4013
                                            0xA9, 0x01,
                                            0x8D, 0x00,
                                            0x40,  // pulse 1: a decaying envelope
                                            0xA9, 0xF0,
                                            0x8D, 0x02,
                                            0x40,  //   period $0F0
                                            0xA9, 0x08,
                                            0x8D, 0x03,
                                            0x40,  //   long length
                                            0xA9, 0x11,
                                            0x8D, 0x15,
                                            0x40,   // pulse 1 on, start the sample
                                            0x58};  // CLI
        code.insert(code.end(), setup.begin(), setup.end());
        const uint16_t loop = static_cast<uint16_t>(0x8000 + code.size());
        const std::vector<uint8_t> body = {0xE8,  // loop: INX
                                           0xAD,
                                           static_cast<uint8_t>(poll),
                                           static_cast<uint8_t>(poll >> 8),  // LDA poll
                                           0x85,
                                           0x40,  // STA $40
                                           0xE0,
                                           0x00,
                                           0xD0,
                                           0xF6,  // CPX #0; BNE loop
                                           0xC8,
                                           0x84,
                                           0x30,  // INY; STY $30
                                           0xE6,
                                           0x31,  // INC $31
                                           0x4C,
                                           static_cast<uint8_t>(loop),
                                           static_cast<uint8_t>(loop >> 8)};  // JMP loop
        code.insert(code.end(), body.begin(), body.end());
        Outcome outcome[2];
        for (int with_hook = 0; with_hook < 2; with_hook++) {
          SetUp();
          FilterResetAccumulators();  // both runs start from the same filter state
          Load(0x8000, code);
          Load(0x9000, {0x48, 0x8A, 0x48,              // PHA; TXA; PHA
                        0xA6, 0x20,                    // LDX $20
                        0x9D, 0x00, 0x03,              // STA $0300,X
                        0xAD, 0x15, 0x40,              // LDA $4015
                        0x9D, 0x00, 0x04,              // STA $0400,X
                        0xE6, 0x20,                    // INC $20
                        0xA9, 0x11, 0x8D, 0x15, 0x40,  // restart the sample
                        0x68, 0xAA, 0x68, 0x40});      // PLA; TAX; PLA; RTI
          SetVector(0xFFFE, 0x9000);
          StartAt(0x8000);
          if (with_hook) game_hooks.cpu_cycle = [](int) {};
          std::vector<int32_t> samples;
          for (int frame = 0; frame < 6; frame++) {
            RunFrames(1);
            int32_t* buffer = nullptr;
            int n = ApuFlushFrame(&buffer);
            samples.insert(samples.end(), buffer, buffer + n);
            cpu_timestamp = 0;
          }
          outcome[with_hook] = Capture();
          outcome[with_hook].samples = samples;
          EmuClearGameHooks();
        }
        const std::string run =
            std::string(program.name) + ", poll " + std::to_string(poll) + ", lead " + std::to_string(lead);
        EXPECT_GE(ram[0x20], 3) << run;  // interrupts were taken
        EXPECT_GT(outcome[0].samples.size(), 4000u) << run;
        EXPECT_TRUE(outcome[0] == outcome[1]) << run;
      }
    }
  }
}

// Handlers, the memory watch and the instruction hook meet the registers
// and cycle counters as the loop holds them, and a change they make to a
// register is kept.
TEST_F(RunLoopTest, CallsOutOfTheLoopSeeAndMayChangeTheRegisters) {
  struct Seen {
    uint16_t pc;
    uint8_t a, x, y, s, p;
    uint32_t timestamp;
    int32_t pending;
  };
  static Seen seen;
  static auto note = [] {
    seen = {cpu.pc, cpu.a, cpu.x, cpu.y, cpu.s, cpu.p, cpu_timestamp, cpu.pending_cycles};
    cpu.x = 0x77;  // as the debugger's register edit does
  };
  struct Case {
    const char* name;
    void (*install)();
    uint16_t pc;
    uint32_t timestamp;
    int32_t pending;
  };
  // LDX #$12; LDY #$34; LDA #$56; SEC; then the instruction that calls out.
  const Case cases[] = {
      {"read handler (LDA $5000,Y: page crossing, 5 cycles)",
       [] {
         BusSetReader(0x5000, 0x50FF, [](uint32_t) -> uint8_t {
           note();
           return 0x99;
         });
         Load(0x8007, {0xB9, 0xF0, 0x4F});  // LDA $4FF0,Y -> $5024
       },
       0x800A, 8 + 5, 1},
      {"write handler (STA $5000)",
       [] {
         BusSetWriter(0x5000, 0x5000, [](uint32_t, uint8_t) { note(); });
         Load(0x8007, {0x8D, 0x00, 0x50});
       },
       0x800A, 8 + 4, 0},
      {"memory watch after a zero-page store (STA $10)",
       [] {
         static const ToolHooks watch{.bus_write_watch = [](uint32_t) { note(); }};
         ToolHooksInstall(&watch);
         Load(0x8007, {0x85, 0x10});
       },
       0x8009, 8 + 3, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Load(0x8000, {0xA2, 0x12, 0xA0, 0x34, 0xA9, 0x56, 0x38});
    c.install();
    StartAt(0x8000);
    cpu_timestamp = 0;
    for (int i = 0; i < 5; i++) Step();
    EXPECT_EQ(seen.pc, c.pc) << c.name;
    EXPECT_EQ(seen.a, 0x56) << c.name;
    EXPECT_EQ(seen.x, 0x12) << c.name;
    EXPECT_EQ(seen.y, 0x34) << c.name;
    EXPECT_EQ(seen.s, 0xFD) << c.name;
    EXPECT_EQ(seen.p & FlagC, FlagC) << c.name;
    EXPECT_EQ(seen.timestamp, c.timestamp) << c.name;
    EXPECT_EQ(seen.pending, c.pending) << c.name;
    EXPECT_EQ(cpu.x, 0x77) << c.name;
    ToolHooksRemoveAll();
  }
}

// The loop keeps the pointer of the cartridge page it runs in from one
// instruction to the next; a remap by a handler, a fetch across a 2 KiB page
// and a handler on a single code byte must each be seen by the next fetch.
TEST_F(RunLoopTest, CodeFetchesFollowTheMapping) {
  struct Case {
    const char* name;
    void (*arrange)();
    uint16_t start;
    uint8_t a;
  };
  const Case cases[] = {
      {"a mapper write remaps the page the code runs in",
       [] {
         BusSetWriter(0x5000, 0x5000, [](uint32_t, uint8_t value) { CartMapPrg8(0, 0x8000, value); });
         Load(0x8000, {0xA9, 0x01, 0x8D, 0x00, 0x50, 0xA9, 0x11});  // LDA #1; STA $5000; LDA #$11
         prg[0x2000 + 5] = 0xA9;                                    // bank 1: LDA #$22
         prg[0x2000 + 6] = 0x22;
       },
       0x8000, 0x22},
      {"the next opcode in another 2 KiB page",
       [] {
         CartMapPrg2(0, 0x8800, 7);
         Load(0x87FE, {0xA9, 0x33});
         prg[7 * 2048] = 0xA9;  // at $8800 through bank 7: LDA #$44
         prg[7 * 2048 + 1] = 0x44;
       },
       0x87FE, 0x44},
      {"an operand in another 2 KiB page",
       [] {
         CartMapPrg2(0, 0x8800, 7);
         Load(0x87FF, {0xA9});
         prg[0x0800] = 0x55;    // what $8800 held before the remap
         prg[7 * 2048] = 0x66;  // at $8800 through bank 7
       },
       0x87FF, 0x66},
      {"a handler on one code byte of a page already fetched from",
       [] {
         BusSetReader(0x8003, 0x8003, [](uint32_t) -> uint8_t { return 0x77; });
         Load(0x8000, {0xEA, 0xEA, 0xA9, 0x00});  // NOP; NOP; LDA #(from the handler)
       },
       0x8000, 0x77},
  };
  for (const Case& c : cases) {
    SetUp();
    c.arrange();
    StartAt(c.start);
    CpuRun(150);  // about 50 cycles in one run: the instructions above, then NOPs
    EXPECT_EQ(cpu.a, c.a) << c.name;
  }
}

}  // namespace
