/*
 * Builds the main window around the picture and ties it to the core, the sound output and the
 * dialogs. Control runs both ways: the constructor installs hooks through which commands reach the
 * window, while menu items either run a numbered command or change host_settings and have it
 * applied. Actions are stored by id and ticks by getter, and syncMenus rereads them whenever a
 * menu is about to open, so settings changed elsewhere show up correctly. An application-wide
 * event filter turns key events into host_app->key_held. Picture rules, full screen and the
 * placing of tool windows are worked out here too, from the same settings.
 */
#include "host/main_window.h"
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>
#include <QWindow>
#include "core/boards/fds.h"
#include "core/boards/vs.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/sound/apu.h"
#include "core/sound/wavlog.h"
#include "core/state/movie.h"
#include "core/state/state.h"
#include "host/archive.h"
#include "host/debug_tools.h"
#include "host/device_input.h"
#include "host/dialogs.h"
#include "host/fixed_font.h"
#include "host/help_windows.h"
#include "host/host_app.h"
#include "host/install_paths.h"
#include "host/lua_window.h"
#include "host/memory_tools.h"
#include "host/movie_dialogs.h"
#include "host/netplay_window.h"
#include "host/presets.h"
#include "host/screen_widget.h"
#include "host/tas_editor_window.h"
#include "host/text_hooker_window.h"
#include "host/tool_windows.h"
#include "host/video_dialog.h"

namespace {

HostSettings& S() { return host_settings; }

void SetBit(uint32_t* word, uint32_t bit, bool on) {
  if (on) *word |= bit;
  else *word &= ~bit;
}

// Qt splits this text at the double semicolons, and the first entry is the one selected when the
// dialog opens.
QString GameFilter() {
  return "All usable files (*.nes *.nsf *.fds *.unf *.unif *.zip *.rar *.7z *.gz);;"
         "iNES and UNIF images (*.nes *.unf *.unif);;Disk images (*.fds);;NSF music (*.nsf);;"
         "Archives (*.zip *.rar *.7z *.gz);;All files (*)";
}

// Muting leaves sound_volume alone, so unmuting returns to the volume that was set before.
void MuteToggle() {
  host_app->muted = !host_app->muted;
  host_app->sound.SetMuted(host_app->muted);
  VideoShowMessage(host_app->muted ? "Sound muted" : "Sound unmuted");
}

// A volume step also ends muting, so that the change can be heard. The new value goes to the
// stored settings and to the live emu_settings alike, which makes a full HostApplySettings
// unnecessary.
void VolumeStep(int step) {
  S().sound_volume = SoundVolumeStep(S().sound_volume, step);
  host_app->muted = false;
  host_app->sound.SetMuted(false);
  emu_settings.sound_volume = S().sound_volume;
  VideoShowMessage("Sound volume %d.", S().sound_volume);
}

// Copies the bindings, so later changes to the gamepad leave the preset as it was. Presets count
// from 0 in the code and from 1 in the message.
void UsePreset(int preset) {
  memcpy(S().gamepad, S().gamepad_preset[preset], sizeof S().gamepad);
  VideoShowMessage("Using input preset %d.", preset + 1);
}

void ToggleLagSkip() {
  S().frame_advance_lag_skip = !S().frame_advance_lag_skip;
  HostApplySettings();
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), screen_(new ScreenWidget(this)) {
  setWindowTitle("ZORVEN 2.0.3");
  setObjectName("ZORVIA");
  setCentralWidget(screen_);
  setAcceptDrops(true);
  buildMenus();
  // Installed on the application and not on this window, because keys that land in tool windows
  // and dialogs must be seen too.
  qApp->installEventFilter(this);
  archive_choose_member = ChooseArchiveMember;

  // The hooks look the window up through host_app->window instead of capturing this, so that
  // pointer must be set before one of them runs.
  command_hooks.hide_menu_toggle = [] { host_app->window->toggleMenu(); };
  command_hooks.set_speed = HostSetSpeed;
  command_hooks.set_turbo = HostSetTurbo;
  command_hooks.toggle_turbo = [] { HostSetTurbo(!host_app->turbo); };
  command_hooks.save_state_as = [] { host_app->window->saveStateAs(); };
  command_hooks.load_state_from = [] { host_app->window->loadStateFrom(); };
  command_hooks.record_movie = [] { host_app->window->recordMovie(); };
  command_hooks.replay_movie = [] { host_app->window->replayMovie(); };
  command_hooks.sound_mute_toggle = MuteToggle;
  command_hooks.sound_volume_step = VolumeStep;
  command_hooks.record_avi = [] { host_app->window->recordAvi(); };
  command_hooks.stop_avi = [] { host_app->avi.Stop(); };
  command_hooks.use_input_preset = UsePreset;
  command_hooks.toggle_lag_skip = ToggleLagSkip;
  command_hooks.fds_loaded = FdsLoaded;
  command_hooks.fds_eject_insert = FdsInsertEject;
  command_hooks.fds_select_side = FdsSelectSide;
  command_hooks.vs_insert_coin = VsInsertCoin;
  command_hooks.vs_toggle_dip = VsToggleDip;
  ToolWindowsRegister(this);
  DebugToolsRegister(this);
  MemoryToolsRegister(this);

  updatePictureMode();
  // The stored place is the client area's (the frame is the window
  // manager's, unknown until shown): set and read back the same thing.
  if (S().window_positions[PosMain].x || S().window_positions[PosMain].y)
    setGeometry(QRect(QPoint(S().window_positions[PosMain].x, S().window_positions[PosMain].y), size()));
  // Comes after the stored place is set, so leaving the maximized state has a normal geometry to
  // return to.
  if (S().is_maximized) showMaximized();
}

// The event filter goes first, so the closing of the tools below no longer runs through this
// window's key handling. tools_ holds QPointers, and tools destroyed earlier simply read as null.
MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  for (const QPointer<QWidget>& t : tools_)
    if (t) t->close();
  // The log window is created without a parent, so Qt does not delete it with this window. If it
  // was not opened the pointer is null and the delete does nothing.
  delete log_view_;
  archive_choose_member = nullptr;
}

