// nestest in its automatic mode (start at $C000 with S = $FD, P = $24),
// compared instruction by instruction with its reference log: address, A,
// X, Y, P, SP and the cycle count, through the whole run; then the two
// result bytes in RAM.
//
// The cartridge is mapped here by hand (its 16 KiB PRG at $8000 and again
// at $C000), independent of the image loader.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include "tests/cpu/cpu_bus.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace cpu_test {
namespace {

struct LogLine {
  int number;
  uint16_t pc;
  uint8_t a, x, y, p, s;
  uint32_t cycles;
};

uint8_t nestest_ram[2048];
std::vector<uint8_t> nestest_prg;
std::vector<LogLine> reference;
size_t next_line;
std::string first_difference;

uint8_t RamRead(uint32_t address) { return nestest_ram[address & 0x7FF]; }
void RamWrite(uint32_t address, uint8_t value) { nestest_ram[address & 0x7FF] = value; }
uint8_t PrgRead(uint32_t address) { return nestest_prg[address & 0x3FFF]; }

bool Field(const std::string& line, const char* key, uint32_t* value) {
  size_t at = line.find(key);
  if (at == std::string::npos) return false;
  *value = static_cast<uint32_t>(strtoul(line.c_str() + at + strlen(key), nullptr,
                                         strcmp(key, " CYC:") == 0 ? 10 : 16));
  return true;
}

bool ReadReference(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    number++;
    if (line.size() < 4) continue;
    uint32_t a, x, y, p, s, cycles;
    if (!Field(line, " A:", &a) || !Field(line, " X:", &x) || !Field(line, " Y:", &y) ||
        !Field(line, " P:", &p) || !Field(line, " SP:", &s) || !Field(line, " CYC:", &cycles))
      return false;
    reference.push_back({number, static_cast<uint16_t>(strtoul(line.substr(0, 4).c_str(), nullptr, 16)),
                         static_cast<uint8_t>(a), static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                         static_cast<uint8_t>(p), static_cast<uint8_t>(s), cycles});
  }
  return !reference.empty();
}

std::string Describe(uint16_t pc, int a, int x, int y, int p, int s, uint32_t cycles) {
  char text[96];
  snprintf(text, sizeof text, "%04X A:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%u", pc, a, x, y, p, s,
           cycles);
  return text;
}

// Cycle counts: the log counts the 7 cycles of the reset sequence that
// brought its CPU to $C000, so its first line reads CYC:7. Here the run
// starts with pc set directly and cpu_timestamp at 0 (and the reset
// sequence charges no cycles anyway), so the log's count is
// cpu_timestamp + 7 throughout.
constexpr uint32_t kLogCycleOffset = 7;

// Flags: PLP and RTI here load all eight bits of the pulled byte into p,
// while the log's processor shows bit 4 (B) clear and bit 5 set whatever
// was pulled. Those two bits exist only in pushed copies of p (PHP and BRK
// push them set, interrupts push B clear and bit 5 set, whatever p holds),
// so they never change a result or a later push; the comparison masks them.
constexpr uint8_t kComparedFlags = 0xCF;

void CompareWithLog() {
  if (next_line >= reference.size()) {
    cpu.cycle_budget = 1;
    return;
  }
  const LogLine& want = reference[next_line++];
  bool same = cpu.pc == want.pc && cpu.a == want.a && cpu.x == want.x && cpu.y == want.y &&
              (cpu.p & kComparedFlags) == (want.p & kComparedFlags) && cpu.s == want.s &&
              cpu_timestamp + kLogCycleOffset == want.cycles;
  if (!same && first_difference.empty()) {
    first_difference = "log line " + std::to_string(want.number) + ": want " +
                       Describe(want.pc, want.a, want.x, want.y, want.p, want.s, want.cycles) +
                       ", have " +
                       Describe(cpu.pc, cpu.a, cpu.x, cpu.y, cpu.p, cpu.s, cpu_timestamp + kLogCycleOffset);
  }
  // Stop after the last logged instruction, or at the first difference.
  if (!same || next_line == reference.size()) cpu.cycle_budget = 1;
}

TEST(Nestest, EveryInstructionMatchesTheReferenceLog) {
  const std::string path = TestRomPath("cpu/nestest/nestest.nes");
  std::vector<uint8_t> file = TestReadFile(path);
  ASSERT_GE(file.size(), 16u + 16384u) << "missing or short: " << path;
  ASSERT_EQ(file[4], 1) << "one 16 KiB PRG bank expected";
  nestest_prg.assign(file.begin() + 16, file.begin() + 16 + 16384);
  reference.clear();
  ASSERT_TRUE(ReadReference(TestRomPath("cpu/nestest/nestest.log")));
  ASSERT_EQ(reference.size(), 8991u);

  QuietSoundUnit();
  BusSetReader(0x0000, 0x1FFF, RamRead);
  BusSetWriter(0x0000, 0x1FFF, RamWrite);
  BusSetReader(0x8000, 0xFFFF, PrgRead);
  memset(nestest_ram, 0, sizeof nestest_ram);
  RAM = nestest_ram;
  ToolHooksRemoveAll();
  EmuClearGameHooks();
  CpuInitialize();
  cpu.pc = 0xC000;
  cpu.s = 0xFD;
  cpu.p = cpu.p_before = 0x24;
  cpu.irq_lines = 0;
  cpu_timestamp = 0;
  pal_active = 0;
  next_line = 0;
  first_difference.clear();
  static const ToolHooks tracer{.cpu_trace = CompareWithLog};
  ToolHooksInstall(&tracer);

  CpuRun(200000);
  ToolHooksRemove(&tracer);
  RAM = nullptr;

  EXPECT_EQ(first_difference, "");
  EXPECT_EQ(next_line, reference.size());
  EXPECT_EQ(cpu.jammed, 0);
  EXPECT_EQ(nestest_ram[2], 0) << "official opcode failure code";
  EXPECT_EQ(nestest_ram[3], 0) << "unofficial opcode failure code";
  // The last logged RTS ran: 26554 + 6 cycles in the log's count.
  EXPECT_EQ(cpu_timestamp + kLogCycleOffset, 26560u);
}

}  // namespace
}  // namespace cpu_test
