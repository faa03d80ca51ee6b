// The TAS editor window (see tas_editor_window.h).
#include "host/tas_editor_window.h"
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include "core/emu.h"
#include "core/files/names.h"
#include "core/host.h"
#include "core/ppu/palette.h"
#include "core/ppu/video.h"
#include "core/state/movie.h"
#include "host/commands.h"
#include "host/dialogs.h"
#include "host/fixed_font.h"
#include "host/host_app.h"
#include "host/main_window.h"
#include "host/movie_dialogs.h"
#include "host/settings.h"
#include "tools/tas_editor.h"

namespace {

// The one open editor. The QPointer turns null by itself when the window is deleted on close,
// which is how Open() knows that it must build a new one.
QPointer<TasEditorWindow> current_window;

// Widths of the marker column and the frame number column. The first equals the width of the arrow
// drawn by CurrentMarker(), and refresh() restores both after a model reset.
const int kColumnWidths[2] = {12, 95};

QPixmap CurrentMarker() {
  QPixmap p(12, 12);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setBrush(QColor(0, 96, 0));
  g.setPen(Qt::NoPen);
  const QPointF arrow[3] = {{1, 1}, {11, 6}, {1, 11}};
  g.drawPolygon(arrow, 3);
  return p;
}

// A branch's picture in the palette's colours, twice its size.
QIcon BranchIcon(const TasBranch& b) {
  // The size must match exactly because the loop below indexes the picture row by row without
  // further checks. A branch without a full picture, or a missing palette, gets an empty icon.
  if (b.picture.size() != size_t(kTasPictureWidth) * kTasPictureHeight || !ColorPalette) return QIcon();
  QImage image(kTasPictureWidth, kTasPictureHeight, QImage::Format_RGB32);
  for (int y = 0; y < kTasPictureHeight; y++)
    for (int x = 0; x < kTasPictureWidth; x++) {
      const PaletteEntry& e = ColorPalette[b.picture[y * kTasPictureWidth + x]];
      image.setPixel(x, y, qRgb(e.r, e.g, e.b));
    }
  return QIcon(QPixmap::fromImage(image.scaled(kTasPictureWidth * 2, kTasPictureHeight * 2)));
}

// The seconds of a clock that only goes forward, for the autosave.
double ClockSeconds() {
  // Starts at the first call and counts from 1.0, so the result is never 0; 2500 ms after the
  // start it gives 3.5.
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return double(clock.elapsed()) / 1000.0 + 1.0;
}

// The order must match the values of TasRecordMode, since setRecordMode() casts the combo box
// index straight to that type.
const char* const kRecordModes[4] = {"Play, record at the end", "Overwrite", "Insert", "Read-only"};

}  // namespace

// ---- The table -----------------------------------------------------------------

int TasFrameModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
// The table is flat: a valid parent is a cell, and cells have no children, so both counts are 0
// for it.
int TasFrameModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant TasFrameModel::data(const QModelIndex& index, int role) const {
  uint32_t r = static_cast<uint32_t>(index.row());
  int c = index.column();
  // The movie can shrink before the next sync(), so a row the view still knows may have no record
  // any more. The unsigned row also makes a negative one fail this test.
  if (r >= movie_session.data.records.size()) return {};
  bool zone = TasRecordInZone(r);
  switch (role) {
    // Columns from 2 on are buttons, eight to a pad. Column 13 is button 11, which is pad 11 / 8 +
    // 1 = 2 and letter 11 % 8 = 3; the same sum is used for tips and headers.
    case Qt::DisplayRole:
      if (c == 1) return QString("%1").arg(r, 10, 10, QChar('0'));
      if (c >= 2 && TasButton(r, c - 2)) return QString(QChar(kTasButtonLetters[(c - 2) % 8]));
      return {};
    case Qt::DecorationRole: {
      // Built at the first paint and then kept, because a QPixmap can't be made before the
      // application object exists.
      static const QPixmap marker = CurrentMarker();
      if (c == 0 && r == movie_frame_counter) return marker;
      return {};
    }
    case Qt::BackgroundRole: {
      // Pads 2 and 4 a shade darker than pads 1 and 3.
      bool dark = c >= 2 && ((c - 2) / 8) % 2 == 1;
      // The green of the saved zone goes before the plain shading, with a darker green of its own
      // so that the pads stay distinguishable inside the zone.
      if (zone) return dark ? QColor(144, 192, 144) : QColor(192, 255, 192);
      if (dark) return QColor(192, 192, 192);
      return {};
    }
    case Qt::ForegroundRole:
      if (c == 1 && TasLag(r) == 1) return QColor(208, 0, 0);
      return {};
    case Qt::ToolTipRole: {
      QString tip;
      for (const TasMarker& m : tas_editor.markers)
        if (m.frame == r) tip = QString::fromStdString(m.note.empty() ? "(marker)" : m.note);
      if (c <= 1 && TasLag(r) == 1)
        tip += QString(tip.isEmpty() ? "" : "\n") + "Lag frame: the game did not read the pads";
      // Button cells replace the text gathered so far, so marker notes and the lag hint show only
      // over the first two columns.
      if (c >= 2) tip = QString("Pad %1 %2").arg((c - 2) / 8 + 1).arg(QChar(kTasButtonLetters[(c - 2) % 8]));
      return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::FontRole:
      if (c == 1)
        for (const TasMarker& m : tas_editor.markers)
          if (m.frame == r) {
            QFont f = HostFixedFont();
            f.setBold(true);
            return f;
          }
      return {};
    case Qt::TextAlignmentRole:
      return c >= 2 ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
  }
  return {};
}

QVariant TasFrameModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // Tips are answered before the role test below, which turns away everything but the display
  // text.
  if (role == Qt::ToolTipRole && section >= 2)
    return QString("Pad %1 %2").arg((section - 2) / 8 + 1).arg(QChar(kTasButtonLetters[(section - 2) % 8]));
  if (role != Qt::DisplayRole) return {};
  if (section == 0) return QString();
  if (section == 1) return QString("Frame#");
  // The pad's number above the button's letter.
  return QString("%1\n%2").arg((section - 2) / 8 + 1).arg(QChar(kTasButtonLetters[(section - 2) % 8]));
}

