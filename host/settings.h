#pragma once
// Every persistent setting of the desktop program, with its default. The
// configuration table (config.cpp) binds each one to its key in zorven.cfg;
// the program applies them to the core after loading and gathers them back
// before saving.
#include <cstdint>
#include <string>
#include "host/commands.h"

// One input binding: up to four alternatives (keys or joystick controls),
// 84 bytes as stored in the configuration file.
struct ButtonBinding {
  uint8_t type[4];        // BindKey or BindJoystick
  uint8_t device[4];      // joystick number for BindJoystick
  uint16_t button[4];     // native scan code, or a joystick control code
  uint32_t count;         // alternatives in use
  uint8_t device_id[4][16];  // joystick identity (SDL GUID) of each alternative
};
static_assert(sizeof(ButtonBinding) == 84, "binding records are stored as 84 bytes");

enum : uint8_t { BindKey = 0, BindJoystick = 1 };
// Joystick control codes: buttons are plain numbers; axes and hats set a flag.
enum : uint16_t {
  JoyAxisFlag = 0x8000,   // 0x8000 | axis << 1 | (1 when the positive direction)
  JoyHatFlag = 0x4000,    // 0x4000 | hat << 4 | SDL hat direction bit
};

enum {
  kPadButtons = 10,  // A, B, Select, Start, Up, Down, Left, Right, turbo A, turbo B
  kRecentFiles = 10,
  kRecentWatchFiles = 5,
  kRecentLuaFiles = 5,
};

// "eoptions" bits.
enum : uint32_t {
  EoRunInBackground = 0x1,
  EoNoSpriteLimit = 0x8,
  EoFullScreenOnLoad = 0x20,
  EoOpenDialogAtStart = 0x40,
  EoNoThrottle = 0x80,
  EoClipSides = 0x100,
  EoHighPriority = 0x1000,
  EoForceAspect = 0x2000,
  EoForceIntegral = 0x4000,
  EoFourScore = 0x8000,
};
// "goptions" bits.
enum : uint32_t { GoConfirmExit = 0x2 };
// "soundoptions" bits.
enum : uint32_t { SoEightBit = 0x1, SoGlobalFocus = 0x4, SoMuteFrameAdvance = 0x10 };

// A window's remembered position, stored as two keys of the configuration
// ("ChtPosX" and "ChtPosY", ...); 0, 0 lets the window system place it.
struct WindowPos {
  int32_t x = 0, y = 0;
};
// The windows whose position is kept, in the order of their keys.
enum WindowSlot : int {
  PosCheats,
  PosDebugger,
  PosMemView,
  PosMemFind,
  PosNameTable,
  PosPpuView,
  PosMain,
  PosMemWatch,
  PosMonitor,
  PosTracer,
  PosCdLogger,
  PosGenie,
  PosTasEdit,
  kWindowSlots,
};

struct HostSettings {
  std::string recent_files[kRecentFiles];
  std::string memw_recent_files[kRecentWatchFiles];
  std::string recent_lua_files[kRecentLuaFiles];
  uint8_t no_bg_fill_color = 255;
  int32_t ntsc_colour = 0, ntsc_tint = 0, ntsc_hue = 0;
  int32_t pal = 0;
  int32_t genie = 0;
  int32_t full_screen = 0;
  int32_t vga_mode = 0;
  int32_t sound = 1;
  int32_t status_icon = 1;
  int32_t new_ppu = 0;
  int32_t accuracy = 0;  // 0 classic, 1 cycle-exact (from the next power-on)
  // odroms, odnonvol, odstates, odfdsrom, odsnaps, odcheats, odmovies,
  // odmemwatch, odmacro, odinput, odlua, odbase
  std::string directories[12];
  int32_t win_special = 0;
  double win_size_x = 1.0, win_size_y = 1.0;
  double aspect_w = 1.0, aspect_h = 1.0;
  int32_t sound_rate = 44100;
  int32_t sound_buffer_time = 50;
  int32_t sound_options = 6;
  int32_t sound_quality = 0;
  int32_t sound_volume = 100;
  uint8_t mute_turbo = 0;
  uint32_t goptions = 1;
  uint32_t eoptions = 16385;
  uint8_t custom_palette[192] = {};
  int32_t input_type[3] = {1, 1, 0};
  int32_t vmcx = 320, vmcy = 240, vmcb = 8, vmcf = 0, vmcxs = 1, vmcys = 1, vmspecial = 0;
  int32_t first_line = 8, last_line = 231;
  int32_t first_line_pal = 0, last_line_pal = 239;
  int32_t disable_accel = 0, win_sync = 0, is_maximized = 0;
  int32_t fs_sync = 0;
  int32_t max_con_skip = 32, ff_skip = 32;
  int32_t remote_port = 4046;
  int32_t net_local_players = 1;
  std::string net_game_key, net_host, net_nick;
  // Held for the run only; never written to the file in the clear.
  std::string net_password;
  int32_t net_timeout_ms = 10000;   // a silent server ends the network game
  ButtonBinding power_pad[2][12];
  ButtonBinding quiz_king[6];
  ButtonBinding family_trainer[12];
  ButtonBinding hyper_shot[4];
  ButtonBinding mahjong[21];
  ButtonBinding gamepad[4][kPadButtons];
  ButtonBinding gamepad_preset[3][4][kPadButtons];
  ButtonBinding family_keyboard[72];
  ButtonBinding subor_keyboard[96];
  uint32_t command_mapping[kCommandTotal];
  int32_t auto_hold_key = 0, auto_hold_clear_key = 0;
  int32_t frame_display = 0, input_display = 0;
  std::string memwatch_dir;
  // The text hooker's translation service (http or https; empty: none).
  std::string text_hooker_url;
  // Rewind: the ring of per-frame states and the key held to play backwards.
  int32_t rewind_enabled = 1;
  int32_t rewind_seconds = 60;
  int32_t rewind_memory_mib = 64;
  int32_t rewind_key = 22;      // Backspace
  int32_t background_input = 0;
  // Disk System BIOS: "" the user's disksys.rom, "builtin" our substitute, else a file.
  std::string fds_bios;
  uint8_t memwatch_load_on_start = 0, memwatch_load_file_on_start = 0;
  int32_t enable_autosave = 0;
  uint8_t frame_advance_lag_skip = 0;
  int32_t allow_udlr = 1;
  WindowPos window_positions[kWindowSlots];  // "ChtPosX" .. "TasEdit_wndy"
  int32_t debugger_size_x = -1, debugger_size_y = -1;
  int32_t pause_after_playback = 0;
  int32_t autofire_on = 1, autofire_off = 1;
  int32_t autofire_offset = 0, desync_autofire = 0;
  uint8_t lag_counter_display = 0;
  uint8_t bind_savestate = 1;

  HostSettings();
};

extern HostSettings host_settings;

// Directory override slots of directories (odbase is the last).
enum : int { DirOdBase = 11 };

// The built-in binding tables.
void SettingsDefaultGamepads(ButtonBinding pads[4][kPadButtons]);
void SettingsDefaultPowerPad(ButtonBinding pad[2][12]);
void SettingsDefaultKeyboards(ButtonBinding family[72], ButtonBinding subor[96]);
ButtonBinding KeyBinding(uint16_t scan_code);
