// Controller ports, the standard pad (and its VS System form), the two
// four-player adapters, the per-frame hand-over of host input and the host's
// gamepad sampling (direction filter, turbo, auto-hold).
#include "core/input/input.h"
#include <cstring>
#include "core/boards/vs.h"
#include "core/bus.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/input/autofire.h"
#include "core/input/devices.h"
#include "core/ppu/video.h"
#include "core/state/movie.h"

// Turns host input into the serial bits a game reads from $4016 and $4017, with one shared record
// holding the pads, the ports and the auto-hold state. Each frame InputUpdate has the drivers copy
// host data into pad_bits, then runs the network and movie steps; the bus handlers later shift
// those bits out, and a falling strobe rewinds them. Drivers are tables of function pointers
// picked by device type, and a null entry means the device skips that step. The VS System choice
// depends on game_info, so it must be set before the ports are built.
InputState input_state;
InputHooks input_hooks = {InputCreatePortDevice, InputCreateExpansionDevice, nullptr, nullptr};

// read_bit is saved along with pad_bits so that a state taken halfway through a serial read
// resumes at the same button. The null entry ends the table.
const StateField input_state_fields[] = {
    {input_state.pads.read_bit, 2, "JYRB"},         {input_state.pads.pad_bits, 4, "JOYS"},
    {&input_state.pads.last_strobe, 1, "LSTS"},     {&input_state.pads.zapper_state[0], 1, "ZBG0"},
    {&input_state.pads.zapper_state[1], 1, "ZBG1"}, {&emu_lag.flag, 1, "LAGF"},
    {&emu_lag.counter, 4 | STATE_LE, "LAGC"},       {nullptr, 0, nullptr},
};

static_assert(sizeof(bool) == 1, "LAGF is stored as one byte");

// ---- Names ----------------------------------------------------------------

static constexpr char port_type_names[InputPortTypeCount][16] = {
    "<none>", "Gamepad", "Zapper", "Power Pad A", "Power Pad B", "Arkanoid Paddle"};
static constexpr char expansion_type_names[InputFcTypeCount][20] = {
    "<none>",           "Arkanoid Paddle",  "Hyper Shot gun", "4-Player Adapter",  "Family Keyboard",
    "Subor Keyboard",   "HyperShot Pads",   "Mahjong",        "Quiz King Buzzers", "Family Trainer A",
    "Family Trainer B", "Oeka Kids Tablet", "Barcode World",  "Top Rider"};

// Short names for command lines and input scripts, by device code.
static constexpr char port_short_names[InputPortTypeCount][12] = {"none",       "gamepad",    "zapper",
                                                                  "powerpad-a", "powerpad-b", "arkanoid"};
static constexpr char expansion_short_names[InputFcTypeCount][20] = {
    "none",          "paddle",   "hypershot-gun", "four-player",      "family-keyboard",  "subor-keyboard",
    "hypershot",     "mahjong",  "quiz-king",     "family-trainer-a", "family-trainer-b", "oeka-kids",
    "barcode-world", "top-rider"};

// N is deduced from the row width, so tables of different widths share one search. The index found
// is returned as the device code, so the rows must stay in code order. The match is exact and
// case-sensitive.
template <size_t N>
static int FindName(const char (*names)[N], int count, const char* name) {
  if (!name) return -1;
  for (int i = 0; i < count; i++)
    if (strcmp(names[i], name) == 0) return i;
  return -1;
}

int InputPortDeviceFromName(const char* name) { return FindName(port_short_names, InputPortTypeCount, name); }
int InputExpansionDeviceFromName(const char* name) {
  return FindName(expansion_short_names, InputFcTypeCount, name);
}
const char* InputPortDeviceShortName(int type) {
  return type >= 0 && type < InputPortTypeCount ? port_short_names[type] : nullptr;
}
const char* InputExpansionDeviceShortName(int type) {
  return type >= 0 && type < InputFcTypeCount ? expansion_short_names[type] : nullptr;
}

// Unlike the short-name lookup, an out-of-range code gives printable text here, so the result can
// go straight into a message.
const char* InputPortTypeName(int type) {
  return type >= 0 && type < InputPortTypeCount ? port_type_names[type] : "<invalid ESI>";
}
const char* InputExpansionTypeName(int type) {
  return type >= 0 && type < InputFcTypeCount ? expansion_type_names[type] : "<invalid ESIFC>";
}

// ---- Standard gamepad -----------------------------------------------------

