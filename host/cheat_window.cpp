/*
 * Shows the game's cheat list and the cheat search in one tool window and passes the user's edits
 * to the core. The core owns the cheats: an add, update or delete here changes the core's list,
 * and refreshList then rebuilds the rows from it, so a row's position doubles as the cheat's
 * index. CheatWindowFrame calls refreshSearch while the window is visible, which updates the
 * candidates and also notices list changes made elsewhere by comparing version numbers. Text in
 * the code field runs through codeChanged, whose result decides whether Add is enabled. filling_
 * keeps the list's own signals quiet during a rebuild.
 */
#include "host/cheat_window.h"
#include <QAbstractListModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include "core/cheats/cheat.h"
#include "core/emu.h"
#include "host/fixed_font.h"
#include "host/host_app.h"
#include "host/main_window.h"
#include "host/settings.h"

// The search's candidates: addresses and originals collected once per frame,
// current values read when a row is drawn.
class CheatResultModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // A flat list: a valid parent means a row is asked for its children, and rows have none.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  // Builds the text when the view asks for it, so the second value is the byte of this moment and
  // not the one at collection time. For address 0x300, original 5 and current byte 7 the row reads
  // "$0300:  05 | 07". An address without a byte behind it shows 00.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= rowCount()) return QVariant();
    const Row& r = rows_[index.row()];
    const uint8_t* byte = CheatPageByte(r.addr);
    return QString::asprintf("$%04X:  %02X | %02X", r.addr, r.original, byte ? *byte : 0);
  }
  // Collects the candidates; only the shown rows are redrawn when the set
  // is the same as before.
  void refresh() {
    // The new set is gathered apart from rows_, so that it can be compared with what the view
    // shows now. With no search active it stays empty, which clears the list.
    std::vector<Row> now;
    if (CheatSearchActive()) {
      now.reserve(rows_.size());
      // The callback captures nothing and gets the vector through ctx, as the core takes a plain
      // function with a context pointer. The third argument is ignored because data() reads the
      // byte itself.
      CheatSearchGet(
          [](uint32_t addr, uint8_t original, uint8_t, void* ctx) {
            static_cast<std::vector<Row>*>(ctx)->push_back({addr, original});
            return true;
          },
          &now);
    }
    // Same addresses and originals: the rows stay in place and dataChanged makes the view ask for
    // their text again, which brings in the current bytes. A model reset each frame would lose the
    // user's selection and scroll position.
    if (now == rows_) {
      if (!rows_.empty()) emit dataChanged(index(0), index(rowCount() - 1));
      return;
    }
    // The rows may only change between the begin and end calls, otherwise the view would hold
    // indexes into the old set.
    beginResetModel();
    rows_.swap(now);
    endResetModel();
  }
  // Does no range check; useResult tests the row against rowCount first.
  uint32_t addressAt(int row) const { return rows_[row].addr; }

 private:
  // One candidate. The current value is left out on purpose of comparing: a byte that changes in
  // the game does not make the set a different one.
  struct Row {
    uint32_t addr;
    uint8_t original;
    bool operator==(const Row& o) const { return addr == o.addr && original == o.original; }
  };
  std::vector<Row> rows_;
};

namespace {

// The single window. QPointer turns null by itself when Qt destroys the widget, so the tests on it
// hold after the user has closed the window.
QPointer<CheatWindow> the_window;

// A window that exists but is hidden counts as closed; the core's plugin hook and the per-frame
// refresh both use this answer.
bool WindowOpen() { return the_window && the_window->isVisible(); }

// The length limit and the placeholder follow digits: with 2, the field takes two characters and
// shows "00" while empty.
QLineEdit* HexEdit(int digits, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(digits);
  e->setFixedWidth(36);
  e->setPlaceholderText(QString(digits, '0'));
  return e;
}

QString TypeText(int type) { return type == CheatReadSubstitute ? "Read Substitute" : "Old Style"; }

}  // namespace

// Both build calls come first, because the refresh functions use widget pointers that have no
// value until then. refreshSearch also needs both halves: the model from buildSearch and the code
// field, conversion label and Add button from buildList. The last call puts the typing hint into
// the empty conversion label.
CheatWindow::CheatWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle("Cheats");
  setObjectName("CheatWindow");
  auto* layout = new QHBoxLayout(this);
  auto* left = new QGroupBox("Active Cheats", this);
  auto* right = new QGroupBox("Cheat Search", this);
  buildList(left);
  buildSearch(right);
  layout->addWidget(left, 3);
  layout->addWidget(right, 2);
  refreshList();
  refreshSearch();
  codeChanged();
  resize(860, 520);
}

