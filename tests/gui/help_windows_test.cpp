// The Help menu: the user's guide renders the installed documents and
// follows their links, "Keyboard Shortcuts" lists the bindings in force, and
// About names the version, the build date and the linked libraries.
#include "host/help_windows.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include "host/commands.h"
#include "host/host_app.h"
#include "host/keys.h"
#include "host/main_window.h"
#include "host/settings.h"
#include "tests/gui/gui_start.h"

namespace {

// Writes name into folder with the given text.
bool WriteFile(const QString& folder, const QString& name, const QByteArray& text) {
  QFile f(folder + "/" + name);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The rows of a shortcuts list as "group / action / keys".
QStringList Rows(QTreeWidget* list) {
  QStringList rows;
  for (int g = 0; g < list->topLevelItemCount(); g++) {
    QTreeWidgetItem* group = list->topLevelItem(g);
    for (int i = 0; i < group->childCount(); i++)
      rows << group->text(0) + " / " + group->child(i)->text(0) + " / " + group->child(i)->text(1);
  }
  return rows;
}

// Saves a picture of window when ZORVEN_GUI_SCREENSHOT_DIR names a folder
// (runs under Xvfb, to look at).
void Snapshot(QWidget* window, const char* name) {
  QByteArray dir = qgetenv("ZORVEN_GUI_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QTest::qWait(300);
  window->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

template <typename T>
T* NewestWindow() {
  T* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) found = t;
  return found;
}

}  // namespace

class HelpWindowsTest : public QObject {
  Q_OBJECT

 private:
  QString home_;

  void trigger(int id) {
    QAction* a = host_app->window->commandAction(id);
    QVERIFY2(a, qPrintable(QString("no menu item %1").arg(id)));
    a->trigger();
  }

 private slots:
  void initTestCase() {
    QVERIFY(GuiStartFresh("help_home", &home_));
    QVERIFY(HostOpenGame(""));
  }

  void userGuideRendersTheDocumentsAndFollowsTheirLinks() {
    QString docs = home_ + "/docs";
    QVERIFY(QDir().mkpath(docs));
    QVERIFY(WriteFile(docs, "desktop.md",
                      "# The desktop program\n\nSee **the runner** in [its page](runner.md).\n\n"
                      "| key | does |\n|---|---|\n| F5 | save |\n"));
    QVERIFY(WriteFile(docs, "runner.md", "# The runner page\n\n- one item\n"));
    auto* guide = new UserGuideWindow(host_app->window, docs);
    guide->show();
    QTextBrowser* text = guide->browser();
    QString shown = text->document()->toPlainText();
    QVERIFY2(shown.startsWith("The desktop program"), qPrintable(shown));  // a heading, not "# ..."
    QVERIFY(!shown.contains("**") && !shown.contains("|---|"));
    QVERIFY(text->document()->toHtml().contains("runner.md"));  // the link is a link
    Snapshot(guide, "user-guide");
    // Following the link (as a click does) renders the other document too.
    text->setSource(text->source().resolved(QUrl("runner.md")));
    shown = text->document()->toPlainText();
    QVERIFY2(shown.startsWith("The runner page") && !shown.contains("- one"), qPrintable(shown));
    text->backward();
    QVERIFY(text->document()->toPlainText().startsWith("The desktop program"));
    guide->close();
  }

  void userGuideNamesTheFolderItLookedInWhenTheGuideIsMissing() {
    QString docs = home_ + "/no-docs-here";
    auto* guide = new UserGuideWindow(host_app->window, docs);
    QString shown = guide->browser()->document()->toPlainText();
    QVERIFY2(shown.contains("not found") && shown.contains(docs + "/desktop.md"), qPrintable(shown));
    guide->close();
    // The menu item opens the guide of the folder beside the program.
    trigger(WinUserGuide);
    UserGuideWindow* opened = NewestWindow<UserGuideWindow>();
    QVERIFY(opened != nullptr);
    opened->close();
  }

  void shortcutsListTheBindingsInForce() {
    // One hot key changed, one removed, a pad button bound: the list shows
    // the bindings as they are now, not the defaults.
    uint32_t saved[kCommandTotal];
    memcpy(saved, host_settings.command_mapping, sizeof saved);
    ButtonBinding saved_pad = host_settings.gamepad[1][3];
    host_settings.command_mapping[CmdPause] = MapLeftCtrl | uint32_t(KeyP);
    host_settings.command_mapping[CmdScreenshot] = 0;
    host_settings.gamepad[1][3] = ButtonBinding{};
    host_settings.gamepad[1][3].type[0] = BindKey;
    host_settings.gamepad[1][3].button[0] = KeyM;
    host_settings.gamepad[1][3].count = 1;
    trigger(WinKeyboardShortcuts);
    ShortcutsWindow* window = NewestWindow<ShortcutsWindow>();
    QVERIFY(window != nullptr);
    QStringList rows = Rows(window->list());
    QString pause_row =
        QString("Hot keys / %1: %2 / %3")
            .arg(kCommandCategoryNames[command_table[CmdPause].category], command_table[CmdPause].name,
                 QString::fromStdString(CommandMappingText(MapLeftCtrl | uint32_t(KeyP))));
    QVERIFY2(rows.contains(pause_row), qPrintable(rows.join("\n")));
    for (const QString& row : rows)
      QVERIFY2(!row.contains(QString(": ") + command_table[CmdScreenshot].name + " /"), qPrintable(row));
    QVERIFY2(rows.contains("Gamepad 2 / Start / M"), qPrintable(rows.join("\n")));
    QVERIFY2(rows.filter(QRegularExpression("^Menus / .* / Alt\\+Return$")).size() == 1,
             qPrintable(rows.join("\n")));
    Snapshot(window, "keyboard-shortcuts");
    // Changed while the window is open: refresh shows the new binding.
    host_settings.command_mapping[CmdPause] = KeyF9;
    window->refresh();
    QVERIFY(Rows(window->list()).filter(QString(": ") + command_table[CmdPause].name + " / F9").size() == 1);
    window->close();
    memcpy(host_settings.command_mapping, saved, sizeof saved);
    host_settings.gamepad[1][3] = saved_pad;
  }

  void aboutNamesVersionBuildDateAndLibraries() {
    QString text = HelpAboutText();
    QVERIFY2(text.contains("ZORVEN " ZORVEN_TEST_VERSION), qPrintable(text));
    QVERIFY(text.contains(QRegularExpression("Built [A-Z][a-z]{2} +\\d{1,2} \\d{4} \\d\\d:\\d\\d")));
    QStringList names;
    for (const LinkedLibrary& lib : HelpLinkedLibraries()) {
      names << lib.name;
      QVERIFY2(!lib.licence.isEmpty(), qPrintable(lib.name));
      QVERIFY2(text.contains(lib.name.toHtmlEscaped()) && text.contains(lib.licence.toHtmlEscaped()),
               qPrintable(lib.name));
    }
    for (const char* want :
         {"Qt", "SDL", "libavformat", "libavcodec", "libarchive", "libcurl", "zlib", "minizip"})
      QVERIFY2(names.contains(want), want);
    QCOMPARE(HelpLinkedLibraries().first().version, QString(qVersion()));
    // The menu item shows it in a box.
    QString shown;
    QTimer::singleShot(100, [&shown] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      shown = box->text();
      Snapshot(box, "about");
      box->accept();
    });
    trigger(WinAbout);
    QCOMPARE(shown, text);
  }

  void cleanupTestCase() { HostShutdown(); }
};

QTEST_MAIN(HelpWindowsTest)
#include "help_windows_test.moc"
