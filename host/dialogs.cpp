/*
 * Builds the dialogs for hotkeys, gamepad bindings, input ports and DIP switches, along with the
 * key capture and chooser helpers they use. Key events are turned into scan codes and collected by
 * CaptureDialog, whose result the hotkey and gamepad dialogs read after exec() returns Accepted.
 * Those two edit private copies of the settings and write them back only on OK, so Cancel loses
 * nothing but the copy. The port and DIP dialogs merely accept on OK; their changes take effect
 * when apply() is called.
 */
#include "host/dialogs.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstring>
#include "core/boards/vs.h"
#include "core/emu.h"
#include "core/input/input.h"
#include "core/netplay/net.h"
#include "host/avi_writer.h"
#include "host/commands.h"
#include "host/host_app.h"
#include "host/keys.h"
#include "host/main_window.h"

namespace {

struct QtKeyCode {
  int qt_key;
  uint8_t code;
};

// Used when the native scan code gives no answer. Qt names no side for Control, Shift and Alt, so
// they become the left-hand keys here, and Return and the keypad's Enter share one code.
const QtKeyCode kQtKeys[] = {
    {Qt::Key_Escape, KeyEscape}, {Qt::Key_Minus, KeyMinus}, {Qt::Key_Equal, KeyEquals},
    {Qt::Key_Backspace, KeyBackspace}, {Qt::Key_Tab, KeyTab}, {Qt::Key_BracketLeft, KeyLeftBracket},
    {Qt::Key_BracketRight, KeyRightBracket}, {Qt::Key_Return, KeyEnter}, {Qt::Key_Enter, KeyEnter},
    {Qt::Key_Control, KeyLeftCtrl}, {Qt::Key_Semicolon, KeySemicolon}, {Qt::Key_Apostrophe, KeyApostrophe},
    {Qt::Key_QuoteLeft, KeyGrave}, {Qt::Key_Shift, KeyLeftShift}, {Qt::Key_Backslash, KeyBackslash},
    {Qt::Key_Comma, KeyComma}, {Qt::Key_Period, KeyPeriod}, {Qt::Key_Slash, KeySlash},
    {Qt::Key_Alt, KeyLeftAlt}, {Qt::Key_Space, KeySpace}, {Qt::Key_CapsLock, KeyCapsLock},
    {Qt::Key_F11, KeyF11}, {Qt::Key_F12, KeyF12}, {Qt::Key_Home, KeyHome}, {Qt::Key_Up, KeyUp},
    {Qt::Key_PageUp, KeyPageUp}, {Qt::Key_Left, KeyLeft}, {Qt::Key_Right, KeyRight}, {Qt::Key_End, KeyEnd},
    {Qt::Key_Down, KeyDown}, {Qt::Key_PageDown, KeyPageDown}, {Qt::Key_Insert, KeyInsert},
    {Qt::Key_Delete, KeyDelete}, {Qt::Key_Pause, KeyPause},
};

// Letters need a table because scan codes do not run in alphabetical order, so Qt's consecutive
// letter values cannot simply be offset.
const char kLetterCodes[26] = {KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
                               KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ};

// Zero doubles as the answer "not a modifier", which IsModifierScanCode relies on and which lets
// captureKey OR in the result for whatever key is held.
uint32_t ModifierBit(int code) {
  switch (code) {
    case KeyLeftShift: return MapLeftShift;
    case KeyRightShift: return MapRightShift;
    case KeyLeftCtrl: return MapLeftCtrl;
    case KeyRightCtrl: return MapRightCtrl;
    case KeyLeftAlt: return MapLeftAlt;
    case KeyRightAlt: return MapRightAlt;
    default: return 0;
  }
}

const char* const kPadButtonNames[kPadButtons] = {"A", "B", "Select", "Start", "Up",
                                                  "Down", "Left", "Right", "Turbo A", "Turbo B"};

}  // namespace

// The native scan code wins if it lies in 1-255, as it names the physical key and tells left from
// right modifiers. Otherwise the Qt key is translated: letters by table, 1-9 and F1-F10 by offset
// (Qt::Key_3 gives Key1 + 2), the rest by searching kQtKeys. An unknown key gives 0, which callers
// must treat as no key.
int KeyEventScanCode(const QKeyEvent* e) {
  quint32 native = e->nativeScanCode();
  if (native > 0 && native < 256) return int(native);
  int k = e->key();
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return kLetterCodes[k - Qt::Key_A];
  if (k >= Qt::Key_1 && k <= Qt::Key_9) return Key1 + (k - Qt::Key_1);
  if (k == Qt::Key_0) return Key0;
  if (k >= Qt::Key_F1 && k <= Qt::Key_F10) return KeyF1 + (k - Qt::Key_F1);
  for (const QtKeyCode& q : kQtKeys)
    if (q.qt_key == k) return q.code;
  return 0;
}

