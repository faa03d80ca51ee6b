// The hook lifecycle: a game's hooks go when the next game loads or the game
// closes; tools install and remove their own hook sets without touching each
// other's, and keep them across games.
#include "core/hooks.h"
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/boards/board.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ppu/ppu.h"
#include "core/sound/apu.h"
#include "core/sound/vrc6_sound.h"
#include "core/state/state.h"
#include "tests/support/fixture.h"

namespace {

// Builds a 16-byte header followed by zeroed PRG and CHR banks, with a tiny program in the last
// PRG bank. prg_16k must be at least 1, because that bank is found by stepping back from the end
// of PRG; chr_8k may be 0, as for the boards 105 and 85 below.
std::vector<uint8_t> InesImage(int mapper, int prg_16k, int chr_8k) {
  std::vector<uint8_t> image(16 + prg_16k * 16384 + chr_8k * 8192, 0);
  // The mapper number is split over two header bytes, low four bits first, each kept in the upper
  // half of its byte. Mapper 105 is 0x69, so byte 6 becomes 0x90 and byte 7 becomes 0x60.
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, uint8_t(prg_16k), uint8_t(chr_8k),
                              uint8_t((mapper & 0x0F) << 4), uint8_t(mapper & 0xF0)};
  std::copy(header, header + 16, image.begin());
  uint8_t* last = image.data() + 16 + (prg_16k - 1) * 16384;
  last[0] = 0x4C;  // JMP $C000: a loop where the last bank sits at $C000 (NROM)
  last[1] = 0x00;
  last[2] = 0xC0;
  // Fills the NMI, reset and IRQ vectors, low byte first, with $C000. Offset 0x3FFA of a bank that
  // sits at $C000 is $FFFA, so whichever vector the CPU takes leads to the loop.
  for (int v = 0x3FFA; v < 0x4000; v += 2) {
    last[v] = 0x00;
    last[v + 1] = 0xC0;
  }
  return image;
}

// Each game hook as the test sees it, listed here independently of the core.
struct HookView {
  const char* name;
  // A function rather than a stored pointer, so that every call reads the hook as it is at that
  // moment.
  const void* (*value)();
};
// The text of the argument becomes the name, so the strings expected in the tests must match the
// entries below letter for letter. The lambda captures nothing, which lets it convert to the plain
// function pointer in HookView.
#define VIEW(hook) {#hook, [] { return reinterpret_cast<const void*>(hook); }}
const HookView kGameHooks[] = {
    VIEW(game_hooks.event),
    VIEW(game_hooks.cpu_cycle),
    VIEW(game_hooks.scanline),
    VIEW(game_hooks.scanline_end),
    VIEW(game_hooks.ppu_address),
    VIEW(game_hooks.ppu_address_rendering),
    VIEW(game_hooks.ppu_read),
    VIEW(game_hooks.ppu_write),
    VIEW(game_hooks.nsf_frame),
    VIEW(game_hooks.mmc5_line_step),
    VIEW(game_hooks.mmc5_frame_reset),
    VIEW(game_hooks.mmc5_tile_fetch),
    VIEW(game_hooks.mapper_reset),
    VIEW(game_hooks.mapper_restore),
    VIEW(game_hooks.mmc1_chr),
    VIEW(game_hooks.mmc1_prg),
    VIEW(game_hooks.state_restore),
    VIEW(game_hooks.state_pre_save),
    VIEW(game_hooks.state_post_save),
    VIEW(game_hooks.sound.render_low),
    VIEW(game_hooks.sound.render_final),
    VIEW(game_hooks.sound.render_high),
    VIEW(game_hooks.sound.sync_high),
    VIEW(game_hooks.sound.rate_changed),
    VIEW(game_hooks.sound.kill),
};
#undef VIEW

// Lists what is set in the order of the table, with the two MMC5 fields last. The fixed order lets
// the tests compare whole lists with ==.
std::vector<std::string> InstalledGameHooks() {
  std::vector<std::string> names;
  for (const HookView& h : kGameHooks)
    if (h.value()) names.push_back(h.name);
  if (mmc5_ppu.special_mode) names.push_back("mmc5_ppu.special_mode");
  if (mmc5_ppu.last_chr_set) names.push_back("mmc5_ppu.last_chr_set");
  return names;
}

