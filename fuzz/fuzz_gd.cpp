// libFuzzer target: gd image strings as scripts hand them to gui.gdoverlay.
//
// Input layout: bytes 0-3 are the placement (x then y, signed 16-bit
// big-endian), the rest is the image string; it is checked and, when
// accepted, blitted into an overlay.
#include <cstdint>
#include <cstring>
#include "core/lua/lua.h"
#include "core/ppu/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint8_t overlay[65536];
  static bool ready = [] {
    PaletteInitialize();
    return true;
  }();
  (void)ready;
  if (size < 4) return 0;
  int16_t x = static_cast<int16_t>((data[0] << 8) | data[1]);
  int16_t y = static_cast<int16_t>((data[2] << 8) | data[3]);
  const uint8_t* image = data + 4;
  size_t length = size - 4;
  if (LuaGdCheck(image, length)) return 0;
  LuaGdBlit(image, x, y, overlay);
  return 0;
}
