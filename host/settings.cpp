#include "host/settings.h"
#include <cstring>
#include "host/commands.h"
#include "host/keys.h"

HostSettings host_settings;

ButtonBinding KeyBinding(uint16_t scan_code) {
  ButtonBinding b;
  memset(&b, 0, sizeof b);
  b.type[0] = BindKey;
  b.button[0] = scan_code;
  b.count = 1;
  return b;
}

static ButtonBinding Unbound() {
  ButtonBinding b;
  memset(&b, 0, sizeof b);
  return b;
}

void SettingsDefaultGamepads(ButtonBinding pads[4][kPadButtons]) {
  for (int p = 0; p < 4; p++)
    for (int b = 0; b < kPadButtons; b++) pads[p][b] = Unbound();
  // Pad 1: F = A, D = B, S = Select, Enter = Start, the arrows, turbo A and B on V and C.
  static const uint8_t kPad1[kPadButtons] = {KeyF, KeyD, KeyS, KeyEnter, KeyUp,
                                             KeyDown, KeyLeft, KeyRight, KeyV, KeyC};
  for (int b = 0; b < kPadButtons; b++) pads[0][b] = KeyBinding(kPad1[b]);
}

void SettingsDefaultPowerPad(ButtonBinding pad[2][12]) {
  static const uint8_t kKeys[12] = {KeyO, KeyP, KeyLeftBracket, KeyRightBracket, KeyK, KeyL,
                                    KeySemicolon, KeyApostrophe, KeyM, KeyComma, KeyPeriod, KeySlash};
  for (int side = 0; side < 2; side++)
    for (int i = 0; i < 12; i++) pad[side][i] = KeyBinding(kKeys[i]);
}

void SettingsDefaultKeyboards(ButtonBinding family[72], ButtonBinding subor[96]) {
  // The Family Keyboard's matrix, entry 8 x row + 4 x half + bit (bits 1-4
  // of $4017), on the host keys of the same or a nearby label. STOP is End,
  // the yen key Backslash, KANA Right Alt, GRPH Left Alt, "_" Right Ctrl,
  // CLR/HOME Home.
  static const uint8_t kFamily[72] = {
      KeyRightBracket, KeyLeftBracket, KeyEnter, uint8_t(KeyF1 + 7), KeyEnd, KeyBackslash, KeyRightShift, KeyRightAlt,
      KeySemicolon, KeyApostrophe, KeyGrave, uint8_t(KeyF1 + 6), KeyEquals, KeyMinus, KeySlash, KeyRightCtrl,
      KeyK, KeyL, KeyO, uint8_t(KeyF1 + 5), Key0, KeyP, KeyComma, KeyPeriod,
      KeyJ, KeyU, KeyI, uint8_t(KeyF1 + 4), uint8_t(Key1 + 7), Key9, KeyN, KeyM,
      KeyH, KeyG, KeyY, uint8_t(KeyF1 + 3), uint8_t(Key1 + 5), uint8_t(Key1 + 6), KeyV, KeyB,
      KeyD, KeyR, KeyT, uint8_t(KeyF1 + 2), uint8_t(Key1 + 3), uint8_t(Key1 + 4), KeyC, KeyF,
      KeyA, KeyS, KeyW, uint8_t(KeyF1 + 1), uint8_t(Key1 + 2), KeyE, KeyZ, KeyX,
      KeyLeftCtrl, KeyQ, KeyEscape, KeyF1, uint8_t(Key1 + 1), Key1, KeyLeftAlt, KeyLeftShift,
      KeyLeft, KeyRight, KeyUp, KeyHome, KeyInsert, KeyDelete, KeySpace, KeyDown,
  };
  for (int i = 0; i < 72; i++) family[i] = KeyBinding(kFamily[i]);
  // The Subor keyboard sees the host keys one to one: entry n reads the key
  // whose scan code is n + 9 (Escape first), which covers the main block.
  for (int i = 0; i < 96; i++) subor[i] = KeyBinding(uint16_t(9 + i));
}

HostSettings::HostSettings() {
  SettingsDefaultPowerPad(power_pad);
  static const uint8_t kQuiz[6] = {KeyQ, KeyW, KeyE, KeyR, KeyT, KeyY};
  for (int i = 0; i < 6; i++) quiz_king[i] = KeyBinding(kQuiz[i]);
  static const uint8_t kTrainer[12] = {KeyO, KeyP, KeyLeftBracket, KeyRightBracket, KeyK, KeyL,
                                       KeySemicolon, KeyApostrophe, KeyM, KeyComma, KeyPeriod, KeySlash};
  for (int i = 0; i < 12; i++) family_trainer[i] = KeyBinding(kTrainer[i]);
  static const uint8_t kHyper[4] = {KeyQ, KeyW, KeyE, KeyR};
  for (int i = 0; i < 4; i++) hyper_shot[i] = KeyBinding(kHyper[i]);
  static const uint8_t kMahjong[21] = {KeyQ, KeyW, KeyE, KeyR, KeyT, KeyA, KeyS, KeyD, KeyF, KeyG, KeyH,
                                       KeyJ, KeyK, KeyL, KeyZ, KeyX, KeyC, KeyV, KeyB, KeyN, KeyM};
  for (int i = 0; i < 21; i++) mahjong[i] = KeyBinding(kMahjong[i]);
  SettingsDefaultGamepads(gamepad);
  memset(gamepad_preset, 0, sizeof gamepad_preset);
  SettingsDefaultKeyboards(family_keyboard, subor_keyboard);
  CommandSetDefaultMapping(command_mapping);
}
