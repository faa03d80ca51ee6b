// The text hooker window (see text_hooker_window.h).
#include "host/text_hooker_window.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVBoxLayout>
#include <thread>
#include "core/emu.h"
#include "core/host.h"
#include "core/ppu/palette.h"
#include "host/fixed_font.h"
#include "host/host_app.h"
#include "host/main_window.h"
#include "host/settings.h"

namespace {

// Runs a dialog that pulls text off the emulated screen through the tiles the user marks in a
// picture of it. The picture widget and the dialog work on one shared hooker object: clicks set
// its selection flags, a snap appends to or changes its text buffer, and the text box shows that
// buffer. The box can be edited, so actions that work on the buffer copy the box back into it
// first and show it again afterwards. Buffer text is Shift-JIS with CRLF line ends; the box holds
// Unicode with plain newlines. Translation runs on a separate thread and hands its answer back to
// the GUI thread.
QPointer<TextHookerWindow> current_window;
// An x of -1 means no position has been remembered yet; the constructor tests only x, so a
// negative x gets the default placement.
QPoint remembered_position(-1, -1);   // while the program runs
int kept_marks[2] = {kHookNoMark, kHookNoMark};   // the mark tiles outlive the window

// The console palette as is (without the frame's colour emphasis).
uint32_t Rgb(uint8_t colour) {
  // The mask keeps the index within 64 entries starting at 0x80: colour 0x45 becomes 5 and reads
  // entry 0x85. The next line packs red, green and blue from high to low, so 0x12, 0x34, 0x56
  // gives 0x123456.
  const PaletteEntry& e = ColorPalette[0x80 + (colour & 63)];
  return uint32_t(e.r) << 16 | uint32_t(e.g) << 8 | e.b;
}

// Shift-JIS text for the boxes when Qt can convert it; bytes as Latin-1 otherwise.
QString FromSjis(const std::string& bytes) {
  QStringDecoder decoder("Shift_JIS");
  if (decoder.isValid()) return decoder.decode(QByteArray::fromStdString(bytes));
  return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

// The inverse of FromSjis, with the same Latin-1 fallback. The two must fall back alike: a byte
// such as 0x82 then becomes the character U+0082 in the box and the same byte again on the way
// back.
std::string ToSjis(const QString& text) {
  QStringEncoder encoder("Shift_JIS");
  if (encoder.isValid()) return QByteArray(encoder.encode(text)).toStdString();
  return text.toLatin1().toStdString();
}

}  // namespace

// ---- The picture ------------------------------------------------------------------

HookPicture::HookPicture(TextHooker* hooker, QWidget* parent)
    : QWidget(parent), hooker_(hooker), image_(256, 240, QImage::Format_RGB32) {
  setFixedSize(256, 240);
  setCursor(Qt::CrossCursor);
  image_.fill(Qt::black);
}

// Takes a fresh copy of the screen and renders it with the current selection into image_.
// paintEvent only copies image_, so a change to the selection or the screen stays invisible until
// this runs.
void HookPicture::redraw() {
  if (game_info) {
    TextHookerReadScreen(&screen_);
    // Writing through one flat pointer works because 256 pixels of 4 bytes make 1024-byte rows,
    // which QImage stores without padding.
    TextHookerPicture(*hooker_, screen_, Rgb, reinterpret_cast<uint32_t*>(image_.bits()));
  } else {
    image_.fill(Qt::black);
  }
  update();
}

void HookPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, image_);
}

// A press passes toggle true: the tile flips and its new state is kept in drag_state_. The drag
// that follows passes false and gives that state to the tiles it crosses, so a drag begun on an
// unmarked tile marks, and one begun on a marked tile clears. Tiles are 8 by 8 pixels: a point at
// (100, 50) is column 12, row 6.
void HookPicture::mark(const QPoint& at, bool toggle) {
  int c = at.x() / 8, r = at.y() / 8;
  if (c < 0 || c >= kHookColumns || r < 0 || r >= kHookRows) return;
  // A reference into the hooker's own selection, so the assignments below change what the next
  // snap or saved selection uses.
  bool& flag = HookSelected(*hooker_, c, r);
  if (toggle) {
    flag = !flag;
    drag_state_ = flag;
  } else if (flag == drag_state_) {
    // Many move events fall within one tile; leaving here spares a screen read and a full render
    // for each of them.
    return;
  } else {
    flag = drag_state_;
  }
  redraw();
}

void HookPicture::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  mark(event->position().toPoint(), true);
}

