// The memory tools' windows over the models in tools/.
#include "host/memory_tools.h"
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include "core/bus.h"
#include "core/emu.h"
#include "host/commands.h"
#include "host/debug_windows.h"
#include "host/fixed_font.h"
#include "host/main_window.h"
#include "tools/debugger.h"
#include "tools/hex_editor.h"
#include "tools/ppu_viewer.h"
#include "tools/ram_watch.h"

namespace {

MainWindow* main_window = nullptr;
void (*previous_open_tool)(int) = nullptr;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QImage Picture(const uint8_t* rgb, int width, int height) {
  return QImage(rgb, width, height, width * 3, QImage::Format_RGB888);
}

// ---- Memory watch -------------------------------------------------------------

class MemoryWatchWindow : public QWidget {
 public:
  MemoryWatchWindow() : QWidget(nullptr, Qt::Window) {
    setWindowTitle("Memory Watch");
    setObjectName("MemoryWatch");
    auto* top = new QVBoxLayout(this);
    auto* bar = new QMenuBar;
    QMenu* file = bar->addMenu("&File");
    file->addAction("&New", QKeySequence("Ctrl+N"), this, [this] { fileNew(); });
    file->addAction("&Open...", QKeySequence("Ctrl+O"), this, [this] {
      QString name = ToolFileName(this, false, "Load Memory Watch...", "Memory address list(*.txt)");
      if (!name.isEmpty()) load(name);
    });
    file->addAction("&Save", QKeySequence("Ctrl+S"), this, [this] { save(false); });
    file->addAction("Save &As...", QKeySequence("Ctrl+Shift+S"), this, [this] { save(true); });
    recent_ = file->addMenu("&Recent");
    file->addAction("&Close", QKeySequence("Ctrl+W"), this, [this] { close(); });
    connect(file, &QMenu::aboutToShow, this, [this] { buildRecent(); });
    top->setMenuBar(bar);
    auto* grid = new QGridLayout;
    QFont font = HostFixedFont();
    for (int half = 0; half < 2; half++) {
      grid->addWidget(new QLabel("Address"), 0, half * 3);
      grid->addWidget(new QLabel("Value"), 0, half * 3 + 1);
      grid->addWidget(new QLabel("Name"), 0, half * 3 + 2);
    }
    for (int i = 0; i < kWatchCount; i++) {
      address_[i] = new QLineEdit;
      address_[i]->setMaxLength(kWatchAddressChars);
      address_[i]->setFixedWidth(90);
      name_[i] = new QLineEdit;
      name_[i]->setMaxLength(kWatchNameChars);
      value_[i] = new QLabel("-    ");
      value_[i]->setFont(font);
      value_[i]->setMinimumWidth(QFontMetrics(font).horizontalAdvance("00000") + 4);
      int row = i % 12 + 1, col = (i / 12) * 3;
      grid->addWidget(address_[i], row, col);
      grid->addWidget(value_[i], row, col + 1);
      grid->addWidget(name_[i], row, col + 2);
      connect(address_[i], &QLineEdit::textEdited, this, [this, i](const QString& t) {
        MemWatchSetAddress(i, S(t));
        refresh();
      });
      connect(name_[i], &QLineEdit::textEdited, this, [i](const QString& t) { MemWatchSetName(i, S(t)); });
    }
    top->addLayout(grid);
    fill();
  }
  void fill() {
    for (int i = 0; i < kWatchCount; i++) {
      address_[i]->setText(Q(mem_watch.watches[i].address_text));
      name_[i]->setText(Q(mem_watch.watches[i].name));
    }
    refresh();
  }
  void refresh() {
    for (int i = 0; i < kWatchCount; i++) {
      QString text = Q(MemWatchValueText(mem_watch.watches[i]));
      if (value_[i]->text() != text) value_[i]->setText(text);
    }
  }
  void load(const QString& name) {
    std::string error;
    std::vector<std::string> warnings;
    if (!MemWatchLoad(S(name), &error, &warnings)) {
      ToolBox(this, "Memory Watch", Q(error));
      return;
    }
    if (!warnings.empty()) {
      QString text = name + ":";
      for (const std::string& w : warnings) text += "\n" + Q(w);
      ToolBox(this, "Memory Watch", text);
    }
    fill();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    refresh();
    QWidget::paintEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    if (mem_watch.watch_dirty && ToolAsk(this, "Memory Watch Settings", "Save Changes?")) save(true);
    QWidget::closeEvent(event);
  }

