#pragma once
// The main window: menus, the picture, and the frame loop driven by a timer.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

class ScreenWidget;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;
  bool openGame(const QString& path);   // empty: the built-in demo cartridge
  void stepFrame();                     // one pass of the host loop
  ScreenWidget* screen() const { return screen_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  void onOpen();
  void onTick();
  ScreenWidget* screen_;
  QTimer timer_;
  QElapsedTimer clock_;
  double next_frame_ms_ = 0;
  uint8_t pad_bits_ = 0;
};