CheatWindow::~CheatWindow() = default;

// Makes the list, the entry fields and the buttons below them. The fields serve both adding and
// updating: selecting a row loads them, and Add or Update reads them back.
void CheatWindow::buildList(QWidget* pane) {
  auto* v = new QVBoxLayout(pane);
  list_ = new QTreeWidget(pane);
  list_->setColumnCount(5);
  list_->setHeaderLabels({"On", "Code", "Game Genie", "Type", "Name"});
  list_->setRootIsDecorated(false);
  list_->setAllColumnsShowFocus(true);
  list_->header()->setStretchLastSection(true);
  const QFont& fixed = HostFixedFont();
  list_->setFont(fixed);
  v->addWidget(list_, 1);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &CheatWindow::selectionChanged);
  connect(list_, &QTreeWidget::itemChanged, this, &CheatWindow::itemChanged);

  auto* form = new QGridLayout;
  form->addWidget(new QLabel("Name:", pane), 0, 0);
  name_ = new QLineEdit(pane);
  form->addWidget(name_, 0, 1, 1, 3);
  form->addWidget(new QLabel("Code:", pane), 1, 0);
  code_ = new QLineEdit(pane);
  code_->setFont(fixed);
  code_->setPlaceholderText("0300:05, 0300:05:7F, SXIOPO, GOSSIPEN or 00001234");
  form->addWidget(code_, 1, 1);
  form->addWidget(new QLabel("Type:", pane), 1, 2);
  type_ = new QComboBox(pane);
  // The order matters: index 0 is read as CheatReadSubstitute and index 1 as old style wherever
  // the box is set or read.
  type_->addItems({"Read Substitute", "Old Style"});
  form->addWidget(type_, 1, 3);
  conversion_ = new QLabel(pane);
  conversion_->setFont(fixed);
  conversion_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  conversion_->setWordWrap(true);
  conversion_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Room for the four lines codeChanged writes (address, raw, Game Genie, Pro Action Replay), so
  // the layout does not jump between a valid code and a one-line message.
  conversion_->setMinimumHeight(QFontMetrics(fixed).lineSpacing() * 4 + 4);
  form->addWidget(conversion_, 2, 0, 1, 4);
  v->addLayout(form);
  connect(code_, &QLineEdit::textChanged, this, &CheatWindow::codeChanged);
  connect(code_, &QLineEdit::returnPressed, this, &CheatWindow::addCheat);

  auto* buttons = new QHBoxLayout;
  add_ = new QPushButton("Add", pane);
  update_ = new QPushButton("Update", pane);
  delete_ = new QPushButton("Delete", pane);
  buttons->addWidget(add_);
  buttons->addWidget(update_);
  buttons->addWidget(delete_);
  buttons->addStretch(1);
  genie_ = new QCheckBox("Game Genie", pane);
  genie_->setToolTip("Run the Game Genie screen (gg.rom in the base folder) before each game; "
                     "takes effect when the next game is opened.");
  // Set before toggled is connected below, so filling in the stored setting does not apply the
  // settings again.
  genie_->setChecked(host_settings.genie != 0);
  buttons->addWidget(genie_);
  v->addLayout(buttons);
  connect(add_, &QPushButton::clicked, this, &CheatWindow::addCheat);
  connect(update_, &QPushButton::clicked, this, &CheatWindow::updateCheat);
  connect(delete_, &QPushButton::clicked, this, &CheatWindow::deleteCheat);
  connect(genie_, &QCheckBox::toggled, this, [](bool on) {
    host_settings.genie = on ? 1 : 0;
    HostApplySettings();
  });
}

