// The cheat window as a user drives it: codes typed in each form with their
// conversions, cheats added, edited, toggled and deleted, a search narrowed
// frame by frame, the Game Genie option. With ZORVEN_SHOT set, the window is
// saved there as a picture after the search.
#include "host/cheat_window.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include "core/cheats/cheat.h"
#include "core/emu.h"
#include "host/host_app.h"
#include "host/main_window.h"
#include "host/settings.h"
#include "tests/gui/gui_start.h"

// Works the window's widgets with clicks and set text, then checks the outcome both in the widgets
// and in the emulator's cheat list, RAM and settings. Qt Test runs the slots in the order they are
// declared, and they share one running program: the first starts it and opens the window that the
// later ones use. The game moves on only when a test calls runFrames, so values read between two
// calls can be compared exactly.
class CheatWindowTest : public QObject {
  Q_OBJECT

  CheatWindow* w() { return CheatWindowInstance(); }
  // Matches the whole visible label and returns the first hit, or null when no button carries it.
  QPushButton* button(const QString& text) {
    for (QPushButton* b : w()->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  void runFrames(int n) {
    for (int i = 0; i < n; i++) HostRunFrame(false);
  }

 private slots:
  void initTestCase() {
    QString home;
    QVERIFY(GuiStartOnDemo("cheat_home", &home));
    runFrames(40);   // the demo has drawn its ship
    QAction* open = nullptr;
    // Menu texts may carry an '&' marking the shortcut letter, so it is dropped before comparing.
    for (QAction* a : host_app->window->toolsMenu()->actions())
      if (a->text().remove('&') == "Cheats...") open = a;
    QVERIFY2(open, "the tools menu opens the cheat window");
    open->trigger();
    QVERIFY(w() && w()->isVisible());
  }

  void conversionsOfEachForm() {
    // Each row gives a typed code and a piece of text the conversion must contain. Some pairs run
    // both ways: SXIOPO gives $91D9 and $AD, and 91D9:AD gives SXIOPO back. In d1dd:1c:f0 the
    // third part is the compare value, and lower case is accepted.
    const struct {
      const char* typed;
      const char* shows;
    } cases[] = {
        {"SXIOPO", "Address $91D9, value $AD, compare none"},
        {"91D9:AD", "Game Genie:        SXIOPO"},
        {"d1dd:1c:f0", "Game Genie:        GOSSIPEN"},
        {"00001234", "Address $3491, value $00"},
        {"3491:00", "Pro Action Replay: 00001234"},
        {"0300:05", "Game Genie:        - (only for $8000-$FFFF)"},
        {"0300:5x", "Not a code: the value must be"},
    };
    for (const auto& c : cases) {
      w()->codeEdit()->setText(c.typed);
      QVERIFY2(w()->conversionText().contains(c.shows), qPrintable(QString(c.typed) + " -> " + w()->conversionText()));
    }
    // The last row left the invalid 0300:5x in the field, so Add must be disabled here.
    QVERIFY(!button("Add")->isEnabled());
  }

  void addEditToggleDelete() {
    // The demo copies $0004 into its ship sprite's X position at $0207.
    w()->nameEdit()->setText("Ship stays put");
    w()->codeEdit()->setText("0004:80");
    QVERIFY(button("Add")->isEnabled());
    QTest::mouseClick(button("Add"), Qt::LeftButton);
    QCOMPARE(CheatCount(), 1);
    QCOMPARE(w()->listWidget()->topLevelItemCount(), 1);
    QCOMPARE(w()->listWidget()->topLevelItem(0)->text(4), QString("Ship stays put"));
    // The cheat acts on $0004 but the check reads $0207, so frames must run for the game to carry
    // the value across. Finding 0x80 there shows that the game itself received it.
    runFrames(3);
    QCOMPARE(int(RAM[0x207]), 0x80);
    // Edit the selected cheat.
    w()->listWidget()->setCurrentItem(w()->listWidget()->topLevelItem(0));
    // Only the code is retyped, so the checks below also show that an update keeps the name.
    w()->codeEdit()->setText("0004:90");
    QVERIFY(button("Update")->isEnabled());
    QTest::mouseClick(button("Update"), Qt::LeftButton);
    CheatInfo edited;
    QVERIFY(CheatGet(0, &edited));
    QCOMPARE(int(edited.val), 0x90);
    QCOMPARE(edited.name, std::string("Ship stays put"));
    runFrames(2);
    QCOMPARE(int(RAM[0x207]), 0x90);
    // Untick: off.
    w()->listWidget()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    CheatInfo c;
    // The entry can still be fetched at index 0: unticking switches a cheat off without removing
    // it.
    QVERIFY(CheatGet(0, &c));
    QCOMPARE(c.status, 0);
    runFrames(2);
    QVERIFY(RAM[0x207] != 0x90);
    w()->listWidget()->setCurrentItem(w()->listWidget()->topLevelItem(0));
    QTest::mouseClick(button("Delete"), Qt::LeftButton);
    QCOMPARE(CheatCount(), 0);
    QCOMPARE(w()->listWidget()->topLevelItemCount(), 0);
  }

  void searchNarrowsFrameByFrame() {
    QListView* results = w()->findChild<QListView*>();
    QVERIFY(results);
    QTest::mouseClick(button("Reset"), Qt::LeftButton);
    // One row for each byte of the console's 2 KB of internal RAM, $0000 to $07FF.
    QCOMPARE(results->model()->rowCount(), 2048);
    runFrames(5);
    QTest::mouseClick(button("Not Equal"), Qt::LeftButton);
    int changed = results->model()->rowCount();
    // Both bounds are strict: some bytes must have changed in the five frames, and some must have
    // stayed the same.
    QVERIFY(changed > 0 && changed < 2048);
    QTest::mouseClick(button("Reset"), Qt::LeftButton);
    // No frame runs between this click and the reset, so each byte still equals its stored value
    // and no row drops out.
    QTest::mouseClick(button("Equal"), Qt::LeftButton);
    QCOMPARE(results->model()->rowCount(), 2048);
    // Each row shows the address, the value at the reset and the value of now.
    QString row = results->model()->index(0, 0).data().toString();
    QVERIFY2(row.startsWith("$0000:  "), qPrintable(row));
    QLabel* count = nullptr;
    for (QLabel* l : w()->findChildren<QLabel*>())
      if (l->text().endsWith("Possibilities")) count = l;
    QVERIFY(count);
    QCOMPARE(count->text(), QString("2048 Possibilities"));
    // The current values follow the game frame by frame, with no button pressed.
    uint8_t at_reset = RAM[0];
    runFrames(3);
    // The row check below proves something only if the byte has moved. With 05 at the reset and 08
    // now, the row must read "$0000:  05 | 08".
    QVERIFY(RAM[0] != at_reset);
    QCOMPARE(results->model()->index(0, 0).data().toString(),
             QString::asprintf("$0000:  %02X | %02X", at_reset, RAM[0]));
    QTest::mouseClick(button("Not Equal"), Qt::LeftButton);
    QVERIFY(results->model()->rowCount() < 2048);
    QCOMPARE(count->text(), QString("%1 Possibilities").arg(results->model()->rowCount()));
    // A result double-clicked becomes the code to add.
    emit results->doubleClicked(results->model()->index(0, 0));
    // The colon shows that the result arrived in the address:value form.
    QVERIFY(w()->codeEdit()->text().contains(':'));
    QByteArray shot = qgetenv("ZORVEN_SHOT");
    if (!shot.isEmpty()) {
      // These cheats only fill the list for the picture. They are added through the core functions
      // and not the window's buttons, so refreshList is called before the grab.
      CheatAdd("Ship stays put", 0x0004, 0x80, -1, CheatReadSubstitute);
      CheatAdd("Lives", 0x0075, 0x09, -1, CheatOldStyle);
      CheatAdd("SXIOPO", 0x91D9, 0xAD, -1, CheatReadSubstitute);
      CheatToggle(1);
      w()->refreshList();
      w()->nameEdit()->setText("Jump higher");
      w()->codeEdit()->setText("GOSSIPEN");
      w()->grab().save(QString::fromLocal8Bit(shot));
      CheatFlushFile(true);
    }
  }

  void genieOption() {
    QCheckBox* genie = nullptr;
    for (QCheckBox* b : w()->findChildren<QCheckBox*>())
      if (b->text() == "Game Genie") genie = b;
    QVERIFY(genie);
    genie->setChecked(true);
    // Ticking the box must reach both the host's settings and the emulator's own copy.
    QCOMPARE(host_settings.genie, 1);
    QVERIFY(emu_settings.game_genie);
    genie->setChecked(false);
    QVERIFY(!emu_settings.game_genie);
  }

  void cleanupTestCase() { HostShutdown(); }
};

QTEST_MAIN(CheatWindowTest)
#include "cheat_window_test.moc"