static uint8_t GamepadRead(int p) {
  // The read index picks the source: 0-7 are pad p, 8-15 pad p + 2, and from 16 on the four-score
  // signature.
  uint8_t b = input_state.pads.read_bit[p];
  uint8_t bit =
      b < 8 ? (input_state.pads.pad_bits[p] >> b) & 1 : (input_state.pads.pad_bits[p + 2] >> (b & 7)) & 1;
  // The index is masked with 7 above, so without this, read 17 would repeat bit 1 of pad p + 2.
  if (b >= 16) bit = 0;
  if (!input_state.pads.four_score) {
    // A lone pad has only eight buttons to send; every later read gives 1.
    if (b >= 8) bit = 1;
  } else if (b == 19 - p) {
    // The signature bit differs per port: port 0 gives its 1 at index 19, port 1 at index 18, and
    // the other signature reads stay 0.
    bit = 1;
  }
  input_state.pads.read_bit[p] = static_cast<uint8_t>(b + 1);
  return bit;
}

static uint8_t VsGamepadRead(int p) {
  uint8_t b = input_state.pads.read_bit[p];
  // The index stops at 8, so reads keep giving 1 until the next strobe rewinds it.
  if (b >= 8) return 1;
  input_state.pads.read_bit[p] = static_cast<uint8_t>(b + 1);
  return (input_state.pads.pad_bits[p] >> b) & 1;
}

static void GamepadStrobe(int p) { input_state.pads.read_bit[p] = 0; }

static uint8_t OverrideOr(int pad, uint8_t value) {
  uint8_t v;
  // v is only meaningful when the hook returns true; otherwise the host's value stands.
  if (input_hooks.pad_override && input_hooks.pad_override(pad, &v)) return v;
  return value;
}

static void GamepadUpdate(int p, void* data, int) {
  // The host word packs one byte per pad, pad 0 lowest, so port 1 takes bits 8-15 and 24-31. Null
  // data counts as all buttons released, though an override still applies.
  uint32_t word = data ? *static_cast<const uint32_t*>(data) : 0;
  input_state.pads.pad_bits[p] = OverrideOr(p, static_cast<uint8_t>(word >> (8 * p)));
  input_state.pads.pad_bits[p + 2] = OverrideOr(p + 2, static_cast<uint8_t>(word >> (8 * (p + 2))));
}

static void GamepadLog(int p, MovieRecord* record) {
  record->pads[p] = input_state.pads.pad_bits[p];
  record->pads[p + 2] = input_state.pads.pad_bits[p + 2];
}

static void GamepadLoad(int p, const MovieRecord* record) {
  input_state.pads.pad_bits[p] = record->pads[p];
  // Pads 2 and 3 are taken from the record only with the four-score on; otherwise their current
  // bits are left alone.
  if (input_state.pads.four_score) input_state.pads.pad_bits[p + 2] = record->pads[p + 2];
}

static const InputDriver gamepad_driver = {GamepadRead, nullptr,    GamepadStrobe, GamepadUpdate,
                                           nullptr,     nullptr,    GamepadLog,    GamepadLoad};
static const InputDriver vs_gamepad_driver = {VsGamepadRead, nullptr,    GamepadStrobe, GamepadUpdate,
                                              nullptr,       nullptr,    GamepadLog,    GamepadLoad};
// Besides doing nothing, its address marks a port whose device could not be built;
// InputPortHasDevice compares against it.
static const InputDriver null_driver = {};

// ---- Famicom four-player adapter -----------------------------------------

static uint8_t AdapterRead(int p, uint8_t value) {
  // Keeps the port's own bit 0 and puts pad p + 2 on bit 1. After eight bits the index stays at 8
  // and bit 1 reads 1 until the next strobe.
  uint8_t b = input_state.pads.adapter_read_bit[p];
  uint8_t result =
      static_cast<uint8_t>((value & 1) | (((input_state.pads.pad_bits[p + 2] >> (b & 7)) & 1) << 1));
  if (b >= 8) result |= 2;
  else input_state.pads.adapter_read_bit[p] = static_cast<uint8_t>(b + 1);
  return result;
}

static void AdapterStrobe() {
  input_state.pads.adapter_read_bit[0] = input_state.pads.adapter_read_bit[1] = 0;
}

// There is no Update entry because GamepadUpdate already fills pads 2 and 3 along with 0 and 1.
static const InputDriverFc adapter_driver = {AdapterRead, nullptr, AdapterStrobe, nullptr,
                                             nullptr,     nullptr, nullptr,       nullptr};
