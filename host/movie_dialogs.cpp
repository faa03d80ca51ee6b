/*
 * Lets the user choose a movie file to record to or replay from, then hands the choices to the
 * movie core. Each dialog first gathers input through its widgets; start() and play() then read
 * those same widgets, so they act on whatever the fields hold at the time of the call. In the
 * replay dialog every change of the file name, typed, browsed or set by code, passes through
 * setFileName(), which keeps the shown details and the read-only box in step with it. play() can
 * run the dialog again by itself when a movie's save state does not load.
 */
#include "host/movie_dialogs.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include "core/emu.h"
#include "core/files/names.h"
#include "core/state/movie.h"
#include "core/state/state.h"
#include "host/dialogs.h"

namespace {

QString MovieFilter() { return "ZORVEN Movie File(*.zm2);;All files (*)"; }

// Puts the edit and a Browse button on one row. The layout reparents the edit, so the widget tree
// owns it and the click handler can keep a plain pointer to it.
QWidget* FileRow(QWidget* parent, QLineEdit* edit, bool save) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit, 1);
  auto* browse = new QPushButton("Browse...", row);
  layout->addWidget(browse);
  QObject::connect(browse, &QPushButton::clicked, parent, [parent, edit, save] {
    QString dir = ChooserFolder(EmuGetDirectory(DirKind::Movies));
    QString name = save ? QFileDialog::getSaveFileName(parent, "Record Movie To...", dir, MovieFilter())
                        : QFileDialog::getOpenFileName(parent, "Replay Movie From...", dir, MovieFilter());
    // A cancelled chooser returns an empty name and leaves the field alone. In the replay dialog
    // this setText also fires textChanged, which reloads the details.
    if (!name.isEmpty()) edit->setText(name);
  });
  return row;
}

// Two lowercase digits per byte with a leading zero kept: the bytes 0x0A, 0xFF give "0aff".
QString Hex(const uint8_t* bytes, int n) {
  QString s;
  for (int i = 0; i < n; i++) s += QString("%1").arg(bytes[i], 2, 16, QChar('0'));
  return s;
}

}  // namespace

RecordMovieDialog::RecordMovieDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Record Movie");
  auto* form = new QFormLayout;
  file_ = new QLineEdit;
  form->addRow("File:", FileRow(this, file_, true));
  start_ = new QComboBox;
  // fromPowerOn() tests for index 0, so "Power-On" has to stay first.
  start_->addItems({"Power-On", "Now"});
  form->addRow("Record from:", start_);
  author_ = new QLineEdit;
  form->addRow("Author:", author_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // OK with an empty file field does nothing and the dialog stays open.
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    if (!file_->text().isEmpty()) accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
  std::string proposed = EmuMakeFileName(FileKind::NewMovie, 0, nullptr);
  file_->setText(QString::fromStdString(proposed));
  resize(480, sizeHint().height());
}

// Only the last path component is searched for a dot: "runs.d/first" becomes "runs.d/first.zm2",
// while "first.v2" stays as typed.
QString RecordMovieDialog::fileName() const {
  QString name = file_->text();
  if (!name.isEmpty() && !QFileInfo(name).fileName().contains('.')) name += ".zm2";
  return name;
}
bool RecordMovieDialog::fromPowerOn() const { return start_->currentIndex() == 0; }
QString RecordMovieDialog::author() const { return author_->text(); }
void RecordMovieDialog::setFileName(const QString& name) { file_->setText(name); }

bool RecordMovieDialog::start() {
  QString name = fileName();
  if (name.isEmpty()) return false;
  // The path goes over in the local 8-bit encoding, the author as UTF-8. The temporary byte arrays
  // live until the call returns.
  return MovieRecordStart(name.toLocal8Bit().constData(), fromPowerOn(), author().toUtf8().constData());
}

