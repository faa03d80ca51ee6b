// The hex editor window and its Find dialog over tools/hex_editor.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include "core/cheats/cheat.h"
#include "core/emu.h"
#include "host/cheat_window.h"
#include "host/debug_tools.h"
#include "host/debug_windows.h"
#include "host/fixed_font.h"
#include "host/memory_tools_windows.h"
#include "host/settings.h"
#include "host/tool_windows.h"
#include "tools/debugger.h"
#include "tools/hex_editor.h"

using memtools::Q;
using memtools::S;

namespace {

// The layout in characters of the fixed-pitch font: "%06X: " (8), 16 bytes
// of 3, " : " (3) and the 16 characters; a header row of the column offsets
// above the rows. Rows are the font's line spacing apart.
enum { kBytesColumn = 8, kSeparatorColumn = 56, kTextColumn = 59, kColumns = 75 };

// Paints the bytes and turns mouse and keyboard input into changes of the shared hex state. The
// cursor, selection, first row and view number live in hex, so the tools code and the menus act on
// the same values. The widget keeps only what it last drew. Code that changes hex calls syncScroll
// afterwards to bring the scroll bar, title and picture into line.
class HexView : public QWidget {
 public:
  explicit HexView(QScrollBar* scroll) : scroll_(scroll) {
    setObjectName("HexView");
    setFont(HostFixedFont());
    QFontMetrics metrics(font());
    // Widths and heights are kept at 1 or more because hit and resizeEvent divide by them.
    cw_ = std::max(1, metrics.horizontalAdvance('0'));
    rh_ = std::max(1, metrics.lineSpacing());
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(kColumns * cw_, 5 * rh_);
    setAutoFillBackground(false);
  }
  // Row height, character width and the top of the first byte row.
  int rowHeight() const { return rh_; }
  int charWidth() const { return cw_; }
  int top() const { return rh_; }
  // Each byte takes three character cells, two digits and a space. Byte 2 starts at cell 8 + 3 * 2
  // = 14.
  int byteX(int k) const { return (kBytesColumn + 3 * k) * cw_; }
  int textX(int k) const { return (kTextColumn + k) * cw_; }
  // Once per frame: only the bytes whose value changed since they were
  // drawn (and the cursor byte) are painted again.
  void frameStep() {
    if (!game_info) return;
    // A changed cheat list (this window's freezing, the cheat window)
    // recolours everything.
    if (CheatListVersion() != cheat_version_) {
      cheat_version_ = CheatListVersion();
      // HexRead gives 0 to 255, so -1 never matches and every shown byte counts as changed in the
      // loop below.
      last_.assign(size_t(hex.shown_count), -1);
    }
    // The remembered values belong to another size, position or view, so comparing them would mean
    // nothing. paintEvent makes the same test and starts them afresh.
    if (last_.size() != size_t(hex.shown_count) || last_first_ != hex.first_row || last_view_ != hex.view) {
      update();
      return;
    }
    uint32_t size = HexViewSize(hex.view);
    for (int i = 0; i < hex.shown_count; i++) {
      uint32_t o = uint32_t(hex.first_row + i);
      if (o >= size) break;
      bool cursor = hex.selection_end == -1 && int(o) == hex.cursor;
      // The cursor byte skips this comparison, as its look also depends on the pending digit.
      if (!cursor && last_[size_t(i)] == HexRead(hex.view, o)) continue;
      int y = top() + (i / 16) * rh_, k = i % 16;
      // Two small rectangles per byte, the digit cells and the character cell, keep the repainted
      // region small when few values change.
      update(byteX(k), y, 3 * cw_, rh_);
      update(textX(k), y, cw_, rh_);
    }
  }
  // After every action: scroll bar, title, messages and a full redraw with
  // the colours of now.
  void syncScroll() {
    int rows = int(HexViewSize(hex.view)) / 16;
    int page = std::max(1, hex.shown_count / 16);
    // The last position still fills the page. With 65536 bytes and 10 rows shown there are 4096
    // rows, the maximum is 4086, and the view then starts at 65376.
    scroll_->setRange(0, std::max(0, rows - page));
    scroll_->setPageStep(page);
    scroll_->setValue(hex.first_row / 16);
    window()->setWindowTitle(Q(HexTitle()));
    showMessages();
    // Colours can change while values stay the same, for example with the selection, so the
    // remembered values are dropped too.
    last_.assign(size_t(hex.shown_count), -1);
    update();
  }
  void showMessages() {
    std::vector<std::string> messages;
    // The queue is emptied before the first box opens, so a message is shown once even if this
    // runs again while a box is up.
    messages.swap(hex.messages);
    for (const std::string& m : messages) ToolBox(this, "Hex Editor", Q(m));
  }
  // The hit test of a client point: the offset (or -1) and its side.
  int hit(const QPoint& at, bool* text_side) const {
    if (at.y() >= 0 && at.y() < top()) return -1;  // the header row
    int x = at.x() < byteX(0) ? byteX(0) + 1 : at.x(), y = std::max(0, at.y() - top());
    int column;
    if (x < byteX(16) - cw_) {
      // With a character width of 8 the digits start at x = 64. A click at x = 115 gives (115 -
      // 64) / 24 = 2, the third byte of the row.
      column = (x - byteX(0)) / (3 * cw_);
      *text_side = false;
    } else if (x > textX(0) && x < textX(16)) {
      column = (x - textX(0)) / cw_;
      *text_side = true;
    } else {
      return -1;
    }
    int o = hex.first_row + 16 * (y / rh_) + column;
    // Points below the data give the last byte. An empty view gives -1, the same answer as a miss.
    return std::min(o, int(HexViewSize(hex.view)) - 1);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // Only whole rows count, and at least one is kept, so shown_count is a multiple of 16 and
    // never zero.
    int rows = std::max(1, (height() - top()) / rh_);
    hex.shown_count = rows * 16;
    int size = int(HexViewSize(hex.view));
    // A taller window may reach past the end of the data, so the view moves back. Clearing the low
    // four bits keeps the first row on a 16-byte boundary.
    if (hex.first_row + hex.shown_count > size) hex.first_row = std::max(0, size - hex.shown_count) & ~15;
    syncScroll();
  }
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    // The remembered values are resized here, before any drawing, because drawByte indexes them by
    // row and column without a check.
    if (last_.size() != size_t(hex.shown_count) || last_first_ != hex.first_row || last_view_ != hex.view) {
      last_.assign(size_t(hex.shown_count), -1);
      last_first_ = hex.first_row;
      last_view_ = hex.view;
      p.fillRect(rect(), Qt::white);
    }
    p.setFont(font());
    if (!game_info) {
      p.fillRect(rect(), Qt::white);
      return;
    }
    uint32_t size = HexViewSize(hex.view);
    int ascent = QFontMetrics(font()).ascent();
    const QRegion& region = event->region();
    // The painter is clipped to the update region, so skipping the header and untouched rows saves
    // work without changing the picture.
    if (region.intersects(QRect(0, 0, width(), top()))) {
      // The header: each column's offset within the row.
      p.fillRect(0, 0, width(), top(), QColor(232, 232, 232));
      p.setPen(QColor(64, 64, 64));
      for (int k = 0; k < 16; k++) {
        p.drawText(byteX(k), ascent, QString::asprintf("%02X", k));
        p.drawText(textX(k), ascent, QString::asprintf("%X", k));
      }
    }
    for (int r = 0; r * 16 < hex.shown_count; r++) {
      uint32_t row = uint32_t(hex.first_row + 16 * r);
      int y = top() + r * rh_;
      if (!region.intersects(QRect(0, y, width(), rh_))) continue;
      // Rows past the end of the data are blanked, so nothing stays behind from a longer view.
      if (row >= size) {
        p.fillRect(0, y, width(), rh_, Qt::white);
        continue;
      }
      p.fillRect(0, y, byteX(0), rh_, Qt::white);
      p.fillRect(kSeparatorColumn * cw_, y, 3 * cw_, rh_, Qt::white);
      p.setPen(Qt::black);
      p.drawText(0, y + ascent, QString::asprintf("%06X: ", row));
      p.drawText(kSeparatorColumn * cw_, y + ascent, " : ");
      // The last row may be partial, so the loop also stops at the end of the data.
      for (int k = 0; k < 16 && row + uint32_t(k) < size; k++) drawByte(p, r, k, ascent);
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    bool side;
    int o = hit(e->pos(), &side);
    if (o < 0) return;
    if (e->button() == Qt::MiddleButton) {
      // Freeze or unfreeze the address under the pointer; the blue mark
      // shows with the next recolouring.
      HexFreezeToggleAt(uint32_t(o));
      return;
    }
    if (e->button() != Qt::LeftButton) return;
    // The anchor is set only by a left press on a byte. It stays -1 after a press on the header or
    // the gap, and mouseMoveEvent then ignores the drag.
    anchor_ = o;
    hex.cursor = o;
    // A selection_end of -1 means a lone cursor with no range. A half-typed byte is dropped as
    // well, since its first digit belonged to the old position.
    hex.selection_end = -1;
    hex.pending_digit = -1;
    hex.text_side = side;
    syncScroll();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton) || anchor_ < 0) return;
    int y = e->pos().y();
    // Dragging beyond an edge scrolls faster with distance: at y = -20 the step is -20 / 16 - 1 =
    // -2 rows. Scrolling comes before the hit test so that the offset is taken from the new first
    // row.
    if (y < 0) scrollRows(y / 16 - 1);
    else if (y > height()) scrollRows((y - height()) / 16 + 1);
    bool side;
    int o = hit(e->pos(), &side);
    if (o < 0) return;
    // The lower end always goes to cursor, whichever way the drag runs. Pressing at 0x20 and
    // dragging to 0x14 gives cursor 0x14 and selection_end 0x20. Coming back to the anchor returns
    // to a lone cursor.
    hex.cursor = std::min(o, anchor_);
    hex.selection_end = o == anchor_ ? -1 : std::max(o, anchor_);
    hex.text_side = side;
    syncScroll();
  }
  void mouseReleaseEvent(QMouseEvent*) override { anchor_ = -1; }
  void wheelEvent(QWheelEvent* e) override {
    // One wheel event moves a whole page: 160 shown bytes make 10 rows.
    scrollRows(e->angleDelta().y() > 0 ? -hex.shown_count / 16 : hex.shown_count / 16);
  }
  // Arrow keys move the cursor and page keys scroll without moving it. Ctrl with a digit jumps to
  // a bookmark, and other text goes to HexInput as an edit.
  void keyPressEvent(QKeyEvent* e) override {
    int size = int(HexViewSize(hex.view));
    int step = 0;
    switch (e->key()) {
      case Qt::Key_Left: step = -1; break;
      case Qt::Key_Right: step = 1; break;
      case Qt::Key_Up: step = -16; break;
      case Qt::Key_Down: step = 16; break;
      case Qt::Key_PageUp: scrollRows(-hex.shown_count / 16); return;
      case Qt::Key_PageDown: scrollRows(hex.shown_count / 16); return;
      default: break;
    }
    if (step) {
      // At either end of the data the cursor stops instead of wrapping round.
      hex.cursor = std::clamp(hex.cursor + step, 0, size - 1);
      hex.selection_end = -1;
      hex.pending_digit = -1;
      if (hex.cursor < hex.first_row) hex.first_row = hex.cursor & ~15;
      // Puts the cursor's row at the bottom. With 160 bytes shown from 0, moving to 0xA0 gives 160
      // - 160 + 16 = 16, so the view scrolls by one row.
      if (hex.cursor >= hex.first_row + hex.shown_count) hex.first_row = (hex.cursor & ~15) - hex.shown_count + 16;
      syncScroll();
      return;
    }
    if (e->modifiers() & Qt::ControlModifier) {
      if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9) {
        HexBookmarkShow(e->key() - Qt::Key_0);
        syncScroll();
      }
      // Other Ctrl combinations end here, so their text is never entered as data.
      return;
    }
    if (!e->text().isEmpty() && game_info) {
      HexInput(S(e->text()));
      syncScroll();
    }
  }

 private:
  void drawByte(QPainter& p, int r, int k, int ascent) {
    uint32_t o = uint32_t(hex.first_row + 16 * r + k);
    int y = top() + r * rh_;
    const int bx = byteX(k), tx = textX(k), h = rh_, w = cw_;
    uint8_t v = HexRead(hex.view, o);
    char c = hex.char_table[v];
    // The table chooses the character for each byte value. Anything outside printable ASCII is
    // shown as a dot, so every byte fills exactly one cell.
    QString ch = (c >= 32 && c <= 126) ? QString(QChar(c)) : QString(".");
    bool cursor = hex.selection_end == -1 && int(o) == hex.cursor;
    if (cursor) {
      // Drawn apart and every time: its last-drawn value stays unknown.
      last_[size_t(16 * r + k)] = -1;
      // The black box marks the digit to be typed next. For the byte 3C the 3 is boxed at first.
      // After typing 5 the pending digit is drawn as a red 5 and the box moves to the C, while the
      // byte itself still reads 3C.
      if (hex.pending_digit >= 0) {
        p.fillRect(bx, y, w, h, Qt::white);
        p.setPen(Qt::red);
        p.drawText(bx, y + ascent, QString::asprintf("%X", hex.pending_digit));
        p.fillRect(bx + w, y, 2 * w, h, Qt::black);
        p.setPen(Qt::white);
        p.drawText(bx + w, y + ascent, QString::asprintf("%X", v & 15));
      } else {
        p.fillRect(bx, y, w, h, Qt::black);
        p.setPen(Qt::white);
        p.drawText(bx, y + ascent, QString::asprintf("%X", v >> 4));
        p.fillRect(bx + w, y, 2 * w, h, Qt::white);
        p.setPen(Qt::black);
        p.drawText(bx + w, y + ascent, QString::asprintf("%X", v & 15));
      }
      p.fillRect(tx, y, w, h, Qt::black);
      p.setPen(Qt::white);
      p.drawText(tx, y + ascent, ch);
      return;
    }
    // frameStep compares against this value at the next frame and leaves the byte alone while it
    // is unchanged.
    last_[size_t(16 * r + k)] = v;
    HexColour text, back;
    HexColours(o, &text, &back);
    QColor fg(text.r, text.g, text.b), bg(back.r, back.g, back.b);
    p.fillRect(bx, y, 3 * w, h, bg);
    p.fillRect(tx, y, w, h, bg);
    p.setPen(fg);
    p.drawText(bx, y + ascent, QString::asprintf("%02X ", v));
    p.drawText(tx, y + ascent, ch);
  }
  // Moves by rows of 16 bytes and stops at both ends. When the data is shorter than the page the
  // upper limit becomes 0, so the view stays at the start.
  void scrollRows(int rows) {
    int size = int(HexViewSize(hex.view));
    hex.first_row = std::clamp(hex.first_row + 16 * rows, 0, std::max(0, size - hex.shown_count));
    syncScroll();
  }
  QScrollBar* scroll_;
  int cw_ = 8, rh_ = 13;
  std::vector<int> last_;
  int last_first_ = -1;
  int last_view_ = -1;
  unsigned cheat_version_ = 0;
  int anchor_ = -1;
};

