#pragma once
// The TAS editor window: the movie being made as a table of frames over the
// logic of tools/tas_editor. Opening it engages the editor on the loaded
// game; closing it disengages (the project is dropped unless saved).
#include <QAbstractTableModel>
#include <QMainWindow>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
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
  int columns_ = 18;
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
  // Paint-drag over a button column: the first cell decides whether the
  // button is pressed or released in every cell the drag passes; the whole
  // drag is one step of the history.
  void beginPaint(int row, int column);
  void paintTo(int row);
  void endPaint();
  void undo();
  void redo();
  // Blank frames before the first selected frame (or the current one).
  void insertBlankAtSelection(int count);
  void cloneSelection();
  // Autofire over the selection in a button column (2..).
  bool patternFill(int column, const QString& pattern);
  void setMarker(uint32_t frame, const QString& note);
  // Seeks to a typed frame number; false when the text is not one.
  bool seekTyped(const QString& text);
  // Runs to frame without showing pictures, with a progress box.
  bool runTo(uint32_t frame);
  void saveBranch(const QString& name);
  void loadBranch(int index);
  void saveBranchOver(int index);
  // "Branch N and the current inputs differ from frame F" (or "are the same").
  QString compareBranch(int index);
  // A side file left by an unsaved session: "Recover unsaved work?".
  void offerRecovery();
  void setRecordMode(int mode, int pad);
  QListWidget* markerList() const { return markers_; }
  QListWidget* historyList() const { return history_; }
  QListWidget* branchList() const { return branches_; }
  QLabel* statusLabel() const { return status_; }
  // Whether the project differs from what was last saved, opened or begun.
  bool hasUnsavedChanges() const;
  // With unsaved changes: "Save changes to the project?" (Save, Discard,
  // Cancel). True when the project may be dropped (saved or discarded).
  bool confirmDrop();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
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
  void showMarkers();
  void showHistory();
  // After an edit: the rows from row on, the lists and the status.
  void edited(int row);
  void error(const QString& title, const QString& text);

  TasFrameModel* model_;
  QTableView* table_;
  QListWidget* branches_;
  QListWidget* markers_;
  QListWidget* history_;
  QComboBox* mode_;
  QComboBox* pad_;
  QLineEdit* goto_;
  QAction* follow_;
  QAction* auto_restore_;
  QPushButton* pause_;
  QLabel* status_;
  QTimer* timer_;
  QTimer* autosave_timer_;
  int last_shown_ = -1;
  uint64_t shown_serial_ = UINT64_MAX;  // history_serial the lists show
  bool painting_ = false;
  bool paint_pressed_ = false;
  int paint_column_ = 0, paint_row_ = 0;
  std::string clean_text_;  // the project text as last saved, opened or begun
};
