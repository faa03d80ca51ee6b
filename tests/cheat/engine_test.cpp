// Cheats acting on the running console: read substitutions seen by the CPU
// loop's in-place reads and by DMA, the periodic writes and their place in
// the frame, power, save states and the page map.
#include <gtest/gtest.h>
#include <vector>
#include "core/cpu.h"
#include "core/input/input.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"
#include "tests/cheat/cheat_fixture.h"

namespace cheat_test {
namespace {

using CheatEngine = CheatConsole;

struct SubstituteCase {
  const char* what;
  uint32_t addr;
  uint8_t val;
  int compare;
  uint32_t seen_at;   // where the program leaves what it read
  uint8_t expected;
};

TEST_F(CheatEngine, ReadSubstitutionsReachEveryKindOfRead) {
  const SubstituteCase cases[] = {
      {"cartridge space", kRomByte, 0xAA, -1, kSeenRom, 0xAA},
      {"cartridge space, compare matches", kRomByte, 0xAA, kRomValue, kSeenRom, 0xAA},
      {"cartridge space, compare differs", kRomByte, 0xAA, kRomValue + 1, kSeenRom, kRomValue},
      {"console RAM", kRamByte, 0xBB, -1, kSeenRam, 0xBB},
      {"console RAM, compare matches", kRamByte, 0xBB, kRamValue, kSeenRam, 0xBB},
      {"console RAM, compare differs", kRamByte, 0xBB, 0x00, kSeenRam, kRamValue},
      {"zero page", kZeroPage, 0xCC, -1, kSeenZp, 0xCC},
  };
  for (const SubstituteCase& c : cases) {
    SCOPED_TRACE(c.what);
    Load();
    RunFrames(2);
    ASSERT_TRUE(CheatAdd("t", c.addr, c.val, c.compare, CheatReadSubstitute));
    RunFrames(2);
    EXPECT_EQ(RAM[c.seen_at], c.expected);
    // The memory itself keeps its own value.
    if (c.addr < 0x800) {
      EXPECT_EQ(RAM[c.addr], c.addr == kRamByte ? kRamValue : kZpValue);
    }
    // Sprite DMA reads $0300-$03FF through the same handlers.
    if (c.addr == kRamByte) {
      EXPECT_EQ(ppu.oam[0], c.expected);
    }
    // Deleting the cheat puts the handler it replaced back.
    ASSERT_TRUE(CheatDelete(0));
    EXPECT_EQ(CheatSubstitutionCount(), 0);
    RunFrames(1);
    EXPECT_EQ(RAM[c.seen_at], c.addr == kRomByte ? kRomValue : c.addr == kRamByte ? kRamValue : kZpValue);
    EXPECT_EQ(BusGetReader(c.addr), c.addr >= 0x8000 ? BusReader(CartRead) : BusReader(BusRamRead));
  }
}

TEST_F(CheatEngine, TheFirstEnabledCheatOnAnAddressActsAndTogglingHandsOver) {
  ASSERT_TRUE(CheatAdd("first", kRomByte, 0x01, -1, CheatReadSubstitute));
  ASSERT_TRUE(CheatAdd("second", kRomByte, 0x02, -1, CheatReadSubstitute));
  RunFrames(2);
  EXPECT_EQ(RAM[kSeenRom], 0x01);
  EXPECT_EQ(CheatSubstitutionCount(), 1);
  EXPECT_EQ(CheatToggle(0), 0);
  RunFrames(1);
  EXPECT_EQ(RAM[kSeenRom], 0x02);
  EXPECT_EQ(CheatToggle(5), -1);
  // Editing: a new value and a compare that fails leave the real byte.
  ASSERT_TRUE(CheatSet(1, nullptr, -1, 0x03, kRomValue + 1, -1, CheatReadSubstitute));
  RunFrames(1);
  EXPECT_EQ(RAM[kSeenRom], kRomValue);
  CheatInfo info;
  ASSERT_TRUE(CheatGet(1, &info));
  EXPECT_EQ(info.name, "second");
  EXPECT_EQ(info.val, 0x03);
  EXPECT_EQ(info.compare, kRomValue + 1);
}

TEST_F(CheatEngine, SubstitutionsSurvivePowerAndReset) {
  ASSERT_TRUE(CheatAdd("", kRomByte, 0xAA, -1, CheatReadSubstitute));
  EmuPower();
  RunFrames(2);
  EXPECT_EQ(RAM[kSeenRom], 0xAA);
  EXPECT_EQ(CheatSubstitutionCount(), 1);
  EmuReset();
  RunFrames(2);
  EXPECT_EQ(RAM[kSeenRom], 0xAA);
  // After power the saved handler is the new one: deleting leaves the cartridge.
  ASSERT_TRUE(CheatDelete(0));
  EXPECT_EQ(BusGetReader(kRomByte), BusReader(CartRead));
}

// Where the periodic write lands: RAM as the input update sees it, and as
// the first instruction of the frame sees it.
uint8_t at_input_update = 0xEE, at_first_instruction = 0xEE;
bool first_instruction_seen;
void RecordAtInputUpdate(uint8_t*) {
  at_input_update = RAM[kPasses];
  first_instruction_seen = false;
}
void RecordAtFirstInstruction(int) {
  if (first_instruction_seen) return;
  first_instruction_seen = true;
  at_first_instruction = RAM[kPasses];
}
bool NetworkOn() { return true; }

TEST_F(CheatEngine, PeriodicCheatsWriteOncePerFrameBetweenInputAndPicture) {
  RunFrames(2);
  ASSERT_TRUE(CheatAdd("", kPasses, 0x00, -1, CheatOldStyle));
  EXPECT_EQ(CheatSubstitutionCount(), 0);
  input_hooks.network_exchange = RecordAtInputUpdate;
  emu_plugins.network_active = NetworkOn;
  game_hooks.cpu_cycle = RecordAtFirstInstruction;
  std::vector<int> before, first, after;
  for (int f = 0; f < 3; f++) {
    RunFrames(1);
    before.push_back(at_input_update);
    first.push_back(at_first_instruction);
    after.push_back(RAM[kPasses]);
  }
  emu_plugins.network_active = nullptr;
  input_hooks.network_exchange = nullptr;
  game_hooks.cpu_cycle = nullptr;
  for (int f = 0; f < 3; f++) {
    // The input update still sees what the game left; the CPU starts on the cheat's value.
    EXPECT_EQ(first[f], 0) << f;
    // The game counts on from there through the frame: the write came once.
    EXPECT_GT(after[f], 10) << f;
    if (f > 0) {
      EXPECT_EQ(before[f], after[f - 1]) << f;
    }
  }
  // Disabled, it writes nothing.
  CheatToggle(0);
  uint8_t last = RAM[kPasses];
  RunFrames(1);
  EXPECT_NE(RAM[kPasses], 0);
  EXPECT_NE(RAM[kPasses], last);
}

TEST_F(CheatEngine, PeriodicCheatsWriteOnlyIntoMappedPages) {
  // No work RAM on this board: a cheat at $6000 does nothing.
  ASSERT_TRUE(CheatAdd("", 0x6000, 0x42, -1, CheatOldStyle));
  EXPECT_EQ(CheatPageByte(0x6000), nullptr);
  RunFrames(1);
  EXPECT_NE(CpuBusRead(0x6000), 0x42);
  // The RAM mirrors are not in the map either.
  EXPECT_EQ(CheatPageByte(0x0800), nullptr);
  EXPECT_EQ(CheatPageByte(0x07FF), &RAM[0x7FF]);
  CheatFlushFile(true);
  // Boards with work RAM map it at power: MMC1, MMC3, MMC5, Namco 163.
  for (int mapper : {1, 4, 5, 19}) {
    SCOPED_TRACE(mapper);
    Load(nullptr, mapper);
    ASSERT_NE(CheatPageByte(0x6000), nullptr);
    ASSERT_NE(CheatPageByte(0x7FFF), nullptr);
    ASSERT_TRUE(CheatAdd("", 0x6000, 0x42, -1, CheatOldStyle));
    ASSERT_TRUE(CheatAdd("", 0x7FFF, 0x43, -1, CheatOldStyle));
    RunFrames(1);
    EXPECT_EQ(CpuBusRead(0x6000), 0x42);
    EXPECT_EQ(CpuBusRead(0x7FFF), 0x43);
    CheatFlushFile(true);
  }
  // MMC5's ExRAM too.
  Load(nullptr, 5);
  EXPECT_NE(CheatPageByte(0x5C00), nullptr);
}

TEST_F(CheatEngine, TheMapFollowsWhatTheBoardMapsAtSixThousand) {
  // FME-7: ROM at $6000 is not in the map; enabled RAM is, and the cheat holds.
  Load(nullptr, 69);
  CpuDmaWrite(0x8000, 0x08);
  CpuDmaWrite(0xA000, 0x00);
  EXPECT_EQ(CheatPageByte(0x6000), nullptr);
  CpuDmaWrite(0xA000, 0xC0);
  ASSERT_NE(CheatPageByte(0x6000), nullptr);
  ASSERT_TRUE(CheatAdd("", 0x6000, 0x42, -1, CheatOldStyle));
  RunFrames(1);
  EXPECT_EQ(CpuBusRead(0x6000), 0x42);
  CheatFlushFile(true);
  // MMC5: the cheat writes into the work RAM bank the CPU sees now.
  Load(nullptr, 5);
  CpuDmaWrite(0x5102, 0x02);
  CpuDmaWrite(0x5103, 0x01);
  for (uint8_t bank : {0, 1}) {
    CpuDmaWrite(0x5113, bank);
    CpuDmaWrite(0x6000, 0x10 + bank);
  }
  ASSERT_TRUE(CheatAdd("", 0x6000, 0x42, -1, CheatOldStyle));
  RunFrames(1);
  EXPECT_EQ(CpuBusRead(0x6000), 0x42);
  CpuDmaWrite(0x5113, 0x00);
  EXPECT_EQ(CpuBusRead(0x6000), 0x10);
  CheatFlushFile(true);
}

TEST_F(CheatEngine, AStateSavedWithCheatsActiveLoadsTheSame) {
  ASSERT_TRUE(CheatAdd("", kRomByte, 0xAA, kRomValue, CheatReadSubstitute));
  ASSERT_TRUE(CheatAdd("", kRamByte, 0xBB, -1, CheatReadSubstitute));
  ASSERT_TRUE(CheatAdd("", kPasses, 0x80, -1, CheatOldStyle));
  RunFrames(5);
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, 0));
  RunFrames(7);
  std::vector<uint8_t> ram_after(RAM, RAM + 2048);
  std::vector<uint8_t> oam_after(ppu.oam, ppu.oam + 256);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), STATE_BACKUP));
  // The state holds the memory itself, not what the cheats make the game read.
  EXPECT_EQ(RAM[kRamByte], kRamValue);
  EXPECT_EQ(CheatSubstitutionCount(), 2);
  RunFrames(7);
  EXPECT_EQ(std::vector<uint8_t>(RAM, RAM + 2048), ram_after);
  EXPECT_EQ(std::vector<uint8_t>(ppu.oam, ppu.oam + 256), oam_after);
  EXPECT_EQ(RAM[kSeenRom], 0xAA);
  EXPECT_EQ(RAM[kSeenRam], 0xBB);
}

}  // namespace
}  // namespace cheat_test