static const InputDriverFc null_fc_driver = {};

// ---- Ports ----------------------------------------------------------------

static bool IsVsGame() { return game_info && game_info->type == GameType::VsSystem; }

static void ScanlineBridge(int line, const uint8_t* sprite_line, int32_t start, int pos) {
  uint8_t* bg = XBuf && line >= 0 && line < 240 ? XBuf + line * 256 : nullptr;
  InputScanline(bg, const_cast<uint8_t*>(sprite_line), static_cast<uint32_t>(start), pos);
}

static void RefreshScanlineHook() {
  // The hook is installed only while some device watches scanlines. This must run again after each
  // driver change, or a new light gun would get no lines.
  bool wanted = (input_state.ports[0].driver && input_state.ports[0].driver->SlHook) ||
                (input_state.ports[1].driver && input_state.ports[1].driver->SlHook) ||
                (input_state.expansion.driver && input_state.expansion.driver->SlHook);
  InputScanlineHook = wanted ? ScanlineBridge : nullptr;
}

static void BuildPortDriver(int port) {
  InputPort& ip = input_state.ports[port];
  switch (ip.type) {
    case InputNone: ip.driver = &null_driver; break;
    case InputGamepad: ip.driver = IsVsGame() ? &vs_gamepad_driver : &gamepad_driver; break;
    default: {
      if (ip.type < 0 || ip.type >= InputPortTypeCount) break;   // invalid: driver unchanged
      const InputDriver* d =
          input_hooks.port_device_factory ? input_hooks.port_device_factory(port, ip.type) : nullptr;
      // The type is kept even when no device could be made, which is how InputPortHasDevice tells
      // a failed request from an empty port.
      ip.driver = d ? d : &null_driver;
      break;
    }
  }
  // Catches an invalid type on a port that had no driver yet, so the pointer is non-null from here
  // on.
  if (!ip.driver) ip.driver = &null_driver;
}

static void BuildExpansionDriver() {
  InputExpansionPort& ep = input_state.expansion;
  switch (ep.type) {
    case InputFcNone: ep.driver = &null_fc_driver; break;
    case InputFcFourPlayer:
      // The adapter starts at its first button even if no strobe comes before the first read.
      input_state.pads.adapter_read_bit[0] = input_state.pads.adapter_read_bit[1] = 0;
      ep.driver = &adapter_driver;
      break;
    default: {
      if (ep.type < 0 || ep.type >= InputFcTypeCount) break;
      const InputDriverFc* d =
          input_hooks.expansion_device_factory ? input_hooks.expansion_device_factory(ep.type) : nullptr;
      ep.driver = d ? d : &null_fc_driver;
      break;
    }
  }
  if (!ep.driver) ep.driver = &null_fc_driver;
}

bool InputPortHasDevice(int port) {
  if (port < 0 || port > 1) return false;
  // An empty port counts as satisfied; false means a device was asked for and the null driver
  // stands in for it.
  return input_state.ports[port].type == InputNone || input_state.ports[port].driver != &null_driver;
}

bool InputExpansionHasDevice() {
  return input_state.expansion.type == InputFcNone || input_state.expansion.driver != &null_fc_driver;
}

void InputSetPort(int port, int type, void* data, int) {
  if (port < 0 || port > 1) return;
  input_state.ports[port].index = port;
  input_state.ports[port].type = type;
  input_state.ports[port].data = data;
  input_state.ports[port].attrib = 0;
  // The driver comes first, because the hook refresh looks at the new driver's SlHook.
  BuildPortDriver(port);
  RefreshScanlineHook();
}

void InputSetExpansion(int type, void* data, int) {
  input_state.expansion.type = type;
  input_state.expansion.data = data;
  input_state.expansion.attrib = 0;
  BuildExpansionDriver();
  RefreshScanlineHook();
}

void InputSetPad(int pad, uint8_t bits) {
  if (pad < 0 || pad > 3) return;
  // Replaces one byte and keeps the other three: pad 2 with bits 0x81 clears 0x00FF0000 and sets
  // 0x00810000.
  input_state.pads.host_pads =
      (input_state.pads.host_pads & ~(0xFFu << (8 * pad))) | (uint32_t(bits) << (8 * pad));
}

void InputUseGamepads(bool with_four_score) {
  input_state.pads.four_score = with_four_score;
  // Both ports point at the same host word; each driver picks its own two bytes from it.
  InputSetPort(0, InputGamepad, &input_state.pads.host_pads, 0);
  InputSetPort(1, InputGamepad, &input_state.pads.host_pads, 0);
}

