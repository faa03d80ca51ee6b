/*
 * Shows the video settings in a form and, on OK, stores them and puts them into effect. The
 * constructor fills the controls from host_settings, with ranges that limit what can be entered;
 * apply() reads the same controls back, so the two must stay in step. Nothing is written to the
 * settings until apply() runs, so Cancel leaves them as they were.
 */
#include "host/video_dialog.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>
#include "host/host_app.h"
#include "host/main_window.h"
#include "host/picture.h"

namespace {

QSpinBox* Spin(int lo, int hi, int value) {
  auto* s = new QSpinBox;
  // The range comes first: a new spin box stops at 99 and would cut a value such as 239.
  s->setRange(lo, hi);
  s->setValue(value);
  return s;
}

QDoubleSpinBox* DoubleSpin(double lo, double hi, double value) {
  auto* s = new QDoubleSpinBox;
  s->setRange(lo, hi);
  // Set before the value, which would otherwise be rounded to the default two decimals: 1.125
  // needs all three.
  s->setDecimals(3);
  s->setSingleStep(0.25);
  s->setValue(value);
  return s;
}

}  // namespace

VideoDialog::VideoDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Video Configuration");
  HostSettings& s = host_settings;
  auto* layout = new QVBoxLayout(this);

  auto* lines_box = new QGroupBox("Drawing area");
  auto* lf = new QFormLayout(lines_box);
  lines[0] = Spin(0, 239, s.first_line);
  lines[1] = Spin(0, 239, s.last_line);
  lines[2] = Spin(0, 239, s.first_line_pal);
  lines[3] = Spin(0, 239, s.last_line_pal);
  lf->addRow("NTSC first line:", lines[0]);
  lf->addRow("NTSC last line:", lines[1]);
  lf->addRow("PAL first line:", lines[2]);
  lf->addRow("PAL last line:", lines[3]);
  layout->addWidget(lines_box);

  auto* mode_box = new QGroupBox("Custom full-screen mode");
  auto* mf = new QFormLayout(mode_box);
  width_ = Spin(240, 8192, s.vmcx);
  height_ = Spin(224, 8192, s.vmcy);
  bits_ = new QComboBox;
  bits_->addItems({"8", "16", "24", "32"});
  // A depth that is not in the list selects nothing new, so the first entry, 8, stays chosen.
  bits_->setCurrentText(QString::number(s.vmcb));
  scale_ = new QCheckBox("Scale by the factors");
  scale_->setChecked(s.vmcf & ModeFlagScale);
  stretch_ = new QCheckBox("Stretch to fill the screen");
  stretch_->setChecked(s.vmcf & ModeFlagStretch);
  x_factor_ = Spin(1, 16, s.vmcxs);
  y_factor_ = Spin(1, 16, s.vmcys);
  special_ = new QComboBox;
  for (const char* name : kScalerNames) special_->addItem(name);
  // A stored number outside the scaler list falls back to the first entry.
  special_->setCurrentIndex(s.vmspecial >= 0 && s.vmspecial < ScalerCount ? s.vmspecial : 0);
  mf->addRow("Width:", width_);
  mf->addRow("Height:", height_);
  mf->addRow("Bits per pixel:", bits_);
  mf->addRow(scale_);
  mf->addRow(stretch_);
  mf->addRow("X scale factor:", x_factor_);
  mf->addRow("Y scale factor:", y_factor_);
  mf->addRow("Special scaler:", special_);
  layout->addWidget(mode_box);

  auto* window_box = new QGroupBox("Window and aspect");
  auto* wf = new QFormLayout(window_box);
  size_x_ = DoubleSpin(0.25, 16, s.win_size_x);
  size_y_ = DoubleSpin(0.25, 16, s.win_size_y);
  aspect_w_ = DoubleSpin(0.1, 100, s.aspect_w);
  aspect_h_ = DoubleSpin(0.1, 100, s.aspect_h);
  wf->addRow("Window width multiplier:", size_x_);
  wf->addRow("Window height multiplier:", size_y_);
  wf->addRow("Pixel aspect width:", aspect_w_);
  wf->addRow("Pixel aspect height:", aspect_h_);
  layout->addWidget(window_box);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    apply();
    accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
}

void VideoDialog::apply() {
  HostSettings& s = host_settings;
  // Called before the fields are stored, so that the dialog's values are the ones in place when
  // HostApplySettings runs.
  HostGatherSettings();
  s.first_line = lines[0]->value();
  // The last line is never above the first: 200 and 100 are stored as 200 and 200.
  s.last_line = std::max(lines[1]->value(), s.first_line);
  s.first_line_pal = lines[2]->value();
  s.last_line_pal = std::max(lines[3]->value(), s.first_line_pal);
  s.vmcx = width_->value();
  s.vmcy = height_->value();
  s.vmcb = bits_->currentText().toInt();
  // The flags are built from the two boxes alone; no other bit of the old value is carried over.
  s.vmcf = (scale_->isChecked() ? ModeFlagScale : 0) | (stretch_->isChecked() ? ModeFlagStretch : 0);
  s.vmcxs = x_factor_->value();
  s.vmcys = y_factor_->value();
  s.vmspecial = special_->currentIndex();
  s.win_size_x = size_x_->value();
  s.win_size_y = size_y_->value();
  s.aspect_w = aspect_w_->value();
  s.aspect_h = aspect_h_->value();
  HostApplySettings();
  if (host_app->window) {
    // Read before the mode is updated, so that a picture already in full screen is put there again
    // with the new values.
    bool full = host_app->window->isPictureFullScreen();
    host_app->window->updatePictureMode();
    if (full) host_app->window->setFullScreen(true);   // the mode may have changed
  }
}