bool IsModifierScanCode(int code) { return ModifierBit(code) != 0; }

CaptureDialog::CaptureDialog(QWidget* parent, const QString& what, bool joystick) : QDialog(parent) {
  setWindowTitle("Press a key");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString("Press the key%1 for %2.").arg(joystick ? " or joystick control" : "", what)));
  auto* box = new QDialogButtonBox(QDialogButtonBox::Cancel);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
  // Joysticks send no Qt events, so they are polled every 20 ms. The timer is a child of the
  // dialog and is destroyed with it.
  if (joystick) {
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &CaptureDialog::pollJoysticks);
    timer_->start(20);
  }
}

// Combines the key with the modifiers still held and closes the dialog: A pressed while left Ctrl
// is down gives MapLeftCtrl | KeyA. The key itself is left out of the modifiers, so a modifier
// captured alone carries no bit of its own. Codes outside 1-255 are ignored and the dialog stays
// open.
void CaptureDialog::captureKey(int code) {
  if (code <= 0 || code > 255) return;
  uint32_t mods = 0;
  for (int c = 0; c < 256; c++)
    if (held_[c] && c != code) mods |= ModifierBit(c);
  mapping_ = mods | uint32_t(code);
  accept();
}

// A modifier is only noted here, since it may begin a combination; any other known key finishes
// the capture at once. The base class is not called, so an Escape that arrives here is captured
// like other keys instead of rejecting the dialog.
void CaptureDialog::keyPressEvent(QKeyEvent* e) {
  if (e->isAutoRepeat()) return;
  int code = KeyEventScanCode(e);
  if (code <= 0) return;
  if (IsModifierScanCode(code)) {
    held_[code] = true;
    last_modifier_ = code;
    return;
  }
  captureKey(code);
}

void CaptureDialog::keyReleaseEvent(QKeyEvent* e) {
  if (e->isAutoRepeat()) return;
  int code = KeyEventScanCode(e);
  // A modifier pressed and released alone is the key itself.
  if (code > 0 && code == last_modifier_) {
    held_[code] = false;
    captureKey(code);
    return;
  }
  // Reached for a modifier that was not the last one pressed. With Ctrl then Shift down, releasing
  // Ctrl only clears its held mark; releasing Shift afterwards captures Shift alone.
  if (code > 0 && code < 256) held_[code] = false;
}

void CaptureDialog::pollJoysticks() {
  host_app->joysticks.Poll();
  int device = 0;
  uint16_t control = 0;
  uint8_t guid[16];
  if (!host_app->joysticks.AnyHeld(&device, &control, guid)) return;
  // The result must be stored before accept(), because the caller reads it as soon as exec()
  // returns. The GUID is kept beside the device number so that the binding can record both.
  from_joystick_ = true;
  device_ = device;
  control_ = control;
  memcpy(guid_, guid, 16);
  accept();
}

HotkeyDialog::HotkeyDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Hotkey Mapping");
  // Everything below edits these copies. The two auto-hold keys live apart from the command table
  // and lose any modifier bits here.
  memcpy(mapping_, host_settings.command_mapping, sizeof mapping_);
  auto_hold_[0] = uint32_t(host_settings.auto_hold_key) & MapKeyMask;
  auto_hold_[1] = uint32_t(host_settings.auto_hold_clear_key) & MapKeyMask;
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Filter:"));
  filter_ = new QComboBox;
  filter_->addItem("None");
  for (const char* c : kCommandCategoryNames) filter_->addItem(c);
  filter_->addItems({"Assigned", "Unassigned", "Conflicts"});
  top->addWidget(filter_, 1);
  layout->addLayout(top);
  list_ = new QTreeWidget;
  list_->setHeaderLabels({"Type", "Command", "Input"});
  list_->setRootIsDecorated(false);
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(list_, 1);
  auto* row = new QHBoxLayout;
  auto* clear = new QPushButton("Clear");
  auto* defaults = new QPushButton("Defaults");
  row->addWidget(clear);
  row->addWidget(defaults);
  row->addStretch();
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  row->addWidget(box);
  layout->addLayout(row);
  connect(filter_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
  connect(list_, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { editRow(list_->indexOfTopLevelItem(item)); });
  connect(clear, &QPushButton::clicked, this, [this] {
    int row = list_->indexOfTopLevelItem(list_->currentItem());
    // With no current item the index is -1, and there is nothing to clear.
    if (row < 0) return;
    int id = commandAtRow(row);
    (id < kCommandTotal ? mapping_[id] : auto_hold_[id - kCommandTotal]) = 0;
    refresh();
  });
  // Defaults also unassign both auto-hold keys, which CommandSetDefaultMapping is not given. Like
  // the other edits, this reaches the settings only through OK.
  connect(defaults, &QPushButton::clicked, this, [this] {
    CommandSetDefaultMapping(mapping_);
    auto_hold_[0] = auto_hold_[1] = 0;
    refresh();
  });
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    memcpy(host_settings.command_mapping, mapping_, sizeof mapping_);
    host_settings.auto_hold_key = int32_t(auto_hold_[0]);
    host_settings.auto_hold_clear_key = int32_t(auto_hold_[1]);
    accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(520, 560);
  refresh();
}

