#pragma once
// The main window: menus, the picture, drag and drop of games, full screen,
// the message log window and the modeless tool windows.
#include <QMainWindow>
#include <QHash>
#include <QPointer>
#include <functional>

class QAction;
class QActionGroup;
class QMenu;
#include <QPlainTextEdit>
class ScreenWidget;

// Menu items that only the window offers (the emulator commands keep their
// own numbers, 0-92). Every menu action carries its id; ranges hold one id
// per choice.
enum WindowCommand : int {
  WinOpen = 100,
  WinClose,
  WinMessageLog,
  WinExit,
  WinVideoConfig,
  WinFullScreen,
  WinGamepads,
  WinInputPorts,
  WinMapHotkeys,
  WinConvertZvm,
  WinAbout,
  WinNetPlay,
  WinRecordWav,
  WinStopWav,
  WinRunInBackground = 120,
  WinBackgroundInput,
  WinConfirmExit,
  WinAutosave,
  WinPal,
  WinGenie,
  WinNoSpriteLimit,
  WinNoThrottle,
  WinFullScreenOnLoad,
  WinClipSides,
  WinForceAspect,
  WinForceIntegral,
  WinNoAccelWindow,
  WinNoAccelFullScreen,
  WinSoundOn,
  WinMuteTurbo,
  WinMuteFrameAdvance,
  WinFourScore,
  WinAllowUdlr,
  WinAlternateAB,
  WinCycleRenderer,
  WinKeyboardCapture,
  WinDipSwitches,
  WinFdsBuiltinBios,
  WinCycleExact,
  WinWindowSize1 = 160,  // 1x .. 4x
  WinWindowSync0 = 170,
  WinFullScreenSync0 = 175,
  WinScaler0 = 180,
  WinMode0 = 190,
  WinRate0 = 210,
  WinQuality0 = 220,
  WinBufferTime0 = 225,
  WinAutofirePattern0 = 230,  // the 15 patterns
  WinAutofireOffset0 = 250,   // 0 .. 5 frames
  WinPresetStore0 = 260,
  WinPresetExport0 = 263,
  WinPresetImport0 = 266,
  WinTasEditor = 290,
  WinTextHooker = 291,
  WinRewind = 292,
  WinUserGuide = 293,
  WinKeyboardShortcuts = 294,
  WinDendy = 295,
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;
  ScreenWidget* screen() const { return screen_; }
  void present(const uint8_t* frame);
  void refreshLog();
  void refreshTools();
  // Closes the tool windows; false when one stays open (its question was
  // cancelled).
  bool closeTools();
  // resize_window: the window takes the size the window scale gives.
  void updatePictureMode(bool resize_window = true);
  void gameLoaded();
  void storeGeometry();
  void openGameDialog();
  void setFullScreen(bool on);
  bool isPictureFullScreen() const { return full_screen_; }
  void showMessageLog();
  QPlainTextEdit* messageLogWindow() const { return log_view_; }
  // The menu action of an emulator command (0-92) or a WindowCommand.
  QAction* commandAction(int id) const { return actions_.value(id); }
  // Marks the current choices and shows the bound hot keys.
  void syncMenus();
  // "Convert ZVM...": the chooser when names is empty, then the conversion
  // under the wait cursor, a box per failure and the results box.
  void convertLegacyMovies(QStringList names);
  void saveStateAs();
  void loadStateFrom();
  void recordMovie();
  void replayMovie();
  void recordAvi();
  // "Record WAV As...": the save dialog, then the sound log into that file.
  void recordWav();
  void toggleMenu();
  // Tool windows added by later parts: owned here, refreshed each frame.
  void addToolWindow(QWidget* tool);
  // A tool window shown for the first time without a stored place: beside
  // the main window, each further one a step down and across, on the main
  // window's screen. Windows that were moved to a stored place (the
  // property "toolPlaced") are left where they are.
  void placeToolWindow(QWidget* tool);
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
  QAction* addCommand(QMenu* menu, int command);
  QAction* addWindowCommand(QMenu* menu, int id, const QString& text, std::function<void()> run);
  QAction* addCheck(QMenu* menu, int id, const QString& text, bool (*get)(), void (*set)(bool));
  QAction* addChoice(QMenu* menu, QActionGroup* group, int id, const QString& text, std::function<bool()> current,
                     std::function<void()> choose);
  void resizeToPicture();
  ScreenWidget* screen_;
  QMenu* recent_menu_ = nullptr;
  QMenu* tools_menu_ = nullptr;
  QPointer<QPlainTextEdit> log_view_;
  QList<QPointer<QWidget>> tools_;
  bool full_screen_ = false;
  int tools_placed_ = 0;
  QRect normal_geometry_;
  QHash<int, QAction*> actions_;
  QList<QPair<QAction*, std::function<bool()>>> checks_;
};
