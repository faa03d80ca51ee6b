// Trace lines: their layout with each option, the ring, the filter on new
// code with its skipped-count line, file output, and the fields shared with
// the nestest reference log over the whole of its run.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include "core/bus.h"
#include "core/hooks.h"
#include "core/ines.h"
#include "tests/debugger/debugger_fixture.h"

namespace dbg_test {
namespace {

// Formats the instruction at the current CPU state, so a test sets the registers with At first.
// The returned string is a copy and outlives the local buffer.
std::string Line(int options) {
  char line[160];
  TraceFormatLine(line, options);
  return line;
}

TEST_F(DebuggerTest, LineLayoutFollowsTheOptions) {
  Load({{0xC000, {0xA9, 0x10}}, {0x8000, {0x02}}, {0xFFF0, {0xEA}}});
  // The arguments after the address are A, X, Y and P. P $24 has bits 5 and 2 set, which print as
  // the capitals U and I; $C3 further down gives N, V, Z and C.
  At(0xC000, 0, 0, 0, 0x24);
  EXPECT_EQ(Line(TraceRegisters | TraceFlags),
            "$C000:A9 10     LDA #$10                   A:00 X:00 Y:00 P:nvUbdIzc");
  EXPECT_EQ(Line(TraceFlags), "$C000:A9 10     LDA #$10                   P:nvUbdIzc");
  EXPECT_EQ(Line(0), "$C000:A9 10     LDA #$10");
  At(0x8000, 0x12, 0x34, 0x56, 0xC3);
  EXPECT_EQ(Line(TraceRegisters), "$8000:02        UNDEFINED                  A:12 X:34 Y:56");
  EXPECT_EQ(Line(TraceFlags), "$8000:02        UNDEFINED                  P:NVubdiZC");
  RAM[0x7FF] = 0xEA;
  At(0xFFFF);
  // ROM is indexed from $8000, so $7FFF is the byte at $FFFF. A one-byte instruction still fits
  // there, but the three-byte $AD at $FFFE would run past the end of memory and is shown as
  // OVERFLOW with its opcode alone.
  ROM[0x7FFF] = 0xEA;
  EXPECT_EQ(Line(0), "$FFFF:EA        NOP");
  ROM[0x7FFE] = 0xAD;
  At(0xFFFE);
  EXPECT_EQ(Line(0), "$FFFE:AD        OVERFLOW");
  // The longest texts still get their space before the registers.
  RAM[0x10] = 0x34;
  RAM[0x11] = 0x12;
  RAM[0x234] = 0x00;   // $1234 mirrors $0234
  RAM[0x200] = 0xB1;
  RAM[0x201] = 0x10;
  At(0x0200, 0, 0, 0, 0x24);
  EXPECT_EQ(Line(0), "$0200:B1 10     LDA ($10),Y @ $1234 = #$00");
  EXPECT_EQ(Line(TraceRegisters), "$0200:B1 10     LDA ($10),Y @ $1234 = #$00 A:00 X:00 Y:00");
}

TEST_F(DebuggerTest, RingKeepsTheLastLinesInOrder) {
  Load({{0x8000, {0x4C, 0x00, 0x80}}});
  std::string error;
  ASSERT_TRUE(TraceStartRing(100, &error)) << error;
  trace.options = 0;
  for (int i = 0; i < 250; i++) {
    // The program counter is moved by hand and the trace called directly, so the CPU never runs
    // and each step adds exactly one line.
    At(uint16_t(0x0300 + i));
    RAM[0x300 + i] = 0xEA;
    TraceInstruction();
  }
  EXPECT_EQ(trace.ring_count, 100);
  EXPECT_EQ(TraceRingLine(0), "$0396:EA        NOP");   // instruction 151
  EXPECT_EQ(TraceRingLine(99), "$03F9:EA        NOP");  // instruction 250
  // An index equal to the count gives an empty string.
  EXPECT_EQ(TraceRingLine(100), "");
  EXPECT_TRUE(TraceStop(&error));
  EXPECT_FALSE(trace.logging);
}

TEST_F(DebuggerTest, OnlyNewCodeIsLoggedWithTheSkippedCount) {
  // A loop of three instructions run many times, then new code.
  Load({{0x8000, {0xA0, 0x03,         // 8000 LDY #$03
                  0x88,               // 8002 DEY
                  0xD0, 0xFD,         // 8003 BNE $8002
                  0xEA,               // 8005 NOP (new)
                  0x4C, 0x05, 0x80}}});  // 8006 JMP $8005
  std::string error;
  // The filter needs the code/data log running, since that log tells which code has been executed
  // before.
  ASSERT_TRUE(CdlOpen(&error)) << error;
  CdlStart();
  ASSERT_TRUE(TraceStartRing(100, &error));
  trace.options = TraceNewCode;
  At(0x8000);
  // Y counts 3, 2, 1, so the run is LDY, three pairs of DEY and BNE, NOP and JMP: nine
  // instructions. The second and third pairs are not new, which makes the four skipped lines, and
  // their count is written just before the next new line.
  for (int i = 0; i < 9; i++) {
    // Clearing the budget first makes each CpuRun(1) execute a single instruction, whatever the
    // one before left over.
    cpu.cycle_budget = 0;
    CpuRun(1);
  }
  std::vector<std::string> lines;
  for (int i = 0; i < trace.ring_count; i++) lines.push_back(TraceRingLine(i));
  EXPECT_EQ(lines, (std::vector<std::string>{"$8000:A0 03     LDY #$03", "$8002:88        DEY",
                                             "$8003:D0 FD     BNE $8002", "(4 lines skipped)",
                                             "$8005:EA        NOP", "$8006:4C 05 80  JMP $8005"}));
}

TEST_F(DebuggerTest, FileLogHasItsHeaderAndAFailedFileIsReported) {
  Load({{0x8000, {0x4C, 0x00, 0x80}}});
  std::string path = ::testing::TempDir() + "trace_test.log";
  std::string error;
  ASSERT_TRUE(TraceStartFile(path.c_str(), &error)) << error;
  EmuFrame(nullptr, nullptr, nullptr);
  // The trace is stopped before the file is read, so that everything logged has been written out.
  ASSERT_TRUE(TraceStop(&error)) << error;
  std::ifstream in(path);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "ZORVEN 2.0.3 - Trace Log File");
  EXPECT_EQ(second, "$8000:4C 00 80  JMP $8000                  A:00 X:00 Y:00 P:nvubdIzc");
  remove(path.c_str());
  EXPECT_FALSE(TraceStartFile("/dev/null/t.log", &error));
  EXPECT_NE(error.find("Error Opening File /dev/null/t.log"), std::string::npos) << error;
  EXPECT_FALSE(trace.logging);
  EXPECT_FALSE(TraceStartFile("", &error));
  // /dev/full can be opened but refuses all data, so the start succeeds and the error appears only
  // when the trace is stopped. Where the device does not exist this part is skipped.
  if (FILE* full = fopen("/dev/full", "w")) {   // every write fails there
    fclose(full);
    ASSERT_TRUE(TraceStartFile("/dev/full", &error));
    EmuFrame(nullptr, nullptr, nullptr);
    EXPECT_FALSE(TraceStop(&error));
    EXPECT_NE(error.find("Error writing"), std::string::npos);
  }
}

// A file log is complete up to the last finished frame at every frame end:
// nothing of a frame waits in memory for the next one or for the stop.
TEST_F(DebuggerTest, FileLogIsCompleteAtEveryFrameEnd) {
  Load({{0x8000, {0x4C, 0x00, 0x80}}});
  std::string path = ::testing::TempDir() + "trace_frames.log";
  std::string error;
  ASSERT_TRUE(TraceStartFile(path.c_str(), &error)) << error;
  auto lines = [&] {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    return std::count(text.begin(), text.end(), '\n');
  };
  std::vector<long> after_frame;
  for (int f = 0; f < 2; f++) {
    EmuFrame(nullptr, nullptr, nullptr);
    after_frame.push_back(long(lines()));
  }
  ASSERT_TRUE(TraceStop(&error)) << error;
  // About 29781 cycles a frame, 3 for each JMP: all of them, every frame.
  EXPECT_GT(after_frame[0], 9000);
  EXPECT_GT(after_frame[1], after_frame[0] + 9000);
  EXPECT_EQ(long(lines()), after_frame[1]);
  remove(path.c_str());
}

// nestest from $C000 in its automatic mode: every line's address, bytes,
// registers and flags, and the cycle count at that line, against the log.
struct Logged {
  std::string line;
  uint64_t cycles;
};
// The trace hook is a plain function without arguments, so what it records has to live outside the
// test.
std::vector<Logged> logged;
uint64_t cycle_start;

void RecordLine() {
  // A frame runs on after the last line of the reference log, so recording ends at its length,
  // 8991, which the test also checks against the file.
  if (logged.size() >= 8991) return;
  char line[160];
  TraceFormatLine(line, TraceRegisters | TraceFlags);
  logged.push_back({line, cpu_timestamp_base + cpu_timestamp - cycle_start});
}

TEST_F(DebuggerTest, TraceMatchesTheNestestLogInTheFieldsTheyShare) {
  std::ifstream log(TestRomPath("cpu/nestest/nestest.log"));
  ASSERT_TRUE(log) << "nestest.log not found";
  std::vector<std::string> want;
  for (std::string l; std::getline(log, l);)
    if (l.size() > 4) want.push_back(l);
  ASSERT_EQ(want.size(), 8991u);
  ASSERT_NE(EmuLoadGame(TestRomPath("cpu/nestest/nestest.nes").c_str()), nullptr) << TestHostErrors();
  At(0xC000, 0, 0, 0, 0x24);   // instead of the reset vector
  cpu.s = 0xFD;
  cpu.p_before = 0x24;
  logged.clear();
  cycle_start = cpu_timestamp_base + cpu_timestamp - 7;   // the log counts the reset's 7 cycles
  ToolHooks recorder_hooks;
  recorder_hooks.cpu_trace = RecordLine;
  ToolHooksInstall(&recorder_hooks);
  // The frames stop as soon as enough lines are recorded; the limit of three ends the test if the
  // program goes astray.
  for (int f = 0; f < 3 && logged.size() < want.size(); f++) EmuFrame(nullptr, nullptr, nullptr);
  // The hooks are a local variable, so they must be removed before the test can return, which the
  // ASSERT below may cause.
  ToolHooksRemove(&recorder_hooks);
  ASSERT_EQ(logged.size(), want.size());
  int differences = 0;
  // Giving up after five differences keeps one early error from filling the output with thousands
  // of lines.
  for (size_t i = 0; i < want.size() && differences < 5; i++) {
    const std::string& w = want[i];
    const std::string& h = logged[i].line;
    std::string why;
    // The trace puts a $ before the address and the log does not, hence the shift by one.
    if (h.substr(1, 4) != w.substr(0, 4)) why = "address";
    // The log marks undocumented opcodes with a * in this column. The trace prints those as
    // UNDEFINED with one byte, so their bytes are not compared.
    bool documented = w[15] != '*';
    std::string bytes = w.substr(6, 8);
    while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    if (documented && h.substr(6, bytes.size()) != bytes) why += " bytes";
    // The 15 characters are " A:00 X:00 Y:00". They are searched for because they stand in
    // different columns in the two texts.
    if (h.substr(h.find(" A:"), 15) != w.substr(w.find(" A:"), 15)) why += " registers";
    unsigned p = unsigned(strtoul(w.substr(w.find("P:") + 2, 2).c_str(), nullptr, 16));
    std::string flags = h.substr(h.find("P:") + 2, 8);
    unsigned have = 0;
    // The letters run from bit 7 down to bit 0, and a capital means set: "nvUbdIzc" becomes $24.
    for (int bit = 0; bit < 8; bit++)
      if (isupper(static_cast<unsigned char>(flags[7 - bit]))) have |= 1u << bit;
    // $CF leaves out bits 4 and 5, which are not real flags of the CPU and may differ between the
    // two logs.
    if ((have & 0xCF) != (p & 0xCF)) why += " flags";
    uint64_t cycles = strtoull(w.substr(w.find("CYC:") + 4).c_str(), nullptr, 10);
    if (logged[i].cycles != cycles) why += " cycles " + std::to_string(logged[i].cycles);
    if (!why.empty()) {
      // ADD_FAILURE does not end the test, so further differences are still collected.
      ADD_FAILURE() << "line " << i + 1 << ":" << why << "\n want " << w << "\n have " << h;
      differences++;
    }
  }
}

}  // namespace
}  // namespace dbg_test