// "Find": modeless, one instance while the editor is open; the typed text
// and the options stay for the next time.
class HexFindDialog : public QDialog {
 public:
  HexFindDialog(QWidget* parent, HexView* view) : QDialog(parent), view_(view) {
    setWindowTitle("Find");
    setObjectName("HexFind");
    setModal(false);
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Find What:"));
    what_ = new QLineEdit(Q(hex.find_text));
    what_->setMaxLength(kHexFindChars);
    what_->setMinimumWidth(240);
    row->addWidget(what_, 1);
    auto* next = new QPushButton("Find Next");
    next->setDefault(true);
    row->addWidget(next);
    top->addLayout(row);
    auto* options = new QHBoxLayout;
    // Each pair of radio buttons sits in its own group box, because buttons with the same parent
    // exclude one another. In one box, choosing a direction would clear the type.
    auto* type = new QGroupBox("Type");
    auto* type_box = new QVBoxLayout(type);
    hex_ = new QRadioButton("Hex");
    text_ = new QRadioButton("Text (Uses Currently Loaded Table as Reference)");
    type_box->addWidget(hex_);
    type_box->addWidget(text_);
    (hex.find_as_text ? text_ : hex_)->setChecked(true);
    auto* direction = new QGroupBox("Direction");
    auto* direction_box = new QVBoxLayout(direction);
    up_ = new QRadioButton("Up");
    down_ = new QRadioButton("Down");
    direction_box->addWidget(up_);
    direction_box->addWidget(down_);
    (hex.find_upward ? up_ : down_)->setChecked(true);
    options->addWidget(type);
    options->addWidget(direction);
    top->addLayout(options);
    // Changes go into hex at once, so they outlast the dialog. One button of each pair is enough
    // to watch, since the other always has the opposite state.
    connect(what_, &QLineEdit::textChanged, this, [](const QString& t) { hex.find_text = S(t); });
    connect(text_, &QRadioButton::toggled, this, [](bool on) { hex.find_as_text = on; });
    connect(up_, &QRadioButton::toggled, this, [](bool on) { hex.find_upward = on; });
    connect(next, &QPushButton::clicked, this, [this] { findNext(); });
    connect(what_, &QLineEdit::returnPressed, this, [this] { findNext(); });
    ToolPlaceWindowAt(this, PosMemFind);
  }
  void findNext() {
    hex.find_text = S(what_->text());
    std::string error;
    // A negative result means failure, with the reason in error.
    if (HexFind(&error) < 0) ToolBox(this, kToolErrorTitle, Q(error));
    view_->syncScroll();
  }
  QLineEdit* what() const { return what_; }