// A board only this test uses: at power it installs every game hook no
// listed board installs yet, with the VRC6 sound chip as its expansion sound
// (its kill slot counted).
uint8_t test_board_sound_regs[9];
int test_board_kills;
void TestBoardPower() {
  // The bodies do nothing or return a plain default; the lifecycle tests look only at whether a
  // slot is filled.
  game_hooks.scanline_end = [] {};
  game_hooks.ppu_read = [](uint32_t) -> uint8_t { return 0; };
  game_hooks.ppu_write = [](uint32_t, uint8_t) {};
  game_hooks.nsf_frame = [] { return false; };
  game_hooks.mmc5_line_step = [] {};
  game_hooks.mmc5_frame_reset = [] {};
  game_hooks.mmc5_tile_fetch = [](int, uint32_t, uint8_t*, uint8_t*, uint8_t*) { return false; };
  mmc5_ppu.special_mode = true;
  mmc5_ppu.last_chr_set = 1;
  game_hooks.mapper_reset = [] {};
  game_hooks.mapper_restore = [](int) {};
  // The case for this board expects state_pre_save and state_post_save to be filled, and this call
  // is the only one here given a pair of callbacks for them.
  StateResetExtra([] {}, [] {});
  game_hooks.state_restore = [](int) {};
  game_hooks.cpu_cycle = [](int) {};
  Vrc6SoundInit(test_board_sound_regs);
  game_hooks.sound.render_final = [](int32_t*, int32_t) {};
  // Set after Vrc6SoundInit so that the counting function is the one left in the slot; the other
  // way round, the chip's set-up could replace it and the kills would go uncounted.
  game_hooks.sound.kill = [] { test_board_kills++; };
}

// Searches downwards from 255, the largest number the two header bytes of InesImage can hold, and
// gives -1 if every number from 1 up is taken. Mapper 0 is not tried, as the tests need it for the
// plain NROM game.
int FreeMapperNumber() {
  for (int m = 255; m > 0; m--)
    if (!BoardIsSupported(m)) return m;
  return -1;
}

class HookLifecycle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestHostInstall();
    ASSERT_TRUE(EmuInitialize());
  }
  void SetUp() override {
    TestHostClear();
    test_mapper = FreeMapperNumber();
    ASSERT_GT(test_mapper, 0);
    // Has to be in place before Load, so that an image with this mapper number finds
    // TestBoardPower.
    board_memory.test_old_style = {test_mapper, TestBoardPower};
  }
  void TearDown() override {
    // The game is closed while its board is still registered. Tool hooks are removed separately,
    // since closing a game leaves them installed.
    EmuCloseGame();
    board_memory.test_old_style = {};
    ToolHooksRemoveAll();
  }
  // A failed ASSERT returns only from this helper, not from the test that called it; the test is
  // marked as failed but runs on.
  void Load(const std::vector<uint8_t>& image, const char* name) {
    ASSERT_NE(EmuLoadGameFromMemory(image.data(), uint32_t(image.size()), name), nullptr)
        << name << ": " << TestHostErrors();
  }
  int test_mapper = -1;
};

TEST_F(HookLifecycle, NextGameStartsWithOnlyItsOwnHooks) {
  const std::vector<uint8_t> nrom = InesImage(0, 2, 1);
  Load(nrom, "nrom.nes");
  // The baseline for the whole test: an NROM game is expected to install the event hook and
  // nothing else.
  const std::vector<std::string> nrom_alone = InstalledGameHooks();
  EXPECT_EQ(nrom_alone, std::vector<std::string>{"game_hooks.event"});

  struct Case {
    const char* name;
    int mapper, prg_16k, chr_8k;
    std::vector<std::string> installs;   // a subset the board is known to install
  };
  const Case cases[] = {
      {"mmc3.nes",
       4,
       8,
       8,
       {"game_hooks.scanline", "game_hooks.ppu_address", "game_hooks.ppu_address_rendering",
        "game_hooks.state_restore"}},
      {"board105.nes", 105, 16, 0, {"game_hooks.cpu_cycle", "game_hooks.mmc1_chr", "game_hooks.mmc1_prg"}},
      {"vrc6.nes",
       24,
       8,
       8,
       {"game_hooks.mapper_restore", "game_hooks.sound.rate_changed", "game_hooks.sound.kill"}},
      {"vrc7.nes",
       85,
       8,
       0,
       {"game_hooks.state_restore", "game_hooks.sound.rate_changed", "game_hooks.sound.kill"}},
      {"test-board.nes",
       test_mapper,
       2,
       1,
       {"game_hooks.cpu_cycle", "game_hooks.scanline_end", "game_hooks.ppu_read", "game_hooks.ppu_write",
        "game_hooks.nsf_frame", "game_hooks.mmc5_line_step", "game_hooks.mmc5_frame_reset",
        "game_hooks.mmc5_tile_fetch", "game_hooks.mapper_reset", "game_hooks.mapper_restore",
        "game_hooks.state_restore", "game_hooks.state_pre_save", "game_hooks.state_post_save",
        "game_hooks.sound.render_final", "game_hooks.sound.rate_changed", "game_hooks.sound.kill",
        "mmc5_ppu.special_mode", "mmc5_ppu.last_chr_set"}},
  };
  // Every board is loaded straight over the NROM game, and NROM straight over it, without a close
  // in between, so loading alone has to clear the old hooks. The first check makes sure the board
  // did install something; without it the second could pass with nothing to clean up.
  for (const Case& c : cases) {
    Load(InesImage(c.mapper, c.prg_16k, c.chr_8k), c.name);
    const std::vector<std::string> installed = InstalledGameHooks();
    for (const std::string& hook : c.installs)
      EXPECT_NE(std::find(installed.begin(), installed.end(), hook), installed.end())
          << c.name << " did not install " << hook;
    Load(nrom, "nrom.nes");
    EXPECT_EQ(InstalledGameHooks(), nrom_alone) << "left over from " << c.name;
  }
}

