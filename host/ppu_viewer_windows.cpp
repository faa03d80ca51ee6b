// The PPU viewer and the name-table viewer windows over tools/ppu_viewer.
#include <QCheckBox>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTreeWidget>
#include <algorithm>
#include "core/emu.h"
#include "host/debug_windows.h"
#include "host/fixed_font.h"
#include "host/memory_tools_windows.h"
#include "host/settings.h"
#include "host/tool_windows.h"
#include "tools/ppu_viewer.h"

using memtools::S;

namespace {

// ---- PPU viewer ---------------------------------------------------------------

class PpuViewerWindow : public QWidget {
 public:
  // Everything is placed by fixed pixel positions, and the paint and mouse handlers repeat the
  // same numbers. Moving a picture or label here means changing those handlers too.
  PpuViewerWindow() : QWidget(nullptr, Qt::Window) {
    setWindowTitle("PPU Viewer");
    setObjectName("PpuViewer");
    // Without tracking, Qt sends move events only while a button is held, and the tile and palette
    // captions would not follow the pointer.
    setMouseTracking(true);
    setFixedSize(960, 470);
    line_ = new QLineEdit(QString::number(ppu_viewer.scanline), this);
    line_->setGeometry(140, 400, 40, 22);
    line_->setMaxLength(3);
    auto* label = new QLabel("Display on scanline:", this);
    label->setGeometry(10, 400, 130, 22);
    // The textEdited signal fires for typing only, so the setText in changeEvent doesn't set the
    // scan line again.
    connect(line_, &QLineEdit::textEdited, this, [](const QString& t) { PpuViewerSetScanline(S(t)); });
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(0, 25);
    // The value is set before the signal is connected, so opening the window doesn't write to
    // refresh_delay.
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
    // The sprite list: the sheet of all 64 (twice the size) and a line each.
    auto* sprites = new QLabel("Sprites", this);
    sprites->setGeometry(545, 0, 200, 15);
    list_ = new QTreeWidget(this);
    list_->setObjectName("SpriteList");
    list_->setGeometry(545, 150, 405, 310);
    list_->setHeaderLabels({"#", "X", "Y", "Tile", "Palette", "Flip", "Priority", "Shown"});
    list_->setRootIsDecorated(false);
    list_->setIconSize(QSize(16, 32));
    list_->setFont(HostFixedFont());
    // The rows are made once and stay in sprite order; fillSprites relies on row i being sprite i.
    for (int i = 0; i < kSprites; i++) list_->addTopLevelItem(new QTreeWidgetItem(list_));
    // Columns as wide as their titles and their widest texts (the first
    // row holds those until the first picture), the list as wide as them.
    const char* const widest[8] = {"63", "$FF", "$FF", "$FF", "3", "HV", "behind", "on line"};
    QTreeWidgetItem* first = list_->topLevelItem(0);
    // Only the size of this pixmap matters: it makes the first column wide enough for the real
    // icons.
    first->setIcon(0, QIcon(QPixmap(16, 32)));
    for (int c = 0; c < 8; c++) first->setText(c, widest[c]);
    int total = 0;
    for (int c = 0; c < 8; c++) {
      list_->resizeColumnToContents(c);
      list_->setColumnWidth(c, list_->columnWidth(c) + 4);
      total += list_->columnWidth(c);
    }
    // The sample texts have done their job once the columns are measured. The widths stay, because
    // nothing fits the columns to their contents again.
    for (int c = 0; c < 8; c++) first->setText(c, QString());
    first->setIcon(0, QIcon());
    // The scroll bar and the frame on both sides are added so that all the columns fit without
    // scrolling sideways.
    int list_width =
        std::max(405, total + list_->verticalScrollBar()->sizeHint().width() + 2 * list_->frameWidth());
    list_->setGeometry(545, 150, list_width, 310);
    // Replaces the size set at the top once the list width is known. The list starts at 545 and
    // keeps a margin of 10: a width of 405 gives 960, and 430 gives 985.
    setFixedSize(std::max(960, 545 + list_width + 10), 470);
  }
  QTreeWidget* spriteList() const { return list_; }
  QLineEdit* lineEdit() const { return line_; }
  // The list follows the sprite memory of the last picture.
  void fillSprites() {
    // Paint events can come more often than new pictures, so the work is skipped until the picture
    // count changes.
    if (shown_pictures_ == ppu_viewer.pictures) return;
    shown_pictures_ = ppu_viewer.pictures;
    QImage sheet = memtools::Picture(ppu_viewer.sprites, kSpriteSheetW, kSpriteSheetH);
    for (int i = 0; i < kSprites; i++) {
      SpriteEntry e = PpuViewerSprite(i);
      QTreeWidgetItem* item = list_->topLevelItem(i);
      const QString texts[8] = {
          QString::asprintf("%02d", i), QString::asprintf("$%02X", e.x), QString::asprintf("$%02X", e.y),
          QString::asprintf("$%02X", e.tile), QString::number(e.palette),
          QString("%1%2").arg(e.flip_h ? 'H' : '-').arg(e.flip_v ? 'V' : '-'), e.behind ? "behind" : "front",
          e.hidden ? "hidden" : e.on_line ? "on line" : ""};
      // Only cells whose text differs are set, which spares the list needless repaints.
      for (int c = 0; c < 8; c++)
        if (item->text(c) != texts[c]) item->setText(c, texts[c]);
      // The sheet holds 16 sprites in a row, so sprite 37 is in column 5 of row 2, counting from
      // 0.
      QImage cell = sheet.copy((i % 16) * kSpriteCellW, (i / 16) * kSpriteCellH, kSpriteCellW, kSpriteCellH);
      // The comparison is by pixels. The stored images start out null, so the first pass sets each
      // icon.
      if (cell != icons_[i]) {
        icons_[i] = cell;
        item->setIcon(0, QIcon(QPixmap::fromImage(cell.scaled(16, 32))));
      }
    }
  }

