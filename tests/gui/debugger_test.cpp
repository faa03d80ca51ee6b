// The debugging windows in the desktop program on the demo cartridge: the
// debugger opens from the Tools menu, a breakpoint added through its dialog
// holds the CPU (the windows stay alive meanwhile), Step Into moves one
// instruction on, Run resumes; the trace and code/data loggers log the
// running game and survive loading another. With ZORVEN_SCREENSHOTS set to
// a folder, each window is saved there as a picture.
#include "tools/debugger.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include "core/cpu.h"
#include "core/emu.h"
#include "host/commands.h"
#include "host/debug_tools.h"
#include "host/debug_windows.h"
#include "host/host_app.h"
#include "host/keys.h"
#include "host/main_window.h"
#include "host/settings.h"
#include "tests/gui/gui_start.h"
#include "tools/cdl.h"
#include "tools/trace.h"

// Drives the debugger, breakpoint, trace, code/data, assembler and patcher windows through real
// clicks and menu actions, then checks both the widgets and the tool state behind them (dbg,
// trace, cdl, host_settings). Qt Test runs the slots in declared order on one started program, so
// the breakpoints, open windows and log state that one test leaves are what the next one finds.
// Modal dialogs and a held CPU block the calling line, so whatever answers them is queued on a
// timer beforehand.
class DebuggerWindowTest : public QObject {
  Q_OBJECT

 private:
  QString home_;
  MainWindow* window() { return host_app->window; }
  // Menu texts carry mnemonic marks, so "&Debugger..." is matched as "Debugger...". Returns null
  // when no entry fits.
  QAction* toolAction(const QString& text) {
    for (QAction* a : window()->toolsMenu()->actions())
      if (a->text().remove('&') == text) return a;
    return nullptr;
  }
  // A frame in which a breakpoint hits does not return until the CPU is let go, so with a
  // breakpoint set a timer has to be waiting to answer it.
  void runFrames(int n) {
    for (int i = 0; i < n; i++) HostRunFrame(false);
  }
  // Does nothing unless the folder variable is set. Pending events are handled first so that the
  // picture shows the current contents.
  void screenshot(QWidget* w, const char* name) {
    QByteArray dir = qgetenv("ZORVEN_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QApplication::processEvents();
    w->grab().save(QString(dir) + "/" + name + ".png");
  }

 private slots:
  // A failure here makes Qt Test skip the remaining tests, so they can take a running demo for
  // granted.
  void initTestCase() {
    QVERIFY(GuiStartOnDemo("gui_debugger_home", &home_));
    runFrames(5);
  }

  void breakpointHitsAndSteps() {
    QAction* open = toolAction("Debugger...");
    QVERIFY(open);
    open->trigger();
    auto* debugger = static_cast<DebuggerWindow*>(DebugToolsDebugger());
    QVERIFY(debugger && debugger->isVisible());

    // The NMI handler runs every frame; its address comes from the vector name.
    uint16_t nmi = uint16_t(DbgParseAddress(0, "NMI"));
    // Queued before the click because the click does not return while the modal dialog is open;
    // the timer fires inside the dialog's own event loop. The address is typed as bare hex digits,
    // so 0x8082 becomes "8082".
    QTimer::singleShot(0, [nmi] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      auto* b = static_cast<BreakpointDialog*>(dialog);
      b->start_->setText(QString::number(nmi, 16));
      b->execute_->setChecked(true);
      b->name_->setText("nmi");
      b->accept();
    });
    QTest::mouseClick(debugger->findChild<QPushButton*>("Add..."), Qt::LeftButton);
    QCOMPARE(dbg.breakpoint_count, 1);
    // toUpper covers only the padded address, so 0x8a1 gives "$08A1" while the name stays "nmi".
    QCOMPARE(debugger->breakpointList()->item(0)->text(),
             "$" + QString("%1").arg(nmi, 4, 16, QChar('0')).toUpper() + ": EC--X- : nmi");

    // The break holds the CPU inside the frame; the held loop answers the
    // buttons: first Step Into, then Run (with the entry removed).
    std::vector<uint16_t> seen;
    // Fires while HostRunFrame below is holding the CPU. The locals captured by reference are
    // still alive then, as this function is waiting in that call.
    QTimer::singleShot(50, [&] {
      seen.push_back(cpu.pc);
      screenshot(debugger, "debugger");
      QVERIFY(EmuIsPaused());
      QVERIFY(debugger->pane()->toPlainText().contains(QString(">00:%1:").arg(nmi, 4, 16, QChar('0')).toUpper()));
      QTest::mouseClick(debugger->button("Step Into"), Qt::LeftButton);
      // The step causes a second hold, which needs its own timer to answer it.
      QTimer::singleShot(50, [&] {
        seen.push_back(cpu.pc);
        // Deleted before Run: otherwise the next NMI would stop the CPU again with no timer left
        // to release it. The direct call bypasses the window, hence the refresh.
        DbgDeleteBreakpoint(0);
        debugger->refreshBreakpoints();
        QTest::mouseClick(debugger->button("Run"), Qt::LeftButton);
      });
    });
    // Counted from the present total: one break for the breakpoint, one for the step. Both can
    // fall within a single HostRunFrame call; the limit of 40 frames ends the loop if no break
    // comes.
    uint32_t breaks = dbg.breaks;
    for (int i = 0; i < 40 && dbg.breaks < breaks + 2; i++) HostRunFrame(false);
    QCOMPARE(dbg.breaks, breaks + 2);
    QCOMPARE(int(seen.size()), 2);
    // The break comes before the instruction at the address runs, so pc still equals nmi.
    QCOMPARE(seen[0], nmi);
    QVERIFY(seen[1] != nmi);
    QVERIFY(!EmuIsPaused());
    runFrames(2);
    QCOMPARE(debugger->breakpointList()->count(), 0);
  }

