#pragma once
// Keyboard keys by native scan code (the X keyboard code: the kernel's key
// number plus 8), so bindings stay on the same physical keys whatever the
// keyboard layout. Names are those of a US keyboard.
#include <cstdint>
#include <string>

enum : uint8_t {
  KeyEscape = 9, Key1 = 10, Key9 = 18, Key0 = 19, KeyMinus = 20, KeyEquals = 21, KeyBackspace = 22,
  KeyTab = 23, KeyQ = 24, KeyW = 25, KeyE = 26, KeyR = 27, KeyT = 28, KeyY = 29, KeyU = 30,
  KeyI = 31, KeyO = 32, KeyP = 33, KeyLeftBracket = 34, KeyRightBracket = 35, KeyEnter = 36,
  KeyLeftCtrl = 37, KeyA = 38, KeyS = 39, KeyD = 40, KeyF = 41, KeyG = 42, KeyH = 43, KeyJ = 44,
  KeyK = 45, KeyL = 46, KeySemicolon = 47, KeyApostrophe = 48, KeyGrave = 49, KeyLeftShift = 50,
  KeyBackslash = 51, KeyZ = 52, KeyX = 53, KeyC = 54, KeyV = 55, KeyB = 56, KeyN = 57, KeyM = 58,
  KeyComma = 59, KeyPeriod = 60, KeySlash = 61, KeyRightShift = 62, KeyPadMultiply = 63,
  KeyLeftAlt = 64, KeySpace = 65, KeyCapsLock = 66, KeyF1 = 67, KeyF9 = 75, KeyF10 = 76,
  KeyNumLock = 77, KeyScrollLock = 78, KeyF11 = 95, KeyF12 = 96, KeyPadEnter = 104,
  KeyRightCtrl = 105, KeyPadDivide = 106, KeyPrint = 107, KeyRightAlt = 108, KeyHome = 110,
  KeyUp = 111, KeyPageUp = 112, KeyLeft = 113, KeyRight = 114, KeyEnd = 115, KeyDown = 116,
  KeyPageDown = 117, KeyInsert = 118, KeyDelete = 119, KeyPause = 127,
};

// The key's name, or "Key 0x%.2x" for keys without one.
std::string KeyName(int code);
