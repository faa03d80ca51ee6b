#include "host/host_app.h"
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include "core/boards/fds.h"
#include "core/emu.h"
#include "core/exact/exact.h"
#include "core/files/file.h"
#include "core/files/names.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/netplay/net.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/sound/apu.h"
#include "core/sound/wavlog.h"
#include "core/state/movie.h"
#include "core/state/state.h"
#include "host/archive.h"
#include "host/cheat_window.h"
#include "host/device_input.h"
#include "host/fixed_font.h"
#include "host/keys.h"
#include "host/lua_window.h"
#include "host/main_window.h"
#include "host/netplay_window.h"
#include "host/picture.h"
#include "tools/rewind.h"

HostApp* host_app;

namespace {

// SIGINT and SIGTERM end the program through the normal exit (the
// configuration is saved and recordings are closed).
volatile sig_atomic_t signal_quit;
// A signal handler may do little more than store to a volatile sig_atomic_t, so the real work
// waits for HostCheckSignals.
void OnSignal(int) { signal_quit = 1; }

// The core is given the address of this object, so it has to live as long as the program.
// HostStartup fills in the callbacks and HostApplySettings later writes the option fields.
HostDriver driver;

void DriverPrintError(const char* text) {
  host_app->log.Append(text, true);
  if (host_app->window) host_app->window->refreshLog();
  fprintf(stderr, "%s\n", text);
  if (!host_app->quiet_errors && !host_app->exiting_on_signal)
    QMessageBox::critical(host_app->window, "ZORVEN Error", QString::fromLocal8Bit(text));
}

void DriverMessage(const char* text) {
  host_app->log.Append(text, false);
  if (host_app->window) host_app->window->refreshLog();
}

// The throttle takes over the core's current frame rate, and clearing lut_valid makes the next
// HostRefreshLookup rebuild the colours.
void DriverVideoChanged() {
  host_app->throttle.SetRate(EmuGetDesiredFps());
  host_app->lut_valid = false;
  if (host_app->window) host_app->window->updatePictureMode();
}

void DriverRecordVideoFrame() {
  if (!host_app->avi.recording()) return;
  HostRefreshLookup();
  host_app->avi.AddFrame(XBuf, host_app->lut, XEmphasis, &host_app->emphasis_lut);
}

void AviSink(const int16_t* samples, int32_t count) { host_app->avi.AddSamples(samples, count); }
bool AviRecording() { return host_app->avi.recording(); }

bool ArchiveScan(const char* path, ArchiveInfo* out) { return HostArchiveScanFile(path, out); }
GameFile* ArchiveOpen(const ArchiveInfo* info, const char* path, const char* member, int index) {
  return HostArchiveOpenMember(info, path, member, index);
}

// Sleeps while the windows stay alive.
void SleepPumping(int ms) {
  // A nested event loop instead of a plain sleep, so that input and repaints are still handled.
  // Handlers run inside this call and may change host_app, so callers have to test its flags again
  // afterwards.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

const char* const kExitTexts[7] = {
    "Are you sure you want to leave?  I'll become lonely!",
    "A strange game. The only winning move is not to play. How about a nice game of chess?",
    "If you exit, I'll... EAT YOUR MOUSE.",
    "You can never really exit, you know.",
    "E.X.I.T?",
    "I'm sorry, you missed your exit. There is another one in 19 miles",
    "Silly Exit Message goes here",
};


int CommandTest(int command, void*) {
  return CommandKeyTest(command, host_settings.command_mapping[command], host_app->keys) ? 1 : 0;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The core's OK/Cancel questions (a state from another movie).
bool ConfirmQuestion(const char* title, const char* text) {
  // A preset answer avoids the box: 1 is OK, another value from 0 up is Cancel, and a negative one
  // asks the user.
  if (host_app->confirm_answer >= 0) return host_app->confirm_answer == 1;
  return QMessageBox::question(host_app->window, QString::fromLocal8Bit(title), QString::fromLocal8Bit(text),
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Room the menu bar and a window manager's frame take around the picture.
constexpr int kWindowFrameWidth = 16, kWindowFrameHeight = 80;

// Directory settings 0-10 fill override slots 0-7 and 9-11 (slot 8 is unused).
const int kOverrideSlot[11] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11};

}  // namespace

// One held alternative is enough. The count is capped at 4 and key codes are masked to 0-255, so
// odd values from a configuration stay within range. The states are those of the last poll, which
// is why HostUpdateInput polls keys and pads before it calls this.
bool BindingHeld(const ButtonBinding& b) {
  for (uint32_t k = 0; k < b.count && k < 4; k++) {
    if (b.type[k] == BindKey && host_app->keys.held[b.button[k] & 0xFF]) return true;
    if (b.type[k] == BindJoystick && host_app->joysticks.Held(b, int(k))) return true;
  }
  return false;
}

void HostRefreshLookup() {
  if (host_app->lut_valid && !palette_state.changed) return;
  PictureBuildLookup(reinterpret_cast<const uint8_t*>(ColorPalette), host_app->lut);
  for (int e = 1; e < 8; e++) {
    for (int c = 0; c < 64; c++) {
      const PaletteEntry p = VideoPixelColour(static_cast<uint8_t>(0x40 | c), static_cast<uint8_t>(e));
      host_app->emphasis_lut.rgb[e][c] = 0xFF000000u | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
    }
  }
  host_app->lut_valid = true;
  palette_state.changed = false;
}

static void HostApplyRewind();

void HostApplySettings() {
  HostSettings& s = host_settings;
  EmuSetBaseDirectory(s.directories[DirOdBase].c_str());
  FdsSetBiosChoice(s.fds_bios.c_str());
  for (int i = 0; i < 11; i++) EmuSetDirOverride(kOverrideSlot[i], s.directories[i].c_str());
  s.first_line = Clamp(s.first_line, 0, 239);
  s.last_line = Clamp(s.last_line, s.first_line, 239);
  s.first_line_pal = Clamp(s.first_line_pal, 0, 239);
  s.last_line_pal = Clamp(s.last_line_pal, s.first_line_pal, 239);
  EmuSetRenderedLines(s.first_line, s.last_line, s.first_line_pal, s.last_line_pal);
  emu_settings.game_genie = s.genie != 0;
  EmuSetVideoSystem(s.pal);
  s.sound_volume = Clamp(s.sound_volume, 0, 150);
  emu_settings.sound_volume = s.sound_volume;
  emu_settings.sound_quality = Clamp(s.sound_quality, 0, 2);
  if (s.sound_rate < 8000 || s.sound_rate > 192000) s.sound_rate = 44100;
  emu_settings.sound_rate = s.sound ? s.sound_rate : 0;
  ApuSetSoundVariables();
  PpuSetSpriteLimit((s.eoptions & EoNoSpriteLimit) != 0);
  ppu.background_fill_color = s.no_bg_fill_color;
  // Refused while a movie records or plays: the setting then follows the core.
  if (!PpuSelectRenderer(s.new_ppu != 0)) s.new_ppu = ppu.new_ppu;
  // Refused (unknown value, or a movie is active): the setting follows the core.
  if (!ExactSelect(s.accuracy)) s.accuracy = accuracy_setting;
  bool any_custom = false;
  for (uint8_t b : s.custom_palette) any_custom = any_custom || b;
  if (any_custom) PaletteSetCustom(s.custom_palette);
  if (s.ntsc_colour) PaletteSetNtsc(true, s.ntsc_tint, s.ntsc_hue);
  input_state.gamepad.allow_udlr = s.allow_udlr != 0;
  input_state.gamepad.desync_autofire = s.desync_autofire != 0;
  EmuSetAutoFirePattern(s.autofire_on, s.autofire_off);
  EmuSetAutoFireOffset(s.autofire_offset);
  video_settings.frame_display = s.frame_display != 0;
  video_settings.lag_counter_display = s.lag_counter_display != 0;
  video_settings.movie_status_icon = s.status_icon != 0;
  VideoSetInputDisplay(s.input_display);
  autosave_ring.enabled = s.enable_autosave != 0;
  movie_session.pause_after_playback = s.pause_after_playback != 0;
  EmuSetBindSavestate(s.bind_savestate != 0);
  driver.frame_advance_lag_skip = s.frame_advance_lag_skip != 0;
  driver.sound_options = s.sound_options;
  host_app->lut_valid = false;
  HostApplyRewind();
}

void HostGatherSettings() {
  HostSettings& s = host_settings;
  s.pal = emu_settings.pal;
  s.new_ppu = ppu.new_ppu;        // a loaded state may have switched the renderer
  s.accuracy = accuracy_setting;  // a movie may have switched the console
  s.sound_volume = emu_settings.sound_volume;
  s.frame_display = video_settings.frame_display;
  s.lag_counter_display = video_settings.lag_counter_display;
  s.status_icon = video_settings.movie_status_icon;
  s.input_display = video_settings.input_display;
  s.autofire_on = emu_autofire.on;
  s.autofire_off = emu_autofire.off;
  s.autofire_offset = emu_autofire.offset;
  s.frame_advance_lag_skip = driver.frame_advance_lag_skip;
  if (host_app->window) host_app->window->storeGeometry();
}

bool HostSaveConfig() {
  HostGatherSettings();
  // What the command line set for this run goes back to the file's value.
  auto saved = std::make_unique<HostSettings>(host_settings);
  // The two snapshots from HostStartup differ only where the command line changed something, which
  // tells those values from the ones changed during the run. Only the copy is altered, so the
  // running program keeps its options.
  CommandLineRestoreForSave(host_app->options, host_app->settings_from_file, host_app->settings_with_options,
                            saved.get());
  bool ok = host_app->config.Save(host_app->config_path, ConfigTable(saved.get()));
  if (!ok) fprintf(stderr, "zorven: could not write %s\n", host_app->config_path.c_str());
  return ok;
}

// After a failure the clean-up is left to HostFrameUpdate, which finds sound_killed at the next
// paced frame and calls HostSoundStop. Muting is kept in host_app and has to be passed to the
// output again after a start.
void HostSoundStart() {
  HostSettings& s = host_settings;
  if (!s.sound) return;
  if (!host_app->sound.Start(s.sound_rate, s.sound_buffer_time, (s.sound_options & SoEightBit) != 0)) {
    EmuPrintf("Couldn't initialize sound buffers. Sound disabled\n");
    VideoShowMessage("Couldn't initialize sound buffers. Sound disabled");
    host_app->sound_killed = true;
    host_app->sound_failed = true;
    return;
  }
  host_app->sound_failed = false;
  host_app->sound.SetMuted(host_app->muted);
}

void HostSoundStop() {
  host_app->sound.Stop();
  host_app->sound_failed = false;
}

namespace {

// Builds the ports from device codes: devices that are not available yet
// leave a gamepad (controller ports) or nothing (expansion port) in their
// place, and every device gets the host data it reads.
void BuildPorts(int port0, int port1, int expansion, bool four) {
  InputSetupPorts(port0, port1, expansion, four);
  // Devices that are not available yet: the gamepad stands in for them.
  for (int p = 0; p < 2; p++) {
    if (InputPortHasDevice(p)) continue;
    const char* name = InputPortTypeName(input_state.ports[p].type);
    InputSetPort(p, InputGamepad, &input_state.pads.host_pads, 0);
    EmuPrintf("Port %d: the %s is not available yet; a Gamepad is attached instead.\n", p + 1, name);
    VideoShowMessage("Port %d: %s not available, using a Gamepad", p + 1, name);
  }
  if (!InputExpansionHasDevice()) {
    const char* name = InputExpansionTypeName(input_state.expansion.type);
    InputSetExpansion(InputFcNone, nullptr, 0);
    EmuPrintf("Expansion port: the %s is not available yet; nothing is attached there.\n", name);
    VideoShowMessage("Expansion port: %s not available", name);
  }
  HostAttachDeviceData();
}

// A movie's devices are plugged in for it; the configured ones come back
// with the next game or the Input dialog.
void MoviePortsChanged(int port0, int port1, int expansion, bool four) {
  BuildPorts(port0, port1, expansion, four);
}

}  // namespace

void HostSetPorts() {
  HostSettings& s = host_settings;
  bool four = (s.eoptions & EoFourScore) != 0;
  movie_session.four_score_option = four;
  BuildPorts(s.input_type[0], s.input_type[1], s.input_type[2], four);
}

int HostConvertLegacyMovies(const std::vector<std::string>& paths, std::vector<std::string>* failures) {
  int converted = 0;
  for (const std::string& p : paths) {
    // Result 0 is success. Any other code is turned into text and the loop goes on, so one bad
    // file does not stop the rest.
    int result = MovieConvertLegacy(p.c_str(), nullptr);
    if (result == 0) converted++;
    else failures->push_back("Failure converting " + p + "\n\n" + MovieConvertResultText(result));
  }
  return converted;
}

// Puts the path in front, without duplicates, and drops what no longer fits: opening B with A, B,
// C listed gives B, A, C. The new order is built in a separate array because the old list is still
// being read, and path may even refer to one of its entries.
void HostAddRecentFile(const std::string& path) {
  HostSettings& s = host_settings;
  std::string keep[kRecentFiles];
  int n = 0;
  keep[n++] = path;
  for (int i = 0; i < kRecentFiles && n < kRecentFiles; i++)
    if (!s.recent_files[i].empty() && s.recent_files[i] != path) keep[n++] = s.recent_files[i];
  for (int i = 0; i < kRecentFiles; i++) s.recent_files[i] = i < n ? keep[i] : std::string();
}

// False means that no new game was opened, either because the action is not allowed now or because
// loading failed. The video system is set before the throttle asks for the frame rate, which has
// to fit the system the game really runs on.
bool HostOpenGame(const std::string& path, int pal) {
  if (!EmuIsActionAllowed(UiAction::OpenGame)) return false;
  GameInfo* info = path.empty() ? EmuLoadDemoGame() : EmuLoadGame(path.c_str());
  if (!info) {
    // A refused file leaves no game: the window shows that (the core said why).
    if (!game_info && host_app->window) host_app->window->gameLoaded();
    return false;
  }
  if (pal >= 0) {
    EmuSetVideoSystem(pal);
  }
  HostSetPorts();
  if (!path.empty()) HostAddRecentFile(path);
  StateCheckSlots();
  host_app->throttle.SetRate(EmuGetDesiredFps());
  // Pacing starts from this moment, so the time spent loading is not taken for part of a frame.
  host_app->throttle.last_frame_time = ThrottleSystemClock().now(nullptr);
  host_app->lut_valid = false;
  if (host_app->window) host_app->window->gameLoaded();
  return true;
}

bool HostStartup(int argc, const char* const* argv, bool show_window) {
  if (!host_app) host_app = new HostApp;
  host_app->random_seed = int(time(nullptr));
  srand(unsigned(host_app->random_seed));
  driver = HostDriver{};
  driver.print_error = DriverPrintError;
  driver.message = DriverMessage;
  driver.video_changed = DriverVideoChanged;
  driver.record_video_frame = DriverRecordVideoFrame;
  driver.cheat_search_frame = CheatWindowFrame;
  driver.archive_scan = ArchiveScan;
  driver.archive_open = ArchiveOpen;
  driver.network_close = NetDisconnect;
  HostSetDriver(&driver);
  if (!EmuInitialize()) return false;
  emu_plugins.avi_recording = AviRecording;
  HostNetplayInstall();
  movie_hooks.confirm = ConfirmQuestion;
  movie_hooks.ports_changed = MoviePortsChanged;
  avi_audio_sink = AviSink;

  // Default hot keys (in the settings' constructor), then the command line,
  // then the file; the command line's values are applied last so that they
  // win for this run.
  host_app->options = CommandLineParse(argc, argv);
  if (!host_app->options.warnings.empty()) EmuPrintf("%s", host_app->options.warnings.c_str());
  host_app->config_path = CommandLineConfigPath(host_app->options, EmuGetBaseDirectory());
  ConfigLoadResult loaded = host_app->config.Load(host_app->config_path, ConfigTable(&host_settings));
  if (!loaded.file_found) {
    // First start: a window size that suits today's screens (once a
    // configuration exists, its values hold).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      PictureGeometry g;
      g.first_line = host_settings.first_line;
      g.last_line = host_settings.last_line;
      g.clip_sides = (host_settings.eoptions & EoClipSides) != 0;
      QRect free = screen->availableGeometry();
      int scale = PictureFirstStartScale(g, free.width(), free.height(), kWindowFrameWidth, kWindowFrameHeight);
      host_settings.win_size_x = host_settings.win_size_y = scale;
    }
  }
  host_app->settings_from_file = host_settings;
  CommandLineApply(host_app->options, &host_settings);
  host_app->settings_with_options = host_settings;
  HostApplySettings();

  // Thread priority: best effort; raising it usually needs privileges.
  // Normal priority is what the program starts with, so only "highest" asks.
  if ((host_settings.eoptions & EoHighPriority) && setpriority(PRIO_PROCESS, 0, -10) != 0)
    EmuPrintf("Error setting thread priority to THREAD_PRIORITY_HIGHEST.\n");

  // SIGINT and SIGTERM are looked at every 100 ms, also while a dialog runs
  // its own event loop.
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  // Past a file size limit a write fails and is reported; the signal would
  // end the program without a word and lose what was not saved yet.
  signal(SIGXFSZ, SIG_IGN);
  if (!host_app->signal_timer) {
    host_app->signal_timer = new QTimer;
    QObject::connect(host_app->signal_timer, &QTimer::timeout, [] { HostCheckSignals(); });
    host_app->signal_timer->start(100);
  }
  HostFixedFont();   // the tool windows' font, made once
  host_app->window = new MainWindow;
  CheatWindowInstall(host_app->window);
  if (show_window) host_app->window->show();
  if (host_settings.full_screen && show_window) host_app->window->setFullScreen(true);
  host_app->joysticks.Start();
  HostSoundStart();
  host_app->throttle.ticks_per_second = kSystemTicksPerSecond;
  host_app->throttle.SetRate(EmuGetDesiredFps());
  host_app->throttle.last_frame_time = ThrottleSystemClock().now(nullptr);

  HostOpenCommandLineGame();
  const CommandLineOptions& o = host_app->options;
  if (o.turbo && *o.turbo) HostSetTurbo(true);
  if (o.pause && *o.pause) EmuTogglePause();
  return true;
}

void HostOpenCommandLineGame() {
  const CommandLineOptions& o = host_app->options;
  // Without a game: the open dialog when asked for at start, else the
  // built-in demo cartridge.
  // "-pal" and "-dendy" force the video system over what the image says.
  int forced = (o.dendy && *o.dendy) ? VideoDendy : o.pal ? (*o.pal != 0) : (o.dendy ? VideoNtsc : -1);
  if (!o.game.empty()) HostOpenGame(o.game, forced);
  else if (host_settings.eoptions & EoOpenDialogAtStart) host_app->window->openGameDialog();
  else HostOpenGame("");
  if (!game_info) return;
  if (!o.playmovie.empty()) {
    FILE* probe = fopen(o.playmovie.c_str(), "r+b");
    bool writable = probe != nullptr;
    if (probe) fclose(probe);
    // Read-only when asked, when the file cannot be written, or inside an archive.
    bool read_only = (o.readonly && *o.readonly) || !writable || o.playmovie.find('|') != std::string::npos;
    MovieLoad(o.playmovie.c_str(), read_only, false, o.stopframe ? uint32_t(*o.stopframe) : 0);
  }
  if (!o.loadstate.empty()) StateLoad(o.loadstate.c_str());
  if (!o.lua.empty()) HostLuaRun(o.lua.c_str());
}

void HostCheckSignals() {
  if (!signal_quit) return;
  signal_quit = 0;
  HostApp& a = *host_app;
  a.exiting_on_signal = true;
  MovieStop();
  a.avi.Stop();
  a.quit_requested = a.close_requested = true;
  // Open dialogs (each runs its own event loop) are cancelled so that the
  // program gets back to its loop and exits as an ordinary exit does.
  for (int i = 0; i < 16; i++) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
  }
  if (a.window) a.window->closeTools();
}

bool HostPumpMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  HostCheckSignals();
  return !host_app->quit_requested;
}

