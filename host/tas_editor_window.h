#pragma once
// The TAS editor window: the movie being made as a table of frames over the
// logic of tools/tas_editor. Opening it engages the editor on the loaded
// game; closing it disengages (the project is dropped unless saved).
#include <QAbstractTableModel>
#include <QMainWindow>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QTableView;
class QTimer;

class TasFrameModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // The row count follows the movie; rows from..to are drawn again.
  void sync();
  void redraw(int from, int to);

 private:
  int rows_ = 0;
};

class TasEditorWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Engages the editor and shows the window (null when no game is loaded).
  static TasEditorWindow* Open(QWidget* parent);
  static TasEditorWindow* Current();
  ~TasEditorWindow() override;
  QTableView* table() const { return table_; }
  TasFrameModel* model() const { return model_; }
  // Follows the emulation: row count, the current frame selected and shown.
  void refresh();
  std::vector<uint32_t> selectedRows() const;
  // The actions of the menus and buttons, for the tests as for the user.
  void toggleCell(int row, int column);
  void headerClicked(int column);
  void truncate();
  void insertFramesAtEnd(int count);
  void insertBeforeSelection();
  void deleteSelection();
  void copySelection();
  void pasteAtSelection(bool insert);
  QMenu* contextMenuFor(const QPoint& position);
  // "Insert Frames": asks how many blank frames to append.
  void insertFramesAsked();
  // Whether the project differs from what was last saved, opened or begun.
  bool hasUnsavedChanges() const;
  // With unsaved changes: "Save changes to the project?" (Save, Discard,
  // Cancel). True when the project may be dropped (saved or discarded).
  bool confirmDrop();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  explicit TasEditorWindow(QWidget* parent);
  void buildMenus();
  void openProject();
  bool saveProject(bool ask);
  void markClean();
  void exportMovie();
  void seek(int how);
  void showBranches();
  void error(const QString& title, const QString& text);

  TasFrameModel* model_;
  QTableView* table_;
  QListWidget* branches_;
  QPushButton* record_[2];
  QPushButton* pause_;
  QLabel* status_;
  QTimer* timer_;
  int last_shown_ = -1;
  std::string clean_text_;  // the project text as last saved, opened or begun
};
