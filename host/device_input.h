#pragma once
// The host data of the peripheral devices: the mouse over the picture (the
// Zapper, the paddles, the tablet), the Power Pad mats and the expansion
// devices' buttons and keys from their bindings, and the ports built from
// the configured device codes ("InputType").
#include <cstdint>

// Hands every attached device other than the gamepads its host data below
// (after HostSetPorts has built the ports).
void HostAttachDeviceData();
// Samples the attached devices' host data from the polled keys (only the
// devices in the ports; nothing when none but gamepads are attached).
void HostSampleDevices(bool active);
// The mouse in picture coordinates (0-255, 0-239; outside: clamped, with
// the off-screen bit set), buttons bit 0 left, bit 1 right.
void HostSetMouse(int x, int y, bool inside, uint32_t buttons);
// Keyboard capture for the Family and Subor keyboards: while on, the
// polled keys go to the emulated keyboard.
void HostToggleKeyboardCapture();
bool HostKeyboardCapture();
// Whether any attached device reads the mouse (the picture then takes
// mouse events and shows a cross cursor).
bool HostDevicesUseMouse();
