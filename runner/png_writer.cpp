// PNG pictures of the frame buffer, through the core's PNG encoder.
#include "runner/png_writer.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "core/host.h"
#include "core/ppu/palette.h"
#include "core/ppu/video.h"

namespace {
constexpr int kLines = 240;
}

bool RunnerWritePng(const char* path, const uint8_t* pixels) {
  std::vector<uint8_t> work(PngWorkSize(kLines));
  std::string temp = std::string(path) + ".tmp";
  HostMakeDirectories(path);   // like every file the core writes
  FILE* f = fopen(temp.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "zorven-run: cannot write %s: %s\n", path, strerror(errno));
    return false;
  }
  bool ok = PngWriteIndexed(f, pixels, kLines, ColorPalette, work.data());
  ok = fflush(f) == 0 && !ferror(f) && ok;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(temp.c_str(), path) != 0) {
    fprintf(stderr, "zorven-run: cannot write %s: %s\n", path, errno ? strerror(errno) : "write failed");
    remove(temp.c_str());
    return false;
  }
  return true;
}
