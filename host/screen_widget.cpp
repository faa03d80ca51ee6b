#include "host/screen_widget.h"
#include <QPainter>
#include <cstring>
#include "core/ppu/palette.h"

ScreenWidget::ScreenWidget(QWidget* parent)
    : QWidget(parent), image_(256, 240, QImage::Format_Indexed8) {
  image_.setColorCount(256);
  image_.fill(0);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

void ScreenWidget::present(const uint8_t* frame) {
  for (int i = 0; i < 256; i++) {
    const PaletteEntry& e = ColorPalette[i];
    image_.setColor(i, qRgb(e.r, e.g, e.b));
  }
  if (frame)
    for (int y = 0; y < 240; y++) memcpy(image_.scanLine(y), frame + y * 256, 256);
  update();
}

void ScreenWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  // Largest integer scale that fits, centred; the user's geometry rules
  // (aspect correction, clipped columns) refine this.
  int scale = std::max(1, std::min(width() / 256, height() / 240));
  QRect target((width() - 256 * scale) / 2, (height() - 240 * scale) / 2, 256 * scale, 240 * scale);
  painter.drawImage(target, image_);
}