// Makes the result list and one button per kind of comparison. The "By:" boxes choose between any
// change in that direction and a change by exactly the typed amount.
void CheatWindow::buildSearch(QWidget* pane) {
  auto* v = new QVBoxLayout(pane);
  possibilities_ = new QLabel(pane);
  v->addWidget(possibilities_);
  results_ = new QListView(pane);
  model_ = new CheatResultModel(this);
  results_->setModel(model_);
  // Lets the view measure one row instead of each of them, which counts when a new search has a
  // great many candidates.
  results_->setUniformItemSizes(true);
  results_->setFont(HostFixedFont());
  results_->setToolTip("Double-click a result to make a cheat of it.");
  v->addWidget(results_, 1);
  connect(results_, &QListView::doubleClicked, this, [this](const QModelIndex& i) { useResult(i.row()); });

  auto* grid = new QGridLayout;
  auto* reset = new QPushButton("Reset", pane);
  reset->setToolTip("Start a new search from the values of now.");
  grid->addWidget(reset, 0, 0);
  auto* known = new QPushButton("Known Value:", pane);
  known_ = HexEdit(2, pane);
  grid->addWidget(known, 1, 0);
  grid->addWidget(known_, 1, 1);
  auto* equal = new QPushButton("Equal", pane);
  grid->addWidget(equal, 2, 0);
  auto* not_equal = new QPushButton("Not Equal", pane);
  not_equal_by_ = new QCheckBox("By:", pane);
  not_equal_value_ = HexEdit(2, pane);
  grid->addWidget(not_equal, 3, 0);
  grid->addWidget(not_equal_by_, 3, 1);
  grid->addWidget(not_equal_value_, 3, 2);
  auto* greater = new QPushButton("Greater Than", pane);
  greater_by_ = new QCheckBox("By:", pane);
  greater_value_ = HexEdit(2, pane);
  grid->addWidget(greater, 4, 0);
  grid->addWidget(greater_by_, 4, 1);
  grid->addWidget(greater_value_, 4, 2);
  auto* less = new QPushButton("Less Than", pane);
  less_by_ = new QCheckBox("By:", pane);
  less_value_ = HexEdit(2, pane);
  grid->addWidget(less, 5, 0);
  grid->addWidget(less_by_, 5, 1);
  grid->addWidget(less_value_, 5, 2);
  grid->setColumnStretch(3, 1);
  v->addLayout(grid);
  v->addWidget(new QLabel("Values are hexadecimal. Each search compares the values\n"
                          "of now with those at the last Reset.",
                          pane));

  connect(reset, &QPushButton::clicked, this, [this] {
    // Without a game there is no memory to take the starting values from.
    if (!game_info) return;
    CheatSearchBegin();
    refreshSearch();
  });
  connect(known, &QPushButton::clicked, this, [this] { search(CheatSearchKnownValue); });
  // The -1 is this window's own mark for "Equal"; search() turns it into a real search kind.
  connect(equal, &QPushButton::clicked, this, [this] { search(-1); });
  connect(not_equal, &QPushButton::clicked, this, [this] {
    search(not_equal_by_->isChecked() ? CheatSearchChangedBy : CheatSearchChanged);
  });
  connect(greater, &QPushButton::clicked, this, [this] {
    search(greater_by_->isChecked() ? CheatSearchIncreasedBy : CheatSearchIncreased);
  });
  connect(less, &QPushButton::clicked, this, [this] {
    search(less_by_->isChecked() ? CheatSearchDecreasedBy : CheatSearchDecreased);
  });
}

// ---- The list --------------------------------------------------------------

void CheatWindow::refreshList() {
  // Clearing the list and setting check marks fire the same signals as the user's clicks. Without
  // this flag the rebuild would overwrite the entry fields and treat its own check marks as
  // toggles.
  filling_ = true;
  // The selection is remembered as a position, since clear() deletes the items themselves.
  int selected = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
  list_->clear();
  for (int i = 0; i < CheatCount(); i++) {
    CheatInfo c;
    CheatGet(i, &c);
    auto* item = new QTreeWidgetItem(list_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, c.status ? Qt::Checked : Qt::Unchecked);
    item->setText(1, QString::fromStdString(CheatFormatRaw(c.addr, c.val, c.compare)));
    // Eight letters and the terminating zero.
    char genie[9];
    item->setText(2, CheatEncodeGameGenie(c.addr, c.val, c.compare, genie) ? QString(genie) : QString("-"));
    item->setText(3, TypeText(c.type));
    item->setText(4, QString::fromStdString(c.name));
  }
  for (int col = 0; col < 4; col++) list_->resizeColumnToContents(col);
  // Selects the same position again if it still exists. With three cheats, deleting row 1 selects
  // the former row 2, now in its place; deleting row 2 leaves nothing selected, and the buttons
  // below go grey.
  if (selected >= 0 && selected < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(selected));
  // Records which state of the core's list is on screen; refreshSearch rebuilds once the core's
  // number differs from this one.
  shown_version_ = CheatListVersion();
  filling_ = false;
  // The fields keep what the user typed; only the buttons follow.
  bool have = list_->currentItem() != nullptr;
  update_->setEnabled(have);
  delete_->setEnabled(have);
}

