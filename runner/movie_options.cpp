// Movies and Lua scripts in the runner. Not wired to the core yet: every
// option is refused with a clear message so that batch jobs fail loudly
// instead of running without the movie they asked for.
#include "runner/movie_options.h"
#include <cstdio>

bool RunnerMovieWanted(const RunnerOptions& opts) {
  return !opts.record_path.empty() || !opts.play_path.empty() || !opts.lua_path.empty() ||
         !opts.input_path.empty() || opts.verify;
}

bool RunnerMovieBegin(const RunnerOptions& opts) {
  if (!opts.record_path.empty() || !opts.play_path.empty()) {
    fprintf(stderr, "zorven-run: movie recording and playback are not available yet\n");
    return false;
  }
  if (!opts.lua_path.empty()) {
    fprintf(stderr, "zorven-run: Lua scripts are not available yet\n");
    return false;
  }
  return true;
}

bool RunnerMovieFrame(const RunnerOptions&, int) { return true; }

int RunnerMovieEnd(const RunnerOptions&) { return kExitOk; }
