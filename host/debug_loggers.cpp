// The trace logger and code/data logger windows.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include "core/emu.h"
#include "host/commands.h"
#include "host/debug_tools.h"
#include "host/debug_windows.h"
#include "host/host_app.h"
#include "host/tool_windows.h"
#include "tools/cdl.h"
#include "tools/debugger.h"
#include "tools/trace.h"

namespace {

// Lines on one page of the trace pane. The scroll range, the page step and the slice drawn by
// showLines use it, and the pane's minimum height is written out as 21 * 16 pixels for the same 21
// lines, so change them together.
constexpr int kTracePage = 21;

// How to see the lines while the game runs: the bound pause key named.
QString PauseHint() {
  // The key text can be empty, and the hint then names the menu item instead of a key.
  std::string key = CommandMappingText(host_settings.command_mapping[CmdPause]);
  QString how = key.empty() ? QString("Pause the game (NES > Pause)")
                            : QString("Press %1 to pause the game").arg(QString::fromStdString(key));
  return how + ", or snap \nthe debugger to update this window.\n";
}

}  // namespace

// ---- Trace logger ---------------------------------------------------------------------

TraceLoggerWindow::TraceLoggerWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle("Trace Logger");
  setObjectName("Trace Logger");
  auto* top = new QVBoxLayout(this);
  auto* pane_row = new QHBoxLayout;
  pane_ = new QPlainTextEdit("Welcome to the Trace Logger.");
  pane_->setReadOnly(true);
  pane_->setFont(ToolFixedFont());
  pane_->setLineWrapMode(QPlainTextEdit::NoWrap);
  pane_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pane_->setMinimumSize(640, 21 * 16);
  scroll_ = new QScrollBar(Qt::Vertical);
  scroll_->setRange(0, 0);
  // Scrolling draws from one of two sources: the live ring, when it may be shown (game paused or
  // automatic update ticked), or the copy in kept_ after a stop. A trace that goes to a file, or a
  // running one without automatic update, leaves the pane alone.
  connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) {
    bool live = trace.logging && !trace.to_file && (EmuIsPaused() || auto_update_->isChecked());
    if (!live && (trace.logging || kept_.empty())) return;
    view_ = v;
    showLines(false);
  });
  pane_row->addWidget(pane_);
  pane_row->addWidget(scroll_);
  top->addLayout(pane_row);
  status_ = new QLabel;
  top->addWidget(status_);

  auto* controls = new QGridLayout;
  start_ = new QPushButton("Start Logging");
  start_->setObjectName("Start Logging");
  connect(start_, &QPushButton::clicked, this, [this] { startStop(); });
  controls->addWidget(start_, 0, 0);
  log_last_ = new QRadioButton("Log last");
  log_file_ = new QRadioButton("Log to File");
  log_last_->setChecked(true);
  capacity_ = new QComboBox;
  // The item text is also the value: startStop turns it back into a number with toInt, so the
  // items must stay plain digits.
  for (int size : trace_ring_sizes) capacity_->addItem(QString::number(size));
  controls->addWidget(log_last_, 1, 0);
  controls->addWidget(capacity_, 1, 1);
  controls->addWidget(new QLabel("instructions"), 1, 2);
  controls->addWidget(log_file_, 2, 0);
  path_ = new QLineEdit;
  browse_ = new QPushButton("Browse...");
  controls->addWidget(path_, 2, 1);
  controls->addWidget(browse_, 2, 2);
  // One connection covers both radio buttons: they exclude each other, so log_last_ toggles on
  // either choice.
  connect(log_last_, &QRadioButton::toggled, this, [this] { syncControls(); });
  connect(browse_, &QPushButton::clicked, this, [this] {
    QString name = ToolFileName(this, true, "Log Trace As...", "6502 Trace Log File(*.log *.txt)");
    if (!name.isEmpty()) path_->setText(name);
  });
  registers_ = new QCheckBox("Log state of A, X and Y registers");
  flags_ = new QCheckBox("Log Processor Status Flags");
  new_code_ = new QCheckBox("Only log newly mapped code");
  new_data_ = new QCheckBox("Only log code that accesses newly mapped data");
  auto_update_ = new QCheckBox("Automatically update Window While logging");
  registers_->setChecked(trace.options & TraceRegisters);
  flags_->setChecked(trace.options & TraceFlags);
  int row = 3;
  for (QCheckBox* b : {registers_, flags_, new_code_, new_data_, auto_update_}) {
    controls->addWidget(b, row++, 0, 1, 3);
    // clicked comes from the user and not from setChecked, so code that changes a box neither asks
    // about the Code/Data Logger again nor rewrites trace.options.
    connect(b, &QCheckBox::clicked, this, [this, b] { optionsChanged(b); });
  }
  top->addLayout(controls);
  auto* timer = new QTimer(this);
  // Polls every 100 ms, ten times a second, for new lines and a changed logging state. A hidden
  // window skips the work.
  connect(timer, &QTimer::timeout, this, [this] {
    if (isVisible()) refresh();
  });
  timer->start(100);
  syncControls();
}

