// The TAS editor window on the off-screen platform: the table's columns and
// colours, toggling by double click and by column title, jumps, the context
// menus, the refused delete of every frame, and closing.
#include "host/tas_editor_window.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include "core/bus.h"
#include "core/emu.h"
#include "core/input/input.h"
#include "core/state/movie.h"
#include "host/host_app.h"
#include "host/main_window.h"
#include "host/settings.h"
#include "tests/gui/gui_start.h"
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
  // Answers the next "Save changes to the project?" box; *asked tells
  // whether it came.
  static void answerSaveQuestion(QMessageBox::StandardButton answer, bool* asked) {
    *asked = false;
    QTimer::singleShot(50, [answer, asked] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || box->objectName() != "SaveChanges") return;
      *asked = box->text() == "Save changes to the project?";
      box->button(answer)->click();
    });
  }
  static QAction* menuAction(QWidget* w, const QString& menu, const QString& text) {
    for (QMenu* m : w->findChildren<QMenu*>())
      if (m->title() == menu)
        for (QAction* a : m->actions())
          if (a->text() == text) return a;
    return nullptr;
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

    // Columns: the icon, "Frame#", then A B S T U D L R of pad 1 and pad 2,
    // each under its pad's number.
    QCOMPARE(w->model()->columnCount(), 18);
    QCOMPARE(w->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Frame#"));
    QString titles;
    for (int c = 2; c < 18; c++) titles += w->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(titles, QString("1\nA1\nB1\nS1\nT1\nU1\nD1\nL1\nR2\nA2\nB2\nS2\nT2\nU2\nD2\nL2\nR"));
    QCOMPARE(w->model()->headerData(11, Qt::Horizontal, Qt::ToolTipRole).toString(), QString("Pad 2 B"));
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
    QCOMPARE(movie_session.data.records[10].pads[1], uint8_t(PadStart));
    QCOMPARE(movie_session.data.records[12].pads[1], uint8_t(PadStart));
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
    TasSetMarker(20, "door");  // as a script sets it: the list follows
    w->refresh();
    QCOMPARE(w->markerList()->count(), 1);
    w->table()->scrollTo(w->model()->index(0, 0));
    QTest::qWait(50);
    w->grab().save(QString(ZORVEN_TEST_TMP) + "/tas_editor_window.png");

    w->move(120, 80);
    QTest::qWait(20);
    QCOMPARE(host_settings.window_positions[PosTasEdit].x, w->x());
    bool asked = false;
    answerSaveQuestion(QMessageBox::Discard, &asked);
    w->close();
    QVERIFY(asked);
    QCoreApplication::processEvents();
    QCOMPARE(MovieGetMode(), MovieMode::Inactive);
    QVERIFY(!TasEditorWindow::Current());
    QCOMPARE(host_app->background_input_holds, 0);
  }

  // Unsaved work is never dropped without asking: closing, New and the
  // program's exit ask to save it; Cancel keeps everything as it was.
  void unsavedProjectIsNotDroppedWithoutAsking() {
    TasEditorWindow* w = TasEditorWindow::Open(host_app->window);
    QVERIFY(w);
    bool asked = true;
    answerSaveQuestion(QMessageBox::Cancel, &asked);
    w->close();         // nothing done yet: no question
    QTest::qWait(100);  // the answer finds no box
    QVERIFY(!asked);
    QVERIFY(!TasEditorWindow::Current());

    w = TasEditorWindow::Open(host_app->window);
    runFrames(5);
    TasSaveBranch("b");
    QCOMPARE(movie_session.data.records.size(), size_t(6));
    answerSaveQuestion(QMessageBox::Cancel, &asked);
    w->close();
    QVERIFY(asked);
    QCOMPARE(TasEditorWindow::Current(), w);
    QCOMPARE(MovieGetMode(), MovieMode::TasEditor);
    answerSaveQuestion(QMessageBox::Cancel, &asked);
    menuAction(w, "&File", "&New Project")->trigger();
    QVERIFY(asked);
    QCOMPARE(movie_session.data.records.size(), size_t(6));
    answerSaveQuestion(QMessageBox::Cancel, &asked);
    HostExitRequest();
    QVERIFY(asked);
    QVERIFY(!host_app->quit_requested);
    QCOMPARE(TasEditorWindow::Current(), w);
    // Save: the project is written, then the window closes.
    QString path = QString(ZORVEN_TEST_TMP) + "/kept_project.zm2";
    QFile::remove(path);
    tas_editor.project_path = path.toStdString();
    answerSaveQuestion(QMessageBox::Save, &asked);
    w->close();
    QCoreApplication::processEvents();
    QVERIFY(asked);
    QVERIFY(QFile::exists(path));
    QVERIFY(!TasEditorWindow::Current());
  }

  // The pause and frame-advance keys work while the editor has the focus,
  // its buttons do the same, and "Insert Frames" is in its Edit menu.
  void emulationControlsInTheEditor() {
    TasEditorWindow* w = TasEditorWindow::Open(host_app->window);
    QVERIFY(w);
    EmuSetPauseState(0);
    QTest::keyPress(w->table(), Qt::Key_Pause);
    HostUpdateInput();
    QTest::keyRelease(w->table(), Qt::Key_Pause);
    HostUpdateInput();
    QVERIFY(EmuIsPaused());
    auto* advance = w->findChild<QPushButton*>("Frame Advance");
    auto* pause = w->findChild<QPushButton*>("Pause");
    QVERIFY(advance && pause);
    uint32_t at = movie_frame_counter;
    advance->click();
    HostRunFrame(false);
    HostRunFrame(false);
    QCOMPARE(movie_frame_counter, at + 1);
    QVERIFY(EmuIsPaused());
    pause->click();
    QVERIFY(!EmuIsPaused());
    pause->click();
    QVERIFY(EmuIsPaused());
    QVERIFY(menuAction(w, "&Edit", "&Insert Frames..."));
    bool asked = false;
    answerSaveQuestion(QMessageBox::Discard, &asked);
    w->close();
    QCoreApplication::processEvents();
    QVERIFY(!TasEditorWindow::Current());
  }

  // The piano roll as TAS makers use it: a drag paints a button over the
  // frames it passes (the first cell decides), Shift and Ctrl clicks select,
  // Ctrl+Z and Ctrl+Y walk the history its list shows, markers and branches
  // fill their lists, lag frames are marked, the recording mode is chosen,
  // a typed frame is sought and run to.
  void pianoRoll() {
    TasEditorWindow* w = TasEditorWindow::Open(host_app->window);
    QVERIFY(w);
    w->resize(900, 700);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    runFrames(60);
    w->refresh();
    QWidget* view = w->table()->viewport();
    w->table()->scrollTo(w->model()->index(0, 0), QAbstractItemView::PositionAtTop);
    QTest::qWait(20);
    auto cell = [w](int row, int column) {
      return w->table()->visualRect(w->model()->index(row, column)).center();
    };

    // Press on row 2's A, drag down to row 6: rows 2-6 pressed, one step.
    size_t steps = tas_editor.history.size();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, cell(2, 2));
    for (int r = 3; r <= 6; r++) QTest::mouseMove(view, cell(r, 2));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, cell(6, 2));
    for (uint32_t r = 1; r <= 7; r++) QCOMPARE(TasButton(r, 0), r >= 2 && r <= 6);
    QCOMPARE(tas_editor.history.size(), steps + 1);
    QCOMPARE(tas_editor.saved_zone_end, 3u);
    // From a pressed cell the drag releases.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, cell(4, 2));
    QTest::mouseMove(view, cell(5, 2));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, cell(5, 2));
    QVERIFY(TasButton(3, 0) && !TasButton(4, 0) && !TasButton(5, 0) && TasButton(6, 0));
    QCOMPARE(w->historyList()->count(), int(tas_editor.history.size()) + 1);

    // Ctrl+Z and Ctrl+Y, then a click in the history list.
    w->activateWindow();
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(TasButton(4, 0) && TasButton(5, 0));
    QTest::keyClick(w, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(!TasButton(4, 0));
    QListWidgetItem* start = w->historyList()->item(int(steps));
    w->historyList()->scrollToItem(start);
    QTest::mouseClick(w->historyList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      w->historyList()->visualItemRect(start).center());
    for (uint32_t r = 2; r <= 6; r++) QVERIFY(!TasButton(r, 0));
    QCOMPARE(tas_editor.history_position, steps);

    // Shift-click selects a range on the frame column, Ctrl-click toggles one.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, cell(10, 1));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, cell(14, 1));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, cell(12, 1));
    QCOMPARE(w->selectedRows(), (std::vector<uint32_t>{10, 11, 13, 14}));
    QVERIFY(w->patternFill(2 + 8, "10"));
    QVERIFY(TasButton(10, 8) && !TasButton(11, 8) && TasButton(13, 8) && !TasButton(14, 8));
    w->cloneSelection();
    QCOMPARE(w->model()->rowCount(), 61 + 4);
    w->insertBlankAtSelection(2);
    QCOMPARE(w->model()->rowCount(), 61 + 6);

    // Markers: the list, carried down by the inserts above them.
    w->setMarker(30, "door");
    QCOMPARE(w->markerList()->count(), 1);
    w->insertBlankAtSelection(1);
    QCOMPARE(tas_editor.markers[0].frame, 31u);
    QVERIFY(w->markerList()->item(0)->text().contains("31"));
    QVERIFY(w->markerList()->item(0)->text().contains("door"));

    // Seek by typing, then run to a frame past the zone.
    QVERIFY(w->seekTyped(" 8 "));
    QCOMPARE(movie_frame_counter, 8u);
    QVERIFY(!w->seekTyped("eight"));
    QVERIFY(w->statusLabel()->text().contains("not a frame number"));
    QVERIFY(w->runTo(50));
    QCOMPARE(movie_frame_counter, 50u);
    QCOMPARE(tas_editor.saved_zone_end, 51u);

    // Lag frames: red frame numbers with a tip.
    int lag_row = -1;
    for (uint32_t r = 0; r < 50 && lag_row < 0; r++)
      if (TasLag(r) == 1) lag_row = int(r);
    if (lag_row >= 0) {
      QCOMPARE(w->model()->data(w->model()->index(lag_row, 1), Qt::ForegroundRole).value<QColor>(),
               QColor(208, 0, 0));
      QVERIFY(
          w->model()->data(w->model()->index(lag_row, 1), Qt::ToolTipRole).toString().contains("Lag frame"));
    }
    QVERIFY(w->statusLabel()->text().contains("Lag frames"));

    // Branches: a picture in the list, compare, load.
    w->saveBranch("first");
    QCOMPARE(w->branchList()->count(), 1);
    QVERIFY(!w->branchList()->item(0)->icon().isNull());
    QCOMPARE(w->compareBranch(0), QString("first and the current inputs are the same"));
    w->toggleCell(40, 3);
    QCOMPARE(w->compareBranch(0), QString("first and the current inputs differ from frame 40"));
    w->loadBranch(0);
    QVERIFY(!TasButton(40, 1));
    QCOMPARE(movie_frame_counter, 50u);

    // The recording mode and pad.
    auto* mode = w->findChild<QComboBox*>("Recording");
    auto* pad = w->findChild<QComboBox*>("Pad");
    QVERIFY(mode && pad);
    QCOMPARE(mode->count(), 4);
    mode->setCurrentIndex(1);
    pad->setCurrentIndex(2);
    QCOMPARE(tas_editor.record_mode, TasRecordMode::Overwrite);
    QCOMPARE(movie_session.tas_record_pads, uint8_t(2));
    w->setRecordMode(0, 0);
    QCOMPARE(movie_session.tas_record_pads, uint8_t(0));

    w->table()->scrollTo(w->model()->index(0, 0), QAbstractItemView::PositionAtTop);
    QTest::qWait(50);
    w->grab().save(QString(ZORVEN_TEST_TMP) + "/tas_editor_piano_roll.png");
    auto* tabs = w->findChild<QTabWidget*>();
    QVERIFY(tabs);
    tabs->setCurrentIndex(2);
    QTest::qWait(20);
    w->grab().save(QString(ZORVEN_TEST_TMP) + "/tas_editor_branches.png");
    tabs->setCurrentIndex(1);
    QTest::qWait(20);
    w->grab().save(QString(ZORVEN_TEST_TMP) + "/tas_editor_history.png");
    bool asked = false;
    answerSaveQuestion(QMessageBox::Discard, &asked);
    w->close();
    QCoreApplication::processEvents();
    QVERIFY(asked);
    QVERIFY(!TasEditorWindow::Current());
  }

  // Work kept in the autosave side file by a session that ended without
  // saving is offered when the editor opens; Yes brings it back.
  void recoveryIsOfferedOnOpening() {
    TasEditorWindow* w = TasEditorWindow::Open(host_app->window);
    QVERIFY(w);
    runFrames(12);
    TasToggleButton(5, 3);
    TasSetMarker(7, "kept");
    std::string side = TasAutosavePath();
    std::string error;
    tas_editor.autosave_minutes = 1;
    QVERIFY(TasAutosaveTick(1.0e6, &error));  // long after the window began the interval
    QVERIFY(QFile::exists(QString::fromStdString(side)));
    // The program ends: the side file stays.
    host_app->quit_requested = true;
    w->close();
    host_app->quit_requested = false;
    QCoreApplication::processEvents();
    QVERIFY(QFile::exists(QString::fromStdString(side)));

    bool asked = false;
    QTimer::singleShot(50, [&asked] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || box->objectName() != "Recover") return;
      asked = box->text().contains("Recover it?");
      box->button(QMessageBox::Yes)->click();
    });
    w = TasEditorWindow::Open(host_app->window);
    QVERIFY(w);
    QVERIFY(asked);
    QCOMPARE(movie_session.data.records.size(), size_t(13));
    QVERIFY(TasButton(5, 3));
    QCOMPARE(w->markerList()->count(), 1);
    // Discarding the recovered work removes the side file.
    answerSaveQuestion(QMessageBox::Discard, &asked);
    w->close();
    QCoreApplication::processEvents();
    QVERIFY(asked);
    QVERIFY(!QFile::exists(QString::fromStdString(side)));
    tas_editor.autosave_minutes = 5;
  }

  void cleanupTestCase() {
    HostShutdown();
  }
};

QTEST_MAIN(TasEditorWindowTest)
#include "tas_editor_window_test.moc"