 protected:
  // The refresh comes before the drawing, so the pictures and the sprite list show the same state.
  // Nothing is drawn without a game or while the viewer is closed.
  void paintEvent(QPaintEvent* e) override {
    if (!game_info || !ppu_viewer.open) return;
    // The refresh period counts frames: the whole-window repaint of the
    // per-frame tool refresh, not the small ones under a changed label.
    if (e->rect() == rect()) PpuViewerRefresh();
    QPainter p(this);
    p.drawImage(QRect(10, 15, 256, 256), memtools::Picture(ppu_viewer.tables[0], kPatternSide, kPatternSide));
    p.drawImage(QRect(267, 15, 256, 256), memtools::Picture(ppu_viewer.tables[1], kPatternSide, kPatternSide));
    // The strip is drawn as 2 rows of 16 colours, each 32 pixels square; mouseMoveEvent divides by
    // the same 32.
    p.drawImage(QRect(10, 327, 512, 64), memtools::Picture(ppu_viewer.strip, kStripWidth, kStripHeight));
    p.drawImage(QRect(545, 15, 2 * kSpriteSheetW, 2 * kSpriteSheetH),
                memtools::Picture(ppu_viewer.sprites, kSpriteSheetW, kSpriteSheetH));
    fillSprites();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    int x = e->pos().x(), y = e->pos().y();
    // The captions are reset first, so they lose their numbers as soon as the pointer leaves a
    // picture.
    tile_[0]->setText("Tile:");
    tile_[1]->setText("Tile:");
    caption_->setText("Palettes");
    if (y >= 15 && y <= 270 && ((x >= 10 && x <= 265) || (x >= 267 && x <= 522))) {
      int table = x >= 267;
      int left = table ? 267 : 10;
      // Each tile is 16 pixels square on screen, and the row and column make the two hex digits.
      // At 300, 100 the pointer is in the right table, row 85 / 16 = 5 and column 33 / 16 = 2,
      // which shows as $52.
      tile_[table]->setText(QString::asprintf("Tile: $%X%X", (y - 15) / 16, (x - left) / 16));
    } else if (x >= 10 && x <= 521 && y >= 327 && y <= 390) {
      // At 100, 360 the row is 33 / 32 = 1 and the column 90 / 32 = 2, so entry 18 of the palette
      // cache is shown.
      caption_->setText(QString::asprintf("Palette: $%02X", ppu_viewer.palette_cache[((y - 327) / 32) * 16 + (x - 10) / 32]));
    } else if (x >= 545 && x < 545 + 2 * kSpriteSheetW && y >= 15 && y < 15 + 2 * kSpriteSheetH) {
      // Over the sprite sheet: that sprite's line in the list.
      QTreeWidgetItem* item = list_->topLevelItem(((y - 15) / 32) * 16 + (x - 545) / 16);
      list_->setCurrentItem(item);
      list_->scrollToItem(item);
    }
  }
  // Qt sends the second of two quick presses as a double click, so without this, fast right clicks
  // would skip every other palette step.
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  // A right click steps the palette of the pattern table under the pointer; column 266 is the gap
  // between the two and belongs to neither.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::RightButton) return;
    int x = e->pos().x(), y = e->pos().y();
    if (y < 15 || y > 270) return;
    if (x >= 10 && x <= 265) PpuViewerNextPalette(0);
    else if (x >= 267 && x <= 522) PpuViewerNextPalette(1);
    // This asks for a repaint of the whole window, which paintEvent takes as a refresh, so the
    // pictures can follow the new palette.
    update();
  }
  // The viewer is closed before the base class handles the event. The window isn't deleted here,
  // so PpuViewerWindowOpen can find it again through ppu_window.
  void closeEvent(QCloseEvent* e) override {
    PpuViewerClose();
    QWidget::closeEvent(e);
  }
  void moveEvent(QMoveEvent* e) override {
    ToolStoreWindowAt(this, PosPpuView);
    QWidget::moveEvent(e);
  }
  void changeEvent(QEvent* e) override {
    // The scan line as it was read, when the window is activated.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
      line_->setText(QString::number(ppu_viewer.scanline));
    QWidget::changeEvent(e);
  }

