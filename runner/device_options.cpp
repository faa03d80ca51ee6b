// Devices in the runner: the port options, the host data each device reads
// (the runner plays the host), and the device words of input scripts.
#include "runner/device_options.h"
#include <cstdlib>
#include <cstring>
#include "core/emu.h"
#include "core/input/devices.h"
#include "core/input/input.h"

namespace {

// The host data of the three ports: the mouse for aiming devices, a word of
// buttons for mats and button devices, and the keyboards' and barcode
// reader's buffers for the expansion port.
struct HostData {
  InputMouse mouse[3];
  uint32_t word[3];
  uint8_t byte;
  uint8_t keys[kSuborKeyboardKeys];
  uint8_t barcode[kBarcodeBytes + 1];
};
// The devices are handed pointers into this object, so it has to outlive them and stay in place;
// it is refilled, never replaced.
HostData host;

enum DeviceWordKind { kAim, kTrigger, kOffscreen, kMat, kButton, kKey, kBarcode };

// One bit per word kind, so a device's abilities combine into a mask that RunnerParseDeviceWord
// tests against the word's own bit.
enum Feature : unsigned {
  kAims = 1, kTriggers = 2, kOffscreens = 4, kMats = 8, kButtons = 16, kKeys = 32, kBarcodes = 64,
};

// What each device's script words can do, and their ranges.
struct DeviceFeatures {
  unsigned features;
  uint32_t max_value;   // highest button bit, key or mat number
};

// A type not listed has no features, so every device word aimed at it is refused; gamepads fall
// under this.
DeviceFeatures PortFeatures(int type) {
  switch (type) {
    case InputZapper: return {kAims | kTriggers | kOffscreens, 0};
    case InputArkanoid: return {kAims | kTriggers, 0};
    case InputPowerPadA:
    case InputPowerPadB: return {kMats, 12};
  }
  return {0, 0};
}

DeviceFeatures ExpansionFeatures(int type) {
  switch (type) {
    case InputFcArkanoid:
    case InputFcShadow:
    case InputFcOekaKids: return {kAims | kTriggers, 0};
    case InputFcFamilyKeyboard: return {kKeys, kFamilyKeyboardKeys - 1};
    case InputFcSuborKeyboard: return {kKeys, kSuborKeyboardKeys - 1};
    // The number is the highest bit, not a count: 3 allows buttons 0 to 3.
    case InputFcHyperShot: return {kButtons, 3};
    case InputFcMahjong: return {kButtons, 20};
    case InputFcQuizKing:
    case InputFcTopRider: return {kButtons, 7};
    case InputFcFamilyTrainerA:
    case InputFcFamilyTrainerB: return {kMats, 12};
    case InputFcBarcodeWorld: return {kBarcodes, 0};
  }
  return {0, 0};
}

// Target 0 and 1 are the ports, 2 the expansion port.
void* DataOf(InputDataKind kind, int target) {
  switch (kind) {
    case InputDataKind::kMouse: return &host.mouse[target];
    case InputDataKind::kWord: return &host.word[target];
    case InputDataKind::kByte: return &host.byte;
    case InputDataKind::kKeys: return host.keys;
    case InputDataKind::kBarcode: return host.barcode;
    case InputDataKind::kNone: break;
  }
  return nullptr;
}

bool ParseWhole(const std::string& text, long lo, long hi, long* out) {
  // Nine digits at most keep the value below 2^31, so strtol cannot overflow even where long has
  // 32 bits. Signs and spaces fail the digit test, and *out is written only on success.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  long v = strtol(text.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

const char* TargetName(int target) { return target == 0 ? "port 1" : target == 1 ? "port 2" : "the expansion port"; }

const char* DeviceName(int target) {
  return target < 2 ? InputPortTypeName(input_state.ports[target].type)
                    : InputExpansionTypeName(input_state.expansion.type);
}

}  // namespace

bool RunnerParsePortDevice(const char* name, int* type) {
  int t = InputPortDeviceFromName(name);
  if (t < 0) return false;
  *type = t;
  return true;
}

bool RunnerParseExpansionDevice(const char* name, int* type) {
  int t = InputExpansionDeviceFromName(name);
  if (t < 0) return false;
  *type = t;
  return true;
}

void RunnerPrintDeviceNames(FILE* out) {
  fprintf(out, "\nPort devices (--port1, --port2):");
  for (int t = 0; t < InputPortTypeCount; t++) fprintf(out, " %s", InputPortDeviceShortName(t));
  fprintf(out, "\nExpansion devices (--expansion):");
  for (int t = 0; t < InputFcTypeCount; t++) fprintf(out, " %s", InputExpansionDeviceShortName(t));
  fprintf(out, "\n");
}

// Later sources override earlier ones: gamepads and an empty expansion port, then the game's
// wishes, then the options. A negative entry means no choice and leaves the earlier one standing.
void RunnerSetupDevices(const RunnerOptions& opts) {
  // Clears buttons, keys and aim positions left from an earlier setup.
  host = HostData{};
  int types[3] = {InputGamepad, InputGamepad, InputFcNone};
  if (game_info) {
    if (game_info->input[0] >= 0) types[0] = game_info->input[0];
    if (game_info->input[1] >= 0) types[1] = game_info->input[1];
    if (game_info->expansion_input >= 0) types[2] = game_info->expansion_input;
  }
  for (int p = 0; p < 2; p++)
    if (opts.port_devices[p] >= 0) types[p] = opts.port_devices[p];
  if (opts.expansion_device >= 0) types[2] = opts.expansion_device;
  input_state.pads.four_score = false;
  // Gamepads read the shared host_pads; every other type reads the runner's own data for its port.
  for (int p = 0; p < 2; p++)
    InputSetPort(
        p, types[p],
        types[p] == InputGamepad ? &input_state.pads.host_pads : DataOf(InputPortDataKind(types[p]), p), 0);
  InputSetExpansion(types[2], DataOf(InputExpansionDataKind(types[2]), 2), 0);
}

// False means the word is not a device word at all, and *error is left alone. True covers both a
// parsed word in *out and a recognised but faulty one, with the reason in *error. Success does not
// clear *error, so the caller must pass it in empty to tell the two apart.
bool RunnerParseDeviceWord(const std::string& word, long first, long last, DeviceWord* out, std::string* error) {
  size_t colon = word.find(':');
  if (colon == std::string::npos) return false;
  const std::string prefix = word.substr(0, colon);
  int target;
  if (prefix == "1") target = 0;
  else if (prefix == "2") target = 1;
  else if (prefix == "x") target = 2;
  else return false;
  std::string name = word.substr(colon + 1), value;
  size_t eq = name.find('=');
  // "2:aim=120,96" is now target 1, name "aim" and value "120,96".
  if (eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
  }
  static const struct {
    const char* name;
    DeviceWordKind kind;
    unsigned feature;
    bool takes_value;
  } words[] = {
      {"aim", kAim, kAims, true},        {"trigger", kTrigger, kTriggers, false},
      {"offscreen", kOffscreen, kOffscreens, false}, {"mat", kMat, kMats, true},
      {"button", kButton, kButtons, true}, {"key", kKey, kKeys, true},
      {"barcode", kBarcode, kBarcodes, true},
  };
  for (const auto& w : words) {
    if (name != w.name) continue;
    // The check uses the devices plugged in at this moment, so RunnerSetupDevices has to run
    // before any script is parsed.
    const DeviceFeatures f = target < 2 ? PortFeatures(input_state.ports[target].type)
                                        : ExpansionFeatures(input_state.expansion.type);
    if (!(f.features & w.feature)) {
      *error = std::string(TargetName(target)) + " holds \"" + DeviceName(target) + "\", which has no \"" +
               w.name + "\"";
      return true;
    }
    // Fails when a value is needed but missing, or given but not wanted. "trigger=" has an empty
    // value and passes as plain "trigger".
    if (w.takes_value == value.empty() && !(w.kind == kAim && !value.empty())) {
      *error = w.takes_value ? std::string("\"") + w.name + "\" needs a value (" + w.name + "=...)"
                             : std::string("\"") + w.name + "\" takes no value";
      return true;
    }
    DeviceWord d{first, last, target, w.kind, 0, 0, 0, ""};
    long n;
    switch (w.kind) {
      case kAim: {
        size_t comma = value.find(',');
        long x, y = 0;
        // Y may be left out and is then 0: "aim=120" points at 120,0.
        if (!ParseWhole(value.substr(0, comma), 0, 255, &x) ||
            (comma != std::string::npos && !ParseWhole(value.substr(comma + 1), 0, 239, &y))) {
          *error = "\"" + value + "\" is not a position X,Y (X 0-255, Y 0-239)";
          return true;
        }
        d.x = static_cast<int>(x);
        d.y = static_cast<int>(y);
        break;
      }
      case kMat:
      case kButton:
      case kKey: {
        // Mats are numbered from 1, buttons and keys from 0.
        const long lo = w.kind == kMat ? 1 : 0;
        if (!ParseWhole(value, lo, f.max_value, &n)) {
          *error = "\"" + value + "\" is not a " + w.name + " number from " + std::to_string(lo) + " to " +
                   std::to_string(f.max_value);
          return true;
        }
        d.value = static_cast<uint32_t>(n);
        break;
      }
      case kBarcode:
        // An empty value was already refused above. The length limit is what keeps the copy in
        // RunnerApplyDeviceWords inside host.barcode.
        if (value.size() > kBarcodeBytes || value.find_first_not_of("0123456789") != std::string::npos) {
          *error = "\"" + value + "\" is not a barcode of 1 to 20 digits";
          return true;
        }
        d.text = value;
        break;
      default: break;
    }
    *out = d;
    return true;
  }
  return false;
}

void RunnerApplyDeviceWords(const std::vector<DeviceWord>& words, long frame) {
  // Buttons are pressed only on the frames their lines name; an aim position
  // holds from its line's first frame until a line with a later first frame
  // (or a later line with the same one) names another.
  for (int t = 0; t < 3; t++) {
    // Rebuilt from nothing each frame, so a button is released as soon as no line names it. Aim
    // positions and the barcode buffer are left out of this reset.
    host.mouse[t].buttons = 0;
    host.word[t] = 0;
  }
  host.byte = 0;
  memset(host.keys, 0, sizeof host.keys);
  long aim_from[3] = {-1, -1, -1};
  for (const DeviceWord& d : words) {
    // Stands before the range test because an aim outlasts its line. With aims starting at frames
    // 10 and 50, frame 30 uses the first and frame 60 the second, in whatever order they are
    // listed.
    if (d.kind == kAim && d.first <= frame && d.first >= aim_from[d.target]) {
      aim_from[d.target] = d.first;
      host.mouse[d.target].x = d.x;
      host.mouse[d.target].y = d.y;
    }
    if (frame < d.first || frame > d.last) continue;
    switch (d.kind) {
      case kTrigger: host.mouse[d.target].buttons |= 1; break;
      case kOffscreen: host.mouse[d.target].buttons |= 2; break;
      // Mat 1 is bit 0 and mat 12 is bit 11.
      case kMat: host.word[d.target] |= 1u << (d.value - 1); break;
      case kButton:
        host.word[d.target] |= 1u << d.value;
        // The byte holds only buttons 0 to 7; a higher one, such as 20, shows in the word alone.
        host.byte = static_cast<uint8_t>(host.byte | (d.value < 8 ? 1u << d.value : 0));
        break;
      case kKey: host.keys[d.value] = 1; break;
      case kBarcode:
        // Loaded once, on the line's first frame, so a longer range does not hand in the same code
        // again. Byte 0 is the flag that a code is present; the digits start at byte 1 with zeros
        // behind them.
        if (frame == d.first) {
          memset(host.barcode, 0, sizeof host.barcode);
          memcpy(host.barcode + 1, d.text.data(), d.text.size());
          host.barcode[0] = 1;
        }
        break;
      default: break;
    }
  }
}
