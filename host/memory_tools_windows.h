#pragma once
// What the memory tools' window files share. Each file holds one window or
// a pair: ram_watch_windows.cpp (memory watch, RAM filter),
// hex_editor_window.cpp (hex editor and its Find dialog),
// ppu_viewer_windows.cpp (PPU viewer, name-table viewer); memory_tools.cpp
// registers them with the main window and opens them.
#include <QImage>
#include <QString>
#include <string>

class QWidget;

namespace memtools {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }
inline QImage Picture(const uint8_t* rgb, int width, int height) {
  return QImage(rgb, width, height, width * 3, QImage::Format_RGB888);
}
// Hands a new window to the main window's per-frame refresh, places it at
// its saved position (slot of the configuration's window positions, or -1)
// and shows it; an open one is only brought to the front.
void ShowTool(QWidget* window, bool created, int slot);

}  // namespace memtools

// Each window: open (create, or bring to the front) and the open window or null.
QWidget* MemoryWatchWindowOpen();
QWidget* MemoryWatchWindowGet();
// The memory watch's fields again from the model (after MemWatchAddAddress).
void MemoryWatchWindowFill();
QWidget* RamFilterWindowOpen();
QWidget* RamFilterWindowGet();
QWidget* HexEditorWindowOpen();
QWidget* HexEditorWindowGet();
// The open editor on a view with first..last selected, focused.
void HexEditorWindowGoto(int view, int first, int last);
// The context menu of the hex editor's byte view at a point of it (the
// window shows it on a right click; tests read it).
class QMenu;
class QPoint;
void HexEditorContextFill(QWidget* window, QMenu* menu, const QPoint& at);
QWidget* PpuViewerWindowOpen();
QWidget* PpuViewerWindowGet();
QWidget* NtViewerWindowOpen();
QWidget* NtViewerWindowGet();
