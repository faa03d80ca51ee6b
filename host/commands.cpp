/*
 * Maps hotkeys and menu items to emulator actions through one table of commands.
 * InputHandleCommands asks a test function about each row, usually answered by something like
 * CommandKeyTest, and runs the on or off handler when the answer changes. Handlers shared by
 * several rows find out which row runs from current_command, so it must be set before a handler is
 * called. Actions outside the core go through command_hooks, whose entries may be unset. Console
 * actions such as reset, power and disk changes become numeric codes, which a network session
 * sends out instead of performing at once.
 */
#include "host/commands.h"
#include "core/emu.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/state/movie.h"
#include "core/state/state.h"
#include "host/keys.h"

CommandHostHooks command_hooks;
// The row whose handler is running; Argument reads it, since handlers take no parameters.
int current_command;

// Indexed by the category number in the table, so the order here must match those numbers.
const char* const kCommandCategoryNames[kCommandCategories] = {
    "Misc.", "Speed", "State", "Movie", "Sound", "AVI", "FDS", "VS Sys", "Tools"};

namespace {

// Gives the distance from the first row of a group. For "Save State to Slot 3", counted from the
// row for slot 0, it is 3. This holds only while the rows of a group stay consecutive.
int Argument(int first) { return current_command - first; }

// Asks for permission here and then sends code 2, so that in a network session the power cycle
// goes through the network hook.
void DoPower() {
  if (EmuIsActionAllowed(UiAction::Power)) InputDoSimpleCommand(2);
}
void DoReset() {
  if (EmuIsActionAllowed(UiAction::Reset)) InputDoSimpleCommand(1);
}
void DoPause() { EmuTogglePause(); }
void DoFrameAdvanceOn() { EmuFrameAdvanceBegin(); }
void DoFrameAdvanceOff() { EmuFrameAdvanceEnd(); }
void DoScreenshot() { VideoRequestSnapshot(); }
void DoHideMenu() {
  if (command_hooks.hide_menu_toggle) command_hooks.hide_menu_toggle();
}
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
  state_slot_display_frames = 0;
  StateSave(nullptr);
}
void DoSaveStateAs() {
  if (EmuIsActionAllowed(UiAction::SaveState) && command_hooks.save_state_as) command_hooks.save_state_as();
}
// The permission test comes first, so a refused save leaves the slot display counter alone as
// well.
void DoSaveSlot() {
  if (!EmuIsActionAllowed(UiAction::SaveState)) return;
  state_slot_display_frames = 0;
  StateSaveSlot(Argument(CmdSaveSlot0));
}
void DoLoadState() {
  if (!EmuIsActionAllowed(UiAction::LoadState)) return;
  state_slot_display_frames = 0;
  StateLoad(nullptr);
}
void DoLoadStateFrom() {
  if (EmuIsActionAllowed(UiAction::LoadState) && command_hooks.load_state_from) command_hooks.load_state_from();
}
void DoLoadSlot() {
  if (!EmuIsActionAllowed(UiAction::LoadState)) return;
  state_slot_display_frames = 0;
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
// The hook, when set, takes over the toggle entirely; otherwise the video setting is flipped
// directly.
void DoFrameDisplay() {
  if (command_hooks.toggle_frame_display) command_hooks.toggle_frame_display();
  else video_settings.frame_display = !video_settings.frame_display;
}
void DoInputDisplay() {
  // Steps through 0, 1, 2, 4 and back to 0. The entry for 3 leads to 4, so a setting of 3 rejoins
  // the cycle, and a value outside 0 to 4 restarts at 0.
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
  // In table order: up, down, normal. The 0 stands for a return to normal volume, not for no
  // change.
  static const int steps[3] = {1, -1, 0};
  if (command_hooks.sound_volume_step) command_hooks.sound_volume_step(steps[Argument(CmdVolumeUp)]);
}
void DoRecordAvi() {
  if (command_hooks.record_avi) command_hooks.record_avi();
}
void DoStopAvi() {
  if (command_hooks.stop_avi) command_hooks.stop_avi();
}
void DoFdsEject() { InputDoSimpleCommand(24); }
void DoFdsSide() { InputDoSimpleCommand(26); }
void DoCoin() { InputDoSimpleCommand(7); }
void DoDip() {
  // Codes for the switches start at 8, so switch 3 is sent as 11, and InputPerformSimpleCommand
  // subtracts the 8 again.
  if (game_info && game_info->type == GameType::VsSystem) InputDoSimpleCommand(Argument(CmdDip0) + 8);
}
void DoLastAutoSave() { EmuRewindToAutoSave(); }
// Selects the slot that is already current, so the choice stays the same while the call acts as it
// does for a slot key.
void DoViewSlots() { StateSelectSlot(state_current_slot, true); }
void DoPreset() {
  if (command_hooks.use_input_preset) command_hooks.use_input_preset(Argument(CmdPreset1));
}
void DoToggleBackground() { show_background = !show_background; }
void DoToggleObjects() { show_sprites = !show_sprites; }
void DoLagCounterToggle() {
  if (command_hooks.toggle_lag_counter) command_hooks.toggle_lag_counter();
  else video_settings.lag_counter_display = !video_settings.lag_counter_display;
}
void DoLagCounterReset() { emu_lag.counter = 0; }
void DoOpenTool() {
  if (command_hooks.open_tool) command_hooks.open_tool(Argument(CmdOpenMemoryWatch));
}
void DoLagSkip() {
  if (command_hooks.toggle_lag_skip) command_hooks.toggle_lag_skip();
}

}  // namespace

