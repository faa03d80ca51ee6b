#pragma once
// The "Network Play" window: server, nickname, game key, password and local
// players, the Connect/Disconnect button, the chat log and the chat line.
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

class NetplayWindow : public QWidget {
  Q_OBJECT
 public:
  explicit NetplayWindow(QWidget* parent = nullptr);
  ~NetplayWindow() override;
  void refreshLog();
  void connectionChanged(bool connected);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void toggleConnection();
  void storeSettings();

  QLineEdit* host_;
  QSpinBox* port_;
  QLineEdit* nick_;
  QLineEdit* game_key_;
  QLineEdit* password_;
  QComboBox* local_players_;
  QPushButton* connect_;
  QPlainTextEdit* log_;
  QLineEdit* chat_;
  bool connecting_ = false;
};

// Installs the network-play hooks of the desktop program (once, at start-up).
void HostNetplayInstall();
// Opens the window, or raises it when it is open.
void HostNetplayOpen(QWidget* parent);