 private:
  void fileNew() {
    if (mem_watch.watch_dirty && ToolAsk(this, "Save", "Save Changes?")) save(true);
    MemWatchNew();
    fill();
  }
  void save(bool as) {
    if (!as && !mem_watch.watch_dirty) return;
    std::string path = mem_watch.watch_path;
    if (as || path.empty()) {
      QString name = ToolFileName(this, true, "Save Memory Watch As...", "Memory address list(*.txt)");
      if (name.isEmpty()) return;
      path = MemWatchSaveAsName(S(name));
    }
    std::string error;
    if (!MemWatchSave(path, &error)) ToolBox(this, "Memory Watch", Q(error));
  }
  void buildRecent() {
    recent_->clear();
    for (int i = 0; i < kWatchRecent; i++) {
      std::string text = MemWatchRecentItemText(i);
      if (text.empty()) continue;
      QString path = Q(mem_watch.recent[i]);
      recent_->addAction(Q(text), this, [this, path] { load(path); });
    }
    recent_->setEnabled(!recent_->isEmpty());
  }
  QLineEdit* address_[kWatchCount];
  QLineEdit* name_[kWatchCount];
  QLabel* value_[kWatchCount];
  QMenu* recent_;
};

QPointer<MemoryWatchWindow> watch_window;

// ---- RAM filter ---------------------------------------------------------------

class RamFilterWindow : public QWidget {
 public:
  RamFilterWindow() : QWidget(nullptr, Qt::Window) {
    setWindowTitle("RAM Filter");
    setObjectName("RamFilter");
    auto* top = new QHBoxLayout(this);
    auto* rules = new QGridLayout;
    for (int k = 0; k < kRamFilterRules; k++) {
      type_[k] = new QComboBox;
      for (int t = 0; t < RamFilterTypeCount(k); t++) type_[k]->addItem(RamFilterTypeText(t));
      value_[k] = new QLineEdit;
      value_[k]->setMaxLength(2);
      value_[k]->setFixedWidth(40);
      value_[k]->setEnabled(false);
      apply_[k] = new QPushButton("Apply rule");
      rules->addWidget(new QLabel(QString("Rule %1").arg(k + 1)), k, 0);
      rules->addWidget(type_[k], k, 1);
      rules->addWidget(value_[k], k, 2);
      rules->addWidget(apply_[k], k, 3);
      connect(type_[k], &QComboBox::currentIndexChanged, this,
              [this, k](int t) { value_[k]->setEnabled(RamFilterTypeHasValue(t)); });
      connect(apply_[k], &QPushButton::clicked, this, [this, k] { apply(k); });
    }
    top->addLayout(rules);
    auto* right = new QVBoxLayout;
    count_ = new QLabel("Number of results:");
    results_ = new QListWidget;
    results_->setFont(HostFixedFont());
    results_->setMinimumWidth(260);
    connect(results_, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem* item) {
      MemWatchAddAddress(S(item->text().left(4)));
      MemoryToolsOpen(0);
      if (watch_window) watch_window->fill();
    });
    right->addWidget(count_);
    right->addWidget(results_);
    top->addLayout(right);
    RamFilterReset();
    enableRules();
  }
  QListWidget* results() const { return results_; }
  void apply(int a) {
    if (!game_info) return;
    for (int k = 0; k <= a; k++) {
      ram_filter.rules[k].type = type_[k]->currentIndex();
      ram_filter.rules[k].value = S(value_[k]->text());
    }
    std::string error;
    if (!RamFilterApply(a, &error)) {
      if (!error.empty()) ToolBox(this, "Error", Q(error));
      return;
    }
    results_->clear();
    for (const std::string& line : ram_filter.results) results_->addItem(Q(line));
    count_->setText(QString("Number of results: %1").arg(ram_filter.results.size()));
    enableRules();
  }

