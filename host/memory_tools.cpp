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
#include "host/tool_windows.h"
#include "tools/ppu_viewer.h"

namespace {

MainWindow* main_window = nullptr;

const ToolWindow kTools[] = {ToolWindow::MemoryWatch, ToolWindow::HexEditor, ToolWindow::PpuViewer,
                             ToolWindow::NameTableViewer, ToolWindow::RamFilter};

}  // namespace

void memtools::ShowTool(QWidget* window, bool created, int slot) {
  if (created) {
    // Placed before it is shown, so the window does not appear elsewhere first; a negative slot
    // skips the placing.
    if (slot >= 0) ToolPlaceWindowAt(window, slot);
    if (main_window) main_window->addToolWindow(window);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void MemoryToolsHexGoto(int view, int first, int last) {
  if (!ToolWindowGameFor("Memory Viewer")) return;
  HexEditorWindowOpen();
  HexEditorWindowGoto(view, first, last);
}

void MemoryToolsRegister(MainWindow* window) {
  main_window = window;
  QObject::connect(window, &QObject::destroyed, [] {
    PpuViewerClose();
    NtViewerClose();
    for (ToolWindow tool : kTools) delete ToolWindowGet(tool);
    main_window = nullptr;
  });
  // "Load on Startup": the memory watch opens with the program.
  if (host_settings.memwatch_load_on_start) ToolWindowOpen(ToolWindow::MemoryWatch);
}