// Loads the selected cheat into the entry fields. With no selection the fields keep their text and
// only Update and Delete are switched off.
void CheatWindow::selectionChanged() {
  if (filling_) return;
  int index = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
  CheatInfo c;
  bool have = index >= 0 && CheatGet(index, &c);
  update_->setEnabled(have);
  delete_->setEnabled(have);
  if (!have) return;
  name_->setText(QString::fromStdString(c.name));
  // Setting the text runs codeChanged, which may set the type box itself, so the cheat's own type
  // is set after it.
  code_->setText(QString::fromStdString(CheatFormatRaw(c.addr, c.val, c.compare)));
  type_->setCurrentIndex(c.type == CheatReadSubstitute ? 0 : 1);
}

// Handles the check box in column 0. The signal comes for other changes to an item too, and the
// core can only toggle, so the box is compared with the cheat's status first and a toggle happens
// only when they differ.
void CheatWindow::itemChanged(QTreeWidgetItem* item, int column) {
  if (filling_ || column != 0) return;
  int index = list_->indexOfTopLevelItem(item);
  CheatInfo c;
  if (!CheatGet(index, &c)) return;
  bool on = item->checkState(0) == Qt::Checked;
  if (on != (c.status != 0)) CheatToggle(index);
}

QString CheatWindow::conversionText() const { return conversion_->text(); }

// Decodes the field on every edit and shows the code in each form. Add is switched off first and
// comes back only after a successful parse, so each early return leaves it off.
void CheatWindow::codeChanged() {
  QString text = code_->text().trimmed();
  add_->setEnabled(false);
  if (text.isEmpty()) {
    conversion_->setText("Type a code: AAAA:VV or AAAA:VV:CC (hexadecimal), six or eight Game Genie letters, "
                         "or eight Pro Action Replay digits.");
    return;
  }
  CheatCode code;
  std::string error;
  if (!CheatParseCode(text.toLatin1().constData(), &code, &error)) {
    conversion_->setText("Not a code: " + QString::fromStdString(error) + ".");
    return;
  }
  // A valid code alone is not enough: a cheat belongs to a loaded game.
  add_->setEnabled(game_info != nullptr);
  char genie[9], par[9];
  QString g = CheatEncodeGameGenie(code.addr, code.val, code.compare, genie)
                  ? QString(genie)
                  : QString("- (only for $8000-$FFFF)");
  QString p = CheatEncodeProActionReplay(code.addr, code.val, code.compare, par)
                  ? QString(par)
                  : QString("- (none for this cheat)");
  // A negative compare value stands for a cheat without one; 0 is a real compare value and prints
  // as $00.
  QString compare = code.compare >= 0 ? QString::asprintf("$%02X", code.compare) : QString("none");
  conversion_->setText(QString::asprintf("Address $%04X, value $%02X, compare ", code.addr, code.val) + compare +
                       "\nRaw:               " + QString::fromStdString(CheatFormatRaw(code.addr, code.val, code.compare)) +
                       "\nGame Genie:        " + g + "\nPro Action Replay: " + p);
  // A Pro Action Replay code says how it acts; the others leave the choice.
  if (code.form == CheatCodeForm::ProActionReplay) type_->setCurrentIndex(code.type == CheatReadSubstitute ? 0 : 1);
}

// Parses the field again instead of relying on the Add button's state, because Return in the code
// field also leads here, even while the button is disabled.
void CheatWindow::addCheat() {
  if (!game_info) return;
  CheatCode code;
  std::string error;
  if (!CheatParseCode(code_->text().toLatin1().constData(), &code, &error)) {
    QMessageBox::warning(this, "Cheats", "The code cannot be used: " + QString::fromStdString(error) + ".");
    return;
  }
  int type = type_->currentIndex() == 0 ? CheatReadSubstitute : CheatOldStyle;
  CheatAdd(name_->text().toLatin1().constData(), code.addr, code.val, code.compare, type);
  refreshList();
  // Selects the last row, taken to be the new cheat, which also loads the fields from it and
  // enables Update and Delete.
  list_->setCurrentItem(list_->topLevelItem(list_->topLevelItemCount() - 1));
}

// Replaces the selected cheat with the contents of the fields. A code that does not parse leaves
// the cheat as it was.
void CheatWindow::updateCheat() {
  int index = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
  if (index < 0) return;
  CheatCode code;
  std::string error;
  if (!CheatParseCode(code_->text().toLatin1().constData(), &code, &error)) {
    QMessageBox::warning(this, "Cheats", "The code cannot be used: " + QString::fromStdString(error) + ".");
    return;
  }
  int type = type_->currentIndex() == 0 ? CheatReadSubstitute : CheatOldStyle;
  CheatSet(index, name_->text().toLatin1().constData(), code.addr, code.val, code.compare, -1, type);
  refreshList();
}

