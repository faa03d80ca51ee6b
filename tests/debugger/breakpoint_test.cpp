// The breakpoint check: access kinds, ranges, forbid entries, PPU and
// sprite memory, conditions, the table operations, and the hits of real
// runs on the in-place write path and on sprite DMA.
#include <cstring>
#include "core/bus.h"
#include "core/ppu/ppu.h"
#include "tests/debugger/debugger_fixture.h"

namespace dbg_test {
namespace {

// Code in RAM at $0300 is checked with the CPU placed there by hand.
void Put(uint16_t address, std::vector<uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); i++) RAM[(address + i) & 0x7FF] = bytes[i];
}

class BreakpointTest : public DebuggerTest {
 protected:
  void SetUp() override {
    DebuggerTest::SetUp();
    Load({});
    dbg_front_end.hold = [] { DbgRun(); };
  }
  // Breaks of one check of the instruction at $0300.
  static uint32_t BreaksAt0300(std::vector<uint8_t> bytes, uint8_t x = 0, uint8_t y = 0) {
    Put(0x0300, bytes);
    At(0x0300, 0, x, y);
    uint32_t before = dbg.breaks;
    DbgBreakpointCheck();
    return dbg.breaks - before;
  }
};

TEST_F(BreakpointTest, AccessKindsDecideWhichInstructionsBreak) {
  struct Case {
    uint8_t flags;
    std::vector<uint8_t> bytes;
    uint32_t breaks;
  };
  const Case cases[] = {
      {BreakRead, {0xAD, 0x02, 0x20}, 1},    // LDA $2002
      {BreakRead, {0x2C, 0x02, 0x20}, 1},    // BIT $2002
      {BreakRead, {0x8D, 0x02, 0x20}, 0},    // STA $2002
      {BreakWrite, {0x8D, 0x02, 0x20}, 1},
      {BreakWrite, {0xEE, 0x02, 0x20}, 1},   // INC $2002 reads and writes
      {BreakRead, {0xEE, 0x02, 0x20}, 1},
      {BreakWrite, {0xAD, 0x02, 0x20}, 0},
      {BreakWrite, {0x4C, 0x02, 0x20}, 0},   // JMP $2002 accesses nothing
      {BreakRead, {0x6C, 0x02, 0x20}, 1},    // JMP ($2002) reads its pointer
  };
  for (const Case& c : cases) {
    DbgClearBreakpoints();
    ASSERT_EQ(DbgAddBreakpoint(0x2002, -1, c.flags, "", nullptr), DbgOk);
    EXPECT_EQ(BreaksAt0300(c.bytes), c.breaks) << int(c.flags) << " " << int(c.bytes[0]);
  }
}

TEST_F(BreakpointTest, EffectiveAddressesFollowTheIndexedAndIndirectModes) {
  RAM[0x10] = 0x34;   // pointer $1234 at $10
  RAM[0x11] = 0x12;
  struct Case {
    uint16_t address;
    std::vector<uint8_t> bytes;
    uint8_t x, y;
  };
  const Case cases[] = {
      {0x0105, {0xB5, 0xFF}, 6, 0},          // zp,X not wrapped to page zero
      {0x1236, {0xB1, 0x10}, 0, 2},          // (zp),Y
      {0x1234, {0xA1, 0x0E}, 2, 0},          // (zp,X)
      {0x0110, {0xBE, 0x10, 0x01}, 0, 0},    // abs,Y with Y 0
      {0x0001, {0xBD, 0xFF, 0xFF}, 2, 0},    // abs,X wraps at FFFF
  };
  for (const Case& c : cases) {
    DbgClearBreakpoints();
    ASSERT_EQ(DbgAddBreakpoint(c.address, -1, BreakRead, "", nullptr), DbgOk);
    EXPECT_EQ(BreaksAt0300(c.bytes, c.x, c.y), 1u) << std::hex << c.address;
  }
}

TEST_F(BreakpointTest, ExecuteRangesForbidEntriesAndRepeatedHits) {
  ASSERT_EQ(DbgAddBreakpoint(0x0300, 0x03FF, BreakExecute | BreakWrite, "", "range"), DbgOk);
  EXPECT_EQ(BreaksAt0300({0xEA}), 1u);   // PC compared, whatever the access
  ASSERT_EQ(DbgAddBreakpoint(0x0300, -1, BreakExecute, "", nullptr), DbgOk);
  EXPECT_EQ(BreaksAt0300({0xEA}), 2u);   // each matching entry breaks
  ASSERT_EQ(DbgAddBreakpoint(0x0200, 0x0400, BreakForbid, "", nullptr), DbgOk);
  EXPECT_EQ(BreaksAt0300({0xEA}), 0u);
  DbgToggleBreakpoint(2);                // a disabled forbid entry still forbids
  EXPECT_EQ(BreaksAt0300({0xEA}), 0u);
  DbgStepInto();                         // stepping ignores forbid entries
  EXPECT_EQ(BreaksAt0300({0xEA}), 1u);
  DbgDeleteBreakpoint(2);
  DbgToggleBreakpoint(0);                // disabled: no break
  EXPECT_EQ(BreaksAt0300({0xEA}), 1u);
}