void HostUpdateInput() {
  HostApp& a = *host_app;
  a.joysticks.Poll();
  bool active = !a.window_inactive || host_settings.background_input || a.background_input_holds > 0;
  static const bool kNone[256] = {};
  a.keys.Poll(active ? a.key_held : kNone);
  // Scroll Lock turns keyboard capture on and off while an emulated
  // keyboard is attached; while it is on, the keys type and run no commands.
  const bool keyboard = input_state.expansion.type == InputFcFamilyKeyboard ||
                        input_state.expansion.type == InputFcSuborKeyboard;
  static bool scroll_lock_was_held;
  const bool scroll_lock = active && a.key_held[KeyScrollLock];
  if (keyboard && scroll_lock && !scroll_lock_was_held) HostToggleKeyboardCapture();
  scroll_lock_was_held = scroll_lock;
  if (!(keyboard && HostKeyboardCapture())) InputHandleCommands(CommandTest, nullptr);
  HostSampleDevices(active);
  GamepadSample sample{};
  if (active) {
    for (int p = 0; p < 4; p++) {
      for (int b = 0; b < 8; b++)
        if (BindingHeld(host_settings.gamepad[p][b])) sample.pressed |= 1u << (p * 8 + b);
      if (BindingHeld(host_settings.gamepad[p][8])) sample.turbo |= uint8_t(1u << (2 * p));
      if (BindingHeld(host_settings.gamepad[p][9])) sample.turbo |= uint8_t(1u << (2 * p + 1));
    }
    int hold = host_settings.auto_hold_key & 0xFF, clear = host_settings.auto_hold_clear_key & 0xFF;
    sample.auto_hold_key = hold && a.keys.held[hold];
    sample.auto_hold_clear_key = clear && a.keys.held[clear];
  }
  InputSampleGamepads(sample);
}