TEST_F(HookLifecycle, CloseClearsEveryGameHookAndKillsTheExpansionSound) {
  Load(InesImage(test_mapper, 2, 1), "test-board.nes");
  // Zeroed after the load, so that only kills caused by the closes below are counted.
  test_board_kills = 0;
  EmuCloseGame();
  EXPECT_EQ(test_board_kills, 1);
  EXPECT_EQ(InstalledGameHooks(), std::vector<std::string>{});
  EXPECT_TRUE(EmuNoGameHooks());
  EmuCloseGame();   // nothing loaded: nothing more to kill
  EXPECT_EQ(test_board_kills, 1);
}

TEST_F(HookLifecycle, ToolHooksOutliveGames) {
  // Static so that the lambda can reach it without a capture, which a plain function pointer does
  // not allow. It is set to zero separately because a static keeps its value if the test is
  // repeated.
  static int breaks;
  breaks = 0;
  static const ToolHooks debugger{.cpu_breakpoint = [] { breaks++; }};
  ASSERT_TRUE(ToolHooksInstall(&debugger));
  Load(InesImage(4, 8, 8), "mmc3.nes");
  Load(InesImage(0, 2, 1), "nrom.nes");
  // Equality with the tool's own function holds because the debugger is the only set installed; a
  // shared slot would hold a different function.
  EXPECT_EQ(CpuBreakpointHook, debugger.cpu_breakpoint);
  uint8_t* frame = nullptr;
  EmuFrame(&frame, nullptr, nullptr);
  // The game is a single three-cycle JMP. An NTSC frame lasts about 29,780 CPU cycles, which makes
  // nearly 10,000 instructions, so 1000 is a loose lower bound.
  EXPECT_GT(breaks, 1000);   // once per instruction
  EmuCloseGame();
  EXPECT_EQ(CpuBreakpointHook, debugger.cpu_breakpoint);
  ToolHooksRemove(&debugger);
  EXPECT_EQ(CpuBreakpointHook, nullptr);
}

// ---- Tool hook sets --------------------------------------------------------

std::string calls;

// These tests need no game: they install sets and call the global hook pointers themselves. The
// pointers and the call record are shared by all tests, so both are emptied before each one.
class ToolHookSets : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolHooksRemoveAll();
    calls.clear();
  }
  void TearDown() override { ToolHooksRemoveAll(); }
};

// Each function appends its own letter to calls, so the string shows who was called and in what
// order. Slots not named in an initializer stay null, meaning the tool does not use them.
const ToolHooks debugger{.cpu_breakpoint = [] { calls += "D"; },
                         .bus_write_watch = [](uint32_t) { calls += "d"; }};
const ToolHooks script{.cpu_breakpoint = [] { calls += "S"; },
                       .cpu_trace = [] { calls += "s"; },
                       .bus_write_watch = [](uint32_t) { calls += "w"; }};
const ToolHooks viewer{.ppu_viewer_line = [](int, int) { calls += "V"; }};

TEST_F(ToolHookSets, SharedSlotsCallEveryToolInInstallOrder) {
  ASSERT_TRUE(ToolHooksInstall(&debugger));
  ASSERT_TRUE(ToolHooksInstall(&script));
  ASSERT_TRUE(ToolHooksInstall(&viewer));
  CpuBreakpointHook();
  bus_write_watch(0x300);
  CpuTraceHook();
  PpuViewerLineHook(0, 1);
  // Breakpoint gives D then S, the write watch d then w, the trace s and the viewer V. Within a
  // slot the debugger comes first because it was installed first.
  EXPECT_EQ(calls, "DSdwsV");
  EXPECT_EQ(CpuCdlHook, nullptr);
  EXPECT_EQ(CpuCdlVectorHook, nullptr);
  EXPECT_EQ(PpuNameTableViewerHook, nullptr);
}

