#pragma once
// The peripheral devices: the Zapper (and its VS System form), the Power Pad
// and the Arkanoid paddle in the controller ports, and the Famicom
// expansion-port devices. input.cpp builds them through the two factories.
#include <cstdint>
#include "core/input/input.h"

// The host's mouse as the devices read it: a position in the emulated
// 256 x 240 picture and the buttons (bit 0 left / trigger, bit 1 right: the
// Zapper aims off the screen).
struct InputMouse {
  int32_t x, y;
  uint32_t buttons;
};

// Keys of the two keyboards: key k of row r is index 8r + k, k 0-3 the four
// bits of the first column half ($4017 bits 1-4), 4-7 those of the second.
enum : int {
  kFamilyKeyboardRows = 9, kFamilyKeyboardKeys = 72,
  kSuborKeyboardRows = 13, kSuborKeyboardKeys = 104,
  kBarcodeBytes = 20,
};
// Host data of the keyboards: one byte per key, non-zero while pressed.
// Host data of Barcode World: kBarcodeBytes + 1 bytes; a non-zero first byte
// hands over a new code (the device takes it and clears that byte).

const InputDriver* InputCreatePortDevice(int port, int type);
const InputDriverFc* InputCreateExpansionDevice(int type);

// What a device reads through its host data pointer: the mouse (InputMouse),
// a word of buttons or mat numbers (uint32_t, bit n = button n), a byte of
// buttons, the keyboard's keys or the barcode buffer. Every host attaches
// its data by this one mapping.
enum class InputDataKind : uint8_t { kNone, kMouse, kWord, kByte, kKeys, kBarcode };
InputDataKind InputPortDataKind(int type);
InputDataKind InputExpansionDataKind(int type);

// The Zapper of a port, for tests and the movie records.
struct ZapperInfo {
  int x, y, buttons, vs_reads;
  uint8_t hold;
  int scan_position;
  uint64_t hit_time;
};
ZapperInfo InputZapperInfo(int port);
// Clears every device's state (the Zappers, paddles, mats, expansion devices).
void InputPortDevicesReset();
void InputExpansionDevicesReset();

// Shared by the two light guns and the two paddles.
// Light sensing over the drawn part of the current scanline: pixels within 4
// of the aim point whose colour is bright (red + green + blue > 299) set
// *hit_time to the CPU cycle they were drawn at.
void InputSenseLight(int* scan_position, uint64_t* hit_time, int aim_x, int aim_y, const uint8_t* bg,
                     const uint8_t* spr, uint32_t start, int final_x);
// Bright light seen no more than `window` CPU cycles ago (after bringing the
// picture up to the CPU's time).
bool InputLightSeen(uint64_t hit_time, int window);
void InputDrawSight(uint8_t* frame, int x, int y);
uint8_t InputPaddlePosition(int x);

// Device names for command lines and scripts: "gamepad", "zapper", ... for
// port codes, "paddle", "hypershot-gun", ... for expansion codes. -1 when
// the name is not known.
int InputPortDeviceFromName(const char* name);
int InputExpansionDeviceFromName(const char* name);
const char* InputPortDeviceShortName(int type);
const char* InputExpansionDeviceShortName(int type);
