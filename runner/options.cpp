// The command line of zorven-run, as one table of options.
#include "runner/options.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include "core/cheats/cheat.h"
#include "core/emu.h"
#include "runner/device_options.h"

namespace {

// Turns the words of argv into a RunnerOptions. RunnerParseOptions walks the words once, looks
// each option up by name in kOptions and passes its argument to the row's handler, which checks
// and stores it or returns false to refuse it. Other words name the game, or files to convert once
// --convert-legacy has been seen. Combinations of options are checked only after the walk, so they
// do not depend on the order given. The first mistake ends the parse with a message on stderr.
// RunnerPrintHelp prints the same table, so a new row is accepted and documented together.
typedef bool (*OptionHandler)(RunnerOptions* opts, const char* arg);

// Ties the spelling of an option to its help text and handler. FindOption compares name as a
// whole, so it includes the leading dashes.
struct OptionRow {
  const char* name;
  const char* argument;   // null: the option takes no argument
  const char* help;
  // Gets "" rather than null when the option takes no argument. A false return makes the parser
  // print a message that includes argument, so the handler of a row without one has to return
  // true.
  OptionHandler handle;
};

// Parses a whole decimal (or 0x/$-prefixed hex) number into [lo, hi].
bool ParseNumber(const char* text, long lo, long hi, long* out) {
  // A missing or empty word is not read as 0.
  if (!text || !*text) return false;
  int base = 10;
  // The prefix selects the base and is skipped. Without one the base stays 10, so "010" is ten and
  // not octal eight.
  if (text[0] == '$') { base = 16; text++; }
  else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) { base = 16; text += 2; }
  // Refuses a bare prefix such as "$", and a sign, which strtol would accept: "$-1" ends here.
  if (!*text || *text == '-' || *text == '+') return false;
  // strtol reports overflow through errno and never clears it, so a value left by an earlier call
  // would refuse a good number.
  errno = 0;
  char* end = nullptr;
  long v = strtol(text, &end, base);
  // *end is nonzero when text is left over, as in "60fps". On failure *out stays unwritten, so
  // callers may read it only after a true return.
  if (errno || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Accepts 0 to hi and leaves *out alone on failure, as ParseNumber does.
bool ParseAddress(const char* text, long hi, long* out) {
  // Addresses are hexadecimal, with or without a prefix.
  if (!text || !*text) return false;
  if (text[0] == '$' || (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')))
    return ParseNumber(text, 0, hi, out);
  // The added "$" makes ParseNumber read bare digits as hex: "300" becomes "$300", which is 768. A
  // sign is still refused, because that check comes after the prefix is skipped.
  std::string prefixed = std::string("$") + text;
  return ParseNumber(prefixed.c_str(), 0, hi, out);
}

// The lower bound of 1 keeps -1 in frames free to mean that no count was given.
bool SetFrames(RunnerOptions* o, const char* a) {
  long v;
  if (!ParseNumber(a, 1, 100000000, &v)) return false;
  o->frames = (int)v;
  return true;
}
// An empty path is refused because an empty string in RunnerOptions means the output was not asked
// for. The other file options follow the same rule.
bool SetPng(RunnerOptions* o, const char* a) { o->png_path = a; return *a != 0; }
// Stores only K. A handler sees one word, so RunnerParseOptions itself takes the folder after this
// returns true.
bool SetPngEvery(RunnerOptions* o, const char* a) {
  long v;
  if (!ParseNumber(a, 1, 100000000, &v)) return false;
  o->png_every = (int)v;
  return true;
}
bool SetWav(RunnerOptions* o, const char* a) { o->wav_path = a; return *a != 0; }
// The rates the sound output offers; 0 turns sound off.
const long kSoundRates[] = {0, 11025, 22050, 44100, 48000, 96000};

// The range check is only a first filter; the value must also be in kSoundRates. 32000 lies within
// 0 to 96000 but matches no entry and is refused.
bool SetSoundRate(RunnerOptions* o, const char* a) {
  long v;
  if (!ParseNumber(a, 0, 96000, &v)) return false;
  for (long rate : kSoundRates) {
    if (v == rate) {
      o->sound_rate = (int)v;
      return true;
    }
  }
  return false;
}
bool SetSoundQuality(RunnerOptions* o, const char* a) {
  long v;
  if (!ParseNumber(a, 0, 2, &v)) return false;
  o->sound_quality = (int)v;
  return true;
}
// Starts at 1 because 0 in song stands for the file's starting song. The game is not loaded yet,
// so the file's own song count cannot be checked here.
bool SetSong(RunnerOptions* o, const char* a) {
  long v;
  if (!ParseNumber(a, 1, 255, &v)) return false;
  o->song = (int)v;
  return true;
}
bool SetFdsBios(RunnerOptions* o, const char* a) { o->fds_bios = a; return *a != 0; }
// 0 is a valid setting here, distinct from the -1 that keeps the game's default.
bool SetVsDip(RunnerOptions* o, const char* a) {
  long v;
  if (!ParseNumber(a, 0, 0xFF, &v)) return false;
  o->vs_dip = (int)v;
  return true;
}
bool SetScreenText(RunnerOptions* o, const char*) { o->screen_text = true; return true; }
bool SetPal(RunnerOptions* o, const char*) { o->pal = true; return true; }
bool SetDendy(RunnerOptions* o, const char*) {
  o->dendy = true;
  return true;
}
// Adds one range per use. "6000:10" gives address 0x6000 and length 10, since only the part before
// the colon is hex by default.
bool SetRam(RunnerOptions* o, const char* a) {
  std::string text(a);
  size_t colon = text.find(':');
  long address, length = 1;
  // Without a colon, find returns npos and substr yields the whole text, so "300" is one byte at
  // 0x300.
  if (!ParseAddress(text.substr(0, colon).c_str(), 0xFFFF, &address)) return false;
  if (colon != std::string::npos && !ParseNumber(text.substr(colon + 1).c_str(), 1, 0x10000, &length))
    return false;
  // The range must end within the 64 KiB address space: "FFFF:1" reaches exactly 0x10000 and
  // passes, "FFFF:2" does not.
  if (address + length > 0x10000) return false;
  o->ram.push_back({(uint32_t)address, (uint32_t)length});
  return true;
}
bool SetBlargg(RunnerOptions* o, const char*) { o->blargg = true; return true; }
bool SetBench(RunnerOptions* o, const char*) { o->bench = true; return true; }
bool SetRewind(RunnerOptions* o, const char*) { o->rewind = true; return true; }
// At least 1, because 0 in rewind_test means that no test was asked for.
bool SetRewindTest(RunnerOptions* o, const char* a) {
  long n;
  if (!ParseNumber(a, 1, 1000000, &n)) return false;
  o->rewind_test = static_cast<int>(n);
  return true;
}
bool SetTasEditor(RunnerOptions* o, const char*) {
  o->tas_editor = true;
  return true;
}
bool SetHelp(RunnerOptions* o, const char*) { o->help = true; return true; }
bool SetRecord(RunnerOptions* o, const char* a) { o->record_path = a; return *a != 0; }
bool SetInput(RunnerOptions* o, const char* a) { o->input_path = a; return *a != 0; }
bool SetPlay(RunnerOptions* o, const char* a) { o->play_path = a; return *a != 0; }
bool SetVerify(RunnerOptions* o, const char*) { o->verify = true; return true; }
bool SetLua(RunnerOptions* o, const char* a) { o->lua_path = a; return *a != 0; }
// Records that the option was given as well as its value: "end" equals the default, so the value
// alone could not show that --lua-pause was used without --lua.
bool SetLuaPause(RunnerOptions* o, const char* a) {
  o->lua_pause_given = true;
  o->lua_pause_continue = strcmp(a, "continue") == 0;
  return o->lua_pause_continue || strcmp(a, "end") == 0;
}
bool SetLoadState(RunnerOptions* o, const char* a) { o->load_state_path = a; return *a != 0; }
bool SetSaveState(RunnerOptions* o, const char* a) { o->save_state_path = a; return *a != 0; }
// The first file; the words after it are files too (see RunnerParseOptions).
bool SetConvertLegacy(RunnerOptions* o, const char* a) {
  o->convert_legacy = true;
  o->convert_paths.push_back(a);
  return *a != 0;
}
// Both parts are required here, so the default port in RunnerOptions does not stand in for a
// missing one.
bool SetNetplay(RunnerOptions* o, const char* a) {
  std::string text(a);
  // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:4046"
  // splits into "[::1]" and 4046.
  size_t colon = text.rfind(':');
  long port;
  if (colon == std::string::npos || colon == 0 || !ParseNumber(text.substr(colon + 1).c_str(), 1, 65535, &port))
    return false;
  // The brackets only set an IPv6 address apart from the port, so "[::1]" is stored as "::1".
  o->netplay_host = text.substr(0, colon);
  if (o->netplay_host.size() > 2 && o->netplay_host.front() == '[' && o->netplay_host.back() == ']')
    o->netplay_host = o->netplay_host.substr(1, o->netplay_host.size() - 2);
  o->netplay_port = (int)port;
  return true;
}
// Unlike a path, an empty name is accepted: "--nick=" stores the same empty string as the default.
bool SetNick(RunnerOptions* o, const char* a) { o->net_nick = a; return true; }
bool SetLocalPlayers(RunnerOptions* o, const char* a) {
  long v;
  if (!ParseNumber(a, 1, 4, &v)) return false;
  o->net_local_players = (int)v;
  return true;
}
bool SetNetKey(RunnerOptions* o, const char* a) { o->net_game_key = a; return true; }
// Milliseconds, from a tenth of a second to one hour.
bool SetNetTimeout(RunnerOptions* o, const char* a) {
  long v;
  if (!ParseNumber(a, 100, 3600000, &v)) return false;
  o->net_timeout_ms = (int)v;
  return true;
}
bool SetChat(RunnerOptions* o, const char* a) { o->net_chat = a; return *a != 0; }
bool SetNewPpu(RunnerOptions* o, const char*) { o->new_ppu = true; return true; }
bool SetAccurate(RunnerOptions* o, const char*) {
  o->accurate = true;
  return true;
}
// Ports are numbered from 1 on the command line and from 0 in port_devices.
bool SetPort1(RunnerOptions* o, const char* a) { return RunnerParsePortDevice(a, &o->port_devices[0]); }
bool SetPort2(RunnerOptions* o, const char* a) { return RunnerParsePortDevice(a, &o->port_devices[1]); }
bool SetExpansion(RunnerOptions* o, const char* a) { return RunnerParseExpansionDevice(a, &o->expansion_device); }
bool SetTrace(RunnerOptions* o, const char* a) { o->trace_path = a; return *a != 0; }
bool SetTraceLines(RunnerOptions* o, const char* a) {
  long v;
  if (!ParseNumber(a, 1, 10000000, &v)) return false;
  o->trace_lines = (int)v;
  return true;
}
bool SetCdl(RunnerOptions* o, const char* a) { o->cdl_path = a; return *a != 0; }
bool SetDumpPpu(RunnerOptions* o, const char* a) { o->dump_ppu_dir = a; return *a != 0; }
// The last line is 239 because a picture has 240 lines counted from 0.
bool SetViewerLine(RunnerOptions* o, const char* a) {
  long v;
  if (!ParseNumber(a, 0, 239, &v)) return false;
  o->viewer_line = int(v);
  return true;
}
// Only an empty text is refused here; the breakpoint's syntax is not checked at this point.
bool SetBreak(RunnerOptions* o, const char* a) {
  if (!*a) return false;
  o->breaks.push_back(a);
  return true;
}

// Parses the code only to report a mistake before the run starts. The parsed result is dropped and
// the text is kept.
bool SetCheat(RunnerOptions* o, const char* a) {
  CheatCode code;
  std::string error;
  if (!CheatParseCode(a, &code, &error)) {
    fprintf(stderr, "zorven-run: bad cheat code \"%s\": %s\n", a, error.c_str());
    return false;
  }
  o->cheats.push_back(a);
  return true;
}

// clang-format off
const OptionRow kOptions[] = {
  {"--frames", "N", "emulate N frames, then stop (default 60; with --blargg the time limit, default 7200)", SetFrames},
  {"--png", "FILE", "write the last frame as a PNG picture", SetPng},
  {"--png-every", "K DIR", "write every K-th frame into DIR (frame_NNNNNN.png)", SetPngEvery},
  {"--wav", "FILE", "write the sound of the run as a WAV file", SetWav},
  {"--sound-rate", "R", "sound rate: 11025, 22050, 44100, 48000 or 96000 Hz (default 44100 with --wav; 0 off)", SetSoundRate},
  {"--sound-quality", "Q", "sound quality 0 low, 1 high, 2 highest (1 and 2 need 44100 Hz or more)", SetSoundQuality},
  {"--song", "N", "NSF files: play song N (1 to the file's song count) instead of its starting song", SetSong},
  {"--fds-bios", "FILE", "Disk System BIOS image (default: disksys.rom in the base directory); \"builtin\" boots with the built-in substitute", SetFdsBios},
  {"--vs-dip", "N", "VS System games: set the eight DIP switches to N (decimal, or hex with $ or 0x)", SetVsDip},
  {"--pal", nullptr, "emulate a PAL console (unless the image says which it needs)", SetPal},
  {"--dendy", nullptr, "emulate a Dendy (PAL-clocked famiclone: 312 lines, NTSC-like CPU timing)", SetDendy},
  {"--screen-text", nullptr, "print the name table at $2000 as text (tile N = character N)", SetScreenText},
  {"--ram", "ADDR[:LEN]", "print CPU memory after the run (ADDR in hex, LEN in decimal or $hex; may be repeated)", SetRam},
  {"--blargg", nullptr, "run a test cartridge until its verdict: exit 0 passed, 1 failed, 2 time-out", SetBlargg},
  {"--bench", nullptr, "print frames per second and nanoseconds per emulated CPU cycle", SetBench},
  {"--rewind", nullptr, "keep the rewind ring of per-frame states during the run (its cost shows in --bench)", SetRewind},
  {"--rewind-test", "N", "after the run, rewind N frames and emulate them again; exit 1 unless the machine is the same", SetRewindTest},
  {"--tas-editor", nullptr, "run with the TAS editor engaged from power-on, keeping its saved zone (its cost shows in --bench)", SetTasEditor},
  {"--record", "FILE", "record a movie from the input script given with --input", SetRecord},
  {"--input", "SCRIPT", "per-frame input script for --record or --netplay", SetInput},
  {"--play", "FILE", "play a movie back", SetPlay},
  {"--verify", nullptr, "with --play: report the first frame that differs from the movie", SetVerify},
  {"--new-ppu", nullptr, "use the cycle-stepped renderer", SetNewPpu},
  {"--accurate", nullptr, "run the cycle-exact console (every bus cycle, the PPU in lockstep)", SetAccurate},
  {"--port1", "DEVICE", "device in controller port 1 (names below)", SetPort1},
  {"--port2", "DEVICE", "device in controller port 2", SetPort2},
  {"--expansion", "DEVICE", "device in the Famicom expansion port", SetExpansion},
  {"--lua", "SCRIPT", "run a Lua script beside the emulation (without --frames until it ends)", SetLua},
  {"--lua-pause", "MODE", "what a script's ZORV.pause() does: end (default) ends the run there, continue lets the script run on", SetLuaPause},
  {"--load-state", "FILE", "load a save state before the first frame", SetLoadState},
  {"--save-state", "FILE", "save a state after the last frame", SetSaveState},
  {"--convert-legacy", "FILE...", "convert legacy .zvm movies to .zm2 beside them (runs no game)", SetConvertLegacy},
  {"--trace", "FILE", "write a trace line for every instruction (address, bytes, disassembly, A X Y, flags)", SetTrace},
  {"--trace-lines", "N", "keep only the last N trace lines, written at the end (to --trace FILE, else stdout)", SetTraceLines},
  {"--cdl", "FILE", "log code and data bytes of the PRG; FILE is merged in first when it exists, written at the end", SetCdl},
  {"--break", "BREAKPOINT", "stop at the first hit, print the registers, exit 1; BREAKPOINT: [r|w|x:]ADDR[-END][,CONDITION] or a CONDITION (may be repeated)", SetBreak},
  {"--cheat", "CODE", "apply a cheat for this run: AAAA:VV[:CC] (hex), a Game Genie or a Pro Action Replay code (may be repeated)", SetCheat},
  {"--netplay", "HOST:PORT", "play through a relay server (the password from ZORVEN_NETPLAY_PASSWORD)", SetNetplay},
  {"--nick", "NAME", "nickname for --netplay", SetNick},
  {"--local-players", "N", "pads this client plays over the network, 1-4 (default 1)", SetLocalPlayers},
  {"--net-key", "TEXT", "game key for --netplay (only players with the same key meet)", SetNetKey},
  {"--net-timeout", "MS", "give up on a server silent this long (default 10000)", SetNetTimeout},
  {"--chat", "TEXT", "with --netplay: send this chat line on the first frame", SetChat},
  {"--dump-ppu", "DIR", "write the PPU and name-table viewers' pictures (pattern0/1.png, palette.png, sprites.png, nametable0-3.png) into DIR after the run", SetDumpPpu},
  {"--viewer-line", "N", "the scan line (0-239, default 0) the --dump-ppu pictures are taken at", SetViewerLine},
  {"--help", nullptr, "show this text", SetHelp},
};
// clang-format on

const OptionRow* FindOption(const char* name) {
  // Exact match only: "--png" does not find "--png-every", and abbreviations are unknown options.
  for (const OptionRow& row : kOptions)
    if (strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

}  // namespace

// Writes to the stream it is given and does not exit, leaving the exit status to the caller.
void RunnerPrintHelp(FILE* out) {
  fprintf(out,
          "Usage: zorven-run [options] [GAME]\n"
          "Runs a game image headless (GAME: a path, or archive|member; none: the built-in demo).\n\n"
          "Options:\n");
  for (const OptionRow& row : kOptions) {
    // Name and argument are joined first so that the pair is padded to 24 columns as one; a longer
    // pair pushes its help text to the right.
    std::string left = row.name;
    if (row.argument) left += std::string(" ") + row.argument;
    fprintf(out, "  %-24s %s\n", left.c_str(), row.help);
  }
  RunnerPrintDeviceNames(out);
  fprintf(out,
          "\nExit status:\n"
          "  0  success\n"
          "  1  a requested action failed: a test cartridge failed or its CPU jammed, a movie\n"
          "     does not verify, a recording, save state, battery save or converted movie\n"
          "     could not be saved, a Lua script failed or asked for frames after ZORV.pause()\n"
          "  2  unusable input: bad options; a game that cannot be loaded or run (unsupported\n"
          "     mapper, UNIF image without PRG, a member asked of a file that is no archive);\n"
          "     a state, movie, verify file or legacy movie that cannot be used; an unwritable\n"
          "     output file; a test cartridge without a verdict in time\n");
}

// Expects opts to hold its defaults, since only what is given gets written. After a false return
// it may be partly filled. A repeated option overwrites its earlier value, except for those kept
// in lists, such as --ram, --break and --cheat.
bool RunnerParseOptions(int argc, char** argv, RunnerOptions* opts) {
  bool options_ended = false;
  for (int i = 1; i < argc; i++) {
    const char* word = argv[i];
    // The first "--" makes the rest plain words, so a game whose name begins with a dash can be
    // given after it.
    if (!options_ended && strcmp(word, "--") == 0) { options_ended = true; continue; }
    // A lone "-" counts as a plain word, not as an option.
    if (options_ended || word[0] != '-' || word[1] == 0) {
      // Only words after --convert-legacy arrive here as files; one given earlier has gone into
      // game and is moved after the loop.
      if (opts->convert_legacy) {
        opts->convert_paths.push_back(word);
        continue;
      }
      if (!opts->game.empty()) {
        fprintf(stderr, "zorven-run: only one game can be given (\"%s\" and \"%s\")\n",
                opts->game.c_str(), word);
        return false;
      }
      opts->game = word;
      continue;
    }
    // "--name=value" is accepted as well as "--name value".
    std::string name(word);
    const char* inline_value = nullptr;
    size_t eq = name.find('=');
    if (eq != std::string::npos) {
      // Splits at the first "=", so "--chat=a=b" sends "a=b". The pointer stays into argv, which
      // outlives the handler's call.
      inline_value = word + eq + 1;
      name.resize(eq);
    }
    if (name == "-h") name = "--help";
    const OptionRow* row = FindOption(name.c_str());
    if (!row) {
      fprintf(stderr, "zorven-run: unknown option \"%s\" (see --help)\n", word);
      return false;
    }
    const char* arg = "";
    // An inline value wins, even an empty one. Otherwise the next word is taken whatever it looks
    // like, so a value may begin with a dash.
    if (row->argument) {
      if (inline_value) arg = inline_value;
      else if (i + 1 < argc) arg = argv[++i];
      else {
        fprintf(stderr, "zorven-run: %s needs %s\n", row->name, row->argument);
        return false;
      }
    } else if (inline_value) {
      fprintf(stderr, "zorven-run: %s takes no value\n", row->name);
      return false;
    }
    if (!row->handle(opts, arg)) {
      fprintf(stderr, "zorven-run: bad value \"%s\" for %s %s\n", arg, row->name, row->argument);
      return false;
    }
    // --png-every takes a second word: the folder.
    if (row->handle == SetPngEvery) {
      // Holds for both spellings: "--png-every=5 out" and "--png-every 5 out" each leave the
      // folder as the next word.
      if (i + 1 >= argc || argv[i + 1][0] == 0) {
        fprintf(stderr, "zorven-run: --png-every needs K DIR\n");
        return false;
      }
      opts->png_dir = argv[++i];
    }
  }
  // Help skips the combination checks below, but a bad option anywhere on the line has already
  // failed.
  if (opts->help) return true;
  if (opts->convert_legacy) {
    // A file named before the option is one more movie to convert.
    if (!opts->game.empty()) opts->convert_paths.insert(opts->convert_paths.begin(), opts->game);
    // The name now heads convert_paths; clearing it keeps it from being taken for a game to run as
    // well.
    opts->game.clear();
    return true;
  }
  // A pipe would block the run and a device would never end: the files
  // read whole before the run must be regular files.
  const std::pair<const char*, const std::string*> read_whole[] = {
      {"--load-state", &opts->load_state_path}, {"--input", &opts->input_path}, {"--lua", &opts->lua_path}};
  // An empty path means the option was not given and is skipped.
  for (const auto& [option, path] : read_whole) {
    if (!path->empty() && EmuIsIrregularFile(path->c_str())) {
      fprintf(stderr, "zorven-run: %s %s: it is not a regular file\n", option, path->c_str());
      return false;
    }
  }
  if (!opts->load_state_path.empty() && !opts->play_path.empty()) {
    fprintf(stderr, "zorven-run: --load-state and --play cannot be used together (a movie starts on its own)\n");
    return false;
  }
  // The script needs a consumer: a recording or a network game.
  if (!opts->input_path.empty() && opts->record_path.empty() && opts->netplay_host.empty()) {
    fprintf(stderr, "zorven-run: --input goes with --record or --netplay\n");
    return false;
  }
  if (opts->lua_pause_given && opts->lua_path.empty()) {
    fprintf(stderr, "zorven-run: --lua-pause goes with --lua\n");
    return false;
  }
  if (opts->verify && opts->play_path.empty()) {
    fprintf(stderr, "zorven-run: --verify goes with --play\n");
    return false;
  }
  if (!opts->record_path.empty() && !opts->play_path.empty()) {
    fprintf(stderr, "zorven-run: --record and --play cannot be used together\n");
    return false;
  }
  if (opts->blargg && opts->bench) {
    fprintf(stderr, "zorven-run: --blargg and --bench cannot be used together\n");
    return false;
  }
  return true;
}
