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
#include <QTimer>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include "core/emu.h"
#include "core/netplay/net.h"
#include "core/ppu/video.h"
#include "host/config.h"
#include "host/settings.h"

// Drives the real window through simulated clicks and key presses, with servers running as child
// processes. Qt Test runs the private slots in the order they are declared, and later ones build
// on earlier ones: initTestCase starts the emulator and the first server, showsTheSettings opens
// the window that the rest look up, and the waiting test starts the two-player server that the
// partner test reuses. Results are read from the button's text, the log and NetActive().
// FakePlayer and FakeFrame stand in for a second player over a plain socket.
class NetplayWindowTest : public QObject {
  Q_OBJECT

  QProcess server_;
  int port_ = 0;

  // Looks the window up anew on each call, so no pointer is kept between tests. The helpers below
  // use the result unchecked and need showsTheSettings to have opened the window.
  NetplayWindow* findWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* n = qobject_cast<NetplayWindow*>(w)) return n;
    return nullptr;
  }
  QPushButton* button() { return findWindow()->findChild<QPushButton*>(); }
  QString log() { return findWindow()->findChild<QPlainTextEdit*>()->toPlainText(); }
  QLineEdit* edit(const char* name) { return findWindow()->findChild<QLineEdit*>(name); }

  // A second server whose groups wait for two players.
  QProcess pair_server_;
  // Stays 0 until waitingForThePartnerKeepsTheWindowAlive has read it from the server's first
  // line; partnerLeavingIsTold needs it.
  int pair_port_ = 0;

  static void Frame() {
    uint8_t* frame;
    int32_t* samples;
    int32_t count;
    EmuFrame(&frame, &samples, &count);
  }
  // Binds with port 0, so the system picks a free port, which getsockname then reads back. The
  // caller owns the returned descriptor; on failure it is closed here and -1 comes back.
  static int Listen(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      close(fd);
      return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
  }
  // A player of the demo game speaking the wire format directly.
  static int FakePlayer(int port, const char* nick) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t login[kNetLoginFixedBytes + kNetMaxNickBytes];
    size_t n = NetBuildLogin(game_info->md5, "", "", 1, nick, login);
    // The login counts as accepted once the server has sent this one byte. The recv waits for it,
    // so on return the player is already known to the server.
    uint8_t divisor = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        send(fd, login, n, 0) != ssize_t(n) || recv(fd, &divisor, 1, MSG_WAITALL) != 1) {
      close(fd);
      return -1;
    }
    return fd;
  }
  // Reads one frame's messages up to the end message.
  static bool FakeFrame(int fd) {
    // Each message starts with five bytes: a little-endian 32-bit length, then the type. For
    // example, 2C 01 00 00 gives 0x2C + 0x01 * 256 = 300.
    for (;;) {
      uint8_t m[5];
      pollfd p = {fd, POLLIN, 0};
      // The three-second limit applies to the wait for each message, so a silent server fails the
      // test instead of hanging it.
      if (poll(&p, 1, 3000) <= 0 || recv(fd, m, 5, MSG_WAITALL) != 5) return false;
      if (m[4] == kNetEndOfFrame) return true;
      uint32_t length = uint32_t(m[0] | m[1] << 8 | m[2] << 16 | m[3] << 24);
      // Only these two types have their payload read here. It must be drained even though it is
      // unused, or the next header would be read from the middle of it.
      if (m[4] == kNetChat || m[4] == kNetCheatFile) {
        std::string skip(length, '\0');
        if (length && recv(fd, skip.data(), length, MSG_WAITALL) != ssize_t(length)) return false;
      }
    }
  }
  void connectTo(int port) {
    // The click returns only when the attempt has succeeded, failed or been cancelled, so callers
    // can check the outcome straight away.
    findWindow()->findChild<QSpinBox*>()->setValue(port);
    QTest::mouseClick(button(), Qt::LeftButton);
  }

 private slots:
  void initTestCase() {
    QVERIFY(EmuInitialize());
    HostNetplayInstall();
    QVERIFY(EmuLoadDemoGame());
    server_.start(ZORVEN_SERVER, {"--port", "0"});
    QVERIFY(server_.waitForReadyRead(5000));
    QString line = QString::fromUtf8(server_.readLine()).trimmed();
    // Takes what follows the last colon of the server's first line: a line ending in ":4000" gives
    // 4000. Text that is no number gives 0, which the next check rejects.
    port_ = line.section(':', -1).toInt();
    QVERIFY2(port_ > 0, qPrintable(line));
  }
  void cleanupTestCase() {
    EmuCloseGame();
    for (QProcess* p : {&server_, &pair_server_}) {
      p->terminate();
      p->waitForFinished(3000);
    }
  }

  void showsTheSettings() {
    // Set before the window opens, because the checks below expect its fields to be filled from
    // these values.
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
    // The search covers the whole formatted text, so a setting whose name or value contained
    // "open" would fail it too.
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

  // A server that takes the connection and never answers the login: the
  // windows keep running, the button reads Cancel and ends the attempt.
  void connectingCanBeCancelled() {
    // Well above the three-second bound below, so an early return can only come from the click and
    // not from the timeout.
    host_settings.net_timeout_ms = 10000;
    int port = 0;
    // The system completes the TCP handshake for a listening socket without accept being called,
    // so the connection succeeds and only the login stays unanswered.
    int listener = Listen(&port);
    QVERIFY(listener >= 0);
    QString text_while_waiting;
    // Has to be armed before connectTo, which does not return while the attempt lasts. The timer
    // fires inside that call, and only if events are still handled there; the text is saved
    // because the button reads Connect again afterwards.
    QTimer::singleShot(300, [&] {
      text_while_waiting = button()->text();
      QTest::mouseClick(button(), Qt::LeftButton);
    });
    auto start = std::chrono::steady_clock::now();
    connectTo(port);
    auto waited = std::chrono::steady_clock::now() - start;
    close(listener);
    QCOMPARE(text_while_waiting, QString("Cancel"));
    QVERIFY2(waited < std::chrono::seconds(3), "the click was not seen while connecting");
    QVERIFY(!NetActive());
    QVERIFY2(log().contains("*** Cancelled."), qPrintable(log()));
    QCOMPARE(button()->text(), QString("Connect"));
  }

  // Connected to a group that waits for a second player: the frame waits,
  // the window does not; the server's notice shows and Disconnect works.
  void waitingForThePartnerKeepsTheWindowAlive() {
    pair_server_.start(ZORVEN_SERVER, {"--port", "0", "--group-size", "2"});
    QVERIFY(pair_server_.waitForReadyRead(5000));
    pair_port_ = QString::fromUtf8(pair_server_.readLine()).trimmed().section(':', -1).toInt();
    QVERIFY(pair_port_ > 0);
    connectTo(pair_port_);
    QVERIFY2(NetActive(), qPrintable(log()));
    QString log_while_waiting;
    // Frame() below blocks while the second player is missing, so the log, the screenshot and the
    // click must all happen from within it.
    QTimer::singleShot(500, [&] {
      log_while_waiting = log();
      QDir().mkpath(ZORVEN_TEST_TMP);
      findWindow()->grab().save(ZORVEN_TEST_TMP "/netplay_waiting.png");
      QTest::mouseClick(button(), Qt::LeftButton);
    });
    auto start = std::chrono::steady_clock::now();
    Frame();
    auto waited = std::chrono::steady_clock::now() - start;
    QVERIFY2(waited < std::chrono::seconds(3), "the click was not seen while the frame waited");
    QVERIFY2(log_while_waiting.contains("*** Waiting for 1 more player."), qPrintable(log_while_waiting));
    QVERIFY(!NetActive());
    QCOMPARE(button()->text(), QString("Connect"));
    QVERIFY(log().endsWith("*** Connection lost."));
  }

  // The partner leaves: the remaining player is told in the chat and on screen.
  void partnerLeavingIsTold() {
    // The fake player joins first and the window fills the group of two.
    int bob = FakePlayer(pair_port_, "bob");
    QVERIFY(bob >= 0);
    connectTo(pair_port_);
    QVERIFY2(NetActive(), qPrintable(log()));
    for (int i = 0; i < 3; i++) {
      uint8_t pad = 0;
      // Bob's input goes out before Frame(), which would otherwise wait for it on this same
      // thread. FakeFrame then empties his socket up to the end of that frame.
      QCOMPARE(send(bob, &pad, 1, 0), ssize_t(1));
      Frame();
      QVERIFY(NetActive());
      QVERIFY(FakeFrame(bob));
    }
    close(bob);
    // Cleared so that the comparison below can only match a message posted after bob left.
    video_state.message_text[0] = 0;
    // The notice may take more than one frame to arrive, so up to three are run, stopping as soon
    // as it is logged.
    for (int i = 0; i < 3 && !log().contains("bob left"); i++) Frame();
    QVERIFY(NetActive());
    QVERIFY2(log().contains("*** bob left the game."), qPrintable(log()));
    QCOMPARE(QString(video_state.message_text), QString("*** bob left the game."));
    findWindow()->grab().save(ZORVEN_TEST_TMP "/netplay_partner_left.png");
    QTest::mouseClick(button(), Qt::LeftButton);
    QVERIFY(!NetActive());
  }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a Q_OBJECT class is defined in a source file.
QTEST_MAIN(NetplayWindowTest)
#include "netplay_window_test.moc"
