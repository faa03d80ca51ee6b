// The memory watch and the RAM filter windows over tools/ram_watch.
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include "core/emu.h"
#include "core/files/names.h"
#include "host/debug_windows.h"
#include "host/dialogs.h"
#include "host/fixed_font.h"
#include "host/memory_tools_windows.h"
#include "host/settings.h"
#include "host/tool_windows.h"
#include "tools/ram_watch.h"

using memtools::Q;
using memtools::S;

namespace {

// The choosers start in the folder used last ("MemWatchDir"), else in the
// memory-watch directory; a chosen file's folder becomes the one used last.
QString Folder() {
  // The remembered folder is checked each time, because it may have been removed or renamed since
  // it was stored.
  QString last = Q(host_settings.memwatch_dir);
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  return ChooserFolder(EmuGetDirectory(DirKind::MemoryWatch));
}

// Keeps the folder only: /a/b/list.txt is stored as /a/b.
void RememberFolder(const QString& file) { host_settings.memwatch_dir = S(QFileInfo(file).absolutePath()); }

// What the unsaved-changes question would save.
QString SaveQuestion() {
  // A list that was never saved or loaded has no path, so the question can't name a file.
  if (mem_watch.watch_path.empty()) return "Save the changes to the new watch list?";
  return QString("Save the changes to the watch list %1?").arg(QFileInfo(Q(mem_watch.watch_path)).fileName());
}

// The recent list lives in the configuration between runs.
void KeepRecent() {
  // The two lists have their own sizes, so the copy stops at the shorter one.
  for (int i = 0; i < kWatchRecent && i < kRecentWatchFiles; i++) host_settings.memw_recent_files[i] = mem_watch.recent[i];
}

// ---- Memory watch -------------------------------------------------------------

class MemoryWatchWindow : public QWidget {
 public:
  // Builds the menus and the grid of watches. The fields are only a view: edits go straight into
  // mem_watch, and fill copies them back after the list is replaced.
  MemoryWatchWindow() : QWidget(nullptr, Qt::Window) {
    setWindowTitle("Memory Watch");
    setObjectName("MemoryWatch");
    auto* top = new QVBoxLayout(this);
    auto* bar = new QMenuBar;
    QMenu* file = bar->addMenu("&File");
    file->addAction("&New", QKeySequence("Ctrl+N"), this, [this] { fileNew(); });
    file->addAction("&Open...", QKeySequence("Ctrl+O"), this, [this] {
      QString name = ToolFileName(this, false, "Load Memory Watch...", "Memory address list(*.txt)", Folder());
      if (name.isEmpty()) return;
      RememberFolder(name);
      load(name);
    });
    file->addAction("&Save", QKeySequence("Ctrl+S"), this, [this] { save(false); });
    file->addAction("Save &As...", QKeySequence("Ctrl+Shift+S"), this, [this] { save(true); });
    recent_ = file->addMenu("&Recent");
    // Goes through closeEvent, so the question about unsaved changes is asked here as well.
    file->addAction("&Close", QKeySequence("Ctrl+W"), this, [this] { close(); });
    // Loads and saves can change the recent list, so the submenu is rebuilt each time the File
    // menu is about to open.
    connect(file, &QMenu::aboutToShow, this, [this] { buildRecent(); });
    QMenu* options = bar->addMenu("&Options");
    QAction* on_start = options->addAction("Load on Startup");
    on_start->setCheckable(true);
    // Set before the signal is connected, so building the menu doesn't write the setting back.
    on_start->setChecked(host_settings.memwatch_load_on_start != 0);
    connect(on_start, &QAction::toggled, this, [](bool on) { host_settings.memwatch_load_on_start = on; });
    QAction* last_file = options->addAction("Load Last File on Startup");
    last_file->setCheckable(true);
    last_file->setChecked(host_settings.memwatch_load_file_on_start != 0);
    connect(last_file, &QAction::toggled, this, [](bool on) { host_settings.memwatch_load_file_on_start = on; });
    top->setMenuBar(bar);
    auto* grid = new QGridLayout;
    QFont font = HostFixedFont();
    // The watches stand in two halves side by side, each with three columns: address, value and
    // name.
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
      // Room for five characters is reserved, so the grid doesn't shift as the values change.
      value_[i]->setMinimumWidth(QFontMetrics(font).horizontalAdvance("00000") + 4);
      // Each half holds 12 rows below the titles. Watch 17 goes to row 17 % 12 + 1 = 6 and column
      // 17 / 12 * 3 = 3, in the second half.
      int row = i % 12 + 1, col = (i / 12) * 3;
      grid->addWidget(address_[i], row, col);
      grid->addWidget(value_[i], row, col + 1);
      grid->addWidget(name_[i], row, col + 2);
      // The textEdited signal fires for typing only, so the setText calls in fill don't come back
      // here as edits. The refresh shows the value at the new address at once.
      connect(address_[i], &QLineEdit::textEdited, this, [this, i](const QString& t) {
        MemWatchSetAddress(i, S(t));
        refresh();
      });
      connect(name_[i], &QLineEdit::textEdited, this, [i](const QString& t) { MemWatchSetName(i, S(t)); });
    }
    top->addLayout(grid);
    // Must come after the loop, since fill uses all the address, name and value widgets.
    fill();
  }
  // Needed after each change to the list made outside these fields, such as a load, a new list or
  // an address added from the RAM filter.
  void fill() {
    for (int i = 0; i < kWatchCount; i++) {
      address_[i]->setText(Q(mem_watch.watches[i].address_text));
      name_[i]->setText(Q(mem_watch.watches[i].name));
    }
    refresh();
  }
  // Runs at each paint, so a label is set only when its text differs; that spares needless
  // repaints.
  void refresh() {
    for (int i = 0; i < kWatchCount; i++) {
      QString text = Q(MemWatchValueText(mem_watch.watches[i]));
      if (value_[i]->text() != text) value_[i]->setText(text);
    }
  }
  // On failure the reason is shown and the fields stay as they were. Warnings don't stop a load:
  // they are listed under the file name and the fields are then filled.
  void load(const QString& name) {
    std::string error;
    std::vector<std::string> warnings;
    bool loaded = MemWatchLoad(S(name), &error, &warnings);
    // Done before the result is tested, so the settings follow the recent list after a failed load
    // too.
    KeepRecent();
    if (!loaded) {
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
  // The values are brought up to date by painting, so whoever wants them current only has to ask
  // for a repaint.
  void paintEvent(QPaintEvent* event) override {
    refresh();
    QWidget::paintEvent(event);
  }
  // The question is asked only when there are unsaved changes, and a yes always leads to the file
  // chooser. The window closes whatever the answer, even if the chooser is cancelled.
  void closeEvent(QCloseEvent* event) override {
    if (mem_watch.watch_dirty && ToolAsk(this, "Memory Watch Settings", SaveQuestion())) save(true);
    QWidget::closeEvent(event);
  }
  void moveEvent(QMoveEvent* event) override {
    ToolStoreWindowAt(this, PosMemWatch);
    QWidget::moveEvent(event);
  }

 private:
  // Asks before the list is emptied, because MemWatchNew acts on the same mem_watch that save
  // would write.
  void fileNew() {
    if (mem_watch.watch_dirty && ToolAsk(this, "Save", SaveQuestion())) save(true);
    MemWatchNew();
    fill();
  }
  // A plain save does nothing when the list is unchanged, and acts like Save As when it has no
  // path yet. Cancelling the chooser leaves everything as it was.
  void save(bool as) {
    if (!as && !mem_watch.watch_dirty) return;
    std::string path = mem_watch.watch_path;
    if (as || path.empty()) {
      QString name = ToolFileName(this, true, "Save Memory Watch As...", "Memory address list(*.txt)", Folder());
      if (name.isEmpty()) return;
      RememberFolder(name);
      // The name to write comes from MemWatchSaveAsName, so it may differ from the one chosen.
      path = MemWatchSaveAsName(S(name));
    }
    std::string error;
    if (!MemWatchSave(path, &error)) ToolBox(this, "Memory Watch", Q(error));
    KeepRecent();
  }
  void buildRecent() {
    recent_->clear();
    for (int i = 0; i < kWatchRecent; i++) {
      std::string text = MemWatchRecentItemText(i);
      // Slots without a text are left out, so the menu has no blank lines.
      if (text.empty()) continue;
      QString path = Q(mem_watch.recent[i]);
      // The path is captured as a copy, so the action still loads the file it shows if
      // mem_watch.recent changes later.
      recent_->addAction(Q(text), this, [this, path] { load(path); });
    }
    // An empty submenu is greyed out instead of opening with nothing in it.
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
  // Builds one row of controls per rule and the result list beside them. The state lives in
  // ram_filter; the controls are copied into it only when a rule is applied.
  RamFilterWindow() : QWidget(nullptr, Qt::Window) {
    setWindowTitle("RAM Filter");
    setObjectName("RamFilter");
    auto* top = new QHBoxLayout(this);
    auto* rules = new QGridLayout;
    for (int k = 0; k < kRamFilterRules; k++) {
      type_[k] = new QComboBox;
      // The number of types depends on the rule, so the first rule can offer a different choice
      // from later ones.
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
      // Connected after the types are added, so filling the box doesn't trigger it. Some types
      // take no value, and their field is greyed out.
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
      // The first four characters of a result line are taken as its address, so the format of the
      // lines and this call must agree.
      MemWatchAddAddress(S(item->text().left(4)));
      MemoryWatchWindowOpen();
      MemoryWatchWindowFill();
    });
    right->addWidget(count_);
    right->addWidget(results_);
    top->addLayout(right);
    // The reset must come before enableRules, which reads ram_filter.available to decide which
    // rules can be used.
    RamFilterReset();
    enableRules();
  }
  QListWidget* results() const { return results_; }

 protected:
  void moveEvent(QMoveEvent* event) override {
    ToolStoreWindowAt(this, PosMonitor);
    QWidget::moveEvent(event);
  }

 public:
  // Copies the controls of rules 0 to a into ram_filter, because RamFilterApply receives only the
  // number of the last rule. Applying the third rule, with a = 2, copies three rows; later rules
  // keep what they held.
  void apply(int a) {
    if (!game_info) return;
    for (int k = 0; k <= a; k++) {
      ram_filter.rules[k].type = type_[k]->currentIndex();
      ram_filter.rules[k].value = S(value_[k]->text());
    }
    std::string error;
    // When the filter can't be applied, the old results and the enabled rules stay. An empty error
    // means there is nothing to tell the user.
    if (!RamFilterApply(a, &error)) {
      if (!error.empty()) ToolBox(this, kToolErrorTitle, Q(error));
      return;
    }
    results_->clear();
    for (const std::string& line : ram_filter.results) results_->addItem(Q(line));
    count_->setText(QString("Number of results: %1").arg(ram_filter.results.size()));
    // Applying a rule can change how many are available, so the controls are set again.
    enableRules();
  }

 private:
  // With available at 2, the rows labelled Rule 1 and Rule 2 can be used and the rest are greyed
  // out. A value field also needs a type that takes a value.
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

}  // namespace

QWidget* MemoryWatchWindowOpen() {
  // Both flags must be read before ShowTool makes the window visible. A window that exists but is
  // hidden counts as opening, though not as created.
  bool created = !watch_window;
  bool opening = created || !watch_window->isVisible();
  if (created) {
    // The stored recent files go only into empty slots, so entries gained during this run are
    // kept. This comes before the load below, which needs the first slot.
    for (int i = 0; i < kWatchRecent && i < kRecentWatchFiles; i++)
      if (mem_watch.recent[i].empty()) mem_watch.recent[i] = host_settings.memw_recent_files[i];
    watch_window = new MemoryWatchWindow;
  }
  // "Load Last File on Startup": the most recent file each time the window opens.
  if (opening && host_settings.memwatch_load_file_on_start && !mem_watch.recent[0].empty())
    watch_window->load(Q(mem_watch.recent[0]));
  memtools::ShowTool(watch_window, created, ToolWindowAt(ToolWindow::MemoryWatch).position);
  return watch_window;
}

QWidget* MemoryWatchWindowGet() { return watch_window; }

// Does nothing while there is no window; a new one fills itself in its constructor.
void MemoryWatchWindowFill() {
  if (watch_window) watch_window->fill();
}

// Only a new window resets the filter; an existing one comes back with its rules and results.
QWidget* RamFilterWindowOpen() {
  bool created = !filter_window;
  if (created) filter_window = new RamFilterWindow;
  memtools::ShowTool(filter_window, created, ToolWindowAt(ToolWindow::RamFilter).position);
  return filter_window;
}

// Null until the window is first opened, and again after it is destroyed.
QWidget* RamFilterWindowGet() { return filter_window; }