 private:
  void enableRules() {
    for (int k = 0; k < kRamFilterRules; k++) {
      bool on = k < ram_filter.available;
      type_[k]->setEnabled(on);
      apply_[k]->setEnabled(on);
      value_[k]->setEnabled(on && RamFilterTypeHasValue(type_[k]->currentIndex()));
    }
  }
  QComboBox* type_[kRamFilterRules];
  QLineEdit* value_[kRamFilterRules];
  QPushButton* apply_[kRamFilterRules];
  QLabel* count_;
  QListWidget* results_;
};

QPointer<RamFilterWindow> filter_window;

// ---- Hex editor ---------------------------------------------------------------

enum { kCellW = 8, kCellH = 13 };

class HexView : public QWidget {
 public:
  explicit HexView(QScrollBar* scroll) : scroll_(scroll) {
    setFont(HostFixedFont());
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(600, 16 * kCellH);
    setAutoFillBackground(false);
  }
  // Repaints only when a shown byte changed since it was drawn.
  void frameStep() {
    if (!game_info) return;
    bool changed = last_.size() != size_t(hex.shown_count) || last_first_ != hex.first_row;
    for (int i = 0; !changed && i < hex.shown_count; i++) {
      uint32_t o = uint32_t(hex.first_row + i);
      if (o >= HexViewSize(hex.view)) break;
      if (last_[size_t(i)] != HexRead(hex.view, o)) changed = true;
    }
    if (changed) update();
  }
  void syncScroll() {
    int rows = int(HexViewSize(hex.view)) / 16;
    int page = hex.shown_count / 16;
    scroll_->setRange(0, std::max(0, rows - page));
    scroll_->setPageStep(page);
    scroll_->setValue(hex.first_row / 16);
    window()->setWindowTitle(Q(HexTitle()));
    showMessages();
    update();
  }
  void showMessages() {
    std::vector<std::string> messages;
    messages.swap(hex.messages);
    for (const std::string& m : messages) ToolBox(this, "Hex Editor", Q(m));
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    int rows = std::max(1, height() / kCellH);
    hex.shown_count = rows * 16;
    int size = int(HexViewSize(hex.view));
    if (hex.first_row + hex.shown_count > size) hex.first_row = std::max(0, size - hex.shown_count) & ~15;
    syncScroll();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setFont(font());
    last_first_ = hex.first_row;
    last_.assign(size_t(hex.shown_count), -1);
    if (!game_info) return;
    uint32_t size = HexViewSize(hex.view);
    int ascent = QFontMetrics(font()).ascent();
    for (int r = 0; r * 16 < hex.shown_count; r++) {
      uint32_t row = uint32_t(hex.first_row + 16 * r);
      if (row >= size) break;
      int y = r * kCellH;
      p.setPen(Qt::black);
      p.drawText(0, y + ascent, QString::asprintf("%06X: ", row));
      p.drawText(448, y + ascent, " : ");
      for (int k = 0; k < 16 && row + uint32_t(k) < size; k++) {
        uint32_t o = row + uint32_t(k);
        uint8_t v = HexRead(hex.view, o);
        last_[size_t(16 * r + k)] = v;
        HexColour text, back;
        HexColours(o, &text, &back);
        QColor fg(text.r, text.g, text.b), bg(back.r, back.g, back.b);
        char c = hex.char_table[v];
        QString ch = (c >= 32 && c <= 126) ? QString(QChar(c)) : QString(".");
        bool cursor = hex.selection_end == -1 && int(o) == hex.cursor;
        if (cursor) {
          if (hex.pending_digit >= 0) {
            p.fillRect(64 + 24 * k, y, 8, kCellH, Qt::white);
            p.setPen(Qt::red);
            p.drawText(64 + 24 * k, y + ascent, QString::asprintf("%X", hex.pending_digit));
            p.fillRect(72 + 24 * k, y, 16, kCellH, Qt::black);
            p.setPen(Qt::white);
            p.drawText(72 + 24 * k, y + ascent, QString::asprintf("%X", v & 15));
          } else {
            p.fillRect(64 + 24 * k, y, 8, kCellH, Qt::black);
            p.setPen(Qt::white);
            p.drawText(64 + 24 * k, y + ascent, QString::asprintf("%X", v >> 4));
            p.setPen(Qt::black);
            p.drawText(72 + 24 * k, y + ascent, QString::asprintf("%X", v & 15));
          }
          p.fillRect(472 + 8 * k, y, 8, kCellH, Qt::black);
          p.setPen(Qt::white);
          p.drawText(472 + 8 * k, y + ascent, ch);
          continue;
        }
        p.fillRect(64 + 24 * k, y, 24, kCellH, bg);
        p.fillRect(472 + 8 * k, y, 8, kCellH, bg);
        p.setPen(fg);
        p.drawText(64 + 24 * k, y + ascent, QString::asprintf("%02X ", v));
        p.drawText(472 + 8 * k, y + ascent, ch);
      }
    }
  }
  int hit(const QPoint& at, bool* text_side) const {
    int x = at.x() < 64 ? 65 : at.x(), y = std::max(0, at.y());
    int column;
    if (x < 440) {
      column = (x - 64) / 24;
      *text_side = false;
    } else if (x > 472 && x < 600) {
      column = (x - 472) / 8;
      *text_side = true;
    } else {
      return -1;
    }
    int o = hex.first_row + 16 * (y / kCellH) + column;
    return std::min(o, int(HexViewSize(hex.view)) - 1);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    bool side;
    int o = hit(e->pos(), &side);
    if (o < 0) return;
    anchor_ = o;
    hex.cursor = o;
    hex.selection_end = -1;
    hex.pending_digit = -1;
    hex.text_side = side;
    syncScroll();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton) || anchor_ < 0) return;
    bool side;
    int o = hit(e->pos(), &side);
    if (o < 0) return;
    hex.cursor = std::min(o, anchor_);
    hex.selection_end = o == anchor_ ? -1 : std::max(o, anchor_);
    hex.text_side = side;
    syncScroll();
  }
  void wheelEvent(QWheelEvent* e) override {
    scrollRows(e->angleDelta().y() > 0 ? -hex.shown_count / 16 : hex.shown_count / 16);
  }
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
      hex.cursor = std::clamp(hex.cursor + step, 0, size - 1);
      hex.selection_end = -1;
      hex.pending_digit = -1;
      if (hex.cursor < hex.first_row) hex.first_row = hex.cursor & ~15;
      if (hex.cursor >= hex.first_row + hex.shown_count) hex.first_row = (hex.cursor & ~15) - hex.shown_count + 16;
      syncScroll();
      return;
    }
    if (e->modifiers() & Qt::ControlModifier) {
      if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9) {
        HexBookmarkShow(e->key() - Qt::Key_0);
        syncScroll();
      }
      return;
    }
    if (!e->text().isEmpty() && game_info) {
      HexInput(S(e->text()));
      syncScroll();
    }
  }

 private:
  void scrollRows(int rows) {
    int size = int(HexViewSize(hex.view));
    hex.first_row = std::clamp(hex.first_row + 16 * rows, 0, std::max(0, size - hex.shown_count));
    syncScroll();
  }
  QScrollBar* scroll_;
  std::vector<int> last_;
  int last_first_ = -1;
  int anchor_ = -1;
};

