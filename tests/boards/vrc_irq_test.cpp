// The VRC interrupt counters: the scanline counter behind its CPU-cycle
// prescaler (VRC4, VRC6, VRC7), the VRC3's cycle counter, and save states
// taken while a counter runs.
// Boards: Vrc4Ines21Init Vrc4Ines23Init Vrc4Ines25Init Vrc6Ines24Init
// Vrc6Ines26Init Vrc7Ines85Init Vrc3Ines73Init (loaded by their iNES numbers).
#include <vector>
#include "core/boards/board.h"
#include "core/boards/vrc/vrc.h"
#include "core/cpu.h"
#include "core/state/state.h"
#include "tests/boards/idle_hooks.h"
#include "tests/boards/vrc_fixture.h"

namespace {

// Where each board keeps its counter registers.
struct CounterBoard {
  int mapper;
  uint32_t reload_low, reload_high;   // reload_high 0: one 8-bit reload register
  uint32_t control, acknowledge;
  int units, period;                  // prescaler units per CPU cycle and per clock
};

const CounterBoard kCounterBoards[] = {
    {21, 0xF000, 0xF002, 0xF004, 0xF006, 4, 455},
    {23, 0xF000, 0xF001, 0xF002, 0xF003, 3, 341},
    {25, 0xF000, 0xF002, 0xF001, 0xF003, 3, 341},
    {24, 0xF000, 0, 0xF001, 0xF002, 3, 341},
    {26, 0xF000, 0, 0xF002, 0xF001, 3, 341},
    {85, 0xE010, 0, 0xF000, 0xF010, 3, 341},
};

class VrcIrq : public VrcTest {
 protected:
  void SetReload(const CounterBoard& b, uint8_t value) {
    if (b.reload_high) {
      Write(b.reload_low, value & 0x0F);
      Write(b.reload_high, value >> 4);
    } else {
      Write(b.reload_low, value);
    }
  }
  // CPU cycles until the next counter clock, from a prescaler of 0.
  static int CyclesPerClock(const CounterBoard& b) { return (b.period + b.units - 1) / b.units; }
  // Runs the cycle hook one cycle at a time; returns the cycle (1-based) at
  // which the interrupt line went up, or 0.
  static int RunUntilIrq(int limit) {
    for (int i = 1; i <= limit; i++) {
      if (game_hooks.cpu_cycle) game_hooks.cpu_cycle(1);
      if (Irq()) return i;
    }
    return 0;
  }
};

TEST_F(VrcIrq, ReloadFeInterruptsOnEverySecondClock) {
  for (const CounterBoard& b : kCounterBoards) {
    Load(b.mapper);
    EXPECT_TRUE(CycleHookIdle()) << "a stopped counter does not count: " << b.mapper;
    SetReload(b, 0xFE);
    Write(b.control, 0x03);
    ASSERT_EQ(game_hooks.cpu_cycle, VrcCounterHook) << b.mapper;
    // Two clocks: $FE -> $FF, then past $FF.
    int clocks2 = (2 * b.period + b.units - 1) / b.units;
    EXPECT_EQ(RunUntilIrq(1000), clocks2) << "board " << b.mapper;
    EXPECT_EQ(old_style.irq_counter, 0xFE) << b.mapper;
    // The line stays up while counting goes on.
    for (int i = 0; i < CyclesPerClock(b); i++) RunUntilIrq(1);
    EXPECT_TRUE(Irq()) << b.mapper;
    EXPECT_EQ(old_style.irq_counter, 0xFF) << b.mapper;
    Write(b.acknowledge, 0);
    EXPECT_FALSE(Irq()) << b.mapper;
    EXPECT_TRUE(old_style.irq_enabled) << "acknowledge after control bit 0 set: " << b.mapper;
    for (int i = 0; i < CyclesPerClock(b); i++) RunUntilIrq(1);
    EXPECT_TRUE(Irq()) << "the next interrupt two clocks after the first: " << b.mapper;
  }
}

TEST_F(VrcIrq, AcknowledgeRestartsOnlyWhenControlBitZeroWasSet) {
  for (const CounterBoard& b : kCounterBoards) {
    Load(b.mapper);
    SetReload(b, 0xFF);
    Write(b.control, 0x02);             // enabled, no restart after acknowledge
    EXPECT_GT(RunUntilIrq(200), 0) << b.mapper;
    Write(b.control, 0x00);             // stops, line cleared
    EXPECT_FALSE(Irq()) << b.mapper;
    EXPECT_FALSE(old_style.irq_enabled) << b.mapper;
    Write(b.acknowledge, 0);
    EXPECT_FALSE(old_style.irq_enabled) << b.mapper;
    EXPECT_EQ(RunUntilIrq(1000), 0) << b.mapper;
  }
}

TEST_F(VrcIrq, ControlReloadsTheCounterOnVrc4AndOnlyWhenEnablingOnVrc6) {
  struct Case { int mapper; bool reloads_when_disabled; } cases[] = {{21, true}, {23, true}, {25, true}, {24, false}, {26, false}, {85, false}};
  for (const Case& c : cases) {
    const CounterBoard* b = nullptr;
    for (const CounterBoard& x : kCounterBoards) if (x.mapper == c.mapper) b = &x;
    Load(c.mapper);
    SetReload(*b, 0x40);
    Write(b->control, 0x00);
    EXPECT_EQ(old_style.irq_counter, c.reloads_when_disabled ? 0x40 : 0) << c.mapper;
    Write(b->control, 0x02);
    EXPECT_EQ(old_style.irq_counter, 0x40) << c.mapper;
  }
}

TEST_F(VrcIrq, ReloadRegisterWrites) {
  Load(23);
  Write(0xF001, 0x1F);                  // high nibble: only four bits
  EXPECT_EQ(old_style.irq_latch, 0xF0);
  Write(0xF000, 0x2C);
  EXPECT_EQ(old_style.irq_latch, 0xFC);
  // Board 23 clears the line on the reload writes, 21 and 25 do not.
  for (int mapper : {23, 21, 25}) {
    Load(mapper);
    CpuIrqRaise(IrqExternal);
    Write(0xF000, 1);
    EXPECT_EQ(Irq(), mapper != 23) << mapper;
  }
  // The VRC7's reload write clears it.
  Load(85);
  CpuIrqRaise(IrqExternal);
  Write(0xE010, 7);
  EXPECT_FALSE(Irq());
  EXPECT_EQ(old_style.irq_latch, 7);
}

// The VRC6 stops its counter without touching the prescaler (a control
// write with bit 1 clear), and the acknowledge starts it again from there.
TEST_F(VrcIrq, StoppedCounterKeepsItsPrescaler) {
  Load(24);
  Write(0xF000, 0x10);
  Write(0xF001, 0x03);
  game_hooks.cpu_cycle(100);
  EXPECT_EQ(vrc_counter.prescaler, 300);
  Write(0xF001, 0x01);                  // stop; restart after acknowledge
  EXPECT_TRUE(CycleHookIdle());
  EXPECT_EQ(vrc_counter.prescaler, 300);
  Write(0xF002, 0);
  ASSERT_NE(game_hooks.cpu_cycle, nullptr);
  game_hooks.cpu_cycle(14);  // 300 + 42: one clock
  EXPECT_EQ(old_style.irq_counter, 0x11);
  EXPECT_EQ(vrc_counter.prescaler, 1);
}

TEST_F(VrcIrq, Vrc3CountsCpuCyclesAndStops) {
  Load(73, 256, 0);
  EXPECT_TRUE(CycleHookIdle());
  Write(0x8000, 0x0);
  Write(0x9000, 0xF);
  Write(0xA000, 0xF);
  Write(0xB000, 0xF);                   // $FFF0
  EXPECT_EQ(old_style.irq_counter, 0xFFF0);
  Write(0xC000, 0x02);
  ASSERT_NE(game_hooks.cpu_cycle, nullptr);
  game_hooks.cpu_cycle(20);
  EXPECT_TRUE(Irq());
  EXPECT_EQ(old_style.irq_counter, 0x0004);
  EXPECT_FALSE(old_style.irq_enabled);
  EXPECT_TRUE(CycleHookIdle());
  EXPECT_EQ(old_style.irq_counter, 0x0004);
  Write(0xD000, 0);                     // any write clears the line
  EXPECT_FALSE(Irq());
  // A nibble write keeps the other three.
  Write(0x9000, 0x7);
  EXPECT_EQ(old_style.irq_counter, 0x0074);
}

// A state saved while the counter runs, between two clocks, interrupts at
// the same cycle after it is loaded as the run that was never interrupted.
TEST_F(VrcIrq, StateTakenMidCountInterruptsAtTheSameCycle) {
  for (const CounterBoard& b : kCounterBoards) {
    Load(b.mapper);
    Write(0x8000, 3);
    SetReload(b, 0xF8);
    Write(b.control, 0x03);
    for (int i = 0; i < 5 * CyclesPerClock(b) + 37; i++) game_hooks.cpu_cycle(1);
    EXPECT_FALSE(Irq());
    std::vector<uint8_t> state;
    ASSERT_TRUE(StateSaveToMemory(&state, 0)) << b.mapper;
    int first = RunUntilIrq(5000);
    ASSERT_GT(first, 0) << b.mapper;
    // Change everything the state holds.
    Write(b.control, 0x00);
    Write(0x8000, 9);
    vrc_counter.prescaler = 17;
    ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0)) << b.mapper;
    cpu.irq_lines &= ~IrqExternal;
    EXPECT_EQ(Prg(0x8000), b.mapper == 24 || b.mapper == 26 ? 6 : 3) << b.mapper;
    EXPECT_EQ(RunUntilIrq(5000), first) << "board " << b.mapper;
  }
}

TEST_F(VrcIrq, Vrc3StateKeepsItsCounter) {
  Load(73, 256, 0);
  Write(0xB000, 0xF);
  Write(0xA000, 0xE);                   // $FE00
  Write(0xC000, 0x02);
  game_hooks.cpu_cycle(100);
  ASSERT_FALSE(Irq());
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, 0));
  int first = RunUntilIrq(100000);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  cpu.irq_lines &= ~IrqExternal;
  EXPECT_EQ(RunUntilIrq(100000), first);
}

}  // namespace
