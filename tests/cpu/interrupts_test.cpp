// Power and reset, interrupt priority and timing, halting opcodes, the
// cycle budget, DMA cycles, the hook order and the save-state fields.
#include "core/state/state.h"
#include "tests/cpu/cpu_bus.h"

namespace cpu_test {
namespace {

constexpr uint8_t kNop = 0xEA;

class CpuInterruptTest : public CpuBusTest {
 protected:
  void SetUp() override {
    CpuBusTest::SetUp();
    for (uint32_t a = 0x8000; a < 0x8010; a++) memory[a] = kNop;
    for (uint32_t a = 0x9000; a < 0x9010; a++) memory[a] = kNop;
    for (uint32_t a = 0xA000; a < 0xA010; a++) memory[a] = kNop;
  }
  static uint16_t StackedPc(uint8_t s_before) {
    return static_cast<uint16_t>(memory[0x100 + static_cast<uint8_t>(s_before - 1)] |
                                 memory[0x100 + s_before] << 8);
  }
  static uint8_t StackedP(uint8_t s_before) { return memory[0x100 + static_cast<uint8_t>(s_before - 2)]; }
};

TEST_F(CpuInterruptTest, PowerThenRunStartsAtResetVectorWithZeroStack) {
  static std::vector<int> vectors;
  vectors.clear();
  static const ToolHooks logger{.cpu_cdl_vector = [](int vector) { vectors.push_back(vector); }};
  ToolHooksInstall(&logger);
  memory[0x8000] = 0x48;  // PHA
  Step();
  EXPECT_EQ(cpu.pc, 0x8001);
  EXPECT_EQ(cpu.p, 0x04);
  EXPECT_EQ(cpu.s, 0xFF);  // s was 0, so the first push went to 0x0100
  EXPECT_EQ(cpu_timestamp, 3u);  // the reset sequence itself costs nothing
  EXPECT_EQ(access_log, (std::vector<std::string>{"R FFFC", "R FFFD", "R 8000", "watch 0100"}));
  EXPECT_EQ(vectors, std::vector<int>{0});
  EXPECT_EQ(cpu.irq_lines, 0u);
}

TEST_F(CpuInterruptTest, IrqIsTakenOneInstructionAfterCli) {
  memory[0x8000] = 0x58;  // CLI
  CpuIrqRaise(IrqExternal);
  Step();  // reset, then CLI
  EXPECT_EQ(cpu.pc, 0x8001);
  Step();  // the I bit in force at the CLI fetch still blocks: one NOP runs
  EXPECT_EQ(cpu.pc, 0x8002);
  uint32_t before = cpu_timestamp;
  Step();
  EXPECT_EQ(cpu.pc, 0x9000);
  EXPECT_EQ(cpu_timestamp - before, 7u);
  EXPECT_EQ(StackedPc(0), 0x8002);
  EXPECT_EQ(StackedP(0), 0x20);
  EXPECT_EQ(cpu.p & FlagI, FlagI);
  EXPECT_EQ(cpu.irq_lines, static_cast<uint32_t>(IrqExternal));  // the source acknowledges
  Step();  // now blocked: the handler's first instruction runs
  EXPECT_EQ(cpu.pc, 0x9001);
}

TEST_F(CpuInterruptTest, SeiStillLetsOneIrqInRightAfterIt) {
  memory[0x8000] = 0x58;  // CLI
  memory[0x8001] = 0x78;  // SEI
  Step();  // reset, then CLI
  CpuIrqRaise(IrqFrameCounter);
  Step();  // blocked by the I bit of the CLI fetch; SEI runs
  EXPECT_EQ(cpu.pc, 0x8002);
  Step();
  EXPECT_EQ(cpu.pc, 0x9000);
  EXPECT_EQ(StackedPc(0), 0x8002);
  EXPECT_EQ(StackedP(0), 0x24);  // pushed with I already set by SEI
}

// RTI copies the pulled flags into p_before, so a cleared I takes effect at
// once; PLP changes p only, so one more instruction runs first.
TEST_F(CpuInterruptTest, RtiUnblocksAtOncePlpOneInstructionLater) {
  struct Case {
    uint8_t opcode;
    uint16_t pc_before_irq;
  } cases[] = {{0x40, 0x1234}, {0x28, 0x8002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opcode);
    SetUp();
    Load(0x1234, {kNop, kNop});
    memory[0x8000] = c.opcode;
    memory[0x01FB] = 0x00;  // flags with I clear
    memory[0x01FC] = 0x34;
    memory[0x01FD] = 0x12;
    StartAt(0x8000);
    cpu.s = 0xFA;
    CpuIrqRaise(IrqExternal);
    Step();
    if (c.opcode == 0x28) Step();  // PLP: the next instruction still runs blocked
    uint8_t s = cpu.s;
    Step();
    EXPECT_EQ(cpu.pc, 0x9000);
    EXPECT_EQ(StackedPc(s), c.pc_before_irq);
  }
}

TEST_F(CpuInterruptTest, NmiTakesSevenCyclesAndIsCleared) {
  static std::vector<int> vectors;
  vectors.clear();
  static const ToolHooks logger{.cpu_cdl_vector = [](int vector) { vectors.push_back(vector); }};
  ToolHooksInstall(&logger);
  StartAt(0x8000);
  cpu.p = cpu.p_before = 0x81;
  CpuNmi();
  Step();
  EXPECT_EQ(cpu.pc, 0xA000);
  EXPECT_EQ(cpu_timestamp, 7u);
  EXPECT_EQ(cpu.irq_lines, 0u);
  EXPECT_EQ(StackedPc(0xFD), 0x8000);
  EXPECT_EQ(StackedP(0xFD), 0xA1);  // B clear, bit 5 set
  EXPECT_EQ(cpu.p, 0x85);
  EXPECT_EQ(vectors, std::vector<int>{1});
}

TEST_F(CpuInterruptTest, DelayedNmiWaitsOneInstruction) {
  StartAt(0x8000);
  CpuNmiDelayed();
  Step();
  EXPECT_EQ(cpu.pc, 0x8001);
  EXPECT_EQ(cpu.irq_lines, static_cast<uint32_t>(IrqNmi));
  Step();
  EXPECT_EQ(cpu.pc, 0xA000);
}

TEST_F(CpuInterruptTest, NmiWinsOverIrqAndItsISetBlocksTheIrq) {
  StartAt(0x8000);
  cpu.p = cpu.p_before = 0x00;
  CpuIrqRaise(IrqDmc);
  CpuNmi();
  Step();
  EXPECT_EQ(cpu.pc, 0xA000);
  Step();
  EXPECT_EQ(cpu.pc, 0xA001);
}

TEST_F(CpuInterruptTest, ResetDropsAPendingNmi) {
  StartAt(0x8004);
  CpuNmi();
  CpuIrqRaise(IrqExternal);
  CpuReset();
  EXPECT_EQ(cpu.irq_lines, static_cast<uint32_t>(IrqReset));
  access_log.clear();
  Step();
  Step();
  EXPECT_EQ(cpu.pc, 0x8002);
  EXPECT_EQ(cpu.s, 0xFD);  // no stack writes
  for (const std::string& entry : access_log) EXPECT_EQ(entry.find("watch"), std::string::npos);
}

struct HaltCase {
  uint8_t pal;
  int32_t budget_after;
};

class HaltTiming : public CpuInterruptTest, public ::testing::WithParamInterface<HaltCase> {};

TEST_P(HaltTiming, CostsTwoHundredFiftySevenCyclesAndStaysOnTheOpcode) {
  static std::vector<int> seen;
  seen.clear();
  game_hooks.cpu_cycle = [](int cycles) { seen.push_back(cycles); };
  pal_active = GetParam().pal;
  memory[0x8000] = 0x02;
  CpuRun(341);
  pal_active = 0;
  EXPECT_EQ(cpu.cycle_budget, GetParam().budget_after);
  EXPECT_EQ(cpu.pc, 0x8000);
  EXPECT_EQ(cpu.jammed, 1);
  EXPECT_EQ(cpu_timestamp, 257u);
  EXPECT_EQ(seen, std::vector<int>{2});
  EXPECT_EQ(cpu.pending_cycles, 255);
}

INSTANTIATE_TEST_SUITE_P(Systems, HaltTiming,
                         ::testing::Values(HaltCase{0, 341 * 16 - 257 * 48},    // -6880
                                           HaltCase{1, 341 * 15 - 257 * 48}));  // -7221

TEST_F(CpuInterruptTest, HaltedCpuIgnoresIrqKeepsNmiPendingUntilReset) {
  memory[0x8000] = 0x58;  // CLI
  memory[0x8001] = 0x12;  // halt
  Step();
  Step();
  ASSERT_EQ(cpu.jammed, 1);
  CpuIrqRaise(IrqExternal);
  CpuNmi();
  for (int i = 0; i < 3; i++) Step();
  EXPECT_EQ(cpu.pc, 0x8001);
  EXPECT_EQ(cpu.s, 0);  // nothing pushed
  EXPECT_EQ(cpu.irq_lines, static_cast<uint32_t>(IrqExternal | IrqNmi));
  EXPECT_EQ(cpu_timestamp, 2u + 4 * 257);
  CpuReset();
  Step();
  EXPECT_EQ(cpu.jammed, 0);
  EXPECT_EQ(cpu.pc, 0x8001);  // reset vector, then the CLI ran again
}

TEST_F(CpuInterruptTest, BudgetCarriesOverAndInstructionsAreNotSplit) {
  StartAt(0x8000);
  cpu.cycle_budget = 0;
  CpuRun(1);  // 16 units: one NOP (96 units) runs
  EXPECT_EQ(cpu.pc, 0x8001);
  EXPECT_EQ(cpu.cycle_budget, -80);
  CpuRun(5);  // back to 0: nothing runs
  EXPECT_EQ(cpu.pc, 0x8001);
  EXPECT_EQ(cpu.cycle_budget, 0);
  CpuRun(18);  // 288 units: three NOPs
  EXPECT_EQ(cpu.pc, 0x8004);
  EXPECT_EQ(cpu.cycle_budget, 0);
}

TEST_F(CpuInterruptTest, SpriteDmaCyclesReachTheCycleHookAtTheNextFetch) {
  static std::vector<int> seen;
  seen.clear();
  game_hooks.cpu_cycle = [](int cycles) { seen.push_back(cycles); };
  StartAt(0x8000);
  Step();
  for (uint32_t i = 0; i < 256; i++) CpuDmaWrite(0x2004, CpuDmaRead(0x0200 + i));
  EXPECT_EQ(cpu_timestamp, 2u + 512);
  Step();
  EXPECT_EQ(seen, (std::vector<int>{2, 512 + 2}));
}

// The debugger group runs before the opcode fetch with the counters up to,
// not including, the instruction; the cycle hook follows the fetch.
TEST_F(CpuInterruptTest, HookOrderAroundTheFetch) {
  static uint32_t timestamp_at_trace;
  static uint16_t pc_at_trace;
  static const ToolHooks debugger{
      .cpu_breakpoint = [] { access_log.push_back("breakpoint"); },
      .cpu_trace = [] {
        access_log.push_back("trace");
        timestamp_at_trace = cpu_timestamp;
        pc_at_trace = cpu.pc;
      }};
  static const ToolHooks logger{.cpu_cdl = [] { access_log.push_back("cdl"); }};
  ToolHooksInstall(&debugger);
  ToolHooksInstall(&logger);
  game_hooks.cpu_cycle = [](int cycles) { access_log.push_back("cycles " + std::to_string(cycles)); };
  StartAt(0x8000);
  cpu_timestamp = 100;
  Step();
  EXPECT_EQ(access_log, (std::vector<std::string>{"breakpoint", "cdl", "trace", "R 8000", "cycles 2"}));
  EXPECT_EQ(timestamp_at_trace, 100u);
  EXPECT_EQ(pc_at_trace, 0x8000);
}

TEST_F(CpuInterruptTest, SaveStateFieldsRoundTrip) {
  std::vector<std::string> tags;
  for (const StateField* f = cpu_state_fields; f->ptr; f++) tags.push_back(f->tag);
  for (const StateField* f = cpu_timing_state_fields; f->ptr; f++) tags.push_back(f->tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"PC", "A", "P", "X", "Y", "S", "RAM", "JAMM", "IQLB",
                                            "ICoa", "ICou", "TSBS", "MooP"}));

