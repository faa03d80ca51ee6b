// zorven-run: the headless runner. Loads one game (or the built-in demo),
// emulates frames and reports: pictures, screen text, memory, test verdicts,
// speed.
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include "core/boards/board.h"
#include "core/boards/fds.h"
#include "core/boards/nsf.h"
#include "core/boards/unif.h"
#include "core/boards/vs.h"
#include "core/cheats/cheat.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/exact/exact.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/state/movie.h"
#include "core/state/state.h"
#include "runner/debug_options.h"
#include "runner/device_options.h"
#include "runner/host_driver.h"
#include "runner/lua_options.h"
#include "runner/memory_view.h"
#include "runner/movie_options.h"
#include "runner/netplay.h"
#include "runner/options.h"
#include "runner/png_writer.h"
#include "runner/rewind_check.h"
#include "runner/sound_options.h"
#include "runner/verdict.h"

namespace {

struct RunResult {
  int frames_run = 0;
  Verdict verdict = Verdict::Running;
  bool jammed = false;
  bool output_failed = false;
  bool movie_failed = false;
  bool break_hit = false;
  double seconds = 0;
  uint64_t cpu_cycles = 0;
};

int FrameLimit(const RunnerOptions& opts) {
  if (opts.frames > 0) return opts.frames;
  // A script without --frames runs until it ends.
  if (!opts.lua_path.empty()) return INT_MAX;
  if (opts.blargg) return kDefaultBlarggFrames;
  if (opts.bench) return kDefaultBenchFrames;
  return kDefaultRunFrames;
}

bool MakeFolder(const std::string& dir) {
  std::string path = dir + "/";
  HostMakeDirectories(path.c_str());
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "zorven-run: cannot create the folder %s: %s\n", dir.c_str(), strerror(errno));
    return false;
  }
  return true;
}

bool WriteEveryPicture(const RunnerOptions& opts, int frame_number, const uint8_t* frame) {
  if (opts.png_every <= 0 || frame_number % opts.png_every != 0) return true;
  char name[32];
  snprintf(name, sizeof name, "/frame_%06d.png", frame_number);
  return RunnerWritePng((opts.png_dir + name).c_str(), frame);
}

// Emulates up to the frame limit; with --blargg, stops at the verdict.
void RunFrames(const RunnerOptions& opts, VerdictWatch* watch, RunResult* r) {
  const int limit = FrameLimit(opts);
  uint64_t cycles_before = cpu_timestamp_base;
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < limit; f++) {
    if (!RunnerMovieFrame(opts, f)) { r->movie_failed = true; break; }
    RunnerNetFrame(opts, f);
    uint8_t* frame = nullptr;
    int32_t* samples = nullptr;
    int32_t count = 0;
    EmuFrame(&frame, &samples, &count);
    r->frames_run = f + 1;
    if (!RunnerDebugFrameEnd()) { r->break_hit = true; break; }
    if (!RunnerLuaContinues(opts, r->frames_run)) break;
    if (!WriteEveryPicture(opts, f + 1, frame ? frame : XBuf)) { r->output_failed = true; break; }
    if (opts.blargg) {
      r->verdict = VerdictStep(watch);
      if (r->verdict != Verdict::Running) break;
    }
    if (cpu.jammed) { r->jammed = true; break; }
  }
  auto end = std::chrono::steady_clock::now();
  r->seconds = std::chrono::duration<double>(end - start).count();
  r->cpu_cycles = cpu_timestamp_base - cycles_before;
  if (r->jammed && !opts.blargg)
    fprintf(stderr, "zorven-run: the CPU jammed at $%04X in frame %d\n", cpu.pc, r->frames_run);
}

// The test's own text, then one "verdict:" line that scripts look for.
void PrintVerdict(const VerdictWatch& watch, const RunResult& r) {
  std::string text = watch.text;
  if (r.verdict == Verdict::Running)
    text = watch.protocol_seen ? RunnerPeekText(0x6004, 4096) : RunnerScreenText();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (!text.empty()) printf("%s\n", text.c_str());
  const char* source = watch.protocol_seen ? "$6000" : "screen";
  if (r.verdict == Verdict::Passed)
    printf("verdict: passed (%s, frame %d)\n", source, r.frames_run);
  else if (r.verdict == Verdict::Failed)
    printf("verdict: failed, code %d (%s, frame %d)\n", watch.result_code, source, r.frames_run);
  else if (r.jammed)
    printf("verdict: failed, the CPU jammed at $%04X (frame %d)\n", cpu.pc, r.frames_run);
  else if (watch.resets_ignored > 0)
    printf("verdict: time-out after %d frames (the reset button was pressed %d times; %d of the presses "
           "did nothing: the request still stood)\n",
           r.frames_run, watch.resets_pressed, watch.resets_ignored);
  else
    printf("verdict: time-out after %d frames\n", r.frames_run);
}