// Puts a 0 in the field for the pressed state, so that commands start out as released.
#define C(n, cat, on, off, name, flags) {n, cat, on, off, 0, name, flags}
// A row's position must equal its id, because the code indexes this table by command number. Bit 0
// of the last field lets a command run while the TAS editor is active. Rows that share a handler
// must keep their order, since the handler works out its argument from the distance to the first
// of them.
Command command_table[kCommandTotal] = {
    C(0, 0, DoPower, nullptr, "Power", 0),
    C(1, 0, DoReset, nullptr, "Reset", 0),
    C(2, 0, DoPause, nullptr, "Pause", 1),
    C(3, 0, DoFrameAdvanceOn, DoFrameAdvanceOff, "Frame Advance", 1),
    C(4, 0, DoScreenshot, nullptr, "Screenshot", 1),
    C(5, 0, DoHideMenu, nullptr, "Hide Menu Toggle", 1),
    C(6, 1, DoSpeed, nullptr, "Slowest Speed", 0),
    C(7, 1, DoSpeed, nullptr, "Speed Down", 0),
    C(8, 1, DoSpeed, nullptr, "Normal Speed", 0),
    C(9, 1, DoSpeed, nullptr, "Speed Up", 0),
    C(10, 1, DoSpeed, nullptr, "Fastest Speed", 0),
    C(11, 1, DoTurboOn, DoTurboOff, "Turbo", 1),
    C(12, 1, DoTurboToggle, nullptr, "Turbo Toggle", 1),
    C(13, 2, DoSelectSlot, nullptr, "Savestate Slot 0", 0),
    C(14, 2, DoSelectSlot, nullptr, "Savestate Slot 1", 0),
    C(15, 2, DoSelectSlot, nullptr, "Savestate Slot 2", 0),
    C(16, 2, DoSelectSlot, nullptr, "Savestate Slot 3", 0),
    C(17, 2, DoSelectSlot, nullptr, "Savestate Slot 4", 0),
    C(18, 2, DoSelectSlot, nullptr, "Savestate Slot 5", 0),
    C(19, 2, DoSelectSlot, nullptr, "Savestate Slot 6", 0),
    C(20, 2, DoSelectSlot, nullptr, "Savestate Slot 7", 0),
    C(21, 2, DoSelectSlot, nullptr, "Savestate Slot 8", 0),
    C(22, 2, DoSelectSlot, nullptr, "Savestate Slot 9", 0),
    C(23, 2, DoNextSlot, nullptr, "Next Savestate Slot", 0),
    C(24, 2, DoPreviousSlot, nullptr, "Previous Savestate Slot", 0),
    C(25, 2, DoSaveState, nullptr, "Save State", 0),
    C(26, 2, DoSaveStateAs, nullptr, "Save State As...", 0),
    C(27, 2, DoSaveSlot, nullptr, "Save State to Slot 0", 0),
    C(28, 2, DoSaveSlot, nullptr, "Save State to Slot 1", 0),
    C(29, 2, DoSaveSlot, nullptr, "Save State to Slot 2", 0),
    C(30, 2, DoSaveSlot, nullptr, "Save State to Slot 3", 0),
    C(31, 2, DoSaveSlot, nullptr, "Save State to Slot 4", 0),
    C(32, 2, DoSaveSlot, nullptr, "Save State to Slot 5", 0),
    C(33, 2, DoSaveSlot, nullptr, "Save State to Slot 6", 0),
    C(34, 2, DoSaveSlot, nullptr, "Save State to Slot 7", 0),
    C(35, 2, DoSaveSlot, nullptr, "Save State to Slot 8", 0),
    C(36, 2, DoSaveSlot, nullptr, "Save State to Slot 9", 0),
    C(37, 2, DoLoadState, nullptr, "Load State", 0),
    C(38, 2, DoLoadStateFrom, nullptr, "Load State From...", 0),
    C(39, 2, DoLoadSlot, nullptr, "Load State from Slot 0", 0),
    C(40, 2, DoLoadSlot, nullptr, "Load State from Slot 1", 0),
    C(41, 2, DoLoadSlot, nullptr, "Load State from Slot 2", 0),
    C(42, 2, DoLoadSlot, nullptr, "Load State from Slot 3", 0),
    C(43, 2, DoLoadSlot, nullptr, "Load State from Slot 4", 0),
    C(44, 2, DoLoadSlot, nullptr, "Load State from Slot 5", 0),
    C(45, 2, DoLoadSlot, nullptr, "Load State from Slot 6", 0),
    C(46, 2, DoLoadSlot, nullptr, "Load State from Slot 7", 0),
    C(47, 2, DoLoadSlot, nullptr, "Load State from Slot 8", 0),
    C(48, 2, DoLoadSlot, nullptr, "Load State from Slot 9", 0),
    C(49, 3, DoRecordMovie, nullptr, "Record Movie To...", 0),
    C(50, 3, DoReplayMovie, nullptr, "Replay Movie From...", 0),
    C(51, 3, DoPlayFromBeginning, nullptr, "Play Movie From Beginning", 0),
    C(52, 3, DoStopMovie, nullptr, "Stop Movie", 0),
    C(53, 3, DoToggleReadOnly, nullptr, "Toggle Read-Only", 1),
    C(54, 3, DoFrameDisplay, nullptr, "Movie Frame Display Toggle", 0),
    C(55, 0, DoInputDisplay, nullptr, "Toggle Input Display", 0),
    C(56, 0, DoStatusIcon, nullptr, "Toggle Status Icon", 0),
    C(57, 0, DoReloadLua, nullptr, "Reload current Lua script", 0),
    C(58, 4, DoMute, nullptr, "Sound Mute Toggle", 1),
    C(59, 4, DoVolume, nullptr, "Sound Volume Up", 1),
    C(60, 4, DoVolume, nullptr, "Sound Volume Down", 1),
    C(61, 4, DoVolume, nullptr, "Sound Volume Normal", 1),
    C(62, 5, DoRecordAvi, nullptr, "Record AVI As...", 0),
    C(63, 5, DoStopAvi, nullptr, "Stop AVI", 0),
    C(64, 6, DoFdsEject, nullptr, "Eject or Insert FDS Disk", 0),
    C(65, 6, DoFdsSide, nullptr, "Switch FDS Disk Side", 0),
    C(66, 7, DoCoin, nullptr, "Insert Coin", 0),
    C(67, 7, DoDip, nullptr, "Toggle Dipswitch 0", 0),
    C(68, 7, DoDip, nullptr, "Toggle Dipswitch 1", 0),
    C(69, 7, DoDip, nullptr, "Toggle Dipswitch 2", 0),
    C(70, 7, DoDip, nullptr, "Toggle Dipswitch 3", 0),
    C(71, 7, DoDip, nullptr, "Toggle Dipswitch 4", 0),
    C(72, 7, DoDip, nullptr, "Toggle Dipswitch 5", 0),
    C(73, 7, DoDip, nullptr, "Toggle Dipswitch 6", 0),
    C(74, 7, DoDip, nullptr, "Toggle Dipswitch 7", 0),
    C(75, 7, DoDip, nullptr, "Toggle Dipswitch 8", 0),
    C(76, 7, DoDip, nullptr, "Toggle Dipswitch 9", 0),
    C(77, 0, DoLastAutoSave, nullptr, "Load Last Auto-save", 0),
    C(78, 0, DoViewSlots, nullptr, "View save slots", 0),
    C(79, 0, DoPreset, nullptr, "Use Input Preset 1", 0),
    C(80, 0, DoPreset, nullptr, "Use Input Preset 2", 0),
    C(81, 0, DoPreset, nullptr, "Use Input Preset 3", 0),
    C(82, 0, DoToggleBackground, nullptr, "Toggle Background Display", 0),
    C(83, 0, DoToggleObjects, nullptr, "Toggle Object Display", 0),
    C(84, 0, DoLagCounterToggle, nullptr, "Lag Counter Toggle", 0),
    C(85, 0, DoLagCounterReset, nullptr, "Lag Counter Reset", 0),
    C(86, 8, DoOpenTool, nullptr, "Open Memory Watch", 0),
    C(87, 8, DoOpenTool, nullptr, "Open Debugger", 0),
    C(88, 8, DoOpenTool, nullptr, "Open Hex Editor", 0),
    C(89, 8, DoOpenTool, nullptr, "Open PPU Viewer", 0),
    C(90, 8, DoOpenTool, nullptr, "Open Trace Logger", 0),
    C(91, 8, DoOpenTool, nullptr, "Open Code/Data Logger", 0),
    C(92, 0, DoLagSkip, nullptr, "Frame Adv.-Skip Lag", 0),
};
#undef C