void InputSetupPorts(int port0, int port1, int expansion, bool four_score_option, void* const data[3]) {
  int types[3] = {port0, port1, expansion};
  if (game_info) {
    // A non-negative preference of the game wins over the caller's choice; a negative one means
    // none.
    if (game_info->input[0] >= 0) types[0] = game_info->input[0];
    if (game_info->input[1] >= 0) types[1] = game_info->input[1];
    if (game_info->expansion_input >= 0) types[2] = game_info->expansion_input;
  }
  // Comes after the game's preferences because the four-score needs pads in both ports, whatever
  // the game asks for.
  if (four_score_option) types[0] = types[1] = InputGamepad;
  input_state.pads.four_score = four_score_option;
  // A gamepad reads host_pads even when the caller supplies data for that port; other devices get
  // the caller's pointer or null.
  for (int p = 0; p < 2; p++)
    InputSetPort(p, types[p],
                 types[p] == InputGamepad ? &input_state.pads.host_pads : (data ? data[p] : nullptr), 0);
  InputSetExpansion(types[2], data ? data[2] : nullptr, 0);
}

// ---- Bus handlers ---------------------------------------------------------

uint8_t InputReadPort(uint32_t address) {
  int p = address & 1;
  // Reading a port is what marks the frame as not lagged.
  emu_lag.flag = false;
  const InputDriver* d = input_state.ports[p].driver;
  uint8_t value = d && d->Read ? d->Read(p) : 0;
  const InputDriverFc* e = input_state.expansion.driver;
  // The expansion device receives the port's value and returns the final one, so it can add bits
  // or replace them.
  if (e && e->Read) value = e->Read(p, value);
  // The top two bits are not driven by the ports and keep what was last on the bus: with 0x40
  // there, a pressed button reads 0x41.
  return static_cast<uint8_t>(value | (cpu.data_bus & 0xC0));
}

uint8_t InputReadVs(uint32_t address) {
  int p = address & 1;
  emu_lag.flag = false;
  const InputDriver* d = input_state.ports[p].driver;
  uint8_t value = d && d->Read ? d->Read(p) & 1 : 0;
  uint8_t dip = vs_state.dip;
  if (p == 0) {
    // The DIP switches are split over the two ports: bits 0-1 appear here as bits 3-4, bits 2-7
    // stay in place on $4017. A setting of 0x05 gives 0x08 here and 0x04 there.
    value |= static_cast<uint8_t>((dip & 3) << 3);
    if (vs_state.coin) value |= 4;
  } else {
    value |= dip & 0xFC;
  }
  return value;
}

void InputWriteStrobe(uint32_t, uint8_t v) {
  const InputDriverFc* e = input_state.expansion.driver;
  // The expansion port sees three output bits, the controller ports only bit 0. Write runs on each
  // write, before any Strobe.
  if (e && e->Write) e->Write(v & 7);
  for (int p = 0; p < 2; p++) {
    const InputDriver* d = input_state.ports[p].driver;
    if (d && d->Write) d->Write(v & 1);
  }
  // Strobe runs only when bit 0 falls from 1 to 0, so repeated zeros do not rewind the pads.
  // last_strobe must be updated after this test.
  if (input_state.pads.last_strobe && !(v & 1)) {
    for (int p = 0; p < 2; p++) {
      const InputDriver* d = input_state.ports[p].driver;
      if (d && d->Strobe) d->Strobe(p);
    }
    if (e && e->Strobe) e->Strobe();
  }
  input_state.pads.last_strobe = v & 1;
}

void InputInit() {
  memset(input_state.pads.read_bit, 0, sizeof input_state.pads.read_bit);
  memset(input_state.pads.pad_bits, 0, sizeof input_state.pads.pad_bits);
  input_state.pads.last_strobe = 0;
  if (IsVsGame()) {
    BusSetReader(0x4016, 0x4017, InputReadVs);
  } else {
    BusSetReader(0x4016, 0x4017, InputReadPort);
  }
  // 0x4017 writes belong to the sound unit's frame counter.
  BusSetWriter(0x4016, 0x4016, InputWriteStrobe);
  // Drivers are rebuilt because the pad variant depends on the game type. Building an expansion
  // device through the factory also clears its state.
  for (int p = 0; p < 2; p++) BuildPortDriver(p);
  BuildExpansionDriver();
  RefreshScanlineHook();
}

void InputPower() { InputInit(); }

