// The Help menu's windows.
#include "host/help_windows.h"
#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <SDL.h>
#include <archive.h>
#include <curl/curl.h>
#include <zlib.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}
#if __has_include(<lua.h>)
#include <lua.h>
// Set when the Lua header is present at build time. HelpLinkedLibraries tests it, so a build
// without Lua leaves that row out of the About box.
#define ZORVEN_HELP_LUA 1
#endif
#if __has_include(<libsecret/secret.h>)
#define ZORVEN_HELP_SECRET 1
#endif
#include "host/commands.h"
#include "host/dialogs.h"
#include "host/settings.h"

#ifndef ZORVEN_VERSION
// Used when the build passes no version, so the About heading still has text to show.
#define ZORVEN_VERSION "unknown"
#endif

// Loads desktop.md from docs_folder into the text browser, or shows the path it tried when the
// file is missing. The window deletes itself on close, so a pointer kept elsewhere dangles unless
// it is a QPointer.
UserGuideWindow::UserGuideWindow(QWidget* parent, const QString& docs_folder) : QWidget(parent, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("User's Guide");
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* back = new QPushButton("Back");
  auto* home = new QPushButton("Contents");
  auto* folder = new QPushButton("Open Docs Folder");
  row->addWidget(back);
  row->addWidget(home);
  row->addStretch();
  row->addWidget(folder);
  layout->addLayout(row);
  browser_ = new QTextBrowser;
  browser_->setOpenExternalLinks(true);
  layout->addWidget(browser_, 1);
  QString guide = QDir(docs_folder).filePath("desktop.md");
  if (QFileInfo::exists(guide)) {
    // The type is given outright so that the text is parsed as Markdown rather than guessed from
    // the name.
    browser_->setSource(QUrl::fromLocalFile(guide), QTextDocument::MarkdownResource);
  } else {
    browser_->setPlainText(QString("The user's guide was not found: %1 does not exist.").arg(guide));
    // With no page loaded there is no start page for Contents to return to.
    home->setEnabled(false);
  }
  folder->setEnabled(QFileInfo(docs_folder).isDir());
  // The signal connected next reports only later changes, so the starting state is set by hand.
  back->setEnabled(false);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(home, &QPushButton::clicked, browser_, &QTextBrowser::home);
  // The folder is captured by value, because the reference parameter is gone by the time the
  // button is clicked.
  connect(folder, &QPushButton::clicked, this,
          [docs_folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(docs_folder)); });
  resize(760, 640);
}

namespace {

// The menu path of every action with a shortcut, "File > Open...".
void AddMenuShortcuts(QTreeWidgetItem* group, QMenu* menu, const QString& path) {
  // Submenus recurse with the path built so far, and their rows land in the same flat group.
  // "&File" holding "&Open..." gives "File > Open...", since the mnemonic marks are removed.
  for (QAction* a : menu->actions()) {
    QString name = QString(a->text()).remove('&');
    QString where = path.isEmpty() ? name : path + " > " + name;
    if (a->menu()) {
      AddMenuShortcuts(group, a->menu(), where);
    } else if (!a->shortcut().isEmpty()) {
      new QTreeWidgetItem(group, {where, a->shortcut().toString(QKeySequence::NativeText)});
    }
  }
}

// Indexed by the button number of host_settings.gamepad[pad][b], so the order here must follow the
// order of the bindings.
const char* const kPadButtonNames[kPadButtons] = {"A",    "B",    "Select", "Start",   "Up",
                                                  "Down", "Left", "Right",  "Turbo A", "Turbo B"};

}  // namespace

// The menu bar is kept by pointer and read again on each refresh, so it must outlive this window.
// Null is accepted and leaves out the Menus group.
ShortcutsWindow::ShortcutsWindow(QWidget* parent, QMenuBar* menus)
    : QWidget(parent, Qt::Window), menus_(menus) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Keyboard Shortcuts");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      new QLabel("Hot keys are changed in Config > Map Hotkeys, the pads' buttons in Config > "
                 "Input > Gamepads."));
  list_ = new QTreeWidget;
  list_->setHeaderLabels({"Action", "Keys"});
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  layout->addWidget(list_, 1);
  auto* close = new QPushButton("Close");
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(close);
  layout->addLayout(row);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  resize(560, 620);
  // Comes last because it fills list_, which must exist by then.
  refresh();
}