class HexEditorWindow : public QWidget {
 public:
  HexEditorWindow() : QWidget(nullptr, Qt::Window) {
    setWindowTitle("Memory Editor");
    setObjectName("HexEditor");
    HexEditorOpenReset();
    auto* top = new QVBoxLayout(this);
    auto* bar = new QMenuBar;
    auto* row = new QHBoxLayout;
    auto* scroll = new QScrollBar(Qt::Vertical);
    view_ = new HexView(scroll);
    connect(scroll, &QScrollBar::valueChanged, this, [this](int v) {
      if (hex.first_row == v * 16) return;
      hex.first_row = v * 16;
      view_->update();
    });
    QMenu* file = bar->addMenu("&File");
    file->addAction("&Save Rom", this, [this] {
      std::string error;
      if (!HexSaveRom(nullptr, &error)) ToolBox(this, "Error", Q(error) + "\nThe edits are kept.");
      view_->syncScroll();
    });
    QMenu* dump = file->addMenu("&Dump To File");
    dump->addAction("&Ram", this, [this] { dumpTo(HexDumpRam); });
    dump->addAction("&PPU Memory", this, [this] { dumpTo(HexDumpPpu); });
    file->addAction("&Load *.TBL File", this, [this] {
      QString name = ToolFileName(this, false, "Load Table File...", "Table Files (*.TBL *.tbl)");
      if (name.isEmpty()) return;
      std::string error;
      if (!HexLoadTableFile(name.toLocal8Bit().constData(), &error)) ToolBox(this, "error", Q(error));
      view_->update();
    });
    file->addAction("&Unload Table", this, [this] {
      HexDefaultTable();
      view_->update();
    });
    file->addAction("&Close", this, [this] { close(); });
    QMenu* edit = bar->addMenu("&Edit");
    undo_ = edit->addAction("&Undo", QKeySequence("Ctrl+Z"), this, [this] {
      HexUndo();
      view_->syncScroll();
    });
    edit->addAction("&Copy", QKeySequence("Ctrl+C"), this,
                    [] { QApplication::clipboard()->setText(Q(HexCopy())); });
    edit->addAction("&Paste", QKeySequence("Ctrl+V"), this, [this] {
      HexInput(S(QApplication::clipboard()->text()));
      view_->syncScroll();
    });
    edit->addAction("&Find...", QKeySequence("Ctrl+F"), this, [this] { find(); });
    connect(edit, &QMenu::aboutToShow, this, [this] { undo_->setEnabled(!hex.rom_edits.empty()); });
    QMenu* viewm = bar->addMenu("&View");
    const char* names[3] = {"NES Memory", "PPU Memory", "Rom File"};
    for (int v = 0; v < 3; v++) {
      views_[v] = viewm->addAction(names[v], this, [this, v] {
        HexSwitchView(v);
        tickViews();
        view_->syncScroll();
      });
      views_[v]->setCheckable(true);
    }
    tickViews();
    bookmarks_ = bar->addMenu("&Bookmarks");
    connect(bookmarks_, &QMenu::aboutToShow, this, [this] { buildBookmarks(); });
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { context(at); });
    top->setMenuBar(bar);
    row->addWidget(view_, 1);
    row->addWidget(scroll);
    top->addLayout(row);
    resize(640, 16 * kCellH * 2);
  }
  HexView* view() const { return view_; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    view_->frameStep();
    QWidget::paintEvent(e);
  }
  void showEvent(QShowEvent* e) override {
    view_->syncScroll();
    QWidget::showEvent(e);
  }

 private:
  void tickViews() {
    for (int v = 0; v < 3; v++) views_[v]->setChecked(v == hex.view);
  }
  void dumpTo(bool (*dump)(const char*, std::string*)) {
    QString name = ToolFileName(this, true, "Save to file ...", "All files (*.*)");
    if (name.isEmpty()) return;
    std::string error;
    if (!dump(name.toLocal8Bit().constData(), &error)) ToolBox(this, "Error", Q(error));
  }
  void find() {
    bool ok;
    QString text = QInputDialog::getText(this, "Find", "Find What: (hex bytes, or text with a leading ')",
                                         QLineEdit::Normal, Q(hex.find_text), &ok);
    if (!ok) return;
    hex.find_as_text = text.startsWith('\'');
    hex.find_text = S(hex.find_as_text ? text.mid(1) : text).substr(0, kHexFindChars);
    std::string error;
    if (HexFind(&error) < 0) ToolBox(this, "Error", Q(error));
    view_->syncScroll();
  }
  void buildBookmarks() {
    bookmarks_->clear();
    bookmarks_->addAction("&Remove all bookmarks", this, [this] {
      hex.bookmarks.clear();
      view_->update();
    });
    bookmarks_->addSeparator();
    for (int i = 0; i < int(hex.bookmarks.size()); i++)
      bookmarks_->addAction(Q(HexBookmarkMenuText(i)), this, [this, i] {
        HexBookmarkShow(i);
        view_->syncScroll();
      });
  }
  void context(const QPoint& at) {
    QMenu menu(this);
    bool side;
    int o = at.x() < 64 ? -1 : hex.first_row + 16 * (at.y() / kCellH) + std::clamp((at.x() - 64) / 24, 0, 15);
    (void)side;
    if (o < 0 || o >= int(HexViewSize(hex.view))) return;
    bool in_selection = hex.selection_end != -1 && o >= hex.cursor && o <= hex.selection_end;
    QString where = in_selection ? QString::asprintf("0x%04X-0x%04X", hex.cursor, hex.selection_end)
                                 : QString::asprintf("0x%04X", o);
    if (hex.view != HexViewRom) {
      menu.addAction("Add Read Breakpoint For Address " + where, this,
                     [o] { HexAddBreakpoint(o, BreakEnabled | BreakRead); });
      menu.addAction("Add Write Breakpoint For Address " + where, this,
                     [o] { HexAddBreakpoint(o, BreakEnabled | BreakWrite); });
    }
    if (hex.view == HexViewCpu && (o < 0x2000 || (o >= 0x6000 && o < 0x8000))) {
      QMenu* freeze = menu.addMenu("Freeze / Unfreeze Address");
      freeze->addAction("Toggle state", this, [] { HexFreeze(HexFreezeToggle); });
      freeze->addAction("Freeze", this, [] { HexFreeze(HexFreezeOn); });
      freeze->addAction("Unfreeze", this, [] { HexFreeze(HexFreezeOff); });
      freeze->addSeparator();
      freeze->addAction("Unfreeze all", this, [] { HexUnfreezeAll(); });
      menu.insertMenu(menu.actions().value(0), freeze);
    }
    if (hex.view == HexViewCpu) {
      menu.addAction("Add Execute Breakpoint For Address " + where, this,
                     [o] { HexAddBreakpoint(o, BreakEnabled | BreakExecute); });
      if (o >= 0x8000)
        menu.addAction("Go Here In Rom File", this, [this, o] {
          HexGoto(HexViewRom, DbgNesFileAddress(uint32_t(o)), -1);
          tickViews();
          view_->syncScroll();
        });
      menu.addAction("Add / Remove bookmark", this, [this] {
        if (HexFindBookmark(hex.cursor) < 0) {
          if (int(hex.bookmarks.size()) >= kHexMaxBookmarks) {
            ToolBox(this, "Error", "No more than 64 bookmarks can be kept.");
            return;
          }
          QString name = QInputDialog::getText(this, "Bookmark description...", "Bookmark description",
                                               QLineEdit::Normal, QString::asprintf("%04X", hex.cursor));
          HexToggleBookmark(S(name));
        } else {
          HexToggleBookmark("");
        }
        view_->update();
      });
    }
    menu.exec(view_->mapToGlobal(at));
  }
  HexView* view_;
  QAction* views_[3];
  QAction* undo_;
  QMenu* bookmarks_;
};

