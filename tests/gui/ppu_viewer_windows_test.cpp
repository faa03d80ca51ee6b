// The PPU and name-table viewers in the desktop program on the demo: both
// open from the Tools menu and show the running game (pattern tables, the
// sprite list, the name tables with the game's arrangement), keep their
// place in the configuration, and stay alive across another game load.
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTreeWidget>
#include "core/ppu/ppu.h"
#include "host/settings.h"
#include "tests/gui/gui_start.h"
#include "tests/gui/memory_tools_common.h"
#include "tools/ppu_viewer.h"

using namespace memory_tools_test;

class PpuViewerWindowsTest : public QObject {
  Q_OBJECT

 private:
  QString home_;

 private slots:
  void initTestCase() {
    QVERIFY(GuiStartOnDemo("gui_ppu_viewers_home", &home_));
    RunFrames(5);
  }

  void viewersTakeTheGamesPictures() {
    host_settings.window_positions[PosPpuView].x = 40;
    host_settings.window_positions[PosPpuView].y = -32000;  // saved while minimised
    QWidget* ppu = Open("PPU Viewer...", ToolWindow::PpuViewer);
    QVERIFY(ppu && ppu->isVisible());
    QCOMPARE(ppu->pos(), QPoint(40, 0));
    QWidget* nt = Open("Name Table Viewer...", ToolWindow::NameTableViewer);
    QVERIFY(nt && nt->isVisible());
    uint32_t before = ppu_viewer.pictures;
    RunFrames(3);
    QVERIFY(ppu_viewer.pictures >= before + 3);
    QVERIFY(AnyColour(ppu_viewer.tables[0], sizeof ppu_viewer.tables[0]));
    QVERIFY(AnyColour(nt_viewer.pictures[0], sizeof nt_viewer.pictures[0]));
    QRadioButton* vertical = nullptr;
    for (QRadioButton* b : nt->findChildren<QRadioButton*>())
      if (b->text() == "Vertical") vertical = b;
    QVERIFY(vertical && vertical->isChecked());   // the demo's arrangement
    // Moving a viewer is remembered for the configuration.
    nt->move(120, 90);
    QApplication::processEvents();
    QCOMPARE(host_settings.window_positions[PosNameTable].x, nt->x());
    QCOMPARE(host_settings.window_positions[PosNameTable].y, nt->y());
  }

  void spriteListShowsAll64() {
    QWidget* ppu = ToolWindowGet(ToolWindow::PpuViewer);
    QTreeWidget* list = ppu->findChild<QTreeWidget*>("SpriteList");
    QVERIFY(list);
    QCOMPARE(list->topLevelItemCount(), 64);
    // A sprite the test puts into sprite memory shows at the next picture.
    ::ppu.oam[4 * 5 + 0] = 0x2F;
    ::ppu.oam[4 * 5 + 1] = 0x12;
    ::ppu.oam[4 * 5 + 2] = 0x62;  // behind, flipped sideways, palette 2
    ::ppu.oam[4 * 5 + 3] = 0x30;
    PpuViewerLine(-1, true);
    ppu->repaint();
    QTreeWidgetItem* item = list->topLevelItem(5);
    QStringList texts;
    for (int c = 0; c < 8; c++) texts << item->text(c);
    QCOMPARE(texts, QStringList({"05", "$30", "$2F", "$12", "2", "H-", "behind", ""}));
    QVERIFY(!item->icon(0).isNull());
    // The pointer over the sheet picks the sprite's line (row 1, column 3: sprite 19).
    QMouseEvent move(QEvent::MouseMove, QPointF(545 + 16 * 3 + 5, 15 + 32 + 5), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(ppu, &move);
    QCOMPARE(list->indexOfTopLevelItem(list->currentItem()), 19);
    RunFrames(60);   // the demo's own sprites by now
    // No column cuts its title or its texts, and the list shows them all.
    ::ppu.oam[4 * 6 + 0] = 0xF0;  // off the picture: "hidden"
    PpuViewerLine(-1, true);
    ppu->repaint();
    int total = 0;
    for (int c = 0; c < 8; c++) {
      QVERIFY2(list->columnWidth(c) >= list->header()->sectionSizeHint(c), qPrintable(QString::number(c)));
      QFontMetrics metrics(list->font());
      for (int i = 0; i < list->topLevelItemCount(); i++) {
        QString text = list->topLevelItem(i)->text(c);
        int need = metrics.horizontalAdvance(text) + (c == 0 ? list->iconSize().width() + 4 : 0) + 6;
        QVERIFY2(list->columnWidth(c) >= need, qPrintable(QString("column %1: %2").arg(c).arg(text)));
      }
      total += list->columnWidth(c);
    }
    QVERIFY(list->viewport()->width() >= total);
    Screenshot(ppu, "ppu_viewer");
    Screenshot(ToolWindowGet(ToolWindow::NameTableViewer), "name_table_viewer");
  }

  void scanlineTextIsReadAndShownAgain() {
    QWidget* ppu = ToolWindowGet(ToolWindow::PpuViewer);
    QLineEdit* line = ppu->findChild<QLineEdit*>();
    QVERIFY(line);
    line->selectAll();
    QTest::keyClicks(line, "300");
    QCOMPARE(ppu_viewer.scanline, 239);
    ppu_viewer.scanline = 0;
  }

  void viewersSurviveLoadingAnotherGame() {
    QVERIFY(HostOpenGame(""));
    RunFrames(3);
    for (ToolWindow tool : {ToolWindow::PpuViewer, ToolWindow::NameTableViewer})
      QVERIFY(ToolWindowGet(tool) && ToolWindowGet(tool)->isVisible());
    uint32_t before = ppu_viewer.pictures;
    RunFrames(2);
    QVERIFY(ppu_viewer.pictures > before);
    QVERIFY(AnyColour(nt_viewer.pictures[0], sizeof nt_viewer.pictures[0]));
    // Closed, the hooks go and the pictures stop.
    ToolWindowGet(ToolWindow::PpuViewer)->close();
    before = ppu_viewer.pictures;
    RunFrames(2);
    QCOMPARE(ppu_viewer.pictures, before);
  }

  void cleanupTestCase() {
    HostShutdown();
    QVERIFY(!ppu_viewer.open);
    QVERIFY(!nt_viewer.open);
  }
};

QTEST_MAIN(PpuViewerWindowsTest)
#include "ppu_viewer_windows_test.moc"
