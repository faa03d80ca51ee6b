// Host data of the peripheral devices.
#include "host/device_input.h"
#include <cstring>
#include "core/emu.h"
#include "core/input/devices.h"
#include "core/input/input.h"
#include "core/ppu/video.h"
#include "host/host_app.h"
#include "host/settings.h"

namespace {

// The single zero-initialised instance below is what the emulated ports point into. Its address
// never changes, so pointers handed out once stay valid while sampling rewrites the contents in
// place.
struct HostDevices {
  InputMouse mouse;             // shared by every device that aims
  uint32_t mat[2];              // Power Pad buttons of ports 0 and 1
  uint8_t fc_byte;              // HyperShot, Quiz King, Top Rider
  uint32_t fc_word;             // Mahjong, Family Trainer
  uint8_t keys[kSuborKeyboardKeys];
  uint8_t barcode[kBarcodeBytes + 1];
  bool keyboard_capture;
};
HostDevices devices;

// Ports 0 and 1 each get their own mat word; a higher index, such as the 2 passed for the
// expansion port, gets fc_word. A kind without host data yields null.
void* DataOf(InputDataKind kind, int port) {
  switch (kind) {
    case InputDataKind::kMouse: return &devices.mouse;
    case InputDataKind::kWord: return port < 2 ? static_cast<void*>(&devices.mat[port]) : &devices.fc_word;
    case InputDataKind::kByte: return &devices.fc_byte;
    case InputDataKind::kKeys: return devices.keys;
    case InputDataKind::kBarcode: return devices.barcode;
    case InputDataKind::kNone: break;
  }
  return nullptr;
}

// Binding i sets bit i, so the order of the settings array fixes the bit layout: entries 0 and 3
// held give 0x09. N must not exceed 32.
template <int N>
uint32_t HeldBits(const ButtonBinding (&bindings)[N]) {
  uint32_t bits = 0;
  for (int i = 0; i < N; i++)
    if (BindingHeld(bindings[i])) bits |= 1u << i;
  return bits;
}

}  // namespace

// Gamepad ports keep the data pointer they already have, while the expansion pointer is always
// overwritten, with null if its device needs no host data.
void HostAttachDeviceData() {
  for (int p = 0; p < 2; p++)
    if (input_state.ports[p].type != InputGamepad)
      input_state.ports[p].data = DataOf(InputPortDataKind(input_state.ports[p].type), p);
  input_state.expansion.data = DataOf(InputExpansionDataKind(input_state.expansion.type), 2);
}

// With active false the attached devices are written as zero rather than skipped, so a key held at
// that moment does not stay pressed.
void HostSampleDevices(bool active) {
  const HostSettings& s = host_settings;
  for (int p = 0; p < 2; p++) {
    const int type = input_state.ports[p].type;
    if (type == InputPowerPadA || type == InputPowerPadB)
      devices.mat[p] = active ? HeldBits(s.power_pad[p]) : 0;
  }
  switch (input_state.expansion.type) {
    case InputFcHyperShot: devices.fc_byte = active ? uint8_t(HeldBits(s.hyper_shot)) : 0; break;
    case InputFcQuizKing: devices.fc_byte = active ? uint8_t(HeldBits(s.quiz_king)) : 0; break;
    case InputFcMahjong: devices.fc_word = active ? HeldBits(s.mahjong) : 0; break;
    case InputFcFamilyTrainerA:
    case InputFcFamilyTrainerB: devices.fc_word = active ? HeldBits(s.family_trainer) : 0; break;
    case InputFcFamilyKeyboard:
      // Both keyboards share this buffer. Clearing all of it releases the keys when capture is off
      // and leaves nothing behind from the other layout.
      memset(devices.keys, 0, sizeof devices.keys);
      if (active && devices.keyboard_capture)
        for (int i = 0; i < kFamilyKeyboardKeys; i++) devices.keys[i] = BindingHeld(s.family_keyboard[i]);
      break;
    case InputFcSuborKeyboard:
      memset(devices.keys, 0, sizeof devices.keys);
      if (active && devices.keyboard_capture)
        for (int i = 0; i < 96; i++) devices.keys[i] = BindingHeld(s.subor_keyboard[i]);
      break;
    default: break;
  }
}

void HostSetMouse(int x, int y, bool inside, uint32_t buttons) {
  devices.mouse.x = x < 0 ? 0 : x > 255 ? 255 : x;
  devices.mouse.y = y < 0 ? 0 : y > 239 ? 239 : y;
  // Aimed away from the picture, a Zapper's trigger shoots off the screen.
  devices.mouse.buttons = inside ? (buttons & 3) : (buttons ? 2u : 0u);
}

void HostToggleKeyboardCapture() {
  devices.keyboard_capture = !devices.keyboard_capture;
  VideoShowMessage(devices.keyboard_capture ? "Keyboard capture on." : "Keyboard capture off.");
}

bool HostKeyboardCapture() { return devices.keyboard_capture; }

bool HostDevicesUseMouse() {
  return InputPortDataKind(input_state.ports[0].type) == InputDataKind::kMouse ||
         InputPortDataKind(input_state.ports[1].type) == InputDataKind::kMouse ||
         InputExpansionDataKind(input_state.expansion.type) == InputDataKind::kMouse;
}
