/*
 * Maps the user's commands to actions. Each poll, InputHandleCommands asks a test function about
 * every command and runs its handler from command_table on a press or release; menu items come in
 * through CommandRunFromMenu. Handlers take no arguments: current_command tells a shared handler
 * which command it runs for. Console actions such as reset or the disk commands go through
 * InputDoSimpleCommand, which either sends them to the network or performs them here. The rest
 * handles key mappings: the defaults, their text, the key test and the filter for listing
 * commands.
 */
#include "host/commands.h"
#include "core/emu.h"
#include "core/netplay/net.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/state/movie.h"
#include "core/state/state.h"
#include "host/keys.h"

// Functions the host fills in. The handlers test each one before calling it, so an unset hook
// makes its command do nothing or fall back to a plain flag.
CommandHostHooks command_hooks;
// The id of the command being run. It must be set before a handler is called, since Argument reads
// it.
int current_command;

// Indexed by category number, so the order must follow the Cat constants.
const char* const kCommandCategoryNames[kCommandCategories] = {
    "Misc.", "Speed", "State", "Movie", "Sound", "AVI", "FDS", "VS Sys", "Tools"};

namespace {

// Gives the position of the running command within a group that shares one handler: for
// CmdSaveSlot3, Argument(CmdSaveSlot0) is 3. This needs the ids of a group to be consecutive.
int Argument(int first) { return current_command - first; }

// Two separate steps: the emulator may refuse the action, and an allowed one is still routed
// through InputDoSimpleCommand so that network play sees it.
void DoPower() {
  if (EmuIsActionAllowed(UiAction::Power)) InputDoSimpleCommand(kNetCmdPower);
}
void DoReset() {
  if (EmuIsActionAllowed(UiAction::Reset)) InputDoSimpleCommand(kNetCmdReset);
}
void DoPause() { EmuTogglePause(); }
void DoFrameAdvanceOn() { EmuFrameAdvanceBegin(); }
void DoFrameAdvanceOff() { EmuFrameAdvanceEnd(); }
void DoScreenshot() { VideoRequestSnapshot(); }
void DoHideMenu() {
  if (command_hooks.hide_menu_toggle) command_hooks.hide_menu_toggle();
}
// Passes 0 for the slowest speed up to 4 for the fastest, in the order of the five speed commands.
void DoSpeed() {
  if (command_hooks.set_speed) command_hooks.set_speed(Argument(CmdSlowestSpeed));
}
void DoTurboOn() {
  if (command_hooks.set_turbo) command_hooks.set_turbo(true);
}
void DoTurboOff() {
  if (command_hooks.set_turbo) command_hooks.set_turbo(false);
}
void DoTurboToggle() {
  if (command_hooks.toggle_turbo) command_hooks.toggle_turbo();
}
void DoSelectSlot() { StateSelectSlot(Argument(CmdSlot0), true); }
void DoNextSlot() { StateSelectNextSlot(); }
void DoPreviousSlot() { StateSelectPreviousSlot(); }
void DoSaveState() {
  if (!EmuIsActionAllowed(UiAction::SaveState)) return;
  state_slots.display_frames = 0;
  StateSave(nullptr);
}
void DoSaveStateAs() {
  if (EmuIsActionAllowed(UiAction::SaveState) && command_hooks.save_state_as) command_hooks.save_state_as();
}
void DoSaveSlot() {
  if (!EmuIsActionAllowed(UiAction::SaveState)) return;
  state_slots.display_frames = 0;
  StateSaveSlot(Argument(CmdSaveSlot0));
}
void DoLoadState() {
  if (!EmuIsActionAllowed(UiAction::LoadState)) return;
  state_slots.display_frames = 0;
  StateLoad(nullptr);
}
void DoLoadStateFrom() {
  if (EmuIsActionAllowed(UiAction::LoadState) && command_hooks.load_state_from) command_hooks.load_state_from();
}
void DoLoadSlot() {
  if (!EmuIsActionAllowed(UiAction::LoadState)) return;
  state_slots.display_frames = 0;
  StateLoadSlot(Argument(CmdLoadSlot0));
}
void DoRecordMovie() {
  if (EmuIsActionAllowed(UiAction::RecordMovie) && command_hooks.record_movie) command_hooks.record_movie();
}
void DoReplayMovie() {
  if (EmuIsActionAllowed(UiAction::PlayMovie) && command_hooks.replay_movie) command_hooks.replay_movie();
}
void DoPlayFromBeginning() { MoviePlayFromBeginning(); }
void DoStopMovie() { MovieStop(); }
void DoToggleReadOnly() { MovieToggleReadOnly(); }
// With a host hook the host does the switching; without one the flag in the video settings is
// flipped directly. The status icon and the lag counter work the same way.
void DoFrameDisplay() {
  if (command_hooks.toggle_frame_display) command_hooks.toggle_frame_display();
  else video_settings.frame_display = !video_settings.frame_display;
}
void DoInputDisplay() {
  // The successor of each mode, indexed by the present one: 0, 1, 2, 4 and back to 0. Mode 3 is
  // not part of the cycle but leads on to 4, and a value outside 0 to 4 goes to 0.
  int next[5] = {1, 2, 4, 4, 0};
  int now = video_settings.input_display;
  VideoSetInputDisplay(now >= 0 && now <= 4 ? next[now] : 0);
}
void DoStatusIcon() {
  if (command_hooks.toggle_status_icon) command_hooks.toggle_status_icon();
  else video_settings.movie_status_icon = !video_settings.movie_status_icon;
}
void DoReloadLua() {
  if (command_hooks.reload_lua) command_hooks.reload_lua();
}
void DoMute() {
  if (command_hooks.sound_mute_toggle) command_hooks.sound_mute_toggle();
}
void DoVolume() {
  // In the order Up, Down, Normal of the three volume commands; 0 is the step that asks for the
  // normal volume.
  static const int steps[3] = {1, -1, 0};
  if (command_hooks.sound_volume_step) command_hooks.sound_volume_step(steps[Argument(CmdVolumeUp)]);
}
void DoRecordAvi() {
  if (command_hooks.record_avi) command_hooks.record_avi();
}
void DoStopAvi() {
  if (command_hooks.stop_avi) command_hooks.stop_avi();
}
void DoFdsEject() { InputDoSimpleCommand(kNetCmdFdsEject); }
void DoFdsSide() { InputDoSimpleCommand(kNetCmdFdsSide); }
void DoCoin() { InputDoSimpleCommand(kNetCmdInsertCoin); }
// Switches exist on VS System games only, so for other games no command is sent. The switch number
// is added to the first switch's code.
void DoDip() {
  if (game_info && game_info->type == GameType::VsSystem)
    InputDoSimpleCommand(kNetCmdDip0 + Argument(CmdDip0));
}
void DoLastAutoSave() { EmuRewindToAutoSave(); }
// Selects the slot that is already current, so the choice does not change.
void DoViewSlots() { StateSelectSlot(state_slots.current, true); }
void DoPreset() {
  if (command_hooks.use_input_preset) command_hooks.use_input_preset(Argument(CmdPreset1));
}
void DoToggleBackground() { ppu.show_background = !ppu.show_background; }
void DoToggleObjects() { ppu.show_sprites = !ppu.show_sprites; }
void DoLagCounterToggle() {
  if (command_hooks.toggle_lag_counter) command_hooks.toggle_lag_counter();
  else video_settings.lag_counter_display = !video_settings.lag_counter_display;
}
void DoLagCounterReset() { emu_lag.counter = 0; }
// The tool number counts from Memory Watch at 0 to the Code/Data Logger at 5, in the order of the
// table rows.
void DoOpenTool() {
  if (command_hooks.open_tool) command_hooks.open_tool(Argument(CmdOpenMemoryWatch));
}
void DoLagSkip() {
  if (command_hooks.toggle_lag_skip) command_hooks.toggle_lag_skip();
}

}  // namespace

