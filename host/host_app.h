#pragma once
// The desktop program's state and its outer loop: start-up, the frame
// update (sound, picture, input, throttle), the message log and the exit.
#include <string>
#include <vector>
#include "host/avi_writer.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/config.h"
#include "host/joysticks.h"
#include "host/message_log.h"
#include "host/settings.h"
#include "host/sound_output.h"
#include "host/throttle.h"

class MainWindow;

struct HostApp {
  CommandLineOptions options;
  HostSettings settings_from_file;      // as read, before the command line
  HostSettings settings_with_options;   // right after the command line
  ConfigFile config;
  std::string config_path;
  Throttle throttle;
  FrameSkip frame_skip;
  uint64_t frames_drawn = 0;
  bool turbo = false;
  bool window_inactive = false;
  // Tool windows that keep keys and pads read while they have the focus
  // (the TAS editor), as the background-input option does.
  int background_input_holds = 0;
  bool quit_requested = false, close_requested = false;
  bool exit_under_way = false;
  MessageLog log;
  SoundOutput sound;
  bool sound_killed = false;   // shut down at the next frame
  bool sound_failed = false;   // the last start could not open the output
  bool muted = false;
  AviRecorder avi;
  AviOptions avi_options;
  Joysticks joysticks;
  bool key_held[256] = {};
  KeyboardState keys;
  uint32_t lut[256] = {};      // palette index -> 0xAARRGGBB
  EmphasisLookup emphasis_lut = {};  // pixels with their own emphasis (cycle-exact console)
  bool lut_valid = false;
  MainWindow* window = nullptr;
  class QTimer* signal_timer = nullptr;
  // Tests: errors go to the log only (no modal box).
  bool quiet_errors = false;
  // SIGINT or SIGTERM asked for the exit: nobody may be there to answer a
  // box, so errors from here on go to the log and stderr only.
  bool exiting_on_signal = false;
  // Tests: "Exit Zorvia?" answered without a box (-1 asks the user).
  int exit_answer = -1;
  // Tests: the answer to the core's OK/Cancel questions (-1 asks the user).
  int confirm_answer = -1;
  int random_seed = 0;
  uint64_t frames_run = 0;
};
extern HostApp* host_app;

// Whether any alternative of a binding is held in the last poll.
bool BindingHeld(const ButtonBinding& b);

// Start-up up to the loop: driver, core, command line, configuration,
// window, sound, the game, movie, state and pause. False: exit with code 1.
bool HostStartup(int argc, const char* const* argv, bool show_window);
int HostMainLoop();
void HostShutdown();

void HostFrameUpdate(uint8_t* frame, int32_t* samples, int32_t count);
// One pass of the loop's inner part: EmuFrame and the update, without throttle.
void HostRunFrame(bool throttle);
bool HostPumpMessages();
// After SIGINT or SIGTERM: the exit is requested and open dialogs are closed.
void HostCheckSignals();
void HostSetSpeed(int step);
void HostSetTurbo(bool on);
void HostExitRequest();
void HostUpdateInput();
void HostSoundStart();
void HostSoundStop();
void HostApplySettings();    // configuration -> core and outputs
void HostGatherSettings();   // core -> configuration
bool HostSaveConfig();
// Empty path: the built-in demo. pal 0 or 1 runs the game as NTSC or PAL
// for this run whatever the loader guessed from the file name; -1 keeps it.
bool HostOpenGame(const std::string& path, int pal = -1);
// The game named on the command line (an explicit "-pal" applies to it),
// then its movie and state.
void HostOpenCommandLineGame();
void HostAddRecentFile(const std::string& path);
void HostRefreshLookup();
// Builds the ports from "InputType", the game's wishes and the four-player
// option; a device that is not available falls back to the gamepad (the
// expansion port to nothing) with a message.
void HostSetPorts();
// Converts legacy movies; returns how many were converted and appends one
// "Failure converting ..." text per failure.
int HostConvertLegacyMovies(const std::vector<std::string>& paths, std::vector<std::string>* failures);