// ---- Per frame ------------------------------------------------------------

void InputUpdate() {
  // During playback host devices are not polled, so live input cannot overwrite the movie's.
  if (MovieGetMode() != MovieMode::Playing) {
    for (int p = 0; p < 2; p++) {
      const InputDriver* d = input_state.ports[p].driver;
      if (d && d->Update) d->Update(p, input_state.ports[p].data, input_state.ports[p].attrib);
    }
    const InputDriverFc* e = input_state.expansion.driver;
    if (e && e->Update) e->Update(input_state.expansion.data, input_state.expansion.attrib);
  }
  // The coin is a countdown in frames; InputReadVs shows it as inserted until it reaches 0.
  if (IsVsGame() && vs_state.coin) vs_state.coin--;
  // The exchange comes before the movie step, so the movie step works on the pads the players
  // agreed on.
  if (input_hooks.network_exchange && emu_plugins.network_active && emu_plugins.network_active())
    input_hooks.network_exchange(input_state.pads.pad_bits);
  MovieInputStep();
  // Swaps all but bits 2-3, which stay with their own pad: 0x05 and 0x80 become 0x84 and 0x01.
  // Done after the movie step, so that step handles the unswapped pads.
  if (IsVsGame() && input_state.pads.vs_swap_controllers) {
    uint8_t a = input_state.pads.pad_bits[0], b = input_state.pads.pad_bits[1];
    input_state.pads.pad_bits[0] = static_cast<uint8_t>((a & 0x0C) | (b & ~0x0C));
    input_state.pads.pad_bits[1] = static_cast<uint8_t>((b & 0x0C) | (a & ~0x0C));
  }
  // Taken last, so the display shows the bits the game will read.
  input_state.pads.display_pads =
      uint32_t(input_state.pads.pad_bits[0]) | uint32_t(input_state.pads.pad_bits[1]) << 8 |
      uint32_t(input_state.pads.pad_bits[2]) << 16 | uint32_t(input_state.pads.pad_bits[3]) << 24;
}

void InputUpdateFrame() { InputUpdate(); }

void InputScanline(uint8_t* bg, uint8_t* spr, uint32_t line_timestamp, int final_width) {
  for (int p = 0; p < 2; p++) {
    const InputDriver* d = input_state.ports[p].driver;
    if (d && d->SlHook) d->SlHook(p, bg, spr, line_timestamp, final_width);
  }
  const InputDriverFc* e = input_state.expansion.driver;
  if (e && e->SlHook) e->SlHook(bg, spr, line_timestamp, final_width);
}

void InputDraw(uint8_t* frame_buffer) {
  for (int p = 0; p < 2; p++) {
    const InputDriver* d = input_state.ports[p].driver;
    if (d && d->Draw) d->Draw(p, frame_buffer, input_state.ports[p].attrib);
  }
  const InputDriverFc* e = input_state.expansion.driver;
  if (e && e->Draw) e->Draw(frame_buffer, input_state.expansion.attrib);
}

// ---- Host gamepad sampling -----------------------------------------------

uint32_t InputFilterUdlr(uint32_t js) {
  for (int g = 0; g < 4; g++) {
    // Opposite directions held together cancel each other: 0xD0 has both bits 6 and 7 set, so only
    // 0x10 remains.
    uint32_t lr = 0xC0u << (8 * g), ud = 0x30u << (8 * g);
    if ((js & lr) == lr) js &= ~lr;
    if ((js & ud) == ud) js &= ~ud;
  }
  return js;
}

std::string InputHeldText(uint32_t held) {
  // Left, Up, Right, Down, A, B, Start, Select.
  static const uint8_t bits[8] = {PadLeft, PadUp, PadRight, PadDown, PadA, PadB, PadStart, PadSelect};
  // Must stay in the same order as bits. Released buttons print as spaces, so each mark keeps its
  // column.
  static const char marks[8] = {'<', '^', '>', 'v', 'A', 'B', 'S', 's'};
  std::string text = "Held: ";
  for (int pad = 0; pad < 2; pad++) {
    uint8_t v = static_cast<uint8_t>(held >> (8 * pad));
    if (pad == 1) {
      if (!v) break;
      text += ' ';
    }
    for (int i = 0; i < 8; i++) text += (v & bits[i]) ? marks[i] : ' ';
  }
  return text;
}

