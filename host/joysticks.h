#pragma once
// Joysticks and game controllers through SDL2 (no SDL video): devices come
// and go while the program runs; none attached is no error.
#include <SDL.h>
#include <cstdint>
#include <vector>

struct ButtonBinding;

class Joysticks {
 public:
  ~Joysticks();
  void Start();          // initialises the joystick subsystem, opens what is attached
  void Poll();           // hot-plug events and fresh states
  bool Held(const ButtonBinding& binding, int alternative) const;
  // Any control held now (for capturing a binding): its device and code.
  bool AnyHeld(int* device, uint16_t* control, uint8_t guid[16]) const;
  int count() const { return int(devices_.size()); }

 private:
  struct Device {
    SDL_Joystick* joystick;
    SDL_JoystickID id;
    SDL_JoystickGUID guid;
  };
  bool ControlHeld(const Device& d, uint16_t control) const;
  void Open(int index);
  std::vector<Device> devices_;
  bool started_ = false;
};
