// Command table, hot-key defaults and texts, the key test with modifiers,
// press pulses, TAS-editor filtering and the mapping list filters.
#include <gtest/gtest.h>
#include <cstring>
#include "core/state/movie.h"
#include "host/commands.h"
#include "host/keys.h"

namespace {

// Checks how held keys become commands: first the mapping words and their texts, then single key
// tests, then whole polls through InputHandleCommands. Hold and Release only change the `now`
// array, and the KeyboardState learns of it when Poll hands the array over. The fixture's own Poll
// does this and then runs the command handler with TestFromKeys as its source of key states.
// Command states, hooks and movie_mode are global, so the fixture resets them to keep one test
// from affecting the next.
struct Keys {
  bool now[256] = {};
  KeyboardState state;
  void Hold(std::initializer_list<int> codes) {
    for (int c : codes) now[c] = true;
  }
  void Release(std::initializer_list<int> codes) {
    for (int c : codes) now[c] = false;
  }
  void Poll() { state.Poll(now); }
};

TEST(CommandTableTest, NumbersAndNames) {
  // A command number doubles as the index into this table and into the mapping array, so an entry
  // out of place would give a command another one's name and key.
  for (int i = 0; i < kCommandTotal; i++) EXPECT_EQ(command_table[i].number, i);
  EXPECT_STREQ(command_table[0].name, "Power");
  EXPECT_STREQ(command_table[26].name, "Save State As...");
  EXPECT_STREQ(command_table[76].name, "Toggle Dipswitch 9");
  EXPECT_STREQ(command_table[92].name, "Frame Adv.-Skip Lag");
}

TEST(CommandTableTest, DefaultKeysAndTheirTexts) {
  uint32_t m[kCommandTotal];
  CommandSetDefaultMapping(m);
  struct Case {
    int command;
    const char* text;
  };
  const Case cases[] = {
      {CmdReset, "Ctrl + R"},        {CmdPause, "Pause"},          {CmdFrameAdvance, "Backslash"},
      {CmdScreenshot, "F12"},        {CmdHideMenu, "Escape"},      {7, "Minus"},
      {9, "Equals"},                 {CmdTurbo, "Tab"},            {CmdSlot0, "0"},
      {CmdSlot0 + 9, "9"},           {CmdSaveState, "I"},          {CmdLoadState, "P"},
      {CmdFrameDisplay, "Period"},   {CmdInputDisplay, "Comma"},   {CmdSaveSlot0, "Shift + F10"},
      {CmdSaveSlot0 + 1, "Shift + F1"}, {CmdLoadSlot0, "F10"},     {CmdLoadSlot0 + 9, "F9"},
      {CmdPlayFromBeginning, "Shift + R"}, {CmdReloadLua, "Shift + L"}, {CmdPower, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandMappingText(m[c.command]), c.text) << c.command;
  // Modifiers and key code share one word. The text puts them in the order Ctrl, Alt, Shift, key,
  // and names a side only when the flag does.
  EXPECT_EQ(CommandMappingText(MapLeftCtrl | MapRightAlt | MapLeftShift | uint32_t(KeyA)),
            "Left Ctrl + Right Alt + Left Shift + A");
  // A key code without a name is shown in hex rather than as empty text, which would look like an
  // unassigned command.
  EXPECT_EQ(CommandMappingText(0xFE), "Key 0xfe");
  int assigned = 0;
  for (uint32_t w : m) assigned += w != 0;
  // The terms add up to 44, grouped by kind: 10 slot keys, 20 for saving and loading the slots,
  // and so on. A default added by accident changes the sum even if no case above names it.
  EXPECT_EQ(assigned, 1 + 1 + 1 + 1 + 1 + 2 + 1 + 10 + 2 + 2 + 20 + 2);
}

TEST(CommandKeyTest, ShiftDecidesBetweenSaveAndLoad) {
  uint32_t m[kCommandTotal];
  CommandSetDefaultMapping(m);
  Keys k;
  k.Hold({KeyF1});
  k.Poll();
  // Load slot 1 is plain F1 and save slot 1 is Shift + F1. With F1 alone only the load may match,
  // and with Shift held only the save.
  EXPECT_TRUE(CommandKeyTest(CmdLoadSlot0 + 1, m[CmdLoadSlot0 + 1], k.state));
  EXPECT_FALSE(CommandKeyTest(CmdSaveSlot0 + 1, m[CmdSaveSlot0 + 1], k.state));
  Keys s;
  s.Hold({KeyLeftShift, KeyF1});
  s.Poll();
  EXPECT_FALSE(CommandKeyTest(CmdLoadSlot0 + 1, m[CmdLoadSlot0 + 1], s.state));
  EXPECT_TRUE(CommandKeyTest(CmdSaveSlot0 + 1, m[CmdSaveSlot0 + 1], s.state));
  // Ctrl + R needs a Ctrl; R alone is "Shift + R"'s neighbour, not Reset.
  Keys r;
  // The mapping asks for Ctrl without a side, so the right-hand key has to satisfy it too.
  r.Hold({KeyRightCtrl, KeyR});
  r.Poll();
  EXPECT_TRUE(CommandKeyTest(CmdReset, m[CmdReset], r.state));
  // A binding to a modifier key itself still works with that key down.
  Keys alt;
  alt.Hold({KeyLeftAlt});
  alt.Poll();
  EXPECT_TRUE(CommandKeyTest(CmdPause, KeyLeftAlt, alt.state));
  // Left Alt held where none is named blocks a plain key.
  Keys alt_p;
  alt_p.Hold({KeyLeftAlt, KeyP});
  alt_p.Poll();
  EXPECT_FALSE(CommandKeyTest(CmdLoadState, KeyP, alt_p.state));
}

int fired_speed_steps;
int turbo_changes;
bool turbo_on;

// Key source for InputHandleCommands. The context is a pair of the mapping array and the keyboard
// state, and the command number picks the word to test.
int TestFromKeys(int command, void* context) {
  auto* k = static_cast<std::pair<uint32_t*, KeyboardState*>*>(context);
  return CommandKeyTest(command, k->first[command], *k->second) ? 1 : 0;
}

class HandleCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Press pulses and held states live in the global command table. Left over from an earlier
    // test, they could hide the first edge of this one.
    CommandResetStates();
    command_hooks = CommandHostHooks{};
    command_hooks.set_speed = [](int) { fired_speed_steps++; };
    command_hooks.set_turbo = [](bool on) {
      turbo_on = on;
      turbo_changes++;
    };
    fired_speed_steps = turbo_changes = 0;
    // Starts from an empty mapping instead of the defaults, so that only the two keys set below
    // can fire a command.
    for (uint32_t& w : m) w = 0;
    m[9] = KeyEquals;        // Speed Up
    m[CmdTurbo] = KeyTab;
  }
  void TearDown() override {
    movie_mode = MovieMode::Inactive;
    command_hooks = CommandHostHooks{};
  }
  void Poll() {
    k.Poll();
    // The pair is a local, which is enough because it is used only during the call below.
    std::pair<uint32_t*, KeyboardState*> ctx{m, &k.state};
    InputHandleCommands(TestFromKeys, &ctx);
  }
  uint32_t m[kCommandTotal];
  Keys k;
};

