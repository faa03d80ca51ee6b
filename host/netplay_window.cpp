#include "host/netplay_window.h"
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include "core/cheats/cheat.h"
#include "core/emu.h"
#include "core/netplay/net.h"
#include "host/commands.h"
#include "host/host_app.h"
#include "host/main_window.h"
#include "host/secret_store.h"
#include "host/settings.h"

namespace {

// Becomes null by itself when the window deletes itself on closing, so the callbacks test it and
// HostNetplayOpen knows to build a new one.
QPointer<NetplayWindow> window;
// Stays set for the whole run, so a password the user has emptied is not fetched again when the
// window is reopened.
bool password_looked_up;

void LogChanged() {
  if (window) window->refreshLog();
}

void ConnectionChanged(bool connected) {
  if (window) window->connectionChanged(connected);
}

// The cheat list during a network game: the game's own file is written
// back and read again at the start; a file the server pushes replaces the
// list and is never saved; at the end the list is discarded unsaved and the
// game's own file read again.
void CheatsStart() {
  // False writes the list to its file, true drops it unsaved. Either way the flush comes before
  // the load that refills the list.
  CheatFlushFile(false);
  CheatLoadFile(nullptr);
}

void CheatsStop() {
  CheatFlushFile(true);
  CheatLoadFile(nullptr);
}

bool CheatsPushed(const char* text, size_t size) {
  CheatFlushFile(true);
  CheatLoadText(text, size, "the server's cheat file");
  NetLog("*** The server sent a cheat file (" + std::to_string(size) + " bytes).");
  return true;
}

// While the client waits for the server (connecting, or a frame waiting for
// the other players) the windows keep running: the picture is redrawn, the
// chat works and the button cancels. An exit request ends the wait.
void Waiting() {
  if (!host_app) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  if (!HostPumpMessages()) {
    NetCancel();
    return;
  }
  if (host_app->window) {
    host_app->window->update();
    host_app->window->refreshTools();
  }
}

bool SendCommand(int code) {
  NetSendCommand(uint8_t(code), 0);
  return true;
}

// The password of the configuration file (an old one written in the clear is
// still read) or, when it has none, the one in the secret service.
void LookUpPassword() {
  if (password_looked_up) return;
  password_looked_up = true;
  if (host_settings.net_password.empty()) HostSecretLoad(&host_settings.net_password);
}

}  // namespace

NetplayWindow::NetplayWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle("Network Play");
  setObjectName("NetworkPlay");
  setAttribute(Qt::WA_DeleteOnClose);
  LookUpPassword();
  HostSettings& s = host_settings;
  host_ = new QLineEdit(QString::fromStdString(s.net_host));
  port_ = new QSpinBox;
  port_->setRange(1, 65535);
  // A stored port outside 1 to 65535, such as 0 or 70000, shows the default instead.
  port_->setValue(s.remote_port > 0 && s.remote_port <= 65535 ? s.remote_port : kNetDefaultPort);
  nick_ = new QLineEdit(QString::fromStdString(s.net_nick));
  nick_->setMaxLength(kNetMaxNickBytes);
  game_key_ = new QLineEdit(QString::fromStdString(s.net_game_key));
  password_ = new QLineEdit(QString::fromStdString(s.net_password));
  password_->setEchoMode(QLineEdit::Password);
  local_players_ = new QComboBox;
  for (int i = 1; i <= 4; i++) local_players_->addItem(QString::number(i));
  // The index is the player count less one: 3 players select index 2, and a stored value outside 1
  // to 4 selects index 0, one player.
  local_players_->setCurrentIndex(s.net_local_players >= 1 && s.net_local_players <= 4 ? s.net_local_players - 1 : 0);
  connect_ = new QPushButton(NetActive() ? "Disconnect" : "Connect");
  log_ = new QPlainTextEdit;
  log_->setReadOnly(true);
  log_->setMinimumSize(360, 180);
  chat_ = new QLineEdit;
  chat_->setPlaceholderText("Chat");
  host_->setObjectName("host");
  nick_->setObjectName("nick");
  game_key_->setObjectName("gameKey");
  password_->setObjectName("password");
  chat_->setObjectName("chat");

  auto* server = new QHBoxLayout;
  server->addWidget(host_, 1);
  server->addWidget(port_);
  auto* form = new QFormLayout;
  form->addRow("Remote Host:", server);
  form->addRow("Nickname:", nick_);
  form->addRow("Game Key:", game_key_);
  form->addRow("Password:", password_);
  form->addRow("Local Players:", local_players_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(connect_);
  layout->addWidget(log_, 1);
  layout->addWidget(chat_);

  connect(connect_, &QPushButton::clicked, this, &NetplayWindow::toggleConnection);
  connect(chat_, &QLineEdit::returnPressed, this, [this] {
    std::string line = chat_->text().toStdString() + "\n";
    NetChatInput(&line);
    chat_->clear();
  });
  refreshLog();
}