// Acts on changes, not on levels: answers of 0, 1, 1, 0 run the on handler at the second call and
// the off handler at the fourth.
void InputHandleCommands(int (*test)(int command, void* context), void* context) {
  bool tas = MovieGetMode() == MovieMode::TasEditor;
  for (int i = 0; i < kCommandTotal; i++) {
    current_command = i;
    Command& c = command_table[i];
    int now = test(i, context) ? 1 : 0;
    if (!tas || (c.flags & 1)) {
      if (now && !c.state && c.on) c.on();
      else if (!now && c.state && c.off) c.off();
    }
    // Stored even when the TAS editor blocks the handler, so a key held while that mode ends does
    // not fire late. It is also written after the handler, so a reset of the states from inside
    // one does not last for its own row.
    c.state = now;
  }
}

void CommandRunFromMenu(int id) {
  if (id < 0 || id >= kCommandTotal) return;
  const Command& c = command_table[id];
  // The same rule as for hotkeys: in the TAS editor only commands with bit 0 set may run.
  if (MovieGetMode() == MovieMode::TasEditor && !(c.flags & 1)) return;
  // Put back at the end, so that a handler already running when the menu item is chosen still gets
  // its own argument.
  int saved = current_command;
  current_command = id;
  // A menu item has no release: Frame Advance steps one frame and pauses.
  if (id == CmdFrameAdvance) EmuSetPauseState(PauseStatePaused | PauseStateStep);
  else if (c.on) c.on();
  current_command = saved;
}

