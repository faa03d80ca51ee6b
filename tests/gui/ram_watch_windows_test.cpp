// The memory watch and the RAM filter in the desktop program on the demo:
// watch values follow RAM, the start options and the recent files live in
// the configuration, the most recent file is loaded when the window opens
// with "Load Last File on Startup", and a double click on a filter result
// adds a watch.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include "core/emu.h"
#include "host/debug_windows.h"
#include "host/settings.h"
#include "tests/gui/gui_start.h"
#include "tests/gui/memory_tools_common.h"
#include "tools/ram_watch.h"

using namespace memory_tools_test;

class RamWatchWindowsTest : public QObject {
  Q_OBJECT

 private:
  QString home_;
  static bool Shows(QWidget* w, const QString& text) {
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->text() == text) return true;
    return false;
  }
  static QMenu* Menu(QWidget* w, const QString& title) {
    for (QMenu* m : w->findChildren<QMenu*>())
      if (m->title() == title) return m;
    return nullptr;
  }

 private slots:
  // Both start options on: the window is open at start with the most
  // recent file loaded.
  void initTestCase() {
    QVERIFY(GuiStartOnDemoWith("gui_ram_watch_home", &home_,
                               {{"zorven.cfg",
                                 "MemWatchLoadOnStart 1\nMemWatchLoadFileOnStart 1\n"
                                 "memw_recent_files[0] $HOME/start.txt\n"},
                                {"start.txt", "| |\n0300 max|hp\n"}}));
    RunFrames(5);
    QWidget* watch = ToolWindowGet(ToolWindow::MemoryWatch);
    QVERIFY(watch && watch->isVisible());
    QCOMPARE(QString::fromStdString(mem_watch.watch_path), home_ + "/start.txt");
    QCOMPARE(QString::fromStdString(mem_watch.watches[1].name), QString("max hp"));
    QCOMPARE(watch->findChildren<QLineEdit*>().value(2)->text(), QString("0300"));
  }

  void watchShowsRam() {
    QWidget* watch = Open("Memory Watch...", ToolWindow::MemoryWatch);
    QVERIFY(watch && watch->isVisible());
    QLineEdit* first = watch->findChildren<QLineEdit*>().value(0);
    QVERIFY(first);
    QTest::keyClicks(first, "x0300");
    RunFrames(1);
    RAM[0x300] = 0x41;   // between frames, as the game left it
    watch->repaint();
    QVERIFY(Shows(watch, "41   "));
    Screenshot(watch, "memory_watch");
  }

  void savedFilesAreRecentAndReloadedOnOpening() {
    QWidget* watch = ToolWindowGet(ToolWindow::MemoryWatch);
    QString path = home_ + "/hp.txt";
    ToolSetNextFileName(home_ + "/hp");   // ".txt" is added
    FindAction(Menu(watch, "&File"), "Save &As...")->trigger();
    QVERIFY(QFile::exists(path));
    QCOMPARE(QString::fromStdString(host_settings.memw_recent_files[0]), path);
    // The options are the configuration's keys.
    QMenu* options = Menu(watch, "&Options");
    QVERIFY(options);
    QAction* last_file = FindAction(options, "Load Last File on Startup");
    QAction* on_start = FindAction(options, "Load on Startup");
    QVERIFY(last_file && on_start);
    QVERIFY(last_file->isChecked() && on_start->isChecked());
    on_start->trigger();
    QCOMPARE(int(host_settings.memwatch_load_on_start), 0);
    // Closed, emptied, opened again: the last file comes back.
    watch->close();
    MemWatchNew();
    QVERIFY(Open("Memory Watch...", ToolWindow::MemoryWatch));
    QCOMPARE(QString::fromStdString(mem_watch.watches[0].address_text), QString("x0300"));
    QCOMPARE(QString::fromStdString(mem_watch.watch_path), path);
    QCOMPARE(ToolWindowGet(ToolWindow::MemoryWatch)->findChildren<QLineEdit*>().value(0)->text(),
             QString("x0300"));
    // A file gone since is reported and changes nothing.
    QFile::remove(path);
    ToolWindowGet(ToolWindow::MemoryWatch)->close();
    QVERIFY(Open("Memory Watch...", ToolWindow::MemoryWatch));
    QCOMPARE(QString::fromStdString(mem_watch.watches[0].address_text), QString("x0300"));
    host_settings.memwatch_load_file_on_start = 0;
  }

  // "MemWatchDir": the choosers start in the folder used last and a chosen
  // file's folder becomes it; the question on closing says what it saves.
  void choosersFollowTheFolderUsedLast() {
    QWidget* watch = ToolWindowGet(ToolWindow::MemoryWatch);
    QVERIFY(QDir().mkpath(home_ + "/lists"));
    host_settings.memwatch_dir = (home_ + "/lists").toStdString();
    QString shown;
    QTimer::singleShot(50, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      shown = dialog->directory().absolutePath();
      dialog->reject();
    });
    FindAction(Menu(watch, "&File"), "&Open...")->trigger();
    QCOMPARE(shown, home_ + "/lists");
    QVERIFY(QDir().mkpath(home_ + "/other"));
    ToolSetNextFileName(home_ + "/other/mp.txt");
    FindAction(Menu(watch, "&File"), "Save &As...")->trigger();
    QVERIFY(QFile::exists(home_ + "/other/mp.txt"));
    QCOMPARE(QString::fromStdString(host_settings.memwatch_dir), home_ + "/other");
    // Unsaved changes: the question names the list.
    QLineEdit* name = watch->findChildren<QLineEdit*>().value(1);
    QTest::keyClicks(name, "x");
    QVERIFY(mem_watch.watch_dirty);
    ToolSetNextFileName(home_ + "/other/mp.txt");
    watch->close();
    QVERIFY(QString::fromStdString(host_app->log.Text())
                .contains("Memory Watch Settings: Save the changes to the watch list mp.txt?"));
    QVERIFY(!mem_watch.watch_dirty);
    QVERIFY(Open("Memory Watch...", ToolWindow::MemoryWatch));
  }

  void moveIsRemembered() {
    QWidget* watch = ToolWindowGet(ToolWindow::MemoryWatch);
    watch->move(50, 70);
    QApplication::processEvents();
    QCOMPARE(host_settings.window_positions[PosMemWatch].x, watch->x());
    QCOMPARE(host_settings.window_positions[PosMemWatch].y, watch->y());
  }

  void filterResultsAddWatches() {
    QWidget* filter = Open("RAM Filter...", ToolWindow::RamFilter);
    QVERIFY(filter && filter->isVisible());
    filter->findChildren<QPushButton*>().value(0)->click();
    QListWidget* results = filter->findChild<QListWidget*>();
    QCOMPARE(results->count(), 2048);
    QVERIFY(Shows(filter, "Number of results: 2048"));
    // A double click on a result adds its address to the watch list.
    MemWatchNew();
    emit results->itemDoubleClicked(results->item(0x10));
    QCOMPARE(QString::fromStdString(mem_watch.watches[0].address_text), QString("0010"));
    QCOMPARE(ToolWindowGet(ToolWindow::MemoryWatch)->findChildren<QLineEdit*>().value(0)->text(),
             QString("0010"));
    filter->move(10, 200);
    QApplication::processEvents();
    QCOMPARE(host_settings.window_positions[PosMonitor].y, filter->y());
    Screenshot(filter, "ram_filter");
  }

  void cleanupTestCase() {
    mem_watch.watch_dirty = false;
    HostShutdown();
  }
};

QTEST_MAIN(RamWatchWindowsTest)
#include "ram_watch_windows_test.moc"