void HotkeyDialog::setFilter(int index) { filter_->setCurrentIndex(index); }

int HotkeyDialog::rowCount() const { return list_->topLevelItemCount(); }

// A filter hides rows, so the row number is not the command id; the id travels in the item's user
// data. A row that does not exist gives -1.
int HotkeyDialog::commandAtRow(int row) const {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

namespace {

const char* const kAutoHoldNames[2] = {"Auto-Hold", "Auto-Hold Clear"};

// Ids continue past the command table: kCommandTotal is Auto-Hold and kCommandTotal + 1 is
// Auto-Hold Clear. Other code here that takes an id must make the same split before indexing.
const char* HotkeyName(int id) {
  return id < kCommandTotal ? command_table[id].name : kAutoHoldNames[id - kCommandTotal];
}
// The auto-hold rows have no table entry and are listed under category 0.
int HotkeyCategory(int id) { return id < kCommandTotal ? command_table[id].category : 0; }

}  // namespace

// Rebuilds the whole list from the working copies, so it has to follow each change to them.
// Clearing the list deletes its items, and pointers to them must not be kept across this call.
void HotkeyDialog::refresh() {
  list_->clear();
  // The categories follow "None", so combo index 1 becomes category 0. The order in which the
  // constructor adds the entries must therefore agree with the filter constants.
  int filter = filter_->currentIndex() - 1;   // "None" is -1
  for (int id = 0; id < kHotkeyRows; id++) {
    uint32_t w = word(id);
    // For the conflict filter a row passes if another id holds the same nonzero word. Two commands
    // on the same key with the same modifiers both appear, while unassigned rows never conflict
    // with each other.
    bool pass = false;
    if (filter == FilterNone) pass = true;
    else if (filter >= 0 && filter < kCommandCategories) pass = HotkeyCategory(id) == filter;
    else if (filter == FilterAssigned) pass = w != 0;
    else if (filter == FilterUnassigned) pass = w == 0;
    else if (filter == FilterConflicts)
      for (int j = 0; j < kHotkeyRows && !pass; j++) pass = j != id && w != 0 && word(j) == w;
    if (!pass) continue;
    auto* item = new QTreeWidgetItem({kCommandCategoryNames[HotkeyCategory(id)], HotkeyName(id),
                                      QString::fromStdString(CommandMappingText(w))});
    item->setData(0, Qt::UserRole, id);
    list_->addTopLevelItem(item);
  }
}

void HotkeyDialog::editRow(int row) {
  int id = commandAtRow(row);
  // An invalid row ends here, before its id could index the name table or the mappings.
  if (id < 0) return;
  CaptureDialog capture(this, HotkeyName(id), false);
  if (capture.exec() != QDialog::Accepted) return;
  // The auto-hold keys are read without their modifiers.
  if (id < kCommandTotal) mapping_[id] = capture.mapping();
  else auto_hold_[id - kCommandTotal] = capture.mapping() & MapKeyMask;
  // The edited row can disappear at this point, for example when a key was just assigned under the
  // "Unassigned" filter.
  refresh();
}

// Turns a configured folder into one a file chooser can open, creating it if needed. An empty
// setting stays empty, leaving the choice to the caller.
QString ChooserFolder(const std::string& dir) {
  QString folder = QString::fromStdString(dir);
  if (folder.isEmpty()) return folder;
  if (!QFileInfo(folder).isDir()) QDir().mkpath(folder);
  QDir d(folder);
  // The folder is still missing here only if it could not be created. cdUp() moves only to a
  // parent that exists; if that is missing too, the loop stops and the home folder is used.
  while (!d.exists() && d.cdUp()) {
  }
  if (!d.exists()) return QDir::homePath();
  return d.absolutePath();
}

// Lists the bound inputs separated by commas; no bindings give an empty string. The limit of 4
// keeps a larger stored count from reading past the slots.
std::string BindingText(const ButtonBinding& b) {
  std::string text;
  for (uint32_t k = 0; k < b.count && k < 4; k++) {
    if (!text.empty()) text += ", ";
    if (b.type[k] == BindKey) {
      text += KeyName(b.button[k] & 0xFF);
    } else {
      char part[48];
      // The flag bits choose the kind of control and the low bits are packed by kind. For an axis
      // the lowest bit is the direction, so 5 reads as axis 2 "+"; for a hat the low four bits are
      // the direction, so 0x21 reads as hat 2/1. Without either flag the value is the button
      // number.
      uint16_t c = b.button[k];
      if (c & JoyAxisFlag) snprintf(part, sizeof part, "Joy %d axis %d%c", b.device[k], (c & 0x3FFF) >> 1, (c & 1) ? '+' : '-');
      else if (c & JoyHatFlag) snprintf(part, sizeof part, "Joy %d hat %d/%d", b.device[k], (c & 0x3FFF) >> 4, c & 0xF);
      else snprintf(part, sizeof part, "Joy %d button %d", b.device[k], c);
      text += part;
    }
  }
  return text;
}

GamepadDialog::GamepadDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Gamepad Bindings");
  memcpy(pads_, host_settings.gamepad, sizeof pads_);
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget;
  for (int p = 0; p < 4; p++) {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    for (int b = 0; b < kPadButtons; b++) {
      grid->addWidget(new QLabel(kPadButtonNames[b]), b, 0);
      auto* button = new QPushButton;
      auto* clear = new QPushButton("Clear");
      grid->addWidget(button, b, 1);
      grid->addWidget(clear, b, 2);
      // Buttons are stored pad by pad in creation order, and refresh() computes its index from
      // that order.
      buttons_.push_back(button);
      connect(button, &QPushButton::clicked, this, [this, p, b] {
        CaptureDialog capture(this, QString("pad %1 %2").arg(p + 1).arg(kPadButtonNames[b]), true);
        if (capture.exec() != QDialog::Accepted) return;
        ButtonBinding& bind = pads_[p][b];
        // A capture adds an alternative input instead of replacing the old one. With 2 bound it
        // fills slot 2 and the count becomes 3; with all 4 in use it overwrites the last slot and
        // the count stays 4.
        uint32_t k = bind.count < 4 ? bind.count : 3;
        if (capture.fromJoystick()) {
          bind.type[k] = BindJoystick;
          bind.device[k] = uint8_t(capture.joystickDevice());
          bind.button[k] = capture.joystickControl();
          memcpy(bind.device_id[k], capture.joystickGuid(), 16);
        } else {
          bind.type[k] = BindKey;
          bind.device[k] = 0;
          // Pad buttons are bound to a single key, so the modifier bits of the capture are
          // dropped.
          bind.button[k] = uint16_t(capture.mapping() & 0xFF);
          // Slots can be reused, so a joystick GUID left by an earlier binding is wiped.
          memset(bind.device_id[k], 0, 16);
        }
        bind.count = k + 1;
        refresh();
      });
      connect(clear, &QPushButton::clicked, this, [this, p, b] {
        // Zeroing the whole binding also sets its count to 0, which refresh() shows as "(none)".
        memset(&pads_[p][b], 0, sizeof(ButtonBinding));
        refresh();
      });
    }
    tabs->addTab(page, QString("Pad %1").arg(p + 1));
  }
  layout->addWidget(tabs);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    memcpy(host_settings.gamepad, pads_, sizeof pads_);
    accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
  refresh();
}