// Brings the row and column counts told to the view in line with the movie. Only counts are
// compared, so changed contents of existing rows need redraw() as well. Each change of rows_ must
// stay between its begin and end calls, or the view's selection and scroll state no longer fit the
// model.
void TasFrameModel::sync() {
  int columns = 2 + 8 * TasPadCount();
  // A different number of pads changes every row's shape, so the model is reset. The reset takes
  // the new row count along, hence the early return.
  if (columns != columns_) {
    beginResetModel();
    columns_ = columns;
    rows_ = static_cast<int>(movie_session.data.records.size());
    endResetModel();
    return;
  }
  int want = static_cast<int>(movie_session.data.records.size());
  if (want == rows_) return;
  if (want > rows_) {
    // Qt wants the first and last row inclusive: growing from 100 to 105 rows announces rows 100
    // to 104.
    beginInsertRows(QModelIndex(), rows_, want - 1);
    rows_ = want;
    endInsertRows();
  } else {
    beginRemoveRows(QModelIndex(), want, rows_ - 1);
    rows_ = want;
    endRemoveRows();
  }
}

// Tells the view to repaint an inclusive range of rows. The range is cut to the existing rows, so
// callers may pass -1 or a row past the end; when nothing is left, as in an empty table, no signal
// goes out.
void TasFrameModel::redraw(int from, int to) {
  from = std::max(0, from);
  to = std::min(rows_ - 1, to);
  if (from <= to) emit dataChanged(index(from, 0), index(to, columns_ - 1));
}

// ---- The window -------------------------------------------------------------------

TasEditorWindow* TasEditorWindow::Current() { return current_window; }

// Shows the single editor window, creating it if needed. Returns null when the action isn't
// allowed or the editor can't be engaged. Engaging comes before the constructor, which already
// reads the project text and starts the autosave interval.
TasEditorWindow* TasEditorWindow::Open(QWidget* parent) {
  if (!EmuIsActionAllowed(UiAction::TasEditor)) return nullptr;
  bool created = false;
  if (!current_window) {
    if (!TasEngage()) return nullptr;
    current_window = new TasEditorWindow(parent);
    created = true;
  }
  current_window->show();
  current_window->raise();
  current_window->activateWindow();
  // Asked only once the window is visible, because the question is a modal box with this window as
  // its parent. An editor that was already open isn't asked again.
  if (created) current_window->offerRecovery();
  return current_window;
}