namespace {

// Whether command id shows a tick in its menu, and the tick.
bool CommandChecked(int id, bool* on) {
  // The answer true or false depends on the id alone and not on the current state, because
  // addCommand asks once, at creation, whether the item can be ticked at all.
  switch (id) {
    case CmdPause: *on = EmuIsPaused(); return true;
    case CmdTurboToggle: *on = host_app->turbo; return true;
    case CmdToggleReadOnly:
      *on = movie_session.read_only && MovieGetMode() != MovieMode::Inactive;
      return true;
    case CmdFrameDisplay: *on = video_settings.frame_display; return true;
    case CmdStatusIcon: *on = video_settings.movie_status_icon; return true;
    case CmdMute: *on = host_app->muted; return true;
    case CmdToggleBackground: *on = ppu.show_background; return true;
    case CmdToggleObjects: *on = ppu.show_sprites; return true;
    case CmdLagCounterToggle: *on = video_settings.lag_counter_display; return true;
    case CmdLagSkip: *on = S().frame_advance_lag_skip != 0; return true;
  }
  // The ten slot commands have consecutive ids, so CmdSlot0 + 3 is ticked while slot 3 is the
  // current one.
  if (id >= CmdSlot0 && id < CmdSlot0 + 10) {
    *on = state_slots.current == id - CmdSlot0;
    return true;
  }
  return false;
}

// Qt draws what follows the tab in the menu's shortcut column. It is display only: no QAction
// shortcut is set, so the menu does not react to the key itself.
QString CommandMenuText(int id) {
  QString text = command_table[id].name;
  std::string key = CommandMappingText(host_settings.command_mapping[id]);
  if (!key.empty()) text += "\t" + QString::fromStdString(key);
  return text;
}

// Menu items that are offered only while the core's rules allow them (a
// negative rule: only while a game is loaded). Hot keys are not affected.
struct RuledItem {
  int id;
  int rule;   // a UiAction, or -1
};
// syncMenus walks this table; an id that has no action in the menus is passed over.
const RuledItem kRuledItems[] = {
    {CmdSaveState, int(UiAction::SaveState)},     {CmdSaveStateAs, int(UiAction::SaveState)},
    {CmdLoadState, int(UiAction::LoadState)},     {CmdLoadStateFrom, int(UiAction::LoadState)},
    {CmdRecordMovie, int(UiAction::RecordMovie)}, {CmdReplayMovie, int(UiAction::PlayMovie)},
    {CmdStopMovie, int(UiAction::StopMovie)},     {CmdStopAvi, int(UiAction::StopAvi)},
    {CmdReset, int(UiAction::Reset)},             {CmdPower, int(UiAction::Power)},
    {WinOpen, int(UiAction::OpenGame)},           {WinClose, int(UiAction::CloseGame)},
    {CmdRecordAvi, -1},                           {WinRecordWav, -1},
    {CmdScreenshot, -1},
};

bool RuleAllows(int rule) { return rule < 0 ? game_info != nullptr : EmuIsActionAllowed(UiAction(rule)); }

// "Autofire Pattern": on and off counts of each entry.
const int kAutofirePatterns[15][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 1}, {2, 2}, {2, 3},
                                      {2, 4}, {3, 1}, {3, 2}, {3, 3}, {4, 1}, {4, 2}, {5, 1}};

}  // namespace

// The menu item and its tick are built from the command's id alone. Ticks read host_app and the
// core, so both must exist before the menus are built.
QAction* MainWindow::addCommand(QMenu* menu, int command) {
  QAction* a = menu->addAction(CommandMenuText(command));
  a->setData(command);
  connect(a, &QAction::triggered, this, [command] { CommandRunFromMenu(command); });
  bool on = false;
  if (CommandChecked(command, &on)) {
    a->setCheckable(true);
    a->setChecked(on);
  }
  // There is one entry per id. Adding the same command to a second menu would replace the first
  // action here, and syncMenus would no longer update that one.
  actions_.insert(command, a);
  return a;
}

// The id must lie outside 0 to kCommandTotal - 1, because syncMenus takes an id in that range for
// a command and replaces the item's text with the command's name.
QAction* MainWindow::addWindowCommand(QMenu* menu, int id, const QString& text, std::function<void()> run) {
  QAction* a = menu->addAction(text);
  a->setData(id);
  connect(a, &QAction::triggered, this, std::move(run));
  actions_.insert(id, a);
  return a;
}

// get and set are plain function pointers, so the lambdas passed in cannot capture anything; they
// reach the window through host_app->window. Items that need a capture use addChoice or
// addWindowCommand.
QAction* MainWindow::addCheck(QMenu* menu, int id, const QString& text, bool (*get)(), void (*set)(bool)) {
  QAction* a = menu->addAction(text);
  a->setData(id);
  a->setCheckable(true);
  a->setChecked(get());
  connect(a, &QAction::triggered, this, [this, set](bool on) {
    HostGatherSettings();   // keep what commands changed in the core meanwhile
    set(on);
    // The order matters: gathering after set would overwrite the new value with the core's old
    // one. Applying comes next, and the final syncMenus rereads the getters, so a change that was
    // refused also loses its tick.
    HostApplySettings();
    syncMenus();
  });
  checks_.append({a, get});
  actions_.insert(id, a);
  return a;
}

// Unlike addCheck this neither gathers nor applies settings; choose does whatever its setting
// needs. A null group is allowed and gives an item that excludes no others.
QAction* MainWindow::addChoice(QMenu* menu, QActionGroup* group, int id, const QString& text,
                               std::function<bool()> current, std::function<void()> choose) {
  QAction* a = menu->addAction(text);
  a->setData(id);
  a->setCheckable(true);
  a->setChecked(current());
  if (group) group->addAction(a);
  connect(a, &QAction::triggered, this, [this, choose] {
    choose();
    syncMenus();
  });
  // current is moved away here, so its last direct use is the setChecked call above.
  checks_.append({a, std::move(current)});
  actions_.insert(id, a);
  return a;
}

// Brings texts, ticks and enabled states in line with the settings and the core. It only reads
// them, so it may be called after any change, and it runs before a menu opens.
void MainWindow::syncMenus() {
  for (auto it = actions_.begin(); it != actions_.end(); ++it) {
    int id = it.key();
    // Other ids belong to the window's own items, whose texts are fixed; their ticks are handled
    // through checks_ below.
    if (id < 0 || id >= kCommandTotal) continue;
    // With signals blocked, setChecked does not make an exclusive group switch its other members;
    // each tick follows from its own state alone.
    QSignalBlocker block(it.value());
    it.value()->setText(CommandMenuText(id));
    bool on = false;
    if (CommandChecked(id, &on)) it.value()->setChecked(on);
  }
  for (auto& [a, get] : checks_) {
    QSignalBlocker block(a);
    a->setChecked(get());
  }
  // Follows the log itself and not the menu's history, so the item also goes grey when logging
  // ended in some other way.
  if (QAction* stop_wav = actions_.value(WinStopWav)) stop_wav->setEnabled(WavLogActive());
  for (const RuledItem& item : kRuledItems)
    if (QAction* a = actions_.value(item.id)) a->setEnabled(RuleAllows(item.rule));
}

void MainWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  addWindowCommand(file, WinOpen, "&Open...", [this] { openGameDialog(); });
  recent_menu_ = file->addMenu("&Recent");
  connect(recent_menu_, &QMenu::aboutToShow, this, &MainWindow::buildRecentMenu);
  addWindowCommand(file, WinClose, "&Close", [this] {
    // The enabled state dates from the last syncMenus, so the rule is checked again at the moment
    // of closing.
    if (!game_info || !EmuIsActionAllowed(UiAction::CloseGame)) return;
    EmuCloseGame();   // a save that fails is reported by the core
    gameLoaded();     // the title and the picture show that no game is loaded
  });
  file->addSeparator();
  for (int c : {CmdSaveState, CmdLoadState, CmdSaveStateAs, CmdLoadStateFrom}) addCommand(file, c);
  QMenu* slot_menu = file->addMenu("Savestate S&lot");
  auto* slot_group = new QActionGroup(this);
  // The group makes the ten slots exclusive, so choosing one clears the tick of the slot chosen
  // before.
  for (int i = 0; i < 10; i++) slot_group->addAction(addCommand(slot_menu, CmdSlot0 + i));
  slot_menu->addSeparator();
  addCommand(slot_menu, CmdNextSlot);
  addCommand(slot_menu, CmdPreviousSlot);
  addCommand(file, CmdLastAutoSave);
  file->addSeparator();
  QMenu* movie = file->addMenu("&Movie");
  // Takes the whole run of ids between the two names. A command inserted into the enum within that
  // range appears in this menu by itself, and reordering the enum reorders the menu. The speed and
  // sound menus are filled the same way.
  for (int c = CmdRecordMovie; c <= CmdFrameDisplay; c++) addCommand(movie, c);
  addCommand(movie, CmdLagCounterToggle);
  addCommand(movie, CmdLagCounterReset);
  QMenu* avi = file->addMenu("&AVI");
  addCommand(avi, CmdRecordAvi);
  addCommand(avi, CmdStopAvi);
  QMenu* wav = file->addMenu("&WAV");
  addWindowCommand(wav, WinRecordWav, "Record &WAV As...", [this] { recordWav(); });
  addWindowCommand(wav, WinStopWav, "&Stop WAV", [] {
    if (WavLogEnd()) VideoShowMessage("WAV logging stopped.");
  });
  QMenu* lua = file->addMenu("L&ua");
  HostLuaBuildMenu(this, lua);
  // Reload is a numbered command, unlike the items HostLuaBuildMenu adds, so it shows its hot key
  // and is kept current by syncMenus.
  addCommand(lua, CmdReloadLua);
  addCommand(file, CmdScreenshot);
  addWindowCommand(file, WinMessageLog, "Message Lo&g", [this] { showMessageLog(); });
  file->addSeparator();
  addWindowCommand(file, WinExit, "E&xit", [] { HostExitRequest(); });

  QMenu* nes = menuBar()->addMenu("&NES");
  for (int c : {CmdReset, CmdPower, CmdPause, CmdFrameAdvance}) addCommand(nes, c);
  QMenu* speed = nes->addMenu("Emulation &Speed");
  for (int c = CmdSlowestSpeed; c <= CmdFastestSpeed; c++) addCommand(speed, c);
  addCommand(speed, CmdTurboToggle);
  // Takes effect at the next power-on; refused while a movie records or plays.
  addCheck(
      nes, WinCycleExact, "C&ycle-Exact Console (at Next Power-On)", [] { return S().accuracy != 0; },
      [](bool on) { S().accuracy = on; });
  nes->addSeparator();
  for (int c : {CmdInsertCoin, CmdFdsEject, CmdFdsSide}) addCommand(nes, c);
  QMenu* dips = nes->addMenu("&Dipswitches");
  for (int i = 0; i < 8; i++) addCommand(dips, CmdDip0 + i);
  addWindowCommand(nes, WinDipSwitches, "DIP S&witches...", [this] {
    DipDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted) dialog.apply();
  });
  nes->addSeparator();
  addCommand(nes, CmdToggleBackground);
  addCommand(nes, CmdToggleObjects);
  addCommand(nes, CmdInputDisplay);
  addCommand(nes, CmdStatusIcon);

  QMenu* config = menuBar()->addMenu("&Config");
  addCommand(config, CmdHideMenu);
  addCheck(config, WinRunInBackground, "Enable Run in &Background",
           [] { return (S().eoptions & EoRunInBackground) != 0; },
           [](bool on) { SetBit(&S().eoptions, EoRunInBackground, on); });
  addCheck(
      config, WinBackgroundInput, "Enable Background I&nput", [] { return S().background_input != 0; },
      [](bool on) { S().background_input = on; });
  addCheck(
      config, WinFdsBuiltinBios, "Disk System: Built-in Substitute BI&OS",
      [] { return S().fds_bios == "builtin"; },
      [](bool on) {
        // The choice is stored for the configuration and also handed straight to the disk system.
        S().fds_bios = on ? "builtin" : "";
        FdsSetBiosChoice(S().fds_bios.c_str());
      });
  addCheck(config, WinConfirmExit, "&Confirm Exit", [] { return (S().goptions & GoConfirmExit) != 0; },
           [](bool on) { SetBit(&S().goptions, GoConfirmExit, on); });
  addCheck(config, WinAutosave, "Enable &Auto-save", [] { return S().enable_autosave != 0; },
           [](bool on) { S().enable_autosave = on; });
  addCommand(config, CmdLagSkip);
  addCheck(config, WinRewind, "Enable &Rewind (hold Backspace)", [] { return S().rewind_enabled != 0; },
           [](bool on) { S().rewind_enabled = on; });
  // PAL and Dendy are two ticks over the one value S().pal. Ticking one therefore clears the other
  // at the next syncMenus, and unticking the active one goes back to NTSC.
  addCheck(
      config, WinPal, "&PAL Emulation", [] { return S().pal == VideoPal; },
      [](bool on) { S().pal = on ? VideoPal : VideoNtsc; });
  addCheck(
      config, WinDendy, "&Dendy Emulation", [] { return S().pal == VideoDendy; },
      [](bool on) { S().pal = on ? VideoDendy : VideoNtsc; });
  addCheck(config, WinGenie, "&Game Genie", [] { return S().genie != 0; }, [](bool on) { S().genie = on; });
  addCheck(
      config, WinNoSpriteLimit, "Allow More Than &8 Sprites per Line",
      [] { return (S().eoptions & EoNoSpriteLimit) != 0; },
      [](bool on) { SetBit(&S().eoptions, EoNoSpriteLimit, on); });
  // Refused while a movie records or plays (the check then stays as it was).
  addCheck(config, WinCycleRenderer, "C&ycle-Stepped Renderer", [] { return S().new_ppu != 0; },
           [](bool on) { S().new_ppu = on; });
  addCheck(config, WinNoThrottle, "Disable &Throttle", [] { return (S().eoptions & EoNoThrottle) != 0; },
           [](bool on) { SetBit(&S().eoptions, EoNoThrottle, on); });

  QMenu* video = config->addMenu("&Video");
  addWindowCommand(video, WinVideoConfig, "&Video Configuration...", [this] {
    VideoDialog dialog(this);
    dialog.exec();
  });
  QAction* fs = addWindowCommand(video, WinFullScreen, "&Full Screen", [this] { setFullScreen(!full_screen_); });
  fs->setShortcut(QKeySequence("Alt+Return"));
  addAction(fs);   // stays active while the menu bar is hidden in full screen
  addCheck(video, WinFullScreenOnLoad, "Enter Full Screen After &Loading",
           [] { return (S().eoptions & EoFullScreenOnLoad) != 0; },
           [](bool on) { SetBit(&S().eoptions, EoFullScreenOnLoad, on); });
  addCheck(video, WinClipSides, "&Clip Left and Right Sides", [] { return (S().eoptions & EoClipSides) != 0; },
           [](bool on) {
             // updatePictureMode reads the bit from the settings, so the bit has to be set before
             // the call.
             SetBit(&S().eoptions, EoClipSides, on);
             host_app->window->updatePictureMode();
           });
  addCheck(video, WinForceAspect, "Force &Aspect Correction", [] { return (S().eoptions & EoForceAspect) != 0; },
           [](bool on) { SetBit(&S().eoptions, EoForceAspect, on); });
  addCheck(video, WinForceIntegral, "Force &Integral Scaling", [] { return (S().eoptions & EoForceIntegral) != 0; },
           [](bool on) { SetBit(&S().eoptions, EoForceIntegral, on); });
  addCheck(video, WinNoAccelWindow, "Disable Hardware Acceleration in the &Window",
           [] { return (S().disable_accel & 1) != 0; },
           [](bool on) {
             // disable_accel holds two independent bits, 1 for the window and 2 for full screen.
             // With both set the value is 3, and unticking this item leaves 2.
             S().disable_accel = on ? (S().disable_accel | 1) : (S().disable_accel & ~1);
             host_app->window->updatePictureMode();
           });
  addCheck(video, WinNoAccelFullScreen, "Disable Hardware Acceleration in F&ull Screen",
           [] { return (S().disable_accel & 2) != 0; },
           [](bool on) {
             S().disable_accel = on ? (S().disable_accel | 2) : (S().disable_accel & ~2);
             host_app->window->updatePictureMode();
           });
  const char* const syncs[4] = {"None", "Wait for VBlank", "Lazy Wait for VBlank", "Double Buffering"};
  // The position in syncs is the stored value. The window is offered only the first three, so
  // "Double Buffering", value 3, exists for full screen alone.
  for (int full = 0; full < 2; full++) {
    QMenu* sync = video->addMenu(full ? "Full-Screen S&ync" : "Window Sy&nc");
    auto* group = new QActionGroup(this);
    for (int i = 0; i < (full ? 4 : 3); i++)
      addChoice(sync, group, (full ? WinFullScreenSync0 : WinWindowSync0) + i, syncs[i],
                [full, i] { return (full ? S().fs_sync : S().win_sync) == i; },
                [this, full, i] {
                  (full ? S().fs_sync : S().win_sync) = i;
                  updatePictureMode();
                });
  }
  QMenu* size = video->addMenu("Window &Size");
  auto* size_group = new QActionGroup(this);
  // A size is ticked only when both factors equal it: a configuration with 2 across and 3 down
  // ticks none. Choosing an item sets both factors.
  for (int m = 1; m <= 4; m++)
    addChoice(size, size_group, WinWindowSize1 + m - 1, QString("%1x").arg(m),
              [m] { return S().win_size_x == m && S().win_size_y == m; },
              [this, m] {
                S().win_size_x = S().win_size_y = m;
                resizeToPicture();
              });
  QMenu* scaler = video->addMenu("Special Scale&r");
  auto* scaler_group = new QActionGroup(this);
  // The index is what gets stored in win_special, so kScalerNames must keep the order of the
  // scaler constants.
  for (int i = 0; i < ScalerCount; i++)
    addChoice(scaler, scaler_group, WinScaler0 + i, kScalerNames[i], [i] { return S().win_special == i; },
              [this, i] {
                S().win_special = i;
                updatePictureMode();
              });
  QMenu* modes = video->addMenu("Full-Screen &Mode");
  auto* mode_group = new QActionGroup(this);
  for (int i = 0; i < kModeCount; i++)
    addChoice(modes, mode_group, WinMode0 + i, kModeTable[i].name, [i] { return S().vga_mode == i; },
              [this, i] {
                S().vga_mode = i;
                // While already in full screen, calling setFullScreen(true) again checks and shows
                // the new mode; in the window the choice waits until full screen is entered.
                if (full_screen_) setFullScreen(true);
              });

  QMenu* sound = config->addMenu("&Sound");
  // Ticked only while the output really runs (or waits for turbo to end).
  addCheck(sound, WinSoundOn, "&Sound On", [] { return S().sound != 0 && !host_app->sound_failed; },
           [](bool on) {
             S().sound = on;
             if (on) HostSoundStart();
             else HostSoundStop();
           });
  for (int c = CmdMute; c <= CmdVolumeNormal; c++) addCommand(sound, c);
  addCheck(sound, WinMuteTurbo, "Mute in &Turbo", [] { return S().mute_turbo != 0; },
           [](bool on) { S().mute_turbo = on; });
  addCheck(sound, WinMuteFrameAdvance, "Mute During &Frame Advance",
           [] { return (S().sound_options & SoMuteFrameAdvance) != 0; },
           [](bool on) {
             // SetBit works on an unsigned word and the setting is signed, so a converted copy is
             // changed and written back.
             uint32_t o = uint32_t(S().sound_options);
             SetBit(&o, SoMuteFrameAdvance, on);
             S().sound_options = int32_t(o);
           });
  QMenu* rates = sound->addMenu("&Rate");
  auto* rate_group = new QActionGroup(this);
  const int kRates[5] = {11025, 22050, 44100, 48000, 96000};
  for (int i = 0; i < 5; i++) {
    int r = kRates[i];
    addChoice(rates, rate_group, WinRate0 + i, QString::number(r), [r] { return S().sound_rate == r; }, [r] {
      S().sound_rate = r;
      // The core is given the new rate before the output is started again.
      HostApplySettings();
      HostSoundStart();
    });
  }
  QMenu* quality = sound->addMenu("&Quality");
  auto* quality_group = new QActionGroup(this);
  const char* const qualities[3] = {"Low", "High", "Highest"};
  for (int q = 0; q < 3; q++)
    addChoice(quality, quality_group, WinQuality0 + q, qualities[q], [q] { return S().sound_quality == q; }, [q] {
      S().sound_quality = q;
      HostApplySettings();
    });
  QMenu* buffer = sound->addMenu("&Buffer Time");
  auto* buffer_group = new QActionGroup(this);
  const int kBufferTimes[5] = {25, 50, 100, 150, 200};
  for (int i = 0; i < 5; i++) {
    int ms = kBufferTimes[i];
    addChoice(buffer, buffer_group, WinBufferTime0 + i, QString("%1 ms").arg(ms),
              [ms] { return S().sound_buffer_time == ms; }, [ms] {
                S().sound_buffer_time = ms;
                // The buffer length concerns the output only, so a restart is enough and nothing
                // is applied to the core.
                HostSoundStart();
              });
  }

  QMenu* input = config->addMenu("&Input");
  addWindowCommand(input, WinInputPorts, "&Ports...", [this] {
    PortsDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted) dialog.apply();
  });
  addWindowCommand(input, WinGamepads, "&Gamepads...", [this] {
    GamepadDialog dialog(this);
    dialog.exec();
  });
  for (int n = 0; n < 3; n++) {
    QMenu* preset = input->addMenu(QString("Input Preset &%1").arg(n + 1));
    addCommand(preset, CmdPreset1 + n);
    addWindowCommand(preset, WinPresetStore0 + n, "&Store Current Bindings", [n] {
      // Stores a copy, the reverse of UsePreset; the bindings in use do not change.
      memcpy(S().gamepad_preset[n], S().gamepad, sizeof S().gamepad);
      VideoShowMessage("Input preset %d stored.", n + 1);
    });
    addWindowCommand(preset, WinPresetExport0 + n, "&Export Input Preset To...", [this, n] {
      QString dir = ChooserFolder(EmuGetDirectory(DirKind::InputPresets));
      QString name = QFileDialog::getSaveFileName(this, "Export Input Preset To...", dir, "Input Preset File(*.pre)");
      if (name.isEmpty()) return;
      std::string path = PresetFileName(name.toStdString());
      if (!PresetExport(path, S().gamepad_preset[n])) EmuPrintError("Could not write %s", path.c_str());
    });
    // Imports into the stored preset and not into the bindings in use. They change only when the
    // preset is then chosen with its command.
    addWindowCommand(preset, WinPresetImport0 + n, "&Import Input Preset...", [this, n] {
      QString dir = ChooserFolder(EmuGetDirectory(DirKind::InputPresets));
      QString name = QFileDialog::getOpenFileName(this, "Import Input Preset...", dir, "Input Preset File(*.pre)");
      if (name.isEmpty()) return;
      if (!PresetImport(name.toStdString(), S().gamepad_preset[n]))
        EmuPrintError("%s is not an input preset file.", name.toLocal8Bit().constData());
    });
  }
  addCheck(input, WinFourScore, "&Four-Player Adapter", [] { return (S().eoptions & EoFourScore) != 0; },
           [](bool on) {
             SetBit(&S().eoptions, EoFourScore, on);
             // HostSetPorts builds the ports from this option, so it must run after the bit has
             // been changed.
             HostSetPorts();
           });
  addCheck(input, WinKeyboardCapture, "&Keyboard Capture (Scroll Lock)", HostKeyboardCapture, [](bool on) {
    // Only a toggle is available, so it is called just when the present state differs from the
    // wanted one; calling it regardless could switch capture the wrong way.
    if (on != HostKeyboardCapture()) HostToggleKeyboardCapture();
  });
  addCheck(input, WinAllowUdlr, "Allow &Up+Down / Left+Right", [] { return S().allow_udlr != 0; },
           [](bool on) { S().allow_udlr = on; });
  QMenu* pattern = input->addMenu("Autofire Pa&ttern");
  auto* pattern_group = new QActionGroup(this);
  for (int i = 0; i < 15; i++) {
    int on = kAutofirePatterns[i][0], off = kAutofirePatterns[i][1];
    // The ticks compare with the live emu_autofire and not with the settings. Entry 5 of the
    // table, {2, 1}, reads "2 on, 1 off" and is ticked when the core runs those counts; a pattern
    // outside the table ticks nothing.
    addChoice(pattern, pattern_group, WinAutofirePattern0 + i, QString("%1 on, %2 off").arg(on).arg(off),
              [on, off] { return emu_autofire.on == on && emu_autofire.off == off; }, [on, off] {
                // Gathering first saves what commands changed in the core, because
                // HostApplySettings below writes the settings back over it.
                HostGatherSettings();
                S().autofire_on = on;
                S().autofire_off = off;
                HostApplySettings();
              });
  }
  QMenu* offset = input->addMenu("Autofire &Offset");
  auto* offset_group = new QActionGroup(this);
  for (int n = 0; n <= 5; n++)
    addChoice(offset, offset_group, WinAutofireOffset0 + n, QString("%1 frames").arg(n),
              [n] { return emu_autofire.offset == n; }, [n] {
                HostGatherSettings();
                S().autofire_offset = n;
                HostApplySettings();
              });
  addCheck(input, WinAlternateAB, "&Alternate A and B", [] { return S().desync_autofire != 0; },
           [](bool on) { S().desync_autofire = on; });
  addWindowCommand(config, WinMapHotkeys, "Map &Hotkeys...", [this] {
    HotkeyDialog dialog(this);
    // New mappings change the hot keys shown in the item texts, and syncMenus rebuilds those.
    if (dialog.exec() == QDialog::Accepted) syncMenus();
  });

  tools_menu_ = menuBar()->addMenu("&Tools");
  // The empty list makes convertLegacyMovies ask for the files.
  addWindowCommand(tools_menu_, WinConvertZvm, "Convert ZVM...", [this] { convertLegacyMovies({}); });
  addWindowCommand(tools_menu_, WinTasEditor, "TA&S Editor...", [this] { TasEditorWindow::Open(this); });
  addWindowCommand(tools_menu_, WinTextHooker, "Te&xt Hooker...", [this] { TextHookerWindow::Open(this); });
  addWindowCommand(tools_menu_, WinNetPlay, "&Network Play...", [this] { HostNetplayOpen(this); });
  tools_menu_->addSeparator();
  QMenu* help = menuBar()->addMenu("&Help");
  addWindowCommand(help, WinUserGuide, "&User's Guide...", [this] {
    QString docs = QString::fromStdString(HostDocsFolder(HostProgramFolder()));
    (new UserGuideWindow(this, docs))->show();
  });
  addWindowCommand(help, WinKeyboardShortcuts, "&Keyboard Shortcuts...",
                   [this] { (new ShortcutsWindow(this, menuBar()))->show(); });
  help->addSeparator();
  addWindowCommand(help, WinAbout, "&About", [this] { HelpShowAbout(this); });
  // Reaches only the submenus that exist by now, so a menu created later has to be connected
  // separately if it holds ticks or rules.
  for (QMenu* sub : findChildren<QMenu*>()) connect(sub, &QMenu::aboutToShow, this, &MainWindow::syncMenus);
}

