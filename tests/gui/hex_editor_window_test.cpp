// The hex editor in the desktop program on the demo: it opens from the Tools
// menu at its saved place, types through the write handlers, searches with
// its Find dialog, freezes with the middle button, offers the context menu
// entries of the address under the pointer and hands a Game Genie code for
// a ROM byte to the cheat window's code converter.
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include "core/cheats/cheat.h"
#include "core/emu.h"
#include "host/cheat_window.h"
#include "host/debug_tools.h"
#include "host/debug_windows.h"
#include "host/memory_tools_windows.h"
#include "host/settings.h"
#include "tests/gui/gui_start.h"
#include "tests/gui/memory_tools_common.h"
#include "tools/debugger.h"
#include "tools/hex_editor.h"

using namespace memory_tools_test;

class HexEditorWindowTest : public QObject {
  Q_OBJECT

 private:
  QString home_;
  QWidget* window() { return ToolWindowGet(ToolWindow::HexEditor); }
  QWidget* view() { return window()->findChild<QWidget*>("HexView"); }
  // The layout follows the fixed-pitch font: characters, rows of its line
  // spacing, a header row on top.
  int cw() { return QFontMetrics(view()->font()).horizontalAdvance('0'); }
  int rh() { return QFontMetrics(view()->font()).lineSpacing(); }
  // The point of offset o (shown in the first rows) on the hexadecimal side.
  QPoint at(int o) {
    int r = (o - hex.first_row) / 16, k = o % 16;
    return QPoint((8 + 3 * k) * cw() + cw() / 2, rh() * (r + 1) + rh() / 2);
  }
  QStringList contextTexts(int o) {
    QMenu menu;
    HexEditorContextFill(window(), &menu, at(o));
    QStringList texts;
    for (QAction* a : menu.actions()) texts << a->text();
    return texts;
  }

 private slots:
  void initTestCase() {
    QVERIFY(GuiStartOnDemo("gui_hex_editor_home", &home_));
    RunFrames(5);
    while (CheatCount() > 0) CheatDelete(0);
  }