// Builds the table and the side panel, then the menus, and only then takes the clean copy of the
// project and starts the timers. refresh() uses nearly all the widgets created here, so it must
// not run before they exist.
TasEditorWindow::TasEditorWindow(QWidget* parent)
    : QMainWindow(parent, Qt::Window), model_(new TasFrameModel(this)), table_(new QTableView) {
  setObjectName("TASEDIT");
  setWindowTitle("TAS Editor");
  setAttribute(Qt::WA_DeleteOnClose);
  table_->setModel(model_);
  table_->setFont(HostFixedFont());
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(true);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(QFontMetrics(HostFixedFont()).height() + 4);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->horizontalHeader()->setMinimumSectionSize(12);
  table_->horizontalHeader()->setSectionsClickable(true);
  table_->horizontalHeader()->setDefaultSectionSize(20);
  for (int c = 0; c < 2; c++) table_->setColumnWidth(c, kColumnWidths[c]);
  // The two fixed columns, sixteen button columns of 20, which is two pads, and 24 to spare.
  table_->setMinimumWidth(12 + 95 + 16 * 20 + 24);
  // A table view receives its mouse events on its viewport, so the filter for painting has to sit
  // there and not on the table.
  table_->viewport()->installEventFilter(this);
  // Without tracking, mouse moves arrive only while a button is held, which is all that painting
  // needs.
  table_->setMouseTracking(false);
  // Handles the marker and frame number columns only. Plain double clicks on button cells are
  // taken by eventFilter(), and those with Shift or Ctrl are ignored by the column test.
  connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
    if (i.column() < 2) toggleCell(i.row(), i.column());
  });
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TasEditorWindow::headerClicked);
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu* menu = contextMenuFor(p);
    // Null means a right click on a row that isn't selected. The menu is a child of this window,
    // so without deleteLater() each one would stay until the window goes.
    if (menu) {
      menu->exec(table_->viewport()->mapToGlobal(p));
      menu->deleteLater();
    }
  });

  // The side panel: seeking, recording, running and the lists.
  auto* side = new QVBoxLayout;
  auto* seeks = new QHBoxLayout;
  const char* const seek_names[4] = {"<<", "<", ">", ">>"};
  const char* const seek_tips[4] = {"To the first frame", "To the previous marker (or frame)",
                                    "To the next marker (or frame)", "To the end of the movie"};
  for (int i = 0; i < 4; i++) {
    auto* b = new QPushButton(seek_names[i]);
    b->setToolTip(seek_tips[i]);
    b->setFixedWidth(36);
    connect(b, &QPushButton::clicked, this, [this, i] { seek(i); });
    seeks->addWidget(b);
  }
  side->addLayout(seeks);
  auto* go = new QHBoxLayout;
  goto_ = new QLineEdit;
  goto_->setObjectName("Frame");
  goto_->setPlaceholderText("Frame");
  goto_->setToolTip("Type a frame number and press Enter to go there");
  connect(goto_, &QLineEdit::returnPressed, this, [this] { seekTyped(goto_->text()); });
  auto* run_to = new QPushButton("Run to");
  run_to->setObjectName("Run to");
  run_to->setToolTip("Emulate to the typed frame without showing pictures, with a progress box");
  connect(run_to, &QPushButton::clicked, this, [this] {
    bool ok = false;
    // Text that isn't a number leaves ok false, and nothing is run.
    uint32_t frame = goto_->text().trimmed().toUInt(&ok);
    if (ok) runTo(frame);
  });
  go->addWidget(goto_, 1);
  go->addWidget(run_to);
  side->addLayout(go);

  auto* modes = new QHBoxLayout;
  mode_ = new QComboBox;
  mode_->setObjectName("Recording");
  for (const char* m : kRecordModes) mode_->addItem(m);
  mode_->setToolTip("What the live input does to the frames the emulation plays");
  pad_ = new QComboBox;
  pad_->setObjectName("Pad");
  pad_->addItems({"All pads", "Pad 1", "Pad 2", "Pad 3", "Pad 4"});
  pad_->setToolTip("The pad the live input records into");
  // Both boxes report through this one function, which reads both. They are filled before the
  // connections are made, because adding the first item to a combo box already changes its index.
  auto mode_changed = [this] { setRecordMode(mode_->currentIndex(), pad_->currentIndex()); };
  connect(mode_, &QComboBox::currentIndexChanged, this, mode_changed);
  connect(pad_, &QComboBox::currentIndexChanged, this, mode_changed);
  modes->addWidget(mode_, 1);
  modes->addWidget(pad_);
  side->addLayout(modes);

  // The emulation's own controls, also while the keys go to this window.
  auto* run = new QHBoxLayout;
  pause_ = new QPushButton("Pause");
  pause_->setObjectName("Pause");
  pause_->setCheckable(true);
  pause_->setToolTip("Pause or resume the emulation");
  // Qt flips a checkable button on each click, whether or not the command took effect. refresh()
  // then sets it to the emulator's real pause state.
  connect(pause_, &QPushButton::clicked, this, [this] {
    CommandRunFromMenu(CmdPause);
    refresh();
  });
  auto* advance = new QPushButton("Frame Advance");
  advance->setObjectName("Frame Advance");
  advance->setToolTip("Emulate one frame, then pause");
  connect(advance, &QPushButton::clicked, this, [this] {
    CommandRunFromMenu(CmdFrameAdvance);
    refresh();
  });
  run->addWidget(pause_);
  run->addWidget(advance);
  side->addLayout(run);
  auto* truncate_button = new QPushButton("Truncate");
  connect(truncate_button, &QPushButton::clicked, this, &TasEditorWindow::truncate);
  side->addWidget(truncate_button);

  auto* tabs = new QTabWidget;
  markers_ = new QListWidget;
  markers_->setObjectName("Markers");
  markers_->setToolTip("Double click a marker to go to its frame");
  connect(markers_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // The frame comes from the item's data, set in showMarkers(), since the visible text mixes it
    // with the note.
    TasSeek(item->data(Qt::UserRole).toUInt());
    refresh();
  });
  tabs->addTab(markers_, "Markers");
  history_ = new QListWidget;
  history_->setObjectName("History");
  history_->setToolTip("Click a step to undo or redo up to it");
  connect(history_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // Row 0 is the "(start)" line, so the row number equals the number of steps that remain
    // applied: row 3 leaves the first three done.
    TasHistoryGo(size_t(history_->row(item)));
    edited(0);
  });
  tabs->addTab(history_, "History");
  auto* branch_page = new QWidget;
  auto* branch_box = new QVBoxLayout(branch_page);
  branch_box->setContentsMargins(0, 0, 0, 0);
  branch_box->addWidget(new QLabel("Project Input Logs"));
  branches_ = new QListWidget;
  branches_->setObjectName("Branches");
  branches_->setIconSize(QSize(kTasPictureWidth * 2, kTasPictureHeight * 2));
  branches_->setToolTip("Double click a branch to restore its input, markers and state");
  connect(branches_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { loadBranch(branches_->row(item)); });
  branch_box->addWidget(branches_, 1);
  auto* branch_buttons = new QHBoxLayout;
  const char* const branch_names[4] = {"Save", "Load", "Save over", "Compare"};
  for (int i = 0; i < 4; i++) {
    auto* b = new QPushButton(branch_names[i]);
    b->setObjectName(QString("Branch ") + branch_names[i]);
    connect(b, &QPushButton::clicked, this, [this, i] {
      // Only Save works without a selected branch; the other three need a row and do nothing when
      // the list has no current one.
      int row = branches_->currentRow();
      if (i == 0) saveBranch(QString("Branch %1").arg(tas_editor.branches.size() + 1));
      else if (row < 0) return;
      else if (i == 1) loadBranch(row);
      else if (i == 2) saveBranchOver(row);
      else status_->setText(compareBranch(row));
    });
    branch_buttons->addWidget(b);
  }
  branch_box->addLayout(branch_buttons);
  tabs->addTab(branch_page, "Branches");
  side->addWidget(tabs, 1);
  status_ = new QLabel;
  status_->setFont(HostFixedFont());
  status_->setWordWrap(true);
  side->addWidget(status_);

  auto* central = new QWidget;
  auto* row = new QHBoxLayout(central);
  row->addWidget(table_, 1);
  row->addLayout(side);
  setCentralWidget(central);
  buildMenus();
  resize(860, 600);

  int32_t* pos = &host_settings.window_positions[PosTasEdit].x;
  // -32000 in a coordinate counts as unset and becomes 0. When both end up 0 there is no stored
  // place, and the main window chooses one.
  if (pos[0] == -32000) pos[0] = 0;
  if (pos[1] == -32000) pos[1] = 0;
  if (pos[0] || pos[1]) move(pos[0], pos[1]);
  else if (host_app && host_app->window) host_app->window->placeToolWindow(this);

  // Hot keys and pads keep working while the editor has the focus: the
  // main window's key reading takes this window's keys too.
  if (host_app) host_app->background_input_holds++;
  setProperty("hotKeyWindow", true);
  markClean();

  // The window polls: every 30 ms refresh() compares the emulation's state with what is shown, so
  // the emulation doesn't have to notify it.
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &TasEditorWindow::refresh);
  timer_->start(30);
  // This timer only asks every 10 seconds whether an autosave is due; the interval in minutes is
  // kept in tas_editor. A failure with no reason given is passed over silently.
  autosave_timer_ = new QTimer(this);
  connect(autosave_timer_, &QTimer::timeout, this, [this] {
    std::string why;
    if (!TasAutosaveTick(ClockSeconds(), &why) && !why.empty())
      status_->setText(QString::fromLocal8Bit(why.c_str()));
  });
  autosave_timer_->start(10000);
  TasAutosaveTick(ClockSeconds(), nullptr);  // starts the interval
  refresh();
}

TasEditorWindow::~TasEditorWindow() {
  if (host_app) host_app->background_input_holds--;
  // closeEvent() has normally disengaged the editor by now. The test covers a window destroyed
  // without being closed, for example together with its parent.
  if (tas_editor.engaged) TasDisengage();
}

void TasEditorWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  // Makes one menu entry. A null keys means no shortcut, and the window context keeps the
  // shortcuts from acting while another window is active.
  auto add = [this](QMenu* m, const QString& text, const char* keys, auto slot) {
    QAction* a = m->addAction(text);
    if (keys) a->setShortcut(QKeySequence(keys));
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  add(file, "&New Project", "Ctrl+N", [this] {
    // The user can still cancel here, so this must come before the old autosave is dropped and a
    // new project is engaged.
    if (!confirmDrop()) return;
    TasDropAutosave();
    TasEngage();
    markClean();
    edited(0);
    // The branch list has to be rebuilt explicitly: edited() brings only the table, the markers
    // and the history up to date.
    showBranches();
  });
  add(file, "&Open Project...", "Ctrl+O", [this] { openProject(); });
  add(file, "&Save Project", "Ctrl+S", [this] { saveProject(false); });
  add(file, "Save Project As...", "Ctrl+Shift+S", [this] { saveProject(true); });
  file->addSeparator();
  add(file, "Import ZM2", nullptr, [this] { openProject(); });
  add(file, "Export to ZM2", nullptr, [this] { exportMovie(); });
  file->addSeparator();
  add(file, "Close", nullptr, [this] { close(); });

  QMenu* edit = menuBar()->addMenu("&Edit");
  add(edit, "Undo", "Ctrl+Z", [this] { undo(); });
  add(edit, "Redo", "Ctrl+Y", [this] { redo(); });
  edit->addSeparator();
  add(edit, "Select All", "Ctrl+A", [this] { table_->selectAll(); });
  add(edit, "Cut", "Ctrl+X", [this] {
    // Copying has to come first, as the selected rows are gone after the deletion.
    copySelection();
    deleteSelection();
  });
  add(edit, "Copy", "Ctrl+C", [this] { copySelection(); });
  add(edit, "Paste", "Ctrl+V", [this] { pasteAtSelection(false); });
  add(edit, "Paste to New", "Ctrl+Shift+V", [this] { pasteAtSelection(true); });
  add(edit, "Delete", "Ctrl+Delete", [this] { deleteSelection(); });
  edit->addSeparator();
  add(edit, "Insert Frame(s)", nullptr, [this] { insertBeforeSelection(); });
  add(edit, "&Insert Frames...", nullptr, [this] { insertFramesAsked(); });
  add(edit, "Insert Blank Frames...", "Ctrl+Insert", [this] {
    bool ok = false;
    int n = QInputDialog::getInt(this, "Insert Blank Frames", "How many blank frames before the selection?",
                                 1, 1, 1000000, 1, &ok);
    if (ok) insertBlankAtSelection(n);
  });
  add(edit, "Clone", "Ctrl+Shift+Insert", [this] { cloneSelection(); });
  add(edit, "Pattern Fill...", nullptr, [this] {
    bool ok = false;
    QStringList columns;
    for (int c = 2; c < model_->columnCount(); c++)
      columns << QString("Pad %1 %2").arg((c - 2) / 8 + 1).arg(QChar(kTasButtonLetters[(c - 2) % 8]));
    QString column = QInputDialog::getItem(this, "Pattern Fill", "Button:", columns, 0, false, &ok);
    if (!ok) return;
    QString pattern = QInputDialog::getText(
        this, "Pattern Fill", "Pattern over the selected frames (1 pressed, 0 released):", QLineEdit::Normal,
        "10", &ok);
    // The list starts at the first button while patternFill() takes a table column, hence the 2:
    // entry 8, the first button of pad 2, is column 10.
    if (ok && !patternFill(int(columns.indexOf(column)) + 2, pattern))
      error("Pattern Fill",
            "The pattern may hold only 1, x, * or the button's letter (pressed) and 0, . or - "
            "(released), and some frames must be selected.");
  });
  add(edit, "Truncate", "Ctrl+T", [this] { truncate(); });
  add(edit, "Add Marker", "Ctrl+M", [this] {
    std::vector<uint32_t> rows = selectedRows();
    // With no selection the marker goes to the frame the emulation is at. An existing note is
    // offered as the default text, so confirming unchanged keeps it.
    uint32_t at = rows.empty() ? movie_frame_counter : rows.front();
    bool ok = false;
    QString old;
    for (const TasMarker& m : tas_editor.markers)
      if (m.frame == at) old = QString::fromStdString(m.note);
    QString note = QInputDialog::getText(this, "Add Marker", QString("Note for frame %1:").arg(at),
                                         QLineEdit::Normal, old, &ok);
    if (ok) setMarker(at, note);
  });
  add(edit, "Remove Marker", nullptr, [this] {
    // The removals are bracketed so that they belong to one named change, however many frames are
    // selected.
    TasBeginChange("Remove markers");
    for (uint32_t r : selectedRows()) TasRemoveMarker(r);
    TasEndChange();
    edited(0);
  });
  add(edit, "Previous Marker", "Ctrl+PgUp", [this] { seek(1); });
  add(edit, "Next Marker", "Ctrl+PgDown", [this] { seek(2); });
  add(edit, "Branch", "Ctrl+B", [this] {
    bool ok = false;
    QString name = QInputDialog::getText(this, "Branch", "Name of the branch:", QLineEdit::Normal,
                                         QString("Branch %1").arg(tas_editor.branches.size() + 1), &ok);
    if (ok) saveBranch(name);
  });

  QMenu* view = menuBar()->addMenu("&View");
  follow_ = view->addAction("Follow Cursor");
  follow_->setCheckable(true);
  follow_->setChecked(true);
  // last_shown_ doubles as the switch for following: -2 makes refresh() leave the scroll position
  // and selection alone, while -1 matches no frame and so makes the next refresh() go to the
  // current one.
  connect(follow_, &QAction::toggled, this, [this](bool on) { last_shown_ = on ? -1 : -2; });
  auto_restore_ = view->addAction("Auto-restore Last Position");
  auto_restore_->setCheckable(true);
  auto_restore_->setChecked(tas_editor.auto_restore);
  connect(auto_restore_, &QAction::toggled, this, [](bool on) { tas_editor.auto_restore = on; });
  add(view, "Autosave Interval...", nullptr, [this] {
    bool ok = false;
    int n = QInputDialog::getInt(this, "Autosave",
                                 "Minutes between autosaves (0: none):", tas_editor.autosave_minutes, 0, 600,
                                 1, &ok);
    if (ok) tas_editor.autosave_minutes = n;
  });
  QMenu* help = menuBar()->addMenu("&Help");
  add(help, "TASEdit Help", nullptr, [this] {
    QMessageBox::information(
        this, "TASEdit Help",
        "Click a button cell to toggle it, drag to paint it over many frames (the first cell decides "
        "pressed or released); click a button column's title to toggle it over the selected frames.\n"
        "Shift-click selects a range of frames, Ctrl-click adds or removes one.\n"
        "Double click a green frame number to jump there. Green rows have a saved state: edits clear the "
        "green below the first edited frame. Red frame numbers are lag frames.\n"
        "Ctrl+Z / Ctrl+Y undo and redo; the History tab jumps to any step.\n"
        "The recording mode says what the live input does to the frames played.");
  });
}