// The child widgets still exist here, since QWidget's own destructor deletes them later, so the
// fields can be read.
NetplayWindow::~NetplayWindow() { storeSettings(); }

void NetplayWindow::refreshLog() {
  log_->setPlainText(QString::fromStdString(NetChatLogText()));
  // setPlainText puts the view back at the top, so it is scrolled down to the newest line each
  // time.
  log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

void NetplayWindow::connectionChanged(bool connected) {
  connecting_ = false;
  connect_->setText(connected ? "Disconnect" : "Connect");
}

void NetplayWindow::storeSettings() {
  HostSettings& s = host_settings;
  s.net_host = host_->text().toStdString();
  s.remote_port = port_->value();
  s.net_nick = nick_->text().toStdString();
  s.net_game_key = game_key_->text().toStdString();
  s.net_local_players = local_players_->currentIndex() + 1;
  std::string password = password_->text().toStdString();
  // The order of the tests matters: the secret service is only called when the password has
  // changed, and the message only appears when storing failed for a password that is not empty.
  // The comparison needs the old value, so the assignment comes last.
  if (password != s.net_password && !HostSecretStore(password) && !password.empty())
    NetLog("*** No secret service: the password is kept for this run only.");
  s.net_password = password;
}

void NetplayWindow::toggleConnection() {
  // Cancel while connecting, Disconnect while playing: inside a wait the
  // waiting call ends first and then disconnects.
  if (connecting_ || NetWaiting() || net_client.socket >= 0 || NetActive()) {
    NetCancel();
    return;
  }
  if (!game_info) {
    NetLog("*** Load a game before connecting.");
    return;
  }
  storeSettings();
  const HostSettings& s = host_settings;
  net_settings.host = s.net_host;
  net_settings.port = s.remote_port;
  net_settings.nick = s.net_nick;
  net_settings.game_key = s.net_game_key;
  net_settings.password = s.net_password;
  net_settings.local_players = s.net_local_players;
  net_settings.timeout_ms = s.net_timeout_ms > 0 ? s.net_timeout_ms : kNetDefaultTimeoutMs;
  connecting_ = true;
  connect_->setText("Cancel");
  QPointer<NetplayWindow> self(this);  // the window may be closed meanwhile
  NetConnect();
  if (!self) return;
  connecting_ = false;
  connect_->setText(NetActive() ? "Disconnect" : "Connect");
}

void NetplayWindow::closeEvent(QCloseEvent* event) {
  NetCancel();
  event->accept();
}

void HostNetplayInstall() {
  NetInstall();
  net_hooks = NetHooks{};
  net_hooks.log_changed = LogChanged;
  net_hooks.connection_changed = ConnectionChanged;
  net_hooks.command = InputPerformSimpleCommand;
  net_hooks.cheats_start = CheatsStart;
  net_hooks.cheats_stop = CheatsStop;
  net_hooks.cheats_pushed = CheatsPushed;
  net_hooks.waiting = Waiting;
  command_hooks.network_send = SendCommand;
}

void HostNetplayOpen(QWidget* parent) {
  if (!window) window = new NetplayWindow(parent);
  window->show();
  window->raise();
  window->activateWindow();
}
