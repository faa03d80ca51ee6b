#pragma once
// A small reader for the palette PNG files the snapshots write: checks the
// signature and every chunk's CRC, and inflates the image data.
#include <cstdint>
#include <string>
#include <vector>

struct PngImage {
  uint32_t width = 0, height = 0;
  uint8_t bit_depth = 0, color_type = 0;
  std::vector<uint8_t> palette;          // PLTE data, 3 bytes per entry
  std::vector<uint8_t> pixels;           // width x height indices, filters undone
  std::vector<std::string> chunk_types;  // in file order
};

// Returns false with a reason in error when the file is not a valid
// 8-bit palette PNG without interlacing.
bool PngRead(const std::string& path, PngImage* out, std::string* error);