// The frame's samples, each reduced to its low 16 bits, into the output
// queue (while fast-forwarding only as much as keeps it short).
static void QueueSound(const int32_t* samples, int32_t count, bool fast_forward) {
  SoundOutput& sound = host_app->sound;
  if (!sound.running() || count <= 0) return;
  int16_t buffer[4096];
  for (int32_t done = 0; done < count;) {
    int32_t n = std::min<int32_t>(count - done, 4096);
    for (int32_t i = 0; i < n; i++) buffer[i] = int16_t(samples[done + i]);
    if (fast_forward) sound.WriteFastForward(buffer, n);
    else sound.Write(buffer, n);
    done += n;
  }
}

void HostFrameUpdate(uint8_t* frame, int32_t* samples, int32_t count) {
  HostApp& a = *host_app;
  if (a.sound_killed) {
    HostSoundStop();
    a.sound_killed = false;
  }
  // Server data already waiting: catch up without frame timing.
  bool no_throttle = (host_settings.eoptions & EoNoThrottle) || a.turbo || NetDataWaiting();
  QueueSound(samples, count, no_throttle);
  if (a.sound.running()) a.sound.SetSpeed(a.throttle.speed);
  // Faster than normal speed, drawing every frame would cost more than the
  // emulation: "ffbskip" limits the frames skipped in a row while fast-
  // forwarding, "maxconbskip" while a speed above 100% is set.
  int skip_limit = 0;
  if (!EmuIsPaused())
    skip_limit = no_throttle              ? host_settings.ff_skip
                 : a.throttle.speed > 256 ? host_settings.max_con_skip
                                          : 0;
  if (a.frame_skip.Show(ThrottleSystemClock().now(nullptr), skip_limit, kDisplayRefreshNs)) {
    if (frame && a.window) {
      a.window->present(frame);
      a.frames_drawn++;
    }
    HostPumpMessages();
    if (a.window) a.window->refreshTools();
  }
  if (!no_throttle && (!EmuIsPaused() || emu_frame_control.just_advanced)) {
    ThrottleClock clock = ThrottleSystemClock();
    while (a.throttle.Run(clock) && !a.quit_requested) {
      HostUpdateInput();
      HostPumpMessages();
    }
  }
  if (EmuIsPaused()) SleepPumping(50);
  HostUpdateInput();
}

