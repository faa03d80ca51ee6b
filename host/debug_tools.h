#pragma once
// The debugging tool windows: the debugger, the trace logger, the
// code/data logger and the assembler and ROM editor dialogs. They are
// registered once with the main window (Tools menu, hot-key commands) and
// live until the program ends, across game loads.
class MainWindow;
class QWidget;

void DebugToolsRegister(MainWindow* window);
// Opens (or brings to the front) a tool by its command number:
// 1 debugger, 4 trace logger, 5 code/data logger.
void DebugToolsOpen(int tool);
QWidget* DebugToolsDebugger();
QWidget* DebugToolsTraceLogger();
QWidget* DebugToolsCodeDataLogger();
// The hold loop of a break: keeps the windows alive until the user resumes.
void DebugToolsHold();
