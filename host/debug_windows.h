#pragma once
// The debugging tool windows (see debug_tools.h for how they are opened).
#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;

class DebuggerWindow : public QWidget {
 public:
  explicit DebuggerWindow(QWidget* parent = nullptr);
  // Shows the state at the program counter (after a break and on opening).
  void showBreak();
  void refreshBreakpoints();
  void showDisassembly(uint32_t top);
  void setHolding(bool holding);
  QPushButton* button(const char* name) const;
  QPlainTextEdit* pane() const { return pane_; }
  QListWidget* breakpointList() const { return breakpoints_; }
  void addBreakpointAt(uint16_t address, uint8_t flags);

 protected:
  void showEvent(class QShowEvent* event) override;
  void closeEvent(class QCloseEvent* event) override;
  bool eventFilter(QObject* watched, class QEvent* event) override;

 private:
  void takeRegisters();
  void command(void (*action)());
  void stepOver();
  void stepOut();
  void seekTo();
  void editBreakpoint(int index);
  void addBookmark();
  void deleteBookmark();
  void refillBookmarks();
  int lineAddressAt(int y) const;
  void paneMenu(const class QPoint& at);
  QPlainTextEdit* pane_;
  QScrollBar* scroll_;
  QLineEdit *a_, *x_, *y_, *pc_, *seek_;
  QCheckBox* flags_[8];
  QGroupBox* stack_box_;
  QPlainTextEdit* stack_;
  QLabel *ppu_, *sprite_, *scanline_, *status_;
  QListWidget* breakpoints_;
  QListWidget* bookmarks_;
  QLineEdit* bookmark_field_;
  QCheckBox *bad_opcode_, *symbolic_;
  uint32_t top_ = 0;
  std::vector<uint16_t> line_addresses_;
};

class BreakpointDialog : public QDialog {
 public:
  // index < 0: a new entry.
  BreakpointDialog(QWidget* parent, int index);
  void accept() override;
  QLineEdit *start_, *end_, *condition_, *name_;
  QCheckBox *read_, *write_, *execute_, *forbid_;
  QRadioButton *cpu_, *ppu_, *sprite_;

 private:
  void syncEnabled();
  int index_;
};

class TraceLoggerWindow : public QWidget {
 public:
  explicit TraceLoggerWindow(QWidget* parent = nullptr);
  void refresh();
  void startStop();
  QPushButton* startButton() const { return start_; }
  QPlainTextEdit* pane() const { return pane_; }
  QRadioButton *log_last_, *log_file_;
  QComboBox* capacity_;
  QLineEdit* path_;
  QCheckBox *registers_, *flags_, *new_code_, *new_data_, *auto_update_;

 protected:
  void closeEvent(class QCloseEvent* event) override;

 private:
  bool askForCdl();
  void syncControls();
  void optionsChanged(QCheckBox* box);
  // The lines a view position shows: the ring while logging, the lines it
  // held when logging stopped afterwards.
  int heldLines() const;
  QString heldLine(int i) const;
  void showLines(bool follow);
  QPlainTextEdit* pane_;
  QScrollBar* scroll_;
  QLabel* status_;
  QPushButton *start_, *browse_;
  int view_ = 0;
  std::vector<std::string> kept_;
};

class CdlWindow : public QWidget {
 public:
  explicit CdlWindow(QWidget* parent = nullptr);
  bool reopen();   // a fresh log for the loaded game; false: none possible
  void refresh();
  QPushButton* startButton() const { return start_; }
  QLabel *code_, *data_, *undefined_;

 protected:
  void closeEvent(class QCloseEvent* event) override;

 private:
  bool traceDependsOnLog();
  void startPause();
  void load();
  void saveAs();
  void save();
  void saveStripped();
  QPushButton* start_;
  QString path_;
};

class InlineAssemblerDialog : public QDialog {
 public:
  InlineAssemblerDialog(QWidget* parent, uint16_t start);
  void enter();
  void apply();
  void undo();
  void save();
  QLineEdit* input_;
  QListWidget* patches_;
  QLabel* pc_;

 protected:
  void keyPressEvent(class QKeyEvent* event) override;

 private:
  void refreshPc();
  QComboBox* history_;
};

class RomPatcherDialog : public QDialog {
 public:
  explicit RomPatcherDialog(QWidget* parent = nullptr);
  void refresh();
  QLineEdit *offset_, *patch_;
  QCheckBox* file_address_;
  QLabel *caption_, *data_, *disasm_;
  QPushButton *apply_, *save_;

 private:
  void select();
  void applyPatch();
  int offset_value_ = -1;
};

// Boxes of the tool windows; with quiet errors (tests) they go to the
// message log only, and a question is answered "Yes".
void ToolBox(QWidget* parent, const QString& title, const QString& text);
// The title of the tools' error boxes (the program's own error box's).
inline constexpr char kToolErrorTitle[] = "ZORVEN Error";
bool ToolAsk(QWidget* parent, const QString& title, const QString& text);
// The fixed-pitch font of the tool panes.
class QFont;
QFont ToolFixedFont();
// Reads a save or open file name; tests set the next answer beforehand.
QString ToolFileName(QWidget* parent, bool save, const QString& title, const QString& filter,
                     const QString& folder = QString());
void ToolSetNextFileName(const QString& name);
// Tool windows at the position the configuration keeps for them, and back.
void ToolPlaceWindow(QWidget* w);
void ToolStoreWindow(const QWidget* w);
// The same for a window position slot of the configuration (PosMemView, ...).
void ToolPlaceWindowAt(QWidget* w, int slot);
void ToolStoreWindowAt(const QWidget* w, int slot);