// While the rewind key is held (and the TAS editor does not own the movie),
// each frame steps back through the rewind ring instead of emulating.
static bool RewindFrame(uint8_t** frame) {
  int key = host_settings.rewind_key;
  bool held = key > 0 && key < 256 && host_app->keys.held[key] && MovieGetMode() != MovieMode::TasEditor;
  if (!held) {
    RewindFinish();
    return false;
  }
  // If no step back is possible, XBuf is left alone and shown again. EmuFrame is not called either
  // way, so the game stands still until the key is released.
  if (RewindStepBack()) {
    memcpy(XBuf, XBackBuf, 65536);
    VideoFinishFrame();
  }
  *frame = XBuf;
  return true;
}

// Runs with every HostApplySettings, so the ring is touched only when a value differs. 30 seconds
// become 1800 frames, counted at 60 per second for PAL too, and 64 MiB become 67108864 bytes.
static void HostApplyRewind() {
  const HostSettings& s = host_settings;
  uint32_t frames = uint32_t(std::clamp(s.rewind_seconds, 1, 3600)) * 60;
  size_t limit = size_t(std::clamp(s.rewind_memory_mib, 1, 65536)) << 20;
  if (frames != rewind_ring.depth_frames || limit != rewind_ring.memory_limit) RewindConfigure(frames, limit);
  if ((s.rewind_enabled != 0) != rewind_ring.enabled) RewindEnable(s.rewind_enabled != 0);
}