 private:
  QLineEdit* line_;
  QLabel* tile_[2];
  QLabel* caption_;
  QTreeWidget* list_;
  // The cell images last turned into icons, at sheet size, kept only to tell whether a sprite's
  // picture has changed.
  QImage icons_[kSprites];
  // Starts at a value the picture count is not expected to have, so that the first fillSprites
  // call does its work.
  uint32_t shown_pictures_ = ~0u;
};

// A QPointer becomes null when its window is destroyed, so the open function then makes a new one
// instead of using a dead pointer.
QPointer<PpuViewerWindow> ppu_window;

// ---- Name-table viewer --------------------------------------------------------

class NtViewerWindow : public QWidget {
 public:
  // As in the PPU viewer, the positions here are repeated in the paint and mouse handlers and must
  // change together with them.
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
    // Typing alone triggers this; the setText in changeEvent doesn't.
    connect(line_, &QLineEdit::textEdited, this, [](const QString& t) { NtViewerSetScanline(S(t)); });
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(0, 25);
    slider->setValue(nt_viewer.refresh_delay);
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
    // The order is fixed: a name's index is the number passed to NtSetArrangement, and paintEvent
    // uses nt_viewer.arrangement as an index into the buttons.
    const char* names[7] = {"Horizontal", "Vertical", "Four Screen", "Single Screen (Table 0)",
                            "Single Screen (Table 1)", "Single Screen (Table 2)", "Single Screen (Table 3)"};
    auto* group = new QLabel("Current Mirroring", this);
    group->setGeometry(530, 15, 180, 20);
    for (int i = 0; i < 7; i++) {
      // Radio buttons with the same parent exclude each other, so checking one clears the rest
      // without further code.
      mirror_[i] = new QRadioButton(names[i], this);
      mirror_[i]->setGeometry(530, 40 + 24 * i, 185, 22);
      // The clicked signal comes from the user only, so when paintEvent checks a button to show
      // the current arrangement, that doesn't set the arrangement again.
      connect(mirror_[i], &QRadioButton::clicked, this, [i] {
        if (game_info) NtSetArrangement(i);
      });
    }
    pointer_ = new QLabel(this);
    pointer_->setGeometry(530, 230, 185, 60);
    pointer_->setFont(HostFixedFont());
  }

 protected:
  // A repaint of the full window refreshes the viewer first, so the buttons, pictures and scroll
  // lines below all come from the same state. Smaller repaints, such as under a changed label,
  // only redraw.
  void paintEvent(QPaintEvent* e) override {
    if (!game_info || !nt_viewer.open) return;
    if (e->rect() == rect()) NtViewerRefresh(false);
    // A negative arrangement matches no button and leaves the selection as it is. The isChecked
    // test avoids touching the buttons at each paint.
    if (nt_viewer.arrangement >= 0 && !mirror_[nt_viewer.arrangement]->isChecked())
      mirror_[nt_viewer.arrangement]->setChecked(true);
    QPainter p(this);
    // The four tables touch each other: 10 + 256 = 266 across and 15 + 240 = 255 down.
    const int at[4][2] = {{10, 15}, {266, 15}, {10, 255}, {266, 255}};
    for (int s = 0; s < 4; s++)
      p.drawImage(at[s][0], at[s][1], memtools::Picture(nt_viewer.pictures[s], kNtWidth, kNtHeight));
    if (nt_viewer.show_scroll_lines) {
      // White combined by exclusive or inverts the pixels below, so the lines show on dark and
      // light pictures alike.
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      p.setPen(QPen(Qt::white, 2));
      p.drawLine(10 + nt_viewer.scroll_x, 15, 10 + nt_viewer.scroll_x, 495);
      p.drawLine(10, 15 + nt_viewer.scroll_y, 522, 15 + nt_viewer.scroll_y);
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    int x = e->pos().x(), y = e->pos().y();
    // Outside the pictures the last text stays, unlike the captions of the PPU viewer.
    if (!game_info || x < 11 || x > 521 || y < 16 || y > 494) return;
    // Turns the position into 8-pixel tiles across all four tables, 0 to 63 by 0 to 59. At 300,
    // 300 that is column 290 / 8 = 36 and row 285 / 8 = 35.
    pointer_->setText(memtools::Q(NtPointerText((x - 10) / 8, (y - 15) / 8)));
  }
  void closeEvent(QCloseEvent* e) override {
    NtViewerClose();
    QWidget::closeEvent(e);
  }
  void moveEvent(QMoveEvent* e) override {
    ToolStoreWindowAt(this, PosNameTable);
    QWidget::moveEvent(e);
  }
  void changeEvent(QEvent* e) override {
    // Refreshes the field when activation is gained, not when it is lost.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
      line_->setText(QString::number(nt_viewer.scanline));
    QWidget::changeEvent(e);
  }

 private:
  QLineEdit* line_;
  QRadioButton* mirror_[7];
  QLabel* pointer_;
};