// One table row. The fixed 0 is the state field, the result of the last poll, so each command
// starts as not pressed.
#define C(n, cat, on, off, name, flags) {n, cat, on, off, 0, name, flags}
// Indexed by command id, so the rows must stand in the order of the ids. Bit 0 of the last value
// marks commands that still work while the TAS editor is in control. The two rows with a release
// handler, Frame Advance and Turbo, both have that bit, so their release is not held back there.
Command command_table[] = {
    C(CmdPower, CatMisc, DoPower, nullptr, "Power", 0),
    C(CmdReset, CatMisc, DoReset, nullptr, "Reset", 0),
    C(CmdPause, CatMisc, DoPause, nullptr, "Pause", 1),
    C(CmdFrameAdvance, CatMisc, DoFrameAdvanceOn, DoFrameAdvanceOff, "Frame Advance", 1),
    C(CmdScreenshot, CatMisc, DoScreenshot, nullptr, "Screenshot", 1),
    C(CmdHideMenu, CatMisc, DoHideMenu, nullptr, "Hide Menu Toggle", 1),
    C(CmdSlowestSpeed, CatSpeed, DoSpeed, nullptr, "Slowest Speed", 0),
    C(CmdSpeedDown, CatSpeed, DoSpeed, nullptr, "Speed Down", 0),
    C(CmdNormalSpeed, CatSpeed, DoSpeed, nullptr, "Normal Speed", 0),
    C(CmdSpeedUp, CatSpeed, DoSpeed, nullptr, "Speed Up", 0),
    C(CmdFastestSpeed, CatSpeed, DoSpeed, nullptr, "Fastest Speed", 0),
    C(CmdTurbo, CatSpeed, DoTurboOn, DoTurboOff, "Turbo", 1),
    C(CmdTurboToggle, CatSpeed, DoTurboToggle, nullptr, "Turbo Toggle", 1),
    C(CmdSlot0, CatState, DoSelectSlot, nullptr, "Savestate Slot 0", 0),
    C(CmdSlot1, CatState, DoSelectSlot, nullptr, "Savestate Slot 1", 0),
    C(CmdSlot2, CatState, DoSelectSlot, nullptr, "Savestate Slot 2", 0),
    C(CmdSlot3, CatState, DoSelectSlot, nullptr, "Savestate Slot 3", 0),
    C(CmdSlot4, CatState, DoSelectSlot, nullptr, "Savestate Slot 4", 0),
    C(CmdSlot5, CatState, DoSelectSlot, nullptr, "Savestate Slot 5", 0),
    C(CmdSlot6, CatState, DoSelectSlot, nullptr, "Savestate Slot 6", 0),
    C(CmdSlot7, CatState, DoSelectSlot, nullptr, "Savestate Slot 7", 0),
    C(CmdSlot8, CatState, DoSelectSlot, nullptr, "Savestate Slot 8", 0),
    C(CmdSlot9, CatState, DoSelectSlot, nullptr, "Savestate Slot 9", 0),
    C(CmdNextSlot, CatState, DoNextSlot, nullptr, "Next Savestate Slot", 0),
    C(CmdPreviousSlot, CatState, DoPreviousSlot, nullptr, "Previous Savestate Slot", 0),
    C(CmdSaveState, CatState, DoSaveState, nullptr, "Save State", 0),
    C(CmdSaveStateAs, CatState, DoSaveStateAs, nullptr, "Save State As...", 0),
    C(CmdSaveSlot0, CatState, DoSaveSlot, nullptr, "Save State to Slot 0", 0),
    C(CmdSaveSlot1, CatState, DoSaveSlot, nullptr, "Save State to Slot 1", 0),
    C(CmdSaveSlot2, CatState, DoSaveSlot, nullptr, "Save State to Slot 2", 0),
    C(CmdSaveSlot3, CatState, DoSaveSlot, nullptr, "Save State to Slot 3", 0),
    C(CmdSaveSlot4, CatState, DoSaveSlot, nullptr, "Save State to Slot 4", 0),
    C(CmdSaveSlot5, CatState, DoSaveSlot, nullptr, "Save State to Slot 5", 0),
    C(CmdSaveSlot6, CatState, DoSaveSlot, nullptr, "Save State to Slot 6", 0),
    C(CmdSaveSlot7, CatState, DoSaveSlot, nullptr, "Save State to Slot 7", 0),
    C(CmdSaveSlot8, CatState, DoSaveSlot, nullptr, "Save State to Slot 8", 0),
    C(CmdSaveSlot9, CatState, DoSaveSlot, nullptr, "Save State to Slot 9", 0),
    C(CmdLoadState, CatState, DoLoadState, nullptr, "Load State", 0),
    C(CmdLoadStateFrom, CatState, DoLoadStateFrom, nullptr, "Load State From...", 0),
    C(CmdLoadSlot0, CatState, DoLoadSlot, nullptr, "Load State from Slot 0", 0),
    C(CmdLoadSlot1, CatState, DoLoadSlot, nullptr, "Load State from Slot 1", 0),
    C(CmdLoadSlot2, CatState, DoLoadSlot, nullptr, "Load State from Slot 2", 0),
    C(CmdLoadSlot3, CatState, DoLoadSlot, nullptr, "Load State from Slot 3", 0),
    C(CmdLoadSlot4, CatState, DoLoadSlot, nullptr, "Load State from Slot 4", 0),
    C(CmdLoadSlot5, CatState, DoLoadSlot, nullptr, "Load State from Slot 5", 0),
    C(CmdLoadSlot6, CatState, DoLoadSlot, nullptr, "Load State from Slot 6", 0),
    C(CmdLoadSlot7, CatState, DoLoadSlot, nullptr, "Load State from Slot 7", 0),
    C(CmdLoadSlot8, CatState, DoLoadSlot, nullptr, "Load State from Slot 8", 0),
    C(CmdLoadSlot9, CatState, DoLoadSlot, nullptr, "Load State from Slot 9", 0),
    C(CmdRecordMovie, CatMovie, DoRecordMovie, nullptr, "Record Movie To...", 0),
    C(CmdReplayMovie, CatMovie, DoReplayMovie, nullptr, "Replay Movie From...", 0),
    C(CmdPlayFromBeginning, CatMovie, DoPlayFromBeginning, nullptr, "Play Movie From Beginning", 0),
    C(CmdStopMovie, CatMovie, DoStopMovie, nullptr, "Stop Movie", 0),
    C(CmdToggleReadOnly, CatMovie, DoToggleReadOnly, nullptr, "Toggle Read-Only", 1),
    C(CmdFrameDisplay, CatMovie, DoFrameDisplay, nullptr, "Movie Frame Display Toggle", 0),
    C(CmdInputDisplay, CatMisc, DoInputDisplay, nullptr, "Toggle Input Display", 0),
    C(CmdStatusIcon, CatMisc, DoStatusIcon, nullptr, "Toggle Status Icon", 0),
    C(CmdReloadLua, CatMisc, DoReloadLua, nullptr, "Reload current Lua script", 0),
    C(CmdMute, CatSound, DoMute, nullptr, "Sound Mute Toggle", 1),
    C(CmdVolumeUp, CatSound, DoVolume, nullptr, "Sound Volume Up", 1),
    C(CmdVolumeDown, CatSound, DoVolume, nullptr, "Sound Volume Down", 1),
    C(CmdVolumeNormal, CatSound, DoVolume, nullptr, "Sound Volume Normal", 1),
    C(CmdRecordAvi, CatAvi, DoRecordAvi, nullptr, "Record AVI As...", 0),
    C(CmdStopAvi, CatAvi, DoStopAvi, nullptr, "Stop AVI", 0),
    C(CmdFdsEject, CatFds, DoFdsEject, nullptr, "Eject or Insert FDS Disk", 0),
    C(CmdFdsSide, CatFds, DoFdsSide, nullptr, "Switch FDS Disk Side", 0),
    C(CmdInsertCoin, CatVs, DoCoin, nullptr, "Insert Coin", 0),
    C(CmdDip0, CatVs, DoDip, nullptr, "Toggle Dipswitch 0", 0),
    C(CmdDip1, CatVs, DoDip, nullptr, "Toggle Dipswitch 1", 0),
    C(CmdDip2, CatVs, DoDip, nullptr, "Toggle Dipswitch 2", 0),
    C(CmdDip3, CatVs, DoDip, nullptr, "Toggle Dipswitch 3", 0),
    C(CmdDip4, CatVs, DoDip, nullptr, "Toggle Dipswitch 4", 0),
    C(CmdDip5, CatVs, DoDip, nullptr, "Toggle Dipswitch 5", 0),
    C(CmdDip6, CatVs, DoDip, nullptr, "Toggle Dipswitch 6", 0),
    C(CmdDip7, CatVs, DoDip, nullptr, "Toggle Dipswitch 7", 0),
    C(CmdDip8, CatVs, DoDip, nullptr, "Toggle Dipswitch 8", 0),
    C(CmdDip9, CatVs, DoDip, nullptr, "Toggle Dipswitch 9", 0),
    C(CmdLastAutoSave, CatMisc, DoLastAutoSave, nullptr, "Load Last Auto-save", 0),
    C(CmdViewSlots, CatMisc, DoViewSlots, nullptr, "View save slots", 0),
    C(CmdPreset1, CatMisc, DoPreset, nullptr, "Use Input Preset 1", 0),
    C(CmdPreset2, CatMisc, DoPreset, nullptr, "Use Input Preset 2", 0),
    C(CmdPreset3, CatMisc, DoPreset, nullptr, "Use Input Preset 3", 0),
    C(CmdToggleBackground, CatMisc, DoToggleBackground, nullptr, "Toggle Background Display", 0),
    C(CmdToggleObjects, CatMisc, DoToggleObjects, nullptr, "Toggle Object Display", 0),
    C(CmdLagCounterToggle, CatMisc, DoLagCounterToggle, nullptr, "Lag Counter Toggle", 0),
    C(CmdLagCounterReset, CatMisc, DoLagCounterReset, nullptr, "Lag Counter Reset", 0),
    C(CmdOpenMemoryWatch, CatTools, DoOpenTool, nullptr, "Open Memory Watch", 0),
    C(CmdOpenDebugger, CatTools, DoOpenTool, nullptr, "Open Debugger", 0),
    C(CmdOpenHexEditor, CatTools, DoOpenTool, nullptr, "Open Hex Editor", 0),
    C(CmdOpenPpuViewer, CatTools, DoOpenTool, nullptr, "Open PPU Viewer", 0),
    C(CmdOpenTraceLogger, CatTools, DoOpenTool, nullptr, "Open Trace Logger", 0),
    C(CmdOpenCdLogger, CatTools, DoOpenTool, nullptr, "Open Code/Data Logger", 0),
    C(CmdLagSkip, CatMisc, DoLagSkip, nullptr, "Frame Adv.-Skip Lag", 0),
};
#undef C
// Checks the number of rows only. Two swapped rows would still compile and run the wrong handlers.
static_assert(sizeof command_table / sizeof command_table[0] == kCommandTotal, "one row per command");