void HookPicture::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) mark(event->position().toPoint(), false);
}

// ---- The window ---------------------------------------------------------------------

TextHookerWindow* TextHookerWindow::Open(QWidget* parent) {
  // The pointer clears itself when the window is destroyed, so an open window is reused and a
  // closed one is built anew.
  if (!current_window) current_window = new TextHookerWindow(parent);
  TextHookerWindow* w = current_window;
  // The options start the same way at every opening.
  const bool defaults[4] = {true, true, true, false};
  // Going through the check boxes, not the hooker's fields, lets the toggled handlers carry the
  // values over. Qt emits toggled only when the state really changes.
  for (int i = 0; i < 4; i++) w->options_[i]->setChecked(defaults[i]);
  w->show();
  w->raise();
  w->activateWindow();
  w->picture_->redraw();
  return w;
}

TextHookerWindow::TextHookerWindow(QWidget* parent) : QDialog(parent, Qt::Window) {
  setObjectName("TEXTHOOKER");
  setWindowTitle("Text Hooker");
  setAttribute(Qt::WA_DeleteOnClose);
  // Restores the mark tiles that closeEvent kept from the previous window; the rest of the hooker
  // starts fresh.
  hooker_.dakuten_tile = kept_marks[0];
  hooker_.handakuten_tile = kept_marks[1];
  // The picture keeps this pointer, so hooker_ may be assigned to but must not be replaced by
  // another object.
  picture_ = new HookPicture(&hooker_, this);

  auto* grid = new QGridLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(picture_);
  auto* opts = new QHBoxLayout;
  const char* const names[4] = {"Selection Window", "Word Substitution", "Above", "Right"};
  for (int i = 0; i < 4; i++) {
    options_[i] = new QCheckBox(names[i]);
    opts->addWidget(options_[i]);
  }
  // This option only hides the picture; the tiles marked in it stay selected. The other three set
  // flags in the hooker.
  connect(options_[0], &QCheckBox::toggled, this, [this](bool on) { picture_->setVisible(on); });
  connect(options_[1], &QCheckBox::toggled, this, [this](bool on) { hooker_.word_substitution = on; });
  connect(options_[2], &QCheckBox::toggled, this, [this](bool on) { hooker_.above = on; });
  connect(options_[3], &QCheckBox::toggled, this, [this](bool on) { hooker_.right = on; });
  left->addLayout(opts);

  auto* numbers = new QHBoxLayout;
  numbers->addWidget(new QLabel("Scanline:"));
  scanline_ = new QSpinBox;
  scanline_->setRange(0, 239);
  numbers->addWidget(scanline_);
  numbers->addWidget(new QLabel("Update every x frames:"));
  every_ = new QSpinBox;
  every_->setRange(1, 60);
  numbers->addWidget(every_);
  left->addLayout(numbers);

  auto* buttons = new QGridLayout;
  auto button = [this, buttons](const char* text, int row, int column, auto slot) {
    auto* b = new QPushButton(text);
    connect(b, &QPushButton::clicked, this, slot);
    buttons->addWidget(b, row, column);
    return b;
  };
  button("Load Table", 0, 0, [this] {
    QString path = QFileDialog::getOpenFileName(this, "Load Table File...", QString(), "Table Files (*.THT *.tht)");
    if (!path.isEmpty()) loadTable(path);
  });
  button("Save Table", 0, 1, [this] {
    QString path = QFileDialog::getSaveFileName(this, "Save Table File...", QString(), "Table Files (*.THT *.tht)");
    if (path.isEmpty()) return;
    // "game" becomes "game.tht", while "GAME.THT" is left as typed.
    if (!path.endsWith(".tht", Qt::CaseInsensitive)) path += ".tht";
    saveTable(path);
  });
  button("Clear Selection", 0, 2, [this] {
    memset(hooker_.selection, 0, sizeof hooker_.selection);
    picture_->redraw();
  });
  button("Snap", 1, 0, [this] { snap(); });
  button("Clear Buffer", 1, 1, [this] {
    hooker_.hooked_text.clear();
    showHooked();
  });
  button("Trim", 1, 2, [this] {
    // Takes in the user's edits before trimming: "A\nB" in the box becomes "A\r\nB" in the buffer.
    // Without this step showHooked would overwrite the edits with the older buffer.
    hooker_.hooked_text = ToSjis(hooked_->toPlainText().replace("\n", "\r\n"));
    TextHookerTrim(&hooker_.hooked_text);
    showHooked();
  });
  left->addLayout(buttons);

  auto* sel = new QGroupBox("Selections");
  auto* sel_layout = new QGridLayout(sel);
  sel_layout->addWidget(new QLabel("New Selection Name:"), 0, 0);
  selection_name_ = new QLineEdit;
  sel_layout->addWidget(selection_name_, 0, 1);
  auto* save_sel = new QPushButton("Save Selection");
  connect(save_sel, &QPushButton::clicked, this, [this] { saveSelection(selection_name_->text()); });
  sel_layout->addWidget(save_sel, 1, 0);
  auto* load_sel = new QPushButton("Load Selection");
  connect(load_sel, &QPushButton::clicked, this, [this] { loadSelection(selections_->currentRow()); });
  sel_layout->addWidget(load_sel, 1, 1);
  selections_ = new QListWidget;
  selections_->setMaximumHeight(80);
  sel_layout->addWidget(selections_, 2, 0, 1, 2);
  left->addWidget(sel);

  auto* words = new QGroupBox("Word Substitution");
  auto* words_layout = new QGridLayout(words);
  words_layout->addWidget(new QLabel("Japanese:"), 0, 0);
  japanese_ = new QLineEdit;
  // Counts characters, not bytes; addDefinition applies the byte limit after encoding.
  japanese_->setMaxLength(39);
  words_layout->addWidget(japanese_, 0, 1);
  words_layout->addWidget(new QLabel("English:"), 1, 0);
  english_ = new QLineEdit;
  english_->setMaxLength(39);
  words_layout->addWidget(english_, 1, 1);
  auto* add = new QPushButton("Add Definition");
  connect(add, &QPushButton::clicked, this, [this] { addDefinition(japanese_->text(), english_->text()); });
  words_layout->addWidget(add, 2, 1);
  left->addWidget(words);
  left->addStretch(1);
  grid->addLayout(left, 0, 0, 2, 1);

  auto* hooked_box = new QGroupBox("Hooked Text");
  auto* hl = new QVBoxLayout(hooked_box);
  hooked_ = new QPlainTextEdit;
  hooked_->setFont(HostFixedFont());
  hl->addWidget(hooked_);
  grid->addWidget(hooked_box, 0, 1);
  auto* translated_box = new QGroupBox("Translated Text");
  auto* tl = new QVBoxLayout(translated_box);
  translate_button_ = new QPushButton("Translate");
  translate_button_->setToolTip("Sends the hooked text to the translation service set in the configuration "
                                "(TextHookerServiceUrl)");
  connect(translate_button_, &QPushButton::clicked, this, [this] { translate(); });
  tl->addWidget(translate_button_);
  translated_ = new QPlainTextEdit;
  translated_->setReadOnly(true);
  translated_->setFont(HostFixedFont());
  tl->addWidget(translated_);
  grid->addWidget(translated_box, 1, 1);
  grid->setColumnStretch(1, 1);

  showHooked();
  resize(760, 640);
  if (remembered_position.x() >= 0) move(remembered_position);
  else if (host_app && host_app->window) host_app->window->placeToolWindow(this);
}

