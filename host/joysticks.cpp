/*
 * Keeps a list of open SDL joysticks and tells whether a control on them is held. Start opens what
 * is attached, Poll follows plugging and refreshes the states, and Held and AnyHeld read what the
 * last Poll left. A control is a 16-bit code that AnyHeld builds and ControlHeld takes apart.
 */
#include "host/joysticks.h"
#include <cstring>
#include "host/settings.h"

namespace {
constexpr int kAxisThreshold = 16384;
}

Joysticks::~Joysticks() {
  for (Device& d : devices_) SDL_JoystickClose(d.joystick);
}

void Joysticks::Start() {
  if (started_) return;
  // SDL may otherwise drop input while no window of its own has the focus; HostUpdateInput decides
  // about background input instead.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;   // no joystick support: keyboard only
  started_ = true;
  for (int i = 0; i < SDL_NumJoysticks(); i++) Open(i);
}

void Joysticks::Open(int index) {
  SDL_Joystick* j = SDL_JoystickOpen(index);
  if (!j) return;
  SDL_JoystickID id = SDL_JoystickInstanceID(j);
  // SDL also announces joysticks present at start as added, so one can arrive twice. The extra
  // open is closed again to balance SDL's count.
  for (const Device& d : devices_)
    if (d.id == id) {
      SDL_JoystickClose(j);
      return;
    }
  devices_.push_back({j, id, SDL_JoystickGetGUID(j)});
}

void Joysticks::Poll() {
  if (!started_) return;
  SDL_Event e;
  SDL_PumpEvents();
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED) > 0) {
    // The field holds a device index for an added joystick, but an instance id for a removed one.
    if (e.type == SDL_JOYDEVICEADDED) Open(e.jdevice.which);
    if (e.type == SDL_JOYDEVICEREMOVED) {
      for (size_t i = 0; i < devices_.size(); i++)
        if (devices_[i].id == e.jdevice.which) {
          SDL_JoystickClose(devices_[i].joystick);
          devices_.erase(devices_.begin() + long(i));
          break;
        }
    }
  }
  // States are read directly, so other events are dropped before they fill the queue.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_JoystickUpdate();
}

bool Joysticks::ControlHeld(const Device& d, uint16_t c) const {
  if (c & JoyAxisFlag) {
    // Low bits 5 mean axis 2, positive side: 5 >> 1 is 2, and bit 0 is set.
    int axis = (c & 0x3FFF) >> 1;
    int v = SDL_JoystickGetAxis(d.joystick, axis);
    return (c & 1) ? v > kAxisThreshold : v < -kAxisThreshold;
  }
  if (c & JoyHatFlag) {
    int hat = (c & 0x3FFF) >> 4;
    return (SDL_JoystickGetHat(d.joystick, hat) & (c & 0xF)) != 0;
  }
  return SDL_JoystickGetButton(d.joystick, c) != 0;
}

// device[k] counts among the attached devices of the same identity (all
// devices when the identity is unset), so two alike pads stay apart.
bool Joysticks::Held(const ButtonBinding& b, int k) const {
  static const uint8_t kZero[16] = {};
  bool any = memcmp(b.device_id[k], kZero, 16) == 0;
  int ordinal = 0;
  for (const Device& d : devices_) {
    if (!any && memcmp(d.guid.data, b.device_id[k], 16) != 0) continue;
    if (ordinal++ == b.device[k]) return ControlHeld(d, b.button[k]);
  }
  return false;
}

bool Joysticks::AnyHeld(int* device, uint16_t* control, uint8_t guid[16]) const {
  for (size_t n = 0; n < devices_.size(); n++) {
    const Device& d = devices_[n];
    auto found = [&](uint16_t c) {
      int ordinal = 0;
      // Counts earlier devices of the same identity, which is the number Held compares with
      // device[k].
      for (size_t m = 0; m < n; m++) ordinal += memcmp(devices_[m].guid.data, d.guid.data, 16) == 0;
      *device = ordinal;
      *control = c;
      memcpy(guid, d.guid.data, 16);
      return true;
    };
    for (int b = 0; b < SDL_JoystickNumButtons(d.joystick) && b < 0x4000; b++)
      if (SDL_JoystickGetButton(d.joystick, b)) return found(uint16_t(b));
    for (int a = 0; a < SDL_JoystickNumAxes(d.joystick) && a < 0x1000; a++) {
      int v = SDL_JoystickGetAxis(d.joystick, a);
      if (v > kAxisThreshold) return found(uint16_t(JoyAxisFlag | a << 1 | 1));
      if (v < -kAxisThreshold) return found(uint16_t(JoyAxisFlag | a << 1));
    }
    for (int h = 0; h < SDL_JoystickNumHats(d.joystick) && h < 0x100; h++) {
      int v = SDL_JoystickGetHat(d.joystick, h);
      for (int bit = 1; bit <= 8; bit <<= 1)
        if (v & bit) return found(uint16_t(JoyHatFlag | h << 4 | bit));
    }
  }
  return false;
}
