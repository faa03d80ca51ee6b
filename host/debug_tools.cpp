// Registration of the debugging tool windows, the hold loop of a break,
// the debugger window and its breakpoint dialog.
#include "host/debug_tools.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ppu/ppu.h"
#include "host/commands.h"
#include "host/debug_windows.h"
#include "host/fixed_font.h"
#include "host/host_app.h"
#include "host/main_window.h"
#include "host/memory_tools.h"
#include "host/settings.h"
#include "host/tool_windows.h"
#include "tools/cdl.h"
#include "tools/condition.h"
#include "tools/debugger.h"
#include "tools/disasm.h"
#include "tools/opcodes.h"
#include "tools/symbols.h"
#include "tools/trace.h"

namespace {

// These pointers become null by themselves when a window is destroyed, so each use can test them.
// Closing a window only hides it, and the object is used again at the next opening.
QPointer<DebuggerWindow> debugger;
QPointer<TraceLoggerWindow> trace_window;
QPointer<CdlWindow> cdl_window;
// Kept outside the window and copied to its check box by showEvent.
bool symbolic_debugging = false;
bool holding = false;
QString next_file_name;
// A flag of its own, so that an empty preset name also counts as set and acts like a cancelled
// file dialog.
bool next_file_name_set = false;

// The page size of the disassembly: the scroll range, page steps, wheel steps and the highest top
// address all follow from it. A tall pane shows more lines than this.
constexpr int kPaneLines = 20;

void ShowBreak() {
  // A debugger that was never opened or is hidden is left alone, so a break does not force the
  // window open.
  if (debugger && debugger->isVisible()) debugger->showBreak();
}

// Creates the window at its first opening and afterwards only shows it and brings it to the front.
// The new window has no parent, so it lives until the handler set up in DebugToolsRegister deletes
// it.
template <class W>
W* OpenWindow(QPointer<W>& slot) {
  if (!slot) {
    slot = new W;
    slot->setAttribute(Qt::WA_QuitOnClose, false);
    // The slot must already be assigned here, because PositionSlot recognises a window by
    // comparing it with what the table's get functions return.
    ToolPlaceWindow(slot);
    if (host_app && host_app->window) host_app->window->addToolWindow(slot);
  }
  slot->show();
  slot->raise();
  slot->activateWindow();
  return slot;
}

// Pads with zeros to at least the given digits and does not cut longer values: Hex(0x1F, 4) gives
// "001F".
QString Hex(uint32_t value, int digits) { return QString("%1").arg(value, digits, 16, QChar('0')).toUpper(); }

// Reads the leading hex digits and stops at the first other character or after max_digits: "80 x"
// gives 0x80, "1G2" gives 1. An empty text gives 0, so a caller cannot tell it from a typed zero.
uint32_t ParseHex(const QString& text, int max_digits) {
  uint32_t v = 0;
  int n = 0;
  for (QChar c : text.trimmed()) {
    int d = QString(c).toInt(nullptr, 16);
    // toInt returns 0 for a character that is no hex digit, so a 0 counts as a digit only if the
    // character really is '0'.
    if (!c.isLetterOrNumber() || (d == 0 && c != '0') || n == max_digits) break;
    v = v * 16 + uint32_t(d);
    n++;
  }
  return v;
}

}  // namespace

// ---- Shared helpers ---------------------------------------------------------------

namespace {

// The configuration slot of a tool window's position (and the debugger's size).
int PositionSlot(const QWidget* w) {
  // The table is searched by window pointer. A widget that is not in it gives -1, and placing or
  // storing it then does nothing.
  for (int i = 0; i < kToolWindowCount; i++)
    if (kToolWindows[i].get() == w) return kToolWindows[i].position;
  return -1;
}

}  // namespace

void ToolPlaceWindowAt(QWidget* w, int slot) {
  int x = host_settings.window_positions[slot].x, y = host_settings.window_positions[slot].y;
  // A position saved while minimised is -32000 in either coordinate.
  if (x == -32000) x = 0;
  if (y == -32000) y = 0;
  // Both coordinates at 0 count as no stored place, so the window stays where it would open
  // anyway.
  if (x || y) {
    w->move(x, y);
    w->setProperty("toolPlaced", true);  // a stored place wins over the first-opening one
  }
}

void ToolStoreWindowAt(const QWidget* w, int slot) {
  host_settings.window_positions[slot].x = w->x();
  host_settings.window_positions[slot].y = w->y();
}

void ToolPlaceWindow(QWidget* w) {
  int slot = PositionSlot(w);
  if (slot < 0) return;
  ToolPlaceWindowAt(w, slot);
  // Only the debugger has a stored size, and it is used only if both values are positive.
  if (slot == PosDebugger && host_settings.debugger_size_x > 0 && host_settings.debugger_size_y > 0)
    w->resize(host_settings.debugger_size_x, host_settings.debugger_size_y);
}