uint32_t InputSampleGamepads(const GamepadSample& s) {
  MovieMode mode = MovieGetMode();
  // Playback leaves the host word and the auto-hold state untouched.
  if (mode == MovieMode::Playing) return input_state.pads.host_pads;
  if (mode == MovieMode::Recording) EmuAutoFireTick();
  uint32_t js = s.pressed;
  if (!input_state.gamepad.allow_udlr) js = InputFilterUdlr(js);
  for (int g = 0; g < 4; g++) {
    for (int x = 0; x < 2; x++) {
      // The turbo word has two bits per pad, for pad bits 0 and 1: turbo bit 3 is pad 1's second
      // button and sets bit 9 of js.
      if (!(s.turbo & (1u << (2 * g + x)))) continue;
      // With desync on, the second button uses the inverted phase, so the two turbo buttons
      // alternate.
      int phase = emu_autofire.state ^ (x & (input_state.gamepad.desync_autofire ? 1 : 0));
      if (phase) js |= (1u << x) << (8 * g);
    }
  }
  if (s.auto_hold_key) {
    // Counts samples since the last toggle. While key and button stay down, the 192nd sample after
    // it clears the lock and the button toggles again.
    if (input_state.auto_hold.retoggle && --input_state.auto_hold.retoggle == 0)
      input_state.auto_hold.toggled = 0;
    // Only the 16 bits of pads 0 and 1 can be auto-held.
    for (int i = 0; i < 16; i++) {
      uint32_t bit = 1u << i;
      if (!(js & bit)) continue;
      // Without this lock, a button kept down would flip its held state on every sample.
      if (input_state.auto_hold.retoggle && (input_state.auto_hold.toggled & bit)) continue;
      input_state.auto_hold.retoggle = 192;
      input_state.auto_hold.held ^= bit;
      input_state.auto_hold.toggled |= bit;
    }
    VideoShowMessage("%s", InputHeldText(input_state.auto_hold.held).c_str());
  } else {
    // Releasing the key drops the lock, so the next press toggles at once.
    input_state.auto_hold.toggled = 0;
    input_state.auto_hold.retoggle = 0;
  }
  if (s.auto_hold_clear_key) {
    VideoShowMessage("Held:         ");
    input_state.auto_hold = {};
  } else if (input_state.auto_hold.held) {
    // Exclusive or makes a held button read as pressed while untouched, and as released while the
    // player presses it.
    js ^= input_state.auto_hold.held;
  }
  // GamepadUpdate picks this word up at the next InputUpdate.
  input_state.pads.host_pads = js;
  return js;
}

static uint32_t DisplayPads() { return input_state.pads.display_pads; }

void InputInstallHooks() {
  video_sources.display_pads = DisplayPads;
  video_sources.input_draw = InputDraw;
}

// ---- Autofire -------------------------------------------------------------

EmuAutofire emu_autofire = {{1, 0, 0, 0, 0, 0, 0, 0}, 2, 1, 1, 0, 0, 0};

void EmuSetAutoFirePattern(int on, int off) {
  // The pattern is a run of ones, then zeros: on 2, off 3 gives 1,1,0,0,0 with length 5. Entries
  // past the length are not read.
  int ones = on < 8 ? on : 8;
  for (int i = 0; i < 8; i++) emu_autofire.pattern[i] = i < ones ? 1 : 0;
  int length = on + off;
  // The lower bound also keeps the modulo in EmuAutoFireTick from dividing by zero.
  emu_autofire.length = length < 2 ? 2 : (length > 8 ? 8 : length);
  emu_autofire.on = on;
  emu_autofire.off = off;
}

void EmuSetAutoFireOffset(int offset) {
  if (offset >= 0 && offset <= 8) emu_autofire.offset = offset;
}

void EmuAutoFireTick() {
  // 840 is divisible by every length from 2 to 8, so the wrap does not break the rhythm. A lagged
  // frame does not advance the counter, so no phase is lost on a frame that ignored the pads.
  if (!emu_lag.just_lagged) emu_autofire.counter = (emu_autofire.counter + 1) % 840;
  MovieMode mode = MovieGetMode();
  // A movie uses its own frame number, so the phase depends on the position in the movie and not
  // on how long the program has run.
  int phase = (mode == MovieMode::Recording || mode == MovieMode::Playing) ? MovieCurrentFrame()
                                                                           : emu_autofire.counter;
  // With the default pattern 1,0, phase 5 and offset 1 give index 6 % 2 = 0, so the button is
  // pressed.
  emu_autofire.state = emu_autofire.pattern[(phase + emu_autofire.offset) % emu_autofire.length];
}