QPointer<NtViewerWindow> nt_window;

}  // namespace

// The viewer must open before the window is made, because the constructor reads its settings. On
// failure the reason is printed, null is returned and no window is made.
QWidget* PpuViewerWindowOpen() {
  std::string error;
  if (!PpuViewerOpen(&error)) {
    EmuPrintError("%s", error.c_str());
    return nullptr;
  }
  // Noted before the window is made, since afterwards the pointer no longer tells a new window
  // from an old one, and ShowTool is told which it is.
  bool created = !ppu_window;
  if (created) ppu_window = new PpuViewerWindow;
  memtools::ShowTool(ppu_window, created, ToolWindowAt(ToolWindow::PpuViewer).position);
  return ppu_window;
}

// Null until the window is first opened, and again after it is destroyed.
QWidget* PpuViewerWindowGet() { return ppu_window; }

// Follows the same order as PpuViewerWindowOpen: viewer first, then the window, which is reused if
// it still exists.
QWidget* NtViewerWindowOpen() {
  std::string error;
  if (!NtViewerOpen(&error)) {
    EmuPrintError("%s", error.c_str());
    return nullptr;
  }
  bool created = !nt_window;
  if (created) nt_window = new NtViewerWindow;
  memtools::ShowTool(nt_window, created, ToolWindowAt(ToolWindow::NameTableViewer).position);
  return nt_window;
}

QWidget* NtViewerWindowGet() { return nt_window; }
