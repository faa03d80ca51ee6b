/*
 * Turns frames into an image and shows it through a child surface. present converts a frame into
 * pixels_, copies that into image_ and asks the surface for a repaint; the surface then calls back
 * paintPicture, which draws image_ into targetRect. setSurface picks an OpenGL or a raster child.
 * Both let the mouse through, so the events arrive at the parent and aimDevices maps them back
 * through the same targetRect.
 */
#include "host/screen_widget.h"
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <cstring>
#include <string>
#include "core/emu.h"
#include "core/ppu/video.h"
#ifdef ZORVEN_HOST_GL
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#endif
#include "host/device_input.h"
#include "host/host_app.h"

namespace {

class RasterSurface : public QWidget {
 public:
  explicit RasterSurface(ScreenWidget* owner) : QWidget(owner), owner_(owner) {
    // paintPicture blackens the whole area first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    owner_->paintPicture(painter, rect());
  }

 private:
  ScreenWidget* owner_;
};

#ifdef ZORVEN_HOST_GL
class GlSurface : public QOpenGLWidget {
 public:
  GlSurface(ScreenWidget* owner, int swap_interval) : QOpenGLWidget(owner), owner_(owner) {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(swap_interval);
    // The format has to be set before the widget creates its context, so a new swap interval needs
    // a new GlSurface.
    setFormat(format);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintGL() override {
    QPainter painter(this);
    owner_->paintPicture(painter, rect());
  }

 private:
  ScreenWidget* owner_;
};

#endif

}  // namespace

namespace {
std::string gl_renderer;
}  // namespace

bool ScreenOpenGlAvailable() {
#ifndef ZORVEN_HOST_GL
  return false;
#else
  // -1 means not probed yet. The answer, good or bad, is kept for the rest of the run.
  static int available = -1;
  if (available < 0) {
    available = 0;
    if (QGuiApplication::platformName() != "offscreen" && QGuiApplication::platformName() != "minimal") {
      QOpenGLContext context;
      QOffscreenSurface surface;
      surface.create();
      // The order matters: makeCurrent needs a created context and a valid surface, and
      // glGetString below needs the context current.
      available = context.create() && surface.isValid() && context.makeCurrent(&surface);
      if (available) {
        const GLubyte* name = context.functions()->glGetString(GL_RENDERER);
        gl_renderer = name ? reinterpret_cast<const char*>(name) : "";
        context.doneCurrent();
      }
    }
  }
  return available == 1;
#endif
}

const char* ScreenOpenGlRenderer() {
  // Called for its side effect: the first probe fills gl_renderer.
  ScreenOpenGlAvailable();
  return gl_renderer.c_str();
}

bool ScreenOpenGlSoftware() {
  return ScreenOpenGlAvailable() && PictureRendererIsSoftware(gl_renderer.c_str());
}

ScreenWidget::ScreenWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, moves would arrive only while a button is held.
  setMouseTracking(true);
  image_ = QImage(256, 240, QImage::Format_RGB32);
  image_.fill(Qt::black);
  setSurface(0, false);
}

void ScreenWidget::setSurface(int sync, bool accelerated) {
  bool gl = accelerated && ScreenOpenGlAvailable();
  if (gl && ScreenOpenGlSoftware()) {
    // A processor-drawn OpenGL costs a core for the picture alone; the
    // raster path draws the same pixels for a fraction of that.
    static bool logged;
    if (!logged) {
      logged = true;
      EmuPrintf("OpenGL renderer \"%s\" draws in software; the picture is drawn without OpenGL.\n",
                ScreenOpenGlRenderer());
    }
    gl = false;
  }
  int interval = (sync == 1 || sync == 2) ? 1 : 0;
  // A surface that already fits is kept. The interval counts only for OpenGL, so a raster surface
  // survives a change of sync from 0 to 1.
  if (surface_ && gl == gl_ && (!gl || interval == swap_interval_)) return;
  delete surface_;
  gl_ = gl;
  swap_interval_ = gl ? interval : -1;
#ifdef ZORVEN_HOST_GL
  if (gl) surface_ = new GlSurface(this, interval);
  else
#endif
    surface_ = new RasterSurface(this);
  surface_->setGeometry(rect());
  surface_->show();
}

