// A small PNG writer for frame pictures: one IHDR, one IDAT, one IEND.
#include "runner/png_writer.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>
#include "core/ppu/palette.h"

namespace {

constexpr int kWidth = 256, kHeight = 240;

void PutBe32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back((uint8_t)(v >> 24));
  out->push_back((uint8_t)(v >> 16));
  out->push_back((uint8_t)(v >> 8));
  out->push_back((uint8_t)v);
}

void PutChunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data, size_t size) {
  PutBe32(out, (uint32_t)size);
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  if (size) out->insert(out->end(), data, data + size);
  uLong crc = crc32(0L, out->data() + start, (uInt)(size + 4));
  PutBe32(out, (uint32_t)crc);
}

}  // namespace

bool RunnerWritePng(const char* path, const uint8_t* pixels) {
  // Raw scanlines: filter byte 0, then RGB triples.
  std::vector<uint8_t> raw;
  raw.reserve((size_t)kHeight * (1 + kWidth * 3));
  for (int y = 0; y < kHeight; y++) {
    raw.push_back(0);
    for (int x = 0; x < kWidth; x++) {
      const PaletteEntry& c = ColorPalette[pixels[y * kWidth + x]];
      raw.push_back(c.r);
      raw.push_back(c.g);
      raw.push_back(c.b);
    }
  }
  uLongf packed_size = compressBound((uLong)raw.size());
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), (uLong)raw.size(), 6) != Z_OK) {
    fprintf(stderr, "zorven-run: cannot compress the picture for %s\n", path);
    return false;
  }
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t header[13] = {0, 0, kWidth >> 8, kWidth & 0xFF, 0, 0, 0, kHeight, 8, 2, 0, 0, 0};
  PutChunk(&file, "IHDR", header, sizeof header);
  PutChunk(&file, "IDAT", packed.data(), packed_size);
  PutChunk(&file, "IEND", nullptr, 0);

  std::string temp = std::string(path) + ".tmp";
  FILE* f = fopen(temp.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "zorven-run: cannot write %s: %s\n", path, strerror(errno));
    return false;
  }
  bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
  ok = (fclose(f) == 0) && ok;
  if (!ok || rename(temp.c_str(), path) != 0) {
    fprintf(stderr, "zorven-run: cannot write %s: %s\n", path, strerror(errno));
    remove(temp.c_str());
    return false;
  }
  return true;
}