// Forgets which commands were down. One that still tests as pressed counts as a new press at the
// next poll, and one released meanwhile gets no off call.
void CommandResetStates() {
  for (Command& c : command_table) c.state = 0;
}

void InputDoSimpleCommand(int code) {
  // In a network session the code goes to the send hook and nothing is performed here.
  // InputPerformSimpleCommand is the part that carries a code out.
  if (emu_plugins.network_active && emu_plugins.network_active()) {
    if (command_hooks.network_send) command_hooks.network_send(code);
    return;
  }
  InputPerformSimpleCommand(code);
}

void InputPerformSimpleCommand(int code) {
  // Without the hook this is false, so the disk commands answer with their message.
  bool fds = command_hooks.fds_loaded && command_hooks.fds_loaded();
  switch (code) {
    case 1: EmuReset(); break;     // records the command in a movie itself
    case 2: EmuPower(); break;
    case 7:
      if (command_hooks.vs_insert_coin) command_hooks.vs_insert_coin();
      break;
    case 24:
      if (!fds) VideoShowMessage("Not FDS; can't eject disk.");
      else if (command_hooks.fds_eject_insert) command_hooks.fds_eject_insert();
      break;
    case 26:
      if (!fds) VideoShowMessage("Not FDS; can't select disk.");
      else if (command_hooks.fds_select_side) command_hooks.fds_select_side();
      break;
    default:
      // Codes 8 to 15 address switches 0 to 7; other codes not listed above are ignored.
      if (code >= 8 && code <= 15 && command_hooks.vs_toggle_dip) command_hooks.vs_toggle_dip(code - 8);
      break;
  }
}