// Makes sure the Code/Data Logger runs, asking the user first. True means it is logging, whether
// it was before or was started here. On false the callers untick the option or do not start the
// trace.
bool TraceLoggerWindow::askForCdl() {
  if (cdl.logging) return true;
  if (!ToolAsk(this, "Start Code/Data Logger?",
               "In order for some of the features you have selected to take effect, the Code/Data Logger "
               "must also be running. Would you like to Start the Code/Data Logger Now?"))
    return false;
  ToolWindowOpen(ToolWindow::CodeDataLogger);
  CdlStart();
  // The pointer is null while no logger window exists. Refreshing here shows the new state at once
  // instead of at that window's next timer tick.
  if (auto* w = static_cast<CdlWindow*>(DebugToolsCodeDataLogger())) w->refresh();
  return cdl.logging;
}

// Rebuilds trace.options as a whole from the boxes. The question about the Code/Data Logger is
// asked here only while a trace runs, since startStop asks it before a start. A refusal unticks
// the box first, so its bit is not set below.
void TraceLoggerWindow::optionsChanged(QCheckBox* box) {
  if ((box == new_code_ || box == new_data_) && box->isChecked() && trace.logging && !askForCdl())
    box->setChecked(false);
  // With automatic update off, refresh no longer draws a running trace, so the hint replaces lines
  // that would go stale.
  if (box == auto_update_ && !box->isChecked() && !EmuIsPaused()) pane_->setPlainText(PauseHint());
  trace.options = (registers_->isChecked() ? TraceRegisters : 0) | (flags_->isChecked() ? TraceFlags : 0) |
                  (new_code_->isChecked() ? TraceNewCode : 0) | (new_data_->isChecked() ? TraceNewData : 0);
}

// Derives the controls' state from trace.logging and the chosen target. The timer also gets here
// through refresh, so the controls follow a trace that was stopped elsewhere. Target, size and
// path are locked during a trace.
void TraceLoggerWindow::syncControls() {
  bool logging = trace.logging;
  bool file = log_file_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{log_last_, log_file_}) w->setEnabled(!logging);
  capacity_->setEnabled(!logging && !file);
  browse_->setEnabled(!logging && file);
  path_->setEnabled(!logging && file);
  // refresh does not draw a file trace, so automatic update has no meaning there and is cleared
  // before the box is disabled.
  if (file) auto_update_->setChecked(false);
  auto_update_->setEnabled(!file);
  start_->setText(logging ? "Stop Logging" : "Start Logging");
}

void TraceLoggerWindow::startStop() {
  std::string error;
  if (trace.logging) {
    // The lines logged so far stay shown and can be scrolled.
    kept_.clear();
    // The copy is made before TraceStop because heldLine reads the ring while trace.logging is set
    // and kept_ afterwards. A file trace leaves kept_ empty, and the pane is then not redrawn.
    if (!trace.to_file)
      for (int i = 0; i < trace.ring_count; i++) kept_.push_back(TraceRingLine(i));
    if (!TraceStop(&error)) ToolBox(this, "File Error", QString::fromStdString(error));
    if (!kept_.empty()) showLines(true);
    syncControls();
    return;
  }
  kept_.clear();
  // If the user declines the Code/Data Logger, no trace is started at all, rather than one whose
  // filter has nothing to work with.
  if ((new_code_->isChecked() || new_data_->isChecked()) && !askForCdl()) return;
  // Passing registers_ avoids both special cases of optionsChanged, so this call just gathers the
  // boxes into trace.options before the trace begins.
  optionsChanged(registers_);
  if (log_file_->isChecked()) {
    QByteArray path = path_->text().toLocal8Bit();
    if (!TraceStartFile(path.constData(), &error)) {
      ToolBox(this, "File Error", QString("Error Opening File %1").arg(path_->text()));
      return;
    }
  } else {
    int capacity = capacity_->currentText().toInt();
    if (!TraceStartRing(capacity, &error)) {
      ToolBox(this, kToolErrorTitle, QString::fromStdString(error));
      return;
    }
    // The byte count is the number of lines times the fixed slot of one line. The text stays until
    // refresh may draw, which needs a paused game or automatic update.
    pane_->setPlainText(QString("Allocating Memory...\n%1 Bytes Allocated...\n%2")
                            .arg(capacity * kTraceLineSlot)
                            .arg(PauseHint()));
  }
  view_ = 0;
  syncControls();
}

