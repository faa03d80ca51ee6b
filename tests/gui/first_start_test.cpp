// The desktop program's very first start (no configuration file yet): the
// window opens at a whole scale that fits the screen, 3x where it fits, and
// the choice is kept in the configuration written at the end.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>
#include "core/emu.h"
#include "host/host_app.h"
#include "tests/gui/gui_start.h"
#include "host/main_window.h"
#include "host/picture.h"
#include "host/screen_widget.h"

class FirstStartTest : public QObject {
  Q_OBJECT

 private slots:
  void windowOpensAtTheLargestScaleThatFits() {
    QString home;
    QVERIFY(GuiStartFresh("first_start_home", &home));
    QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    PictureGeometry g;
    g.first_line = 8;
    g.last_line = 231;
    int want = PictureFirstStartScale(g, free.width(), free.height(), 16, 80);
    QVERIFY(want > 1);   // both the off-screen platform and the test display fit 2x at least
    QCOMPARE(host_settings.win_size_x, double(want));
    QCOMPARE(host_settings.win_size_y, double(want));
    QVERIFY(QTest::qWaitForWindowExposed(host_app->window));
    QCOMPARE(host_app->window->screen()->size(), QSize(256 * want, 224 * want));
    for (int i = 0; i < 30; i++) HostRunFrame(false);
    QByteArray shot = qgetenv("ZORVEN_GUI_SCREENSHOT");
    if (!shot.isEmpty()) {
      QTest::qWait(300);
      QVERIFY(host_app->window->screen()->screen()->grabWindow(0).save(QString::fromLocal8Bit(shot)));
    }
    HostShutdown();
    QFile cfg(home + "/zorven.cfg");
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    QByteArray text = cfg.readAll();
    double scale = want;
    QByteArray encoded = QByteArray(reinterpret_cast<const char*>(&scale), 8).toBase64();
    QVERIFY2(text.contains("winsizemulx base64:" + encoded + "\n"), text.constData());
  }
};

QTEST_MAIN(FirstStartTest)
#include "first_start_test.moc"
