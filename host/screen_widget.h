#pragma once
// The picture: each frame converted through the colour table (and the
// special scaler) into a 32-bit image, drawn into the window's client area
// or laid out as the chosen full-screen mode.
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
  // The converted picture of the last frame.
  const QImage& image() const { return image_; }
  // Where the picture lands inside this widget.
  QRect targetRect() const;
  void setGeometryRules(const PictureGeometry& g) { geometry_ = g; }
  const PictureGeometry& geometryRules() const { return geometry_; }
  // Full screen: the mode whose layout is shown (null: the window rules).
  void setFullScreenMode(const ModeCheck* mode);
  QSize sizeHint() const override { return QSize(512, 448); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PictureGeometry geometry_;
  std::vector<uint32_t> pixels_;
  QImage image_;
  bool full_screen_ = false;
  ModeCheck mode_;
};
