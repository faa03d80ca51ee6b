#pragma once
// NSF files for the tests: a header and the data that follows it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct NsfLayout {
  uint16_t load = 0x8000, init = 0x8000, play = 0x8003;
  int songs = 1, start = 1;
  uint8_t video = 0;            // byte 122
  uint8_t chips = 0;            // byte 123
  uint8_t banks[8] = {};
  const char* name = "Test Song";
  std::vector<uint8_t> data;
};

inline std::vector<uint8_t> NsfImage(const NsfLayout& s) {
  std::vector<uint8_t> out(128 + s.data.size(), 0);
  memcpy(out.data(), "NESM\x1A", 5);
  out[5] = 1;
  out[6] = static_cast<uint8_t>(s.songs);
  out[7] = static_cast<uint8_t>(s.start);
  auto word = [&](int at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  word(8, s.load);
  word(10, s.init);
  word(12, s.play);
  strncpy(reinterpret_cast<char*>(&out[14]), s.name, 31);
  strncpy(reinterpret_cast<char*>(&out[46]), "Zorven", 31);
  strncpy(reinterpret_cast<char*>(&out[78]), "2026 tests", 31);
  word(110, 16639);
  memcpy(&out[112], s.banks, 8);
  word(120, 19997);
  out[122] = s.video;
  out[123] = s.chips;
  if (!s.data.empty()) memcpy(&out[128], s.data.data(), s.data.size());
  return out;
}

// init ($8000): stores the song (A) at $0200, the PAL flag (X) at $0201 and
// counts itself in $0202; play ($800A) counts itself in $0203/$0204.
inline std::vector<uint8_t> CountingProgram() {
  return {0x8D, 0x00, 0x02,  // STA $0200
          0x8E, 0x01, 0x02,  // STX $0201
          0xEE, 0x02, 0x02,  // INC $0202
          0x60,              // RTS
          0xEE, 0x03, 0x02,  // $800A: INC $0203
          0xD0, 0x03,        // BNE +3
          0xEE, 0x04, 0x02,  // INC $0204
          0x60};             // RTS
}
