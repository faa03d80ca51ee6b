// The table of tool windows (host/tool_windows.h).
#include "host/tool_windows.h"
#include <QMenu>
#include "core/emu.h"
#include "host/commands.h"
#include "host/debug_tools.h"
#include "host/main_window.h"
#include "host/memory_tools_windows.h"
#include "host/settings.h"

namespace {

// These wrappers give the window functions the plain void() signature that the table's open field
// needs.
void OpenMemoryWatch() { MemoryWatchWindowOpen(); }
void OpenHexEditor() { HexEditorWindowOpen(); }
void OpenPpuViewer() { PpuViewerWindowOpen(); }
void OpenNameTableViewer() { NtViewerWindowOpen(); }
void OpenRamFilter() { RamFilterWindowOpen(); }

// CodeDataLogger is code 5, the last one with a command. Only this end of the range is compared,
// so the commands between must keep the enum's order too.
static_assert(CmdOpenCdLogger - CmdOpenMemoryWatch == int(ToolWindow::CodeDataLogger),
              "the Open commands follow the tool codes");

}  // namespace

// The rows stand in menu order, not enum order, so a tool's code is no index into this table;
// ToolWindowAt searches for it.
const ToolWindowRow kToolWindows[] = {
    {ToolWindow::Debugger, "&Debugger...", PosDebugger, nullptr, DebugToolsOpenDebugger, DebugToolsDebugger},
    {ToolWindow::TraceLogger, "&Trace Logger...", PosTracer, "Trace Logger", DebugToolsOpenTraceLogger,
     DebugToolsTraceLogger},
    {ToolWindow::CodeDataLogger, "&Code/Data Logger...", PosCdLogger, nullptr, DebugToolsOpenCodeDataLogger,
     DebugToolsCodeDataLogger},
    {ToolWindow::HexEditor, "&Hex Editor...", PosMemView, "Memory Viewer", OpenHexEditor, HexEditorWindowGet},
    {ToolWindow::PpuViewer, "&PPU Viewer...", PosPpuView, nullptr, OpenPpuViewer, PpuViewerWindowGet},
    {ToolWindow::NameTableViewer, "N&ame Table Viewer...", PosNameTable, nullptr, OpenNameTableViewer,
     NtViewerWindowGet},
    {ToolWindow::MemoryWatch, "&Memory Watch...", PosMemWatch, nullptr, OpenMemoryWatch,
     MemoryWatchWindowGet},
    {ToolWindow::RamFilter, "&RAM Filter...", PosMonitor, nullptr, OpenRamFilter, RamFilterWindowGet},
};
const int kToolWindowCount = int(sizeof kToolWindows / sizeof kToolWindows[0]);
// This compares only the number of rows, so a tool listed twice in place of another would still
// compile.
static_assert(sizeof kToolWindows / sizeof kToolWindows[0] == size_t(ToolWindow::kCount), "one row per tool");

const ToolWindowRow& ToolWindowAt(ToolWindow tool) {
  for (const ToolWindowRow& row : kToolWindows)
    if (row.tool == tool) return row;
  return kToolWindows[0];  // not reached: every tool has its row (checked by the tests)
}

bool ToolWindowGameFor(const char* tool) {
  if (!game_info) {
    EmuPrintError("You must have a game loaded before you can use the %s.", tool);
    return false;
  }
  if (game_info->type == GameType::Nsf) {
    EmuPrintError("Sorry, you can't yet use the %s with NSFs.", tool);
    return false;
  }
  return true;
}

void ToolWindowOpen(ToolWindow tool) {
  const ToolWindowRow& row = ToolWindowAt(tool);
  // A null needs_game skips the check, so those tools open with no game loaded.
  if (row.needs_game && !ToolWindowGameFor(row.needs_game)) return;
  row.open();
}

QWidget* ToolWindowGet(ToolWindow tool) { return ToolWindowAt(tool).get(); }

void ToolWindowsRegister(MainWindow* window) {
  command_hooks.open_tool = [](int tool) {
    // The code arrives as a plain int, so it is range-checked before the cast; kCount and above
    // are ignored.
    if (tool >= 0 && tool < int(ToolWindow::kCount)) ToolWindowOpen(ToolWindow(tool));
  };
  QMenu* menu = window->toolsMenu();
  for (const ToolWindowRow& row : kToolWindows) {
    ToolWindow tool = row.tool;
    // The lambda keeps the tool code by value, and with window as its context the connection ends
    // when the window is destroyed.
    menu->addAction(row.menu_text, window, [tool] { ToolWindowOpen(tool); });
  }
}