  // accept() is called directly, without a modal loop, so no timer is needed. The count of 0
  // relies on the previous test having deleted its breakpoint. The message is looked for in the
  // log because the shared start keeps errors out of boxes.
  void breakpointDialogRefusesABadCondition() {
    auto* debugger = static_cast<DebuggerWindow*>(DebugToolsDebugger());
    BreakpointDialog dialog(debugger, -1);
    dialog.start_->setText("0300");
    dialog.write_->setChecked(true);
    dialog.condition_->setText("A = #1");
    dialog.accept();
    QCOMPARE(dbg.breakpoint_count, 0);
    QVERIFY(dialog.result() != QDialog::Accepted);
    QVERIFY(QString::fromStdString(host_app->log.Text()).contains("Invalid breakpoint condition"));
  }

  void traceAndCodeDataLoggersLogTheGame() {
    toolAction("Trace Logger...")->trigger();
    auto* tracer = static_cast<TraceLoggerWindow*>(DebugToolsTraceLogger());
    QVERIFY(tracer && tracer->isVisible());
    tracer->auto_update_->setChecked(true);
    QTest::mouseClick(tracer->startButton(), Qt::LeftButton);
    QVERIFY(trace.logging);
    QCOMPARE(tracer->startButton()->text(), QString("Stop Logging"));
    runFrames(3);
    tracer->refresh();
    QVERIFY(tracer->pane()->toPlainText().startsWith("$"));
    screenshot(tracer, "trace_logger");

    toolAction("Code/Data Logger...")->trigger();
    auto* logger = static_cast<CdlWindow*>(DebugToolsCodeDataLogger());
    QVERIFY(logger && logger->isVisible());
    QTest::mouseClick(logger->startButton(), Qt::LeftButton);
    QVERIFY(cdl.logging);
    runFrames(3);
    logger->refresh();
    QVERIFY(cdl.code_count > 0);
    QVERIFY(logger->code_->text().startsWith("0x"));
    screenshot(logger, "code_data_logger");

    // Another game: the windows stay, the log is made anew for it.
    QVERIFY(HostOpenGame(""));
    runFrames(2);
    logger->refresh();
    QVERIFY(CdlMatchesGame());
    QVERIFY(logger->isVisible() && tracer->isVisible());
    // The same button starts and stops, so this second click ends the logging.
    QTest::mouseClick(tracer->startButton(), Qt::LeftButton);
    QVERIFY(!trace.logging);
    // Closing keeps the position for the configuration file.
    tracer->move(40, 50);
    tracer->close();
    // Compared with the window's own position rather than 40 and 50, since a window manager may
    // place it elsewhere.
    QCOMPARE(host_settings.window_positions[PosTracer].x, tracer->x());
    QCOMPARE(host_settings.window_positions[PosTracer].y, tracer->y());
  }

