// The TAS editor window (see tas_editor_window.h).
#include "host/tas_editor_window.h"
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include "core/emu.h"
#include "core/files/names.h"
#include "core/host.h"
#include "core/ppu/video.h"
#include "core/state/movie.h"
#include "host/fixed_font.h"
#include "host/host_app.h"
#include "host/movie_dialogs.h"
#include "host/settings.h"
#include "tools/tas_editor.h"

namespace {

QPointer<TasEditorWindow> current_window;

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

}  // namespace

// ---- The table -----------------------------------------------------------------

int TasFrameModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TasFrameModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 18; }

QVariant TasFrameModel::data(const QModelIndex& index, int role) const {
  uint32_t r = static_cast<uint32_t>(index.row());
  int c = index.column();
  if (r >= movie_data.records.size()) return {};
  bool zone = TasRecordInZone(r);
  switch (role) {
    case Qt::DisplayRole:
      if (c == 1) return QString("%1").arg(r, 10, 10, QChar('0'));
      if (c >= 2 && TasButton(r, c - 2)) return QString(QChar(kTasButtonLetters[(c - 2) % 8]));
      return {};
    case Qt::DecorationRole: {
      static const QPixmap marker = CurrentMarker();
      if (c == 0 && r == movie_frame_counter) return marker;
      return {};
    }
    case Qt::BackgroundRole:
      if (zone) return c >= 10 ? QColor(144, 192, 144) : QColor(192, 255, 192);
      if (c >= 10) return QColor(192, 192, 192);
      return {};
    case Qt::ToolTipRole:
      for (const TasMarker& m : tas_editor.markers)
        if (m.frame == r) return QString::fromStdString(m.note.empty() ? "(marker)" : m.note);
      return {};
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
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == 0) return QString();
  if (section == 1) return QString("Frame#");
  return QString(QChar(kTasButtonLetters[(section - 2) % 8]));
}

void TasFrameModel::sync() {
  int want = static_cast<int>(movie_data.records.size());
  if (want == rows_) return;
  if (want > rows_) {
    beginInsertRows(QModelIndex(), rows_, want - 1);
    rows_ = want;
    endInsertRows();
  } else {
    beginRemoveRows(QModelIndex(), want, rows_ - 1);
    rows_ = want;
    endRemoveRows();
  }
}

void TasFrameModel::redraw(int from, int to) {
  from = std::max(0, from);
  to = std::min(rows_ - 1, to);
  if (from <= to) emit dataChanged(index(from, 0), index(to, 17));
}

// ---- The window -------------------------------------------------------------------

TasEditorWindow* TasEditorWindow::Current() { return current_window; }

TasEditorWindow* TasEditorWindow::Open(QWidget* parent) {
  if (!EmuIsActionAllowed(UiAction::TasEditor)) return nullptr;
  if (!current_window) {
    if (!TasEngage()) return nullptr;
    current_window = new TasEditorWindow(parent);
  }
  current_window->show();
  current_window->raise();
  current_window->activateWindow();
  return current_window;
}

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
  for (int c = 0; c < 18; c++) table_->setColumnWidth(c, c < 2 ? kColumnWidths[c] : 20);
  table_->setMinimumWidth(12 + 95 + 16 * 20 + 24);
  connect(table_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& i) { toggleCell(i.row(), i.column()); });
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TasEditorWindow::headerClicked);
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu* menu = contextMenuFor(p);
    if (menu) {
      menu->exec(table_->viewport()->mapToGlobal(p));
      menu->deleteLater();
    }
  });

  // The side panel: seeking, recording, truncating and the branches.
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
  for (int p = 0; p < 2; p++) {
    record_[p] = new QPushButton(p == 0 ? "Record P1" : "Record P2");
    record_[p]->setCheckable(true);
    record_[p]->setToolTip("While on, the live input of this pad overwrites the frames played");
    connect(record_[p], &QPushButton::toggled, this, [p](bool on) {
      movie_tas_record_pads = static_cast<uint8_t>(on ? movie_tas_record_pads | (1 << p)
                                                      : movie_tas_record_pads & ~(1 << p));
    });
    side->addWidget(record_[p]);
  }
  auto* truncate_button = new QPushButton("Truncate");
  connect(truncate_button, &QPushButton::clicked, this, &TasEditorWindow::truncate);
  side->addWidget(truncate_button);
  side->addWidget(new QLabel("Project Input Logs"));
  branches_ = new QListWidget;
  branches_->setToolTip("Double click a branch to restore its input and state");
  connect(branches_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (!TasLoadBranch(static_cast<size_t>(branches_->row(item))))
      error("Branch", "The branch's state could not be loaded.");
    model_->sync();
    model_->redraw(0, model_->rowCount() - 1);
  });
  side->addWidget(branches_, 1);
  status_ = new QLabel;
  status_->setFont(HostFixedFont());
  side->addWidget(status_);

  auto* central = new QWidget;
  auto* row = new QHBoxLayout(central);
  row->addWidget(table_, 1);
  row->addLayout(side);
  setCentralWidget(central);
  buildMenus();
  resize(720, 520);

  int32_t* pos = &host_settings.window_positions[PosTasEdit].x;
  if (pos[0] == -32000) pos[0] = 0;
  if (pos[1] == -32000) pos[1] = 0;
  if (pos[0] || pos[1]) move(pos[0], pos[1]);

  // Hot keys and pads keep working while the editor has the focus.
  if (host_app) host_app->background_input_holds++;

  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &TasEditorWindow::refresh);
  timer_->start(30);
  refresh();
}