ReplayMovieDialog::ReplayMovieDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Replay Movie");
  auto* form = new QFormLayout;
  file_ = new QLineEdit;
  form->addRow("File:", FileRow(this, file_, false));
  length_ = new QLabel;
  frames_ = new QLabel;
  rerecords_ = new QLabel;
  start_ = new QLabel;
  rom_ = new QLabel;
  checksum_ = new QLabel;
  guid_ = new QLabel;
  comments_ = new QLabel;
  comments_->setWordWrap(true);
  form->addRow("Length:", length_);
  form->addRow("Frames:", frames_);
  form->addRow("Rerecord count:", rerecords_);
  form->addRow("Record from:", start_);
  form->addRow("ROM used:", rom_);
  form->addRow("ROM checksum:", checksum_);
  form->addRow("GUID:", guid_);
  form->addRow("Comments:", comments_);
  read_only_ = new QCheckBox("Open &Read-Only");
  read_only_->setChecked(true);
  form->addRow(read_only_);
  stop_frame_ = new QSpinBox;
  stop_frame_->setRange(0, 0x7FFFFFFF);
  // Qt shows this text in place of the minimum value, so 0 reads as "(none)".
  stop_frame_->setSpecialValueText("(none)");
  form->addRow("Pause movie at frame:", stop_frame_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  status_ = new QLabel;
  status_->setWordWrap(true);
  status_->hide();
  layout->addWidget(status_);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    if (!file_->text().isEmpty()) accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
  connect(file_, &QLineEdit::textChanged, this, [this](const QString& name) { setFileName(name); });
  // The movie playing or recording, else the last one.
  setFileName(QString::fromLocal8Bit(MovieLastFileName()));
  resize(520, sizeHint().height());
}

// Runs both as the textChanged handler, when the field already holds the name, and as a direct
// call. Only the direct call may have to write the field, and blocking its signals then keeps this
// method from being entered a second time.
void ReplayMovieDialog::setFileName(const QString& name) {
  if (file_->text() != name) {
    QSignalBlocker block(file_);
    file_->setText(name);
  }
  MovieInfo info{};
  // An empty name or a file whose info cannot be read blanks all the details instead of leaving
  // those of the previous movie.
  bool ok = !name.isEmpty() && MovieGetInfo(name.toLocal8Bit().constData(), &info);
  int first = 0, last = 0;
  bool pal = EmuGetVideoSystem(&first, &last) != 0;
  length_->setText(ok ? QString::fromStdString(MovieLengthText(info.record_count, pal)) : QString());
  frames_->setText(ok ? QString::number(info.record_count) : QString());
  rerecords_->setText(ok ? QString::number(info.rerecord_count) : QString());
  start_->setText(ok ? (info.power_on ? "Power-On" : "Savestate") : QString());
  rom_->setText(ok ? QString::fromStdString(info.rom_filename) : QString());
  checksum_->setText(ok ? Hex(info.rom_checksum, 16) : QString());
  guid_->setText(ok ? QString::fromStdString(MovieGuidText(info.guid)) : QString());
  QString comments;
  if (ok)
    for (const std::u32string& c : info.comments) comments += QString::fromStdU32String(c) + "\n";
  // Trimming removes the line break that the loop adds after the last comment.
  comments_->setText(comments.trimmed());
  if (status_) status_->hide();
  // A movie inside an archive is always played read-only.
  read_only_->setEnabled(!name.contains('|'));
  // The tick remains when a later name has no '|'; the box only becomes editable again.
  if (name.contains('|')) read_only_->setChecked(true);
}

QString ReplayMovieDialog::fileName() const { return file_->text(); }
bool ReplayMovieDialog::readOnly() const { return read_only_->isChecked(); }
int ReplayMovieDialog::stopFrame() const { return stop_frame_->value(); }

// Labels are matched without the form's colon. Other text, "ROM checksum" and "Comments" included,
// gives an empty string.
QString ReplayMovieDialog::detail(const QString& label) const {
  if (label == "Length") return length_->text();
  if (label == "Frames") return frames_->text();
  if (label == "Rerecord count") return rerecords_->text();
  if (label == "Record from") return start_->text();
  if (label == "ROM used") return rom_->text();
  if (label == "GUID") return guid_->text();
  return {};
}

QString ReplayMovieDialog::status() const { return status_->text(); }

bool ReplayMovieDialog::play() {
  for (;;) {
    if (fileName().isEmpty()) return false;
    // Cleared before each try, because a flag left from an earlier load would make a different
    // failure look like a bad save state and reopen the dialog.
    state_flags.load_failed = false;
    if (MovieLoad(fileName().toLocal8Bit().constData(), readOnly(), false, uint32_t(stopFrame())))
      return true;
    // Failures other than the save state end here without a message from this dialog.
    if (!state_flags.load_failed) return false;
    status_->setText(QString("\"%1\" was not started: the save state it starts from could not be loaded.")
                         .arg(QFileInfo(fileName()).fileName()));
    status_->show();
    // After OK the loop reads the file, read-only and pause fields again, so a changed choice
    // takes effect.
    if (exec() != QDialog::Accepted) return false;
  }
}