// Rebuilt each time it is about to show, so it needs no notice when the list changes. Empty
// entries are skipped, and a list with nothing in it shows a greyed "(none)".
void MainWindow::buildRecentMenu() {
  recent_menu_->clear();
  for (const std::string& path : S().recent_files) {
    if (path.empty()) continue;
    QString p = QString::fromStdString(path);
    // The path is captured by value, so the action does not depend on the list staying as it is
    // while the game opens.
    recent_menu_->addAction(p, this, [p] { HostOpenGame(p.toStdString()); });
  }
  if (recent_menu_->isEmpty()) recent_menu_->addAction("(none)")->setEnabled(false);
}

void MainWindow::present(const uint8_t* frame) { screen_->present(frame); }

// Does nothing until the log window has been opened once. The whole text is replaced and the view
// scrolls to the end, so a position the user had scrolled to is lost.
void MainWindow::refreshLog() {
  if (!log_view_) return;
  log_view_->setPlainText(QString::fromLocal8Bit(host_app->log.Text().c_str()));
  log_view_->verticalScrollBar()->setValue(log_view_->verticalScrollBar()->maximum());
}

void MainWindow::showMessageLog() {
  if (!log_view_) {
    // Created without a parent, which makes it a separate top-level window. It is kept for later
    // openings and deleted in the destructor.
    log_view_ = new QPlainTextEdit;
    log_view_->setWindowTitle("Message Log");
    log_view_->setReadOnly(true);
    log_view_->setFont(HostFixedFont());
    log_view_->resize(560, 360);
    placeToolWindow(log_view_);
  }
  refreshLog();
  log_view_->show();
  log_view_->raise();
}