// Compares each command's test result with the one from the last poll: 0 to 1 runs the press
// handler, 1 to 0 the release handler. A command whose test stays true runs once, and runs again
// only after a poll in which the test was false.
void InputHandleCommands(int (*test)(int command, void* context), void* context) {
  // Read once before the loop, so a command that changes the movie mode does not alter which of
  // the remaining commands may run in this poll.
  bool tas = MovieGetMode() == MovieMode::TasEditor;
  for (int i = 0; i < kCommandTotal; i++) {
    // Set before the handler runs, as shared handlers work out their slot, speed or tool number
    // from it.
    current_command = i;
    Command& c = command_table[i];
    // Brought to 0 or 1, because the test may return any nonzero number for "pressed".
    int now = test(i, context) ? 1 : 0;
    if (!tas || (c.flags & 1)) {
      if (now && !c.state && c.on) c.on();
      else if (!now && c.state && c.off) c.off();
    }
    // Stored even when the TAS editor blocked the handler. Otherwise a key held while leaving the
    // editor would look like a new press and fire late.
    c.state = now;
  }
}

// Runs a command once by its id. It leaves the state field alone, so a key held for the same
// command is still followed correctly by the next poll.
void CommandRunFromMenu(int id) {
  if (id < 0 || id >= kCommandTotal) return;
  const Command& c = command_table[id];
  if (MovieGetMode() == MovieMode::TasEditor && !(c.flags & 1)) return;
  // The old id is put back at the end, so a handler that leads here and then asks for its own
  // argument still gets the right one.
  int saved = current_command;
  current_command = id;
  // A menu item has no release: Frame Advance steps one frame and pauses.
  if (id == CmdFrameAdvance) EmuSetPauseState(PauseStatePaused | PauseStateStep);
  else if (c.on) c.on();
  current_command = saved;
}

