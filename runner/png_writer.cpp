// PNG pictures of the frame buffer, through the core's PNG encoder.
#include "runner/png_writer.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "core/emu.h"
#include "core/ppu/palette.h"
#include "core/ppu/video.h"

namespace {
// Writes a frame through EmuReplaceFile, which calls WritePicture with a Picture holding the pixel
// planes and the encoder's work space.
constexpr int kLines = 240;

struct Picture {
  const uint8_t* pixels;
  const uint8_t* emphasis;  // the frame buffer's emphasis plane, when it has one
  uint8_t* work;
};

bool WritePicture(FILE* fp, void* context) {
  const Picture* picture = static_cast<const Picture*>(context);
  if (picture->emphasis) return PngWriteRgb(fp, picture->pixels, picture->emphasis, kLines, picture->work);
  return PngWriteIndexed(fp, picture->pixels, kLines, ColorPalette, picture->work);
}

}  // namespace

bool RunnerWritePng(const char* path, const uint8_t* pixels) {
  // The emphasis plane belongs to XBuf, so a picture from another buffer is written without it.
  // This choice also sets the work size, which must suit the encoder WritePicture picks.
  const uint8_t* emphasis = pixels == XBuf ? XEmphasis : nullptr;
  std::vector<uint8_t> work(emphasis ? PngWorkSizeRgb(kLines) : PngWorkSize(kLines));
  Picture picture{pixels, emphasis, work.data()};
  // Cleared so that a stale error is not printed as the reason.
  errno = 0;
  if (!EmuReplaceFile(path, WritePicture, &picture)) {
    fprintf(stderr, "zorven-run: cannot write %s: %s\n", path, errno ? strerror(errno) : "write failed");
    return false;
  }
  return true;
}