void MainWindow::addToolWindow(QWidget* tool) {
  tools_ << tool;
  // Placed before it is shown, so the tool does not appear in one spot and then jump to another.
  placeToolWindow(tool);
  tool->show();
}

// Moves a tool beside the main window the first time only. The property marks it as placed, so
// reopening a tool leaves it where the user moved it.
void MainWindow::placeToolWindow(QWidget* tool) {
  if (!tool || tool->property("toolPlaced").toBool()) return;
  tool->setProperty("toolPlaced", true);
  QScreen* display = QWidget::screen();
  if (!display) return;
  const QRect room = display->availableGeometry();
  const QRect main = frameGeometry();
  // Polishing applies the style and font, on which sizeHint depends. A tool that was given an
  // explicit size keeps it, and both kinds are cut to the size of the screen.
  tool->ensurePolished();
  QSize size = tool->testAttribute(Qt::WA_Resized) ? tool->size() : tool->sizeHint();
  size = size.boundedTo(room.size());
  // Staggers the tools so they do not cover one another exactly: the first is shifted by 0, the
  // second by 28, the eighth by 196, and the ninth starts at 0 again.
  const int gap = 8, step = 28 * (tools_placed_++ % 8);
  int y = main.top() + step;
  // Right of the main window, else left of it; each a step further out
  // when that still fits, else right beside it (the step then only down).
  const int candidates[4] = {main.right() + 1 + gap + step, main.right() + 1 + gap,
                             main.left() - gap - size.width() - step, main.left() - gap - size.width()};
  // A value left of the screen stands for "nothing fits yet". QRect::right() is the last column
  // inside, hence the + 1 terms. With a screen of 0 to 1919, a main window ending at column 899, a
  // tool 400 wide and step 28, the first candidate is 900 + 8 + 28 = 936; it ends at 1336, within
  // 1920, and is taken.
  int x = room.left() - 1;
  for (int c : candidates)
    if (c >= room.left() && c + size.width() <= room.right() + 1) {
      x = c;
      break;
    }
  // The tool then goes against the right edge, moved in by its step: on a screen 1920 wide, a tool
  // of 1200 with step 56 starts at 664.
  if (x < room.left()) {
    // No room beside it: over the picture, below the main window's menus.
    x = std::max(room.left(), room.right() + 1 - size.width() - step);
    y = std::max(y, mapToGlobal(QPoint(0, menuBar()->isVisible() ? menuBar()->height() : 0)).y() + step);
  }
  // Keeps the tool's full height on the screen. std::clamp needs an upper bound not below the
  // lower one, which the inner max guarantees.
  y = std::clamp(y, room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
  tool->move(x, y);
}

// update() only schedules a repaint, so several calls before the next event pass cost one
// painting. Hidden tools are left out.
void MainWindow::refreshTools() {
  for (const QPointer<QWidget>& t : tools_)
    if (t && t->isVisible()) t->update();
}

// Goes on after a refusal, so the other tools are still asked to close; the result is false if at
// least one stayed open.
bool MainWindow::closeTools() {
  bool all = true;
  for (const QPointer<QWidget>& t : tools_)
    if (t && !t->close()) all = false;
  // The TAS editor may keep its project (the user cancelled its question).
  if (TasEditorWindow* tas = TasEditorWindow::Current())
    if (!tas->close()) all = false;
  return all;
}

// Derives the picture's rules and the drawing surface from the settings for the present state,
// window or full screen. It has to run again after a change to either, and full_screen_ must
// already hold its new value.
void MainWindow::updatePictureMode(bool resize_window) {
  PictureGeometry g;
  g.first_line = emu_settings.first_line;
  g.last_line = emu_settings.last_line;
  // Reversed limits give a picture one line high instead of a negative height.
  if (g.last_line < g.first_line) g.last_line = g.first_line;
  g.clip_sides = (S().eoptions & EoClipSides) != 0;
  // In full screen a special scaler applies only to mode 0, the custom one, which has its own
  // setting; the table's modes run without. A number outside the known scalers, for instance from
  // an edited configuration, counts as none.
  g.scaler = full_screen_ ? (S().vga_mode == 0 ? S().vmspecial : 0) : S().win_special;
  if (g.scaler < 0 || g.scaler >= ScalerCount) g.scaler = ScalerNone;
  screen_->setGeometryRules(g);
  int sync = full_screen_ ? S().fs_sync : S().win_sync;
  // Picks the bit for the present state: with disable_accel at 1 the window is drawn without
  // acceleration and full screen still with it.
  bool accelerated = !(S().disable_accel & (full_screen_ ? 2 : 1));
  screen_->setSurface(sync, accelerated);
  if (!full_screen_ && resize_window) resizeToPicture();
}

void MainWindow::resizeToPicture() {
  // A maximized or full-screen window has its size from the desktop, so the scale must not change
  // it.
  if (full_screen_ || isMaximized()) return;
  int w = 0, h = 0;
  // Factors not above 0 or not below 16 count as 1, so a stored 0 or 16 opens the window at 1x.
  double mx = S().win_size_x > 0 && S().win_size_x < 16 ? S().win_size_x : 1.0;
  double my = S().win_size_y > 0 && S().win_size_y < 16 ? S().win_size_y : 1.0;
  PictureWindowClientSize(screen_->geometryRules(), mx, my, &w, &h);
  screen_->setMinimumSize(1, 1);
  // The computed size is the picture's alone, and a visible menu bar takes its height from the
  // same window, so it is added here. Without it the picture would come out smaller than its
  // scale.
  resize(w, h + (menuBar()->isVisible() ? menuBar()->sizeHint().height() : 0));
}

// Serves closing as well as loading: without a game the picture is cleared and the title falls
// back to the program's name. Rules and ticks depend on the game, so the menus are synchronised
// here too.
void MainWindow::gameLoaded() {
  QString name = game_info && game_info->filename ? QString::fromLocal8Bit(game_info->filename) : QString();
  // The game's name first: a narrow window's title bar cuts the end.
  setWindowTitle(name.isEmpty() ? "ZORVEN 2.0.3" : QFileInfo(name).fileName() + " - ZORVEN 2.0.3");
  if (!game_info) screen_->clear();
  syncMenus();
  updatePictureMode();
  if (game_info && (S().eoptions & EoFullScreenOnLoad)) setFullScreen(true);
}

void MainWindow::storeGeometry() {
  S().full_screen = full_screen_;
  S().is_maximized = isMaximized();
  // A full-screen or maximized place is not stored; the last normal one stays, ready for when the
  // window returns to it. geometry() leaves out the frame and so matches the setGeometry call in
  // the constructor.
  if (!full_screen_ && !isMaximized()) {
    S().window_positions[PosMain].x = geometry().x();
    S().window_positions[PosMain].y = geometry().y();
  }
}

// Enters or leaves full screen, and with on true while already there it switches the mode. The
// mode is checked before anything changes on the screen; if the check fails, on is cleared and the
// second half below restores the window.
void MainWindow::setFullScreen(bool on) {
  if (on) {
    const PictureGeometry& g = screen_->geometryRules();
    // A mode number outside the table falls back to row 0, the custom mode, whose values come from
    // the settings and not from the table.
    int row = S().vga_mode >= 0 && S().vga_mode < kModeCount ? S().vga_mode : 0;
    ModeCheck check;
    if (row == 0) {
      DisplayMode m{"Custom", S().vmcx, S().vmcy, S().vmcb, S().vmcf, S().vmcxs, S().vmcys, S().vmspecial};
      check = PictureCheckCustomMode(m, g.Width(), g.Lines());
    } else {
      check = PictureCheckMode(kModeTable[row], g.Width(), g.Lines());
    }
    // Messages are reported even when the mode is usable; only a non-empty error stops the switch.
    for (const std::string& m : check.messages) EmuPrintError("%s", m.c_str());
    if (!check.error.empty()) {
      EmuPrintError("%s", check.error.c_str());
      on = false;   // a failed full-screen set-up falls back to the window
    } else {
      // Saved only on the way in from the window. A mode change within full screen would otherwise
      // store the full-screen rectangle as the normal one.
      if (!full_screen_) normal_geometry_ = geometry();
      full_screen_ = true;
      screen_->setFullScreenMode(&check);
      menuBar()->hide();
      setCursor(Qt::BlankCursor);
      showFullScreen();
      // Without a window manager to honour the request, cover the screen ourselves.
      if (QScreen* display = windowHandle() ? windowHandle()->screen() : nullptr) setGeometry(display->geometry());
      host_input_aids = true;
    }
  }
  if (!on) {
    // Remembers whether full screen was really on. A set-up that failed from the window must not
    // call showNormal, which would undo a maximized window.
    bool was = full_screen_;
    full_screen_ = false;
    screen_->setFullScreenMode(nullptr);
    menuBar()->show();
    unsetCursor();
    host_input_aids = false;
    if (was) {
      showNormal();
      if (normal_geometry_.isValid()) setGeometry(normal_geometry_);
    }
    // The window gets back the size it had, not the menu's scale.
    updatePictureMode(!was || !normal_geometry_.isValid());
    // The window path has already updated the picture with its own resize choice, so the call at
    // the end is for full screen only.
    return;
  }
  updatePictureMode();
}

void MainWindow::toggleMenu() {
  // In full screen setFullScreen hides the bar and shows it again on the way out, so the toggle is
  // refused there.
  if (full_screen_) return;
  menuBar()->setVisible(!menuBar()->isVisible());
  // The bar's height is part of the window, so the window is resized to keep the picture at its
  // scale.
  resizeToPicture();
}

void MainWindow::openGameDialog() {
  if (!EmuIsActionAllowed(UiAction::OpenGame)) return;
  // The games folder when one is set, else the folder of the last game.
  QString dir = QString::fromStdString(S().directories[0]);
  // A recent entry can have the form archive|member, and only the part before the bar is a file:
  // "/g/a.zip|b.nes" opens the chooser in "/g".
  if (dir.isEmpty() && !S().recent_files[0].empty())
    dir = QFileInfo(QString::fromStdString(S().recent_files[0]).section('|', 0, 0)).absolutePath();
  QFileDialog dialog(this, "Open", dir, GameFilter());
  dialog.setObjectName("OpenGameDialog");
  // The additions below need Qt's own dialog: a native one offers no layout or file list to work
  // on.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The video system for this game: the file name's guess, or the user's.
  auto* system = new QComboBox(&dialog);
  system->setObjectName("VideoSystem");
  // The item's data is what HostOpenGame receives as pal; -1 leaves the loader's guess in force.
  system->addItem("Automatic (from the header or the file name)", -1);
  system->addItem("NTSC", VideoNtsc);
  system->addItem("PAL", VideoPal);
  system->addItem("Dendy", VideoDendy);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    int row = grid->rowCount();
    grid->addWidget(new QLabel("Video system:", &dialog), row, 0);
    grid->addWidget(system, row, 1);
  }
  // The file list's columns as wide as their texts (the name takes the rest).
  dialog.resize(std::max(dialog.sizeHint().width(), 860), std::max(dialog.sizeHint().height(), 480));
  // "treeView" is the object name of the file list inside Qt's dialog. If it is not found, the
  // columns just keep their usual widths.
  if (auto* files = dialog.findChild<QTreeView*>("treeView")) {
    files->header()->setStretchLastSection(false);
    files->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the line above, which sets the mode for the whole header and would undo this
    // exception for the name column.
    files->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  HostOpenGame(dialog.selectedFiles().first().toLocal8Bit().constData(), system->currentData().toInt());
}

void MainWindow::saveStateAs() {
  // The save_state_as hook arrives here as well, without passing the menu's greyed items, so the
  // rule is asked again before the chooser opens. The load and movie functions below do the same.
  if (!EmuIsActionAllowed(UiAction::SaveState)) return;
  QString path =
      QFileDialog::getSaveFileName(this, "Save State As...", ChooserFolder(EmuGetDirectory(DirKind::States)),
                                   "Save states (*.zv? *.zst);;All files (*)");
  if (!path.isEmpty()) StateSave(path.toLocal8Bit().constData());
}

void MainWindow::loadStateFrom() {
  if (!EmuIsActionAllowed(UiAction::LoadState)) return;
  QString path = QFileDialog::getOpenFileName(this, "Load State From...",
                                              ChooserFolder(EmuGetDirectory(DirKind::States)),
                                              "Save states (*.zv? *.zst);;All files (*)");
  if (!path.isEmpty()) StateLoad(path.toLocal8Bit().constData());
}

void MainWindow::recordMovie() {
  if (!EmuIsActionAllowed(UiAction::RecordMovie)) return;
  RecordMovieDialog dialog(this);
  if (dialog.exec() == QDialog::Accepted) dialog.start();
}

void MainWindow::replayMovie() {
  if (!EmuIsActionAllowed(UiAction::PlayMovie)) return;
  ReplayMovieDialog dialog(this);
  if (dialog.exec() == QDialog::Accepted) dialog.play();
}

void MainWindow::recordWav() {
  if (!game_info) return;
  if (!S().sound) {
    EmuPrintError("Sound is off, so there is no sound to log. Turn on Config > Sound > Sound On first.");
    return;
  }
  QString proposed = QString("%1.wav").arg(QString::fromLocal8Bit(EmuGetGameFileBase()));
  QString path = QFileDialog::getSaveFileName(this, "Save WAV as", proposed, "WAV Files (*.wav)");
  if (path.isEmpty()) return;
  // Judged by the last suffix: "take" becomes "take.wav", while "take.1" has the suffix "1" and
  // stays as it is.
  if (QFileInfo(path).suffix().isEmpty()) path += ".wav";
  // The log reports its own errors, naming the file and the reason.
  if (WavLogBegin(path.toLocal8Bit().constData())) VideoShowMessage("WAV logging started.");
  // Enables "Stop WAV" at once when logging has begun.
  syncMenus();
}

void MainWindow::recordAvi() {
  if (!game_info) return;
  QString proposed;
  MovieMode mode = MovieGetMode();
  // While a movie records or plays, the video is proposed under the movie's name; otherwise under
  // the game's.
  if ((mode == MovieMode::Recording || mode == MovieMode::Playing) && MovieFileName() && *MovieFileName()) {
    QString movie = QString::fromLocal8Bit(MovieFileName());
    // A dot counts as the start of the extension only after the last slash: "/m/run.zm2" gives
    // "/m/run.avi", and "/m.x/run" gives "/m.x/run.avi".
    int dot = movie.lastIndexOf('.');
    proposed = (dot > movie.lastIndexOf('/') ? movie.left(dot) : movie) + ".avi";
  } else {
    proposed = QString("%1.avi").arg(QString::fromLocal8Bit(EmuGetGameFileBase()));
  }
  QString path = QFileDialog::getSaveFileName(this, "Save AVI as", proposed, "AVI Files (*.avi)");
  if (path.isEmpty()) return;
  // A name without an extension in its last component gets ".avi" (dots in
  // folder names do not count).
  if (!QFileInfo(path).fileName().contains('.')) path += ".avi";
  if (!ChooseAviEncoder(this, &host_app->avi_options)) return;   // cancelled: nothing recorded
  // The limits start as the full 240 lines, and EmuGetVideoSystem may narrow them. With sound off,
  // the recorder is given a sample rate of 0.
  int first = 0, last = 239;
  int pal = EmuGetVideoSystem(&first, &last);
  host_app->avi.Start(path.toStdString(), host_app->avi_options, first, last, pal != 0,
                      S().sound ? emu_settings.sound_rate : 0);
}

namespace {

// The keys an active menu bar moves with: Escape, the arrows, Return,
// Space and the plain letters and digits of the access keys.
bool MenuNavigationKey(const QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: return true;
  }
  // With Ctrl or Meta held, a letter is no access key, so such hot keys still reach the emulation
  // while the menu bar is active.
  bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
  return plain && ((key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) ||
                   (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9));
}

}  // namespace