TEST_F(BreakpointTest, ConditionsGuardEntriesAndBadOnesAreRefused) {
  ASSERT_EQ(DbgAddBreakpoint(0x0300, -1, BreakExecute, "X == #5", "x5"), DbgOk);
  EXPECT_EQ(BreaksAt0300({0xEA}, 4), 0u);
  EXPECT_EQ(BreaksAt0300({0xEA}, 5), 1u);
  EXPECT_EQ(DbgAddBreakpoint(0x0300, -1, BreakExecute, "X = #5", nullptr), DbgBadCondition);
  EXPECT_EQ(dbg.breakpoint_count, 1);
  // Editing with a bad condition keeps the new address and name, without condition.
  EXPECT_EQ(DbgSetBreakpoint(0, 0x0301, -1, BreakExecute, "(", "edited", true), DbgBadCondition);
  EXPECT_EQ(dbg.breakpoints[0].address, 0x0301);
  EXPECT_EQ(dbg.breakpoints[0].condition, nullptr);
  EXPECT_STREQ(dbg.breakpoints[0].name, "edited");
  for (int i = 1; i < kMaxBreakpoints; i++) ASSERT_EQ(DbgAddBreakpoint(i, -1, BreakRead, "", nullptr), DbgOk);
  EXPECT_EQ(DbgAddBreakpoint(0, -1, BreakRead, "", nullptr), DbgTableFull);
  EXPECT_EQ(dbg.breakpoint_count, kMaxBreakpoints);
}

TEST_F(BreakpointTest, PpuAndSpriteEntriesWatchTheirPorts) {
  ASSERT_EQ(DbgAddBreakpoint(0x2000, 0x2FFF, BreakRead | BreakPpuMem | BreakExecute, "", nullptr), DbgOk);
  EXPECT_EQ(dbg.breakpoints[0].flags, BreakEnabled | BreakRead | BreakPpuMem);
  ppu.vram_addr = 0x2100;
  EXPECT_EQ(BreaksAt0300({0xAD, 0x07, 0x20}), 1u);   // LDA $2007
  ppu.vram_addr = 0x3F00;
  EXPECT_EQ(BreaksAt0300({0xAD, 0x07, 0x20}), 0u);
  ppu.vram_addr = 0x2100;
  EXPECT_EQ(BreaksAt0300({0xAD, 0x02, 0x20}), 0u);   // not the data port

  DbgClearBreakpoints();
  ASSERT_EQ(DbgAddBreakpoint(0x10, -1, BreakWrite | BreakSpriteMem, "", nullptr), DbgOk);
  ppu.oam_addr = 0x10;
  EXPECT_EQ(BreaksAt0300({0x8D, 0x04, 0x20}), 1u);   // STA $2004 at index 10
  ppu.oam_addr = 0x11;
  EXPECT_EQ(BreaksAt0300({0x8D, 0x04, 0x20}), 0u);
  EXPECT_EQ(BreaksAt0300({0x8D, 0x14, 0x40}), 1u);   // STA $4014: sprite DMA
}

TEST_F(BreakpointTest, AddressesParseAsHexOrAsVectorNames) {
  EXPECT_EQ(DbgParseAddress(0, ""), -1);
  EXPECT_EQ(DbgParseAddress(0, "   "), -1);
  EXPECT_EQ(DbgParseAddress(0, "c123"), 0xC123);
  EXPECT_EQ(DbgParseAddress(0, "  12345"), 0x1234);
  EXPECT_EQ(DbgParseAddress(0, "zz"), 0);
  EXPECT_EQ(DbgParseAddress(BreakSpriteMem, "1234"), 0x34);
  EXPECT_EQ(DbgParseAddress(BreakPpuMem, "FFFF"), 0x3FFF);
  EXPECT_EQ(DbgParseAddress(0, "RST"), 0x8000);
  EXPECT_EQ(DbgParseAddress(0, "rst"), 0);   // names are case-sensitive
}