TEST_F(HandleCommandsTest, HeldKeyPressesOnceTurboFollowsTheHeldState) {
  k.Hold({KeyEquals, KeyTab});
  for (int i = 0; i < 8; i++) Poll();
  EXPECT_EQ(fired_speed_steps, 1);   // the pulse ends after four polls: no second press
  EXPECT_TRUE(turbo_on);
  EXPECT_EQ(turbo_changes, 1);
  // One poll with the keys up ends the hold: turbo switches off at once, and the next press of
  // Equals counts as a new one.
  k.Release({KeyEquals, KeyTab});
  Poll();
  EXPECT_FALSE(turbo_on);
  k.Hold({KeyEquals});
  Poll();
  EXPECT_EQ(fired_speed_steps, 2);
}

int tas_calls[8];

TEST_F(HandleCommandsTest, TasEditorRunsOnlyFlaggedCommandsButStatesTrack) {
  movie_mode = MovieMode::TasEditor;
  k.Hold({KeyEquals, KeyTab});
  Poll();
  EXPECT_EQ(fired_speed_steps, 0);
  EXPECT_EQ(turbo_changes, 1);
  // The state is recorded although the command did not run. Without it, leaving the editor with
  // the key still down would look like a fresh press.
  EXPECT_EQ(command_table[9].state, 1);
  movie_mode = MovieMode::Inactive;
  Poll();   // still held: no new edge, so nothing fires now
  EXPECT_EQ(fired_speed_steps, 0);
  k.Release({KeyEquals, KeyTab});
  Poll();
  // Under the editor the view, turbo and sound commands still work; the
  // ones that would change what is recorded or run do not.
  struct Case {
    int command;
    bool runs;
  } cases[] = {
      {CmdHideMenu, true}, {CmdTurboToggle, true}, {CmdMute, true},          {CmdVolumeUp, true},
      {CmdFrameDisplay, false}, {CmdReloadLua, false}, {CmdRecordAvi, false}, {CmdOpenMemoryWatch, false},
  };
  memset(tas_calls, 0, sizeof tas_calls);
  command_hooks.hide_menu_toggle = [] { tas_calls[0]++; };
  command_hooks.toggle_turbo = [] { tas_calls[1]++; };
  command_hooks.sound_mute_toggle = [] { tas_calls[2]++; };
  command_hooks.sound_volume_step = [](int) { tas_calls[3]++; };
  command_hooks.toggle_frame_display = [] { tas_calls[4]++; };
  command_hooks.reload_lua = [] { tas_calls[5]++; };
  command_hooks.record_avi = [] { tas_calls[6]++; };
  command_hooks.open_tool = [](int) { tas_calls[7]++; };
  movie_mode = MovieMode::TasEditor;
  // Each row gets its own key, F1 to F8, so a single poll tries all eight commands. Row i must
  // match the hook that counts in tas_calls[i].
  for (int i = 0; i < 8; i++) {
    m[cases[i].command] = uint32_t(KeyF1 + i);
    k.Hold({KeyF1 + i});
  }
  Poll();
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(tas_calls[i], cases[i].runs ? 1 : 0) << command_table[cases[i].command].name;
}

