// Controller-port peripherals: the Zapper with light sensing from the
// rendered pixels and the CPU time of the hit (and its VS System form), the
// Arkanoid paddle and the Power Pad.
#include <cstring>
#include "core/console.h"
#include "core/cpu.h"
#include "core/input/devices.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "core/state/movie.h"

namespace {

// ---- Zapper ---------------------------------------------------------------

struct Zapper {
  int x, y, buttons, vs_reads;
  int scan_position;
  uint64_t hit_time;
};
struct Paddle {
  uint8_t position, button, reads;
};
struct PowerPad {
  uint16_t bits;
  uint8_t reads;
};
// The devices of both ports, by kind.
struct PortDevices {
  Zapper zappers[2];
  Paddle paddles[2];
  PowerPad mats[2];
};
PortDevices port_devices;

enum : int { kZapperHoldFrames = 5, kZapperLightCycles = 100, kBrightness = 299 };

// hold counter: zapper_state[port], saved in states as "ZBG0"/"ZBG1".

void ZapperUpdate(int port, void* data, int) {
  Zapper& z = port_devices.zappers[port];
  if (input_state.pads.zapper_state[port]) input_state.pads.zapper_state[port]--;
  if (!data) return;
  const InputMouse& m = *static_cast<const InputMouse*>(data);
  if ((m.buttons & 3) && !(z.buttons & 3)) input_state.pads.zapper_state[port] = kZapperHoldFrames;
  z.x = m.x;
  z.y = m.y;
  z.buttons = static_cast<int>(m.buttons & 3);
}

}  // namespace

// Light sensing after each drawn part of a scanline, shared with the
// expansion port's light gun. bg: the line's background pixels (or the
// finished pixels), spr: its sprite pixels or null, start: the line's start
// in 1/48 CPU cycles, final_x: pixels drawn so far.
void InputSenseLight(int* scan_position, uint64_t* hit_time, int aim_x, int aim_y, const uint8_t* bg,
                     const uint8_t* spr, uint32_t start, int final_x) {
  if (final_x <= 0) {
    *scan_position = 0;
    return;
  }
  if (!bg || !ColorPalette || ppu.scanline < aim_y - 4 || ppu.scanline > aim_y + 4) {
    *scan_position = final_x;
    return;
  }
  const int end = final_x < 256 ? final_x : 256;
  const int first = *scan_position > aim_x - 4 ? *scan_position : aim_x - 4;
  const int last = end - 1 < aim_x + 4 ? end - 1 : aim_x + 4;
  const int unit = pal_active ? 15 : 16;
  for (int p = first < 0 ? 0 : first; p <= last; p++) {
    uint8_t pixel = bg[p];
    if (spr) {
      const uint8_t s = spr[p];
      if (!(s & 0x80) && (!(s & 0x40) || (pixel & 0x40))) pixel = s;
    }
    const PaletteEntry& c = ColorPalette[0x80 + (pixel & 0x3F)];
    if (c.r + c.g + c.b > kBrightness) {
      *hit_time = cpu_timestamp_base + (uint64_t(start) + uint64_t(p + 16) * unit) / 48;
      break;
    }
  }
  *scan_position = final_x;
}

// Whether light reaches the sensor now: bright light seen within `window`
// CPU cycles before the current time. A hit time of 0 means none yet (a hit
// is never earlier than the first pixel of a frame, a few cycles in).
bool InputLightSeen(uint64_t hit_time, int window) {
  if (!hit_time) return false;
  PpuLineUpdate();
  return hit_time + uint64_t(window) >= cpu_timestamp_base + cpu_timestamp;
}