void GamepadDialog::refresh() {
  for (int p = 0; p < 4; p++)
    for (int b = 0; b < kPadButtons; b++) {
      std::string text = BindingText(pads_[p][b]);
      buttons_[size_t(p * kPadButtons + b)]->setText(text.empty() ? "(none)" : QString::fromStdString(text));
    }
}

// Returns false, leaving the options untouched, if there are no encoders or the user cancels. An
// encoder name that is no longer listed simply preselects the first entry.
bool ChooseAviEncoder(QWidget* parent, AviOptions* options) {
  std::vector<AviEncoder> list = AviListEncoders();
  if (list.empty()) return false;
  QStringList items;
  int current = 0;
  for (size_t i = 0; i < list.size(); i++) {
    items << QString::fromStdString(list[i].name + " - " + list[i].description);
    if (list[i].name == options->encoder) current = int(i);
  }
  bool ok = false;
  QString chosen = QInputDialog::getItem(parent, "Video Compression", "Compressor:", items, current, false, &ok);
  if (!ok) return false;
  // The list is not editable, so the chosen text is one of the items and the lookup succeeds. Only
  // the encoder's name is stored, not the description shown beside it.
  options->encoder = list[size_t(items.indexOf(chosen))].name;
  return true;
}

// Returns the index into names, or -1 on Cancel. The index is found by text, so of two identical
// names the first is returned. It also works before the application object exists, then without a
// parent window.
int ChooseArchiveMember(const std::vector<std::string>& names) {
  QStringList items;
  for (const std::string& n : names) items << QString::fromStdString(n);
  bool ok = false;
  QString chosen = QInputDialog::getItem(host_app ? host_app->window : nullptr, "Choose File",
                                         "Choose a file from the archive:", items, 0, false, &ok);
  if (!ok) return -1;
  return int(items.indexOf(chosen));
}

