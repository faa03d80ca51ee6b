// PNG files of the picture: 256 pixels wide, 8-bit palette indices, with all
// 256 ColorPalette entries in the palette chunk; a picture with per-pixel
// emphasis as 8-bit RGB.
#include <zlib.h>
#include <cstring>
#include "core/ppu/palette.h"
#include "core/ppu/video.h"

// Streams a complete PNG to an already open file: the signature, then the header, the palette for
// the indexed form, one data chunk and the end mark, each chunk framed by WriteChunk. The caller
// supplies the work buffer, sized by the matching size function for the same line count; raw lines
// fill its front and the zlib output goes behind them. PngWorkSizeFor and PngWritePicture both
// choose the form by XEmphasis, so it must not become set between the two calls. A failed write or
// compression returns false at once and leaves a partial file behind.
static const uint8_t png_signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// High byte first whatever the host's order, as PNG wants: 256 becomes 00 00 01 00.
static void PutBigEndian32(uint8_t* out, uint32_t value) {
  out[0] = uint8_t(value >> 24);
  out[1] = uint8_t(value >> 16);
  out[2] = uint8_t(value >> 8);
  out[3] = uint8_t(value);
}

// Length, type, data and the CRC-32 of type and data.
static bool WriteChunk(FILE* fp, const char* type, const uint8_t* data, uint32_t length) {
  uint8_t header[8], trailer[4];
  PutBigEndian32(header, length);
  memcpy(header + 4, type, 4);
  uLong crc = crc32(0, header + 4, 4);
  // zlib's crc32 returns 0 for a null buffer, so the empty IEND chunk must skip this call or lose
  // the CRC of its type.
  if (length) crc = crc32(crc, data, length);
  PutBigEndian32(trailer, uint32_t(crc));
  if (fwrite(header, 1, 8, fp) != 8) return false;
  if (length && fwrite(data, 1, length, fp) != length) return false;
  return fwrite(trailer, 1, 4, fp) == 4;
}

static size_t RawSize(int lines) { return size_t(lines) * 257; }

// The second part is zlib's worst case, so packing cannot run out of room; 240 lines give 61680
// raw bytes before it.
size_t PngWorkSize(int lines) {
  size_t raw = RawSize(lines);
  return raw + compressBound(uLong(raw));
}

bool PngWriteIndexed(FILE* fp, const uint8_t* picture, int lines, const PaletteEntry* palette,
                     uint8_t* work) {
  if (fwrite(png_signature, 1, sizeof png_signature, fp) != sizeof png_signature) return false;

  uint8_t ihdr[13];
  PutBigEndian32(ihdr, 256);
  PutBigEndian32(ihdr + 4, uint32_t(lines));
  ihdr[8] = 8;    // bit depth
  ihdr[9] = 3;    // palette indices
  ihdr[10] = 0;   // deflate
  ihdr[11] = 0;   // filter method
  ihdr[12] = 0;   // no interlace
  if (!WriteChunk(fp, "IHDR", ihdr, sizeof ihdr)) return false;

  uint8_t plte[768];
  for (int i = 0; i < 256; i++) {
    plte[3 * i] = palette[i].r;
    plte[3 * i + 1] = palette[i].g;
    plte[3 * i + 2] = palette[i].b;
  }
  if (!WriteChunk(fp, "PLTE", plte, sizeof plte)) return false;

  // Each line: filter type 0, then its 256 pixels.
  size_t raw = RawSize(lines);
  for (int y = 0; y < lines; y++) {
    work[257 * y] = 0;
    memcpy(work + 257 * y + 1, picture + 256 * y, 256);
  }
  uint8_t* packed = work + raw;
  // Holds the room behind the raw lines on entry and the packed length on return, which is the
  // length the chunk gets.
  uLongf packed_size = compressBound(uLong(raw));
  if (compress2(packed, &packed_size, work, uLong(raw), Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  if (!WriteChunk(fp, "IDAT", packed, uint32_t(packed_size))) return false;
  return WriteChunk(fp, "IEND", nullptr, 0);
}

static size_t RawSizeRgb(int lines) { return size_t(lines) * (1 + 256 * 3); }

size_t PngWorkSizeRgb(int lines) {
  size_t raw = RawSizeRgb(lines);
  return raw + compressBound(uLong(raw));
}

// Takes one emphasis byte per pixel and looks each colour up here, so no palette chunk is written
// and a line grows to 769 bytes.
bool PngWriteRgb(FILE* fp, const uint8_t* picture, const uint8_t* emphasis, int lines, uint8_t* work) {
  if (fwrite(png_signature, 1, sizeof png_signature, fp) != sizeof png_signature) return false;

  uint8_t ihdr[13];
  PutBigEndian32(ihdr, 256);
  PutBigEndian32(ihdr + 4, uint32_t(lines));
  ihdr[8] = 8;   // bit depth
  ihdr[9] = 2;   // RGB
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // filter method
  ihdr[12] = 0;  // no interlace
  if (!WriteChunk(fp, "IHDR", ihdr, sizeof ihdr)) return false;

  const size_t row = 1 + 256 * 3;
  size_t raw = RawSizeRgb(lines);
  for (int y = 0; y < lines; y++) {
    uint8_t* out = work + row * y;
    *out++ = 0;
    for (int x = 0; x < 256; x++) {
      const PaletteEntry c = VideoPixelColour(picture[256 * y + x], emphasis[256 * y + x]);
      *out++ = c.r;
      *out++ = c.g;
      *out++ = c.b;
    }
  }
  uint8_t* packed = work + raw;
  uLongf packed_size = compressBound(uLong(raw));
  if (compress2(packed, &packed_size, work, uLong(raw), Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  if (!WriteChunk(fp, "IDAT", packed, uint32_t(packed_size))) return false;
  return WriteChunk(fp, "IEND", nullptr, 0);
}

size_t PngWorkSizeFor(int lines) { return XEmphasis ? PngWorkSizeRgb(lines) : PngWorkSize(lines); }

bool PngWritePicture(FILE* fp, int first_line, int lines, uint8_t* work) {
  // Both pointers skip the same lines, so each pixel keeps its own emphasis.
  if (XEmphasis) return PngWriteRgb(fp, XBuf + 256 * first_line, XEmphasis + 256 * first_line, lines, work);
  return PngWriteIndexed(fp, XBuf + 256 * first_line, lines, ColorPalette, work);
}
