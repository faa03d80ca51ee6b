#pragma once
// The Help menu's windows: the user's guide (the installed documents,
// rendered), the keyboard shortcuts in force, and About.
#include <QString>
#include <QStringList>
#include <QWidget>

class QMenuBar;
class QTextBrowser;
class QTreeWidget;

// The installed documents, Markdown rendered, starting at desktop.md; links
// between the documents are followed. When the folder has no desktop.md the
// window says where it looked.
class UserGuideWindow : public QWidget {
  Q_OBJECT
 public:
  UserGuideWindow(QWidget* parent, const QString& docs_folder);
  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

// Every binding in force: the menus' shortcuts, the hot keys and the pads'
// buttons, one row each ("Where", "Action", "Keys").
class ShortcutsWindow : public QWidget {
  Q_OBJECT
 public:
  ShortcutsWindow(QWidget* parent, QMenuBar* menus);
  QTreeWidget* list() const { return list_; }
  void refresh();

 private:
  QMenuBar* menus_;
  QTreeWidget* list_;
};

// One library the program links: its name, the version in use, its licence.
struct LinkedLibrary {
  QString name, version, licence;
};
QList<LinkedLibrary> HelpLinkedLibraries();
// The About box's text (rich text): version, build date, libraries.
QString HelpAboutText();
void HelpShowAbout(QWidget* parent);
