#pragma once
// Helpers of the file tests: a scratch directory, zip and gzip
// fixtures, and iNES images with a chosen CRC-32.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "tests/support/files.h"

using Bytes = std::vector<uint8_t>;

// A fresh directory under /tmp, removed with its contents when destroyed.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool FileExists(const std::string& path);
Bytes TextBytes(const std::string& text);
Bytes PatternBytes(size_t size, uint8_t seed);

// Writes a zip archive of (name, content) entries, deflated.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& entries);
void WriteGzip(const std::string& path, const Bytes& data);

// An iNES image: header bytes 4-7 as given, PRG and CHR filled with a pattern.
Bytes InesImage(uint8_t prg_banks, uint8_t chr_banks, uint8_t flags6, uint8_t flags7);
// Overwrites the last four bytes of the game data (CHR when there is any,
// else PRG) so that the CRC-32 of PRG + CHR becomes `crc`.
void ForceInesCrc(Bytes* image, uint32_t crc);
