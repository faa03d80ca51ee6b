/*
 * Decodes the narrow kind of PNG the picture tests compare against: 8-bit palette images, not
 * interlaced, with filter type 0 on every row. PngRead walks the chunks up to IEND, checking each
 * CRC and gathering the IDAT data, then inflates it in one go and strips the filter bytes to leave
 * one palette index per pixel. Any departure ends the read through Fail with a reason; the output
 * may then be partly filled.
 */
#include "tests/video/png_reader.h"
#include <zlib.h>
#include <cstdio>
#include <cstring>
#include "tests/support/files.h"

static uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

static bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

bool PngRead(const std::string& path, PngImage* out, std::string* error) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> file = TestReadFile(path);
  if (file.size() < 8 || memcmp(file.data(), signature, 8) != 0) return Fail(error, "bad signature");
  std::vector<uint8_t> idat;
  size_t pos = 8;
  bool ended = false;
  while (!ended) {
    // A chunk takes 12 bytes besides its data: length, type and CRC, four each.
    if (pos + 12 > file.size()) return Fail(error, "truncated chunk");
    uint32_t length = BigEndian32(&file[pos]);
    if (pos + 12 + length > file.size()) return Fail(error, "truncated chunk data");
    std::string type(reinterpret_cast<const char*>(&file[pos + 4]), 4);
    const uint8_t* data = &file[pos + 8];
    // The CRC covers the type and the data but not the length field, hence 4 + length from the
    // type onward.
    uint32_t crc = uint32_t(crc32(0, &file[pos + 4], 4 + length));
    if (crc != BigEndian32(data + length)) return Fail(error, "bad CRC in " + type);
    out->chunk_types.push_back(type);
    if (type == "IHDR") {
      if (length != 13) return Fail(error, "bad IHDR");
      out->width = BigEndian32(data);
      out->height = BigEndian32(data + 4);
      out->bit_depth = data[8];
      out->color_type = data[9];
      if (data[10] || data[11] || data[12]) return Fail(error, "unexpected method or interlace");
    } else if (type == "PLTE") {
      out->palette.assign(data, data + length);
    } else if (type == "IDAT") {
      idat.insert(idat.end(), data, data + length);
    } else if (type == "IEND") {
      ended = true;
    }
    pos += 12 + length;
  }
  if (pos != file.size()) return Fail(error, "data after IEND");
  if (out->bit_depth != 8 || out->color_type != 3) return Fail(error, "not 8-bit palette");
  // Each inflated row starts with a filter byte: a 256 x 240 picture needs 257 x 240 = 61680
  // bytes.
  size_t stride = size_t(out->width) + 1;
  std::vector<uint8_t> raw(stride * out->height);
  uLongf raw_size = uLongf(raw.size());
  // Inflating to fewer bytes than expected still returns Z_OK, so the size is compared as well.
  if (uncompress(raw.data(), &raw_size, idat.data(), uLong(idat.size())) != Z_OK || raw_size != raw.size())
    return Fail(error, "image data does not inflate to the picture size");
  out->pixels.resize(size_t(out->width) * out->height);
  for (uint32_t y = 0; y < out->height; y++) {
    if (raw[stride * y] != 0) return Fail(error, "unexpected filter type");
    memcpy(&out->pixels[size_t(y) * out->width], &raw[stride * y + 1], out->width);
  }
  return true;
}