// Forgets what was pressed without running release handlers. A key that is still down at the next
// poll counts as a new press.
void CommandResetStates() {
  for (Command& c : command_table) c.state = 0;
}

// During network play the command is only sent and not performed here, even if the send hook is
// unset; acting on it locally as well would put this machine out of step with the others.
void InputDoSimpleCommand(int code) {
  if (emu_plugins.network_active && emu_plugins.network_active()) {
    if (command_hooks.network_send) command_hooks.network_send(code);
    return;
  }
  InputPerformSimpleCommand(code);
}

// Performs a command on this machine with no network check. Callers that act for the user go
// through InputDoSimpleCommand instead.
void InputPerformSimpleCommand(int code) {
  // An unset hook counts as no disk loaded, so the disk commands then answer with a message.
  bool fds = command_hooks.fds_loaded && command_hooks.fds_loaded();
  switch (code) {
    case kNetCmdReset: EmuReset(); break;  // records the command in a movie itself
    case kNetCmdPower: EmuPower(); break;
    case kNetCmdInsertCoin:
      if (command_hooks.vs_insert_coin) command_hooks.vs_insert_coin();
      break;
    case kNetCmdFdsEject:
      if (!fds) VideoShowMessage("Not FDS; can't eject disk.");
      else if (command_hooks.fds_eject_insert) command_hooks.fds_eject_insert();
      break;
    case kNetCmdFdsSide:
      if (!fds) VideoShowMessage("Not FDS; can't select disk.");
      else if (command_hooks.fds_select_side) command_hooks.fds_select_side();
      break;
    default:
      // Switch codes are a range of eight and are turned back into a switch number from 0 to 7 for
      // the hook.
      if (code >= kNetCmdDip0 && code < kNetCmdDip0 + 8 && command_hooks.vs_toggle_dip)
        command_hooks.vs_toggle_dip(code - kNetCmdDip0);
      break;
  }
}

