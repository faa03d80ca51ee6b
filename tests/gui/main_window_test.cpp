// The desktop program on the off-screen platform: start-up with a
// configuration of its own, the demo cartridge running, the picture read
// back, states saved and loaded through the menu, hot keys from key events,
// the message log, the exit rules and the configuration written at the end.
#include "host/main_window.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QtEndian>
#include <SDL.h>
#include <csignal>
#include <cstdio>
#include <functional>
#include "core/boards/fds.h"
#include "core/boards/vs.h"
#include "core/emu.h"
#include "core/exact/exact.h"
#include "core/files/names.h"
#include "core/input/devices.h"
#include "core/input/input.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/sound/wavlog.h"
#include "core/state/movie.h"
#include "core/state/state.h"
#include "host/archive.h"
#include "host/cheat_window.h"
#include "host/device_input.h"
#include "host/dialogs.h"
#include "host/fixed_font.h"
#include "host/host_app.h"
#include "host/keys.h"
#include "host/lua_window.h"
#include "host/movie_dialogs.h"
#include "host/screen_widget.h"
#include "host/sound_output.h"
#include "host/tool_windows.h"
#include "host/video_dialog.h"
#include "tests/gui/gui_start.h"

// Answers the next file dialog with path (an empty path cancels it).
static void answerFileDialog(const QString& path) {
  // The file dialog blocks the call that opens it, so this timer has to be started first and fires
  // inside the dialog's own event loop. While no file dialog is up, the function calls itself and
  // tries again 50 ms later.
  QTimer::singleShot(50, [path] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return answerFileDialog(path);
    if (path.isEmpty()) return dialog->reject();
    // Without this option an existing file would bring up a second question that nobody answers.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setDirectory(QFileInfo(path).absolutePath());
    dialog->selectFile(QFileInfo(path).fileName());
    // The name is also put straight into Qt's own name field, so a file that does not exist yet
    // can be chosen for saving.
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(QFileInfo(path).fileName());
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
  });
}

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QString home_;

  MainWindow* window() { return host_app->window; }
  void runFrames(int n) {
    for (int i = 0; i < n; i++) HostRunFrame(false);
  }
  // After a box or a test that showed the window: the keys go to the main
  // window again.
  void activateMainWindow() {
    if (!window()->isVisible()) window()->show();
    window()->activateWindow();
    QTRY_VERIFY(!host_app->window_inactive);
  }
  void trigger(int command) {
    QAction* a = window()->commandAction(command);
    QVERIFY2(a, qPrintable(QString("no menu item for command %1").arg(command)));
    a->trigger();
  }

 private slots:
  void initTestCase() {
    // A configuration the command line overrides for this run ("eoptions"
    // includes "no 8-sprite limit").
    QVERIFY(GuiStartFresh("gui_home", &home_, {{"test.cfg", "\"eoptions\" 16393\nsoundbuftime 40\n"}},
                          {"-cfg", "test.cfg", "-no8lim", "0"}));
    // The stored value has the bit set and the command line clears it, so a 0 here can only come
    // from the override. The buffer time below has no override and must come from the file.
    QCOMPARE(host_settings.eoptions & EoNoSpriteLimit, 0u);
    QCOMPARE(host_settings.sound_buffer_time, 40);
    // An empty name opens the built-in demo cartridge, which most of the following slots run.
    QVERIFY(HostOpenGame(""));
    QVERIFY(game_info != nullptr);
  }

  // Each tool window has one row of the table, and the Tools menu lists the
  // rows in their order.
  void toolWindowTable() {
    QCOMPARE(kToolWindowCount, int(ToolWindow::kCount));
    for (int t = 0; t < int(ToolWindow::kCount); t++) {
      int rows = 0;
      for (int i = 0; i < kToolWindowCount; i++) rows += kToolWindows[i].tool == ToolWindow(t);
      QCOMPARE(rows, 1);
      QCOMPARE(int(ToolWindowAt(ToolWindow(t)).tool), t);
    }
    QStringList menu;
    for (QAction* a : window()->toolsMenu()->actions()) menu << a->text();
    int last = -1;
    for (int i = 0; i < kToolWindowCount; i++) {
      int at = int(menu.indexOf(kToolWindows[i].menu_text));
      QVERIFY2(at > last, kToolWindows[i].menu_text);
      last = at;
    }
  }

  void picture() {
    // Gives the demo time to draw something before the colours are counted.
    runFrames(90);
    const QImage& image = window()->screen()->image();
    // Lines 8-231 of 256 columns by default.
    QCOMPARE(image.width(), 256);
    QCOMPARE(image.height(), 224);
    QSet<QRgb> colours;
    // Every fourth pixel in both directions is enough to tell a drawn screen from a blank one.
    for (int y = 0; y < image.height(); y += 4)
      for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y) & 0xFFFFFF);
    QVERIFY2(colours.size() >= 3, "the demo shows more than a blank screen");
    // Each shown pixel is XBuf's index through the palette.
    for (int y : {0, 50, 200})
      for (int x : {0, 100, 255})
        QCOMPARE(image.pixel(x, y) & 0xFFFFFF, host_app->lut[XBuf[(y + 8) * 256 + x]] & 0xFFFFFF);
    // The widget draws it.
    QImage drawn = window()->screen()->grab().toImage();
    QVERIFY(!drawn.isNull());
  }

  // Tool windows opened for the first time: beside the main window, one a
  // step from the other, on its screen, never over its menus.
  void toolWindowsOpenBesideTheMainWindow() {
    const QRect was = window()->geometry();
    window()->show();
    window()->move(0, 0);
    window()->resize(300, 280);
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QApplication::processEvents();
    const QRect room = window()->QWidget::screen()->availableGeometry();
    const QRect menus(window()->menuBar()->mapToGlobal(QPoint(0, 0)), window()->menuBar()->size());
    QList<QWidget*> tools;
    // Each opening shows one new window.
    auto open = [&](const std::function<void()>& how) {
      QSet<QWidget*> before;
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible()) before.insert(t);
      how();
      QApplication::processEvents();
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible() && !before.contains(t) && !qobject_cast<QMenu*>(t)) tools << t;
    };
    open([this] { window()->showMessageLog(); });
    open([] { HostLuaShowConsole(); });
    for (int tool : {3, 7, 4, 1})  // PPU viewer, RAM filter, trace logger, debugger
      open([tool] { command_hooks.open_tool(tool); });
    open([] { CheatWindowOpen(); });
    QCOMPARE(tools.size(), 7);
    QSet<QPair<int, int>> places;
    for (QWidget* t : tools) {
      const QRect r = t->frameGeometry();
      QVERIFY2(room.contains(r.topLeft()), qPrintable(t->windowTitle()));
      QVERIFY2(!r.intersects(menus), qPrintable(t->windowTitle()));
      places.insert({r.x(), r.y()});
    }
    QCOMPARE(places.size(), tools.size());
    // Those that fit beside the main window stay off it.
    const QRect main = window()->frameGeometry();
    for (QWidget* t : tools)
      if (t->frameGeometry().width() <= room.right() - main.right() - 8)
        QVERIFY2(!t->frameGeometry().intersects(main), qPrintable(t->windowTitle()));
    QByteArray dir = qgetenv("ZORVEN_GUI_SCREENSHOT_DIR");  // for looking at, when asked
    if (!dir.isEmpty()) {
      QTest::qWait(300);
      window()->QWidget::screen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/tool-places.png");
    }
    for (QWidget* t : tools) t->close();
    window()->setGeometry(was);
    activateMainWindow();
  }

  void saveAndLoadStateThroughTheMenu() {
    runFrames(10);
    trigger(CmdSaveState);
    QVERIFY(QFile::exists(QString::fromStdString(StateSlotFileName(state_slots.current))));
    VideoClearMessage();   // "State 1 saved." is drawn into the picture
    runFrames(1);
    QImage after_save = window()->screen()->image().copy();
    runFrames(40);
    QVERIFY(window()->screen()->image() != after_save);
    trigger(CmdLoadState);
    QVERIFY(!state_flags.load_failed);
    VideoClearMessage();
    runFrames(1);
    QCOMPARE(window()->screen()->image(), after_save);
  }

  void menusComeFromTheCommandTable() {
    // Every emulator command in a menu carries its id, its table name and its
    // bound key; triggering it runs the command's handler.
    int found = 0;
    for (int c = 0; c < kCommandTotal; c++) {
      QAction* a = window()->commandAction(c);
      if (!a) continue;
      found++;
      QCOMPARE(a->data().toInt(), c);
      QString want = command_table[c].name;
      std::string key = CommandMappingText(host_settings.command_mapping[c]);
      if (!key.empty()) want += "\t" + QString::fromStdString(key);
      QCOMPARE(a->text(), want);
    }
    QVERIFY2(found > 60, qPrintable(QString::number(found)));
    QCOMPARE(window()->commandAction(CmdReset)->text(), QString("Reset\tCtrl + R"));
    QCOMPARE(window()->commandAction(CmdSaveSlot0 + 3), nullptr);   // keys only
    // The current slot is ticked, also after a hot key changed it.
    trigger(CmdSlot0 + 4);
    QCOMPARE(state_slots.current, 4);
    StateSelectSlot(7, false);
    window()->syncMenus();
    QVERIFY(window()->commandAction(CmdSlot0 + 7)->isChecked());
    QVERIFY(!window()->commandAction(CmdSlot0 + 4)->isChecked());
    StateSelectSlot(1, false);
    // A key bound in the hot-key dialog shows in the menu.
    uint32_t saved = host_settings.command_mapping[CmdPower];
    host_settings.command_mapping[CmdPower] = MapShift | uint32_t(KeyP);
    window()->syncMenus();
    QCOMPARE(window()->commandAction(CmdPower)->text(), QString("Power\tShift + P"));
    host_settings.command_mapping[CmdPower] = saved;
    window()->syncMenus();
    // Pause from the menu, ticked while paused; Frame Advance steps once.
    trigger(CmdPause);
    window()->syncMenus();
    QVERIFY(EmuIsPaused());
    QVERIFY(window()->commandAction(CmdPause)->isChecked());
    int frame = MovieCurrentFrame();
    trigger(CmdFrameAdvance);
    runFrames(3);
    QCOMPARE(MovieCurrentFrame(), frame + 1);
    QVERIFY(EmuIsPaused());
    trigger(CmdPause);
    QVERIFY(!EmuIsPaused());
    // The window size in use is ticked.
    trigger(WinWindowSize1 + 1);
    QVERIFY(window()->commandAction(WinWindowSize1 + 1)->isChecked());
    QVERIFY(!window()->commandAction(WinWindowSize1)->isChecked());
    QCOMPARE(window()->screen()->size(), QSize(512, 448));
    trigger(WinWindowSize1);
    QCOMPARE(window()->screen()->size(), QSize(256, 224));
  }

  // Each menu's items have different access keys, so that a key picks one.
  void menuAccessKeysAreUnique() {
    auto key = [](QString text) -> QChar {
      text = text.section('\t', 0, 0);
      for (int i = 0; i + 1 < text.size(); i++) {
        if (text[i] != '&') continue;
        if (text[i + 1] != '&') return text[i + 1].toUpper();
        i++;
      }
      return QChar();
    };
    QList<QWidget*> menus = {window()->menuBar()};
    for (QMenu* m : window()->findChildren<QMenu*>()) menus << m;
    QStringList clashes;
    for (QWidget* menu : menus) {
      QHash<QChar, QString> seen;
      for (QAction* a : menu->actions()) {
        QChar k = key(a->text());
        if (k.isNull()) continue;
        if (seen.contains(k)) clashes << QString("%1 / %2").arg(seen[k], a->text());
        seen[k] = a->text();
      }
    }
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join("; ")));
  }

  // The Open dialog's file list shows its columns' texts whole.
  void openDialogColumnsShowTheirTexts() {
    QStringList problems = {"no dialog"};
    QTimer::singleShot(50, [&problems] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* files = dialog->findChild<QTreeView*>("treeView");
      problems = QStringList{"no file list"};
      if (files) {
        dialog->setViewMode(QFileDialog::Detail);
        QTRY_VERIFY(files->model()->rowCount(files->rootIndex()) > 0);
        QApplication::processEvents();
        problems.clear();
        QFontMetrics metrics(files->font());
        // The room an item's text takes: the text and the style's margins.
        int margins = 2 * (files->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, files) + 1);
        for (int c = 1; c < files->header()->count(); c++) {
          if (files->header()->sectionSize(c) < files->header()->sectionSizeHint(c))
            problems << "title " + QString::number(c);
          for (int r = 0; r < files->model()->rowCount(files->rootIndex()); r++) {
            QString text = files->model()->index(r, c, files->rootIndex()).data().toString();
            if (files->header()->sectionSize(c) < metrics.horizontalAdvance(text) + margins) problems << text;
          }
        }
      }
      dialog->reject();
    });
    window()->openGameDialog();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ")));
    activateMainWindow();
  }

  void aboutNamesTheGuide() {
    QString text;
    QTimer::singleShot(50, [&text] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        text = box->text();
        box->accept();
      }
    });
    trigger(WinAbout);
    QVERIFY2(text.contains("docs/desktop.md"), qPrintable(text));
    activateMainWindow();
  }

  void autofireMenusSetThePattern() {
    trigger(WinAutofirePattern0 + 10);   // "3 on, 2 off"
    QCOMPARE(window()->commandAction(WinAutofirePattern0 + 10)->text(), QString("3 on, 2 off"));
    QCOMPARE(emu_autofire.on, 3);
    QCOMPARE(emu_autofire.off, 2);
    // The length is on plus off, 3 + 2, so the offsets that make sense run from 0 to 4.
    QCOMPARE(emu_autofire.length, 5);
    trigger(WinAutofireOffset0 + 4);
    QCOMPARE(emu_autofire.offset, 4);
    // The menu changes the running pattern. The settings take it over when they are gathered.
    HostGatherSettings();
    QCOMPARE(host_settings.autofire_on, 3);
    QCOMPARE(host_settings.autofire_offset, 4);
    QVERIFY(window()->commandAction(WinAutofireOffset0 + 4)->isChecked());
    // Back to the first pattern and offset, so that later slots see the usual autofire.
    trigger(WinAutofirePattern0);
    trigger(WinAutofireOffset0);
    QCOMPARE(emu_autofire.length, 2);
  }

  void portsDialogListsTheCoresDevicesAndFallsBack() {
    PortsDialog dialog(window());
    QCOMPARE(dialog.port(0)->count(), int(InputPortTypeCount));
    QCOMPARE(dialog.port(2)->count(), int(InputFcTypeCount));
    for (int t = 0; t < InputPortTypeCount; t++) QCOMPARE(dialog.port(1)->itemText(t), QString(InputPortTypeName(t)));
    QCOMPARE(dialog.port(0)->currentData().toInt(), int(InputGamepad));
    // A device the core cannot build: the gamepad stands in, with a word.
    const auto core_factory = input_hooks.port_device_factory;
    input_hooks.port_device_factory = nullptr;
    dialog.port(1)->setCurrentIndex(dialog.port(1)->findData(int(InputZapper)));
    dialog.port(2)->setCurrentIndex(dialog.port(2)->findData(int(InputFcFourPlayer)));
    dialog.apply();
    QCOMPARE(host_settings.input_type[1], int(InputZapper));
    QCOMPARE(input_state.ports[1].type, int(InputGamepad));
    QCOMPARE(input_state.expansion.type, int(InputFcFourPlayer));  // built into the core
    QVERIFY(QString::fromStdString(host_app->log.Text())
                .contains("Port 2: the Zapper is not available yet; a Gamepad is attached instead."));
    // A device the core does build is used as it is.
    static const InputDriver fake{};
    input_hooks.port_device_factory = [](int, int) -> const InputDriver* { return &fake; };
    HostSetPorts();
    QCOMPARE(input_state.ports[1].type, int(InputZapper));
    QCOMPARE(input_state.ports[1].driver, &fake);
    input_hooks.port_device_factory = core_factory;
    // The game's wishes replace the configured devices.
    host_settings.input_type[1] = InputNone;
    host_settings.input_type[2] = InputFcNone;
    game_info->input[1] = InputGamepad;
    HostSetPorts();
    QCOMPARE(input_state.ports[1].type, int(InputGamepad));
    game_info->input[1] = -1;
    host_settings.input_type[1] = InputGamepad;
    HostSetPorts();
    QCOMPARE(input_state.expansion.type, int(InputFcNone));
  }

  void hotKeysFromKeyEvents() {
    QVERIFY(!EmuIsPaused());
    QTest::keyPress(window()->screen(), Qt::Key_Pause);
    HostUpdateInput();
    QVERIFY(EmuIsPaused());
    HostUpdateInput();   // held: no second press
    QVERIFY(EmuIsPaused());
    QTest::keyRelease(window()->screen(), Qt::Key_Pause);
    HostUpdateInput();
    QTest::keyPress(window()->screen(), Qt::Key_Pause);
    HostUpdateInput();
    QVERIFY(!EmuIsPaused());
    QTest::keyRelease(window()->screen(), Qt::Key_Pause);
    HostUpdateInput();
    // "=" is Speed Up.
    QTest::keyPress(window()->screen(), Qt::Key_Equal);
    HostUpdateInput();
    QTest::keyRelease(window()->screen(), Qt::Key_Equal);
    HostUpdateInput();
    QCOMPARE(host_app->throttle.speed, 384);
    QCOMPARE(QString(video_state.message_text), QString("emulation speed 150%"));
    HostSetSpeed(SpeedNormal);
    // The pad: F is A on pad 1.
    QTest::keyPress(window()->screen(), Qt::Key_F);
    HostUpdateInput();
    QCOMPARE(input_state.pads.host_pads & 0xFF, 0x01u);
    QTest::keyRelease(window()->screen(), Qt::Key_F);
    HostUpdateInput();
    QCOMPARE(input_state.pads.host_pads & 0xFF, 0x00u);
  }

  void frameAdvanceFromTheKeyboard() {
    // Pressed while the game runs, the key leaves it paused. Letting go does not resume it, so the
    // test unpauses by itself.
    QTest::keyPress(window()->screen(), Qt::Key_Backslash);
    HostUpdateInput();
    runFrames(1);
    QVERIFY(EmuIsPaused());
    QTest::keyRelease(window()->screen(), Qt::Key_Backslash);
    HostUpdateInput();
    QVERIFY(EmuIsPaused());
    EmuTogglePause();
    QVERIFY(!EmuIsPaused());
  }

  // A menu opened from the keyboard takes the keys while Alt is still down:
  // its release lands in the menu, and the hot keys work again the moment
  // the menu closes; the Escape that leaves the menu bar runs no command.
  void hotKeysWorkOnceAKeyboardMenuCloses() {
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QVERIFY(!EmuIsPaused());
    QTest::keyPress(window()->screen(), Qt::Key_Alt);
    HostUpdateInput();
    QTest::keyPress(window()->screen(), Qt::Key_N, Qt::AltModifier);
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) {  // no mnemonic on this platform: open the menu as it would
      QMenu* nes = window()->menuBar()->actions()[1]->menu();
      window()->menuBar()->setActiveAction(nes->menuAction());
      popup = QApplication::activePopupWidget();
    }
    QVERIFY(popup);
    QTest::keyRelease(popup, Qt::Key_N, Qt::AltModifier);
    QTest::keyRelease(popup, Qt::Key_Alt);
    QTest::keyClick(popup, Qt::Key_Escape);
    QTest::keyClick(window()->menuBar(), Qt::Key_Escape);
    for (int i = 0; i < 6; i++) HostUpdateInput();
    QVERIFY(window()->menuBar()->isVisible());
    QTest::keyPress(window()->screen(), Qt::Key_Pause);
    HostUpdateInput();
    QTest::keyRelease(window()->screen(), Qt::Key_Pause);
    HostUpdateInput();
    QVERIFY(EmuIsPaused());
    EmuTogglePause();
    // A lone Alt tap leaves the hot keys working too.
    QTest::keyClick(window()->screen(), Qt::Key_Alt);
    HostUpdateInput();
    QTest::keyPress(window()->screen(), Qt::Key_Pause);
    HostUpdateInput();
    QTest::keyRelease(window()->screen(), Qt::Key_Pause);
    HostUpdateInput();
    QVERIFY(EmuIsPaused());
    EmuTogglePause();
    activateMainWindow();
  }

  void messageLog() {
    // The window is opened long after the demo was loaded, so finding "Loading" in it shows that
    // it starts with the earlier messages. The new line arrives while it is open.
    trigger(WinMessageLog);
    QPlainTextEdit* log = window()->messageLogWindow();
    QVERIFY(log && log->isVisible());
    EmuPrintf("hello from the test\n");
    QVERIFY(log->toPlainText().contains("hello from the test"));
    QVERIFY(log->toPlainText().contains("Loading"));
  }

  void toolWindowsShareOneFixedPitchFont() {
    const QFont& font = HostFixedFont();
    // The same address twice means one shared font object, not two equal ones.
    QCOMPARE(&font, &HostFixedFont());
    QFontMetrics metrics(font);
    // In a fixed-pitch font, narrow and wide letters take the same room.
    QCOMPARE(metrics.horizontalAdvance("iiii"), metrics.horizontalAdvance("WWWW"));
    QCOMPARE(font.pixelSize(), 13);
    QCOMPARE(window()->messageLogWindow()->font(), font);
  }

  void clippingAndScalerChangeThePicture() {
    host_settings.eoptions |= EoClipSides;
    host_settings.win_special = 2;   // Scale2x
    // The changed settings take effect with this call, and the next frame delivers the new image.
    // Clipping leaves 240 columns and the scaler doubles them, giving 480 x 448.
    window()->updatePictureMode();
    runFrames(1);
    QCOMPARE(window()->screen()->image().width(), 480);
    QCOMPARE(window()->screen()->image().height(), 448);
    host_settings.eoptions &= ~EoClipSides;
    host_settings.win_special = 0;
    window()->updatePictureMode();
    runFrames(1);
    QCOMPARE(window()->screen()->image().width(), 256);
  }

  void videoDialogChangesTheRenderedLines() {
    VideoDialog dialog(window());
    dialog.lines[0]->setValue(16);
    dialog.lines[1]->setValue(223);
    // The dialog hands its lines to the emulator on apply(). Both ends count: 223 - 16 + 1 = 208
    // lines.
    dialog.apply();
    QCOMPARE(emu_settings.first_line, 16);
    QCOMPARE(emu_settings.last_line, 223);
    runFrames(1);
    QCOMPARE(window()->screen()->image().height(), 208);
    dialog.lines[0]->setValue(8);
    dialog.lines[1]->setValue(231);
    dialog.apply();
    runFrames(1);
    QCOMPARE(window()->screen()->image().height(), 224);
  }

  void fullScreenModeErrorsFallBackToTheWindow() {
    // Mode 0 takes its size from the custom fields. 200 columns cannot hold the 256 of the
    // picture, so the mode check refuses, its text goes to the log and the window stays as it was.
    host_settings.vga_mode = 0;
    host_settings.vmcx = 200;   // narrower than the picture
    window()->setFullScreen(true);
    QVERIFY(!window()->isPictureFullScreen());
    QVERIFY(QString::fromStdString(host_app->log.Text()).contains("Horizontal resolution is too low."));
    host_settings.vmcx = 320;
    // A table mode that fits, to show that the refusal above did not block full screen for good.
    host_settings.vga_mode = 3;
    window()->setFullScreen(true);
    QVERIFY(window()->isPictureFullScreen());
    QVERIFY(host_input_aids_set());
    window()->setFullScreen(false);
    QVERIFY(!window()->isPictureFullScreen());
  }

  // Full screen and back: the window has the size the user gave it, not
  // the one the window scale would give.
  void leavingFullScreenRestoresTheUsersSize() {
    const QRect was = window()->geometry();
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    window()->showNormal();
    QApplication::processEvents();
    window()->resize(700, 420);
    QTRY_COMPARE(window()->size(), QSize(700, 420));
    QSize before = window()->size();
    host_settings.vga_mode = 3;
    window()->setFullScreen(true);
    QVERIFY(window()->isPictureFullScreen());
    QApplication::processEvents();
    window()->setFullScreen(false);
    QApplication::processEvents();
    QCOMPARE(window()->size(), before);
    window()->setGeometry(was);
    activateMainWindow();
  }

  // Pictures for a person to look at, taken only when asked: they need a real
  // X server and a place to put them, and check nothing the other tests do
  // not, so without the variable this is a deliberate skip, not a gap.
  void screenshotWhenAsked() {
    QByteArray path = qgetenv("ZORVEN_GUI_SCREENSHOT");
    if (path.isEmpty()) QSKIP("set ZORVEN_GUI_SCREENSHOT to a PNG path (under a real X server)");
    window()->resize(512, 448 + 30);
    window()->show();
    bool full = qEnvironmentVariableIsSet("ZORVEN_GUI_SCREENSHOT_FULL");
    if (full) {
      host_settings.vga_mode = 6;   // 640x480 2x,2y
      window()->setFullScreen(true);
    }
    for (int i = 0; i < 120; i++) {
      HostRunFrame(false);
      // The loop is driven by the test, so the window gets its paint events only if they are
      // processed here.
      QApplication::processEvents();
    }
    QTest::qWait(300);
    qInfo() << "OpenGL surface:" << window()->screen()->accelerated();
    QPixmap shot = window()->screen()->screen()->grabWindow(0);
    QVERIFY(shot.save(QString::fromLocal8Bit(path)));
    if (full) window()->setFullScreen(false);
  }

  void windowPositionSurvivesRestarts() {
    // Each run opens at the stored place and stores where it is at the end.
    int saved[2] = {host_settings.window_positions[PosMain].x, host_settings.window_positions[PosMain].y};
    host_settings.window_positions[PosMain].x = 120;
    host_settings.window_positions[PosMain].y = 90;
    for (int run = 0; run < 3; run++) {
      MainWindow w;
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      w.storeGeometry();
      QCOMPARE(host_settings.window_positions[PosMain].x, 120);
      QCOMPARE(host_settings.window_positions[PosMain].y, 90);
    }
    archive_choose_member = ChooseArchiveMember;
    host_settings.window_positions[PosMain].x = saved[0];
    host_settings.window_positions[PosMain].y = saved[1];
  }

  // Under a real X server: pictures of the window, its menus and dialogs,
  // taken only when asked (a skip otherwise, like screenshotWhenAsked).
  void tourScreenshotsWhenAsked() {
    QByteArray dir = qgetenv("ZORVEN_GUI_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("set ZORVEN_GUI_SCREENSHOT_DIR to a folder (under a real X server)");
    // A failed check inside this lambda leaves the lambda only; the tour goes on with the next
    // picture.
    auto shot = [&](const QString& name) {
      QTest::qWait(200);
      QPixmap p = window()->screen()->screen()->grabWindow(0);
      QVERIFY(p.save(QString::fromLocal8Bit(dir) + "/" + name + ".png"));
    };
    window()->show();
    for (int i = 0; i < 60; i++) {
      HostRunFrame(false);
      QApplication::processEvents();
    }
    shot("window");
    for (QAction* top : window()->menuBar()->actions()) {
      QMenu* menu = top->menu();
      if (!menu) continue;
      menu->popup(window()->mapToGlobal(QPoint(0, 0)) + QPoint(window()->menuBar()->actionGeometry(top).x(), 24));
      shot("menu-" + top->text().remove('&'));
      menu->hide();
    }
    // Submenus of Config.
    QMenu* config = window()->menuBar()->actions()[2]->menu();
    for (QAction* sub : config->actions()) {
      if (!sub->menu()) continue;
      config->popup(window()->mapToGlobal(QPoint(90, 24)));
      config->setActiveAction(sub);
      sub->menu()->popup(config->mapToGlobal(config->actionGeometry(sub).topRight()));
      shot("config-" + sub->text().remove('&'));
      sub->menu()->hide();
      config->hide();
    }
    PortsDialog ports(window());
    ports.show();
    shot("ports-dialog");
    ports.hide();
    DipDialog dips(window());
    dips.show();
    shot("dip-dialog");
    dips.hide();
    // openGameDialog() blocks until the dialog closes, so the picture and the closing are arranged
    // before it is called.
    QTimer::singleShot(400, [&] {
      shot("open-dialog");
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    window()->openGameDialog();
  }

  void diskAndVsCommandsReachTheCore() {
    // The demo is neither a disk nor a VS game.
    trigger(CmdFdsEject);
    QCOMPARE(QString(video_state.message_text), QString("Not FDS; can't eject disk."));
    trigger(CmdFdsSide);
    QCOMPARE(QString(video_state.message_text), QString("Not FDS; can't select disk."));
    {
      DipDialog dialog(window());
      QVERIFY(!dialog.box(0)->isEnabled());
    }
    // As a VS game (what a digest match does), the dialog shows and flips the switches.
    GameType type = game_info->type;
    VsApplyGame(VsFindGame("Tetris"));
    QCOMPARE(int(vs_state.dip), 0x20);
    {
      DipDialog dialog(window());
      QVERIFY(dialog.box(5)->isChecked());
      QVERIFY(!dialog.box(0)->isChecked());
      dialog.box(0)->setChecked(true);
      dialog.box(5)->setChecked(false);
      dialog.apply();
      QCOMPARE(int(vs_state.dip), 0x01);
    }
    trigger(CmdDip0 + 3);
    QCOMPARE(int(vs_state.dip), 0x09);
    trigger(CmdInsertCoin);
    QCOMPARE(int(vs_state.coin), 6);
    QVERIFY(window()->commandAction(WinDipSwitches));
    vs_state.coin = 0;
    game_info->type = type;
    // The built-in BIOS is a setting.
    trigger(WinFdsBuiltinBios);
    QCOMPARE(QString(FdsBiosChoice()), QString("builtin"));
    QCOMPARE(QString::fromStdString(host_settings.fds_bios), QString("builtin"));
    trigger(WinFdsBuiltinBios);
    QCOMPARE(QString(FdsBiosChoice()), QString(""));
  }

  void hotkeyDialogFiltersAndCapture() {
    HotkeyDialog dialog(window());
    QCOMPARE(dialog.rowCount(), kHotkeyRows);  // the commands and the two auto-hold keys
    dialog.setFilter(1 + 9);   // "Assigned"
    QCOMPARE(dialog.rowCount(), 44);
    dialog.setFilter(1 + 11);  // "Conflicts"
    QCOMPARE(dialog.rowCount(), 0);
    dialog.mapping()[CmdPower] = dialog.mapping()[CmdPause];
    dialog.refresh();
    QCOMPARE(dialog.rowCount(), 2);
    QCOMPARE(dialog.commandAtRow(0), int(CmdPower));
    dialog.setFilter(1 + 5);   // "AVI"
    QCOMPARE(dialog.rowCount(), 2);

    CaptureDialog capture(window(), "Pause", false);
    capture.show();
    QTest::keyPress(&capture, Qt::Key_Shift);
    QTest::keyPress(&capture, Qt::Key_F2);
    QCOMPARE(capture.result(), int(QDialog::Accepted));
    QCOMPARE(capture.mapping(), MapLeftShift | uint32_t(KeyF1 + 1));
    CaptureDialog alone(window(), "Pause", false);
    alone.show();
    QTest::keyPress(&alone, Qt::Key_Control);
    QTest::keyRelease(&alone, Qt::Key_Control);
    QCOMPARE(alone.mapping(), uint32_t(KeyLeftCtrl));   // a modifier alone is a key
  }

  // The auto-hold keys are set in Map Hotkeys like the commands' keys, take
  // part in the filters and are stored under their own keys.
  void hotkeyDialogSetsTheAutoHoldKeys() {
    HotkeyDialog dialog(window());
    auto row_of = [&](int id) {
      for (int r = 0; r < dialog.rowCount(); r++)
        if (dialog.commandAtRow(r) == id) return r;
      return -1;
    };
    for (int id : {int(kHotkeyAutoHold), int(kHotkeyAutoHoldClear)}) QVERIFY(row_of(id) >= 0);
    auto capture = [&](int id, Qt::Key key, Qt::KeyboardModifiers mods) {
      QTimer::singleShot(50, [key, mods] {
        auto* c = qobject_cast<CaptureDialog*>(QApplication::activeModalWidget());
        if (!c) return;
        if (mods & Qt::ShiftModifier) QTest::keyPress(c, Qt::Key_Shift);
        QTest::keyPress(c, key, mods);
      });
      dialog.editRow(row_of(id));
    };
    capture(kHotkeyAutoHold, Qt::Key_H, Qt::ShiftModifier);    // read without the Shift
    capture(kHotkeyAutoHoldClear, Qt::Key_P, Qt::NoModifier);  // "Load State" has P too
    dialog.setFilter(1 + 11);                                  // "Conflicts"
    QCOMPARE(dialog.rowCount(), 2);
    QVERIFY(row_of(kHotkeyAutoHoldClear) >= 0 && row_of(CmdLoadState) >= 0);
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(host_settings.auto_hold_key, int(KeyH));
    QCOMPARE(host_settings.auto_hold_clear_key, int(KeyP));
    QVERIFY(HostSaveConfig());
    QFile cfg(QString::fromStdString(host_app->config_path));
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    QByteArray text = cfg.readAll();
    QVERIFY(text.contains("\nautoHoldKey " + QByteArray::number(KeyH) + "\n"));
    QVERIFY(text.contains("\nautoHoldClearKey " + QByteArray::number(KeyP) + "\n"));
    host_settings.auto_hold_key = host_settings.auto_hold_clear_key = 0;
  }

  void joysticksComeAndGo() {
    activateMainWindow();  // pads are read while the window is active
    Joysticks& j = host_app->joysticks;
    j.Poll();
    int before = j.count();
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 1);
    QVERIFY2(index >= 0, SDL_GetError());
    j.Poll();
    QCOMPARE(j.count(), before + 1);
    // Bind pad 1's A to button 2 of that device (any identity, first device).
    ButtonBinding saved = host_settings.gamepad[0][0];
    ButtonBinding& a = host_settings.gamepad[0][0];
    memset(&a, 0, sizeof a);
    a.type[0] = BindJoystick;
    a.button[0] = 2;
    a.device[0] = uint8_t(before);
    a.count = 1;
    SDL_Joystick* virt = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); i++)
      if (SDL_JoystickIsVirtual(i)) virt = SDL_JoystickOpen(i);
    QVERIFY(virt != nullptr);
    SDL_JoystickSetVirtualButton(virt, 2, 1);
    HostUpdateInput();
    QCOMPARE(input_state.pads.host_pads & 0x01u, 0x01u);
    SDL_JoystickSetVirtualButton(virt, 2, 0);
    HostUpdateInput();
    QCOMPARE(input_state.pads.host_pads & 0x01u, 0x00u);
    SDL_JoystickClose(virt);
    SDL_JoystickDetachVirtual(index);
    j.Poll();
    QCOMPARE(j.count(), before);
    HostUpdateInput();   // a binding to a missing device is simply not held
    host_settings.gamepad[0][0] = saved;
  }

  void aviRecordsWhatTheCoreShows() {
    QString path = home_ + "/avi/demo.avi";
    int first = 0, last = 239;
    // The recorder needs the lines the core draws for the current video system, so it is asked
    // first.
    int pal = EmuGetVideoSystem(&first, &last);
    QVERIFY(host_app->avi.Start(path.toStdString(), AviOptions{}, first, last, pal != 0, emu_settings.sound_rate));
    QVERIFY(EmuIsActionAllowed(UiAction::StopAvi));
    runFrames(30);
    QCOMPARE(host_app->avi.frames_written(), uint64_t(30));
    // A lower bound, not an exact count: at 44100 Hz a frame holds about 735 samples, so 700
    // leaves some room.
    QVERIFY(host_app->avi.samples_written() > 30 * 700);
    host_app->avi.Stop();
    QVERIFY(!EmuIsActionAllowed(UiAction::StopAvi));
    // Uncompressed frames take 256 * 3 = 768 bytes a line, so 30 of them need more than 5 million
    // bytes.
    QVERIFY(QFileInfo(path).size() > 30 * 224 * 768);
  }

  // "Record AVI...": a name typed without an extension gets ".avi", also in
  // a folder whose name has a dot.
  void aviNameWithoutExtensionGetsOne() {
    QVERIFY(QDir().mkpath(home_ + "/my.videos"));
    answerFileDialog(home_ + "/my.videos/clip");
    QTimer::singleShot(200, [] {  // the compressor: the one offered first
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->accept();
    });
    trigger(CmdRecordAvi);
    QVERIFY(host_app->avi.recording());
    runFrames(2);
    host_app->avi.Stop();
    QVERIFY(QFile::exists(home_ + "/my.videos/clip.avi"));
    QVERIFY(!QFile::exists(home_ + "/my.videos/clip"));
  }

  void wavLogFromTheFileMenu() {
    QAction* record = window()->commandAction(WinRecordWav);
    QAction* stop = window()->commandAction(WinStopWav);
    QVERIFY(record && stop);
    QCOMPARE(record->text(), QString("Record &WAV As..."));
    QCOMPARE(stop->text(), QString("&Stop WAV"));
    int sound = host_settings.sound;
    // Logging needs sound to be on, whatever the configuration says. The old value comes back at
    // the end of the slot.
    host_settings.sound = 1;
    HostApplySettings();
    window()->syncMenus();
    QVERIFY(!stop->isEnabled());
    // A name without an extension gets ".wav"; the sound of every frame goes in.
    QDir().mkpath(home_ + "/wav");
    QString path = home_ + "/wav/demo";
    // Set up before the trigger, because the save dialog opens inside it and blocks.
    answerFileDialog(path);
    record->trigger();
    QVERIFY(WavLogActive());
    window()->syncMenus();
    QVERIFY(stop->isEnabled());
    runFrames(60);
    stop->trigger();
    QVERIFY(!WavLogActive());
    window()->syncMenus();
    QVERIFY(!stop->isEnabled());
    QFile wav(path + ".wav");
    QVERIFY(wav.open(QIODevice::ReadOnly));
    QByteArray bytes = wav.readAll();
    // 44 bytes of header and at least 700 two-byte samples for each of the 60 frames make 84044.
    QVERIFY2(bytes.size() > 44 + 60 * 700 * 2, qPrintable(QString::number(bytes.size())));
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    QCOMPARE(bytes.mid(8, 4), QByteArray("WAVE"));
    // The size of the data is stored little-endian at byte 40. It is known only when the log ends,
    // so a matching value shows that stopping completed the header.
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(bytes.size() - 44));
    // Cancelling the dialog starts nothing.
    answerFileDialog("");
    record->trigger();
    QVERIFY(!WavLogActive());
    // A place that cannot be written: the error names the file and the reason.
    QString blocked = home_ + "/wav/demo.wav/inside.wav";
    answerFileDialog(blocked);
    record->trigger();
    QVERIFY(!WavLogActive());
    QVERIFY(QString::fromStdString(host_app->log.Text()).contains("Error creating WAV file \"" + blocked + "\": Not a directory."));
    // With sound off there is nothing to log: no dialog, the reason given.
    host_settings.sound = 0;
    HostApplySettings();
    // No answer is arranged for a file dialog, since the command has to stop before opening one.
    record->trigger();
    QVERIFY(!WavLogActive());
    QVERIFY(QString::fromStdString(host_app->log.Text()).contains("Sound is off, so there is no sound to log."));
    host_settings.sound = sound;
    HostApplySettings();
  }

  void movieQuestionsAndTheEndOfPlayback() {
    QString first = home_ + "/movies/first.zm2", second = home_ + "/movies/second.zm2";
    QVERIFY(MovieRecordStart(first.toLocal8Bit().constData(), true, ""));
    runFrames(10);
    std::vector<uint8_t> state;
    // This state belongs to the first movie, at frame 10. Recording the second one makes it
    // foreign.
    QVERIFY(StateSaveToMemory(&state, 0));
    QVERIFY(MovieRecordStart(second.toLocal8Bit().constData(), true, ""));
    runFrames(15);
    // A state of another movie: the desktop asks; "Cancel" refuses it.
    host_app->confirm_answer = 0;
    QVERIFY(!StateLoadFromMemory(state.data(), state.size(), STATE_BACKUP));
    host_app->confirm_answer = 1;
    QVERIFY(StateLoadFromMemory(state.data(), state.size(), STATE_BACKUP));
    // The position comes from the state, not from the 15 frames just recorded.
    QCOMPARE(MovieCurrentFrame(), 10);
    host_app->confirm_answer = -1;
    MovieStop();
    // "pauseAfterPlayback" (also "-stopmovie") pauses on the last frame.
    host_settings.pause_after_playback = 1;
    HostApplySettings();
    QVERIFY(MovieLoad(first.toLocal8Bit().constData(), true, false, 0));
    // The first movie is 10 frames long, so this plays it exactly to its end. It still counts as
    // playing while paused there, and goes inactive with the next frame that runs.
    runFrames(10);
    QVERIFY(EmuIsPaused());
    QCOMPARE(MovieGetMode(), MovieMode::Playing);
    EmuSetPauseState(0);
    runFrames(1);
    QCOMPARE(MovieGetMode(), MovieMode::Inactive);
    host_settings.pause_after_playback = 0;
    HostApplySettings();
  }

  void convertZvmFromTheToolsMenu() {
    QVERIFY(window()->commandAction(WinConvertZvm));
    QCOMPARE(window()->commandAction(WinConvertZvm)->text(), QString("Convert ZVM..."));
    // Builds the smallest old movie this test needs: 52 zero bytes with a few fields set, followed
    // by two names.
    auto legacy = [](uint32_t version) {
      QByteArray d(52, 0);
      memcpy(d.data(), "ZVM\x1A", 4);
      d[4] = char(version);
      d[8] = 8;    // from power-on
      d[12] = 3;   // frames
      // The length is given because the text contains zero bytes, at which it would otherwise be
      // cut off.
      d.append("game\0me\0", 8);
      // Must follow the append: it stores the size including the names, 52 + 8 = 60.
      d[28] = char(d.size());
      return d;
    };
    QDir().mkpath(home_ + "/movies");
    QString good = home_ + "/movies/old.zvm", bad = home_ + "/movies/ancient.zvm";
    for (auto [path, version] : {std::pair{good, 2u}, std::pair{bad, 1u}}) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(legacy(version));
    }
    // Both files go in as one batch, and the refusal of one must not undo the other. The summary
    // in the log counts them separately.
    window()->convertLegacyMovies({good, bad});
    QVERIFY(QFile::exists(home_ + "/movies/old.zm2"));
    QString log = QString::fromStdString(host_app->log.Text());
    QVERIFY(log.contains("Failure converting " + bad + "\n\nThis is a 'version 1' movie file. These are not supported yet."));
    QVERIFY(log.contains("Converted 1 movie(s). There were 1 failure(s)."));
    QCOMPARE(QApplication::overrideCursor(), nullptr);   // the wait cursor is gone again
  }

  void refusedAndPalOpens() {
    size_t size = 0;
    // The demo's bytes are written to a real file, because the empty name offers no way to try a
    // file name or the PAL choice.
    const uint8_t* demo = EmuDemoCartridge(&size);
    QString path = home_ + "/plain.nes";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(demo), qint64(size));
    f.close();
    // The open dialog's (or the command line's) choice runs this game as PAL.
    QVERIFY(HostOpenGame(path.toStdString(), 1));
    QCOMPARE(int(pal_active), 1);
    QVERIFY(HostOpenGame(path.toStdString()));
    QCOMPARE(int(pal_active), 0);   // the file name's guess
    // The whole set of options is saved, so that the borrowed game and PAL choice do not reach
    // later slots.
    CommandLineOptions saved = host_app->options;
    host_app->options.game = path.toStdString();
    host_app->options.pal = 1;
    HostOpenCommandLineGame();
    QCOMPARE(int(pal_active), 1);
    host_app->options = saved;
    QVERIFY(HostOpenGame(path.toStdString(), 0));
    // A refused file: no game, the user told why, no stale picture, no title.
    QString junk = home_ + "/junk.nes";
    QFile j(junk);
    QVERIFY(j.open(QIODevice::WriteOnly));
    j.write(QByteArray(500, 'x'));
    j.close();
    // Puts a real picture on the screen first; otherwise the black pixel below would prove
    // nothing.
    runFrames(2);
    QVERIFY(!HostOpenGame(junk.toStdString()));
    QVERIFY(game_info == nullptr);
    QVERIFY(QString::fromStdString(host_app->log.Text())
                .contains("An error occurred while loading the file.\n\n" + junk + ": it is not an iNES"));
    QCOMPARE(window()->windowTitle(), QString("ZORVEN 2.0.3"));
    QCOMPARE(window()->screen()->image().pixel(100, 100) & 0xFFFFFF, 0u);
    // The window says how to get a game instead of staying black.
    QTest::qWait(200);
    QByteArray dir = qgetenv("ZORVEN_GUI_SCREENSHOT_DIR");
    if (!dir.isEmpty()) window()->screen()->screen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/no-game.png");
    QImage drawn = window()->screen()->grab().toImage();
    int lit = 0;
    // Counts bright pixels of the drawn widget. The game image itself is black at this point, so
    // they come from the text the widget draws over it.
    for (int y = 0; y < drawn.height(); y++)
      for (int x = 0; x < drawn.width(); x++) lit += qGray(drawn.pixel(x, y)) > 150;
    QVERIFY2(lit > 50, qPrintable(QString("%1 lit, surface %2").arg(lit).arg(window()->screen()->accelerated())));
    QVERIFY(HostOpenGame(""));
  }

  void closeFromTheFileMenu() {
    // File > Close: the title no longer names the game, the picture goes
    // black, and "Enter Full Screen After Loading" does not fire on a close.
    QVERIFY(HostOpenGame(""));
    runFrames(5);
    QCOMPARE(window()->windowTitle(), QString("zorven-demo.nes - ZORVEN 2.0.3"));
    uint32_t eoptions = host_settings.eoptions;
    // Switched on just for this one command. Closing goes through the same settings, but no game
    // is loaded by it, so the window must not go full screen.
    host_settings.eoptions |= EoFullScreenOnLoad;
    window()->commandAction(WinClose)->trigger();
    host_settings.eoptions = eoptions;
    QVERIFY(game_info == nullptr);
    QCOMPARE(window()->windowTitle(), QString("ZORVEN 2.0.3"));
    QVERIFY(!window()->isPictureFullScreen());
    QCOMPARE(window()->screen()->image().pixel(100, 100) & 0xFFFFFF, 0u);
    window()->commandAction(WinClose)->trigger();   // nothing to close
    QCOMPARE(window()->windowTitle(), QString("ZORVEN 2.0.3"));
    QVERIFY(HostOpenGame(""));
    QCOMPARE(window()->windowTitle(), QString("zorven-demo.nes - ZORVEN 2.0.3"));
  }

  void menuItemsFollowTheCoresRules() {
    // What needs a game is greyed without one; Stop Movie and Stop AVI only
    // while there is something to stop; the TAS editor locks states and games.
    struct Case {
      int id;
      // One column for each situation. The pointer-to-member argument of check() selects which one
      // is compared.
      bool no_game, game, recording, tas;
    } cases[] = {
        {CmdSaveState, false, true, true, false},   {CmdLoadStateFrom, false, true, true, false},
        {CmdRecordMovie, false, true, true, false}, {CmdReplayMovie, false, true, true, false},
        {CmdStopMovie, false, false, true, false},  {CmdStopAvi, false, false, false, false},
        {CmdReset, false, true, true, false},       {CmdPower, false, true, true, false},
        {CmdRecordAvi, false, true, true, true},    {WinRecordWav, false, true, true, true},
        {WinOpen, true, true, true, false},         {WinClose, true, true, true, false},
        {CmdPause, true, true, true, true},
    };
    // Syncs the menus first, then compares each item's enabled state with the chosen column and
    // names the item that differs.
    auto check = [&](const char* when, bool Case::*column) {
      window()->syncMenus();
      for (const Case& c : cases)
        QVERIFY2(window()->commandAction(c.id)->isEnabled() == c.*column,
                 qPrintable(QString("%1: %2").arg(when, window()->commandAction(c.id)->text())));
    };
    window()->commandAction(WinClose)->trigger();
    check("no game", &Case::no_game);
    QVERIFY(HostOpenGame(""));   // the menus follow without being opened
    // Done before any syncMenus() call of the test's own, to show that opening a game refreshes
    // the items by itself.
    for (const Case& c : cases) QCOMPARE(window()->commandAction(c.id)->isEnabled(), c.game);
    check("game", &Case::game);
    QString movie = home_ + "/movies/ruled.zm2";
    QVERIFY(MovieRecordStart(movie.toLocal8Bit().constData(), true, ""));
    check("recording", &Case::recording);
    window()->commandAction(CmdStopMovie)->trigger();
    QCOMPARE(MovieGetMode(), MovieMode::Inactive);
    window()->commandAction(WinTasEditor)->trigger();
    QCOMPARE(MovieGetMode(), MovieMode::TasEditor);
    check("TAS editor", &Case::tas);
    // The editor's window is found by its class name, so the test does not need its header.
    // Closing it has to end the editor's movie mode.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("TasEditorWindow")) w->close();
    QCOMPARE(MovieGetMode(), MovieMode::Inactive);
    // The editor may leave the emulator paused, and the next slots expect it to run.
    if (EmuIsPaused()) EmuTogglePause();
    check("game", &Case::game);
  }

  void toolsThatNeedAGameSayWhyInTheErrorBox() {
    // Without a game (and for an NSF) these tools refuse to open through the
    // program's error report: its box, its title, the text in the log.
    struct Case {
      const char* tool;
      const char* no_game;
    } cases[] = {
        {"Trace Logger...", "You must have a game loaded before you can use the Trace Logger."},
        {"Code/Data Logger...", "You must have a game loaded before you can use the Code Data Logger."},
        {"Hex Editor...", "You must have a game loaded before you can use the Memory Viewer."},
        {"PPU Viewer...", "You must have a game loaded before you can use the PPU Viewer."},
        {"Name Table Viewer...", "You must have a game loaded before you can use the Name Table Viewer."},
    };
    window()->commandAction(WinClose)->trigger();
    QVERIFY(game_info == nullptr);
    // The other slots run with error boxes suppressed. This one needs the real box, so the flag is
    // cleared here and set again at the end.
    host_app->quiet_errors = false;
    for (const Case& c : cases) {
      QAction* open = nullptr;
      for (QAction* a : window()->toolsMenu()->actions())
        if (a->text().remove('&') == c.tool) open = a;
      QVERIFY2(open, c.tool);
      QString title, text;
      // The box blocks the trigger below, so the timer reads and closes it from inside. Should no
      // message box be found, the title stays empty and the comparison fails.
      QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        title = box->windowTitle();
        text = box->text();
        box->accept();
      });
      open->trigger();
      QCOMPARE(title, QString("ZORVEN Error"));
      QCOMPARE(text, QString(c.no_game));
      QVERIFY(QString::fromStdString(host_app->log.Text()).endsWith(QString(c.no_game) + "\n"));
    }
    host_app->quiet_errors = true;
    QVERIFY(HostOpenGame(""));
  }

  void soundOnIsUntickedWhileTheOutputFailed() {
    QAction* on = window()->commandAction(WinSoundOn);
    HostSoundStop();
    // SDL reads the driver name when its audio part starts, so that part has to be shut down first
    // for the changed variable to count.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    qputenv("SDL_AUDIODRIVER", "no_such_driver");
    HostSoundStart();
    qputenv("SDL_AUDIODRIVER", "dummy");
    window()->syncMenus();
    QVERIFY(!on->isChecked());
    // Cleared by hand before the second start, so that the failure of the first does not carry
    // over.
    host_app->sound_killed = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    HostSoundStart();
    window()->syncMenus();
    QVERIFY(on->isChecked());
  }

  void movieDialogsRecordAndReplay() {
    QString path = home_ + "/movies/run.zm2";
    RecordMovieDialog record(window());
    record.setFileName(path);
    // Recording from power-on is the dialog's default; the replay dialog must read the same fact
    // back from the file.
    QVERIFY(record.fromPowerOn());
    QVERIFY(record.start());
    QCOMPARE(MovieGetMode(), MovieMode::Recording);
    runFrames(20);
    MovieStop();
    ReplayMovieDialog replay(window());
    replay.setFileName(path);
    QCOMPARE(replay.detail("Frames"), QString("20"));
    QCOMPARE(replay.detail("Record from"), QString("Power-On"));
    // 20 frames at about 60.1 per second last 0.333 seconds, shown with two decimals.
    QCOMPARE(replay.detail("Length"), QString("00:00:00.33"));
    QVERIFY(replay.readOnly());
    QVERIFY(replay.play());
    QCOMPARE(MovieGetMode(), MovieMode::Playing);
    MovieStop();
    // A file that does not exist must empty the details, not leave those of the previous movie
    // standing.
    replay.setFileName(home_ + "/movies/none.zm2");
    QCOMPARE(replay.detail("Frames"), QString());
  }

  void replayStopsWhenTheStartStateDoesNotLoad() {
    // A movie from a state whose state is cut short, and a sound one.
    const QString path = home_ + "/movies/damaged.zm2", good = home_ + "/movies/sound.zm2";
    QVERIFY(MovieRecordStart(good.toLocal8Bit().constData(), true, ""));
    runFrames(3);
    MovieStop();
    QVERIFY(MovieRecordStart(path.toLocal8Bit().constData(), false, ""));
    runFrames(3);
    MovieStop();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    const int at = text.indexOf("savestate base64:");
    QVERIFY(at > 0);
    const int end = text.indexOf('\n', at);
    text.remove(at + (end - at) / 2, (end - at) / 2 / 4 * 4);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    runFrames(5);
    const QByteArray ram(reinterpret_cast<const char*>(RAM), 0x800);

    // The dialog comes back saying so; Cancel leaves the game as it was.
    ReplayMovieDialog replay(window());
    replay.setFileName(path);
    QString said;
    QTimer::singleShot(50, &replay, [&] {
      said = replay.isVisible() ? replay.status() : QString();
      replay.reject();
    });
    QVERIFY(!replay.play());
    QVERIFY2(said.contains("\"damaged.zm2\" was not started"), qPrintable(said));
    QCOMPARE(MovieGetMode(), MovieMode::Inactive);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(RAM), 0x800), ram);
    // Or another movie is chosen there and plays.
    QTimer::singleShot(50, &replay, [&] {
      replay.setFileName(good);
      replay.accept();
    });
    QVERIFY(replay.play());
    QCOMPARE(MovieGetMode(), MovieMode::Playing);
    QCOMPARE(QString::fromLocal8Bit(MovieFileName()), good);
    MovieStop();
    state_flags.load_failed = false;
  }

  // After a recording stops or a playback ends, Shift+R plays that movie
  // again from its start and the replay dialog offers it.
  void playFromBeginningAfterTheMovieEnded() {
    activateMainWindow();
    QString path = home_ + "/movies/again.zm2";
    QVERIFY(MovieRecordStart(path.toLocal8Bit().constData(), true, ""));
    runFrames(10);
    MovieStop();
    for (int run = 0; run < 2; run++) {
      QTest::keyPress(window()->screen(), Qt::Key_Shift);
      QTest::keyPress(window()->screen(), Qt::Key_R, Qt::ShiftModifier);
      HostUpdateInput();
      QTest::keyRelease(window()->screen(), Qt::Key_R, Qt::ShiftModifier);
      QTest::keyRelease(window()->screen(), Qt::Key_Shift);
      HostUpdateInput();
      QCOMPARE(MovieGetMode(), MovieMode::Playing);
      QCOMPARE(QString(MovieFileName()), path);
      runFrames(11);  // to its end
      QCOMPARE(MovieGetMode(), MovieMode::Inactive);
    }
    ReplayMovieDialog replay(window());
    QCOMPARE(replay.fileName(), path);
    QCOMPARE(replay.detail("Frames"), QString("10"));
  }

  // Choosers start in their folder with an empty name box, also before the
  // folder exists.
  void choosersStartInTheirFolderWithAnEmptyName() {
    struct Case {
      QString folder;
      std::function<void()> open;
    } cases[] = {
        {home_ + "/movies",
         [this] {
           ReplayMovieDialog replay(window());
           replay.findChild<QPushButton*>()->click();
         }},
        {QString::fromStdString(EmuGetDirectory(DirKind::Scripts)), [] { HostLuaRunDialog(); }},
    };
    for (const Case& c : cases) {
      QDir(c.folder).removeRecursively();
      QString shown_folder, shown_name = "(no chooser)";
      QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown_folder = dialog->directory().absolutePath();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        shown_name = name ? name->text() : QString("(no name box)");
        dialog->reject();
      });
      c.open();
      QCOMPARE(shown_folder, QDir(c.folder).absolutePath());
      QCOMPARE(shown_name, QString());
    }
  }

  void dropOpensTheGame() {
    // The demo written out as a file, dropped on the window.
    size_t size = 0;
    const uint8_t* demo = EmuDemoCartridge(&size);
    QString path = home_ + "/dropped.nes";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(demo), qint64(size));
    f.close();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // The event refers to the mime data without owning it, so both live on the stack until the
    // handler has returned.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window's handler: the application only routes drops
    // that come from a drag it started.
    static_cast<QObject*>(window())->event(&drop);
    QVERIFY(game_info != nullptr);
    QCOMPARE(QString::fromLocal8Bit(game_info->filename), path);
    QCOMPARE(QString::fromStdString(host_settings.recent_files[0]), path);
    QCOMPARE(window()->windowTitle(), QString("dropped.nes - ZORVEN 2.0.3"));   // the game's name survives a narrow title bar
    runFrames(5);
  }

  void soundServiceReadsTheQueue() {
    // A separate output without an open device. The test calls Service() itself, in place of the
    // audio callback.
    SoundOutput out;
    int16_t in[300];
    for (int i = 0; i < 300; i++) in[i] = int16_t(i * 10);
    out.Write(in, 300);
    int16_t got[200];
    out.Service(reinterpret_cast<uint8_t*>(got), sizeof got);
    for (int i = 0; i < 200; i++) QCOMPARE(got[i], int16_t(i * 10));
    QCOMPARE(out.QueuedSamples(), uint64_t(100));
    out.SetMuted(true);
    // The length is in bytes: 100 bytes are 50 samples. Muted samples are still taken from the
    // queue, so 300 - 200 - 50 = 50 remain.
    out.Service(reinterpret_cast<uint8_t*>(got), 100);
    QCOMPARE(got[0], int16_t(0));
    QCOMPARE(out.QueuedSamples(), uint64_t(50));
  }

  void missingSoundDeviceLeavesSoundOff() {
    HostSoundStop();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    qputenv("SDL_AUDIODRIVER", "no_such_driver");
    HostSoundStart();
    qputenv("SDL_AUDIODRIVER", "dummy");
    // A start that fails is reported in the log and leaves the output stopped, and the frames
    // below must still run.
    QVERIFY(!host_app->sound.running());
    QVERIFY(QString::fromStdString(host_app->log.Text()).contains("Couldn't initialize sound buffers. Sound disabled"));
    runFrames(3);   // the program runs on
    host_app->sound_killed = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    HostSoundStart();
    QVERIFY(host_app->sound.running());
  }

  void fastForwardDrawsWithinTheSkipLimitAndKeepsTheSoundQueueShort() {
    // How many frames go undrawn depends on how long a frame takes; never
    // more than "ffbskip" in a row, and with 0 every frame is drawn.
    QVERIFY(host_app->sound.running());
    const int saved = host_settings.ff_skip;
    HostSetTurbo(true);
    for (int limit : {0, 3}) {
      host_settings.ff_skip = limit;
      const uint64_t before = host_app->frames_drawn;
      for (int i = 0; i < 40; i++) HostRunFrame(true);
      const uint64_t drawn = host_app->frames_drawn - before;
      if (limit == 0) QCOMPARE(drawn, uint64_t(40));
      else QVERIFY2(drawn >= 10 && drawn <= 40, QByteArray::number(qulonglong(drawn)));
    }
    // A frame's sound is queued only while less than two frames wait.
    const uint64_t rate = uint64_t(host_app->sound.rate());
    QVERIFY(host_app->sound.QueuedSamples() < rate / 30 + rate / 50);
    HostSetTurbo(false);
    host_settings.ff_skip = saved;
  }

  void muteInTurboStopsAndRestartsTheSound() {
    QVERIFY(host_app->sound.running());
    host_settings.mute_turbo = 1;
    HostSetTurbo(true);
    // A frame update with neither picture nor sound is enough for turbo to stop the output.
    // Leaving turbo starts it again without waiting for a frame.
    HostFrameUpdate(nullptr, nullptr, 0);
    QVERIFY(!host_app->sound.running());
    HostSetTurbo(false);
    QVERIFY(host_app->sound.running());
    host_settings.mute_turbo = 0;
  }

  void drawingSurfaceFollowsTheSettings() {
    // The off-screen platform has no OpenGL: the raster surface is used.
    QVERIFY(!window()->screen()->accelerated());
    host_settings.win_sync = 1;
    window()->updatePictureMode();
    QCOMPARE(window()->screen()->accelerated(), ScreenOpenGlAvailable() && !ScreenOpenGlSoftware());
    host_settings.win_sync = 0;
    window()->updatePictureMode();
  }

  void signalClosesAnOpenDialogAndRequestsTheExit() {
    QVERIFY(!host_app->quit_requested);
    QTimer::singleShot(50, [] { raise(SIGTERM); });
    QDialog dialog(window());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(host_app->quit_requested);
    QVERIFY(!HostPumpMessages());
    // A failure on the way out (a battery save that cannot be written) goes
    // to the log and stderr: a box would wait for someone who is not there.
    host_app->quiet_errors = false;
    bool boxed = false;
    QTimer::singleShot(50, [&boxed] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        boxed = true;
        box->close();
      }
    });
    EmuPrintError("WRAM file \"%s\" cannot be written to.\n", "gone.sav");
    QTest::qWait(100);
    host_app->quiet_errors = true;
    QVERIFY(!boxed);
    QVERIFY(QString::fromStdString(host_app->log.Text())
                .contains("WRAM file \"gone.sav\" cannot be written to."));
    host_app->quit_requested = host_app->close_requested = false;
    host_app->exiting_on_signal = false;
  }

  void mouseAimsTheZapper() {
    // A Zapper in port 2 from the configuration: the mouse over the picture
    // is its aim, the left button its trigger, a click beside the picture
    // shoots off the screen.
    host_settings.input_type[1] = InputZapper;
    HostSetPorts();
    QCOMPARE(input_state.ports[1].type, int(InputZapper));
    ScreenWidget* screen = window()->screen();
    const QRect r = screen->targetRect();
    QVERIFY(r.width() > 0 && r.height() > 0);
    const QPoint centre = r.topLeft() + QPoint(r.width() * 3 / 4, r.height() / 4);
    QTest::mousePress(screen, Qt::LeftButton, {}, centre);
    runFrames(1);
    ZapperInfo z = InputZapperInfo(1);
    QVERIFY2(std::abs(z.x - 192) <= 1, qPrintable(QString::number(z.x)));
    QVERIFY2(std::abs(z.y - (host_settings.first_line + screen->geometryRules().Lines() / 4)) <= 1,
             qPrintable(QString::number(z.y)));
    QCOMPARE(z.buttons, 1);
    QCOMPARE(int(z.hold), 5);
    QCOMPARE(screen->cursor().shape(), Qt::CrossCursor);
    QTest::mouseRelease(screen, Qt::LeftButton, {}, centre);
    if (r.x() > 0 || r.y() > 0) {
      QTest::mousePress(screen, Qt::LeftButton, {}, QPoint(0, 0));
      runFrames(1);
      QCOMPARE(InputZapperInfo(1).buttons, 2);
      QTest::mouseRelease(screen, Qt::LeftButton, {}, QPoint(0, 0));
    }
    host_settings.input_type[1] = InputGamepad;
    HostSetPorts();
    QCOMPARE(input_state.ports[1].type, int(InputGamepad));
  }

  void moviesKeepTheirDevicesLive() {
    // A movie recorded with a Zapper in port 2 and one with gamepads, played
    // while the configuration says gamepads: each movie plugs in its own
    // devices, and they read the mouse and keys once the movie lets go.
    const QByteArray zapper_movie = (home_ + "/movies/zapper.zm2").toLocal8Bit();
    const QByteArray pad_movie = (home_ + "/movies/pads.zm2").toLocal8Bit();
    host_settings.input_type[1] = InputZapper;
    HostSetPorts();
    QVERIFY(MovieRecordStart(zapper_movie.constData(), true, ""));
    runFrames(10);
    MovieStop();
    host_settings.input_type[1] = InputGamepad;
    HostSetPorts();
    QVERIFY(MovieRecordStart(pad_movie.constData(), true, ""));
    runFrames(10);
    MovieStop();
    ScreenWidget* screen = window()->screen();
    const QRect r = screen->targetRect();
    const QPoint aim = r.topLeft() + QPoint(r.width() * 3 / 4, r.height() / 4);
    auto shoot = [&] {
      QTest::mousePress(screen, Qt::LeftButton, {}, aim);
      runFrames(1);
      QTest::mouseRelease(screen, Qt::LeftButton, {}, aim);
    };

    // Played to its end, the Zapper movie leaves a Zapper that aims.
    QVERIFY(MovieLoad(zapper_movie.constData(), true, false, 0));
    QCOMPARE(input_state.ports[1].type, int(InputZapper));
    runFrames(11);
    QCOMPARE(MovieGetMode(), MovieMode::Inactive);
    shoot();
    QCOMPARE(InputZapperInfo(1).buttons, 1);
    QVERIFY2(std::abs(InputZapperInfo(1).x - 192) <= 1, qPrintable(QString::number(InputZapperInfo(1).x)));
    runFrames(8);

    // The gamepad movie puts the pads back; they read the host's pads.
    QVERIFY(MovieLoad(pad_movie.constData(), true, false, 0));
    runFrames(11);
    QCOMPARE(input_state.ports[1].type, int(InputGamepad));
    QCOMPARE(input_state.ports[1].data, static_cast<void*>(&input_state.pads.host_pads));

    // And the Zapper again, re-recorded after a read+write state load: the
    // new frames hold the trigger pulled now.
    QVERIFY(MovieLoad(zapper_movie.constData(), true, false, 0));
    runFrames(5);
    QVERIFY(StateSaveSlot(8));
    MovieToggleReadOnly();
    QVERIFY(StateLoadSlot(8));
    QCOMPARE(MovieGetMode(), MovieMode::Recording);
    shoot();
    QCOMPARE(int(movie_session.data.records.back().zapper[1].buttons), 1);
    MovieStop();
    host_settings.input_type[1] = InputGamepad;
    HostSetPorts();
  }

  void rendererCheckFollowsTheMovieRule() {
    QAction* check = window()->commandAction(WinCycleRenderer);
    QVERIFY(check);
    QCOMPARE(check->text().remove('&'), QString("Cycle-Stepped Renderer"));
    trigger(WinCycleRenderer);
    QCOMPARE(ppu.new_ppu, 1);
    runFrames(2);
    trigger(WinCycleRenderer);
    QCOMPARE(ppu.new_ppu, 0);
    // While a movie records the renderer stays, and so does the setting.
    QVERIFY(MovieRecordStart((home_ + "/renderer.zm2").toLocal8Bit().constData(), true, ""));
    trigger(WinCycleRenderer);
    QCOMPARE(ppu.new_ppu, 0);
    QCOMPARE(host_settings.new_ppu, 0);
    MovieStop();
  }

  // PAL and Dendy are two checks of one setting: each turns the other off.
  void videoSystemChecksChooseOneOfThree() {
    QAction* pal = window()->commandAction(WinPal);
    QAction* dendy = window()->commandAction(WinDendy);
    QVERIFY(pal && dendy);
    QCOMPARE(dendy->text().remove('&'), QString("Dendy Emulation"));
    trigger(WinDendy);
    QCOMPARE(host_settings.pal, int(VideoDendy));
    QCOMPARE(EmuGetVideoSystem(nullptr, nullptr), int(VideoDendy));
    QCOMPARE(scanlines_per_frame, 312);
    window()->syncMenus();
    QVERIFY(dendy->isChecked() && !pal->isChecked());
    trigger(WinPal);
    QCOMPARE(EmuGetVideoSystem(nullptr, nullptr), int(VideoPal));
    window()->syncMenus();
    QVERIFY(pal->isChecked() && !dendy->isChecked());
    trigger(WinPal);
    QCOMPARE(EmuGetVideoSystem(nullptr, nullptr), int(VideoNtsc));
    QCOMPARE(scanlines_per_frame, 262);
  }

  // The check chooses the console of the next power-on; while a movie records
  // the choice is refused and the setting stays.
  void cycleExactCheckActsAtTheNextPowerOn() {
    QAction* check = window()->commandAction(WinCycleExact);
    QVERIFY(check);
    QCOMPARE(check->text().remove('&'), QString("Cycle-Exact Console (at Next Power-On)"));
    trigger(WinCycleExact);
    QCOMPARE(accuracy_setting, 1);
    QCOMPARE(exact_mode, 0);
    EmuPower();
    QCOMPARE(exact_mode, 1);
    runFrames(2);
    QVERIFY(MovieRecordStart((home_ + "/accuracy.zm2").toLocal8Bit().constData(), true, ""));
    trigger(WinCycleExact);
    QCOMPARE(accuracy_setting, 1);
    QCOMPARE(host_settings.accuracy, 1);
    MovieStop();
    trigger(WinCycleExact);
    QCOMPARE(accuracy_setting, 0);
    EmuPower();
    QCOMPARE(exact_mode, 0);
  }

  void exitNeedsConfirmationWhenAsked() {
    host_settings.goptions |= GoConfirmExit;
    // Stands in for the user's reply: 0 declines the exit, which must leave the game loaded, and 1
    // agrees to it.
    host_app->exit_answer = 0;
    HostExitRequest();
    QVERIFY(!host_app->quit_requested);
    QVERIFY(game_info != nullptr);
    host_app->exit_answer = 1;
    HostExitRequest();
    QVERIFY(host_app->quit_requested);
  }

  // Runs last: it ends the program's loop and closes the game.
  void mainLoopIsPacedAndEndsOnExit() {
    // The slot before this one ended with an accepted exit, so its flags are reset first;
    // otherwise the loop would end at once.
    host_app->quit_requested = host_app->close_requested = false;
    host_settings.goptions &= ~GoConfirmExit;
    host_app->exit_under_way = false;
    uint64_t before = host_app->frames_run;
    // HostMainLoop() returns only after an exit request, so the request is scheduled before the
    // loop starts.
    QTimer::singleShot(500, [] { HostExitRequest(); });
    QCOMPARE(HostMainLoop(), 0);
    // Half a second at 60 frames per second is about 30, so the limit of 60 below allows for an
    // uneven start.
    uint64_t frames = host_app->frames_run - before;
    QVERIFY(host_app->quit_requested);
    QVERIFY2(frames > 0, "the loop ran frames");
    // Paced to about 60 per second: far from the hundreds an unpaced loop makes.
    QVERIFY2(frames < 60, qPrintable(QString::number(frames)));
    QVERIFY(game_info == nullptr);   // closed by the exit request
  }


  void cleanupTestCase() {
    // The configuration is written during shutdown, so the file is read only afterwards.
    HostShutdown();
    QString cfg = home_ + "/test.cfg";
    QFile f(cfg);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    QVERIFY(text.startsWith("!version 1\n"));
    QVERIFY(text.contains("ZORVD_CommandMapping base64:"));
    QVERIFY(text.contains("soundbuftime 40\n"));
    // "-no8lim 0" held for the run only: the file keeps its own bit.
    QVERIFY(text.contains("\"eoptions\" 16393\n"));
    // No temporary file may be left beside the finished configuration.
    QVERIFY(!QFile::exists(cfg + ".tmp"));
  }

 private:
  static bool host_input_aids_set();
};

#include "core/host.h"
// Defined down here because host_input_aids comes from a header included after the class.
bool MainWindowTest::host_input_aids_set() { return host_input_aids; }

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
