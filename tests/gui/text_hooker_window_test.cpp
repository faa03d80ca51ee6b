// The text hooker window on the off-screen platform: a table loaded from a
// file, a tile of the running demo marked with the mouse and snapped, a
// selection saved and loaded, and a translation without a service set.
#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTest>
#include <cstdio>
#include "core/emu.h"
#include "host/host_app.h"
#include "tests/gui/gui_start.h"
#include "host/main_window.h"
#include "host/settings.h"
#include "host/text_hooker_window.h"

class TextHookerWindowTest : public QObject {
  Q_OBJECT
  QString home_;

 private slots:
  void initTestCase() {
    QVERIFY(GuiStartOnDemo("hooker_home", &home_));
    for (int i = 0; i < 120; i++) HostRunFrame(false);
  }

  void hookerWindow() {
    TextHookerWindow* w = TextHookerWindow::Open(host_app->window);
    QVERIFY(w);
    QCOMPARE(w->objectName(), QString("TEXTHOOKER"));
    QCOMPARE(w->hookedText(), QString("Welcome to the Text Hooker!"));

    // A table naming the tile at column 5, row 3 of the screen.
    HookScreen screen;
    TextHookerReadScreen(&screen);
    char line[32];
    snprintf(line, sizeof line, "%02X=ab\r\n", screen.tile[3][5]);
    QString table = home_ + "/fixture.tht";
    FILE* fp = fopen(table.toLocal8Bit().constData(), "wb");
    QVERIFY(fp);
    fputs(line, fp);
    fclose(fp);
    w->loadTable(table);
    QVERIFY(w->hookedText().endsWith("\nTable Loaded Successfully!"));

    // The picture shows the screen's tiles in their colours.
    QImage tiles = w->picture()->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < 240; y += 2)
      for (int x = 0; x < 256; x += 2) colours.insert(tiles.pixel(x, y));
    QVERIFY2(colours.size() >= 3, "the tiles of the demo's title are drawn");

    QTest::mouseClick(w->picture(), Qt::LeftButton, {}, QPoint(5 * 8 + 3, 3 * 8 + 3));
    QVERIFY(HookSelected(w->hooker(), 5, 3));
    w->snap();
    QVERIFY2(w->hookedText().endsWith("Successfully!\n\nab"), qPrintable(w->hookedText()));

    w->saveSelection("one tile");
    QTest::mouseClick(w->picture(), Qt::LeftButton, {}, QPoint(5 * 8 + 3, 3 * 8 + 3));
    QVERIFY(!HookSelected(w->hooker(), 5, 3));
    w->loadSelection(0);
    QVERIFY(HookSelected(w->hooker(), 5, 3));

    host_settings.text_hooker_url.clear();
    w->translate();
    QTRY_VERIFY_WITH_TIMEOUT(!w->translating(), 5000);
    QVERIFY(w->translatedText().startsWith("No translation service"));

    QImage shot = w->grab().toImage();
    QVERIFY(!shot.isNull());
    shot.save(QString(ZORVEN_TEST_TMP) + "/text_hooker_window.png");
    w->close();
  }

  void cleanupTestCase() { HostShutdown(); }
};

QTEST_MAIN(TextHookerWindowTest)
#include "text_hooker_window_test.moc"
