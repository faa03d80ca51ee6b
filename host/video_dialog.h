#pragma once
// "Video Configuration": rendered lines, the custom full-screen mode, the
// pixel aspect and the window size multipliers.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

class VideoDialog : public QDialog {
  Q_OBJECT
 public:
  explicit VideoDialog(QWidget* parent);
  // Stores the values into the settings and applies them.
  void apply();
  QSpinBox* lines[4];   // NTSC first, NTSC last, PAL first, PAL last

 private:
  QSpinBox* width_;
  QSpinBox* height_;
  QComboBox* bits_;
  QCheckBox* scale_;
  QCheckBox* stretch_;
  QSpinBox* x_factor_;
  QSpinBox* y_factor_;
  QComboBox* special_;
  QDoubleSpinBox* aspect_w_;
  QDoubleSpinBox* aspect_h_;
  QDoubleSpinBox* size_x_;
  QDoubleSpinBox* size_y_;
};
