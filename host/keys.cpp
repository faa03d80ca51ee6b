/*
 * Turns a native scan code into display text by searching a constant table from the top, and
 * builds a hexadecimal label for a code that has no row. The result is a new std::string on each
 * call, so callers never share a buffer.
 */
#include "host/keys.h"
#include <cstdio>

namespace {

struct KeyNameEntry {
  uint8_t code;
  const char* name;
};

// The search does not depend on the order of rows, and gaps are allowed: 92, 93 and 97 to 103 have
// no row and get the hexadecimal label.
const KeyNameEntry kKeyNames[] = {
    {9, "Escape"}, {10, "1"}, {11, "2"}, {12, "3"}, {13, "4"}, {14, "5"}, {15, "6"}, {16, "7"},
    {17, "8"}, {18, "9"}, {19, "0"}, {20, "Minus"}, {21, "Equals"}, {22, "Backspace"}, {23, "Tab"},
    {24, "Q"}, {25, "W"}, {26, "E"}, {27, "R"}, {28, "T"}, {29, "Y"}, {30, "U"}, {31, "I"},
    {32, "O"}, {33, "P"}, {34, "Left Bracket"}, {35, "Right Bracket"}, {36, "Enter"},
    {37, "Left Ctrl"}, {38, "A"}, {39, "S"}, {40, "D"}, {41, "F"}, {42, "G"}, {43, "H"}, {44, "J"},
    {45, "K"}, {46, "L"}, {47, "Semicolon"}, {48, "Apostrophe"}, {49, "Grave"},
    {50, "Left Shift"}, {51, "Backslash"}, {52, "Z"}, {53, "X"}, {54, "C"}, {55, "V"}, {56, "B"},
    {57, "N"}, {58, "M"}, {59, "Comma"}, {60, "Period"}, {61, "Slash"}, {62, "Right Shift"},
    {63, "Numpad *"}, {64, "Left Alt"}, {65, "Space"}, {66, "Caps Lock"}, {67, "F1"}, {68, "F2"},
    {69, "F3"}, {70, "F4"}, {71, "F5"}, {72, "F6"}, {73, "F7"}, {74, "F8"}, {75, "F9"},
    {76, "F10"}, {77, "Num Lock"}, {78, "Scroll Lock"}, {79, "Numpad 7"}, {80, "Numpad 8"},
    {81, "Numpad 9"}, {82, "Numpad -"}, {83, "Numpad 4"}, {84, "Numpad 5"}, {85, "Numpad 6"},
    {86, "Numpad +"}, {87, "Numpad 1"}, {88, "Numpad 2"}, {89, "Numpad 3"}, {90, "Numpad 0"},
    {91, "Numpad ."}, {94, "Less Than"}, {95, "F11"}, {96, "F12"}, {104, "Numpad Enter"},
    {105, "Right Ctrl"}, {106, "Numpad /"}, {107, "Print Screen"}, {108, "Right Alt"},
    {110, "Home"}, {111, "Up"}, {112, "Page Up"}, {113, "Left"}, {114, "Right"}, {115, "End"},
    {116, "Down"}, {117, "Page Down"}, {118, "Insert"}, {119, "Delete"}, {127, "Pause"},
    {133, "Left Windows"}, {134, "Right Windows"}, {135, "Menu"},
};

}  // namespace

std::string KeyName(int code) {
  for (const KeyNameEntry& e : kKeyNames)
    if (e.code == code) return e.name;
  char text[16];
  // The mask leaves two hex digits, so the text is 8 characters at most and fits: 92 gives "Key
  // 0x5c". The table is compared with the unmasked code, so 265 does not match Escape but prints
  // as "Key 0x09".
  snprintf(text, sizeof text, "Key 0x%.2x", code & 0xFF);
  return text;
}