void HostRunFrame(bool throttle) {
  if (!game_info) return;
  host_app->frames_run++;
  uint8_t* frame = nullptr;
  int32_t* samples = nullptr;
  int32_t count = 0;
  if (!RewindFrame(&frame)) EmuFrame(&frame, &samples, &count);
  if (throttle) {
    HostFrameUpdate(frame, samples, count);
    return;
  }
  // Without pacing (tests, tools): the same hand-over, no sleeping.
  QueueSound(samples, count, false);
  if (frame && host_app->window) host_app->window->present(frame);
  HostUpdateInput();
}

int HostMainLoop() {
  HostApp& a = *host_app;
  while (!a.quit_requested) {
    HostPumpMessages();
    while (a.window_inactive && !(host_settings.eoptions & EoRunInBackground) && !a.quit_requested) {
      QThread::msleep(75);
      HostPumpMessages();
    }
    while (game_info && !a.quit_requested) {
      HostRunFrame(true);
      // The game is closed here, between frames, because the request usually arrives from an event
      // handled while HostRunFrame is still at work.
      if (a.close_requested) {
        if (EmuIsActionAllowed(UiAction::CloseGame)) EmuCloseGame();
        break;
      }
    }
    if (a.window) a.window->update();
    if (!a.quit_requested) SleepPumping(50);
  }
  return 0;
}

