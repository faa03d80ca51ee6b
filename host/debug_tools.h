#pragma once
// The debugging tool windows: the debugger, the trace logger, the
// code/data logger and the assembler and ROM editor dialogs. They are
// registered once with the main window (Tools menu, hot-key commands) and
// live until the program ends, across game loads.
class MainWindow;
class QWidget;

void DebugToolsRegister(MainWindow* window);
// Open (or bring to the front) the windows (the table of host/tool_windows.h
// refuses the trace logger without a game first).
void DebugToolsOpenDebugger();
void DebugToolsOpenTraceLogger();
void DebugToolsOpenCodeDataLogger();
QWidget* DebugToolsDebugger();
QWidget* DebugToolsTraceLogger();
QWidget* DebugToolsCodeDataLogger();
// The hold loop of a break: keeps the windows alive until the user resumes.
void DebugToolsHold();