// The tool windows call this from closeEvent before the base class handles the event, while the
// position and size on screen are still current.
void ToolStoreWindow(const QWidget* w) {
  int slot = PositionSlot(w);
  if (slot < 0) return;
  ToolStoreWindowAt(w, slot);
  if (slot == PosDebugger) {
    host_settings.debugger_size_x = w->width();
    host_settings.debugger_size_y = w->height();
  }
}

void ToolBox(QWidget* parent, const QString& title, const QString& text) {
  // The message is logged before the quiet check, so it leaves a trace even when no box appears.
  // Without a host_app the box is shown.
  if (host_app) host_app->log.Append((title + ": " + text).toLocal8Bit().constData(), true);
  if (host_app && host_app->quiet_errors) return;
  QMessageBox::warning(parent, title, text);
}

bool ToolAsk(QWidget* parent, const QString& title, const QString& text) {
  // Without boxes (tests) the question is logged and answered yes.
  if (host_app && host_app->quiet_errors) {
    host_app->log.Append((title + ": " + text).toLocal8Bit().constData(), true);
    return true;
  }
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QFont ToolFixedFont() { return HostFixedFont(); }

QString ToolFileName(QWidget* parent, bool save, const QString& title, const QString& filter,
                     const QString& folder) {
  // A preset name serves one call only. The flag is cleared before the return, so the next request
  // opens a real dialog again.
  if (next_file_name_set) {
    next_file_name_set = false;
    return next_file_name;
  }
  return save ? QFileDialog::getSaveFileName(parent, title, folder, filter)
              : QFileDialog::getOpenFileName(parent, title, folder, filter);
}

void ToolSetNextFileName(const QString& name) {
  next_file_name = name;
  next_file_name_set = true;
}

// ---- Registration and the hold loop -------------------------------------------------

void DebugToolsOpenDebugger() { OpenWindow(debugger); }
void DebugToolsOpenTraceLogger() { OpenWindow(trace_window); }
void DebugToolsOpenCodeDataLogger() {
  std::string error;
  // The log is opened before the window is first created, so a failure prints an error and leaves
  // no window behind.
  if (!cdl_window && !CdlOpen(&error)) {
    EmuPrintError("%s", error.c_str());
    return;
  }
  // The window object outlives its closing, but its closeEvent closes the log. The log is
  // therefore opened again before the window is shown, and if that fails the window stays hidden.
  if (cdl_window && !CdlIsOpen() && !cdl_window->reopen()) return;
  OpenWindow(cdl_window);
}

QWidget* DebugToolsDebugger() { return debugger; }
QWidget* DebugToolsTraceLogger() { return trace_window; }
QWidget* DebugToolsCodeDataLogger() { return cdl_window; }

// Keeps the program usable while the emulation is stopped at a break: each pass handles messages
// and input and redraws the tools. It returns when the pause ends, a step is requested or the
// program is to quit.
void DebugToolsHold() {
  if (!host_app) return;
  holding = true;
  if (debugger) debugger->setHolding(true);
  // The step bit ends the hold although the game is still marked as paused. Without the quit test,
  // closing the program during a break would never leave this loop.
  while ((emu_frame_control.pause_state & PauseStatePaused) && !(emu_frame_control.pause_state & PauseStateStep) && !host_app->quit_requested) {
    HostPumpMessages();
    HostUpdateInput();
    if (host_app->window) {
      host_app->window->update();
      host_app->window->refreshTools();
    }
    // The pointers are tested on every pass, as the messages handled above may have destroyed a
    // window.
    if (trace_window) trace_window->refresh();
    if (cdl_window) cdl_window->refresh();
    // Without this pause the loop would take a whole processor core. With 20 ms it makes at most
    // about 50 passes a second.
    QThread::msleep(20);
  }
  holding = false;
  if (debugger) debugger->setHolding(false);
}

void DebugToolsRegister(MainWindow* window) {
  dbg_front_end.show_break = ShowBreak;
  dbg_front_end.hold = DebugToolsHold;
  // The tool windows have no parent to delete them, so they go when the main window does. They are
  // deleted before the tools beneath them are shut down.
  QObject::connect(window, &QObject::destroyed, [] {
    delete debugger;
    delete trace_window;
    delete cdl_window;
    DbgToolsShutdown();   // at program exit nothing stays armed, logs are closed
  });
}

// ---- The debugger window --------------------------------------------------------------

DebuggerWindow::DebuggerWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle("Debugger");
  setObjectName("Debugger");
  auto* top = new QHBoxLayout(this);

  // The disassembly pane with its own scroll bar over the address space.
  auto* left = new QVBoxLayout;
  auto* pane_row = new QHBoxLayout;
  pane_ = new QPlainTextEdit;
  pane_->setReadOnly(true);
  pane_->setFont(ToolFixedFont());
  pane_->setLineWrapMode(QPlainTextEdit::NoWrap);
  pane_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pane_->setMinimumWidth(440);
  pane_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Wheel and mouse events of a scrolling text widget arrive at its viewport, so eventFilter has
  // to watch that and not pane_ itself.
  pane_->viewport()->installEventFilter(this);
  // Without tracking, moves would be reported only while a button is held, and the address under
  // the mouse would not follow it.
  pane_->viewport()->setMouseTracking(true);
  connect(pane_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { paneMenu(at); });
  scroll_ = new QScrollBar(Qt::Vertical);
  // The highest top address is 0x10000 - 20 = 0xFFEC, the same limit that showDisassembly applies.
  scroll_->setRange(0, 0x10000 - kPaneLines);
  scroll_->setPageStep(kPaneLines);
  // actionTriggered comes before the bar changes its value, which lets this handler choose its own
  // steps. showDisassembly then sets the bar, and the bar goes on from that position.
  connect(scroll_, &QScrollBar::actionTriggered, this, [this](int action) {
    // The register fields go into the CPU first, because the disassembly marks the line at cpu.pc.
    takeRegisters();
    uint32_t top = top_;
    uint8_t op = DbgGetMem(uint16_t(top));
    switch (action) {
      // Going up moves one byte, since the start of the previous instruction cannot be told from
      // the bytes before it. At address 0 it stays there.
      case QAbstractSlider::SliderSingleStepSub: top = top ? top - 1 : 0; break;
      // Going down skips the whole instruction at the top. A size of 0 in the table counts as 1,
      // so the view still moves.
      case QAbstractSlider::SliderSingleStepAdd: top += opcode_size[op] ? opcode_size[op] : 1; break;
      // The comparison prevents a wrap below zero: from 25 the top goes to 5, from 20 or less to
      // 0.
      case QAbstractSlider::SliderPageStepSub: top = top > kPaneLines ? top - kPaneLines : 0; break;
      case QAbstractSlider::SliderPageStepAdd: top += kPaneLines; break;
      default: top = uint32_t(scroll_->sliderPosition()); break;
    }
    showDisassembly(top);
  });
  pane_row->addWidget(pane_);
  pane_row->addWidget(scroll_);
  left->addLayout(pane_row);
  status_ = new QLabel;
  status_->setFont(ToolFixedFont());
  left->addWidget(status_);
  top->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  auto* buttons = new QGridLayout;
  auto add_button = [&](const char* text, int row, int column, auto slot) {
    auto* b = new QPushButton(text);
    // The caption is also the object name, by which button() finds the widget, so a changed
    // caption changes the lookup too.
    b->setObjectName(text);
    connect(b, &QPushButton::clicked, this, slot);
    buttons->addWidget(b, row, column);
    return b;
  };
  add_button("Run", 0, 0, [this] { command(DbgRun); });
  add_button("Step Into", 0, 1, [this] { command(DbgStepInto); });
  add_button("Step Over", 1, 0, [this] { stepOver(); });
  add_button("Step Out", 1, 1, [this] { stepOut(); });
  add_button("Seek PC", 2, 0, [this] {
    // A PC typed into the field is taken over first, so the view goes to the edited address.
    takeRegisters();
    showDisassembly(cpu.pc);
  });
  auto* seek_row = new QHBoxLayout;
  add_button("Seek To:", 2, 1, [this] { seekTo(); });
  seek_ = new QLineEdit;
  seek_->setMaxLength(4);
  seek_->setFont(ToolFixedFont());
  seek_row->addWidget(seek_);
  buttons->addLayout(seek_row, 3, 1);
  add_button("Rom Patcher", 3, 0, [this] {
    if (!game_info) return;
    auto* dialog = new RomPatcherDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
  });
  add_button("Reload Symbols", 4, 0, [this] {
    // Only asks for the reload. The files are read by NlReload in showDisassembly, which runs when
    // symbolic debugging is on.
    NlRequestRomReload();
    showDisassembly(top_);
  });
  right->addLayout(buttons);
  new QShortcut(QKeySequence(Qt::Key_F5), this, [this] { command(DbgRun); });
  new QShortcut(QKeySequence(Qt::Key_F11), this, [this] { command(DbgStepInto); });
  new QShortcut(QKeySequence(Qt::Key_F10), this, [this] { stepOver(); });
  new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F11), this, [this] { stepOut(); });

  // Registers, flags, stack and PPU state.
  auto* regs = new QFormLayout;
  auto reg_field = [&](const char* label, int digits) {
    auto* e = new QLineEdit;
    e->setMaxLength(digits);
    e->setFont(ToolFixedFont());
    e->setObjectName(label);
    e->setFixedWidth(digits * 14 + 16);
    regs->addRow(label, e);
    return e;
  };
  pc_ = reg_field("PC:", 4);
  a_ = reg_field("A:", 2);
  x_ = reg_field("X:", 2);
  y_ = reg_field("Y:", 2);
  right->addLayout(regs);
  auto* flag_row = new QHBoxLayout;
  static const char* const kFlagNames[8] = {"N", "V", "U", "B", "D", "I", "Z", "C"};
  for (int i = 0; i < 8; i++) {
    flags_[i] = new QCheckBox(kFlagNames[i]);
    // The boxes run from the highest bit down: box 0 (N) is bit 7 and box 7 (C) is bit 0.
    int bit = 7 - i;
    // The flag is flipped on clicked, not toggled. showBreak sets the boxes with setChecked, and
    // with toggled that would flip cpu.p again.
    connect(flags_[i], &QCheckBox::clicked, this, [this, bit] {
      if (!game_info) return;
      cpu.p ^= uint8_t(1 << bit);
      showBreak();
    });
    flag_row->addWidget(flags_[i]);
  }
  right->addLayout(flag_row);
  ppu_ = new QLabel;
  sprite_ = new QLabel;
  scanline_ = new QLabel;
  for (QLabel* l : {ppu_, sprite_, scanline_}) right->addWidget(l);
  stack_box_ = new QGroupBox("Stack $0100");
  auto* stack_layout = new QVBoxLayout(stack_box_);
  stack_ = new QPlainTextEdit;
  stack_->setReadOnly(true);
  stack_->setFont(ToolFixedFont());
  stack_->setFixedHeight(120);
  stack_layout->addWidget(stack_);
  right->addWidget(stack_box_);

  // Breakpoints.
  auto* bp_box = new QGroupBox("Breakpoints");
  auto* bp_layout = new QVBoxLayout(bp_box);
  breakpoints_ = new QListWidget;
  breakpoints_->setFont(ToolFixedFont());
  bp_layout->addWidget(breakpoints_);
  auto* bp_buttons = new QHBoxLayout;
  auto* add = new QPushButton("Add...");
  auto* del = new QPushButton("Delete");
  auto* edit = new QPushButton("Edit");
  add->setObjectName("Add...");
  del->setObjectName("Delete");
  edit->setObjectName("Edit");
  del->setEnabled(false);
  edit->setEnabled(false);
  for (QPushButton* b : {add, del, edit}) bp_buttons->addWidget(b);
  bp_layout->addLayout(bp_buttons);
  // Both buttons act on the current row, so they are enabled only while there is one.
  connect(breakpoints_, &QListWidget::currentRowChanged, this, [del, edit](int row) {
    del->setEnabled(row >= 0);
    edit->setEnabled(row >= 0);
  });
  connect(breakpoints_, &QListWidget::itemDoubleClicked, this, [this] {
    DbgToggleBreakpoint(breakpoints_->currentRow());
    refreshBreakpoints();
  });
  connect(add, &QPushButton::clicked, this, [this] { editBreakpoint(-1); });
  connect(edit, &QPushButton::clicked, this, [this] { editBreakpoint(breakpoints_->currentRow()); });
  connect(del, &QPushButton::clicked, this, [this] {
    DbgDeleteBreakpoint(breakpoints_->currentRow());
    refreshBreakpoints();
  });
  bad_opcode_ = new QCheckBox("Break on Bad Opcode");
  connect(bad_opcode_, &QCheckBox::toggled, this, [](bool on) { DbgSetBreakOnBadOpcode(on); });
  bp_layout->addWidget(bad_opcode_);
  symbolic_ = new QCheckBox("Symbolic debugging");
  connect(symbolic_, &QCheckBox::toggled, this, [this](bool on) {
    symbolic_debugging = on;
    showDisassembly(top_);
  });
  bp_layout->addWidget(symbolic_);
  top->addWidget(bp_box);

  // Bookmarks.
  auto* bm_box = new QGroupBox("Bookmarks");
  auto* bm_layout = new QVBoxLayout(bm_box);
  bookmarks_ = new QListWidget;
  bookmarks_->setFont(ToolFixedFont());
  bm_layout->addWidget(bookmarks_);
  bookmark_field_ = new QLineEdit;
  bookmark_field_->setMaxLength(4);
  bm_layout->addWidget(bookmark_field_);
  auto* bm_add = new QPushButton("Add");
  auto* bm_del = new QPushButton("Delete");
  // These buttons need object names of their own, as "Delete" is already taken by the breakpoint
  // button and button() searches by name.
  bm_add->setObjectName("Add bookmark");
  bm_del->setObjectName("Delete bookmark");
  connect(bm_add, &QPushButton::clicked, this, [this] { addBookmark(); });
  connect(bm_del, &QPushButton::clicked, this, [this] { deleteBookmark(); });
  connect(bookmarks_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // The address is read back from the start of the item text, so that text must begin with its
    // hex digits.
    showDisassembly(ParseHex(item->text(), 4));
  });
  bm_layout->addWidget(bm_add);
  bm_layout->addWidget(bm_del);
  right->addWidget(bm_box);
  top->addLayout(right);
  resize(980, 560);
}