TEST_F(ToolHookSets, AToolAloneIsCalledDirectly) {
  ASSERT_TRUE(ToolHooksInstall(&script));
  EXPECT_EQ(CpuBreakpointHook, script.cpu_breakpoint);
  EXPECT_EQ(CpuTraceHook, script.cpu_trace);
  ASSERT_TRUE(ToolHooksInstall(&debugger));
  EXPECT_NE(CpuBreakpointHook, script.cpu_breakpoint);   // shared now
  EXPECT_EQ(CpuTraceHook, script.cpu_trace);               // still the script's alone
}

// The CPU loop's single pointer: none, the one hook itself, or all of them
// in the order breakpoint, code/data, trace.
TEST_F(ToolHookSets, InstructionHookIsTheGroupInItsOrder) {
  EXPECT_EQ(CpuInstructionHook, nullptr);
  const ToolHooks logger{.cpu_cdl = [] { calls += "L"; }};
  ToolHooksInstall(&logger);
  EXPECT_EQ(CpuInstructionHook, logger.cpu_cdl);
  ToolHooksInstall(&script);   // breakpoint and trace slots
  CpuInstructionHook();
  // The logger was installed before the script, yet its L comes second: between different slots
  // the group order counts, not the install order.
  EXPECT_EQ(calls, "SLs");
  ToolHooksRemove(&logger);
  ToolHooksRemove(&script);
  ToolHooksInstall(&viewer);   // no instruction hook
  EXPECT_EQ(CpuInstructionHook, nullptr);
}

TEST_F(ToolHookSets, RemovingOneToolLeavesTheOthers) {
  ToolHooksInstall(&debugger);
  ToolHooksInstall(&script);
  ToolHooksInstall(&viewer);
  ToolHooksRemove(&script);
  // With the script gone the slot has one user again, so it goes back to the debugger's own
  // function instead of a shared one.
  EXPECT_EQ(CpuBreakpointHook, debugger.cpu_breakpoint);
  EXPECT_EQ(bus_write_watch, debugger.bus_write_watch);
  EXPECT_EQ(CpuTraceHook, nullptr);
  EXPECT_EQ(PpuViewerLineHook, viewer.ppu_viewer_line);
  ToolHooksRemove(&script);   // not installed any more: nothing happens
  EXPECT_EQ(ToolHooksInstalledCount(), 2);
  ToolHooksRemove(&debugger);
  ToolHooksRemove(&viewer);
  EXPECT_EQ(CpuBreakpointHook, nullptr);
  EXPECT_EQ(bus_write_watch, nullptr);
  EXPECT_EQ(PpuViewerLineHook, nullptr);
}

TEST_F(ToolHookSets, InstallingTwiceRefreshesAndAFullTableRefuses) {
  ToolHooks changing{.cpu_cdl = [] { calls += "1"; }};
  ASSERT_TRUE(ToolHooksInstall(&changing));
  changing.cpu_cdl = [] { calls += "2"; };
  // The same address again updates the set already in the table: the count stays at 1 and the call
  // below records "2", not "12".
  ASSERT_TRUE(ToolHooksInstall(&changing));
  EXPECT_EQ(ToolHooksInstalledCount(), 1);
  CpuCdlHook();
  EXPECT_EQ(calls, "2");

  // One place is already taken by changing, so indices 1 and up fill the rest of the table, and
  // more[0] is the one too many. These sets have no hooks at all but still take a place each.
  std::vector<ToolHooks> more(kToolHookSets);
  for (int i = 1; i < kToolHookSets; i++) ASSERT_TRUE(ToolHooksInstall(&more[i]));
  EXPECT_FALSE(ToolHooksInstall(&more[0]));
  EXPECT_FALSE(ToolHooksInstall(nullptr));
  EXPECT_EQ(ToolHooksInstalledCount(), kToolHookSets);
  // The refused installs have not disturbed the set that was there before.
  EXPECT_NE(CpuCdlHook, nullptr);
  // Removed here while the local sets still exist; TearDown runs only after they have gone out of
  // scope.
  ToolHooksRemoveAll();
  EXPECT_EQ(ToolHooksInstalledCount(), 0);
  EXPECT_EQ(CpuCdlHook, nullptr);
}

}  // namespace
