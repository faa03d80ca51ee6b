#pragma once
// The picture: XBuf drawn as an 8-bit indexed image coloured by ColorPalette.
#include <QImage>
#include <QWidget>

class ScreenWidget : public QWidget {
  Q_OBJECT
 public:
  explicit ScreenWidget(QWidget* parent = nullptr);
  // Copies the frame (256 x 240 palette indices) and schedules a repaint.
  void present(const uint8_t* frame);
  const QImage& image() const { return image_; }
  QSize sizeHint() const override { return QSize(512, 480); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};
