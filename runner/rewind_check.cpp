// The runner's rewind options (see rewind_check.h).
#include "runner/rewind_check.h"
#include <cstdio>
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ppu/video.h"
#include "runner/movie_options.h"
#include "tools/rewind.h"
#include "tools/tas_editor.h"

namespace {

// Prepares rewinding and the TAS editor before a run and tests afterwards that rewound frames
// replay identically. RunnerRewindBegin must run before the frames, so that the ring can hold
// them. RunnerRewindCheck hashes the picture, RAM and CPU registers, steps back, emulates forward
// and compares hashes.
uint64_t MachineHash() {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  };
  mix(XBackBuf, 256 * 240);
  mix(RAM, 2048);
  uint8_t regs[7] = {uint8_t(cpu.pc), uint8_t(cpu.pc >> 8), cpu.a, cpu.x, cpu.y, cpu.s, cpu.p};
  mix(regs, sizeof regs);
  return h;
}

}  // namespace

void RunnerRewindBegin(const RunnerOptions& opts) {
  // Engaging powers the console on and pauses it; the run goes on unpaused.
  if (opts.tas_editor && TasEngage()) EmuSetPauseState(0);
  if (!opts.rewind && opts.rewind_test <= 0) return;
  // A long test needs a larger ring: 3600 frames ask for 3601 entries. The memory limit is kept.
  if (opts.rewind_test >= 3600) RewindConfigure(opts.rewind_test + 1, rewind_ring.memory_limit);
  RewindEnable(true);
}

bool RunnerRewindCheck(const RunnerOptions& opts, int frames_run) {
  if (opts.tas_editor && tas_editor.engaged)
    printf("tas editor: %u frames in the saved zone, %.2f MiB of snapshots\n", tas_editor.saved_zone_end,
           double(tas_editor.snapshot_bytes) / (1 << 20));
  int n = opts.rewind_test;
  if (n <= 0) return true;
  uint64_t reached = MachineHash();
  // Also keeps the first replayed frame number below from going negative.
  if (n > frames_run || RewindAvailable() < static_cast<uint32_t>(n)) {
    printf("rewind test: only %u frames can be rewound, %d asked\n", RewindAvailable(), n);
    return false;
  }
  for (int i = 0; i < n; i++) {
    if (!RewindStepBack()) {
      printf("rewind test: step %d back failed\n", i + 1);
      return false;
    }
  }
  RewindFinish();
  // Replays the original frame numbers, so that a movie or script gets the same ones again: after
  // 600 frames, a test of 100 runs 500 to 599.
  for (int f = frames_run - n; f < frames_run; f++) {
    RunnerMovieFrame(opts, f);
    EmuFrame(nullptr, nullptr, nullptr);
  }
  bool same = MachineHash() == reached;
  printf("rewind test: %d frames back and forward again: %s (ring %.1f MiB for %u frames, %.1f MiB of it "
         "deltas)\n",
         n, same ? "identical" : "DIFFERENT", double(rewind_ring.bytes) / (1 << 20), rewind_ring.count,
         double(rewind_ring.delta_bytes) / (1 << 20));
  return same;
}