 protected:
  void moveEvent(QMoveEvent* event) override {
    // Saved under the same key that the constructor reads, so the dialog returns to where it was
    // left.
    ToolStoreWindowAt(this, PosMemFind);
    QDialog::moveEvent(event);
  }

 private:
  HexView* view_;
  QLineEdit* what_;
  QRadioButton *hex_, *text_, *up_, *down_;
};

// Holds the byte view, its menus and the Find dialog. Most menu actions call a function of the hex
// editor tool and then syncScroll on the view, which shows the result and queued messages. Closing
// only hides the window, so the same object is reused at the next opening.
class HexEditorWindow : public QWidget {
 public:
  HexEditorWindow() : QWidget(nullptr, Qt::Window) {
    setWindowTitle("Memory Editor");
    setObjectName("HexEditor");
    // The state is reset before the view is built, because the view and the menu ticks read it.
    HexEditorOpenReset();
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QMenuBar;
    auto* row = new QHBoxLayout;
    auto* scroll = new QScrollBar(Qt::Vertical);
    view_ = new HexView(scroll);
    connect(scroll, &QScrollBar::valueChanged, this, [this](int v) {
      // A value that matches the first row, as when syncScroll copies that row to the bar, needs
      // no redraw.
      if (hex.first_row == v * 16) return;
      hex.first_row = v * 16;
      view_->update();
    });
    QMenu* file = bar->addMenu("&File");
    file->addAction("&Save Rom", this, [this] {
      std::string error;
      if (!HexSaveRom(nullptr, &error)) ToolBox(this, kToolErrorTitle, Q(error) + "\nThe edits are kept.");
      view_->syncScroll();
    });
    file->addAction("S&ave Rom As...")->setEnabled(false);
    file->addAction("&Load *.TBL File", this, [this] {
      QString name = ToolFileName(this, false, "Load Table File...", "Table Files (*.TBL *.tbl)");
      if (name.isEmpty()) return;
      std::string error;
      // The converted path is a temporary that lives until the call returns, so the pointer is
      // good only during the call.
      if (!HexLoadTableFile(name.toLocal8Bit().constData(), &error)) ToolBox(this, kToolErrorTitle, Q(error));
      view_->syncScroll();
    });
    unload_ = file->addAction("Unload *.TBL file", this, [this] {
      HexDefaultTable();
      view_->syncScroll();
    });
    QMenu* dump = file->addMenu("&Dump to file");
    dump->addAction("&Ram", this, [this] { dumpTo(HexDumpRam); });
    dump->addAction("&PPU Memory", this, [this] { dumpTo(HexDumpPpu); });
    file->addAction("Close", this, [this] { close(); });
    // The item is brought up to date as the menu opens, so code that loads or drops a table need
    // not touch it.
    connect(file, &QMenu::aboutToShow, this, [this] { unload_->setEnabled(hex.table_loaded); });
    QMenu* edit = bar->addMenu("&Edit");
    undo_ = edit->addAction("Undo", QKeySequence("Ctrl+Z"), this, [this] {
      HexUndo();
      view_->syncScroll();
    });
    edit->addAction("Copy", QKeySequence("Ctrl+C"), this,
                    [] { QApplication::clipboard()->setText(Q(HexCopy())); });
    edit->addAction("Paste", QKeySequence("Ctrl+V"), this, [this] {
      // Pasted text takes the same route as typed keys, so it edits at the cursor by the same
      // rules.
      HexInput(S(QApplication::clipboard()->text()));
      view_->syncScroll();
    });
    edit->addAction("Find...", QKeySequence("Ctrl+F"), this, [this] { openFind(); });
    // Searching is done with the Find dialog's own button.
    edit->addAction("Find Next")->setEnabled(false);
    connect(edit, &QMenu::aboutToShow, this, [this] { undo_->setEnabled(!hex.rom_edits.empty()); });
    QMenu* viewm = bar->addMenu("&View");
    // The index is passed to HexSwitchView and compared with hex.view, so these names must stay in
    // the order of the view numbers.
    const char* names[3] = {"NES Memory", "PPU Memory", "Rom File"};
    for (int v = 0; v < 3; v++) {
      views_[v] = viewm->addAction(names[v], this, [this, v] {
        HexSwitchView(v);
        tickViews();
        view_->syncScroll();
      });
      views_[v]->setCheckable(true);
    }
    // Runs only after the loop has filled views_, whose pointers are unset until then.
    tickViews();
    bookmarks_ = bar->addMenu("&Bookmarks");
    // Rebuilt at each opening, which keeps the indexes captured by its actions in step with the
    // bookmark list.
    connect(bookmarks_, &QMenu::aboutToShow, this, [this] { buildBookmarks(); });
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { context(at); });
    top->setMenuBar(bar);
    row->addWidget(view_, 1);
    row->addWidget(scroll);
    top->addLayout(row);
    resize(625, 242);
  }
  HexView* view() const { return view_; }
  HexFindDialog* findDialog() const { return find_; }
  // What opening the window resets.
  void reopen() {
    HexEditorOpenReset();
    tickViews();
    view_->syncScroll();
  }
  void goTo(int view, int first, int last) {
    HexGoto(view, first, last);
    // The jump may have changed the view, so the ticks are set again.
    tickViews();
    view_->setFocus();
    view_->syncScroll();
  }
  void openFind() {
    // The dialog is made at first use and only hidden on closing, so later calls show the same
    // one.
    if (!find_) find_ = new HexFindDialog(this, view_);
    find_->show();
    find_->raise();
    find_->activateWindow();
  }
  // The context menu at a point of the byte view, as a list of actions
  // (the tests read it without showing it).
  void fillContext(QMenu* menu, const QPoint& at) {
    bool side;
    int o = view_->hit(at, &side);
    if (o < 0 || o >= int(HexViewSize(hex.view))) return;
    // Both ends belong to the selection, and the test relies on cursor being the lower one. It
    // decides only whether the labels name a range or a single address.
    bool in_selection = hex.selection_end != -1 && o >= hex.cursor && o <= hex.selection_end;
    QString where = in_selection ? QString::asprintf("0x%04X-0x%04X", hex.cursor, hex.selection_end)
                                 : QString::asprintf("0x%04X", o);
    bool cpu = hex.view == HexViewCpu, ppu = hex.view == HexViewPpu;
    if (cpu && (o <= 0x2000 || (o >= 0x6000 && o <= 0x7FFF))) {
      QMenu* freeze = menu->addMenu("Freeze / Unfreeze Address");
      freeze->addAction("Toggle state", this, [] { HexFreeze(HexFreezeToggle); });
      freeze->addAction("Freeze", this, [] { HexFreeze(HexFreezeOn); });
      freeze->addAction("Unfreeze", this, [] { HexFreeze(HexFreezeOff); });
      freeze->addSeparator();
      freeze->addAction("Unfreeze all", this, [] { HexUnfreezeAll(); });
    }
    if (cpu || ppu) {
      menu->addAction("Add Read Breakpoint For Address " + where, this,
                      [o] { AddBreakpoint(o, BreakEnabled | BreakRead); });
      menu->addAction("Add Write Breakpoint For Address " + where, this,
                      [o] { AddBreakpoint(o, BreakEnabled | BreakWrite); });
    }
    if (!cpu) return;
    menu->addAction("Add Execute Breakpoint For Address " + where, this,
                    [o] { AddBreakpoint(o, BreakEnabled | BreakExecute); });
    if (o >= 0x8000) {
      menu->addAction("Go Here In Rom File", this, [this, o] {
        // Translates the CPU address to a place in the ROM file before switching to that view.
        HexGoto(HexViewRom, DbgNesFileAddress(uint32_t(o)), -1);
        tickViews();
        view_->syncScroll();
      });
      menu->addAction("Create Game Genie Code At This Address", this, [o] { createGenieCode(o); });
    }
    menu->addAction("Add / Remove bookmark", this, [this] { toggleBookmark(); });
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    // The window's own painting drives the byte comparison, so the window has to be repainted for
    // changed memory to show.
    view_->frameStep();
    QWidget::paintEvent(e);
  }
  void showEvent(QShowEvent* e) override {
    view_->syncScroll();
    QWidget::showEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    if (find_) find_->close();
    QWidget::closeEvent(e);
  }
  void moveEvent(QMoveEvent* event) override {
    ToolStoreWindowAt(this, PosMemView);
    QWidget::moveEvent(event);
  }

 private:
  void tickViews() {
    // Clicking a checkable action flips its own tick, even for the view already shown. Setting all
    // three from hex.view restores exactly one.
    for (int v = 0; v < 3; v++) views_[v]->setChecked(v == hex.view);
  }
  // Shared by both dump actions, which pass the writer as a function pointer. Cancelling the file
  // chooser gives an empty name and nothing is written.
  void dumpTo(bool (*dump)(const char*, std::string*)) {
    QString name = ToolFileName(this, true, "Save to file ...", "All files (*.*)");
    if (name.isEmpty()) return;
    std::string error;
    if (!dump(name.toLocal8Bit().constData(), &error)) ToolBox(this, kToolErrorTitle, Q(error));
  }
  void buildBookmarks() {
    bookmarks_->clear();
    bookmarks_->addAction("&Remove all bookmarks", this, [this] {
      hex.bookmarks.clear();
      view_->syncScroll();
    });
    bookmarks_->addSeparator();
    for (int i = 0; i < int(hex.bookmarks.size()); i++)
      bookmarks_->addAction(Q(HexBookmarkMenuText(i)), this, [this, i] {
        HexBookmarkShow(i);
        view_->syncScroll();
      });
  }
  void toggleBookmark() {
    if (HexFindBookmark(hex.cursor) < 0) {
      // The limit is tested before the prompt, so the user is not asked for a description that
      // cannot be kept. Removing a bookmark skips this test.
      if (int(hex.bookmarks.size()) >= kHexMaxBookmarks) {
        ToolBox(this, kToolErrorTitle, "No more than 64 bookmarks can be kept.");
        return;
      }
      QInputDialog dialog(this);
      dialog.setWindowTitle("Bookmark description...");
      dialog.setLabelText("Bookmark description");
      dialog.setTextValue(QString::asprintf("%04X", hex.cursor));
      dialog.setOkButtonText("&OK");
      dialog.exec();   // OK and closing both take the field's text
      // The description is cut to the longest name a bookmark may hold.
      HexToggleBookmark(S(dialog.textValue().left(kHexBookmarkNameChars)));
    } else {
      HexToggleBookmark("");
    }
    view_->syncScroll();
  }
  // A quick breakpoint shows in the debugger's list; a closed debugger opens.
  static void AddBreakpoint(int offset, uint8_t flags) {
    // When the breakpoint is not added, the debugger is neither refreshed nor opened.
    if (!HexAddBreakpoint(offset, flags)) return;
    auto* debugger = dynamic_cast<DebuggerWindow*>(DebugToolsDebugger());
    if (debugger && debugger->isVisible()) debugger->refreshBreakpoints();
    else ToolWindowOpen(ToolWindow::Debugger);
  }
  // The code converter is the cheat window's code entry: it shows the code
  // in every form and adds it as a cheat when asked.
  static void createGenieCode(int offset) {
    std::string code = HexGenieCode(offset);
    if (code.empty()) return;
    CheatWindowOpen();
    // The instance is fetched after the window has been opened, and checked for null before its
    // field is filled.
    if (CheatWindow* w = CheatWindowInstance()) w->codeEdit()->setText(Q(code));
  }
  void context(const QPoint& at) {
    QMenu menu(this);
    fillContext(&menu, at);
    // The point is relative to the byte view, so that widget converts it to screen coordinates. An
    // empty menu is not shown.
    if (!menu.isEmpty()) menu.exec(view_->mapToGlobal(at));
  }
  HexView* view_;
  QPointer<HexFindDialog> find_;
  QAction* views_[3];
  QAction* undo_;
  QAction* unload_;
  QMenu* bookmarks_;
};

// Becomes null by itself if the window is destroyed, so the functions below can test it at any
// time.
QPointer<HexEditorWindow> hex_window;

}  // namespace

// Creates the window on the first call and resets one that was closed. A window still visible
// keeps its cursor, view and selection. The new window needs no reopen, as its constructor has
// already done the reset.
QWidget* HexEditorWindowOpen() {
  bool created = !hex_window;
  if (created) hex_window = new HexEditorWindow;
  else if (!hex_window->isVisible()) hex_window->reopen();
  memtools::ShowTool(hex_window, created, ToolWindowAt(ToolWindow::HexEditor).position);
  return hex_window;
}

QWidget* HexEditorWindowGet() { return hex_window; }

// Does nothing until the window has been created, so callers wanting a jump must open it first.
void HexEditorWindowGoto(int view, int first, int last) {
  if (hex_window) hex_window->goTo(view, first, last);
}

void HexEditorContextFill(QWidget* window, QMenu* menu, const QPoint& at) {
  // The cast gives null for any other kind of widget, and the menu then stays as it was.
  if (auto* w = dynamic_cast<HexEditorWindow*>(window)) w->fillContext(menu, at);
}