void PrintBench(const RunResult& r) {
  double fps = r.seconds > 0 ? r.frames_run / r.seconds : 0;
  double ns_per_cycle = r.cpu_cycles ? r.seconds * 1e9 / (double)r.cpu_cycles : 0;
  double mcps = r.seconds > 0 ? (double)r.cpu_cycles / r.seconds / 1e6 : 0;
  printf("frames: %d\nseconds: %.3f\nframes/s: %.1f\ncpu cycles: %llu\nns/cycle: %.3f\n"
         "million cycles/s: %.1f\n",
         r.frames_run, r.seconds, fps, (unsigned long long)r.cpu_cycles, ns_per_cycle, mcps);
}

int ExitStatus(const RunnerOptions& opts, const RunResult& r, int movie_status) {
  if (r.output_failed) return kExitBadInput;
  if (r.movie_failed || r.break_hit) return kExitFailure;
  if (opts.blargg) {
    if (r.verdict == Verdict::Passed) return kExitOk;
    if (r.verdict == Verdict::Failed || r.jammed) return kExitFailure;
    return kExitBadInput;   // time-out
  }
  if (movie_status != kExitOk) return movie_status;
  return r.jammed ? kExitFailure : kExitOk;
}

// A game the core loads and runs as the user's own program would, but that a
// script cannot rely on: the reason, or empty when the game is usable.
std::string UnusableGameReason(const RunnerOptions& opts, const GameInfo* game) {
  bool cartridge = game->type == GameType::Cartridge || game->type == GameType::VsSystem;
  if (cartridge && !BoardIsSupported(game->mapper_number))
    return "its mapper " + std::to_string(game->mapper_number) + " is not supported";
  if (UnifLoadedWithoutPrg()) return "the UNIF image holds no PRG data";
  size_t bar = opts.game.find('|');
  if (bar != std::string::npos && !game->archive_filename)
    return "\"" + opts.game.substr(0, bar) + "\" is no archive, so it has no member \"" +
           opts.game.substr(bar + 1) + "\"";
  return "";
}

// --song and --vs-dip, which only some games take.
bool ApplyGameOptions(const RunnerOptions& opts, const GameInfo* game) {
  if (opts.song > 0) {
    if (game->type != GameType::Nsf) {
      fprintf(stderr, "zorven-run: --song needs an NSF file; %s is none\n", opts.game.c_str());
      return false;
    }
    if (!NsfSelectSong(opts.song)) {
      fprintf(stderr, "zorven-run: %s has %d song(s); there is no song %d\n", opts.game.c_str(),
              nsf_player.header.song_count, opts.song);
      return false;
    }
  }
  if (opts.vs_dip >= 0) {
    if (!VsLoaded()) {
      fprintf(stderr, "zorven-run: --vs-dip needs a VS System game; %s is none\n", opts.game.c_str());
      return false;
    }
    VsSetDip(static_cast<uint8_t>(opts.vs_dip));
  }
  return true;
}

// Loads --load-state; the core's own message names what went wrong.
bool LoadStartState(const RunnerOptions& opts) {
  if (opts.load_state_path.empty()) return true;
  if (StateLoad(opts.load_state_path.c_str())) return true;
  fprintf(stderr, "zorven-run: cannot load the state %s: %s\n", opts.load_state_path.c_str(),
          video_state.message_text);
  return false;
}

bool SaveEndState(const RunnerOptions& opts) {
  if (opts.save_state_path.empty()) return true;
  if (StateSave(opts.save_state_path.c_str())) return true;
  fprintf(stderr, "zorven-run: cannot save the state to %s: %s\n", opts.save_state_path.c_str(),
          video_state.message_text);
  return false;
}

// --convert-legacy: a line per file, then the summary. Exit status 1 when a
// converted movie could not be written, else 2 when a file is no legacy
// movie that can be converted, else 0.
int ConvertLegacyMovies(const RunnerOptions& opts) {
  int converted = 0, failures = 0, status = kExitOk;
  for (const std::string& path : opts.convert_paths) {
    std::string out;
    int result = MovieConvertLegacy(path.c_str(), &out);
    if (result == 0) {
      converted++;
      printf("converted: %s -> %s\n", path.c_str(), out.c_str());
      continue;
    }
    failures++;
    printf("failed: %s: %s\n", path.c_str(), MovieConvertResultText(result));
    if (result == 5) status = kExitFailure;
    else if (status == kExitOk) status = kExitBadInput;
  }
  printf("Converted %d movie(s). There were %d failure(s).\n", converted, failures);
  return status;
}

