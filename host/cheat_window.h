#pragma once
// The cheat window: the game's cheat list (add, edit, delete, toggle), code
// entry in the three forms with each conversion shown, the cheat search with
// its result list refreshed once per frame, and the Game Genie option.
#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;
class CheatResultModel;
class MainWindow;

class CheatWindow : public QWidget {
  Q_OBJECT
 public:
  explicit CheatWindow(QWidget* parent = nullptr);
  ~CheatWindow() override;
  // The list as the core holds it now.
  void refreshList();
  // Once per emulated frame: the search results and their count.
  void refreshSearch();
  // The code entry: what it decodes to, in every form (for tests too).
  QString conversionText() const;
  QLineEdit* codeEdit() const { return code_; }
  QLineEdit* nameEdit() const { return name_; }
  QTreeWidget* listWidget() const { return list_; }

 private:
  void buildList(QWidget* pane);
  void buildSearch(QWidget* pane);
  void codeChanged();
  void selectionChanged();
  void itemChanged(QTreeWidgetItem* item, int column);
  void addCheat();
  void updateCheat();
  void deleteCheat();
  void search(int kind);
  void useResult(int row);
  bool readByte(QLineEdit* edit, const char* what, uint8_t* out);

  QTreeWidget* list_;
  QLineEdit* name_;
  QLineEdit* code_;
  QComboBox* type_;
  QLabel* conversion_;
  QPushButton* add_;
  QPushButton* update_;
  QPushButton* delete_;
  QLabel* possibilities_;
  QListView* results_;
  CheatResultModel* model_;
  QLineEdit* known_;
  QCheckBox* not_equal_by_;
  QLineEdit* not_equal_value_;
  QCheckBox* greater_by_;
  QLineEdit* greater_value_;
  QCheckBox* less_by_;
  QLineEdit* less_value_;
  QCheckBox* genie_;
  bool filling_ = false;
  unsigned shown_version_ = 0;
};

// Adds "Cheats..." to the tools menu of the main window and hooks the
// window's per-frame refresh into the core.
void CheatWindowInstall(MainWindow* window);
// The open window, or null.
CheatWindow* CheatWindowInstance();
void CheatWindowOpen();
// HostCheatSearchFrame of the driver.
void CheatWindowFrame();
