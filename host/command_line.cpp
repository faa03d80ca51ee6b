/*
 * Turns the arguments into a CommandLineOptions record, lays it over the settings for this run and
 * takes it out again before they are saved. Integer options are optionals, so "not given" differs
 * from 0. Parsing is driven by two tables of member pointers. The later steps go in order:
 * CommandLineApply on the settings read from the file, then CommandLineRestoreForSave with copies
 * from before and after that step.
 */
#include "host/command_line.h"
#include <cstdlib>
#include <cstring>
#include "host/settings.h"

namespace {

// Pairs an option's spelling with the member it fills, so a plain new option needs only a member
// and a table row.
struct IntOption {
  const char* name;
  std::optional<int> CommandLineOptions::*field;
};

const IntOption kIntOptions[] = {
    {"-pal", &CommandLineOptions::pal},
    {"-dendy", &CommandLineOptions::dendy},
    {"-noicon", &CommandLineOptions::noicon},
    {"-gg", &CommandLineOptions::gg},
    {"-no8lim", &CommandLineOptions::no8lim},
    {"-clipsides", &CommandLineOptions::clipsides},
    {"-nothrottle", &CommandLineOptions::nothrottle},
    {"-readonly", &CommandLineOptions::readonly},
    {"-stopframe", &CommandLineOptions::stopframe},
    {"-framedisplay", &CommandLineOptions::framedisplay},
    {"-inputdisplay", &CommandLineOptions::inputdisplay},
    {"-allowUDLR", &CommandLineOptions::allow_udlr},
    {"-stopmovie", &CommandLineOptions::stopmovie},
    {"-bginput", &CommandLineOptions::bginput},
    {"-turbo", &CommandLineOptions::turbo},
    {"-pause", &CommandLineOptions::pause},
    {"-accurate", &CommandLineOptions::accurate},
};

struct TextOption {
  const char* name;
  std::string CommandLineOptions::*field;
};

const TextOption kTextOptions[] = {
    {"-playmovie", &CommandLineOptions::playmovie},
    {"-loadstate", &CommandLineOptions::loadstate},
    {"-lua", &CommandLineOptions::lua},
    {"-cfg", &CommandLineOptions::cfg},
};

// Decimal conversion; anything that is not a number reads as 0.
int Decimal(const char* text) { return int(strtol(text, nullptr, 10)); }

void SetBit(uint32_t* word, uint32_t bit, int value) {
  if (value) *word |= bit;
  else *word &= ~bit;
}

}  // namespace

// Both kinds of option take the next argument as their value. A known option at the very end has
// none and leaves its member unset.
CommandLineOptions CommandLineParse(int argc, const char* const* argv) {
  CommandLineOptions o;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    bool has_value = i + 1 < argc;
    bool known = false;
    for (const IntOption& opt : kIntOptions) {
      if (strcmp(arg, opt.name) != 0) continue;
      known = true;
      if (has_value) o.*opt.field = Decimal(argv[++i]);
    }
    for (const TextOption& opt : kTextOptions) {
      if (strcmp(arg, opt.name) != 0) continue;
      known = true;
      if (has_value) o.*opt.field = argv[++i];
    }
    if (known) continue;
    // Only the unknown option itself is skipped. In "-foo 1 a.nes" the 1 is first taken as the
    // game, then a.nes replaces it, as the last such argument wins.
    if (arg[0] == '-' && arg[1] != '\0' && has_value) {
      o.warnings += std::string("Unknown option ") + arg + " ignored.\n";
      continue;
    }
    o.game = arg;   // the game is the last argument
  }
  return o;
}

void CommandLineApply(const CommandLineOptions& o, HostSettings* s) {
  if (o.pal) s->pal = *o.pal != 0;
  // Handled after -pal, so "-pal 1 -dendy 1" ends at 2. "-dendy 0" only takes back a stored 2 and
  // leaves 0 or 1 alone.
  if (o.dendy && *o.dendy) s->pal = 2;  // the Dendy's timing
  else if (o.dendy && s->pal == 2) s->pal = 0;
  // The option is the reverse of the setting: "-noicon 1" stores 0.
  if (o.noicon) s->status_icon = *o.noicon == 0;
  if (o.gg) s->genie = *o.gg != 0;
  if (o.no8lim) SetBit(&s->eoptions, EoNoSpriteLimit, *o.no8lim);
  if (o.clipsides) SetBit(&s->eoptions, EoClipSides, *o.clipsides);
  if (o.nothrottle) SetBit(&s->eoptions, EoNoThrottle, *o.nothrottle);
  if (o.framedisplay) s->frame_display = *o.framedisplay;
  if (o.inputdisplay) s->input_display = *o.inputdisplay;
  if (o.allow_udlr) s->allow_udlr = *o.allow_udlr;
  if (o.stopmovie) s->pause_after_playback = *o.stopmovie;
  if (o.bginput) s->background_input = *o.bginput;
  if (o.accurate) s->accuracy = *o.accurate;
}

std::string CommandLineConfigPath(const CommandLineOptions& o, const std::string& base) {
  return base + "/" + (o.cfg.empty() ? std::string("zorven.cfg") : o.cfg);
}

namespace {

// Puts the file's value back only if the setting still equals what the option made it. With file 0
// and option 1, a 1 is saved as 0, while a 2 chosen during the run is kept.
template <typename T>
void Restore(bool given, const T& from_file, const T& applied, T* value) {
  if (given && *value == applied) *value = from_file;
}

// The same rule for one bit, so the other flags in the word keep their present state.
void RestoreBit(bool given, uint32_t bit, uint32_t from_file, uint32_t applied, uint32_t* value) {
  if (given && (*value & bit) == (applied & bit)) *value = (*value & ~bit) | (from_file & bit);
}

}  // namespace

void CommandLineRestoreForSave(const CommandLineOptions& o, const HostSettings& f, const HostSettings& a,
                               HostSettings* s) {
  // Both options write the one pal setting, so either counts as given.
  Restore(o.pal.has_value() || o.dendy.has_value(), f.pal, a.pal, &s->pal);
  Restore(o.noicon.has_value(), f.status_icon, a.status_icon, &s->status_icon);
  Restore(o.gg.has_value(), f.genie, a.genie, &s->genie);
  RestoreBit(o.no8lim.has_value(), EoNoSpriteLimit, f.eoptions, a.eoptions, &s->eoptions);
  RestoreBit(o.clipsides.has_value(), EoClipSides, f.eoptions, a.eoptions, &s->eoptions);
  RestoreBit(o.nothrottle.has_value(), EoNoThrottle, f.eoptions, a.eoptions, &s->eoptions);
  Restore(o.framedisplay.has_value(), f.frame_display, a.frame_display, &s->frame_display);
  Restore(o.inputdisplay.has_value(), f.input_display, a.input_display, &s->input_display);
  Restore(o.allow_udlr.has_value(), f.allow_udlr, a.allow_udlr, &s->allow_udlr);
  Restore(o.stopmovie.has_value(), f.pause_after_playback, a.pause_after_playback, &s->pause_after_playback);
  Restore(o.bginput.has_value(), f.background_input, a.background_input, &s->background_input);
  Restore(o.accurate.has_value(), f.accuracy, a.accuracy, &s->accuracy);
}