QPointer<HexEditorWindow> hex_window;

// ---- PPU viewer ---------------------------------------------------------------

class PpuViewerWindow : public QWidget {
 public:
  PpuViewerWindow() : QWidget(nullptr, Qt::Window) {
    setWindowTitle("PPU Viewer");
    setObjectName("PpuViewer");
    setMouseTracking(true);
    setFixedSize(533, 470);
    line_ = new QLineEdit(QString::number(ppu_viewer.scanline), this);
    line_->setGeometry(140, 400, 40, 22);
    line_->setMaxLength(3);
    auto* label = new QLabel("Display on scanline:", this);
    label->setGeometry(10, 400, 130, 22);
    connect(line_, &QLineEdit::textEdited, this, [](const QString& t) { PpuViewerSetScanline(S(t)); });
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(0, 25);
    slider->setValue(ppu_viewer.refresh_delay);
    slider->setGeometry(290, 400, 200, 22);
    auto* more = new QLabel("Refresh:   More", this);
    more->setGeometry(190, 400, 100, 22);
    auto* less = new QLabel("Less", this);
    less->setGeometry(495, 400, 40, 22);
    connect(slider, &QSlider::valueChanged, this, [](int v) { ppu_viewer.refresh_delay = v; });
    tile_[0] = new QLabel("Tile:", this);
    tile_[0]->setGeometry(10, 275, 200, 20);
    tile_[1] = new QLabel("Tile:", this);
    tile_[1]->setGeometry(267, 275, 200, 20);
    caption_ = new QLabel("Palettes", this);
    caption_->setGeometry(10, 305, 200, 20);
    status_ = new QLabel(this);
    status_->setGeometry(10, 430, 510, 22);
  }
  void showError(const std::string& e) { status_->setText(Q(e)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!game_info || !ppu_viewer.open) return;
    PpuViewerRefresh();
    QPainter p(this);
    p.drawImage(QRect(10, 15, 256, 256), Picture(ppu_viewer.tables[0], kPatternSide, kPatternSide));
    p.drawImage(QRect(267, 15, 256, 256), Picture(ppu_viewer.tables[1], kPatternSide, kPatternSide));
    p.drawImage(QRect(10, 327, 512, 64), Picture(ppu_viewer.strip, kStripWidth, kStripHeight));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    int x = e->pos().x(), y = e->pos().y();
    tile_[0]->setText("Tile:");
    tile_[1]->setText("Tile:");
    caption_->setText("Palettes");
    if (y >= 15 && y <= 270 && ((x >= 10 && x <= 265) || (x >= 267 && x <= 522))) {
      int table = x >= 267;
      int left = table ? 267 : 10;
      tile_[table]->setText(QString::asprintf("Tile: $%X%X", (y - 15) / 16, (x - left) / 16));
    } else if (x >= 10 && x <= 521 && y >= 327 && y <= 390) {
      caption_->setText(QString::asprintf("Palette: $%02X", ppu_viewer.palette_cache[((y - 327) / 32) * 16 + (x - 10) / 32]));
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::RightButton) return;
    int x = e->pos().x(), y = e->pos().y();
    if (y < 15 || y > 270) return;
    if (x >= 10 && x <= 265) PpuViewerNextPalette(0);
    else if (x >= 267 && x <= 522) PpuViewerNextPalette(1);
    update();
  }
  void closeEvent(QCloseEvent* e) override {
    PpuViewerClose();
    QWidget::closeEvent(e);
  }