// Rebuilds the whole tree from the settings and menus as they are now. Nothing here watches them,
// so a later change shows only after another call.
void ShortcutsWindow::refresh() {
  list_->clear();
  auto* hot = new QTreeWidgetItem(list_, {"Hot keys"});
  for (int c = 0; c < kCommandTotal; c++) {
    uint32_t mapping = host_settings.command_mapping[c];
    // Zero means that the command has no key, and such commands get no row.
    if (!mapping) continue;
    new QTreeWidgetItem(
        hot, {QString("%1: %2").arg(kCommandCategoryNames[command_table[c].category], command_table[c].name),
              QString::fromStdString(CommandMappingText(mapping))});
  }
  if (menus_) {
    auto* menu_group = new QTreeWidgetItem(list_, {"Menus"});
    for (QAction* a : menus_->actions())
      if (a->menu()) AddMenuShortcuts(menu_group, a->menu(), QString(a->text()).remove('&'));
    // Deleting an item also takes it out of the tree, so no empty heading remains.
    if (!menu_group->childCount()) delete menu_group;
  }
  for (int pad = 0; pad < 4; pad++) {
    QTreeWidgetItem* group = nullptr;
    for (int b = 0; b < kPadButtons; b++) {
      std::string keys = BindingText(host_settings.gamepad[pad][b]);
      if (keys.empty()) continue;
      // The heading is made at the first bound button, so a pad without bindings does not appear.
      // Pad 0 is shown as "Gamepad 1".
      if (!group) group = new QTreeWidgetItem(list_, {QString("Gamepad %1").arg(pad + 1)});
      new QTreeWidgetItem(group, {kPadButtonNames[b], QString::fromStdString(keys)});
    }
  }
  list_->expandAll();
}

QList<LinkedLibrary> HelpLinkedLibraries() {
  // Unpacks the single integer in which the FFmpeg libraries report a version: 0x010203 becomes
  // "1.2.3".
  auto dotted = [](unsigned v) {
    return QString("%1.%2.%3").arg(AV_VERSION_MAJOR(v)).arg(AV_VERSION_MINOR(v)).arg(AV_VERSION_MICRO(v));
  };
  SDL_version sdl;
  // Asks the SDL library loaded at run time, which can differ from the headers used for the build.
  SDL_GetVersion(&sdl);
  QList<LinkedLibrary> list = {
      {"Qt", qVersion(), "LGPL-3.0-only (or GPL-2.0 / GPL-3.0)"},
      {"SDL", QString("%1.%2.%3").arg(sdl.major).arg(sdl.minor).arg(sdl.patch), "Zlib"},
      {"libavformat", dotted(avformat_version()), avformat_license()},
      {"libavcodec", dotted(avcodec_version()), avcodec_license()},
      {"libavutil", dotted(avutil_version()), avutil_license()},
      {"libswscale", dotted(swscale_version()), swscale_license()},
      {"libarchive", QString(archive_version_string()).remove("libarchive ").trimmed(), "BSD-2-Clause"},
      {"libcurl", curl_version_info(CURLVERSION_NOW)->version, "curl (MIT-style)"},
      {"zlib", zlibVersion(), "Zlib"},
      {"minizip", "", "Zlib"},
  };
#ifdef ZORVEN_HELP_LUA
  // This macro comes from the header, so it names the Lua release compiled against. Its leading
  // "Lua " is cut because the name has its own column.
  list.append({"Lua", QString(LUA_RELEASE).remove("Lua ").trimmed(), "MIT"});
#endif
#ifdef ZORVEN_HELP_SECRET
  list.append({"libsecret", "", "LGPL-2.1-or-later"});
#endif
  return list;
}

// Both values go into one arg call, so a percent sign in the first cannot be taken for a
// placeholder of the second. The build time is that of this source file's compilation, and
// simplified() removes the padding before a one-digit day.
QString HelpAboutText() {
  QString text =
      QString(
          "<h3>ZORVEN %1</h3><p>An emulator of the NES / Famicom, the Famicom Disk System and the "
          "VS System.</p><p>The program, its menus, keys and files are described in docs/desktop.md "
          "(Help &gt; User's Guide).</p><p>Built %2.</p><p>Libraries in use:</p><table cellspacing=\"4\">")
          .arg(ZORVEN_VERSION, QString(__DATE__ " " __TIME__).simplified());
  for (const LinkedLibrary& lib : HelpLinkedLibraries())
    text += QString("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                .arg(lib.name.toHtmlEscaped(), lib.version.toHtmlEscaped(), lib.licence.toHtmlEscaped());
  return text + "</table>";
}

// exec() blocks until the box is closed, which is why it can live on the stack.
void HelpShowAbout(QWidget* parent) {
  QMessageBox box(parent);
  box.setWindowTitle("About ZORVEN");
  box.setTextFormat(Qt::RichText);
  box.setText(HelpAboutText());
  box.setIconPixmap(QPixmap(":/icons/zorven-64.png"));
  box.setObjectName("about");
  box.exec();
}