// Sees the key events of the whole application and keeps key_held as a table of the keys that are
// physically down. Keys for this window are consumed unless the menu bar is active; those for
// other windows continue on their way.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    QWidget* w = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    // Repeats say nothing new about which keys are down, so they leave the table alone.
    if (!key->isAutoRepeat()) {
      int code = KeyEventScanCode(key);
      // key_held has 256 entries; codes outside 1 to 255 are not recorded.
      bool known = code > 0 && code < 256;
      // A release ends the key wherever it lands: a menu opened from the
      // keyboard takes the keys while Alt is still down.
      if (event->type() == QEvent::KeyRelease && known) host_app->key_held[code] = false;
      // Events for objects that are not widgets, such as a QWindow, give a null w and pass on, so
      // the widget inside still receives the key.
      if (w && w->window() == this) {
        // Keys go to the emulation. While the menu bar is active (a lone Alt
        // tap, or after a menu closed) they go to it as well, and the ones it
        // moves with (Escape to leave it, arrows, access keys) run no commands.
        bool navigating = menuBar()->activeAction() != nullptr;
        if (event->type() == QEvent::KeyPress && known && !(navigating && MenuNavigationKey(key)))
          host_app->key_held[code] = true;
        if (navigating) return QMainWindow::eventFilter(watched, event);
        // Consumed here, so neither the picture nor another child widget reacts to a key meant for
        // the emulation.
        return true;
      }
      // Tool windows that keep the hot keys (the TAS editor) share their
      // keys with the emulation and still get them themselves.
      if (w && w->window()->property("hotKeyWindow").toBool() && event->type() == QEvent::KeyPress && known)
        host_app->key_held[code] = true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) {
    host_app->window_inactive = !isActiveWindow();
    // The release of a key let go in another window may not arrive here, so the table is emptied;
    // otherwise the key would count as held after the return.
    if (host_app->window_inactive) memset(host_app->key_held, 0, sizeof host_app->key_held);
  }
  QMainWindow::changeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Any dragged URL is accepted at this point; which kind of file it is gets decided at the drop.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Only the first of several dropped files is used. A .zm2 movie is loaded when a game is there to
