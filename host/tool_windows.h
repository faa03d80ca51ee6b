#pragma once
// The tool windows in one table: what the Tools menu shows, which need a
// game, how each opens and where its window is. The "Open ..." hot-key
// commands open the first six by their code (CmdOpenMemoryWatch + code).
// A new tool window: its row in tool_windows.cpp and its code here, its
// window file, its menu text and, when its position is kept, a WindowSlot
// with its configuration keys (host/settings.h, host/config.cpp).
class MainWindow;
class QWidget;

enum class ToolWindow : int {
  MemoryWatch,
  Debugger,
  HexEditor,
  PpuViewer,
  TraceLogger,
  CodeDataLogger,
  NameTableViewer,
  RamFilter,
  kCount
};

struct ToolWindowRow {
  ToolWindow tool;
  const char* menu_text;   // its entry in the Tools menu
  int position;            // WindowSlot of its remembered position (-1: kept by the window itself)
  const char* needs_game;  // null, or its name in the "must have a game loaded" refusal
  void (*open)();
  QWidget* (*get)();  // the window, null until it was opened
};

// The rows in Tools-menu order.
extern const ToolWindowRow kToolWindows[];
extern const int kToolWindowCount;

const ToolWindowRow& ToolWindowAt(ToolWindow tool);
// Opens (or brings to the front) a tool window; a tool that needs a game
// says why it does not open without one (or with an NSF).
void ToolWindowOpen(ToolWindow tool);
QWidget* ToolWindowGet(ToolWindow tool);
// False, with the refusal reported, when no game (or an NSF) is loaded.
bool ToolWindowGameFor(const char* tool);
// The Tools-menu entries and the "Open ..." commands.
void ToolWindowsRegister(MainWindow* window);
