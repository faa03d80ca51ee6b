#pragma once
// The desktop side of scripting: the Lua menu (run, stop, reload, recent
// scripts), the script console window (printed output, errors with their
// line numbers, stop and restart) and the boxes scripts raise.
class QMenu;
class QWidget;

// Fills the menu and installs the engine's host callbacks; parent owns the
// console window and the boxes.
void HostLuaBuildMenu(QWidget* parent, QMenu* menu);
// "Run Lua Script...": the file chooser, then the chosen script.
void HostLuaRunDialog();
// Loads a script, remembering it among the recent scripts.
bool HostLuaRun(const char* path);
void HostLuaShowConsole();