// The selected frames in ascending order. The selection model gives them in no promised order, and
// callers rely on front() being the first frame and back() the last.
std::vector<uint32_t> TasEditorWindow::selectedRows() const {
  std::vector<uint32_t> rows;
  for (const QModelIndex& i : table_->selectionModel()->selectedRows()) rows.push_back(uint32_t(i.row()));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Brings the whole window in line with the emulation and the project. It runs on the timer and
// after nearly every action, so it must stay cheap when nothing changed: the scrolling and the
// rebuilding of lists each sit behind a comparison with what was last shown.
void TasEditorWindow::refresh() {
  model_->sync();
  // A change of the pad count resets the columns to the button width.
  for (int c = 0; c < 2; c++)
    if (table_->columnWidth(c) != kColumnWidths[c]) table_->setColumnWidth(c, kColumnWidths[c]);
  int current = static_cast<int>(movie_frame_counter);
  // Runs only when the emulation has moved to another frame. The selection then becomes that
  // single row, so a selection made by hand lasts only while the frame stays the same.
  if (last_shown_ != -2 && current != last_shown_) {
    int old = last_shown_;
    std::vector<uint32_t> was = selectedRows();
    table_->clearSelection();
    // At the end of the movie the counter can equal the number of records; there is no such row,
    // and nothing is selected.
    if (current < model_->rowCount()) {
      QModelIndex at = model_->index(current, 1);
      table_->scrollTo(at);
      table_->selectionModel()->setCurrentIndex(
          at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The arrow leaves the old row and appears in the new one. An old value of -1 is dropped by
    // the range check in redraw().
    model_->redraw(old, old);
    model_->redraw(current, current);
    for (uint32_t r : was) model_->redraw(int(r), int(r));
    last_shown_ = current;
  }
  {
    QSignalBlocker block(pause_);
    pause_->setChecked(EmuIsPaused());
  }
  // Changes made elsewhere (a script, the live input) show in the lists.
  if (shown_serial_ != tas_editor.history_serial && !painting_) {
    // A running paint drag holds this back, so the lists aren't rebuilt at every mouse move.
    // endPaint() clears painting_ and then calls edited(), which catches up.
    shown_serial_ = tas_editor.history_serial;
    model_->redraw(0, model_->rowCount() - 1);
    showMarkers();
    showHistory();
  }
  double mib = double(tas_editor.snapshot_bytes) / (1 << 20);
  int lagged = 0;
  for (uint8_t l : tas_editor.lag) lagged += l == 2;
  // The zone's end is one past the last frame shown, hence the minus 1. It is made a signed 64-bit
  // number first, so an end of 0 gives -1.
  status_->setText(QString("Frame %1 of %2\nSaved zone 0-%3 (%4 MiB)\nLag frames %5\nRerecords %6")
                       .arg(movie_frame_counter)
                       .arg(movie_session.data.records.size())
                       .arg(int64_t(tas_editor.saved_zone_end) - 1)
                       .arg(mib, 0, 'f', 1)
                       .arg(lagged)
                       .arg(movie_session.rerecord_count));
}

// Button columns flip the button in that frame. The first two columns jump to the frame instead,
// and the window is refreshed only when TasJump() reports success.
void TasEditorWindow::toggleCell(int row, int column) {
  if (row < 0) return;
  if (column >= 2) {
    TasToggleButton(uint32_t(row), column - 2);
    edited(row);
  } else if (TasJump(uint32_t(row))) {
    refresh();
  }
}

void TasEditorWindow::headerClicked(int column) {
  if (column < 2) return;
  // The title acts on the selected frames alone; with none selected a click does nothing.
  // Redrawing can start at the first of them because the rows are sorted.
  std::vector<uint32_t> rows = selectedRows();
  if (rows.empty()) return;
  TasToggleColumn(rows, column - 2);
  edited(int(rows.front()));
}

void TasEditorWindow::truncate() {
  TasTruncate();
  edited(0);
}

void TasEditorWindow::insertFramesAtEnd(int count) {
  TasAppendBlank(count);
  // The argument is worked out before edited() syncs the model, so it is still the old row count
  // and thus the first new row. With 100 rows and 5 appended, rows 100 to 104 are redrawn.
  edited(model_->rowCount());
}

void TasEditorWindow::insertBeforeSelection() {
  std::vector<uint32_t> rows = selectedRows();
  if (rows.empty()) return;
  TasInsertBefore(rows);
  edited(int(rows.front()));
}

void TasEditorWindow::deleteSelection() {
  std::vector<uint32_t> rows = selectedRows();
  if (rows.empty()) return;
  std::string why;
  // The deletion can be refused with a reason; the selection then stays as it was.
  if (!TasDeleteRows(rows, &why)) {
    error(kTasDeleteAllTitle, QString::fromStdString(why));
    return;
  }
  // The old row numbers now stand for other frames, so the selection is dropped, and last_shown_
  // is reset so that refresh() selects the current frame again.
  table_->clearSelection();
  last_shown_ = -1;
  edited(int(rows.front()));
}

void TasEditorWindow::copySelection() {
  std::vector<uint32_t> rows = selectedRows();
  if (!rows.empty()) QApplication::clipboard()->setText(QString::fromStdString(TasCopyText(rows)));
}

void TasEditorWindow::pasteAtSelection(bool insert) {
  std::vector<uint32_t> rows = selectedRows();
  // Pastes at the first selected frame, or at the current frame when none is selected. If
  // TasPaste() refuses the clipboard text, the window is left as it is.
  uint32_t at = rows.empty() ? movie_frame_counter : rows.front();
  if (!TasPaste(at, QApplication::clipboard()->text().toStdString(), insert)) return;
  edited(int(at));
}

// Builds the menu for a right click but doesn't show it. Below the last row it offers the commands
// that need no selection, on a selected row the full set, and on an unselected row it returns
// null. The caller has to delete the menu.
QMenu* TasEditorWindow::contextMenuFor(const QPoint& position) {
  QModelIndex at = table_->indexAt(position);
  auto* menu = new QMenu(this);
  if (!at.isValid()) {
    menu->setObjectName("Stray");
    menu->addAction("&Insert Frames", this, &TasEditorWindow::insertFramesAsked);
    menu->addSeparator();
    menu->addAction("Truncate", this, &TasEditorWindow::truncate);
    return menu;
  }
  if (!table_->selectionModel()->isRowSelected(at.row(), QModelIndex())) {
    delete menu;
    return nullptr;
  }
  menu->setObjectName("Selected");
  menu->addAction("Insert Frame(s)", this, &TasEditorWindow::insertBeforeSelection);
  menu->addAction("Delete Frame(s)", this, &TasEditorWindow::deleteSelection);
  menu->addAction("Paste to New", this, [this] { pasteAtSelection(true); });
  // The marker entries act on the row that was clicked, captured by value, while the insert,
  // delete and paste entries act on the whole selection.
  menu->addAction("Add Marker", this, [this, row = at.row()] { setMarker(uint32_t(row), QString()); });
  menu->addAction("Remove Marker", this, [this, row = at.row()] {
    TasRemoveMarker(uint32_t(row));
    edited(row);
  });
  menu->addAction("Truncate", this, &TasEditorWindow::truncate);
  menu->addAction("Branch", this,
                  [this] { saveBranch(QString("Branch %1").arg(tas_editor.branches.size() + 1)); });
  return menu;
}

void TasEditorWindow::insertFramesAsked() {
  bool ok = false;
  QString text =
      QInputDialog::getText(this, "Insert Frames", "How many frames?", QLineEdit::Normal, "0", &ok);
  // toInt() gives 0 for text that isn't a number or doesn't fit an int, so such input asks for no
  // frames.
  if (ok) insertFramesAtEnd(text.left(20).toInt());
}

// Keeps the project's complete text as the saved state. hasUnsavedChanges() compares against it
// instead of using a flag, so edits that are taken back until the text is the same again count as
// no change. Both build the full text at each call, so they don't belong in refresh().
void TasEditorWindow::markClean() { clean_text_ = TasProjectText(); }

bool TasEditorWindow::hasUnsavedChanges() const {
  return tas_editor.engaged && TasProjectText() != clean_text_;
}

// Returns true when the caller may replace or close the project. Every path that throws the
// current project away has to ask here first and stop on false.
bool TasEditorWindow::confirmDrop() {
  if (!hasUnsavedChanges()) return true;
  QMessageBox box(QMessageBox::Question, "TAS Editor", "Save changes to the project?",
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.setObjectName("SaveChanges");
  box.setDefaultButton(QMessageBox::Save);
  switch (box.exec()) {
    // The result of the save decides: a failed save or a cancelled file dialog also returns false,
    // so the work isn't lost by going on.
    case QMessageBox::Save: return saveProject(false);
    // Discarded work must not be offered again by offerRecovery() later, so its autosave goes too.
    case QMessageBox::Discard: TasDropAutosave(); return true;
    default: return false;
  }
}

void TasEditorWindow::openProject() {
  if (!confirmDrop()) return;
  ReplayMovieDialog dialog(this);
  dialog.setWindowTitle("Open TAS Project");
  if (dialog.exec() != QDialog::Accepted || dialog.fileName().isEmpty()) return;
  std::string why;
  if (!TasOpenProject(dialog.fileName().toLocal8Bit().constData(), &why)) {
    error("Open Project", QString::fromLocal8Bit(why.c_str()));
    return;
  }
  // The opened project becomes the clean state before recovery is offered, so that recovered work
  // counts as unsaved.
  markClean();
  last_shown_ = -1;
  edited(0);
  showBranches();
  offerRecovery();
}

// Saves to the known path, or asks for one when ask is set or the project has none yet. Returns
// false when the user cancels or writing fails, and in both cases the clean state stays as it was,
// so the changes still count as unsaved.
bool TasEditorWindow::saveProject(bool ask) {
  QString path = QString::fromLocal8Bit(tas_editor.project_path.c_str());
  if (ask || path.isEmpty()) {
    QString dir = ChooserFolder(EmuGetDirectory(DirKind::Movies));
    path = QFileDialog::getSaveFileName(this, "Save TAS Project as...", dir, "ZORVEN Movie File(*.zm2)");
    if (path.isEmpty()) return false;
    if (!path.endsWith(".zm2", Qt::CaseInsensitive)) path += ".zm2";
  }
  std::string why;
  if (!TasSaveProject(path.toLocal8Bit().constData(), &why)) {
    error("Save Project", QString::fromLocal8Bit(why.c_str()));
    return false;
  }
  markClean();
  return true;
}

void TasEditorWindow::exportMovie() {
  QString dir = ChooserFolder(EmuGetDirectory(DirKind::Movies));
  QString path = QFileDialog::getSaveFileName(this, "Export TAS as...", dir, "ZORVEN Movie File(*.zm2)");
  if (path.isEmpty()) return;
  if (!path.endsWith(".zm2", Qt::CaseInsensitive)) path += ".zm2";
  std::string why;
  // Unlike saveProject(), this doesn't call markClean(): an exported movie leaves the project as
  // unsaved as it was.
  if (!TasExport(path.toLocal8Bit().constData(), &why)) error("Export to ZM2", QString::fromLocal8Bit(why.c_str()));
}

// Moves by one of the four buttons: 0 start, 1 back, 2 forward, 3 end. The marker lookups return a
// negative number when there is no marker that way, and then the step is a single frame.
void TasEditorWindow::seek(int how) {
  uint32_t fc = movie_frame_counter;
  uint32_t last = movie_session.data.records.empty() ? 0 : uint32_t(movie_session.data.records.size() - 1);
  int64_t target = 0;
  if (how == 1) target = TasPreviousMarker(fc) >= 0 ? TasPreviousMarker(fc) : (fc > 0 ? fc - 1 : 0);
  if (how == 2) target = TasNextMarker(fc) >= 0 ? TasNextMarker(fc) : fc + 1;
  if (how == 3) target = last;
  // Keeps the target on an existing frame: at frame 99 of 100 records with no later marker, 100 is
  // cut to 99. An empty movie gives 0.
  TasSeek(uint32_t(std::min<int64_t>(target, last)));
  refresh();
}

void TasEditorWindow::showBranches() {
  // Clearing the list loses its current row, so the row number is remembered and set again if the
  // list is still long enough.
  int keep = branches_->currentRow();
  branches_->clear();
  for (const TasBranch& b : tas_editor.branches)
    branches_->addItem(new QListWidgetItem(BranchIcon(b), QString("%1 (frame %2, %3 markers)")
                                                              .arg(QString::fromStdString(b.name))
                                                              .arg(b.frame)
                                                              .arg(b.markers.size())));
  if (keep >= 0 && keep < branches_->count()) branches_->setCurrentRow(keep);
}

void TasEditorWindow::showMarkers() {
  markers_->clear();
  for (const TasMarker& m : tas_editor.markers) {
    auto* item = new QListWidgetItem(QString("%1  %2").arg(m.frame, 8).arg(QString::fromStdString(m.note)));
    item->setData(Qt::UserRole, m.frame);
    markers_->addItem(item);
  }
}

void TasEditorWindow::showHistory() {
  history_->clear();
  // The line for the untouched project shifts the steps by one, so that row n is the state after n
  // steps. With five steps and position 3, row 3 is bold and rows 4 and 5, which could be redone,
  // are grey.
  history_->addItem("(start)");
  for (const TasHistoryStep& step : tas_editor.history)
    history_->addItem(QString("%1 at %2").arg(QString::fromStdString(step.name)).arg(step.start));
  for (int i = 0; i < history_->count(); i++) {
    QFont f = history_->item(i)->font();
    f.setBold(size_t(i) == tas_editor.history_position);
    history_->item(i)->setFont(f);
    if (size_t(i) > tas_editor.history_position) history_->item(i)->setForeground(QColor(128, 128, 128));
  }
  QSignalBlocker block(history_);
  history_->setCurrentRow(int(tas_editor.history_position));
}

// The common end of every edit, with the first row whose look may have changed. The model is
// synced first because the edit may have added or removed rows, and the redraw needs the new
// count.
void TasEditorWindow::edited(int row) {
  model_->sync();
  model_->redraw(row, model_->rowCount() - 1);
  // A value that doesn't match the current serial makes refresh() rebuild the marker and history
  // lists, even when the edit itself didn't change the serial.
  shown_serial_ = UINT64_MAX;
  refresh();
}

// Turns mouse input over the button cells into painting. A plain left press starts a stroke, moves
// extend it and the release ends it. These events are swallowed, so that painting doesn't alter
// the selection; whatever is let through reaches the table as usual.
bool TasEditorWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != table_->viewport()) return QMainWindow::eventFilter(watched, event);
  // The pointer is used only in the mouse cases below, where the event really is a QMouseEvent;
  // other types arrive here as well.
  auto* mouse = static_cast<QMouseEvent*>(event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      QModelIndex at = table_->indexAt(mouse->position().toPoint());
      bool plain = !(mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
      // Presses with Shift or Ctrl, other buttons and the first two columns are left to the table,
      // which selects rows and opens the context menu with them.
      if (mouse->button() != Qt::LeftButton || !at.isValid() || at.column() < 2 || !plain) break;
      // A double click on a button cell is the second click of a toggle.
      if (event->type() == QEvent::MouseButtonPress) beginPaint(at.row(), at.column());
      return true;
    }
    case QEvent::MouseMove:
      if (!painting_) break;
      {
        int row = table_->rowAt(mouse->position().toPoint().y());
        // Outside the rows rowAt() gives -1. A drag above the viewport then paints up to the first
        // frame, and one below the last row paints down to the last frame.
        if (row < 0) row = mouse->position().y() < 0 ? 0 : model_->rowCount() - 1;
        paintTo(row);
      }
      return true;
    case QEvent::MouseButtonRelease:
      if (!painting_) break;
      endPaint();
      return true;
    default: break;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Starts a stroke and opens a change that stays open until endPaint(). The first cell decides for
// the whole stroke: if it was released, the stroke presses, otherwise it releases. The column is
// fixed too, so moving sideways has no effect.
void TasEditorWindow::beginPaint(int row, int column) {
  if (painting_ || row < 0 || column < 2 || row >= model_->rowCount()) return;
  painting_ = true;
  paint_column_ = column;
  paint_row_ = row;
  paint_pressed_ = !TasButton(uint32_t(row), column - 2);
  TasBeginChange(paint_pressed_ ? "Paint" : "Erase");
  TasPaint(uint32_t(row), uint32_t(row), column - 2, paint_pressed_);
  model_->redraw(row, row);
}

void TasEditorWindow::paintTo(int row) {
  if (!painting_ || row < 0) return;
  // A quick drag skips rows between two mouse events, so the whole stretch since the last one is
  // painted: from row 10 to row 14 covers 10 to 14. When dragging upwards the first row passed is
  // the larger one.
  TasPaint(uint32_t(paint_row_), uint32_t(row), paint_column_ - 2, paint_pressed_);
  model_->redraw(std::min(row, paint_row_), std::max(row, paint_row_));
  paint_row_ = row;
}

void TasEditorWindow::endPaint() {
  if (!painting_) return;
  // Must be cleared before edited(), because refresh() doesn't rebuild the lists while painting_
  // is set.
  painting_ = false;
  TasEndChange();
  edited(0);
}

void TasEditorWindow::undo() {
  // A step can touch any frames, so the whole table is redrawn, but only if there was something to
  // undo.
  if (TasUndo()) edited(0);
}

void TasEditorWindow::redo() {
  if (TasRedo()) edited(0);
}

void TasEditorWindow::insertBlankAtSelection(int count) {
  std::vector<uint32_t> rows = selectedRows();
  uint32_t at = rows.empty() ? movie_frame_counter : rows.front();
  TasInsertBlank(at, count);
  edited(int(at));
}

void TasEditorWindow::cloneSelection() {
  std::vector<uint32_t> rows = selectedRows();
  if (rows.empty()) return;
  TasClone(rows);
  edited(int(rows.back()));
}

bool TasEditorWindow::patternFill(int column, const QString& pattern) {
  std::vector<uint32_t> rows = selectedRows();
  // An empty selection has to be refused by TasPatternFill(), since rows.front() below needs at
  // least one row.
  if (column < 2 || !TasPatternFill(rows, column - 2, pattern.toStdString())) return false;
  edited(int(rows.front()));
  return true;
}

void TasEditorWindow::setMarker(uint32_t frame, const QString& note) {
  TasSetMarker(frame, note.toStdString());
  edited(int(frame));
}

bool TasEditorWindow::seekTyped(const QString& text) {
  bool ok = false;
  // Spaces around the number are accepted, while text such as "-1" or "12a" fails and nothing
  // moves. Unlike in seek(), the number isn't limited to the movie's length here.
  uint32_t frame = text.trimmed().toUInt(&ok);
  if (!ok) {
    status_->setText(QString("\"%1\" is not a frame number").arg(text));
    return false;
  }
  TasSeek(frame);
  refresh();
  return true;
}

namespace {

// Called by TasRunTo() during the run with the progress box as its context; returning false asks
// it to stop. The counts are capped because the box takes int values.
bool ShowProgress(uint32_t done, uint32_t total, void* context) {
  auto* box = static_cast<QProgressDialog*>(context);
  box->setMaximum(int(std::min<uint32_t>(total, INT32_MAX)));
  box->setValue(int(std::min<uint32_t>(done, INT32_MAX)));
  // Lets the box repaint and the Stop button work. The window's timers run in here as well, so
  // refresh() can be called in the middle of a run.
  QCoreApplication::processEvents();
  return !box->wasCanceled();
}

}  // namespace

bool TasEditorWindow::runTo(uint32_t frame) {
  // No picture is presented while it runs: only the progress box moves.
  QProgressDialog box(QString("Running to frame %1...").arg(frame), "Stop", 0, 1, this);
  box.setObjectName("RunTo");
  box.setWindowTitle("Run to Frame");
  box.setMinimumDuration(300);
  box.setWindowModality(Qt::WindowModal);
  bool ok = TasRunTo(frame, ShowProgress, &box);
  box.reset();
  // Makes the refresh scroll to the frame reached even if its number is the same as before, but
  // only when following is switched on.
  last_shown_ = follow_->isChecked() ? -1 : -2;
  refresh();
  return ok;
}

void TasEditorWindow::saveBranch(const QString& name) {
  if (!TasSaveBranch(name.toStdString())) error("Branch", "The state could not be saved.");
  showBranches();
  // A new branch is expected at the end of the list, so the last row is made current and the other
  // branch buttons act on it.
  branches_->setCurrentRow(branches_->count() - 1);
}

void TasEditorWindow::loadBranch(int index) {
  if (!TasLoadBranch(size_t(index))) error("Branch", "The branch's state could not be loaded.");
  // Also done when loading failed, so that the table shows whatever input the project holds now.
  last_shown_ = -1;
  edited(0);
}

void TasEditorWindow::saveBranchOver(int index) {
  if (!TasSaveBranchOver(size_t(index))) error("Branch", "The state could not be saved.");
  showBranches();
}

// Returns the sentence to show and scrolls to the first frame that differs. A negative result of
// TasCompareBranch() means the same input, and an unknown index gives an empty text.
QString TasEditorWindow::compareBranch(int index) {
  if (index < 0 || size_t(index) >= tas_editor.branches.size()) return QString();
  QString name = QString::fromStdString(tas_editor.branches[size_t(index)].name);
  int64_t differ = TasCompareBranch(size_t(index));
  if (differ < 0) return QString("%1 and the current inputs are the same").arg(name);
  // The first difference can lie past the last row, for instance when the branch is longer; then
  // there is nothing to scroll to.
  if (differ < model_->rowCount()) table_->scrollTo(model_->index(int(differ), 1));
  return QString("%1 and the current inputs differ from frame %2").arg(name).arg(differ);
}

void TasEditorWindow::setRecordMode(int mode, int pad) {
  // The clamp also covers the -1 that a combo box gives when it has no current item.
  TasSetRecordMode(static_cast<TasRecordMode>(std::clamp(mode, 0, 3)), pad);
  // The boxes are set back from tas_editor, so they show what was really accepted. The blockers
  // keep that from triggering mode_changed, which would call this method again.
  QSignalBlocker a(mode_), b(pad_);
  mode_->setCurrentIndex(int(tas_editor.record_mode));
  pad_->setCurrentIndex(tas_editor.record_pad);
}

// Offers to load the autosave when its file exists. Answering No leaves the file in place. After a
// recovery markClean() isn't called, so the recovered work is compared with the earlier clean
// state and still counts as unsaved.
void TasEditorWindow::offerRecovery() {
  std::string side = TasAutosavePath();
  if (!QFile::exists(QString::fromLocal8Bit(side.c_str()))) return;
  QMessageBox box(QMessageBox::Question, "TAS Editor",
                  QString("Unsaved work of this project was kept in %1 when the program last ended. "
                          "Recover it?")
                      .arg(QString::fromLocal8Bit(side.c_str())),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName("Recover");
  if (box.exec() != QMessageBox::Yes) return;
  // A copy, because recovering may change tas_editor.project_path while the pointer handed over is
  // still in use.
  std::string project = tas_editor.project_path;
  std::string why;
  if (!TasRecover(project.empty() ? nullptr : project.c_str(), &why)) {
    error("Recover", QString::fromLocal8Bit(why.c_str()));
    return;
  }
  last_shown_ = -1;
  edited(0);
  showBranches();
}

// Reports a failure to the user. With quiet_errors set the text is printed instead, since a modal
// box would halt the program until someone answers it.
void TasEditorWindow::error(const QString& title, const QString& text) {
  if (host_app && host_app->quiet_errors) {
    HostPrintError(text.toLocal8Bit().constData());
    return;
  }
  QMessageBox::warning(this, title, text);
}

void TasEditorWindow::closeEvent(QCloseEvent* event) {
  // A termination signal ends the program without questions.
  bool signalled = host_app && host_app->quit_requested;
  if (!signalled && !confirmDrop()) {
    event->ignore();
    return;
  }
  // The window is deleted only some time after this event, so the timers are stopped here to keep
  // refresh() and the autosave from running on a disengaged editor.
  timer_->stop();
  autosave_timer_->stop();
  // Has to be tested before TasDisengage(), because hasUnsavedChanges() is false for a disengaged
  // editor. After a signal the autosave stays, so the next session can offer the work again.
  if (!signalled && !hasUnsavedChanges()) TasDropAutosave();
  TasDisengage();
  event->accept();
}

void TasEditorWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // The constructor passes these to move(). x() and y() count from the outer frame just as move()
  // does, so the window doesn't creep from one session to the next.
  host_settings.window_positions[PosTasEdit].x = x();
  host_settings.window_positions[PosTasEdit].y = y();
}