QString TextHookerWindow::hookedText() const { return hooked_->toPlainText(); }
QString TextHookerWindow::translatedText() const { return translated_->toPlainText(); }

// Replaces the whole box with the buffer, so edits not yet copied into hooker_.hooked_text are
// lost. Callers that want to keep them copy the box first. The cursor goes to the end to bring the
// latest text into view.
void TextHookerWindow::showHooked() {
  hooked_->setPlainText(FromSjis(hooker_.hooked_text).replace("\r\n", "\n"));
  hooked_->moveCursor(QTextCursor::End);
}

void TextHookerWindow::box(const char* title, const QString& text) {
  // In quiet mode the text is printed without its title and no modal dialog opens, so the caller
  // goes on without waiting for a click.
  if (host_app && host_app->quiet_errors) {
    HostPrintError(text.toLocal8Bit().constData());
    return;
  }
  QMessageBox::information(this, title, text);
}

void TextHookerWindow::loadTable(const QString& path) {
  // The box may hold the user's own edits: they are kept.
  hooker_.hooked_text = ToSjis(hooked_->toPlainText().replace("\n", "\r\n"));
  TextHookerLoadTable(&hooker_, path.toLocal8Bit().constData());
  // Rebuilt in the order of hooker_.selections, because loadSelection uses the list row as an
  // index into that vector.
  selections_->clear();
  for (const auto& s : hooker_.selections) selections_->addItem(QString::fromLocal8Bit(s.first.c_str()));
  showHooked();
}

