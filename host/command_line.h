#pragma once
// The command line: options that set configuration variables for this run,
// the movie and state to open, and the game (the last argument).
#include <optional>
#include <string>

struct HostSettings;

struct CommandLineOptions {
  std::optional<int> pal, dendy, noicon, gg, no8lim, clipsides, nothrottle, readonly, stopframe, framedisplay,
      inputdisplay, allow_udlr, stopmovie, bginput, turbo, pause, accurate;
  std::string playmovie, loadstate, lua, cfg, game;
  std::string warnings;   // options that were not understood
};

CommandLineOptions CommandLineParse(int argc, const char* const* argv);
// Applies the variables the options name over settings (after the file was
// read, so that the command line wins for this run).
void CommandLineApply(const CommandLineOptions& options, HostSettings* settings);
// The options hold for this run only: a variable an option set and that
// still has that value is saved with the value the file gave it.
void CommandLineRestoreForSave(const CommandLineOptions& options, const HostSettings& from_file,
                               const HostSettings& applied, HostSettings* to_save);
// Base directory + "/" + ("-cfg" name or "zorven.cfg").
std::string CommandLineConfigPath(const CommandLineOptions& options, const std::string& base_directory);