TasEditorWindow::~TasEditorWindow() {
  if (host_app) host_app->background_input_holds--;
  if (tas_editor.engaged) TasDisengage();
}

void TasEditorWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  auto add = [this](QMenu* m, const QString& text, const char* keys, auto slot) {
    QAction* a = m->addAction(text);
    if (keys) a->setShortcut(QKeySequence(keys));
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  add(file, "&New Project", "Ctrl+N", [this] {
    TasEngage();
    model_->sync();
    model_->redraw(0, model_->rowCount() - 1);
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
  add(edit, "Select All", "Ctrl+A", [this] { table_->selectAll(); });
  add(edit, "Cut", "Ctrl+X", [this] {
    copySelection();
    deleteSelection();
  });
  add(edit, "Copy", "Ctrl+C", [this] { copySelection(); });
  add(edit, "Paste", "Ctrl+V", [this] { pasteAtSelection(false); });
  add(edit, "Paste to New", "Ctrl+Shift+V", [this] { pasteAtSelection(true); });
  add(edit, "Delete", "Ctrl+Delete", [this] { deleteSelection(); });
  edit->addSeparator();
  add(edit, "Truncate", "Ctrl+T", [this] { truncate(); });
  add(edit, "Add Marker", nullptr, [this] {
    std::vector<uint32_t> rows = selectedRows();
    uint32_t at = rows.empty() ? movie_frame_counter : rows.front();
    bool ok = false;
    QString note = QInputDialog::getText(this, "Add Marker", QString("Note for frame %1:").arg(at),
                                         QLineEdit::Normal, QString(), &ok);
    if (!ok) return;
    TasSetMarker(at, note.toStdString());
    model_->redraw(int(at), int(at));
  });
  add(edit, "Remove Marker", nullptr, [this] {
    for (uint32_t r : selectedRows()) TasRemoveMarker(r);
    model_->redraw(0, model_->rowCount() - 1);
  });
  add(edit, "Branch", "Ctrl+B", [this] {
    bool ok = false;
    QString name = QInputDialog::getText(this, "Branch", "Name of the branch:", QLineEdit::Normal,
                                         QString("Branch %1").arg(tas_editor.branches.size() + 1), &ok);
    if (ok && !TasSaveBranch(name.toStdString())) error("Branch", "The state could not be saved.");
    showBranches();
  });

  QMenu* view = menuBar()->addMenu("&View");
  QAction* follow = view->addAction("Follow the Current Frame");
  follow->setCheckable(true);
  follow->setChecked(true);
  connect(follow, &QAction::toggled, this, [this](bool on) { last_shown_ = on ? -1 : -2; });
  QMenu* help = menuBar()->addMenu("&Help");
  add(help, "TASEdit Help", nullptr, [this] {
    QMessageBox::information(
        this, "TASEdit Help",
        "Double click a button cell to toggle it; click a button column's title to toggle it over the "
        "selected frames.\nDouble click a green frame number to jump there.\nGreen rows have a saved "
        "state: edits clear the green below the edited frame.\nRecord P1 / P2 let the live input "
        "overwrite that pad while frames play.");
  });
}

std::vector<uint32_t> TasEditorWindow::selectedRows() const {
  std::vector<uint32_t> rows;
  for (const QModelIndex& i : table_->selectionModel()->selectedRows()) rows.push_back(uint32_t(i.row()));
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TasEditorWindow::refresh() {
  model_->sync();
  int current = static_cast<int>(movie_frame_counter);
  if (last_shown_ != -2 && current != last_shown_) {
    int old = last_shown_;
    std::vector<uint32_t> was = selectedRows();
    table_->clearSelection();
    if (current < model_->rowCount()) {
      QModelIndex at = model_->index(current, 1);
      table_->scrollTo(at);
      table_->selectionModel()->setCurrentIndex(
          at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    model_->redraw(old, old);
    model_->redraw(current, current);
    for (uint32_t r : was) model_->redraw(int(r), int(r));
    last_shown_ = current;
  }
  double mib = double(tas_editor.snapshot_bytes) / (1 << 20);
  status_->setText(QString("Frame %1\nSaved %2\n%3 MiB\nRerecords %4")
                       .arg(movie_frame_counter)
                       .arg(tas_editor.saved_zone_end)
                       .arg(mib, 0, 'f', 1)
                       .arg(movie_rerecord_count));
}

void TasEditorWindow::toggleCell(int row, int column) {
  if (row < 0) return;
  if (column >= 2) {
    TasToggleButton(uint32_t(row), column - 2);
    model_->redraw(row, model_->rowCount() - 1);
  } else if (TasJump(uint32_t(row))) {
    refresh();
  }
}

void TasEditorWindow::headerClicked(int column) {
  if (column < 2) return;
  std::vector<uint32_t> rows = selectedRows();
  if (rows.empty()) return;
  TasToggleColumn(rows, column - 2);
  model_->redraw(int(rows.front()), model_->rowCount() - 1);
}

void TasEditorWindow::truncate() {
  TasTruncate();
  refresh();
  model_->redraw(0, model_->rowCount() - 1);
}

void TasEditorWindow::insertFramesAtEnd(int count) {
  TasAppendBlank(count);
  refresh();
}

void TasEditorWindow::insertBeforeSelection() {
  std::vector<uint32_t> rows = selectedRows();
  if (rows.empty()) return;
  TasInsertBefore(rows);
  refresh();
  model_->redraw(int(rows.front()), model_->rowCount() - 1);
}

void TasEditorWindow::deleteSelection() {
  std::vector<uint32_t> rows = selectedRows();
  if (rows.empty()) return;
  std::string why;
  if (!TasDeleteRows(rows, &why)) {
    error(kTasDeleteAllTitle, QString::fromStdString(why));
    return;
  }
  table_->clearSelection();
  last_shown_ = -1;
  refresh();
  model_->redraw(int(rows.front()), model_->rowCount() - 1);
}

void TasEditorWindow::copySelection() {
  std::vector<uint32_t> rows = selectedRows();
  if (!rows.empty()) QApplication::clipboard()->setText(QString::fromStdString(TasCopyText(rows)));
}

void TasEditorWindow::pasteAtSelection(bool insert) {
  std::vector<uint32_t> rows = selectedRows();
  uint32_t at = rows.empty() ? movie_frame_counter : rows.front();
  if (!TasPaste(at, QApplication::clipboard()->text().toStdString(), insert)) return;
  refresh();
  model_->redraw(int(at), model_->rowCount() - 1);
}

QMenu* TasEditorWindow::contextMenuFor(const QPoint& position) {
  QModelIndex at = table_->indexAt(position);
  auto* menu = new QMenu(this);
  if (!at.isValid()) {
    menu->setObjectName("Stray");
    menu->addAction("&Insert Frames", this, [this] {
      bool ok = false;
      QString text = QInputDialog::getText(this, "Insert Frames", "How many frames?", QLineEdit::Normal, "0", &ok);
      if (ok) insertFramesAtEnd(text.left(20).toInt());
    });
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
  menu->addAction("Add Marker", this, [this, row = at.row()] {
    TasSetMarker(uint32_t(row), "");
    model_->redraw(row, row);
  });
  menu->addAction("Remove Marker", this, [this, row = at.row()] {
    TasRemoveMarker(uint32_t(row));
    model_->redraw(row, row);
  });
  menu->addAction("Truncate", this, &TasEditorWindow::truncate);
  menu->addAction("Branch", this, [this] {
    TasSaveBranch(QString("Branch %1").arg(tas_editor.branches.size() + 1).toStdString());
    showBranches();
  });
  return menu;
}

void TasEditorWindow::openProject() {
  ReplayMovieDialog dialog(this);
  dialog.setWindowTitle("Open TAS Project");
  if (dialog.exec() != QDialog::Accepted || dialog.fileName().isEmpty()) return;
  std::string why;
  if (!TasOpenProject(dialog.fileName().toLocal8Bit().constData(), &why)) {
    error("Open Project", QString::fromLocal8Bit(why.c_str()));
    return;
  }
  last_shown_ = -1;
  refresh();
  model_->redraw(0, model_->rowCount() - 1);
  showBranches();
}

void TasEditorWindow::saveProject(bool ask) {
  QString path = QString::fromLocal8Bit(tas_editor.project_path.c_str());
  if (ask || path.isEmpty()) {
    QString dir = QString::fromLocal8Bit(EmuGetDirectory(DirKind::Movies).c_str());
    path = QFileDialog::getSaveFileName(this, "Save TAS Project as...", dir, "ZORVEN Movie File(*.zm2)");
    if (path.isEmpty()) return;
    if (!path.endsWith(".zm2", Qt::CaseInsensitive)) path += ".zm2";
  }
  std::string why;
  if (!TasSaveProject(path.toLocal8Bit().constData(), &why)) error("Save Project", QString::fromLocal8Bit(why.c_str()));
}

void TasEditorWindow::exportMovie() {
  QString dir = QString::fromLocal8Bit(EmuGetDirectory(DirKind::Movies).c_str());
  QString path = QFileDialog::getSaveFileName(this, "Export TAS as...", dir, "ZORVEN Movie File(*.zm2)");
  if (path.isEmpty()) return;
  if (!path.endsWith(".zm2", Qt::CaseInsensitive)) path += ".zm2";
  std::string why;
  if (!TasExport(path.toLocal8Bit().constData(), &why)) error("Export to ZM2", QString::fromLocal8Bit(why.c_str()));
}

void TasEditorWindow::seek(int how) {
  uint32_t fc = movie_frame_counter;
  uint32_t last = movie_data.records.empty() ? 0 : uint32_t(movie_data.records.size() - 1);
  int64_t target = 0;
  if (how == 1) target = TasPreviousMarker(fc) >= 0 ? TasPreviousMarker(fc) : (fc > 0 ? fc - 1 : 0);
  if (how == 2) target = TasNextMarker(fc) >= 0 ? TasNextMarker(fc) : fc + 1;
  if (how == 3) target = last;
  TasSeek(uint32_t(std::min<int64_t>(target, last)));
  refresh();
}

void TasEditorWindow::showBranches() {
  branches_->clear();
  for (const TasBranch& b : tas_editor.branches)
    branches_->addItem(QString("%1 (frame %2)").arg(QString::fromStdString(b.name)).arg(b.frame));
}

void TasEditorWindow::error(const QString& title, const QString& text) {
  if (host_app && host_app->quiet_errors) {
    HostPrintError(text.toLocal8Bit().constData());
    return;
  }
  QMessageBox::warning(this, title, text);
}

void TasEditorWindow::closeEvent(QCloseEvent* event) {
  timer_->stop();
  TasDisengage();
  event->accept();
}

void TasEditorWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  host_settings.window_positions[PosTasEdit].x = x();
  host_settings.window_positions[PosTasEdit].y = y();
}