 private:
  QLineEdit* line_;
  QLabel* tile_[2];
  QLabel* caption_;
  QLabel* status_;
};

QPointer<PpuViewerWindow> ppu_window;

// ---- Name-table viewer --------------------------------------------------------

class NtViewerWindow : public QWidget {
 public:
  NtViewerWindow() : QWidget(nullptr, Qt::Window) {
    setWindowTitle("Name Table Viewer");
    setObjectName("NtViewer");
    setMouseTracking(true);
    setFixedSize(720, 560);
    auto* label = new QLabel("Display on scanline:", this);
    label->setGeometry(10, 505, 130, 22);
    line_ = new QLineEdit(QString::number(nt_viewer.scanline), this);
    line_->setGeometry(140, 505, 40, 22);
    line_->setMaxLength(3);
    connect(line_, &QLineEdit::textEdited, this, [](const QString& t) { NtViewerSetScanline(S(t)); });
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(0, 25);
    slider->setGeometry(300, 505, 150, 22);
    auto* more = new QLabel("Refresh:   More", this);
    more->setGeometry(195, 505, 100, 22);
    auto* less = new QLabel("Less", this);
    less->setGeometry(455, 505, 40, 22);
    connect(slider, &QSlider::valueChanged, this, [](int v) { nt_viewer.refresh_delay = v; });
    auto* lines = new QCheckBox("Show Scroll Lines", this);
    lines->setChecked(nt_viewer.show_scroll_lines);
    lines->setGeometry(10, 532, 160, 22);
    connect(lines, &QCheckBox::toggled, this, [](bool on) {
      nt_viewer.show_scroll_lines = on;
      nt_viewer.force = true;
    });
    const char* names[7] = {"Horizontal", "Vertical", "Four Screen", "Single Screen (Table 0)",
                            "Single Screen (Table 1)", "Single Screen (Table 2)", "Single Screen (Table 3)"};
    auto* group = new QLabel("Current Mirroring", this);
    group->setGeometry(530, 15, 180, 20);
    for (int i = 0; i < 7; i++) {
      mirror_[i] = new QRadioButton(names[i], this);
      mirror_[i]->setGeometry(530, 40 + 24 * i, 185, 22);
      connect(mirror_[i], &QRadioButton::clicked, this, [i] {
        if (game_info) NtSetArrangement(i);
      });
    }
    pointer_ = new QLabel(this);
    pointer_->setGeometry(530, 230, 185, 60);
    pointer_->setFont(HostFixedFont());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!game_info || !nt_viewer.open) return;
    NtViewerRefresh(false);
    if (nt_viewer.arrangement >= 0 && !mirror_[nt_viewer.arrangement]->isChecked())
      mirror_[nt_viewer.arrangement]->setChecked(true);
    QPainter p(this);
    const int at[4][2] = {{10, 15}, {266, 15}, {10, 255}, {266, 255}};
    for (int s = 0; s < 4; s++)
      p.drawImage(at[s][0], at[s][1], Picture(nt_viewer.pictures[s], kNtWidth, kNtHeight));
    if (nt_viewer.show_scroll_lines) {
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.setPen(QPen(Qt::white, 2));
      p.drawLine(10 + nt_viewer.scroll_x, 15, 10 + nt_viewer.scroll_x, 495);
      p.drawLine(10, 15 + nt_viewer.scroll_y, 522, 15 + nt_viewer.scroll_y);
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    int x = e->pos().x(), y = e->pos().y();
    if (!game_info || x < 11 || x > 521 || y < 16 || y > 494) return;
    pointer_->setText(Q(NtPointerText((x - 10) / 8, (y - 15) / 8)));
  }
  void closeEvent(QCloseEvent* e) override {
    NtViewerClose();
    QWidget::closeEvent(e);
  }

