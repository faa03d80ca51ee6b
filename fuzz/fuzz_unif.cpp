// libFuzzer target: UNIF images, loaded from memory, powered and run for a
// frame, then closed.
//
// Input layout: byte 0 picks a board name from the UNIF table (a "MAPR"
// chunk naming it, with a prefix when bit 7 is set, goes first; values past
// the table's end add none); the rest is the chunk stream after the 32-byte
// header, which the target writes itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/boards/board.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/host.h"
#include "fuzz/fuzz_support.h"

namespace {

bool Setup() { return FuzzStartCore("zorven-fuzz-unif"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  static int boards = BoardUnifCount();
  if (!ready || size < 1) return 0;
  std::vector<uint8_t> image(32, 0);
  memcpy(image.data(), "UNIF", 4);
  int pick = data[0] & 0x7F;
  if (pick < boards) {
    const char* name = BoardUnifAt(pick).name;
    std::vector<uint8_t> body;
    if (data[0] & 0x80) body.insert(body.end(), {'N', 'E', 'S', '-'});
    body.insert(body.end(), name, name + strlen(name));
    body.push_back(0);
    image.insert(image.end(), {'M', 'A', 'P', 'R'});
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; i++) image.push_back(static_cast<uint8_t>(n >> (8 * i)));
    image.insert(image.end(), body.begin(), body.end());
  }
  image.insert(image.end(), data + 1, data + size);
  if (EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "fuzz.unf")) {
    FuzzRunFrames(1);
    EmuCloseGame();
  }
  return 0;
}