TEST_F(BreakpointTest, ListLinesDescribeEachEntry) {
  ASSERT_EQ(DbgAddBreakpoint(0xC000, 0xC0FF, BreakWrite, "", "init"), DbgOk);
  ASSERT_EQ(DbgAddBreakpoint(0x8000, -1, BreakExecute, "", nullptr), DbgOk);
  ASSERT_EQ(DbgAddBreakpoint(0x23, -1, BreakRead | BreakSpriteMem, "", ""), DbgOk);
  DbgToggleBreakpoint(2);
  char line[128];
  DbgDescribeBreakpoint(0, line, sizeof line);
  EXPECT_STREQ(line, "$C000-$C0FF: EC-W-- : init");
  DbgDescribeBreakpoint(1, line, sizeof line);
  EXPECT_STREQ(line, "$8000: EC--X-");
  DbgDescribeBreakpoint(2, line, sizeof line);
  EXPECT_STREQ(line, "$0023: -SR--- : ");
}

TEST_F(BreakpointTest, MemoryViewReadsPpuStateWithoutSideEffects) {
  ppu.ctrl = 0x90;
  ppu.status = 0xE0;
  ppu.io_latch = 0x1F;
  ppu.oam_addr = 5;
  ppu.oam[5] = 0x77;
  ppu.read_buffer = 0x42;
  uint8_t toggle = ppu.write_toggle;
  EXPECT_EQ(DbgGetMem(0x2000), 0x90);
  EXPECT_EQ(DbgGetMem(0x3FFA), 0xFF);   // mirror of $2002
  EXPECT_EQ(ppu.status, 0xE0);          // VBlank not cleared
  EXPECT_EQ(ppu.write_toggle, toggle);
  EXPECT_EQ(DbgGetMem(0x2004), 0x77);
  EXPECT_EQ(DbgGetMem(0x2007), 0x42);
  EXPECT_EQ(DbgGetMem(0x4015), 0xFF);
  EXPECT_EQ(DbgGetMem(0x8000), 0xEA);
  EXPECT_EQ(DbgPrgAddress(0x8000), 0);
  EXPECT_EQ(DbgPrgAddress(0xFFFF), 0x7FFF);
  EXPECT_EQ(DbgNesFileAddress(0xC000), 0x4010);
  EXPECT_EQ(DbgPrgAddress(0x7FFF), -1);
}

// Real runs: the write happens on the CPU loop's in-place paths (zero page
// and absolute RAM stores) and through sprite DMA; the break comes before
// the storing instruction, with the old value still in memory.
TEST_F(DebuggerTest, WriteBreakpointsStopBeforeTheStoringInstruction) {
  Load({{0x8000, {0xA9, 0x5A,         // 8000 LDA #$5A
                  0xA2, 0x00,         // 8002 LDX #$00
                  0x85, 0x10,         // 8004 STA $10      (in place, zero page)
                  0x9D, 0x00, 0x03,   // 8006 STA $0300,X  (in place, RAM)
                  0xA9, 0x02,         // 8009 LDA #$02
                  0x8D, 0x14, 0x40,   // 800B STA $4014    (sprite DMA from $0200)
                  0x4C, 0x0E, 0x80}}});  // 800E JMP $800E
  RAM[0x10] = 0;
  RAM[0x300] = 0;
  uint8_t at_break[2] = {};
  recorder.commands = {[&] { at_break[0] = RAM[0x10]; DbgRun(); },
                       [&] { at_break[1] = RAM[0x300]; DbgRun(); }, [] { DbgRun(); }, [] { DbgRun(); }};
  ASSERT_EQ(DbgAddBreakpoint(0x0010, -1, BreakWrite, "", nullptr), DbgOk);
  ASSERT_EQ(DbgAddBreakpoint(0x0300, -1, BreakWrite, "", nullptr), DbgOk);
  ASSERT_EQ(DbgAddBreakpoint(0x00, 0xFF, BreakWrite | BreakSpriteMem, "", nullptr), DbgOk);
  ASSERT_EQ(DbgAddBreakpoint(0x4014, -1, BreakWrite, "", nullptr), DbgOk);
  RunUntilStops(4, 3);
  EXPECT_EQ(recorder.stops, (std::vector<uint16_t>{0x8004, 0x8006, 0x800B, 0x800B}));
  EXPECT_EQ(at_break[0], 0);
  EXPECT_EQ(at_break[1], 0);
  EXPECT_EQ(RAM[0x10], 0x5A);
  EXPECT_EQ(RAM[0x300], 0x5A);
}

TEST_F(DebuggerTest, BadOpcodesBreakWhenAsked) {
  Load({{0x8000, {0xEA, 0x02}}});
  DbgSetBreakOnBadOpcode(true);
  RunUntilStops(1, 2);
  ASSERT_EQ(recorder.stops.size(), 1u);
  EXPECT_EQ(recorder.stops[0], 0x8001);
}

}  // namespace
}  // namespace dbg_test
