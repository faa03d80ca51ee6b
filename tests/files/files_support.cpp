// Helpers of the file tests.
#include "tests/files/files_support.h"
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

// Builds the fixtures that the file tests load: a temporary directory, repeatable byte patterns,
// zip and gzip files, and iNES images. InesImage takes its PRG and CHR from PatternBytes, so equal
// arguments give equal images, and ForceInesCrc then patches such an image in place.
ScratchDir::ScratchDir() {
  char name[] = "/tmp/zorven-files-XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
  path_ = name;
}

ScratchDir::~ScratchDir() {
  // The error_code overload reports a failed removal here instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes PatternBytes(size_t size, uint8_t seed) {
  Bytes out(size);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; i++) {
    x = x * 1103515245u + 12345u;
    // The low bits of this kind of generator repeat quickly, so the byte comes from bits 16 to 23.
    out[i] = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

void WriteZip(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw std::runtime_error("zipOpen");
  for (const auto& [name, data] : entries) {
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION, 0);
    if (!data.empty()) zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

void WriteGzip(const std::string& path, const Bytes& data) {
  gzFile gz = gzopen(path.c_str(), "wb");
  if (!gz) throw std::runtime_error("gzopen");
  gzwrite(gz, data.data(), static_cast<unsigned>(data.size()));
  gzclose(gz);
}

Bytes InesImage(uint8_t prg_banks, uint8_t chr_banks, uint8_t flags6, uint8_t flags7) {
  Bytes image = {'N', 'E', 'S', 0x1A, prg_banks, chr_banks, flags6, flags7, 0, 0, 0, 0, 0, 0, 0, 0};
  // Bit 2 of flags6 announces a 512-byte trainer before PRG. With one bank of each and the bit
  // set, the image is 16 + 512 + 16384 + 8192 = 25104 bytes.
  size_t trainer = (flags6 & 4) ? 512 : 0;
  Bytes body = PatternBytes(trainer + prg_banks * 16384u + chr_banks * 8192u, prg_banks ^ chr_banks);
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

// CRC-32 is linear: four chosen bytes at the end reach any value. Walking back
// from the wanted register through the table's unique top bytes gives the
// table indices; going forward from the prefix's register gives the bytes.
void ForceInesCrc(Bytes* image, uint32_t crc) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  // The checksum leaves out the header and the trainer.
  size_t start = 16 + (((*image)[6] & 4) ? 512 : 0);
  size_t end = image->size();
  uint8_t* data = image->data() + start;
  size_t size = end - start;
  uint32_t prefix = static_cast<uint32_t>(::crc32(0, data, static_cast<uInt>(size - 4)));
  uint32_t reg = prefix ^ 0xFFFFFFFFu;
  uint32_t want = crc ^ 0xFFFFFFFFu;
  uint8_t index[4];
  for (int j = 3; j >= 0; j--) {
    for (uint32_t i = 0; i < 256; i++)
      if ((table[i] >> 24) == (want >> 24)) {
        index[j] = static_cast<uint8_t>(i);
        break;
      }
    // The table entry's top byte is settled, so XOR and shift expose the next one. The unknown low
    // byte enters as zero and never reaches the top within four rounds.
    want = (want ^ table[index[j]]) << 8;
  }
  for (int j = 0; j < 4; j++) {
    data[size - 4 + j] = static_cast<uint8_t>((reg ^ index[j]) & 0xFF);
    reg = (reg >> 8) ^ table[index[j]];
  }
}