TEST_F(HandleCommandsTest, SameKeyOnTwoCommandsFiresBothAndShowsAsConflict) {
  m[CmdTurboToggle] = KeyEquals;
  int toggles = 0;
  // The hook's lambda captures nothing, so it reaches the local count through this static pointer.
  static int* counter;
  counter = &toggles;
  command_hooks.toggle_turbo = [] { (*counter)++; };
  k.Hold({KeyEquals});
  Poll();
  EXPECT_EQ(fired_speed_steps, 1);
  EXPECT_EQ(toggles, 1);
  // Only commands with a key can conflict. The many unassigned ones all hold 0, yet they are not
  // listed as sharing a key.
  std::vector<int> conflicts = CommandFilter(m, FilterConflicts);
  EXPECT_EQ(conflicts, (std::vector<int>{9, CmdTurboToggle}));
  // Three are assigned: the two keys from SetUp and the one added here.
  EXPECT_EQ(CommandFilter(m, FilterAssigned).size(), 3u);
  EXPECT_EQ(CommandFilter(m, FilterUnassigned).size(), size_t(kCommandTotal - 3));
  EXPECT_EQ(CommandFilter(m, 5), (std::vector<int>{62, 63}));   // "AVI"
  EXPECT_EQ(CommandFilter(m, FilterNone).size(), size_t(kCommandTotal));
}

}  // namespace