// Fills the whole array. A mapping holds a key number in its low part and modifier bits above it,
// and 0 means no key is assigned.
void CommandSetDefaultMapping(uint32_t m[kCommandTotal]) {
  for (int i = 0; i < kCommandTotal; i++) m[i] = 0;
  m[CmdReset] = MapCtrl | uint32_t(KeyR);
  m[CmdPause] = KeyPause;
  m[CmdFrameAdvance] = KeyBackslash;
  m[CmdScreenshot] = KeyF12;
  m[CmdHideMenu] = KeyEscape;
  // Entries 7 and 9 are the table rows Speed Down and Speed Up.
  m[7] = KeyMinus;
  m[9] = KeyEquals;
  m[CmdTurbo] = KeyTab;
  // Slot 0 is set apart from the loop, which counts up from Key1 and so covers slots 1 to 9; slot
  // 3 gets Key1 + 2.
  m[CmdSlot0] = Key0;
  for (int i = 1; i <= 9; i++) m[CmdSlot0 + i] = Key1 + i - 1;
  m[CmdSaveState] = KeyI;
  m[CmdLoadState] = KeyP;
  m[CmdFrameDisplay] = KeyPeriod;
  m[CmdInputDisplay] = KeyComma;
  m[CmdSaveSlot0] = MapShift | uint32_t(KeyF10);
  m[CmdLoadSlot0] = KeyF10;
  // Slot n is loaded with Fn and saved with Shift and Fn, while slot 0 uses F10. The two do not
  // fire together, because a mapping without Shift is refused while Shift is down.
  for (int i = 1; i <= 9; i++) {
    m[CmdSaveSlot0 + i] = MapShift | (KeyF1 + i - 1);
    m[CmdLoadSlot0 + i] = KeyF1 + i - 1;
  }
  m[CmdPlayFromBeginning] = MapShift | uint32_t(KeyR);
  m[CmdReloadLua] = MapShift | uint32_t(KeyL);
}

