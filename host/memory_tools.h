#pragma once
// The memory tools' windows: RAM filter, memory watch, hex editor, PPU
// viewer and name-table viewer. Registered once with the main window (Tools
// menu, the "Open ..." hot-key commands); they repaint once per frame with
// the other tool windows and stay open across game loads.
class MainWindow;
class QWidget;

void MemoryToolsRegister(MainWindow* window);
// Opens (or brings to the front) a tool: 0 memory watch, 2 hex editor,
// 3 PPU viewer, 6 name-table viewer, 7 RAM filter.
void MemoryToolsOpen(int tool);
QWidget* MemoryToolsWindow(int tool);
