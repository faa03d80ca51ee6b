// The memory tools: registered once with the main window (Tools menu, the
// "Open ..." hot-key commands); each window lives in its own file.
#include "host/memory_tools.h"
#include <QMenu>
#include <QWidget>
#include "core/emu.h"
#include "host/commands.h"
#include "host/debug_windows.h"
#include "host/main_window.h"
#include "host/memory_tools_windows.h"
#include "host/settings.h"
#include "tools/ppu_viewer.h"

namespace {

MainWindow* main_window = nullptr;
void (*previous_open_tool)(int) = nullptr;

// Refusals go through the program's error report, as the core's errors do.
bool GameFor(const char* tool, bool yet) {
  if (!game_info) {
    EmuPrintError("You must have a game loaded before you can use the %s.", tool);
    return false;
  }
  if (game_info->type == GameType::Nsf) {
    EmuPrintError("Sorry, you can't %suse the %s with NSFs.", yet ? "yet " : "", tool);
    return false;
  }
  return true;
}

const int kTools[] = {0, 2, 3, 6, 7};

}  // namespace

void memtools::ShowTool(QWidget* window, bool created, int slot) {
  if (created) {
    if (slot >= 0) ToolPlaceWindowAt(window, slot);
    if (main_window) main_window->addToolWindow(window);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void MemoryToolsOpen(int tool) {
  switch (tool) {
    case 0: MemoryWatchWindowOpen(); break;
    case 2:
      if (GameFor("Memory Viewer", true)) HexEditorWindowOpen();
      break;
    case 3: PpuViewerWindowOpen(); break;
    case 6: NtViewerWindowOpen(); break;
    case 7: RamFilterWindowOpen(); break;
    default:
      if (previous_open_tool) previous_open_tool(tool);
  }
}

void MemoryToolsHexGoto(int view, int first, int last) {
  if (!GameFor("Memory Viewer", true)) return;
  HexEditorWindowOpen();
  HexEditorWindowGoto(view, first, last);
}

QWidget* MemoryToolsWindow(int tool) {
  switch (tool) {
    case 0: return MemoryWatchWindowGet();
    case 2: return HexEditorWindowGet();
    case 3: return PpuViewerWindowGet();
    case 6: return NtViewerWindowGet();
    case 7: return RamFilterWindowGet();
    default: return nullptr;
  }
}

void MemoryToolsRegister(MainWindow* window) {
  main_window = window;
  previous_open_tool = command_hooks.open_tool;
  command_hooks.open_tool = MemoryToolsOpen;
  QMenu* menu = window->toolsMenu();
  menu->addAction("&Hex Editor...", window, [] { MemoryToolsOpen(2); });
  menu->addAction("&PPU Viewer...", window, [] { MemoryToolsOpen(3); });
  menu->addAction("N&ame Table Viewer...", window, [] { MemoryToolsOpen(6); });
  menu->addAction("&Memory Watch...", window, [] { MemoryToolsOpen(0); });
  menu->addAction("&RAM Filter...", window, [] { MemoryToolsOpen(7); });
  QObject::connect(window, &QObject::destroyed, [] {
    PpuViewerClose();
    NtViewerClose();
    for (int tool : kTools) delete MemoryToolsWindow(tool);
    main_window = nullptr;
  });
  // "Load on Startup": the memory watch opens with the program.
  if (host_settings.memwatch_load_on_start) MemoryToolsOpen(0);
}
