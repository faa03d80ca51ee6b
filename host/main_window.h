#pragma once
// The main window: menus, the picture, drag and drop of games, full screen,
// the message log window and the modeless tool windows.
#include <QMainWindow>
#include <QPointer>

class QAction;
class QMenu;
#include <QPlainTextEdit>
class ScreenWidget;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;
  ScreenWidget* screen() const { return screen_; }
  void present(const uint8_t* frame);
  void refreshLog();
  void refreshTools();
  void closeTools();
  void updatePictureMode();
  void gameLoaded();
  void storeGeometry();
  void openGameDialog();
  void setFullScreen(bool on);
  bool isPictureFullScreen() const { return full_screen_; }
  void showMessageLog();
  QPlainTextEdit* messageLogWindow() const { return log_view_; }
  // Menu actions by their text (for tests and the command table).
  QAction* action(const QString& text) const;
  void saveStateAs();
  void loadStateFrom();
  void recordMovie();
  void replayMovie();
  void recordAvi();
  void toggleMenu();
  // Tool windows added by later parts: owned here, refreshed each frame.
  void addToolWindow(QWidget* tool);
  QMenu* toolsMenu() const { return tools_menu_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  void buildRecentMenu();
  void syncChecks();
  QAction* addCheck(QMenu* menu, const QString& text, bool (*get)(), void (*set)(bool));
  void resizeToPicture();
  ScreenWidget* screen_;
  QMenu* recent_menu_ = nullptr;
  QMenu* tools_menu_ = nullptr;
  QPointer<QPlainTextEdit> log_view_;
  QList<QPointer<QWidget>> tools_;
  bool full_screen_ = false;
  QRect normal_geometry_;
  QList<QAction*> checks_;
  QList<bool (*)()> check_getters_;
};
