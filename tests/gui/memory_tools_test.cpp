// The memory tools in the desktop program on the demo cartridge: each opens
// from the Tools menu and shows the running game (hex editor rows and
// typing, the viewers' pictures, watch values, filter results); all of them
// stay alive and keep following the game after another game is loaded.
// With ZORVEN_SCREENSHOTS set to a folder, each window is saved there.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include "core/emu.h"
#include "host/host_app.h"
#include "tests/gui/gui_start.h"
#include "host/main_window.h"
#include "host/memory_tools.h"
#include "tools/hex_editor.h"
#include "tools/ppu_viewer.h"
#include "tools/ram_watch.h"

// Runs the desktop program on the demo game and drives its memory tools as a user would, then
// checks them against the emulator's own globals. The helpers find a menu action, open a tool by
// its number and step frames with event handling. The slots share one program and one set of
// windows and Qt Test runs them in the order written, so the reload test relies on the windows
// that earlier slots opened and left open.
class MemoryToolsTest : public QObject {
  Q_OBJECT

 private:
  QString home_;
  MainWindow* window() { return host_app->window; }
  // Compares the label without its '&' shortcut marks, so "&Hex Editor..." is found as "Hex
  // Editor...". The dots count. text() returns a copy, so the menu itself keeps its marks.
  QAction* toolAction(const QString& text) {
    for (QAction* a : window()->toolsMenu()->actions())
      if (a->text().remove('&') == text) return a;
    return nullptr;
  }
  // Events are handled after each frame, not once at the end, so the windows get a chance to
  // repaint between frames.
  void runFrames(int n) {
    for (int i = 0; i < n; i++) {
      HostRunFrame(false);
      QApplication::processEvents();
    }
  }
  void screenshot(QWidget* w, const char* name) {
    QByteArray dir = qgetenv("ZORVEN_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QApplication::processEvents();
    w->grab().save(QString(dir) + "/" + name + ".png");
  }
  // The menu text and the tool number must name the same window, since the number alone picks what
  // is returned. Null means no such action, no window for the number, or a window not exposed in
  // time, so callers check it before use.
  QWidget* open(const char* text, int tool) {
    QAction* a = toolAction(text);
    if (!a) return nullptr;
    a->trigger();
    QWidget* w = MemoryToolsWindow(tool);
    if (w && !QTest::qWaitForWindowExposed(w)) return nullptr;
    return w;
  }
  // One component above 0x20 is enough. Darker bytes count as black, so a picture that was never
  // filled fails the check.
  static bool AnyColour(const uint8_t* rgb, size_t bytes) {
    for (size_t i = 0; i < bytes; i++)
      if (rgb[i] > 0x20) return true;
    return false;
  }

 private slots:
  void initTestCase() {
    QVERIFY(GuiStartOnDemo("gui_memory_tools_home", &home_));
    runFrames(5);
  }

  void hexEditorShowsAndWritesCpuMemory() {
    QWidget* w = open("Hex Editor...", 2);
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QString("Hex Editor - Editing RAM Offset 0x000000"));
    HexGoto(HexViewCpu, 0x0300, -1);
    QWidget* view = w->findChildren<QWidget*>().value(0);
    // The editing area is told apart from the other children by its focus policy and minimum width
    // of 600. Changing either in the editor sends the keys below to the wrong widget.
    for (QWidget* c : w->findChildren<QWidget*>())
      if (c->focusPolicy() == Qt::StrongFocus && c->minimumWidth() == 600) view = c;
    // Two hex digits make one byte: '4' then '1' stores 0x41 at 0x300, and the cursor moves on to
    // 0x301, as the title shows.
    QTest::keyClicks(view, "41");
    QCOMPARE(int(RAM[0x300]), 0x41);
    QCOMPARE(w->windowTitle(), QString("Hex Editor - Editing RAM Offset 0x000301"));
    runFrames(2);
    screenshot(w, "hex_editor");
  }

  void viewersTakeTheGamesPictures() {
    QWidget* ppu = open("PPU Viewer...", 3);
    QVERIFY(ppu && ppu->isVisible());
    QWidget* nt = open("Name Table Viewer...", 6);
    QVERIFY(nt && nt->isVisible());
    uint32_t before = ppu_viewer.pictures;
    runFrames(3);
    QVERIFY(ppu_viewer.pictures >= before + 3);
    QVERIFY(AnyColour(ppu_viewer.tables[0], sizeof ppu_viewer.tables[0]));
    QVERIFY(AnyColour(nt_viewer.pictures[0], sizeof nt_viewer.pictures[0]));
    QRadioButton* vertical = nullptr;
    for (QRadioButton* b : nt->findChildren<QRadioButton*>())
      if (b->text() == "Vertical") vertical = b;
    QVERIFY(vertical && vertical->isChecked());   // the demo's arrangement
    screenshot(ppu, "ppu_viewer");
    screenshot(nt, "name_table_viewer");
  }

  void watchAndFilterShowRam() {
    QWidget* watch = open("Memory Watch...", 0);
    QVERIFY(watch && watch->isVisible());
    QLineEdit* first = watch->findChildren<QLineEdit*>().value(0);
    QVERIFY(first);
    QTest::keyClicks(first, "x0300");
    runFrames(1);
    RAM[0x300] = 0x41;   // between frames, as the game left it
    watch->repaint();
    bool shown = false;
    for (QLabel* l : watch->findChildren<QLabel*>())
      if (l->text() == "41   ") shown = true;
    QVERIFY(shown);
    screenshot(watch, "memory_watch");

    QWidget* filter = open("RAM Filter...", 7);
    QVERIFY(filter && filter->isVisible());
    filter->findChildren<QPushButton*>().value(0)->click();
    // Before any filtering, each byte of the 2 KB RAM is a result, so row 0x10 below is address
    // 0x0010.
    QCOMPARE(filter->findChild<QListWidget*>()->count(), 2048);
    // A double click on a result adds its address to the watch list.
    MemWatchNew();
    QListWidget* results = filter->findChild<QListWidget*>();
    emit results->itemDoubleClicked(results->item(0x10));
    QCOMPARE(QString::fromStdString(mem_watch.watches[0].address_text), QString("0010"));
    screenshot(filter, "ram_filter");
  }

  void toolsSurviveLoadingAnotherGame() {
    QVERIFY(HostOpenGame(""));
    runFrames(3);
    for (int tool : {0, 2, 3, 6, 7}) {
      QWidget* w = MemoryToolsWindow(tool);
      QVERIFY(w && w->isVisible());
    }
    uint32_t before = ppu_viewer.pictures;
    runFrames(2);
    QVERIFY(ppu_viewer.pictures > before);
    QVERIFY(AnyColour(nt_viewer.pictures[0], sizeof nt_viewer.pictures[0]));
  }

  void cleanupTestCase() {
    // The tests changed the watch list, so the flag is cleared to let shutdown find no unsaved
    // changes.
    mem_watch.watch_dirty = false;
    HostShutdown();
    QVERIFY(!ppu_viewer.open);
    QVERIFY(!nt_viewer.open);
  }
};

QTEST_MAIN(MemoryToolsTest)
#include "memory_tools_test.moc"
