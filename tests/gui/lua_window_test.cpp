// Scripts in the desktop program: -lua on the command line, the File > Lua
// menu, the script console with the printed lines and a run error with its
// line (the error box closed as a user would), the overlay in the picture,
// stop and restart from the console.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include "core/emu.h"
#include "core/lua/lua.h"
#include "core/ppu/video.h"
#include "host/host_app.h"
#include "tests/gui/gui_start.h"
#include "host/main_window.h"
#include "host/screen_widget.h"

// Drives one Lua script through drawing, failure, restart and stop, and checks the menus, the
// picture in XBuf and the script console along the way. Qt Test runs the private slots in the
// order they are declared, and the later ones build on the earlier: the script loaded by
// initTestCase is run into its error by scriptRunsDrawsAndReportsItsError, and
// consoleRestartsAndStops begins from that stopped state. The tests call HostRunFrame themselves,
// with frame counts that match the script's counter. The helpers look the console up again on each
// call.
class LuaWindowTest : public QObject {
  Q_OBJECT

 private:
  QString home_, script_;
  QStringList boxes_;

  // Closes the next modal box, noting its title and text.
  void closeNextBox() {
    // The timer can fire in the box's own event loop, while the code that opened the box still
    // waits. If no message box is up after 50 ms, the call arms itself again and so keeps polling
    // until one appears.
    QTimer::singleShot(50, this, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxes_ << box->windowTitle() + "|" + box->text();
        box->accept();
      } else {
        closeNextBox();
      }
    });
  }
  QWidget* console() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "LuaConsole") return w;
    return nullptr;
  }
  // The console's line with the script's state.
  QString stateText() {
    QWidget* c = console();
    if (!c) return QString();
    // The label is recognised by its text alone, so a state worded differently in the console
    // comes back as an empty string.
    for (QLabel* l : c->findChildren<QLabel*>())
      if (QStringList{"Not running", "Starting", "Running", "Stopped after an error"}.contains(l->text()))
        return l->text();
    return QString();
  }
  QString consoleText() {
    QWidget* c = console();
    return c ? c->findChild<QPlainTextEdit*>()->toPlainText() : QString();
  }

 private slots:
  void initTestCase() {
    // The failing index of a nil value must stay on the script's ninth line, because the error
    // text is checked for "bot.lua:9". Before it, n prints at 20 and 40.
    const char* script =
        "print('bot starting')\n"
        "gui.register(function() gui.text(10, 180, 'frame ' .. emu.framecount()) end)\n"
        "local n = 0\n"
        "while true do\n"
        "  n = n + 1\n"
        "  gui.drawbox(20, 40, 120, 80, 'red')\n"
        "  gui.drawline(20, 40, 120, 80, '#00ff00')\n"
        "  if n % 20 == 0 then print('frame', n) end\n"
        "  if n == 50 then local t = nil; t.x = 1 end\n"
        "  ZORV.frameadvance()\n"
        "end\n";
    QVERIFY(GuiStartFresh("lua_home", &home_, {{"bot.lua", script}}, {"-lua", "$HOME/bot.lua"}));
    script_ = home_ + "/bot.lua";
    QVERIFY(game_info != nullptr);
  }

  void menuHoldsTheScriptCommands() {
    QStringList texts;
    for (QAction* top : host_app->window->menuBar()->actions()) {
      if (!top->menu()) continue;
      // Only submenus are searched; an item placed directly in a top menu would not be found.
      for (QMenu* sub : top->menu()->findChildren<QMenu*>())
        for (QAction* a : sub->actions()) texts << a->text();
    }
    QVERIFY2(texts.contains("&Run Lua Script..."), qPrintable(texts.join(",")));
    QVERIFY(texts.contains("&Stop Lua Script"));
    QVERIFY(texts.contains("Recent Scrip&ts"));
    bool reload = false;
    for (const QString& t : texts) reload |= t.startsWith("Reload current Lua script");
    QVERIFY2(reload, qPrintable(texts.join(",")));
  }

  void scriptRunsDrawsAndReportsItsError() {
    QVERIFY(LuaRunning());
    for (int i = 0; i < 30; i++) HostRunFrame(false);
    QVERIFY(console() == nullptr || !consoleText().contains("Lua run error"));
    // The overlay is in the presented picture: the box's top edge.
    QCOMPARE(int(XBuf[40 * 256 + 60]), 4);
    QByteArray shot = qgetenv("ZORVEN_GUI_SCREENSHOT");
    if (!shot.isEmpty()) {
      HostLuaShowConsoleForTest();
      console()->move(800, 0);   // no window manager places it under Xvfb
      QTest::qWait(300);
      QVERIFY(host_app->window->screen()->screen()->grabWindow(0).save(QString::fromLocal8Bit(shot) + "-running.png"));
    }
    // Armed before the frames because the box comes up during them: n is about 30 here and reaches
    // 50 within the next 30.
    closeNextBox();
    for (int i = 0; i < 30; i++) HostRunFrame(false);
    QCOMPARE(boxes_.size(), 1);
    QVERIFY2(boxes_[0].startsWith("Lua run error|"), qPrintable(boxes_[0]));
    QVERIFY2(boxes_[0].contains("bot.lua:9: attempt to index local 't' (a nil value)"), qPrintable(boxes_[0]));
    QVERIFY(!LuaRunning());
    QString text = consoleText();
    QVERIFY2(text.startsWith("bot starting\nframe\t20\nframe\t40\nLua run error: "), qPrintable(text));
    if (!shot.isEmpty()) {
      QTest::qWait(300);
      QVERIFY(host_app->window->screen()->screen()->grabWindow(0).save(QString::fromLocal8Bit(shot) + "-error.png"));
    }
  }

  void consoleRestartsAndStops() {
    QWidget* c = console();
    QVERIFY(c);
    QPushButton* restart = nullptr;
    QPushButton* stop = nullptr;
    for (QPushButton* b : c->findChildren<QPushButton*>()) {
      if (b->text() == "R&estart") restart = b;
      if (b->text() == "&Stop") stop = b;
    }
    QVERIFY(restart && stop);
    QCOMPARE(stateText(), QString("Stopped after an error"));
    restart->click();
    QVERIFY(LuaRunning());
    QCOMPARE(stateText(), QString("Starting"));
    HostRunFrame(false);
    // After a single frame n is far below 20, so the greeting is still the last line printed.
    QVERIFY(consoleText().endsWith("bot starting"));
    // Once it waits for the next frame the console says it runs.
    QCOMPARE(stateText(), QString("Running"));
    stop->click();
    QCOMPARE(LuaGetState(), LuaScriptState::None);
    QCOMPARE(stateText(), QString("Not running"));
    HostRunFrame(false);
    // The pixel may still be 4 if XBackBuf has 4 there too, so that case also passes.
    QVERIFY(int(XBuf[40 * 256 + 60]) != 4 || XBackBuf[40 * 256 + 60] == 4);   // no overlay left
    QCOMPARE(QString::fromLocal8Bit(host_settings.recent_lua_files[0].c_str()), script_);
  }

  void cleanupTestCase() { HostShutdown(); }

 private:
  static void HostLuaShowConsoleForTest();
};

#include "host/lua_window.h"
void LuaWindowTest::HostLuaShowConsoleForTest() { HostLuaShowConsole(); }

QTEST_MAIN(LuaWindowTest)
#include "lua_window_test.moc"