// play it on; in other cases the file goes to HostOpenGame.
void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  QString path = urls.first().toLocalFile();
  if (path.endsWith(".zm2", Qt::CaseInsensitive) && game_info) {
    MovieLoad(path.toLocal8Bit().constData(), true, false, 0);
    return;
  }
  HostOpenGame(path.toStdString());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // HostExitRequest may leave the program running, and quit_requested tells the outcome. Ignoring
  // the event then keeps the window open.
  HostExitRequest();
  if (host_app->quit_requested) event->accept();
  else event->ignore();
}

// An empty list asks the user for files, and cancelling that chooser ends the call with nothing
// converted or reported.
void MainWindow::convertLegacyMovies(QStringList names) {
  if (names.isEmpty()) {
    QString dir = ChooserFolder(EmuGetDirectory(DirKind::Movies));
    names = QFileDialog::getOpenFileNames(this, "Select old movie(s) for conversion", dir,
                                          "ZORV <2.0 Movie Files (*.zvm)");
  }
  if (names.isEmpty()) return;
  std::vector<std::string> paths;
  for (const QString& n : names) paths.push_back(n.toLocal8Bit().constData());
  std::vector<std::string> failures;
  // The override cursor is a stack in Qt, so this call needs its matching restore, which comes
  // before the boxes below open.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  int converted = HostConvertLegacyMovies(paths, &failures);
  QApplication::restoreOverrideCursor();
  // Failures are logged in any case; the boxes are left out when quiet_errors is set. The same
  // holds for the summary, which is shown after the single failures.
  for (const std::string& f : failures) {
    EmuPrintf("%s\n", f.c_str());
    if (!host_app->quiet_errors) QMessageBox::warning(this, "Failure converting zvm", QString::fromLocal8Bit(f.c_str()));
  }
  QString summary = QString("Converted %1 movie(s). There were %2 failure(s).").arg(converted).arg(failures.size());
  EmuPrintf("%s\n", summary.toLocal8Bit().constData());
  if (!host_app->quiet_errors) QMessageBox::information(this, "ZVM Conversion results", summary);
}
