#pragma once
// Disk images for the tests, built by their documented file structure: the
// disk information block, the file amount, then per file its header block
// and its data block.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct DiskFile {
  uint8_t id;
  const char* name;
  uint16_t address;
  uint8_t type;             // 0 CPU memory, 1 CHR, 2 name tables
  std::vector<uint8_t> data;
};

enum : int { kSideBytes = 65500 };

// The ten bytes a disk id compares (maker, name, version, side, disk, ...).
inline std::vector<uint8_t> TestDiskId() { return {0x5A, 'Z', 'R', 'V', ' ', 0x00, 0x00, 0x00, 0x00, 0x00}; }

inline std::vector<uint8_t> DiskSide(const std::vector<DiskFile>& files, uint8_t boot_id = 0,
                                     uint8_t declared_files = 0xFF) {
  std::vector<uint8_t> side;
  side.push_back(0x01);
  const char* magic = "*NINTENDO-HVC*";
  side.insert(side.end(), magic, magic + 14);
  std::vector<uint8_t> id = TestDiskId();
  side.insert(side.end(), id.begin(), id.end());
  side.push_back(boot_id);
  side.resize(56, 0);                       // the rest of the information block
  side.push_back(0x02);
  side.push_back(declared_files == 0xFF ? static_cast<uint8_t>(files.size()) : declared_files);
  int number = 0;
  for (const DiskFile& f : files) {
    side.push_back(0x03);
    side.push_back(static_cast<uint8_t>(number++));
    side.push_back(f.id);
    char name[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    memcpy(name, f.name, strnlen(f.name, 8));
    side.insert(side.end(), name, name + 8);
    side.push_back(static_cast<uint8_t>(f.address));
    side.push_back(static_cast<uint8_t>(f.address >> 8));
    side.push_back(static_cast<uint8_t>(f.data.size()));
    side.push_back(static_cast<uint8_t>(f.data.size() >> 8));
    side.push_back(f.type);
    side.push_back(0x04);
    side.insert(side.end(), f.data.begin(), f.data.end());
  }
  side.resize(kSideBytes, 0);
  return side;
}

// sides after a 16-byte "FDS" $1A header, or headerless.
inline std::vector<uint8_t> DiskImage(const std::vector<std::vector<uint8_t>>& sides, bool header) {
  std::vector<uint8_t> out;
  if (header) {
    out.resize(16, 0);
    memcpy(out.data(), "FDS\x1A", 4);
    out[4] = static_cast<uint8_t>(sides.size());
  }
  for (const auto& s : sides) out.insert(out.end(), s.begin(), s.end());
  return out;
}

// A tiny 6502 emitter with forward labels, enough for the test programs.
struct Asm {
  uint16_t origin;
  std::vector<uint8_t> code;
  explicit Asm(uint16_t at) : origin(at) {}
  uint16_t Here() const { return static_cast<uint16_t>(origin + code.size()); }
  Asm& B(std::initializer_list<int> bytes) {
    for (int b : bytes) code.push_back(static_cast<uint8_t>(b));
    return *this;
  }
  Asm& W(uint16_t w) { return B({w & 0xFF, w >> 8}); }
  Asm& LdaI(int v) { return B({0xA9, v}); }
  Asm& Lda(uint16_t a) { return B({0xAD}).W(a); }
  Asm& Sta(uint16_t a) { return B({0x8D}).W(a); }
  Asm& Sty(uint16_t a) { return B({0x8C}).W(a); }
  Asm& Inc(uint16_t a) { return B({0xEE}).W(a); }
  Asm& Jsr(uint16_t a) { return B({0x20}).W(a); }
  Asm& Jmp(uint16_t a) { return B({0x4C}).W(a); }
};