// Finds a button by its object name, which is the caption except for the bookmark buttons. The
// result is null if the name is unknown.
QPushButton* DebuggerWindow::button(const char* name) const { return findChild<QPushButton*>(name); }

// Brings the window up to date each time it appears. Breaking on bad opcodes starts switched off
// at every showing, while the symbolic setting is carried over.
void DebuggerWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  bad_opcode_->setChecked(false);
  // Called as well as setChecked, because the box emits toggled only if its state really changes.
  DbgSetBreakOnBadOpcode(false);
  symbolic_->setChecked(symbolic_debugging);
  refreshBreakpoints();
  refillBookmarks();
  if (game_info) showBreak();
}

void DebuggerWindow::closeEvent(QCloseEvent* event) {
  ToolStoreWindow(this);
  bad_opcode_->setChecked(false);
  // A hidden debugger would otherwise leave this break armed with no visible switch for it. The
  // breakpoint list is not touched by closing.
  DbgSetBreakOnBadOpcode(false);
  QWidget::closeEvent(event);
}

bool DebuggerWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pane_->viewport()) {
    if (event->type() == QEvent::Wheel) {
      auto* wheel = static_cast<QWheelEvent*>(event);
      // A usual wheel notch is 120 units: +120 gives 1 and moves up 20 addresses, -120 gives -1
      // and moves down 20.
      int notches = wheel->angleDelta().y() / 120;
      takeRegisters();
      // Computed with a sign so that it may pass below zero: one notch up from address 5 gives
      // -15, which becomes 0. The upper end is limited in showDisassembly.
      int64_t top = int64_t(top_) - int64_t(notches) * kPaneLines;
      showDisassembly(uint32_t(std::max<int64_t>(0, top)));
      // The event is used up here, otherwise the text widget would scroll its own content as well.
      return true;
    }
    if (event->type() == QEvent::MouseMove) {
      int address = lineAddressAt(static_cast<QMouseEvent*>(event)->pos().y());
      // Covers both addresses below 0x8000 and the -1 for a position without an instruction line.
      if (address < 0x8000) {
        status_->clear();
      } else {
        int offset = DbgNesFileAddress(uint32_t(address));
        QString file = game_info && game_info->filename ? QFileInfo(game_info->filename).fileName() : "...";
        if (offset < 0)
          status_->setText(QString("CPU Address $%1, Error retreiving ROM File Address!").arg(Hex(uint32_t(address), 4)));
        else
          status_->setText(QString("CPU Address %1:%2, Offset 0x%3 in file \"%4%5\" (NL file: %6)")
                               .arg("00", Hex(uint32_t(address), 4), Hex(uint32_t(offset), 6), file.left(20),
                                    file.size() > 20 ? "..." : "", "0"));
      }
    }
    // The inline assembler opens only while the game is paused and for addresses from 0x8000 up.
    // The event is then used up, so the pane does not also select the word under the mouse.
    if (event->type() == QEvent::MouseButtonDblClick && (emu_frame_control.pause_state & PauseStatePaused)) {
      int address = lineAddressAt(static_cast<QMouseEvent*>(event)->pos().y());
      if (address >= 0x8000) {
        auto* dialog = new InlineAssemblerDialog(this, uint16_t(address));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The address of the instruction line under a pane position, or -1.
int DebuggerWindow::lineAddressAt(int y) const {
  QTextCursor cursor = pane_->cursorForPosition(QPoint(4, y));
  // showDisassembly stores one address per line of text, so the block number is the index. The
  // final line break leaves an empty block without an entry, and the range check turns that into
  // -1.
  int block = cursor.blockNumber();
  if (block < 0 || block >= int(line_addresses_.size())) return -1;
  return line_addresses_[size_t(block)];
}

void DebuggerWindow::paneMenu(const QPoint& at) {
  int address = lineAddressAt(at.y());
  if (address < 0 || !game_info) return;
  QMenu menu(this);
  menu.addAction(QString("Add execute breakpoint at $%1").arg(Hex(uint32_t(address), 4)), this,
                 [this, address] { addBreakpointAt(uint16_t(address), BreakExecute); });
  QAction* assemble = menu.addAction("Inline Assembler...", this, [this, address] {
    auto* dialog = new InlineAssemblerDialog(this, uint16_t(address));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
  });
  // The same conditions as for the double click in eventFilter. The entry is greyed out instead of
  // left out.
  assemble->setEnabled(address >= 0x8000 && (emu_frame_control.pause_state & PauseStatePaused));
  if (address >= 0x8000)
    menu.addAction("Go Here In Rom File", this,
                   [address] { MemoryToolsHexGoto(2, int(DbgNesFileAddress(uint32_t(address))), -1); });
  // The position is relative to the viewport, so it is the viewport that maps it to the screen.
  menu.exec(pane_->viewport()->mapToGlobal(at));
}

void DebuggerWindow::addBreakpointAt(uint16_t address, uint8_t flags) {
  // The -1 means no end address, and the empty text means no condition. Only a full table is
  // reported to the user.
  if (DbgAddBreakpoint(address, -1, flags, "", nullptr) == DbgTableFull)
    ToolBox(this, "Breakpoint Error", "Too many breakpoints, please delete one and try again");
  refreshBreakpoints();
}

void DebuggerWindow::setHolding(bool on) {
  setWindowTitle(on ? "Debugger - stopped" : "Debugger");
}

// Register fields into the CPU, while it is held.
void DebuggerWindow::takeRegisters() {
  // While the game runs the fields hold old values, and copying them would overwrite live
  // registers. While it is paused an empty field counts as 0. The stack pointer and flags are not
  // taken from here.
  if (!game_info || !(emu_frame_control.pause_state & PauseStatePaused)) return;
  cpu.a = uint8_t(ParseHex(a_->text(), 2));
  cpu.x = uint8_t(ParseHex(x_->text(), 2));
  cpu.y = uint8_t(ParseHex(y_->text(), 2));
  cpu.pc = uint16_t(ParseHex(pc_->text(), 4));
}

void DebuggerWindow::command(void (*action)()) {
  if (!game_info) return;
  // Step Into is also accepted while the game runs, other commands only during a pause.
  // takeRegisters checks the pause itself, so a running CPU keeps its registers.
  if (action != DbgStepInto && !(emu_frame_control.pause_state & PauseStatePaused)) return;
  takeRegisters();
  action();
}

void DebuggerWindow::stepOver() {
  if (!game_info || !(emu_frame_control.pause_state & PauseStatePaused)) return;
  takeRegisters();
  // 0x20 is the JSR opcode of the 6502. The question is asked only at such a call while an earlier
  // step over is still pending. The registers were taken first, so an edited PC decides which
  // opcode is looked at.
  if (DbgGetMem(cpu.pc) == 0x20 && DbgStepOverActive() &&
      !ToolAsk(this, "Step Over Already Active",
               "Step Over is currently in process. Cancel it and setup a new Step Over watch?"))
    return;
  DbgStepOver();
}

void DebuggerWindow::stepOut() {
  if (!game_info || !(emu_frame_control.pause_state & PauseStatePaused)) return;
  takeRegisters();
  // A pending step out is replaced only if the user agrees, and declining leaves it as it was.
  if (dbg.step_out && !ToolAsk(this, "Step Out Already Active",
                               "Step Out is currently in process. Cancel it and setup a new Step Out watch?"))
    return;
  DbgStepOut();
}

void DebuggerWindow::seekTo() {
  takeRegisters();
  uint32_t address = ParseHex(seek_->text(), 4);
  // Writes back the address as it was understood, so "c0" turns into "00C0" and ignored characters
  // disappear.
  seek_->setText(Hex(address, 4));
  showDisassembly(address);
}

// The opposite of takeRegisters: it copies the CPU and PPU state into the fields and moves the
// view to the PC, replacing what was typed there.
void DebuggerWindow::showBreak() {
  if (!game_info) return;
  // The window takes the focus only for a real stop, not when it is refreshed while the game runs.
  if (emu_frame_control.pause_state & PauseStatePaused) activateWindow();
  showDisassembly(cpu.pc);
  a_->setText(Hex(cpu.a, 2));
  x_->setText(Hex(cpu.x, 2));
  y_->setText(Hex(cpu.y, 2));
  pc_->setText(Hex(cpu.pc, 4));
  // The PPU's address space has 14 bits, so the higher bits of the register are left out.
  ppu_->setText("PPU: " + Hex(ppu.vram_addr & 0x3FFF, 4));
  sprite_->setText("Sprite: " + Hex(ppu.oam_addr, 2));
  scanline_->setText(QString("Scanline: %1").arg(ppu.scanline));
  stack_box_->setTitle("Stack $" + Hex(0x100u + cpu.s, 4));
  QString stack;
  for (int i = 0; i < 28; i++) {
    // Starts at the byte pushed last, just above the stack pointer, and wraps within page 1: with
    // S = 0xFD the first three addresses are 0x1FE, 0x1FF and 0x100.
    uint16_t at = uint16_t(0x100 + ((cpu.s + 1 + i) & 0xFF));
    stack += Hex(DbgGetMem(at), 2);
    // Breaks the 28 bytes into seven rows of four. The last byte gets no comma.
    if (i != 27) stack += (i % 4 == 3) ? ",\n" : ",";
  }
  stack_->setPlainText(stack);
  for (int i = 0; i < 8; i++) flags_[i]->setChecked((cpu.p >> (7 - i)) & 1);
  seek_->setText(Hex(ParseHex(seek_->text(), 4), 4));
}

// Draws the disassembly from the given address and rebuilds line_addresses_ with it. The two must
// stay in step, because lineAddressAt turns mouse positions into addresses through that list.
void DebuggerWindow::showDisassembly(uint32_t top) {
  if (top > 0x10000 - kPaneLines) top = 0x10000 - kPaneLines;
  // Remembered after the limit was applied, so scrolling and redraws such as Reload Symbols start
  // from the address really shown.
  top_ = top;
  scroll_->blockSignals(true);
  scroll_->setValue(int(top));
  scroll_->blockSignals(false);
  if (symbolic_debugging) NlReload();
  // Counts 13 pixels to a line but draws at least 20 lines: a viewport 650 pixels high gets 50,
  // one of 200 pixels still 20.
  int visible = std::max(kPaneLines, pane_->viewport()->height() / 13);
  QString text;
  line_addresses_.clear();
  uint32_t address = top;
  // The address has 32 bits, so an instruction that ends at 0xFFFF leads to a value above it and
  // ends the loop instead of starting again at 0.
  for (int line = 0; line < visible && address <= 0xFFFF; line++) {
    uint32_t next;
    std::string one = DbgDisassemblyLine(uint16_t(address), &next, symbolic_debugging);
    QString q = QString::fromStdString(one).replace("\r\n", "\n");
    int blocks = int(q.count('\n')) + 1;
    // One instruction can take several lines of text. With two line breaks in it the address is
    // stored three times, so each of those lines leads back to the same instruction.
    for (int b = 0; b < blocks; b++) line_addresses_.push_back(uint16_t(address));
    // Marks the line at the PC. Other lines get a space so that the columns stay aligned.
    if (address == cpu.pc && game_info) q = ">" + q;
    else q = " " + q;
    text += q + "\n";
    address = next;
  }
  pane_->setPlainText(text);
}

void DebuggerWindow::refreshBreakpoints() {
  // The list is rebuilt from the table, so the selection is kept by row number. After a deletion
  // the same row shows the next breakpoint, and if there is none the row is not restored.
  int row = breakpoints_->currentRow();
  breakpoints_->clear();
  for (int i = 0; i < dbg.breakpoint_count; i++) {
    char line[256];
    DbgDescribeBreakpoint(i, line, sizeof line);
    QString item = line;
    // The pointer is null for a breakpoint without a condition.
    if (dbg.breakpoints[i].condition_text) item += QString(" if ") + dbg.breakpoints[i].condition_text;
    breakpoints_->addItem(item);
  }
  if (row >= 0 && row < breakpoints_->count()) breakpoints_->setCurrentRow(row);
}

void DebuggerWindow::editBreakpoint(int index) {
  // Rejects a row beyond the table. An index of -1 passes and makes the dialog add a new
  // breakpoint.
  if (index >= dbg.breakpoint_count) return;
  BreakpointDialog dialog(this, index);
  dialog.exec();
  refreshBreakpoints();
}

void DebuggerWindow::refillBookmarks() {
  // Rebuilds bookmark_items before the list is filled from it. List rows and items share one
  // order, and deleteBookmark depends on that.
  BookmarkRefill();
  bookmarks_->clear();
  for (const std::string& b : bookmark_items) bookmarks_->addItem(QString::fromStdString(b));
}

void DebuggerWindow::addBookmark() {
  if (!BookmarkAdd(bookmark_field_->text().toStdString())) {
    ToolBox(this, kToolErrorTitle, "Invalid offset");
    return;
  }
  // Filled again as a whole, so the rows match bookmark_items wherever the new entry was put.
  bookmarks_->clear();
  for (const std::string& b : bookmark_items) bookmarks_->addItem(QString::fromStdString(b));
}

void DebuggerWindow::deleteBookmark() {
  int row = bookmarks_->currentRow();
  if (row < 0) {
    ToolBox(this, kToolErrorTitle, "Please select a bookmark from the list");
    return;
  }
  // The row serves as the index into bookmark_items, so the same row has to leave the list below
  // to keep the two in step.
  BookmarkDelete(size_t(row));
  delete bookmarks_->takeItem(row);
}

// ---- The breakpoint dialog ------------------------------------------------------------

BreakpointDialog::BreakpointDialog(QWidget* parent, int index) : QDialog(parent), index_(index) {
  setWindowTitle(index < 0 ? "Add Breakpoint..." : "Edit Breakpoint...");
  auto* form = new QFormLayout(this);
  auto* addresses = new QHBoxLayout;
  start_ = new QLineEdit;
  end_ = new QLineEdit;
  start_->setMaxLength(4);
  end_->setMaxLength(4);
  addresses->addWidget(start_);
  addresses->addWidget(new QLabel("-"));
  addresses->addWidget(end_);
  form->addRow("Address:", addresses);
  auto* access = new QHBoxLayout;
  read_ = new QCheckBox("Read");
  write_ = new QCheckBox("Write");
  execute_ = new QCheckBox("Execute");
  forbid_ = new QCheckBox("Forbid");
  for (QCheckBox* b : {read_, write_, execute_, forbid_}) access->addWidget(b);
  form->addRow(access);
  auto* memory = new QHBoxLayout;
  cpu_ = new QRadioButton("CPU Mem");
  ppu_ = new QRadioButton("PPU Mem");
  sprite_ = new QRadioButton("Sprite Mem");
  cpu_->setChecked(true);
  for (QRadioButton* b : {cpu_, ppu_, sprite_}) {
    memory->addWidget(b);
    // Execute is allowed for CPU memory only, so each change of the memory type updates which
    // boxes are enabled.
    connect(b, &QRadioButton::toggled, this, [this] { syncEnabled(); });
  }
  connect(forbid_, &QCheckBox::toggled, this, [this] { syncEnabled(); });
  form->addRow(memory);
  condition_ = new QLineEdit;
  name_ = new QLineEdit;
  condition_->setMaxLength(200);
  name_->setMaxLength(200);
  form->addRow("Condition:", condition_);
  form->addRow("Name:", name_);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // accept is virtual, so this connection runs BreakpointDialog::accept with its checks and not
  // the plain one.
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(box);
  if (index >= 0) {
    const Breakpoint& b = dbg.breakpoints[index];
    start_->setText(Hex(b.address, 4));
    // An end address of 0 means a single address, and the field stays empty.
    if (b.end_address) end_->setText(Hex(b.end_address, 4));
    read_->setChecked(b.flags & BreakRead);
    write_->setChecked(b.flags & BreakWrite);
    execute_->setChecked(b.flags & BreakExecute);
    forbid_->setChecked(b.flags & BreakForbid);
    // The CPU button was selected above and stays so unless one of these flags is set, as the
    // radio buttons exclude each other.
    ppu_->setChecked(b.flags & BreakPpuMem);
    sprite_->setChecked(b.flags & BreakSpriteMem);
    if (b.condition_text) condition_->setText(b.condition_text);
    if (b.name) name_->setText(b.name);
  }
  syncEnabled();
}

// Forbid excludes the access types and the memory choice. The boxes are only disabled and keep
// their ticks, so unticking Forbid brings the earlier choice back.
void BreakpointDialog::syncEnabled() {
  bool forbid = forbid_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{read_, write_, cpu_, ppu_, sprite_}) w->setEnabled(!forbid);
  execute_->setEnabled(!forbid && cpu_->isChecked());
}

void BreakpointDialog::accept() {
  uint8_t flags = 0;
  if (forbid_->isChecked()) {
    // A forbid breakpoint carries this flag alone, whatever the disabled boxes still show.
    flags = BreakForbid;
  } else {
    if (read_->isChecked()) flags |= BreakRead;
    if (write_->isChecked()) flags |= BreakWrite;
    // The memory type is tested again because a disabled box keeps its tick: choosing Execute and
    // then PPU Mem leaves Execute ticked, and the flag must not be set.
    if (execute_->isChecked() && cpu_->isChecked()) flags |= BreakExecute;
    if (ppu_->isChecked()) flags |= BreakPpuMem;
    if (sprite_->isChecked()) flags |= BreakSpriteMem;
  }
  // The flags have to be complete before this, because the address is parsed according to them.
  int start = DbgParseAddress(flags, start_->text().toLocal8Bit().constData());
  if (start < 0) {
    QDialog::reject();
    return;
  }
  // Stays -1 when the end field is empty, which stands for a single address.
  int end = -1;
  if (!end_->text().isEmpty()) {
    end = DbgParseAddress(flags, end_->text().toLocal8Bit().constData());
    if (end < 0) {
      ToolBox(this, kToolErrorTitle, "Invalid breakpoint condition");
      return;
    }
  }
  QByteArray condition = condition_->text().toLocal8Bit(), name = name_->text().toLocal8Bit();
  int status;
  if (index_ < 0) {
    // A full table is noticed before adding. Editing needs no such test, as it reuses its own
    // entry.
    if (dbg.breakpoint_count >= kMaxBreakpoints) {
      ToolBox(this, "Breakpoint Error", "Too many breakpoints, please delete one and try again");
      QDialog::reject();
      return;
    }
    status = DbgAddBreakpoint(start, end, flags, condition.constData(), name.constData());
  } else {
    // The flags built above do not contain BreakEnabled, so the state is read from the entry
    // before it is replaced. A disabled breakpoint thus stays disabled after an edit.
    bool enabled = dbg.breakpoints[index_].flags & BreakEnabled;
    status = DbgSetBreakpoint(index_, start, end, flags, condition.constData(), name.constData(), enabled);
  }
  if (status == DbgBadCondition) {
    std::string why;
    // The condition is parsed a second time only to get the reason as text, and the result goes
    // straight back to be freed.
    DbgFreeCondition(DbgParseCondition(condition.constData(), &why));
    ToolBox(this, kToolErrorTitle,
            QString("Invalid breakpoint condition (%1)").arg(QString::fromStdString(why)));
    // The dialog stays open, so the condition can be corrected without typing everything again.
    return;
  }
  // Names the base class on purpose, since a plain accept() would call this method again.
  QDialog::accept();
}