// --cheat: each code becomes a cheat of this run, after the game's own.
void AddCommandLineCheats(const RunnerOptions& opts) {
  for (const std::string& text : opts.cheats) {
    CheatCode code;
    CheatParseCode(text.c_str(), &code, nullptr);
    CheatAdd(text.c_str(), code.addr, code.val, code.compare, code.type);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file size limit a write must fail (and be reported, the old file
  // kept) instead of the signal ending the run without a word.
  signal(SIGXFSZ, SIG_IGN);
  RunnerOptions opts;
  if (!RunnerParseOptions(argc, argv, &opts)) return kExitBadInput;
  if (opts.help) {
    RunnerPrintHelp(stdout);
    return kExitOk;
  }
  RunnerInstallHost(opts.bench || opts.blargg);
  if (opts.convert_legacy) return ConvertLegacyMovies(opts);
  if (!EmuInitialize()) return kExitFailure;
  if (!RunnerSoundConfigure(opts)) return kExitBadInput;
  if (opts.png_every > 0 && !MakeFolder(opts.png_dir)) return kExitBadInput;

  FdsSetBiosChoice(opts.fds_bios.c_str());
  // The console is chosen before the game's power-on.
  if (opts.accurate) ExactSelect(kAccuracyExact);
  GameInfo* game = opts.game.empty() ? EmuLoadDemoGame() : EmuLoadGame(opts.game.c_str());
  if (!game) {
    fprintf(stderr, "zorven-run: cannot load %s\n",
            opts.game.empty() ? "the built-in demo" : opts.game.c_str());
    EmuShutdown();
    return kExitBadInput;
  }
  std::string unusable = UnusableGameReason(opts, game);
  if (!unusable.empty()) {
    fprintf(stderr, "zorven-run: cannot run %s: %s\n", opts.game.c_str(), unusable.c_str());
    EmuCloseGame();
    EmuShutdown();
    return kExitBadInput;
  }
  // The loader guesses the video system from the file name; --pal overrides
  // the guess for games that leave the choice to the user.
  if (opts.pal) EmuSetVideoSystem(VideoPal);
  if (opts.dendy) EmuSetVideoSystem(VideoDendy);
  // Standard pads in both ports, as on a console out of the box, unless the
  // options or the game ask for other devices.
  RunnerSetupDevices(opts);
  if (opts.new_ppu) PpuSelectRenderer(true);
  if (!ApplyGameOptions(opts, game)) {
    EmuCloseGame();
    EmuShutdown();
    return kExitBadInput;
  }
  if (!LoadStartState(opts) || !RunnerMovieBegin(opts) || !RunnerSoundBegin(opts) ||
      !RunnerDebugBegin(opts) || !RunnerNetBegin(opts)) {
    EmuCloseGame();
    EmuShutdown();
    return kExitBadInput;
  }
  if (!RunnerLuaBegin(opts)) {
    RunnerMovieEnd(opts);
    EmuCloseGame();
    EmuShutdown();
    return kExitFailure;
  }

  AddCommandLineCheats(opts);
  RunResult result;
  VerdictWatch watch;
  RunnerRewindBegin(opts);
  RunFrames(opts, &watch, &result);
  if (!RunnerRewindCheck(opts, result.frames_run)) result.movie_failed = true;
  if (opts.blargg) PrintVerdict(watch, result);
  if (!RunnerSoundEnd(opts)) result.output_failed = true;
  bool net_played = RunnerNetEnd(opts, result.frames_run);
  // Saved before the movie stops, so that a state taken during a movie
  // carries it.
  bool state_saved = SaveEndState(opts);
  int lua_status = RunnerLuaEnd(opts);
  int movie_status = RunnerMovieEnd(opts);
  if (!RunnerDebugEnd(opts)) result.output_failed = true;

  if (!opts.png_path.empty() && !RunnerWritePng(opts.png_path.c_str(), XBuf)) result.output_failed = true;
  if (opts.screen_text) fputs(RunnerScreenText().c_str(), stdout);
  for (const RunnerOptions::MemoryRange& range : opts.ram)
    RunnerPrintMemory(stdout, range.address, range.length);
  if (opts.bench) PrintBench(result);

  int status = ExitStatus(opts, result, movie_status);
  if (!state_saved && status == kExitOk) status = kExitFailure;
  if (lua_status != kExitOk && status == kExitOk) status = lua_status;
  // Cheats of the command line are not the game's: the cheat file stays as it was.
  if (!opts.cheats.empty()) CheatFlushFile(true);
  if (!net_played && status == kExitOk) status = kExitFailure;
  // Closing writes the battery save (and whatever else the game keeps); a
  // file that could not be saved makes the run a failure.
  if (!EmuCloseGame()) {
    fprintf(stderr, "zorven-run: a file of the game could not be saved when it closed\n");
    if (status == kExitOk) status = kExitFailure;
  }
  EmuShutdown();
  return status;
}