  // The hint names the bound pause key, the status says which lines are
  // shown, and "Stop Logging" keeps the lines (they can still be scrolled).
  void traceWindowKeepsItsLinesAndNamesThePauseKey() {
    toolAction("Trace Logger...")->trigger();
    auto* tracer = static_cast<TraceLoggerWindow*>(DebugToolsTraceLogger());
    QVERIFY(tracer && tracer->isVisible());
    // Kept so that the binding can be put back once the hint has been read.
    uint32_t pause_key = host_settings.command_mapping[CmdPause];
    host_settings.command_mapping[CmdPause] = MapCtrl | uint32_t(KeyP);
    tracer->auto_update_->setChecked(false);
    tracer->capacity_->setCurrentText("100");
    QTest::mouseClick(tracer->startButton(), Qt::LeftButton);
    QVERIFY(trace.logging);
    QVERIFY2(tracer->pane()->toPlainText().contains("Press Ctrl + P to pause the game"),
             qPrintable(tracer->pane()->toPlainText()));
    QVERIFY(!tracer->pane()->toPlainText().contains("F2"));
    host_settings.command_mapping[CmdPause] = pause_key;
    runFrames(2);
    QStringList last;
    // Copied while logging is still on, to prove that stopping leaves the lines alone.
    for (int i = 0; i < trace.ring_count; i++) last << QString::fromStdString(TraceRingLine(i));
    QCOMPARE(last.size(), 100);
    QTest::mouseClick(tracer->startButton(), Qt::LeftButton);
    QVERIFY(!trace.logging);
    QStringList shown = tracer->pane()->toPlainText().split('\n', Qt::SkipEmptyParts);
    // 100 - 21 = 79, so indexes 79 to 99 are shown, which the status counts from one as 80 to 100.
    QCOMPARE(shown, last.mid(79));  // the last page of 21 lines
    QString status;
    for (QLabel* l : tracer->findChildren<QLabel*>())
      if (l->text().startsWith("Lines")) status = l->text();
    QCOMPARE(status, QString("Lines 80 to 100 of the 100 held"));
    QScrollBar* scroll = tracer->findChild<QScrollBar*>();
    scroll->setValue(0);
    shown = tracer->pane()->toPlainText().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(shown, last.mid(0, 21));
    tracer->close();
  }

  void assemblerAndPatcherDialogs() {
    auto* debugger = static_cast<DebuggerWindow*>(DebugToolsDebugger());
    InlineAssemblerDialog assembler(debugger, 0x8000);
    assembler.input_->setText("LDA #$10");
    assembler.enter();
    // The 6502 has no zero page,Y form of LDA, so this line is refused and the patch count stays
    // at 1.
    assembler.input_->setText("LDA $10,Y");
    assembler.enter();
    QCOMPARE(assembler.windowTitle(), QString("Inline Assembler  *Syntax Error*"));
    QCOMPARE(assembler.patches_->count(), 1);
    assembler.show();
    screenshot(&assembler, "inline_assembler");
    RomPatcherDialog patcher(debugger);
    patcher.offset_->setText("8000");
    patcher.show();
    QTest::mouseClick(patcher.findChildren<QPushButton*>().first(), Qt::LeftButton);
    QVERIFY(patcher.caption_->text().startsWith("Current Data at NES ROM Address: 8000"));
    screenshot(&patcher, "rom_patcher");
  }

  // The code/data logger was started but never stopped by a test, so shutdown itself has to close
  // it.
  void cleanupTestCase() {
    HostShutdown();
    QCOMPARE(dbg.breakpoint_count, 0);
    QVERIFY(!trace.logging);
    QVERIFY(!CdlIsOpen());
  }
};

QTEST_MAIN(DebuggerWindowTest)
#include "debugger_test.moc"
