// The TAS editor window on the off-screen platform: the table's columns and
// colours, toggling by double click and by column title, jumps, the context
// menus, the refused delete of every frame, and closing.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include "core/bus.h"
#include "core/emu.h"
#include "core/input/input.h"
#include "core/state/movie.h"
#include "host/host_app.h"
#include "tests/gui/gui_start.h"
#include "host/main_window.h"
#include "host/settings.h"
#include "host/tas_editor_window.h"
#include "tools/rewind.h"
#include "tools/tas_editor.h"

class TasEditorWindowTest : public QObject {
  Q_OBJECT

  void runFrames(int n) {
    EmuSetPauseState(0);
    for (int i = 0; i < n; i++) HostRunFrame(false);
    EmuSetPauseState(PauseStatePaused);
  }
  QColor background(TasEditorWindow* w, int row, int column) {
    return w->model()->data(w->model()->index(row, column), Qt::BackgroundRole).value<QColor>();
  }
  void select(TasEditorWindow* w, std::initializer_list<int> rows) {
    w->table()->clearSelection();
    for (int r : rows)
      w->table()->selectionModel()->select(w->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

 private slots:
  void initTestCase() {
    QString home;
    QVERIFY(GuiStartOnDemo("tas_home", &home));
  }

  void rewindKey() {
    QVERIFY(rewind_ring.enabled);   // on by default
    for (int i = 0; i < 30; i++) HostRunFrame(false);
    QByteArray at_30(reinterpret_cast<const char*>(RAM), 2048);
    for (int i = 0; i < 10; i++) HostRunFrame(false);
    QVERIFY(QByteArray(reinterpret_cast<const char*>(RAM), 2048) != at_30);
    // The key as the window's key events leave it, held for ten frames.
    host_app->key_held[host_settings.rewind_key] = true;
    host_app->keys.held[host_settings.rewind_key] = true;
    for (int i = 0; i < 10; i++) HostRunFrame(false);
    host_app->key_held[host_settings.rewind_key] = false;
    host_app->keys.held[host_settings.rewind_key] = false;
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(RAM), 2048), at_30);
  }

  void editorWindow() {
    host_settings.window_positions[PosTasEdit].x = -32000;
    TasEditorWindow* w = TasEditorWindow::Open(host_app->window);
    QVERIFY(w);
    QCOMPARE(w->objectName(), QString("TASEDIT"));
    QCOMPARE(w->windowTitle(), QString("TAS Editor"));
    QCOMPARE(MovieGetMode(), MovieMode::TasEditor);
    QCOMPARE(host_app->background_input_holds, 1);
    QVERIFY(host_settings.window_positions[PosTasEdit].x != -32000);
    QVERIFY(w->x() > -1000);
    QCOMPARE(w->model()->rowCount(), 1);

    // Columns: the icon, "Frame#", then A B S T U D L R twice.
    QCOMPARE(w->model()->columnCount(), 18);
    QCOMPARE(w->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Frame#"));
    QString titles;
    for (int c = 2; c < 18; c++) titles += w->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(titles, QString("ABSTUDLRABSTUDLR"));
    QCOMPARE(w->table()->columnWidth(0), 12);
    QCOMPARE(w->table()->columnWidth(1), 95);
    QCOMPARE(w->table()->columnWidth(17), 20);

    // Below the only row: the menu of empty space.
    QMenu* stray = w->contextMenuFor(QPoint(5, w->table()->viewport()->height() - 2));
    QVERIFY(stray);
    QCOMPARE(stray->objectName(), QString("Stray"));
    QCOMPARE(stray->actions().size(), 3);
    QCOMPARE(stray->actions()[0]->text(), QString("&Insert Frames"));
    delete stray;

    runFrames(100);
    w->refresh();
    QCOMPARE(w->model()->rowCount(), 101);
    QCOMPARE(w->model()->data(w->model()->index(42, 1), Qt::DisplayRole).toString(), QString("0000000042"));
    QCOMPARE(background(w, 50, 1), QColor(192, 255, 192));
    QCOMPARE(background(w, 50, 12), QColor(144, 192, 144));
    QVERIFY(!w->model()->data(w->model()->index(100, 0), Qt::DecorationRole).isNull());
    QCOMPARE(w->selectedRows(), std::vector<uint32_t>{100});

    // A double click on pad 1's A at row 40 sets it and ends the green there.
    w->toggleCell(40, 2);
    QCOMPARE(w->model()->data(w->model()->index(40, 2), Qt::DisplayRole).toString(), QString("A"));
    QCOMPARE(background(w, 40, 1), QColor(192, 255, 192));
    QVERIFY(!background(w, 41, 1).isValid());
    QCOMPARE(background(w, 41, 12), QColor(192, 192, 192));
    w->toggleCell(60, 1);
    QCOMPARE(MovieCurrentFrame(), 100);
    w->toggleCell(30, 1);
    QCOMPARE(MovieCurrentFrame(), 30);
    w->refresh();
    QCOMPARE(w->selectedRows(), std::vector<uint32_t>{30});

    // The title of pad 2's Start column over a selection.
    select(w, {10, 12});
    w->headerClicked(2 + 8 + 3);
    QCOMPARE(movie_data.records[10].pads[1], uint8_t(PadStart));
    QCOMPARE(movie_data.records[12].pads[1], uint8_t(PadStart));
    QCOMPARE(tas_editor.saved_zone_end, 11u);

    // Context menus: empty space, a selected row, an unselected row.
    QRect row12 = w->table()->visualRect(w->model()->index(12, 1));
    QMenu* on_selected = w->contextMenuFor(row12.center());
    QVERIFY(on_selected);
    QCOMPARE(on_selected->objectName(), QString("Selected"));
    QStringList entries;
    for (QAction* a : on_selected->actions()) entries << a->text();
    QCOMPARE(entries, QStringList({"Insert Frame(s)", "Delete Frame(s)", "Paste to New", "Add Marker",
                                   "Remove Marker", "Truncate", "Branch"}));
    delete on_selected;
    QRect row11 = w->table()->visualRect(w->model()->index(11, 1));
    QVERIFY(!w->contextMenuFor(row11.center()));

    // Deleting every frame is refused; deleting two rows moves the cursor.
    w->table()->selectAll();
    w->deleteSelection();
    QCOMPARE(w->model()->rowCount(), 101);
    select(w, {5, 6});
    w->deleteSelection();
    QCOMPARE(w->model()->rowCount(), 99);
    QCOMPARE(MovieCurrentFrame(), 5);
    QCOMPARE(tas_editor.saved_zone_end, 6u);

    // A picture of the window for looking at it (in the build folder).
    TasSetMarker(20, "door");
    w->refresh();
    w->table()->scrollTo(w->model()->index(0, 0));
    QTest::qWait(50);
    w->grab().save(QString(ZORVEN_TEST_TMP) + "/tas_editor_window.png");

    w->move(120, 80);
    QTest::qWait(20);
    QCOMPARE(host_settings.window_positions[PosTasEdit].x, w->x());
    w->close();
    QCoreApplication::processEvents();
    QCOMPARE(MovieGetMode(), MovieMode::Inactive);
    QVERIFY(!TasEditorWindow::Current());
    QCOMPARE(host_app->background_input_holds, 0);
  }

  void cleanupTestCase() {
    HostShutdown();
  }
};

QTEST_MAIN(TasEditorWindowTest)
#include "tas_editor_window_test.moc"