void HostSetSpeed(int step) {
  int percent = host_app->throttle.SetSpeed(step, EmuGetDesiredFps());
  VideoShowMessage("emulation speed %d%%", percent);
}

// An unchanged state returns early, or a repeated "off" would start the output again. Turning
// turbo on only marks the sound for stopping at the next paced frame.
void HostSetTurbo(bool on) {
  HostApp& a = *host_app;
  if (a.turbo == on) return;
  a.turbo = on;
  if (host_settings.mute_turbo) {
    if (on) a.sound_killed = true;
    else HostSoundStart();
  }
}

void HostExitRequest() {
  HostApp& a = *host_app;
  if (a.exit_under_way || a.quit_requested) return;
  a.exit_under_way = true;
  if (host_settings.goptions & GoConfirmExit) {
    bool yes;
    if (a.exit_answer >= 0) {
      yes = a.exit_answer == 1;
    } else {
      const char* text = kExitTexts[rand() & 6];
      yes = QMessageBox::question(a.window, "Exit Zorvia?", text, QMessageBox::Yes | QMessageBox::No) ==
            QMessageBox::Yes;
    }
    if (!yes) {
      a.exit_under_way = false;
      return;
    }
  }
  if (a.window && !a.window->closeTools()) {
    a.exit_under_way = false;  // a window kept its unsaved work: no exit
    return;
  }
  MovieStop();
  a.avi.Stop();
  a.quit_requested = true;
  a.close_requested = true;
}

void HostShutdown() {
  if (!host_app) return;
  HostApp& a = *host_app;
  a.avi.Stop();
  WavLogEnd();   // the log gets its name only when it ends
  if (game_info) EmuCloseGame();
  HostSaveConfig();
  HostSoundStop();
  delete a.window;
  a.window = nullptr;
  delete a.signal_timer;
  a.signal_timer = nullptr;
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  EmuShutdown();
  movie_hooks.confirm = nullptr;
  movie_hooks.ports_changed = nullptr;
  HostSetDriver(nullptr);
}
