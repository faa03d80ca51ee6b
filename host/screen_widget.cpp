#include "host/screen_widget.h"
#include <QPainter>
#include "host/host_app.h"

ScreenWidget::ScreenWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  image_ = QImage(256, 240, QImage::Format_RGB32);
  image_.fill(Qt::black);
}

void ScreenWidget::present(const uint8_t* frame) {
  if (!frame) return;
  HostRefreshLookup();
  int w = 0, h = 0;
  PictureConvert(frame, geometry_, host_app->lut, &pixels_, &w, &h);
  image_ = QImage(reinterpret_cast<const uchar*>(pixels_.data()), w, h, w * 4, QImage::Format_RGB32).copy();
  update();
}

void ScreenWidget::setFullScreenMode(const ModeCheck* mode) {
  full_screen_ = mode != nullptr;
  if (mode) mode_ = *mode;
  update();
}

QRect ScreenWidget::targetRect() const {
  const HostSettings& s = host_settings;
  if (!full_screen_) {
    Rect r = PictureTargetRect(width(), height(), geometry_, (s.eoptions & EoForceAspect) != 0,
                               (s.eoptions & EoForceIntegral) != 0, s.aspect_w, s.aspect_h);
    return QRect(r.x, r.y, r.w, r.h);
  }
  // The mode's screen, fitted into the real one keeping its shape.
  const DisplayMode& m = mode_.mode;
  double fit = std::min(double(width()) / m.width, double(height()) / m.height);
  double ox = (width() - m.width * fit) / 2, oy = (height() - m.height * fit) / 2;
  int W = geometry_.Width(), L = geometry_.Lines();
  double x, y, w, h;
  if (m.flags & ModeFlagStretch) {
    x = 0, y = 0, w = m.width, h = m.height;
  } else if (m.flags & ModeFlagScale) {
    w = W * m.x_factor, h = L * m.y_factor;
    x = (m.width - w) / 2, y = (m.height - h) / 2;
  } else {
    w = W, h = L;
    x = (m.width - W) / 2, y = (m.height - L) / 2;
  }
  return QRect(int(ox + x * fit), int(oy + y * fit), int(w * fit), int(h * fit));
}

void ScreenWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.drawImage(targetRect(), image_);
}
