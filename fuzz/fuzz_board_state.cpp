// States of the Konami VRC boards with damaged board fields: whatever the
// fields hold, the restore must leave every bank inside the cartridge, the
// counters in range and the VRC7's sound chip computing from sane values.
//
// Input: byte 0 picks the board (21, 22, 23, 24, 25, 26, 73, 75, 85, 151);
// then (offset, value) pairs of three bytes edit the state from its first
// board field on ("MPBY" and everything registered after it).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/emu.h"
#include "core/files/names.h"
#include "core/host.h"
#include "core/state/state.h"
#include "fuzz/fuzz_support.h"

namespace {

const int kMappers[] = {21, 22, 23, 24, 25, 26, 73, 75, 85, 151};
constexpr int kBoards = sizeof kMappers / sizeof kMappers[0];

struct Board {
  std::vector<uint8_t> image, state;
  size_t fields = 0;   // where the board's registers start in the state
};
Board boards[kBoards];

// 32 KiB PRG whose program writes a few registers and plays a VRC7 note,
// then loops; 16 KiB CHR ROM (none for the VRC3).
std::vector<uint8_t> Image(int mapper) {
  std::vector<uint8_t> image(16, 0);
  memcpy(image.data(), "NES\x1A", 4);
  image[4] = 2;
  image[5] = mapper == 73 ? 0 : 2;
  image[6] = static_cast<uint8_t>((mapper & 0x0F) << 4);
  image[7] = static_cast<uint8_t>(mapper & 0xF0);
  std::vector<uint8_t> prg(32768, 0xEA);
  const uint8_t program[] = {
      0xA9, 0x03, 0x8D, 0x00, 0x80,   // LDA #3, STA $8000
      0xA9, 0x30, 0x8D, 0x10, 0x90,   // select $30 (VRC7)
      0xA9, 0x41, 0x8D, 0x30, 0x90,   // instrument 4
      0xA9, 0x20, 0x8D, 0x10, 0x90,
      0xA9, 0x19, 0x8D, 0x30, 0x90,   // key on
      0xA9, 0x02, 0x8D, 0x02, 0xF0,   // VRC4 counter on ($F002)
      0x8D, 0x01, 0xF0, 0x8D, 0x00, 0xF0, 0x8D, 0x00, 0xC0,
      0x4C, 0x27, 0xE0};             // loop
  memcpy(&prg[0x6000], program, sizeof program);
  prg[0x7FFC] = 0x00;
  prg[0x7FFD] = 0xE0;
  image.insert(image.end(), prg.begin(), prg.end());
  if (mapper != 73)
    for (int i = 0; i < 16384; i++) image.push_back(static_cast<uint8_t>(i >> 10));
  return image;
}

void Setup() {
  if (!FuzzStartCore("zorven-fuzz-board-state")) abort();
  emu_settings.sound_rate = 44100;
  emu_settings.sound_quality = 1;
  for (int b = 0; b < kBoards; b++) {
    boards[b].image = Image(kMappers[b]);
    if (!EmuLoadGameFromMemory(boards[b].image.data(), static_cast<uint32_t>(boards[b].image.size()), "fuzz.nes"))
      abort();
    FuzzRunFrames(3);
    if (!StateSaveToMemory(&boards[b].state, 0)) abort();
    const std::vector<uint8_t>& s = boards[b].state;
    for (size_t i = 0; i + 4 <= s.size(); i++)
      if (memcmp(&s[i], "MPBY", 4) == 0) boards[b].fields = i;
    if (!boards[b].fields) abort();
  }
}

int loaded = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int b = data[0] % kBoards;
  Board& board = boards[b];
  if (loaded != b) {
    if (!EmuLoadGameFromMemory(board.image.data(), static_cast<uint32_t>(board.image.size()), "fuzz.nes"))
      abort();
    loaded = b;
  }
  std::vector<uint8_t> input = board.state;
  size_t span = input.size() - board.fields;
  for (size_t pos = 1; pos + 3 <= size; pos += 3) {
    size_t at = board.fields + (data[pos] | data[pos + 1] << 8) % span;
    input[at] = data[pos + 2];
  }
  if (StateLoadFromMemory(input.data(), input.size(), 0)) {
    FuzzRunFrames(2);
  }
  return 0;
}
