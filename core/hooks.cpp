// The hooks of the loaded game, cleared together, and the tool hook sets.
#include "core/hooks.h"
#include <cstring>
#include "core/ppu/ppu.h"

// ---- Game hooks ----------------------------------------------------------

GameHooks game_hooks;

void EmuClearGameHooks() {
  if (game_hooks.sound.kill) game_hooks.sound.kill();
  game_hooks = GameHooks{};
  mmc5_ppu.special_mode = false;
  mmc5_ppu.last_chr_set = 0;
  mmc5_ppu.extended_attributes = false;
  mmc5_ppu.board_tiles = false;
}

bool EmuNoGameHooks() {
  static const GameHooks none{};
  return memcmp(&game_hooks, &none, sizeof none) == 0 && !mmc5_ppu.special_mode && !mmc5_ppu.last_chr_set &&
         !mmc5_ppu.extended_attributes && !mmc5_ppu.board_tiles;
}

// ---- Tool hooks ----------------------------------------------------------

void (*CpuBreakpointHook)();
void (*CpuCdlHook)();
void (*CpuCdlVectorHook)(int vector);
void (*CpuTraceHook)();
void (*CpuInstructionHook)();
void (*bus_write_watch)(uint32_t address);
void (*PpuViewerLineHook)(int line, int phase);
void (*PpuNameTableViewerHook)(int line, int phase);
void (*ToolFrameEndHook)();

// Installed records in installation order.
struct ToolHookSets {
  const ToolHooks* sets[kToolHookSets];
  int count;
};
static ToolHookSets tool_hook_sets;

// One fan-out per slot: calls every installed tool that fills the slot.
#define TOOL_FAN_OUT(slot, params, args)                                   \
  static void FanOut_##slot params {                                       \
    for (int i = 0; i < tool_hook_sets.count; i++)                         \
      if (tool_hook_sets.sets[i]->slot) tool_hook_sets.sets[i]->slot args; \
  }
TOOL_FAN_OUT(cpu_breakpoint, (), ())
TOOL_FAN_OUT(cpu_cdl, (), ())
TOOL_FAN_OUT(cpu_cdl_vector, (int vector), (vector))
TOOL_FAN_OUT(cpu_trace, (), ())
TOOL_FAN_OUT(bus_write_watch, (uint32_t address), (address))
TOOL_FAN_OUT(ppu_viewer_line, (int line, int phase), (line, phase))
TOOL_FAN_OUT(name_table_viewer_line, (int line, int phase), (line, phase))
TOOL_FAN_OUT(frame_end, (), ())
#undef TOOL_FAN_OUT

// The one tool filling a slot gets called directly; two or more go through
// the fan-out; none leaves the global null.
template <typename Fn>
static void Choose(Fn* global, Fn ToolHooks::*slot, Fn fan_out) {
  Fn only = nullptr;
  int users = 0;
  for (int i = 0; i < tool_hook_sets.count; i++)
    if (tool_hook_sets.sets[i]->*slot) {
      only = tool_hook_sets.sets[i]->*slot;
      users++;
    }
  *global = users == 0 ? nullptr : users == 1 ? only : fan_out;
}

// The instruction hooks in their order; each is tested just before it is
// called, since one may install or remove another.
static void RunInstructionHooks() {
  if (CpuBreakpointHook) CpuBreakpointHook();
  if (CpuCdlHook) CpuCdlHook();
  if (CpuTraceHook) CpuTraceHook();
}

// One pointer for the CPU loop to test and call: a single installed hook is
// called directly.
static void ChooseInstructionHook() {
  // Counts slots in use, not tools: if two tools both fill only cpu_breakpoint, CpuBreakpointHook
  // is already the fan-out, users is 1, and CpuInstructionHook becomes that fan-out directly.
  int users = (CpuBreakpointHook != nullptr) + (CpuCdlHook != nullptr) + (CpuTraceHook != nullptr);
  if (users == 0) CpuInstructionHook = nullptr;
  else if (users > 1) CpuInstructionHook = RunInstructionHooks;
  else CpuInstructionHook = CpuBreakpointHook ? CpuBreakpointHook : CpuCdlHook ? CpuCdlHook : CpuTraceHook;
}

static void ChooseToolHooks() {
  Choose(&CpuBreakpointHook, &ToolHooks::cpu_breakpoint, FanOut_cpu_breakpoint);
  Choose(&CpuCdlHook, &ToolHooks::cpu_cdl, FanOut_cpu_cdl);
  Choose(&CpuCdlVectorHook, &ToolHooks::cpu_cdl_vector, FanOut_cpu_cdl_vector);
  Choose(&CpuTraceHook, &ToolHooks::cpu_trace, FanOut_cpu_trace);
  ChooseInstructionHook();
  Choose(&bus_write_watch, &ToolHooks::bus_write_watch, FanOut_bus_write_watch);
  Choose(&PpuViewerLineHook, &ToolHooks::ppu_viewer_line, FanOut_ppu_viewer_line);
  Choose(&PpuNameTableViewerHook, &ToolHooks::name_table_viewer_line, FanOut_name_table_viewer_line);
  Choose(&ToolFrameEndHook, &ToolHooks::frame_end, FanOut_frame_end);
}

static int FindToolSet(const ToolHooks* set) {
  for (int i = 0; i < tool_hook_sets.count; i++)
    if (tool_hook_sets.sets[i] == set) return i;
  return -1;
}

bool ToolHooksInstall(const ToolHooks* set) {
  if (!set) return false;
  if (FindToolSet(set) < 0) {
    if (tool_hook_sets.count == kToolHookSets) return false;
    tool_hook_sets.sets[tool_hook_sets.count++] = set;
  }
  ChooseToolHooks();
  return true;
}

void ToolHooksRemove(const ToolHooks* set) {
  int i = FindToolSet(set);
  if (i < 0) return;
  for (; i + 1 < tool_hook_sets.count; i++) tool_hook_sets.sets[i] = tool_hook_sets.sets[i + 1];
  tool_hook_sets.sets[--tool_hook_sets.count] = nullptr;
  ChooseToolHooks();
}

void ToolHooksRemoveAll() {
  for (const ToolHooks*& set : tool_hook_sets.sets) set = nullptr;
  tool_hook_sets.count = 0;
  ChooseToolHooks();
}

int ToolHooksInstalledCount() { return tool_hook_sets.count; }

// ---- Program hooks -------------------------------------------------------

EmuPlugins emu_plugins;
EmuLoaders emu_loaders;
LifecycleHooks lifecycle_hooks;
void (*InputScanlineHook)(int, const uint8_t*, int32_t, int);