void CommandSetDefaultMapping(uint32_t m[kCommandTotal]) {
  // 0 means unassigned, and commands without a default below keep it.
  for (int i = 0; i < kCommandTotal; i++) m[i] = 0;
  m[CmdReset] = MapCtrl | uint32_t(KeyR);
  m[CmdPause] = KeyPause;
  m[CmdFrameAdvance] = KeyBackslash;
  m[CmdScreenshot] = KeyF12;
  m[CmdHideMenu] = KeyEscape;
  // Rows 7 and 9 of the table are "Speed Down" and "Speed Up".
  m[7] = KeyMinus;
  m[9] = KeyEquals;
  m[CmdTurbo] = KeyTab;
  m[CmdSlot0] = Key0;
  // Slot 0 is set apart above because this sum counts up from Key1: slot 1 gets Key1 + 0 and slot
  // 9 gets Key1 + 8.
  for (int i = 1; i <= 9; i++) m[CmdSlot0 + i] = Key1 + i - 1;
  m[CmdSaveState] = KeyI;
  m[CmdLoadState] = KeyP;
  m[CmdFrameDisplay] = KeyPeriod;
  m[CmdInputDisplay] = KeyComma;
  m[CmdSaveSlot0] = MapShift | uint32_t(KeyF10);
  m[CmdLoadSlot0] = KeyF10;
  // Slot n loads with Fn and saves with Shift and Fn; slot 0 uses F10. The two can share a key
  // because ModifierOk rejects the plain mapping while Shift is down.
  for (int i = 1; i <= 9; i++) {
    m[CmdSaveSlot0 + i] = MapShift | (KeyF1 + i - 1);
    m[CmdLoadSlot0 + i] = KeyF1 + i - 1;
  }
  m[CmdPlayFromBeginning] = MapShift | uint32_t(KeyR);
  m[CmdReloadLua] = MapShift | uint32_t(KeyL);
}

std::string CommandMappingText(uint32_t m) {
  if (m == 0) return std::string();
  std::string text;
  // A mapping with both side bits accepts either key and is written without a side, as in "Ctrl +
  // ". With one bit set the text names the side, as in "Left Ctrl + ".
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
  // With both bits set either key will do; with one bit set the key on the other side does not
  // count.
  if (mapping & (left_bit | right_bit)) {
    return ((mapping & left_bit) && keys.held[left_key]) || ((mapping & right_bit) && keys.held[right_key]);
  }
  // The bound key itself is left out, so a command mapped to plain Left Shift is not blocked by
  // its own key. For a plain F1 mapping a held Shift fails the test, which keeps it apart from
  // Shift and F1.
  bool left = keys.held[left_key] && key != left_key;
  bool right = keys.held[right_key] && key != right_key;
  return !left && !right;
}

}  // namespace

// Tells whether a mapping counts as pressed in this poll. The key and the three modifier pairs
// must all agree, so an extra Ctrl, Alt or Shift held down blocks the command.
bool CommandKeyTest(int command, uint32_t mapping, const KeyboardState& keys) {
  int key = int(mapping & MapKeyMask);
  if (key == 0) return false;
  // These two are the table's rows with an off handler, so they follow the key for as long as it
  // is held; the release then ends the action. The other commands take the pulse from the key
  // state.
  bool state = (command == CmdFrameAdvance || command == CmdTurbo) ? keys.held[key] : keys.Pulse(key);
  if (!ModifierOk(mapping, MapLeftAlt, MapRightAlt, KeyLeftAlt, KeyRightAlt, keys)) return false;
  if (!ModifierOk(mapping, MapLeftCtrl, MapRightCtrl, KeyLeftCtrl, KeyRightCtrl, keys)) return false;
  if (!ModifierOk(mapping, MapLeftShift, MapRightShift, KeyLeftShift, KeyRightShift, keys)) return false;
  return state;
}

std::vector<int> CommandFilter(const uint32_t m[kCommandTotal], int filter) {
  std::vector<int> rows;
  for (int i = 0; i < kCommandTotal; i++) {
    bool pass = false;
    if (filter == FilterNone) pass = true;
    else if (filter >= 0 && filter < kCommandCategories) pass = command_table[i].category == filter;
    else if (filter == FilterAssigned) pass = m[i] != 0;
    else if (filter == FilterUnassigned) pass = m[i] == 0;
    else if (filter == FilterConflicts) {
      // Two commands conflict when their mappings are equal in full, modifiers included.
      // Unassigned ones are left out, or their shared 0 would make them conflict with each other.
      // The search ends at the first match.
      for (int j = 0; j < kCommandTotal && !pass; j++) pass = j != i && m[i] != 0 && m[j] == m[i];
    }
    if (pass) rows.push_back(i);
  }
  return rows;
}