// Writes the modifiers in the order Ctrl, Alt, Shift and then the key's name. An unassigned
// command gives an empty text.
std::string CommandMappingText(uint32_t m) {
  if (m == 0) return std::string();
  std::string text;
  // With both side bits set either key will do, and the word stands alone, as in "Ctrl + ". With
  // only one bit set the side is named, as in "Left Ctrl + ".
  auto modifier = [&](uint32_t both, uint32_t left, const char* word) {
    if ((m & both) == both) text += std::string(word) + " + ";
    else if (m & left) text += std::string("Left ") + word + " + ";
    else if (m & both) text += std::string("Right ") + word + " + ";
  };
  modifier(MapCtrl, MapLeftCtrl, "Ctrl");
  modifier(MapAlt, MapLeftAlt, "Alt");
  modifier(MapShift, MapLeftShift, "Shift");
  return text + KeyName(int(m & MapKeyMask));
}

// Takes over the keys held now and counts for how many polls in a row each has been down: 1 on the
// first poll, 0 again as soon as it is released. The count stops at 255, so a long hold cannot run
// it over.
void KeyboardState::Poll(const bool now_held[256]) {
  for (int i = 0; i < 256; i++) {
    held[i] = now_held[i];
    if (!held[i]) down_polls[i] = 0;
    else if (down_polls[i] < 255) down_polls[i]++;
  }
}

