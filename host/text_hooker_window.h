#pragma once
// The text hooker window over tools/text_hooker: the name table's tiles as
// a picture to mark, the snap of the marked tiles into text through a
// table, the table file, named selections, phrases and the translation.
#include <QDialog>
#include <QWidget>
#include "tools/text_hooker.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// The 256 x 240 picture; a press toggles the tile under the pointer and
// dragging gives every tile passed over the same state.
class HookPicture : public QWidget {
  Q_OBJECT
 public:
  explicit HookPicture(TextHooker* hooker, QWidget* parent);
  void redraw();
  QSize sizeHint() const override { return {256, 240}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

 private:
  void mark(const QPoint& at, bool toggle);
  TextHooker* hooker_;
  HookScreen screen_{};
  QImage image_;
  bool dragging_ = false;
  bool drag_state_ = false;
};

class TextHookerWindow : public QDialog {
  Q_OBJECT
 public:
  static TextHookerWindow* Open(QWidget* parent);
  TextHooker& hooker() { return hooker_; }
  HookPicture* picture() const { return picture_; }
  QString hookedText() const;
  QString translatedText() const;
  // The buttons' actions.
  void loadTable(const QString& path);
  void saveTable(const QString& path);
  void snap();
  void translate();
  void saveSelection(const QString& name);
  void loadSelection(int index);
  void addDefinition(const QString& japanese, const QString& english);
  bool translating() const { return translating_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  explicit TextHookerWindow(QWidget* parent);
  void showHooked();
  void box(const char* title, const QString& text);
  TextHooker hooker_;
  HookPicture* picture_;
  QCheckBox* options_[4];
  QPlainTextEdit* hooked_;
  QPlainTextEdit* translated_;
  QLineEdit* selection_name_;
  QListWidget* selections_;
  QLineEdit* japanese_;
  QLineEdit* english_;
  QSpinBox* scanline_;
  QSpinBox* every_;
  QPushButton* translate_button_;
  bool translating_ = false;
};
