#pragma once
// The picture: each frame converted through the colour table (and the
// special scaler) into a 32-bit image, drawn into the window's client area
// or laid out as the chosen full-screen mode. The drawing surface is an
// OpenGL widget when acceleration is allowed and OpenGL works in hardware
// (its swap interval gives vertical sync), else a plain raster widget.
#include <QImage>
#include <QWidget>
#include <vector>
#include "host/picture.h"

class ScreenWidget : public QWidget {
  Q_OBJECT
 public:
  explicit ScreenWidget(QWidget* parent = nullptr);
  // Converts the frame (256 x 240 palette indices) and schedules a repaint.
  void present(const uint8_t* frame);
  // No game: a black picture.
  void clear();
  // The converted picture of the last frame.
  const QImage& image() const { return image_; }
  // Where the picture lands inside this widget.
  QRect targetRect() const;
  void setGeometryRules(const PictureGeometry& g) { geometry_ = g; }
  const PictureGeometry& geometryRules() const { return geometry_; }
  // Full screen: the mode whose layout is shown (null: the window rules).
  void setFullScreenMode(const ModeCheck* mode);
  // Sync mode (0 none, 1 wait for VBlank, 2 lazy wait, 3 double buffering)
  // and whether hardware acceleration may be used.
  void setSurface(int sync, bool accelerated);
  bool accelerated() const { return gl_; }
  int swapInterval() const { return swap_interval_; }
  void paintPicture(class QPainter& painter, const QRect& area);
  QSize sizeHint() const override { return QSize(512, 448); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The mouse aims the devices that read it (Zapper, paddles, tablet).
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  PictureGeometry geometry_;
  std::vector<uint32_t> pixels_;
  QImage image_;
  bool full_screen_ = false;
  ModeCheck mode_;
  QWidget* surface_ = nullptr;
  bool gl_ = false;
  int swap_interval_ = -1;
  bool cross_cursor_ = false;
  void aimDevices(class QMouseEvent* event);
};

// True when an OpenGL context can be made on this display.
bool ScreenOpenGlAvailable();
// The renderer string of that context ("" without one), and whether it
// draws in software (then the picture is drawn without OpenGL).
const char* ScreenOpenGlRenderer();
bool ScreenOpenGlSoftware();