void TextHookerWindow::saveTable(const QString& path) {
  if (TextHookerSaveTable(hooker_, path.toLocal8Bit().constData()))
    box("HOORAY!", "File successfully saved!");
  else
    box("OH NO!", QString(kHookSaveFailed) + "\r\n(" + path + ")");
}

void TextHookerWindow::snap() {
  // The box is copied back before the snap so that the hooker works on the text as the user left
  // it, hand edits included.
  hooker_.hooked_text = ToSjis(hooked_->toPlainText().replace("\n", "\r\n"));
  picture_->redraw();
  HookScreen screen;
  TextHookerReadScreen(&screen);
  TextHookerSnap(&hooker_, screen);
  showHooked();
}

void TextHookerWindow::saveSelection(const QString& name) {
  if (name.isEmpty()) {
    box("OH NO!", "Enter a name for the selection first.");
    return;
  }
  // The vector and the list grow together, which keeps row N matched to entry N. Names are not
  // compared, so saving the same name twice gives two entries.
  hooker_.selections.push_back({name.toLocal8Bit().toStdString(), TextHookerSelectionCode(hooker_)});
  selections_->addItem(name);
}

void TextHookerWindow::loadSelection(int index) {
  // With no row chosen, currentRow() is -1 and ends here.
  if (index < 0 || index >= int(hooker_.selections.size())) {
    box("OH NO!", "Choose a selection first");
    return;
  }
  TextHookerLoadSelectionCode(&hooker_, hooker_.selections[size_t(index)].second);
  picture_->redraw();
}

void TextHookerWindow::addDefinition(const QString& japanese, const QString& english) {
  if (japanese.isEmpty() || english.isEmpty()) {
    box("OH NO!", "Please enter both a Japanese phrase and an English phrase.");
    return;
  }
  // The cut counts encoded bytes: 20 kanji take 40 bytes in Shift-JIS. The Japanese side is stored
  // as Shift-JIS, the English side in the local 8-bit encoding. A refusal by TextHookerAddWord
  // shows the same message as an empty field.
  if (!TextHookerAddWord(&hooker_, ToSjis(japanese).substr(0, kHookPhraseMax),
                         english.toLocal8Bit().toStdString().substr(0, kHookPhraseMax)))
    box("OH NO!", "Please enter both a Japanese phrase and an English phrase.");
}

// The request runs on a thread of its own so that the emulation goes on; its
// answer comes back to this window (if it is still open).
void TextHookerWindow::translate() {
  // One request at a time. The flag is read and written only on the GUI thread, so it needs no
  // lock, and it also covers calls that do not come from the disabled button.
  if (translating_) return;
  translating_ = true;
  translate_button_->setEnabled(false);
  translated_->setPlainText("Translating...");
  // The address and the text are copied here, on the GUI thread, because the worker must not touch
  // widgets or the hooker. The text comes straight from the box and leaves the buffer unchanged.
  std::string url = host_settings.text_hooker_url;
  std::string text = ToSjis(hooked_->toPlainText().replace("\n", "\r\n"));
  QPointer<TextHookerWindow> self(this);
  std::thread([self, url, text] {
    std::string result;
    TextHookerTranslate(url, text, 15000, &result);
    // The answer is read as UTF-8, although the request text was Shift-JIS.
    QString shown = QString::fromUtf8(result.c_str()).replace("\r\n", "\n");
    // Using qApp as the context queues this on the GUI thread, where widgets may be used. Windows
    // are destroyed on that thread too, so self cannot vanish between the test and its use; if the
    // window has gone, the answer is dropped.
    QMetaObject::invokeMethod(qApp, [self, shown] {
      if (!self) return;
      self->translated_->setPlainText(shown);
      self->translate_button_->setEnabled(true);
      self->translating_ = false;
    });
  }).detach();
}

void TextHookerWindow::closeEvent(QCloseEvent* event) {
  remembered_position = pos();
  // Closing forgets the table, the selections and the phrases; the mark
  // tiles stay as they were.
  kept_marks[0] = hooker_.dakuten_tile;
  // Both marks must be saved before the next line resets the hooker. That reset assigns in place,
  // so the picture's pointer stays valid until the window is deleted.
  kept_marks[1] = hooker_.handakuten_tile;
  hooker_ = TextHooker();
  event->accept();
}
