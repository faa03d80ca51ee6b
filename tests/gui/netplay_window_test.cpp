// The "Network Play" window on the off-screen platform against a real
// zorven-server on 127.0.0.1, with no secret service on the session bus.
#include "host/netplay_window.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include "core/emu.h"
#include "core/netplay/net.h"
#include "host/config.h"
#include "host/settings.h"

class NetplayWindowTest : public QObject {
  Q_OBJECT

  QProcess server_;
  int port_ = 0;

  NetplayWindow* findWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* n = qobject_cast<NetplayWindow*>(w)) return n;
    return nullptr;
  }
  QPushButton* button() { return findWindow()->findChild<QPushButton*>(); }
  QString log() { return findWindow()->findChild<QPlainTextEdit*>()->toPlainText(); }
  QLineEdit* edit(const char* name) { return findWindow()->findChild<QLineEdit*>(name); }

 private slots:
  void initTestCase() {
    QVERIFY(EmuInitialize());
    HostNetplayInstall();
    QVERIFY(EmuLoadDemoGame());
    server_.start(ZORVEN_SERVER, {"--port", "0"});
    QVERIFY(server_.waitForReadyRead(5000));
    QString line = QString::fromUtf8(server_.readLine()).trimmed();
    port_ = line.section(':', -1).toInt();
    QVERIFY2(port_ > 0, qPrintable(line));
  }
  void cleanupTestCase() {
    EmuCloseGame();
    server_.terminate();
    server_.waitForFinished(3000);
  }

  void showsTheSettings() {
    host_settings.net_host = "127.0.0.1";
    host_settings.remote_port = port_;
    host_settings.net_nick = "alice";
    HostNetplayOpen(nullptr);
    NetplayWindow* w = findWindow();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("Network Play"));
    QStringList labels;
    for (QLabel* l : w->findChildren<QLabel*>()) labels << l->text();
    for (const char* want : {"Remote Host:", "Nickname:", "Game Key:", "Password:", "Local Players:"})
      QVERIFY2(labels.contains(want), want);
    QCOMPARE(edit("host")->text(), QString("127.0.0.1"));
    QCOMPARE(w->findChild<QSpinBox*>()->value(), port_);
    QCOMPARE(edit("password")->echoMode(), QLineEdit::Password);
    QCOMPARE(w->findChild<QComboBox*>()->count(), 4);
    QCOMPARE(button()->text(), QString("Connect"));
  }

  void connectsChatsAndDisconnects() {
    edit("password")->setText("open");   // the server has none: any password is let in
    QTest::mouseClick(button(), Qt::LeftButton);
    QVERIFY2(NetActive(), qPrintable(log()));
    QCOMPARE(button()->text(), QString("Disconnect"));
    QVERIFY(log().contains("*** Connection established."));
    // No secret service here: the password stays for the run, not in the file.
    QVERIFY(log().contains("*** No secret service: the password is kept for this run only."));
    QCOMPARE(QString::fromStdString(host_settings.net_password), QString("open"));
    ConfigFile file;
    file.Store(ConfigTable(&host_settings));
    QVERIFY(!QString::fromStdString(file.Format()).contains("open"));

    edit("chat")->setText("hello");
    QTest::keyClick(edit("chat"), Qt::Key_Return);
    QVERIFY(edit("chat")->text().isEmpty());
    for (int i = 0; i < 3; i++) {
      uint8_t* frame;
      int32_t* samples;
      int32_t count;
      EmuFrame(&frame, &samples, &count);
    }
    QVERIFY2(log().contains("<alice> hello"), qPrintable(log()));
    QDir().mkpath(ZORVEN_TEST_TMP);
    findWindow()->grab().save(ZORVEN_TEST_TMP "/netplay_window.png");

    QTest::mouseClick(button(), Qt::LeftButton);
    QVERIFY(!NetActive());
    QCOMPARE(button()->text(), QString("Connect"));
    QVERIFY(log().endsWith("*** Connection lost."));
  }

  void refusedConnectionIsLogged() {
    findWindow()->findChild<QSpinBox*>()->setValue(1);   // nothing listens on port 1
    QTest::mouseClick(button(), Qt::LeftButton);
    QVERIFY(!NetActive());
    QVERIFY2(log().contains("*** Winsock: Error connecting to remote host."), qPrintable(log()));
    QCOMPARE(button()->text(), QString("Connect"));
  }
};

QTEST_MAIN(NetplayWindowTest)
#include "netplay_window_test.moc"