  static uint8_t ram[2048];
  RAM = ram;
  ram[0x7FF] = 0x5C;
  cpu.pc = 0xC123;
  cpu.a = 1, cpu.p = 2, cpu.x = 3, cpu.y = 4, cpu.s = 5;
  cpu.jammed = 1;
  cpu.irq_lines = IrqDmc | IrqNmi;
  cpu.pending_cycles = 513;
  cpu.cycle_budget = -6880;
  cpu_timestamp_base = 0x123456789ull;
  cpu.p_before = 0x24;
  std::vector<uint8_t> regs, timing;
  StateWriteFields(&regs, cpu_state_fields);
  StateWriteFields(&timing, cpu_timing_state_fields);
  EXPECT_EQ(regs.size(), StateFieldsSize(cpu_state_fields));

  CpuState saved = cpu;
  memset(&cpu, 0, sizeof cpu);
  memset(ram, 0, sizeof ram);
  cpu_timestamp_base = 0;
  ASSERT_TRUE(StateReadFields(regs.data(), static_cast<uint32_t>(regs.size()), cpu_state_fields));
  ASSERT_TRUE(StateReadFields(timing.data(), static_cast<uint32_t>(timing.size()), cpu_timing_state_fields));
  EXPECT_EQ(cpu.pc, saved.pc);
  EXPECT_EQ(cpu.a, 1);
  EXPECT_EQ(cpu.p, 2);
  EXPECT_EQ(cpu.x, 3);
  EXPECT_EQ(cpu.y, 4);
  EXPECT_EQ(cpu.s, 5);
  EXPECT_EQ(ram[0x7FF], 0x5C);
  EXPECT_EQ(cpu.jammed, 1);
  EXPECT_EQ(cpu.irq_lines, saved.irq_lines);
  EXPECT_EQ(cpu.pending_cycles, 513);
  EXPECT_EQ(cpu.cycle_budget, -6880);
  EXPECT_EQ(cpu_timestamp_base, 0x123456789ull);
  EXPECT_EQ(cpu.p_before, 0x24);
  cpu_timestamp_base = 0;
}

}  // namespace
}  // namespace cpu_test
