#pragma once
// The program's dialogs: hot-key mapping with its key capture, gamepad
// bindings, the AVI encoder choice and the archive member chooser.
#include <QCheckBox>
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>
#include "host/commands.h"
#include "host/settings.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QTreeWidget;
class QTimer;
struct AviOptions;

// The physical key of an event: its native scan code, or (on platforms
// without one, such as the off-screen test platform) the code of the key of
// a US keyboard with that Qt key.
int KeyEventScanCode(const QKeyEvent* event);
bool IsModifierScanCode(int code);

// Waits for one key combination (or a joystick control when joystick is set).
class CaptureDialog : public QDialog {
  Q_OBJECT
 public:
  CaptureDialog(QWidget* parent, const QString& what, bool joystick);
  uint32_t mapping() const { return mapping_; }   // key | modifier bits
  bool fromJoystick() const { return from_joystick_; }
  int joystickDevice() const { return device_; }
  uint16_t joystickControl() const { return control_; }
  const uint8_t* joystickGuid() const { return guid_; }
  // Feeds a key as if it were pressed (used by the key events and tests).
  void captureKey(int scan_code);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void pollJoysticks();
  bool held_[256] = {};
  int last_modifier_ = 0;
  uint32_t mapping_ = 0;
  bool from_joystick_ = false;
  int device_ = 0;
  uint16_t control_ = 0;
  uint8_t guid_[16] = {};
  QTimer* timer_ = nullptr;
};

// The hot keys of the commands and, after them, the two auto-hold keys
// ("autoHoldKey", "autoHoldClearKey": plain keys, listed as "Misc.").
enum { kHotkeyAutoHold = kCommandTotal, kHotkeyAutoHoldClear, kHotkeyRows };

class HotkeyDialog : public QDialog {
  Q_OBJECT
 public:
  explicit HotkeyDialog(QWidget* parent);
  uint32_t* mapping() { return mapping_; }
  uint32_t* autoHold() { return auto_hold_; }  // the key, then the clear key
  void setFilter(int index);   // index into the filter list ("None" first)
  int rowCount() const;
  // The command (or kHotkeyAutoHold, kHotkeyAutoHoldClear) of a row.
  int commandAtRow(int row) const;
  void refresh();
  // Captures a new key for the row (as activating it does).
  void editRow(int row);

 private:
  uint32_t word(int id) const { return id < kCommandTotal ? mapping_[id] : auto_hold_[id - kCommandTotal]; }
  uint32_t mapping_[kCommandTotal];
  uint32_t auto_hold_[2];
  QComboBox* filter_;
  QTreeWidget* list_;
};

class GamepadDialog : public QDialog {
  Q_OBJECT
 public:
  explicit GamepadDialog(QWidget* parent);

 private:
  void refresh();
  ButtonBinding pads_[4][kPadButtons];
  std::vector<class QPushButton*> buttons_;
};

// "InputType": the device of port 1, port 2 and the expansion port, listed
// from the core's device names.
class PortsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PortsDialog(QWidget* parent);
  QComboBox* port(int index) const { return ports_[index]; }   // 0, 1, 2 = expansion
  // Stores the choices in the settings and rebuilds the ports.
  void apply();

 private:
  QComboBox* ports_[3];
};

// The eight DIP switches of the loaded VS System game.
class DipDialog : public QDialog {
  Q_OBJECT
 public:
  explicit DipDialog(QWidget* parent);
  QCheckBox* box(int bit) const { return boxes_[bit]; }
  // Flips the switches that changed, as the toggle commands do.
  void apply();

 private:
  QCheckBox* boxes_[8];
  uint8_t shown_ = 0;
};

std::string BindingText(const ButtonBinding& b);
// The folder a file chooser starts in: dir, made when it is missing (a
// chooser given a folder that does not exist types its name into the name
// box), else the nearest folder above it that exists.
QString ChooserFolder(const std::string& dir);
bool ChooseAviEncoder(QWidget* parent, AviOptions* options);
int ChooseArchiveMember(const std::vector<std::string>& names);
