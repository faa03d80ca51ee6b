#pragma once
// What the memory tools' window tests share: frames with the events between
// them, the Tools menu, screenshots into ZORVEN_SCREENSHOTS when it is set.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include "host/host_app.h"
#include "host/main_window.h"
#include "host/memory_tools.h"
#include "host/tool_windows.h"

namespace memory_tools_test {

inline void RunFrames(int n) {
  for (int i = 0; i < n; i++) {
    HostRunFrame(false);
    QApplication::processEvents();
  }
}

inline QAction* ToolAction(const QString& text) {
  for (QAction* a : host_app->window->toolsMenu()->actions())
    if (a->text().remove('&') == text) return a;
  return nullptr;
}

// Opens a tool from the Tools menu; null unless its window is shown.
inline QWidget* Open(const char* text, ToolWindow tool) {
  QAction* a = ToolAction(text);
  if (!a) return nullptr;
  a->trigger();
  QWidget* w = ToolWindowGet(tool);
  if (w && !QTest::qWaitForWindowExposed(w)) return nullptr;
  return w;
}

inline void Screenshot(QWidget* w, const char* name) {
  QByteArray dir = qgetenv("ZORVEN_SCREENSHOTS");
  if (dir.isEmpty()) return;
  QApplication::processEvents();
  w->grab().save(QString(dir) + "/" + name + ".png");
}

inline bool AnyColour(const uint8_t* rgb, size_t bytes) {
  for (size_t i = 0; i < bytes; i++)
    if (rgb[i] > 0x20) return true;
  return false;
}

// The actions of a menu and its submenus, by text.
inline QAction* FindAction(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* inner = FindAction(a->menu(), text)) return inner;
  }
  return nullptr;
}

}  // namespace memory_tools_test
