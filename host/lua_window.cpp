// The script console: what the script prints, its errors, and buttons to
// stop, restart or choose a script. One window for the program, created on
// first use and kept.
#include "host/lua_window.h"
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <string>
#include "core/emu.h"
#include "core/files/names.h"
#include "core/input/input.h"
#include "core/lua/lua.h"
#include "host/commands.h"
#include "host/dialogs.h"
#include "host/fixed_font.h"
#include "host/host_app.h"
#include "host/main_window.h"
#include "host/settings.h"

namespace {

// Parent of the console and of the boxes, set by HostLuaBuildMenu. A QPointer turns null when its
// widget is destroyed, so a late box opens without a parent instead of using a dangling pointer.
QPointer<QWidget> owner;

class LuaConsole : public QWidget {
 public:
  explicit LuaConsole(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle("Lua Script");
    setObjectName("LuaConsole");
    auto* layout = new QVBoxLayout(this);
    file_ = new QLabel(this);
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    state_ = new QLabel(this);
    output_ = new QPlainTextEdit(this);
    output_->setReadOnly(true);
    output_->setFont(HostFixedFont());
    // Past 5000 lines the oldest are dropped, so a script that prints on each frame cannot fill
    // the memory.
    output_->setMaximumBlockCount(5000);
    auto* buttons = new QHBoxLayout;
    auto* browse = new QPushButton("&Run...", this);
    stop_ = new QPushButton("&Stop", this);
    restart_ = new QPushButton("R&estart", this);
    auto* clear = new QPushButton("&Clear", this);
    buttons->addWidget(browse);
    buttons->addWidget(stop_);
    buttons->addWidget(restart_);
    buttons->addStretch();
    buttons->addWidget(clear);
    layout->addWidget(file_);
    layout->addWidget(state_);
    layout->addWidget(output_, 1);
    layout->addLayout(buttons);
    connect(browse, &QPushButton::clicked, this, [] { HostLuaRunDialog(); });
    connect(stop_, &QPushButton::clicked, this, [] { LuaStop(); });
    connect(restart_, &QPushButton::clicked, this, [] { CommandRunFromMenu(CmdReloadLua); });
    connect(clear, &QPushButton::clicked, output_, &QPlainTextEdit::clear);
    resize(560, 380);
    refresh();
  }
  void append(const QString& line) {
    output_->appendPlainText(line);
    output_->verticalScrollBar()->setValue(output_->verticalScrollBar()->maximum());
  }
  // Rereads the name and state from the engine and keeps no copy, so it may be called at any time,
  // however often.
  void refresh() {
    QString name = QString::fromLocal8Bit(LuaScriptFileName());
    file_->setText(name.isEmpty() ? "No script loaded." : "Script: " + name);
    static const char* const kStates[4] = {"Not running", "Starting", "Running", "Stopped after an error"};
    // The enum value is the index, so the texts must stay in the order of LuaScriptState; a fifth
    // state would need a fifth text here.
    state_->setText(kStates[static_cast<int>(LuaGetState())]);
    stop_->setEnabled(LuaGetState() != LuaScriptState::None);
    restart_->setEnabled(!name.isEmpty());
  }

