#pragma once
// Controller ports 0x4016/0x4017, the expansion port, the standard pads and
// the four-player adapters, and the per-frame input hand-over.
#include <cstdint>
#include <string>
#include "core/state/state.h"

struct MovieRecord;

// Callbacks of a device in controller port 0 or 1; null slots are skipped.
struct InputDriver {
  uint8_t (*Read)(int port);
  void (*Write)(uint8_t value);
  void (*Strobe)(int port);
  void (*Update)(int port, void* data, int attrib);
  void (*SlHook)(int port, uint8_t* bg, uint8_t* spr, uint32_t line_timestamp, int final_width);
  void (*Draw)(int port, uint8_t* frame_buffer, int attrib);
  void (*Log)(int port, MovieRecord* record);
  void (*Load)(int port, const MovieRecord* record);
};

// The same for the Famicom expansion-port device.
struct InputDriverFc {
  uint8_t (*Read)(int port, uint8_t value_so_far);
  void (*Write)(uint8_t value);
  void (*Strobe)();
  void (*Update)(void* data, int attrib);
  void (*SlHook)(uint8_t* bg, uint8_t* spr, uint32_t line_timestamp, int final_width);
  void (*Draw)(uint8_t* frame_buffer, int attrib);
  void (*Log)(MovieRecord* record);
  void (*Load)(const MovieRecord* record);
};

struct InputPort {
  int index;
  int attrib;
  int type;
  void* data;
  const InputDriver* driver;
};

struct InputExpansionPort {
  int attrib;
  int type;
  void* data;
  const InputDriverFc* driver;
};

// Port device codes.
enum : int {
  InputNone = 0, InputGamepad = 1, InputZapper = 2, InputPowerPadA = 3, InputPowerPadB = 4,
  InputArkanoid = 5, InputPortTypeCount = 6,
};
// Expansion-port device codes.
enum : int {
  InputFcNone = 0, InputFcArkanoid = 1, InputFcShadow = 2, InputFcFourPlayer = 3,
  InputFcFamilyKeyboard = 4, InputFcSuborKeyboard = 5, InputFcHyperShot = 6, InputFcMahjong = 7,
  InputFcQuizKing = 8, InputFcFamilyTrainerA = 9, InputFcFamilyTrainerB = 10, InputFcOekaKids = 11,
  InputFcBarcodeWorld = 12, InputFcTopRider = 13, InputFcTypeCount = 14,
};
// Pad byte bits.
enum : uint8_t {
  PadA = 0x01, PadB = 0x02, PadSelect = 0x04, PadStart = 0x08,
  PadUp = 0x10, PadDown = 0x20, PadLeft = 0x40, PadRight = 0x80,
};

// The controller ports' serial state, the pads shown and the pads the host
// hands in.
struct PadState {
  uint8_t pad_bits[4];
  uint8_t read_bit[2];
  uint8_t adapter_read_bit[2];
  uint8_t last_strobe;
  bool four_score;
  uint32_t display_pads;
  uint8_t zapper_state[2];  // "ZBG0"/"ZBG1": one byte per port for the light gun
  // Set by the VS System support when the game's players' controls are exchanged.
  bool vs_swap_controllers;
  // Byte n is pad n+1; both gamepad ports read this word (port 0 bytes 0 and 2,
  // port 1 bytes 1 and 3) unless the host gives them another one.
  uint32_t host_pads;
};
// The ports, the pads and the host's gamepad options: input_state, below.
extern const StateField input_state_fields[];

// Program hooks of the input layer.
struct InputHooks {
  // Devices of the other peripheral kinds are created through these (null:
  // the port gets the do-nothing driver). They start as the core's own device
  // table (core/input/devices.h); the codes a factory gives a driver for are
  // the devices a port can hold.
  const InputDriver* (*port_device_factory)(int port, int type);
  const InputDriverFc* (*expansion_device_factory)(int type);
  // Network play: while a session runs, exchanges pad_bits with the server
  // (the bytes come back merged from all players). Null: no network play.
  void (*network_exchange)(uint8_t pads[4]);
  // One-shot pad overrides from scripts: returns true and sets *value when
  // pad p (0-3) has a pending override (which is then consumed).
  bool (*pad_override)(int pad, uint8_t* value);
};
extern InputHooks input_hooks;

const char* InputPortTypeName(int type);        // "<invalid ESI>" outside 0-5
const char* InputExpansionTypeName(int type);   // "<invalid ESIFC>" outside 0-13

// False when the port's type names a device that is not available (its
// driver is the do-nothing stand-in); true for "<none>" and real devices.
bool InputPortHasDevice(int port);
bool InputExpansionHasDevice();

void InputInit();     // power-on: counters, bus handlers, drivers
void InputPower();    // the same, as the frame loop's power step calls it
void InputSetPort(int port, int type, void* data, int attrib);
void InputSetExpansion(int type, void* data, int attrib);
void InputUpdateFrame();    // devices, network exchange, movie record/playback
void InputUpdate();
void InputDraw(uint8_t* frame_buffer);
// Light-gun sensing hook from the renderer: InputScanlineHook (core/hooks.h).
void InputScanline(uint8_t* bg, uint8_t* spr, uint32_t line_timestamp, int final_width);

uint8_t InputReadPort(uint32_t address);
uint8_t InputReadVs(uint32_t address);
void InputWriteStrobe(uint32_t address, uint8_t value);

// ---- Host side: the pads the host hands to the gamepads -------------------

// Sets pad (0-3) for the coming frames.
void InputSetPad(int pad, uint8_t bits);
// Puts gamepads on both ports reading host_pads, with or without the adapter.
void InputUseGamepads(bool with_four_score);
// Builds the three ports from configured device codes: the loaded game's
// wishes (GameInfo input/expansion_input, -1 = none) replace them, and the
// four-score option puts gamepads on both ports. Gamepads read host_pads;
// other devices get data[] (null entries: the device keeps its own).
void InputSetupPorts(int port0, int port1, int expansion, bool four_score_option,
                     void* const data[3] = nullptr);

// Sampling of bound buttons into a pad word: the up+down/left+right filter,
// turbo with the autofire phase and auto-hold. The host fills pressed (the
// eight buttons of each pad, byte n pad n+1) and turbo (bit 0 turbo A, bit 1
// turbo B of pad n in bits 2n, 2n+1) and calls InputSampleGamepads.
struct GamepadSample {
  uint32_t pressed;
  uint8_t turbo;
  bool auto_hold_key;
  bool auto_hold_clear_key;
};
struct GamepadOptions {
  bool allow_udlr = true;        // "allowUDLR"
  bool desync_autofire = false;  // "DesynchAutoFire"
};
struct AutoHold {
  uint32_t held;
  uint32_t toggled;
  uint8_t retoggle;
};

// The input layer's state in one record.
struct InputState {
  InputPort ports[2] = {{0, 0, 0, nullptr, nullptr}, {1, 0, 0, nullptr, nullptr}};
  InputExpansionPort expansion;
  PadState pads;
  GamepadOptions gamepad;
  AutoHold auto_hold;
};
extern InputState input_state;
uint32_t InputFilterUdlr(uint32_t js);
std::string InputHeldText(uint32_t held);
// Returns the new host_pads value (also stored there); while a movie plays
// the previous value stays.
uint32_t InputSampleGamepads(const GamepadSample& sample);

// Installs the pad display's video sources; EmuInitialize calls it.
void InputInstallHooks();