namespace {

void ZapperScanline(int port, uint8_t* bg, uint8_t* spr, uint32_t start, int final_x) {
  Zapper& z = port_devices.zappers[port];
  InputSenseLight(&z.scan_position, &z.hit_time, z.x, z.y, bg, spr, start, final_x);
}

bool ZapperLight(int port) {
  const Zapper& z = port_devices.zappers[port];
  return !(z.buttons & 2) && InputLightSeen(z.hit_time, kZapperLightCycles);
}

uint8_t ZapperRead(int port) {
  uint8_t value = input_state.pads.zapper_state[port] ? 0x10 : 0;
  if (!ZapperLight(port)) value |= 0x08;
  return value;
}

// VS System form: a serial report, one bit per read after the strobe.
uint8_t ZapperVsRead(int port) {
  Zapper& z = port_devices.zappers[port];
  uint8_t bit = 0;
  switch (z.vs_reads) {
    case 4: bit = 1; break;
    case 6: bit = ZapperLight(port) ? 1 : 0; break;
    case 7: bit = input_state.pads.zapper_state[port] ? 1 : 0; break;
  }
  z.vs_reads++;
  return bit;
}

void ZapperVsStrobe(int port) { port_devices.zappers[port].vs_reads = 0; }

}  // namespace

// The gun sight: a cross of light pixels with a dark outline.
void InputDrawSight(uint8_t* frame, int x, int y) {
  static constexpr char sight[7][8] = {
      "  .#.  ", "  .#.  ", "... ...", "##   ##", "... ...", "  .#.  ", "  .#.  ",
  };
  for (int r = 0; r < 7; r++) {
    for (int c = 0; c < 7; c++) {
      const char m = sight[r][c];
      const int px = x + c - 3, py = y + r - 3;
      if (m == ' ' || px < 0 || px > 255 || py < 0 || py > 239) continue;
      frame[py * 256 + px] = m == '#' ? 1 : 0;   // overlay colours: light, black
    }
  }
}

namespace {

void ZapperDraw(int port, uint8_t* frame, int) {
  const Zapper& z = port_devices.zappers[port];
  if (frame && !(z.buttons & 2)) InputDrawSight(frame, z.x, z.y);
}

void ZapperLog(int port, MovieRecord* record) {
  const Zapper& z = port_devices.zappers[port];
  MovieZapper& m = record->zapper[port];
  m.x = static_cast<uint8_t>(z.x);
  m.y = static_cast<uint8_t>(z.y);
  m.buttons = static_cast<uint8_t>(z.buttons);
  m.trigger_hold = input_state.pads.zapper_state[port];
  m.hit_time = z.hit_time;
}

void ZapperLoad(int port, const MovieRecord* record) {
  Zapper& z = port_devices.zappers[port];
  const MovieZapper& m = record->zapper[port];
  z.x = m.x;
  z.y = m.y;
  z.buttons = m.buttons & 3;
  input_state.pads.zapper_state[port] =
      m.trigger_hold <= kZapperHoldFrames ? m.trigger_hold : static_cast<uint8_t>(kZapperHoldFrames);
  z.hit_time = m.hit_time;
}

const InputDriver zapper_driver = {ZapperRead, nullptr, nullptr, ZapperUpdate,
                                   ZapperScanline, ZapperDraw, ZapperLog, ZapperLoad};
const InputDriver zapper_vs_driver = {ZapperVsRead, nullptr, ZapperVsStrobe, ZapperUpdate,
                                      ZapperScanline, ZapperDraw, ZapperLog, ZapperLoad};

// ---- Arkanoid paddle ----------------------------------------------------------

}  // namespace

// The paddle's position value for a mouse x: NOT(min(x * 144 / 240 + 98, 242)).
uint8_t InputPaddlePosition(int x) {
  if (x < 0) x = 0;
  int v = x * 144 / 240 + 98;
  if (v > 242) v = 242;
  return static_cast<uint8_t>(~v);
}