 private:
  QLabel* file_;
  QLabel* state_;
  QPlainTextEdit* output_;
  QPushButton* stop_;
  QPushButton* restart_;
};

QPointer<LuaConsole> console;

// Creates the console without showing it. It can run before host_app->window is set; the console
// is then left where the window system puts it.
LuaConsole* Console() {
  if (!console) {
    console = new LuaConsole(owner);
    if (host_app && host_app->window) host_app->window->placeToolWindow(console);
  }
  return console;
}

// Printing to a closed console only collects the line; HostLuaShowConsole is what brings the
// window up.
void Print(const char* text) { Console()->append(QString::fromUtf8(text)); }

// The text goes into the console before the modal box opens, so it can still be read after the box
// is gone.
void MessageBox(const char* title, const char* text) {
  Console()->append(QString("%1: %2").arg(title, QString::fromUtf8(text)));
  HostLuaShowConsole();
  QMessageBox::critical(owner, title, QString::fromUtf8(text));
}

// The script engine gets numbers, not Qt buttons: 0 for OK or Yes, 1 for No, 2 for the rest. Type
// 1 asks Yes/No, type 2 adds Cancel, and type 0 is a plain notice with OK.
int Popup(const char* title, const char* text, int type) {
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  if (type == 1) buttons = QMessageBox::Yes | QMessageBox::No;
  if (type == 2) buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  QMessageBox::StandardButton answer =
      type == 0 ? QMessageBox::information(owner, title, QString::fromUtf8(text), buttons)
                : QMessageBox::question(owner, title, QString::fromUtf8(text), buttons);
  if (answer == QMessageBox::Ok || answer == QMessageBox::Yes) return 0;
  if (answer == QMessageBox::No) return 1;
  return 2;   // Cancel, or the box closed
}

void Speed(int step) {
  // The MainWindow constructor builds the menus, and with them these callbacks, before it fills
  // set_speed, so the hook can still be empty.
  if (command_hooks.set_speed) command_hooks.set_speed(step);
}

// The pads are packed one byte apiece, pad 0 lowest: for pad 2 the word is shifted by 16, so
// 0x00050000 gives 5.
uint8_t ReadPad(int pad) { return static_cast<uint8_t>(input_state.pads.host_pads >> (8 * pad)); }

void StateChanged() {
  if (console) console->refresh();
}

// Moves path to the front and drops its older entry: choosing B from A, B, C leaves B, A, C. When
// the list is full, a new path pushes out the last one. The new order is built in keep first,
// because writing in place would overwrite entries still to be read.
void RememberScript(const std::string& path) {
  HostSettings& s = host_settings;
  std::string keep[kRecentLuaFiles];
  int n = 0;
  keep[n++] = path;
  for (int i = 0; i < kRecentLuaFiles && n < kRecentLuaFiles; i++)
    if (!s.recent_lua_files[i].empty() && s.recent_lua_files[i] != path) keep[n++] = s.recent_lua_files[i];
  for (int i = 0; i < kRecentLuaFiles; i++) s.recent_lua_files[i] = i < n ? keep[i] : std::string();
}

void BuildRecent(QMenu* recent) {
  recent->clear();
  for (const std::string& path : host_settings.recent_lua_files) {
    if (path.empty()) continue;
    // The action holds its own copy of the path: running it calls RememberScript, which rewrites
    // the list being shown.
    QString p = QString::fromStdString(path);
    recent->addAction(p, recent, [p] { HostLuaRun(p.toLocal8Bit().constData()); });
  }
  if (recent->isEmpty()) recent->addAction("(none)")->setEnabled(false);
}

}  // namespace

bool HostLuaRun(const char* path) {
  // Remembered before loading, so a script that fails to load can be corrected and chosen again
  // from the recent ones.
  RememberScript(path);
  bool ok = LuaLoadScript(path);
  if (console) console->refresh();
  return ok;
}

void HostLuaRunDialog() {
  QString dir = ChooserFolder(EmuGetDirectory(DirKind::Scripts));
  QString name = QFileDialog::getOpenFileName(owner, "Run Lua Script...", dir, "Lua scripts (*.lua)");
  if (name.isEmpty()) return;
  // The console is shown first, so what the script prints or reports while loading is already in
  // view.
  HostLuaShowConsole();
  HostLuaRun(QDir::toNativeSeparators(name).toLocal8Bit().constData());
}

void HostLuaShowConsole() {
  LuaConsole* c = Console();
  c->refresh();
  c->show();
  c->raise();
}

void HostLuaBuildMenu(QWidget* parent, QMenu* menu) {
  owner = parent;
  // Starts from an empty LuaHost, so callbacks not assigned below keep their default values even
  // if the menu is built a second time.
  lua_host = LuaHost{};
  lua_host.message_box = MessageBox;
  lua_host.popup = Popup;
  lua_host.print = Print;
  lua_host.set_speed = Speed;
  lua_host.read_pad = ReadPad;
  lua_host.state_changed = StateChanged;
  command_hooks.reload_lua = LuaReload;
  menu->addAction("&Run Lua Script...", menu, [] { HostLuaRunDialog(); });
  menu->addAction("&Stop Lua Script", menu, [] { LuaStop(); });
  QMenu* recent = menu->addMenu("Recent Scrip&ts");
  QObject::connect(recent, &QMenu::aboutToShow, recent, [recent] { BuildRecent(recent); });
  menu->addAction("Script &Console", menu, [] { HostLuaShowConsole(); });
}
