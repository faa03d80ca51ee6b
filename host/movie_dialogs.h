#pragma once
// The movie dialogs: "Record Movie To..." (file, start and author) and
// "Replay Movie From..." (file with its details, read-only, pause frame).
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class RecordMovieDialog : public QDialog {
  Q_OBJECT
 public:
  explicit RecordMovieDialog(QWidget* parent);
  QString fileName() const;
  bool fromPowerOn() const;
  QString author() const;
  void setFileName(const QString& name);
  // Starts the recording with the dialog's values.
  bool start();

 private:
  QLineEdit* file_;
  QComboBox* start_;
  QLineEdit* author_;
};

class ReplayMovieDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ReplayMovieDialog(QWidget* parent);
  void setFileName(const QString& name);   // reads and shows the movie's details
  QString fileName() const;
  bool readOnly() const;
  int stopFrame() const;                   // 0: no pause
  QString detail(const QString& label) const;
  // Starts the movie. When the save state it starts from does not load, the
  // dialog opens again saying so (the machine is as it was), for another
  // movie or Cancel; false when no movie was started.
  bool play();
  QString status() const;

 private:
  QLineEdit* file_;
  QCheckBox* read_only_;
  QSpinBox* stop_frame_;
  QLabel* length_;
  QLabel* frames_;
  QLabel* rerecords_;
  QLabel* start_;
  QLabel* rom_;
  QLabel* checksum_;
  QLabel* guid_;
  QLabel* comments_;
  QLabel* status_ = nullptr;
};