// Must pick the same source as heldLine, the ring while logging and kept_ otherwise, or showLines
// would index one list with the length of the other.
int TraceLoggerWindow::heldLines() const { return trace.logging ? trace.ring_count : int(kept_.size()); }

QString TraceLoggerWindow::heldLine(int i) const {
  if (trace.logging) return QString::fromStdString(TraceRingLine(i));
  return i >= 0 && i < int(kept_.size()) ? QString::fromStdString(kept_[size_t(i)]) : QString();
}

// The page of lines from view_ (the last page when following), the scroll
// bar over all held lines and which of them are shown.
void TraceLoggerWindow::showLines(bool follow) {
  int held = heldLines();
  int max_top = std::max(0, held - kTracePage);
  // setRange and setValue can emit valueChanged, whose handler calls showLines again, so the
  // signals are off until the bar is set.
  scroll_->blockSignals(true);
  scroll_->setRange(0, max_top);
  scroll_->setPageStep(kTracePage);
  // Following pauses while the user holds the slider, so the page is not pulled away during a
  // drag.
  if (follow && !scroll_->isSliderDown()) view_ = max_top;
  // view_ may come from a longer list than the one now held, so it is brought back into range
  // before it is used as an index.
  view_ = std::clamp(view_, 0, max_top);
  scroll_->setValue(view_);
  scroll_->blockSignals(false);
  QString text;
  int end = std::min(held, view_ + kTracePage);
  for (int i = view_; i < end; i++) text += heldLine(i) + "\n";
  pane_->setPlainText(text);
  status_->setText(held ? QString("Lines %1 to %2 of the %3 held").arg(view_ + 1).arg(end).arg(held)
                        : QString());
}

void TraceLoggerWindow::refresh() {
  syncControls();
  // After a stop this return keeps the page of kept_ that the user scrolled to.
  if (!trace.logging || trace.to_file) return;
  if (!EmuIsPaused() && !auto_update_->isChecked()) return;
  showLines(true);
}

void TraceLoggerWindow::closeEvent(QCloseEvent* event) {
  ToolStoreWindow(this);
  if (trace.logging) {
    std::string error;
    if (!TraceStop(&error)) ToolBox(this, "File Error", QString::fromStdString(error));
  }
  kept_.clear();
  status_->clear();
  // The boxes below are unticked by setChecked, which does not run optionsChanged, so the two bits
  // have to be cleared here as well.
  trace.options &= ~(TraceNewCode | TraceNewData);
  new_code_->setChecked(false);
  new_data_->setChecked(false);
  pane_->setPlainText("Welcome to the Trace Logger.");
  log_last_->setChecked(true);
  syncControls();
  QWidget::closeEvent(event);
}

// ---- Code/data logger ---------------------------------------------------------------------

CdlWindow::CdlWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle("Code Data Logger");
  setObjectName("Code Data Logger");
  auto* top = new QVBoxLayout(this);
  auto* stats = new QGroupBox("Statistics");
  auto* grid = new QGridLayout(stats);
  code_ = new QLabel;
  data_ = new QLabel;
  undefined_ = new QLabel;
  grid->addWidget(new QLabel("Bytes Logged As Code"), 0, 0);
  grid->addWidget(code_, 0, 1);
  grid->addWidget(new QLabel("Bytes Logged as data"), 1, 0);
  grid->addWidget(data_, 1, 1);
  grid->addWidget(new QLabel("Bytes Not Logged"), 2, 0);
  grid->addWidget(undefined_, 2, 1);
  for (QLabel* l : {code_, data_, undefined_}) l->setFont(ToolFixedFont());
  top->addWidget(stats);
  auto* buttons = new QGridLayout;
  start_ = new QPushButton("Start");
  start_->setObjectName("Start");
  auto* reset = new QPushButton("Reset Log");
  auto* load = new QPushButton("Load...");
  auto* save_as = new QPushButton("Save as...");
  auto* save = new QPushButton("Save");
  auto* stripped = new QPushButton("Save Stripped iNes Rom...");
  buttons->addWidget(start_, 0, 0);
  buttons->addWidget(reset, 0, 1);
  buttons->addWidget(load, 1, 0);
  buttons->addWidget(save_as, 1, 1);
  buttons->addWidget(save, 2, 0);
  buttons->addWidget(stripped, 2, 1);
  top->addLayout(buttons);
  connect(start_, &QPushButton::clicked, this, [this] { startPause(); });
  connect(reset, &QPushButton::clicked, this, [this] {
    CdlReset();
    refresh();
  });
  // this-> is needed because the local button pointers load and save hide the methods of the same
  // names.
  connect(load, &QPushButton::clicked, this, [this] { this->load(); });
  connect(save_as, &QPushButton::clicked, this, [this] { saveAs(); });
  connect(save, &QPushButton::clicked, this, [this] { this->save(); });
  connect(stripped, &QPushButton::clicked, this, [this] { saveStripped(); });
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] {
    if (isVisible()) refresh();
  });
  timer->start(100);
  refresh();
}

