#pragma once
// The memory tools' windows: RAM filter, memory watch, hex editor, PPU
// viewer and name-table viewer. Registered once with the main window (Tools
// menu, the "Open ..." hot-key commands); they repaint once per frame with
// the other tool windows and stay open across game loads.
class MainWindow;
class QWidget;

void MemoryToolsRegister(MainWindow* window);
// The windows open through the table of host/tool_windows.h.
// Opens the hex editor (when a game that is not an NSF is loaded) on view
// 0 NES memory, 1 PPU memory or 2 ROM file and selects first..last there
// (last -1: the cursor on first alone), scrolled into view.
void MemoryToolsHexGoto(int view, int first, int last);
