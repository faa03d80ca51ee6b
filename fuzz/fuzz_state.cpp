// Save-state reader: damaged states must be refused without touching the
// machine (BACKUP restores whatever a partly read state changed), and
// nothing may read or write outside its buffers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>
#include "core/emu.h"
#include "core/exact/exact.h"
#include "core/host.h"
#include "core/state/movie.h"
#include "core/state/state.h"

namespace {

void Quiet(const char*) {}
std::vector<uint8_t> stored, packed, baseline;
uint8_t ram_before[2048];

void Setup() {
  static HostDriver driver{};
  driver.print_error = Quiet;
  driver.message = Quiet;
  HostSetDriver(&driver);
  if (!EmuInitialize()) abort();
#ifdef ZORVEN_FUZZ_EXACT
  if (!ExactSelect(kAccuracyExact)) abort();
#endif
  if (!EmuLoadDemoGame()) abort();
  for (int i = 0; i < 30; i++) EmuFrame(nullptr, nullptr, nullptr);
  // Seeds carry every section, the movie ones included.
  // (a recording is written beside its file, so it needs a writable folder)
  static char movie[64];
  snprintf(movie, sizeof movie, "/tmp/zorven-fuzz-state-%d.zm2", static_cast<int>(getpid()));
  if (!MovieRecordStart(movie, false, "fuzz")) abort();
  for (int i = 0; i < 20; i++) EmuFrame(nullptr, nullptr, nullptr);
  if (!StateSaveToMemory(&stored, 0)) abort();
  MovieStop();
  remove(movie);
  if (!StateSaveToMemory(&packed, 6) || !StateSaveToMemory(&baseline, 0)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Setup();
  return 0;
}

// Input: a selector byte, then either a whole state (selector bit 0 clear) or
// edits of a valid state: a cut length and (offset, value) pairs; bits 2 and
// 3 add the check trailer after or before the edits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> input;
  if (data[0] & 1) {
    input = (data[0] & 2) ? packed : stored;
    // Bit 3: a file with its check trailer, damaged after the check was made.
    if (data[0] & 8) StateAppendCheck(&input);
    size_t pos = 1;
    if (pos + 2 <= size) {
      size_t cut = (data[pos] | data[pos + 1] << 8) * 3u;
      if (cut && cut < input.size()) input.resize(input.size() - cut);
      pos += 2;
    }
    for (; pos + 3 <= size && !input.empty(); pos += 3) {
      size_t at = (data[pos] | data[pos + 1] << 8 | (data[0] & 0xF0) << 12) % input.size();
      input[at] = data[pos + 2];
    }
    // Bit 2: a damaged state given a matching check, so the body reader is
    // reached through checked files too.
    if (data[0] & 4) StateAppendCheck(&input);
  } else {
    input.assign(data + 1, data + size);
  }
  memcpy(ram_before, RAM, 2048);
  if (StateLoadFromMemory(input.data(), input.size(), STATE_BACKUP)) {
    EmuFrame(nullptr, nullptr, nullptr);   // whatever loaded must run
    if (!StateLoadFromMemory(baseline.data(), baseline.size(), 0)) abort();
  } else if (memcmp(ram_before, RAM, 2048) != 0) {
    abort();   // a refused state changed the machine
  }
  return 0;
}