void CheatWindow::deleteCheat() {
  int index = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
  if (index < 0) return;
  CheatDelete(index);
  refreshList();
}

// ---- The search ------------------------------------------------------------

bool CheatWindow::readByte(QLineEdit* edit, const char* what, uint8_t* out) {
  bool ok = false;
  // An empty field fails the conversion like any other bad text, so the user gets the message and
  // not a silent 0.
  uint value = edit->text().trimmed().toUInt(&ok, 16);
  if (!ok || value > 255) {
    QMessageBox::warning(this, "Cheat Search", QString("Type the %1 as one or two hexadecimal digits.").arg(what));
    edit->setFocus();
    return false;
  }
  *out = static_cast<uint8_t>(value);
  return true;
}

// Runs one comparison and narrows the candidates. x1 carries the known value and x2 the
// difference; the kinds that need neither leave both at 0. A bad number returns before the search
// is touched, so no candidates are lost to a typing error.
void CheatWindow::search(int kind) {
  if (!game_info) return;
  uint8_t x1 = 0, x2 = 0;
  switch (kind) {
    case -1: kind = CheatSearchChangedBy; break;   // "Equal": changed by nothing
    case CheatSearchKnownValue:
      if (!readByte(known_, "known value", &x1)) return;
      break;
    case CheatSearchChangedBy:
      if (!readByte(not_equal_value_, "difference", &x2)) return;
      break;
    case CheatSearchIncreasedBy:
      if (!readByte(greater_value_, "difference", &x2)) return;
      break;
    case CheatSearchDecreasedBy:
      if (!readByte(less_value_, "difference", &x2)) return;
      break;
    default: break;
  }
  // Begins a search if none is active, so a comparison button works without pressing Reset first.
  if (!CheatSearchActive()) CheatSearchBegin();
  CheatSearchEnd(kind, x1, x2);
  refreshSearch();
}

// Puts the row's address and present byte into the code field without a compare value: address
// 0x300 holding 5 is entered as a cheat for that value. Nothing is added yet; the name is emptied
// and focused so the user can type one and press Add.
void CheatWindow::useResult(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  uint32_t addr = model_->addressAt(row);
  const uint8_t* byte = CheatPageByte(addr);
  code_->setText(QString::fromStdString(CheatFormatRaw(static_cast<int>(addr), byte ? *byte : 0, -1)));
  name_->clear();
  name_->setFocus();
}

// Runs once per frame while the window is visible, and after each search action. The model is
// refreshed first because the count shown comes from its rows.
void CheatWindow::refreshSearch() {
  model_->refresh();
  possibilities_->setText(CheatSearchActive() ? QString("%1 Possibilities").arg(model_->rowCount())
                                              : QString("Press Reset to begin a search."));
  // Catches changes to the cheats made outside this window without rebuilding the rows each frame.
  if (CheatListVersion() != shown_version_) refreshList();
  // Follows games being opened or closed while the text stays the same. The label's first word
  // serves as the record of a valid parse, so the wording in codeChanged and this test must be
  // changed together.
  add_->setEnabled(game_info != nullptr && !code_->text().trimmed().isEmpty() &&
                   conversion_->text().startsWith("Address"));
}

// ---- Installation ----------------------------------------------------------

CheatWindow* CheatWindowInstance() { return the_window; }

// Makes the window on first use, or brings the existing one up to date. The refresh is needed in
// the second case, since a hidden window gets no per-frame updates.
void CheatWindowOpen() {
  if (!the_window) {
    the_window = new CheatWindow;
    // Closing destroys the window; the_window then becomes null and the next open builds a new one
    // from the core's state.
    the_window->setAttribute(Qt::WA_DeleteOnClose);
    if (host_app && host_app->window) host_app->window->addToolWindow(the_window);
  }
  the_window->refreshList();
  the_window->refreshSearch();
  the_window->show();
  the_window->raise();
  the_window->activateWindow();
}

void CheatWindowFrame() {
  if (WindowOpen()) the_window->refreshSearch();
}

// The plugin hook is set even when there is no main window or tools menu; only the menu entry
// depends on them.
void CheatWindowInstall(MainWindow* window) {
  emu_plugins.cheat_window_open = WindowOpen;
  if (window && window->toolsMenu())
    window->toolsMenu()->addAction("Ch&eats...", window, [] { CheatWindowOpen(); });
}
