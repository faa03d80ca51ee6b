#pragma once
// Command line of zorven-run: what the user asked for, and the parser.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct RunnerOptions {
  std::string game;            // empty: the built-in demo cartridge
  int frames = -1;             // -1: the mode's default
  std::string png_path;        // last frame
  int png_every = 0;           // every K-th frame into png_dir
  std::string png_dir;
  std::string wav_path;
  int sound_rate = -1;         // -1: off unless WAV output is asked for
  int sound_quality = -1;
  bool pal = false;             // a PAL console for games that leave the choice
  bool dendy = false;           // a Dendy, likewise
  bool screen_text = false;
  int song = 0;                 // NSF: the song to play (0: the file's starting song)
  std::string fds_bios;         // Disk System BIOS: a file, or "builtin"
  int vs_dip = -1;              // VS System DIP switches (-1: the game's default)
  struct MemoryRange { uint32_t address, length; };
  std::vector<MemoryRange> ram;   // --ram, in the order given
  bool blargg = false;
  bool bench = false;
  bool rewind = false;          // keep the rewind ring during the run
  int rewind_test = 0;          // after the run: back N frames and forward again
  bool tas_editor = false;      // run with the TAS editor engaged (its saved zone kept)
  bool help = false;
  // Movies and scripts (see movie_options.cpp).
  std::string record_path;
  std::string input_path;
  std::string play_path;
  bool verify = false;
  std::string lua_path;
  // A script's ZORV.pause(): false ends the run there (nobody can unpause a
  // headless run), true lets the script run on as if the user unpaused.
  bool lua_pause_continue = false;
  bool lua_pause_given = false;
  // Save states: loaded before the first frame, saved after the last.
  std::string load_state_path;
  std::string save_state_path;
  // --convert-legacy: the legacy movies to convert (no game is run).
  bool convert_legacy = false;
  std::vector<std::string> convert_paths;
  bool new_ppu = false;         // the cycle-stepped renderer
  bool accurate = false;        // the cycle-exact console
  // Devices: port device codes of ports 1 and 2 and the expansion-port code
  // (-1: not given, the game's wish or gamepads).
  int port_devices[2] = {-1, -1};
  int expansion_device = -1;
  // Debugging tools (see debug_options.cpp).
  std::string trace_path;
  int trace_lines = 0;          // > 0: a ring of that many lines, written at the end
  std::string cdl_path;
  std::vector<std::string> breaks;
  // --cheat: codes active for this run only (never written to the game's
  // cheat file).
  std::vector<std::string> cheats;
  // Network play (--netplay HOST:PORT): the password is taken from
  // ZORVEN_NETPLAY_PASSWORD.
  std::string netplay_host;
  int netplay_port = 4046;
  std::string net_nick;
  int net_local_players = 1;
  std::string net_game_key;
  int net_timeout_ms = 10000;
  std::string net_chat;         // a chat line sent on the first frame
  std::string dump_ppu_dir;     // the viewers' pictures, written at the end
  int viewer_line = 0;          // the scan line the viewers take them at
};

// Default frame counts when --frames is not given.
enum : int {
  kDefaultRunFrames = 60,
  kDefaultBenchFrames = 5000,
  kDefaultBlarggFrames = 7200,
};

// Exit statuses of the program: success; a requested action failed (a test
// cartridge failed, a movie does not verify, a file could not be saved);
// unusable input (bad options, a game or file that cannot be used).
enum : int { kExitOk = 0, kExitFailure = 1, kExitBadInput = 2 };

// Parses argv into opts. On a bad command line, prints the reason to stderr
// and returns false.
bool RunnerParseOptions(int argc, char** argv, RunnerOptions* opts);
void RunnerPrintHelp(FILE* out);