namespace {

void PaddleUpdate(int port, void* data, int) {
  if (!data) return;
  const InputMouse& m = *static_cast<const InputMouse*>(data);
  port_devices.paddles[port].position = InputPaddlePosition(m.x);
  port_devices.paddles[port].button = m.buttons ? 1 : 0;
}

uint8_t PaddleRead(int port) {
  Paddle& p = port_devices.paddles[port];
  uint8_t value = p.button ? 0x08 : 0;
  if (p.reads < 8) {
    value |= static_cast<uint8_t>(((p.position >> (7 - p.reads)) & 1) << 4);
    p.reads++;
  } else {
    value |= 0x10;
  }
  return value;
}

void PaddleStrobe(int port) { port_devices.paddles[port].reads = 0; }

const InputDriver paddle_driver = {PaddleRead, nullptr, PaddleStrobe, PaddleUpdate,
                                   nullptr,    nullptr, nullptr,      nullptr};

// ---- Power Pad ---------------------------------------------------------------

// Register bit of each of the 12 host mat buttons.
const uint8_t mat_bits_a[12] = {8, 9, 0, 1, 11, 7, 4, 2, 10, 6, 5, 3};
const uint8_t mat_bits_b[12] = {1, 0, 9, 8, 2, 4, 7, 11, 3, 5, 6, 10};

void MatUpdate(int port, void* data, int) {
  if (!data) return;
  const uint32_t word = *static_cast<const uint32_t*>(data);
  // The side follows the port's device code.
  const uint8_t* table = input_state.ports[port].type == InputPowerPadB ? mat_bits_b : mat_bits_a;
  uint16_t bits = 0;
  for (int i = 0; i < 12; i++)
    if (word & (1u << i)) bits = static_cast<uint16_t>(bits | (1u << table[i]));
  port_devices.mats[port].bits = bits;
}

uint8_t MatRead(int port) {
  PowerPad& m = port_devices.mats[port];
  const int k = m.reads;
  uint8_t value;
  if (k >= 8) {
    value = 0x18;
  } else {
    value = static_cast<uint8_t>(((m.bits >> k) & 1) << 3);
    if (k >= 4 || ((m.bits >> (k + 8)) & 1)) value |= 0x10;
  }
  if (m.reads < 255) m.reads++;
  return value;
}

void MatStrobe(int port) { port_devices.mats[port].reads = 0; }

const InputDriver mat_driver = {MatRead, nullptr, MatStrobe, MatUpdate, nullptr, nullptr, nullptr, nullptr};

bool IsVsGame() { return game_info && game_info->type == GameType::VsSystem; }

}  // namespace

InputDataKind InputPortDataKind(int type) {
  switch (type) {
    case InputZapper:
    case InputArkanoid: return InputDataKind::kMouse;
    case InputPowerPadA:
    case InputPowerPadB: return InputDataKind::kWord;
  }
  return InputDataKind::kNone;
}

const InputDriver* InputCreatePortDevice(int port, int type) {
  if (port < 0 || port > 1) return nullptr;
  switch (type) {
    case InputZapper:
      port_devices.zappers[port] = Zapper{};
      input_state.pads.zapper_state[port] = 0;
      return IsVsGame() ? &zapper_vs_driver : &zapper_driver;
    case InputArkanoid: port_devices.paddles[port] = Paddle{98, 0, 0}; return &paddle_driver;
    case InputPowerPadA:
    case InputPowerPadB: port_devices.mats[port] = PowerPad{0, 0}; return &mat_driver;
  }
  return nullptr;
}

ZapperInfo InputZapperInfo(int port) {
  const Zapper& z = port_devices.zappers[port & 1];
  return ZapperInfo{
      z.x, z.y, z.buttons, z.vs_reads, input_state.pads.zapper_state[port & 1], z.scan_position, z.hit_time};
}

void InputPortDevicesReset() {
  memset(port_devices.zappers, 0, sizeof port_devices.zappers);
  for (Paddle& p : port_devices.paddles) p = Paddle{98, 0, 0};
  for (PowerPad& m : port_devices.mats) m.bits = 0, m.reads = 0;
}
