// libFuzzer target: NSF files, loaded from memory, played for a few frames
// with sound on (the header may name any expansion chip), a state saved and
// loaded back, a song chosen with the pad, then closed.
//
// Input layout: the file after its "NESM" $1A mark, which the target writes
// itself so that every input reaches the header checks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/boards/nsf.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/host.h"
#include "core/input/input.h"
#include "core/state/state.h"
#include "fuzz/fuzz_support.h"

namespace {

bool Setup() {
  if (!FuzzStartCore("zorven-fuzz-nsf")) return false;
  emu_settings.sound_rate = 44100;
  emu_settings.sound_quality = 1;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  if (!ready) return 0;
  std::vector<uint8_t> image = {'N', 'E', 'S', 'M', 0x1A};
  image.insert(image.end(), data, data + size);
  if (!EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "fuzz.nsf")) return 0;
  FuzzRunFrames(3);
  std::vector<uint8_t> state;
  if (StateSaveToMemory(&state, 0)) StateLoadFromMemory(state.data(), state.size(), 0);
  input_state.pads.pad_bits[0] = PadRight;
  FuzzRunFrames(2);
  input_state.pads.pad_bits[0] = 0;
  EmuCloseGame();
  return 0;
}