namespace {

// A modifier pair: when the mapping names one, at least one named key must
// be down; otherwise neither may be down unless the bound key is one of them.
bool ModifierOk(uint32_t mapping, uint32_t left_bit, uint32_t right_bit, int left_key, int right_key,
                const KeyboardState& keys) {
  int key = int(mapping & MapKeyMask);
  // Each side counts only if the mapping has its bit, so a mapping for the left key is not met by
  // the right one.
  if (mapping & (left_bit | right_bit)) {
    return ((mapping & left_bit) && keys.held[left_key]) || ((mapping & right_bit) && keys.held[right_key]);
  }
  // The bound key is left out of the check; otherwise a command bound to Left Shift alone would
  // block itself. For a mapping of plain F3, a held Shift makes this false, which leaves Shift+F3
  // to its own command.
  bool left = keys.held[left_key] && key != left_key;
  bool right = keys.held[right_key] && key != right_key;
  return !left && !right;
}

}  // namespace

// Decides whether one command's mapping is active now. The key and all three modifier pairs must
// agree, so extra modifiers prevent a match just as missing ones do.
bool CommandKeyTest(int command, uint32_t mapping, const KeyboardState& keys) {
  int key = int(mapping & MapKeyMask);
  // Covers unassigned commands and also mappings that consist of modifier bits alone.
  if (key == 0) return false;
  // Frame Advance and Turbo act for as long as the key is down and need its release, so they use
  // the plain held state; the other commands use the key's pulse.
  bool state = (command == CmdFrameAdvance || command == CmdTurbo) ? keys.held[key] : keys.Pulse(key);
  if (!ModifierOk(mapping, MapLeftAlt, MapRightAlt, KeyLeftAlt, KeyRightAlt, keys)) return false;
  if (!ModifierOk(mapping, MapLeftCtrl, MapRightCtrl, KeyLeftCtrl, KeyRightCtrl, keys)) return false;
  if (!ModifierOk(mapping, MapLeftShift, MapRightShift, KeyLeftShift, KeyRightShift, keys)) return false;
  return state;
}

// Returns the ids of the commands that pass, in table order. A filter from 0 up to the number of
// categories selects that category; a value that fits no case gives an empty list.
std::vector<int> CommandFilter(const uint32_t m[kCommandTotal], int filter) {
  std::vector<int> rows;
  for (int i = 0; i < kCommandTotal; i++) {
    bool pass = false;
    if (filter == FilterNone) pass = true;
    else if (filter >= 0 && filter < kCommandCategories) pass = command_table[i].category == filter;
    else if (filter == FilterAssigned) pass = m[i] != 0;
    else if (filter == FilterUnassigned) pass = m[i] == 0;
    else if (filter == FilterConflicts) {
      // A conflict is another command with exactly the same mapping. Unassigned commands are left
      // out, or they would all conflict with each other. "Ctrl + R" and "Left Ctrl + R" are
      // different values and are not reported, although Left Ctrl with R meets both.
      for (int j = 0; j < kCommandTotal && !pass; j++) pass = j != i && m[i] != 0 && m[j] == m[i];
    }
    if (pass) rows.push_back(i);
  }
  return rows;
}