void ScreenWidget::resizeEvent(QResizeEvent*) {
  if (surface_) surface_->setGeometry(rect());
}

void ScreenWidget::present(const uint8_t* frame) {
  if (!frame) return;
  HostRefreshLookup();
  int w = 0, h = 0;
  // XEmphasis goes along only with XBuf itself, compared by address; another buffer is converted
  // without it.
  const uint8_t* emphasis = frame == XBuf ? XEmphasis : nullptr;
  PictureConvert(frame, geometry_, host_app->lut, &pixels_, &w, &h, emphasis, &host_app->emphasis_lut);
  // The image is reused while its size stays (a copy held elsewhere makes
  // bits() detach it first, so that copy keeps its picture).
  if (image_.width() != w || image_.height() != h) image_ = QImage(w, h, QImage::Format_RGB32);
  uchar* bits = image_.bits();
  const qsizetype line = image_.bytesPerLine();
  // Rows are copied one at a time because image_ sets its own stride, while pixels_ is packed at w
  // pixels a row.
  for (int y = 0; y < h; y++) memcpy(bits + line * y, pixels_.data() + size_t(y) * size_t(w), size_t(w) * 4);
  if (surface_) surface_->update();
}

void ScreenWidget::clear() {
  image_.fill(Qt::black);
  if (surface_) surface_->update();
}

void ScreenWidget::setFullScreenMode(const ModeCheck* mode) {
  full_screen_ = mode != nullptr;
  // The mode is copied, so the caller's object may go away; with null the old copy stays, but
  // targetRect does not read it.
  if (mode) mode_ = *mode;
  if (surface_) surface_->update();
}

QRect ScreenWidget::targetRect() const {
  const HostSettings& s = host_settings;
  if (!full_screen_) {
    Rect r = PictureTargetRect(width(), height(), geometry_, (s.eoptions & EoForceAspect) != 0,
                               (s.eoptions & EoForceIntegral) != 0, s.aspect_w, s.aspect_h);
    return QRect(r.x, r.y, r.w, r.h);
  }
  Rect r =
      PictureFullScreenRect(width(), height(), mode_.mode, geometry_, (s.eoptions & EoForceIntegral) != 0);
  return QRect(r.x, r.y, r.w, r.h);
}

void ScreenWidget::paintPicture(QPainter& painter, const QRect& area) {
  painter.fillRect(area, Qt::black);
  if (!game_info) {
    // Nothing to show: say how to get a game rather than leave a black window.
    painter.setPen(QColor(200, 200, 200));
    painter.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                     "No game is loaded.\nFile > Open... or drop a game here.");
    return;
  }
  painter.drawImage(targetRect(), image_);
}

// Widget position -> picture pixel through the drawn area and the shown
// columns and lines; the buttons as the devices read them.
void ScreenWidget::aimDevices(QMouseEvent* event) {
  const QRect r = targetRect();
  if (r.width() <= 0 || r.height() <= 0) return;
  const QPointF p = event->position();
  // In a target 512 wide showing 256 columns, 101 pixels from its left edge gives 50.5, cut to
  // column 50 past FirstColumn. Positions outside the target are still passed on, marked by
  // inside.
  const int x = geometry_.FirstColumn() + int((p.x() - r.x()) * geometry_.Width() / r.width());
  const int y = geometry_.first_line + int((p.y() - r.y()) * geometry_.Lines() / r.height());
  const bool inside = r.contains(p.toPoint());
  const Qt::MouseButtons b = event->buttons();
  // buttons() holds what is still pressed after the event, so a release reports the remaining
  // buttons.
  uint32_t buttons = (b & Qt::LeftButton ? 1u : 0u) | (b & Qt::RightButton ? 2u : 0u);
  HostSetMouse(x, y, inside, buttons);
  const bool cross = HostDevicesUseMouse();
  // This runs on every mouse move, so the cursor is set only on a change.
  if (cross != cross_cursor_) {
    cross_cursor_ = cross;
    setCursor(cross ? Qt::CrossCursor : Qt::ArrowCursor);
  }
}

void ScreenWidget::mouseMoveEvent(QMouseEvent* event) { aimDevices(event); }
void ScreenWidget::mousePressEvent(QMouseEvent* event) { aimDevices(event); }
void ScreenWidget::mouseReleaseEvent(QMouseEvent* event) { aimDevices(event); }
