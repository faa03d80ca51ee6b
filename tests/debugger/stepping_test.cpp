// Step into, step over and step out on a cartridge whose subroutine runs
// longer than a frame, so that the NMI handler (which calls a subroutine of
// its own) interrupts it.
#include "tests/debugger/debugger_fixture.h"

namespace dbg_test {
namespace {

// 8000: reset, enables the NMI, then loops calling a long subroutine.
// 8020: the subroutine: two nested delay loops, then a short call.
// 8040: the short subroutine: INC $20, RTS.
// 8060: the NMI handler: PHA, JSR $8040, PLA, RTI.
const std::vector<Code> kProgram = {
    {0x8000, {0x78, 0xD8, 0xA2, 0xFF, 0x9A,   // SEI CLD LDX #$FF TXS
              0xA9, 0x80, 0x8D, 0x00, 0x20,   // 8005 LDA #$80 STA $2000 (again each pass:
                                              // the first writes come before the PPU listens)
              0x20, 0x20, 0x80,               // 800A JSR $8020
              0xEA,                           // 800D NOP
              0x4C, 0x05, 0x80}},             // 800E JMP $8005
    {0x8020, {0xA2, 0x20,                     // 8020 LDX #$20
              0xA0, 0x00,                     // 8022 LDY #$00
              0x88, 0xD0, 0xFD,               // 8024 DEY, BNE $8024
              0xCA, 0xD0, 0xF8,               // 8027 DEX, BNE $8022
              0x20, 0x40, 0x80,               // 802A JSR $8040
              0x60}},                         // 802D RTS
    {0x8040, {0xE6, 0x20, 0x60}},             // INC $20, RTS
    {0x8060, {0x48, 0x20, 0x40, 0x80, 0x68, 0x40}},
};

TEST_F(DebuggerTest, StepIntoStopsBeforeEachInstruction) {
  Load(kProgram, 0x8060);
  recorder.commands = {DbgStepInto, DbgStepInto, DbgStepInto};
  ASSERT_EQ(DbgAddBreakpoint(0x800A, -1, BreakExecute, "", nullptr), DbgOk);
  RunUntilStops(4);
  EXPECT_EQ(recorder.stops, (std::vector<uint16_t>{0x800A, 0x8020, 0x8022, 0x8024}));
}

TEST_F(DebuggerTest, StepOverRunsTheWholeCallThroughAnInterrupt) {
  Load(kProgram, 0x8060);
  uint8_t nmis_before = 0;
  recorder.commands = {[&] {
                         DbgDeleteBreakpoint(0);
                         nmis_before = RAM[0x20];
                         DbgStepOver();
                       },
                       DbgStepOver,   // on a NOP: one step
                       [] {}};
  // Past the PPU's first frames, which raise no NMI; once the NMI is on
  // ($2000 reads back the control register).
  for (int f = 0; f < 3; f++) EmuFrame(nullptr, nullptr, nullptr);
  ASSERT_EQ(DbgAddBreakpoint(0x800A, -1, BreakExecute, "$2000 == #80", nullptr), DbgOk);
  RunUntilStops(3);
  ASSERT_EQ(recorder.stops.size(), 3u);
  EXPECT_EQ(recorder.stops[0], 0x800A);
  EXPECT_EQ(recorder.stops[1], 0x800D);
  EXPECT_EQ(recorder.stops[2], 0x800E);
  // The NMI handler ran (and called $8040) while the call was stepped over;
  // the subroutine's own call counts once more.
  EXPECT_GE(RAM[0x20] - nmis_before, 2);
  EXPECT_FALSE(DbgStepOverActive());
}

TEST_F(DebuggerTest, StepOutReturnsFromTheCurrentSubroutineOnly) {
  Load(kProgram, 0x8060);
  recorder.commands = {[] {
                         DbgDeleteBreakpoint(0);
                         DbgStepOut();
                       },
                       [] {}};
  // Inside the long subroutine, before its delay loops: stepping out runs
  // through the NMI handler's call and the subroutine's own call.
  for (int f = 0; f < 3; f++) EmuFrame(nullptr, nullptr, nullptr);
  uint8_t calls_before = RAM[0x20];
  ASSERT_EQ(DbgAddBreakpoint(0x8022, -1, BreakExecute, "$2000 == #80", nullptr), DbgOk);
  RunUntilStops(2);
  ASSERT_EQ(recorder.stops.size(), 2u);
  EXPECT_EQ(recorder.stops[0], 0x8022);
  EXPECT_EQ(recorder.stops[1], 0x800D);
  EXPECT_FALSE(dbg.step_out);
  EXPECT_GE(uint8_t(RAM[0x20] - calls_before), 2);   // the NMI handler's call came in between
}

TEST_F(DebuggerTest, StepOutOnACallStopsAfterThatCallsReturnToo) {
  Load(kProgram, 0x8060);
  recorder.commands = {[] {
                         DbgDeleteBreakpoint(0);
                         DbgStepOut();   // at JSR $8040 inside $8020
                       },
                       [] {}};
  ASSERT_EQ(DbgAddBreakpoint(0x802A, -1, BreakExecute, "", nullptr), DbgOk);
  RunUntilStops(2);
  ASSERT_EQ(recorder.stops.size(), 2u);
  EXPECT_EQ(recorder.stops[1], 0x800D);
}

TEST_F(DebuggerTest, ABreakLeavesTheEmulatorPausedWithoutAFrontEnd) {
  Load(kProgram, 0x8060);
  dbg_front_end.hold = nullptr;
  ASSERT_EQ(DbgAddBreakpoint(0x800D, -1, BreakExecute, "", nullptr), DbgOk);
  for (int f = 0; f < 30 && dbg.breaks == 0; f++) EmuFrame(nullptr, nullptr, nullptr);
  EXPECT_GE(dbg.breaks, 1u);
  EXPECT_TRUE(EmuIsPaused());
  uint32_t breaks = dbg.breaks;
  uint16_t pc = cpu.pc;
  EmuFrame(nullptr, nullptr, nullptr);   // paused: nothing runs
  EXPECT_EQ(dbg.breaks, breaks);
  EXPECT_EQ(cpu.pc, pc);
}

}  // namespace
}  // namespace dbg_test
