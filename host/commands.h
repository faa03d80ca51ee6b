#pragma once
// The emulator's own commands (pause, speed, slots, movies, sound, ...),
// their hot keys and the per-poll evaluation that turns key states into
// command presses. Display-free: the window supplies the key states and the
// host actions through CommandHostHooks.
#include <cstdint>
#include <string>
#include <vector>

// The commands, in the order of the table and of the stored hot-key
// mapping (a command's number is its index in both: keep the order, add new
// commands before kCommandTotal).
enum : int {
  CmdPower = 0,
  CmdReset,
  CmdPause,
  CmdFrameAdvance,
  CmdScreenshot,
  CmdHideMenu,
  CmdSlowestSpeed,
  CmdSpeedDown,
  CmdNormalSpeed,
  CmdSpeedUp,
  CmdFastestSpeed,
  CmdTurbo,
  CmdTurboToggle,
  CmdSlot0,
  CmdSlot1,
  CmdSlot2,
  CmdSlot3,
  CmdSlot4,
  CmdSlot5,
  CmdSlot6,
  CmdSlot7,
  CmdSlot8,
  CmdSlot9,
  CmdNextSlot,
  CmdPreviousSlot,
  CmdSaveState,
  CmdSaveStateAs,
  CmdSaveSlot0,
  CmdSaveSlot1,
  CmdSaveSlot2,
  CmdSaveSlot3,
  CmdSaveSlot4,
  CmdSaveSlot5,
  CmdSaveSlot6,
  CmdSaveSlot7,
  CmdSaveSlot8,
  CmdSaveSlot9,
  CmdLoadState,
  CmdLoadStateFrom,
  CmdLoadSlot0,
  CmdLoadSlot1,
  CmdLoadSlot2,
  CmdLoadSlot3,
  CmdLoadSlot4,
  CmdLoadSlot5,
  CmdLoadSlot6,
  CmdLoadSlot7,
  CmdLoadSlot8,
  CmdLoadSlot9,
  CmdRecordMovie,
  CmdReplayMovie,
  CmdPlayFromBeginning,
  CmdStopMovie,
  CmdToggleReadOnly,
  CmdFrameDisplay,
  CmdInputDisplay,
  CmdStatusIcon,
  CmdReloadLua,
  CmdMute,
  CmdVolumeUp,
  CmdVolumeDown,
  CmdVolumeNormal,
  CmdRecordAvi,
  CmdStopAvi,
  CmdFdsEject,
  CmdFdsSide,
  CmdInsertCoin,
  CmdDip0,
  CmdDip1,
  CmdDip2,
  CmdDip3,
  CmdDip4,
  CmdDip5,
  CmdDip6,
  CmdDip7,
  CmdDip8,
  CmdDip9,
  CmdLastAutoSave,
  CmdViewSlots,
  CmdPreset1,
  CmdPreset2,
  CmdPreset3,
  CmdToggleBackground,
  CmdToggleObjects,
  CmdLagCounterToggle,
  CmdLagCounterReset,
  CmdOpenMemoryWatch,
  CmdOpenDebugger,
  CmdOpenHexEditor,
  CmdOpenPpuViewer,
  CmdOpenTraceLogger,
  CmdOpenCdLogger,
  CmdLagSkip,
  kCommandTotal
};
// Command categories (kCommandCategoryNames).
enum : int {
  CatMisc,
  CatSpeed,
  CatState,
  CatMovie,
  CatSound,
  CatAvi,
  CatFds,
  CatVs,
  CatTools,
  kCommandCategories
};

// Mapping word: bits 0-7 the key's scan code, then the modifiers; 0 = unassigned.
enum : uint32_t {
  MapKeyMask = 0xFF,
  MapLeftShift = 1u << 16, MapRightShift = 1u << 17, MapShift = 3u << 16,
  MapLeftCtrl = 1u << 18, MapRightCtrl = 1u << 19, MapCtrl = 3u << 18,
  MapLeftAlt = 1u << 20, MapRightAlt = 1u << 21, MapAlt = 3u << 20,
};

struct Command {
  int number;
  int category;
  void (*on)();
  void (*off)();
  int state;
  const char* name;
  int flags;      // bit 0: allowed while the TAS editor owns the movie
};

extern Command command_table[kCommandTotal];
extern int current_command;
extern const char* const kCommandCategoryNames[kCommandCategories];

// What the commands ask of the desktop program; null entries do nothing.
struct CommandHostHooks {
  void (*hide_menu_toggle)();
  void (*set_speed)(int step);           // 0 slowest .. 4 fastest
  void (*set_turbo)(bool on);
  void (*toggle_turbo)();
  void (*save_state_as)();
  void (*load_state_from)();
  void (*record_movie)();
  void (*replay_movie)();
  void (*toggle_status_icon)();
  void (*reload_lua)();
  void (*sound_mute_toggle)();
  void (*sound_volume_step)(int step);   // -1, 0, +1
  void (*record_avi)();
  void (*stop_avi)();
  void (*use_input_preset)(int preset);  // 0-2
  void (*open_tool)(int tool);           // 0 memory watch .. 5 code/data logger
  void (*toggle_lag_skip)();
  void (*toggle_frame_display)();
  void (*toggle_lag_counter)();
  // Console hardware of other owners (Disk System, VS System).
  bool (*fds_loaded)();
  void (*fds_eject_insert)();
  void (*fds_select_side)();
  void (*vs_insert_coin)();
  void (*vs_toggle_dip)(int bit);
  bool (*network_send)(int code);        // true when network play took the command
};
extern CommandHostHooks command_hooks;

// Runs every command's handlers for this poll; test(i) gives command i's
// current state (0 or 1).
void InputHandleCommands(int (*test)(int command, void* context), void* context);
// The simple console commands shared with network play and movies.
void InputDoSimpleCommand(int code);
// Performs one here and now (a command the network-play server echoed).
void InputPerformSimpleCommand(int code);
void CommandResetStates();
// Runs command id once as a menu item does: its press handler (Frame
// Advance gives one frame), under the same TAS-editor rule as the keys.
void CommandRunFromMenu(int command);

// Hot keys.
void CommandSetDefaultMapping(uint32_t mapping[kCommandTotal]);
std::string CommandMappingText(uint32_t mapping);

// Key states of one poll: held keys and the press pulse (on during the first
// four polls after a key goes down).
struct KeyboardState {
  bool held[256] = {};
  uint8_t down_polls[256] = {};
  void Poll(const bool now_held[256]);
  bool Pulse(int code) const { return held[code] && down_polls[code] <= 4; }
};
// The test of one command against its mapping word.
bool CommandKeyTest(int command, uint32_t mapping, const KeyboardState& keys);

// Mapping list filter: -1 "None", 0-8 a category, 9 "Assigned",
// 10 "Unassigned", 11 "Conflicts".
enum { FilterNone = -1, FilterAssigned = 9, FilterUnassigned = 10, FilterConflicts = 11 };
std::vector<int> CommandFilter(const uint32_t mapping[kCommandTotal], int filter);
