// libFuzzer target: disk images. The raw input goes through the image reader
// first; then it becomes the first side of a disk (after the disk
// information block's mark, which the target writes itself) that the
// built-in BIOS substitute boots for a few frames, with a state saved and
// loaded back, the disk ejected and the side switched, then the game closes.
//
// Input layout: byte 0 bit 0 selects the 16-byte header, bits 1-3 the side
// count - 1; the rest is side 0 after its first 15 bytes, cut or padded to
// a side, and repeated for the other sides.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/boards/fds.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/host.h"
#include "core/state/state.h"
#include "fuzz/fuzz_support.h"

namespace {

bool Setup() {
  if (!FuzzStartCore("zorven-fuzz-fds")) return false;
  battery_loading_disabled = true;   // every input starts from its own disk
  FdsSetBiosChoice("builtin");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  if (!ready || size < 1) return 0;
  uint8_t* sides[kFdsMaxSides];
  int count = 0;
  const char* reason = nullptr;
  if (FdsParseImage(data, size, sides, &count, &reason) == 0)
    for (int i = 0; i < count; i++) free(sides[i]);

  bool header = data[0] & 1;
  int side_count = ((data[0] >> 1) & 7) + 1;
  std::vector<uint8_t> side(kFdsSideSize, 0);
  side[0] = 0x01;
  memcpy(&side[1], "*NINTENDO-HVC*", 14);
  size_t body = size - 1 < size_t(kFdsSideSize - 15) ? size - 1 : size_t(kFdsSideSize - 15);
  memcpy(&side[15], data + 1, body);
  std::vector<uint8_t> image;
  if (header) {
    image.resize(16, 0);
    memcpy(image.data(), "FDS\x1A", 4);
    image[4] = static_cast<uint8_t>(side_count);
  }
  for (int s = 0; s < side_count; s++) image.insert(image.end(), side.begin(), side.end());
  if (!EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "fuzz.fds")) return 0;
  FuzzRunFrames(4);
  std::vector<uint8_t> state;
  if (StateSaveToMemory(&state, 0)) StateLoadFromMemory(state.data(), state.size(), 0);
  FdsInsertEject();
  FdsSelectSide();
  FdsInsertEject();
  FuzzRunFrames(2);
  EmuCloseGame();
  return 0;
}