bool CdlWindow::reopen() {
  std::string error;
  if (CdlOpen(&error)) return true;
  ToolBox(this, kToolErrorTitle, QString::fromStdString(error));
  return false;
}

// True while a running trace filters by the log. Pausing or closing the logger is refused then,
// because the filter would lose its source.
bool CdlWindow::traceDependsOnLog() {
  return trace.logging && (trace.options & (TraceNewCode | TraceNewData));
}

void CdlWindow::refresh() {
  // Another game: a fresh log of its size (logging goes on if it was on).
  if (CdlIsOpen() && !CdlMatchesGame()) {
    std::string error;
    // Without a game CdlOpen is not tried. If there is no game or the open fails, the log is
    // closed, which also keeps the next timer ticks from trying again.
    if (!game_info || !CdlOpen(&error)) CdlClose();
  }
  code_->setText(QString::fromStdString(CdlStatText(cdl.code_count)));
  data_->setText(QString::fromStdString(CdlStatText(cdl.data_count)));
  undefined_->setText(QString::fromStdString(CdlStatText(cdl.undefined_count)));
  start_->setText(cdl.logging ? "Pause" : "Start");
}

void CdlWindow::startPause() {
  if (cdl.logging) {
    if (traceDependsOnLog()) {
      ToolBox(this, "Unable to Pause Code/Data Logger",
              "The Trace logger is currently using this for some of its features. Please turn the trace "
              "logger off and try again.");
      return;
    }
    CdlPause();
  } else {
    // refresh may have closed the log after a change of game, so it is opened again before logging
    // starts.
    if (!CdlIsOpen() && !reopen()) return;
    CdlStart();
  }
  refresh();
}

void CdlWindow::load() {
  QString name = ToolFileName(this, false, "Load Code Data Log File...", "Code Data Log File(*.CDL *.cdl)");
  if (name.isEmpty()) return;
  path_ = name;
  std::string error;
  if (!CdlLoad(name.toLocal8Bit().constData(), &error))
    ToolBox(this, kToolErrorTitle, QString::fromStdString(error));
  refresh();
}

void CdlWindow::saveAs() {
  QString name = ToolFileName(this, true, "Save Code Data Log File As...", "Code Data Log File(*.CDL *.cdl)");
  if (name.isEmpty()) return;
  // The name is remembered, so a later Save writes to the same file without asking.
  path_ = name;
  save();
}

void CdlWindow::save() {
  // saveAs calls save again only with a name that is not empty, so the two cannot call each other
  // endlessly.
  if (path_.isEmpty()) {
    saveAs();
    return;
  }
  std::string error;
  if (!CdlSave(path_.toLocal8Bit().constData(), &error))
    ToolBox(this, kToolErrorTitle, QString::fromStdString(error));
}

void CdlWindow::saveStripped() {
  std::string error;
  // The count of code bytes decides: a log that holds only data is refused too.
  if (cdl.code_count == 0) {
    ToolBox(this, kToolErrorTitle, "Unable to Generate Stripped Rom. Get Something Logged and try again.");
    return;
  }
  QString name = ToolFileName(this, true, "Save Stripped Rom File As...", "Stripped iNes Rom file(*.NES *.nes)");
  if (name.isEmpty()) return;
  if (!CdlSaveStripped(name.toLocal8Bit().constData(), &error))
    ToolBox(this, kToolErrorTitle, QString::fromStdString(error));
}

void CdlWindow::closeEvent(QCloseEvent* event) {
  // While the program exits the window closes even if a trace depends on the log, since ignoring
  // the event would keep it open.
  if (traceDependsOnLog() && !(host_app && host_app->exit_under_way)) {
    ToolBox(this, "Unable to Pause Code/Data Logger",
            "The Trace logger is currently using this for some of its features. Please turn the trace logger "
            "off and try again.");
    event->ignore();
    return;
  }
  ToolStoreWindow(this);
  // The log closes but the window object remains, which is why DebugToolsOpenCodeDataLogger calls
  // reopen before showing it again.
  CdlClose();
  QWidget::closeEvent(event);
}