 private:
  QLineEdit* line_;
  QRadioButton* mirror_[7];
  QLabel* pointer_;
};

QPointer<NtViewerWindow> nt_window;

template <typename W>
void Show(QPointer<W>& window) {
  if (!window) {
    window = new W;
    if (main_window) main_window->addToolWindow(window);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

bool GameFor(const char* tool, bool yet) {
  if (!game_info) {
    ToolBox(nullptr, "Error", QString("You must have a game loaded before you can use the %1.").arg(tool));
    return false;
  }
  if (game_info->type == GameType::Nsf) {
    ToolBox(nullptr, "Error", QString("Sorry, you can't %1use the %2 with NSFs.").arg(yet ? "yet " : "", tool));
    return false;
  }
  return true;
}

}  // namespace

void MemoryToolsOpen(int tool) {
  std::string error;
  switch (tool) {
    case 0: Show(watch_window); break;
    case 2:
      if (GameFor("Memory Viewer", true)) Show(hex_window);
      break;
    case 3:
      if (!PpuViewerOpen(&error)) ToolBox(nullptr, "Error", Q(error));
      else Show(ppu_window);
      break;
    case 6:
      if (!NtViewerOpen(&error)) ToolBox(nullptr, "Error", Q(error));
      else Show(nt_window);
      break;
    case 7: Show(filter_window); break;
    default:
      if (previous_open_tool) previous_open_tool(tool);
  }
}

QWidget* MemoryToolsWindow(int tool) {
  switch (tool) {
    case 0: return watch_window;
    case 2: return hex_window;
    case 3: return ppu_window;
    case 6: return nt_window;
    case 7: return filter_window;
    default: return nullptr;
  }
}

void MemoryToolsRegister(MainWindow* window) {
  main_window = window;
  previous_open_tool = command_hooks.open_tool;
  command_hooks.open_tool = MemoryToolsOpen;
  QMenu* menu = window->toolsMenu();
  menu->addAction("&Hex Editor...", window, [] { MemoryToolsOpen(2); });
  menu->addAction("&PPU Viewer...", window, [] { MemoryToolsOpen(3); });
  menu->addAction("&Name Table Viewer...", window, [] { MemoryToolsOpen(6); });
  menu->addAction("&Memory Watch...", window, [] { MemoryToolsOpen(0); });
  menu->addAction("&RAM Filter...", window, [] { MemoryToolsOpen(7); });
  QObject::connect(window, &QObject::destroyed, [] {
    PpuViewerClose();
    NtViewerClose();
    delete watch_window;
    delete filter_window;
    delete hex_window;
    delete ppu_window;
    delete nt_window;
  });
}