  void opensAtItsPlaceAndTypes() {
    host_settings.window_positions[PosMemView].x = 30;
    host_settings.window_positions[PosMemView].y = 20;
    QWidget* w = Open("Hex Editor...", ToolWindow::HexEditor);
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->pos(), QPoint(30, 20));
    QCOMPARE(w->windowTitle(), QString("Hex Editor - Editing RAM Offset 0x000000"));
    HexGoto(HexViewCpu, 0x0300, -1);
    QTest::keyClicks(view(), "41");
    QCOMPARE(int(RAM[0x300]), 0x41);
    QCOMPARE(w->windowTitle(), QString("Hex Editor - Editing RAM Offset 0x000301"));
    w->move(70, 60);
    QApplication::processEvents();
    QCOMPARE(host_settings.window_positions[PosMemView].x, w->x());
    RunFrames(2);
    Screenshot(w, "hex_editor");
  }

  void findDialogSearchesAndKeepsItsText() {
    RAM[0x0400] = 0xA9;
    RAM[0x0401] = 0x5C;
    // The search starts at 0, so it finds the planted pair only if A9 5C occurs nowhere below
    // 0x0400.
    HexGoto(HexViewCpu, 0, -1);
    QMenu* edit = nullptr;
    for (QMenu* m : window()->findChildren<QMenu*>())
      if (m->title() == "&Edit") edit = m;
    QVERIFY(edit);
    FindAction(edit, "Find...")->trigger();
    QDialog* find = window()->findChild<QDialog*>("HexFind");
    QVERIFY(find && find->isVisible());
    QLineEdit* what = find->findChild<QLineEdit*>();
    what->setText("a9 5c");
    QPushButton* next = nullptr;
    for (QPushButton* b : find->findChildren<QPushButton*>())
      if (b->text() == "Find Next") next = b;
    QVERIFY(next);
    next->click();
    QCOMPARE(hex.cursor, 0x0400);
    // The selection end is inclusive: a two-byte match runs from 0x0400 to 0x0401.
    QCOMPARE(hex.selection_end, 0x0401);
    QCOMPARE(window()->windowTitle(),
             QString("Hex Editor - Editing RAM Offset 0x000400 - 0x000401, 0x2 bytes selected "));
    // Text through the table, upward from the end.
    RAM[0x0500] = 'Z';
    RAM[0x0501] = 'q';
    for (QRadioButton* b : find->findChildren<QRadioButton*>()) {
      if (b->text().startsWith("Text")) b->setChecked(true);
      if (b->text() == "Up") b->setChecked(true);
    }
    // Starting above the planted text makes the upward search pass down through lower addresses to
    // reach 0x0500.
    HexGoto(HexViewCpu, 0x0700, -1);
    what->setText("Zq");
    next->click();
    QCOMPARE(hex.cursor, 0x0500);
    Screenshot(find, "hex_find");
    find->close();
    QCOMPARE(QString::fromStdString(hex.find_text), QString("Zq"));
    QVERIFY(hex.find_as_text && hex.find_upward);
    // These choices outlive the dialog, so they are put back for the slots that follow.
    hex.find_as_text = hex.find_upward = false;
  }

  void middleButtonFreezes() {
    hex.first_row = 0;
    RAM[0x0013] = 0x77;
    QTest::mouseClick(view(), Qt::MiddleButton, Qt::NoModifier, at(0x13));
    CheatInfo info;
    QCOMPARE(CheatCount(), 1);
    QVERIFY(CheatGet(0, &info));
    QCOMPARE(int(info.addr), 0x13);
    QCOMPARE(int(info.val), 0x77);
    // The byte shows in blue from the next frame on.
    RunFrames(1);
    QImage shot = view()->grab().toImage();
    QPoint cell = at(0x13);
    bool blue = false;
    for (int y = cell.y() - rh() / 2; y < cell.y() + rh() / 2; y++)
      for (int x = cell.x() - cw() / 2; x < cell.x() + 2 * cw(); x++)
        if (shot.pixelColor(x, y) == QColor(0, 0, 255)) blue = true;
    QVERIFY(blue);
    QTest::mouseClick(view(), Qt::MiddleButton, Qt::NoModifier, at(0x13));
    QCOMPARE(CheatCount(), 0);
  }

  // Rows are the font's line spacing apart, so the cursor box holds the
  // glyphs whole and stays off the row above; the header row names the
  // columns and is no row of bytes.
  void rowsFollowTheFontAndAHeaderNamesTheColumns() {
    hex.first_row = 0;
    hex.selection_end = -1;
    hex.pending_digit = -1;
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, at(0x21));
    QCOMPARE(hex.cursor, 0x21);
    QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, QPoint(at(0x05).x(), rh() / 2));
    QCOMPARE(hex.cursor, 0x21);  // a click on the header selects nothing
    RunFrames(1);
    view()->repaint();
    QImage shot = view()->grab().toImage();
    // The cursor box: the black high-nibble cell of offset 0x21.
    int x0 = (8 + 3 * 1) * cw(), first = -1, last = -1;
    for (int y = 0; y < shot.height(); y++) {
      bool full = true;  // a whole line of the cell black: the box, not a glyph
      for (int x = x0; x < x0 + cw(); x++) full = full && shot.pixelColor(x, y) == QColor(Qt::black);
      if (!full) continue;
      if (first < 0) first = y;
      last = y;
    }
    QCOMPARE(first, rh() * 3);  // header, row 0, row 1: the cursor's row starts here
    QCOMPARE(last - first + 1, rh());
    QVERIFY(rh() >= QFontMetrics(view()->font()).height());
    // The header shows the column offsets in a row of their own.
    bool header_ink = false;
    for (int y = 0; y < rh(); y++)
      for (int hx = (8 + 3 * 15) * cw(); hx < (8 + 3 * 15 + 2) * cw(); hx++)
        if (shot.pixelColor(hx, y).lightness() < 128) header_ink = true;
    QVERIFY(header_ink);
  }

  // A table file that cannot be read: the program's error box names it.
  void badTableFileIsReportedInTheErrorBox() {
    QString path = home_ + "/bad.tbl";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("41=A\nzz\n");
    f.close();
    QMenu* file = nullptr;
    for (QMenu* m : window()->findChildren<QMenu*>())
      if (m->title() == "&File") file = m;
    QVERIFY(file);
    ToolSetNextFileName(path);
    FindAction(file, "&Load *.TBL File")->trigger();
    QVERIFY2(QString::fromStdString(host_app->log.Text())
                 .contains("ZORVEN Error: " + path + ": Error Loading Table File At Line 2"),
             host_app->log.Text().c_str());
  }

  void contextMenuFollowsThePointer() {
    hex.first_row = 0;
    // Earlier slots may have left a selection or another cursor position, so both are set to a
    // known state before the menu is filled.
    hex.selection_end = -1;
    hex.cursor = 0;
    QStringList ram = contextTexts(0x0012);
    QCOMPARE(ram, QStringList({"Freeze / Unfreeze Address", "Add Read Breakpoint For Address 0x0012",
                               "Add Write Breakpoint For Address 0x0012",
                               "Add Execute Breakpoint For Address 0x0012", "Add / Remove bookmark"}));
    // A quick breakpoint opens the debugger with the entry in its list.
    QMenu bp_menu;
    HexEditorContextFill(window(), &bp_menu, at(0x0012));
    FindAction(&bp_menu, "Add Write Breakpoint For Address 0x0012")->trigger();
    auto* debugger = dynamic_cast<DebuggerWindow*>(DebugToolsDebugger());
    QVERIFY(debugger && debugger->isVisible());
    QCOMPARE(debugger->breakpointList()->count(), 1);
    QVERIFY(debugger->breakpointList()->item(0)->text().contains("0012"));
    // The list is emptied so that the breakpoint does not outlive this check.
    DbgClearBreakpoints();
    debugger->close();
    HexGoto(HexViewCpu, 0x8000, -1);
    // Puts 0x8004 in the top row, where at() gives x = 64 + 96 + 4 = 164 and y = 6.
    hex.first_row = 0x8000;
    QStringList rom = contextTexts(0x8004);
    QVERIFY(rom.contains("Go Here In Rom File"));
    QVERIFY(rom.contains("Create Game Genie Code At This Address"));
    QVERIFY(!rom.contains("Freeze / Unfreeze Address"));
    // The code for the byte goes to the cheat window's converter.
    QMenu menu;
    HexEditorContextFill(window(), &menu, at(0x8004));
    FindAction(&menu, "Create Game Genie Code At This Address")->trigger();
    CheatWindow* cheats = CheatWindowInstance();
    QVERIFY(cheats && cheats->isVisible());
    int addr, val, compare;
    // Decoding the code back checks its address and value without fixing its letters in the test.
    QVERIFY(CheatDecodeGameGenie(cheats->codeEdit()->text().toLatin1().constData(), &addr, &val, &compare));
    QCOMPARE(addr, 0x8004);
    QCOMPARE(val, int(DbgGetMem(0x8004)));
    QVERIFY(cheats->conversionText().contains(cheats->codeEdit()->text()));
    cheats->close();
  }

  void reopeningResetsTheView() {
    HexSwitchView(HexViewRom);
    window()->close();
    QWidget* w = Open("Hex Editor...", ToolWindow::HexEditor);
    QVERIFY(w);
    QCOMPARE(hex.view, int(HexViewCpu));
    QCOMPARE(hex.first_row, 0);
  }

  void gotoOpensOnTheAskedView() {
    window()->close();
    // The higher offset is passed first, yet the cursor must land on the lower one, 0x8011, with
    // 0x8014 as the inclusive end: four bytes.
    MemoryToolsHexGoto(2, 0x8014, 0x8011);   // the debugger's "Go Here In Rom File" and the converter
    QWidget* w = window();
    QVERIFY(w && w->isVisible());
    QCOMPARE(hex.view, int(HexViewRom));
    QCOMPARE(hex.cursor, 0x8011);
    QCOMPARE(hex.selection_end, 0x8014);
    // Both ends lie in the row starting at 0x8010, so that row has to be within the part shown.
    QVERIFY(hex.first_row <= 0x8010 && hex.first_row + hex.shown_count > 0x8014);
    QCOMPARE(w->windowTitle(), QString("Hex Editor - Editing ROM Offset 0x008011 - 0x008014, 0x4 bytes selected "));
    // Beyond the view: switched, nothing else.
    MemoryToolsHexGoto(1, 0x4000, -1);
    // 0x4000 is one past the end of the PPU's 14-bit address space, so the cursor must stand on
    // the last address, 0x3FFF, and not outside the view.
    QCOMPARE(hex.view, int(HexViewPpu));
    QCOMPARE(hex.cursor, 0x3FFF);
  }

  void cleanupTestCase() {
    while (CheatCount() > 0) CheatDelete(0);
    HostShutdown();
  }
};

QTEST_MAIN(HexEditorWindowTest)
#include "hex_editor_window_test.moc"