PortsDialog::PortsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Input Ports");
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const char* const labels[3] = {"Port 1:", "Port 2:", "Expansion port:"};
  for (int i = 0; i < 3; i++) {
    ports_[i] = new QComboBox;
    int count = i < 2 ? int(InputPortTypeCount) : int(InputFcTypeCount);
    // The type code is attached to each entry as data, and apply() reads that rather than the row.
    // This is what lets an unknown code be appended below without a matching row number.
    for (int t = 0; t < count; t++) ports_[i]->addItem(i < 2 ? InputPortTypeName(t) : InputExpansionTypeName(t), t);
    int current = host_settings.input_type[i];
    int row = ports_[i]->findData(current);
    if (row < 0) {   // a code the core does not know: shown, kept unless changed
      ports_[i]->addItem(i < 2 ? InputPortTypeName(current) : InputExpansionTypeName(current), current);
      row = ports_[i]->count() - 1;
    }
    ports_[i]->setCurrentIndex(row);
    grid->addWidget(new QLabel(labels[i]), i, 0);
    grid->addWidget(ports_[i], i, 1);
  }
  layout->addLayout(grid);
  auto* note = new QLabel;
  // A negative value means the game does not ask for a device in that port; one value of 0 or more
  // is enough to show the note.
  if (game_info && (game_info->input[0] >= 0 || game_info->input[1] >= 0 || game_info->expansion_input >= 0))
    note->setText("The loaded game asks for its own devices; they replace these while it runs.");
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
}

DipDialog::DipDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("DIP Switches");
  auto* layout = new QVBoxLayout(this);
  bool vs = VsLoaded();
  // Keeps the switches as they were on opening, the state that apply() compares against. Without a
  // VS System game the boxes are shown cleared and disabled.
  shown_ = vs ? vs_state.dip : 0;
  auto* title = new QLabel(vs ? QString("%1: switches 1-8 (on = checked)").arg(vs_state.game->name)
                              : QString("The loaded game is no VS System game; it has no DIP switches."));
  title->setWordWrap(true);
  layout->addWidget(title);
  auto* grid = new QGridLayout;
  for (int bit = 0; bit < 8; bit++) {
    boxes_[bit] = new QCheckBox(QString("Switch %1").arg(bit + 1));
    boxes_[bit]->setChecked((shown_ >> bit) & 1);
    boxes_[bit]->setEnabled(vs);
    // Two rows of four: bit 5, labelled Switch 6, lands in row 1, column 1.
    grid->addWidget(boxes_[bit], bit / 4, bit % 4);
  }
  layout->addLayout(grid);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
}

// Sends one command for each switch whose box differs from the state shown on opening, and none
// for the rest. If shown_ was 0x05 and the user clears Switch 1 and sets Switch 2, kNetCmdDip0 and
// kNetCmdDip0 + 1 are sent. The game is checked again because vs_state is only meaningful while
// one is loaded.
void DipDialog::apply() {
  if (!VsLoaded()) return;
  for (int bit = 0; bit < 8; bit++)
    if (boxes_[bit]->isChecked() != bool((shown_ >> bit) & 1)) InputDoSimpleCommand(kNetCmdDip0 + bit);
}

// All three codes are stored before HostSetPorts runs, so the ports are rebuilt once from the
// complete new choice.
void PortsDialog::apply() {
  for (int i = 0; i < 3; i++) host_settings.input_type[i] = ports_[i]->currentData().toInt();
  HostSetPorts();
}
