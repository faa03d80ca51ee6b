// States of every board with damaged board fields: whatever the fields
// hold, the restore must leave every bank inside the cartridge, the counters
// and indexes in range (the undefined-behaviour sanitizer checks the shifts
// and indexes) and the VRC7's sound chip computing from sane values.
//
// Input: bytes 0-1 (little-endian) name the iNES board number (so that kept
// inputs keep their board when boards are added); a number without a board
// picks one of the boards by its remainder. Then (offset, value) pairs of
// three bytes edit the state from its first board field on (the extra
// section: the board's registers and everything registered after them).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "core/boards/board.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/host.h"
#include "core/state/state.h"
#include "fuzz/fuzz_support.h"

namespace {

// The Konami VRC boards first (their sound chip and counters have the
// most state), then every other board.
const int kVrcMappers[] = {21, 22, 23, 24, 25, 26, 73, 75, 85, 151};

struct Board {
  int mapper = -1;
  bool tried = false, usable = false;
  std::vector<uint8_t> image, state;
  size_t fields = 0;  // where the board's own fields start in the state
};
std::vector<Board> boards;

// 32 KiB PRG whose program writes a few registers and plays a VRC7 note,
// again and again; 16 KiB CHR ROM (none for the VRC3).
std::vector<uint8_t> Image(int mapper) {
  std::vector<uint8_t> image(16, 0);
  memcpy(image.data(), "NES\x1A", 4);
  image[4] = 2;
  image[5] = mapper == 73 ? 0 : 2;
  image[6] = static_cast<uint8_t>((mapper & 0x0F) << 4);
  image[7] = static_cast<uint8_t>(mapper & 0xF0);
  std::vector<uint8_t> prg(32768, 0xEA);
  const uint8_t program[] = {0xA9, 0x03, 0x8D, 0x00, 0x80,                                // LDA #3, STA $8000
                             0xA9, 0x30, 0x8D, 0x10, 0x90,                                // select $30 (VRC7)
                             0xA9, 0x41, 0x8D, 0x30, 0x90,                                // instrument 4
                             0xA9, 0x20, 0x8D, 0x10, 0x90, 0xA9, 0x19, 0x8D, 0x30, 0x90,  // key on
                             0xA9, 0x02, 0x8D, 0x02, 0xF0,  // VRC4 counter on ($F002)
                             0x8D, 0x01, 0xF0, 0x8D, 0x00, 0xF0, 0x8D, 0x00, 0xC0, 0x4C,
                             0x00, 0xE0};  // and again
  // In every 8 KiB bank, with vectors to it at each bank's end: whatever
  // the writes map at $E000 (or anywhere), the program goes on there.
  for (size_t bank = 0; bank < prg.size(); bank += 8192) {
    memcpy(&prg[bank], program, sizeof program);
    for (size_t v = 0x1FFA; v < 0x2000; v += 2) {
      prg[bank + v] = 0x00;
      prg[bank + v + 1] = 0xE0;
    }
  }
  image.insert(image.end(), prg.begin(), prg.end());
  if (mapper != 73)
    for (int i = 0; i < 16384; i++) image.push_back(static_cast<uint8_t>(i >> 10));
  return image;
}

void Setup() {
  if (!FuzzStartCore("zorven-fuzz-board-state")) abort();
  emu_settings.sound_rate = 44100;
  emu_settings.sound_quality = 1;
  std::vector<int> mappers(kVrcMappers, kVrcMappers + sizeof kVrcMappers / sizeof kVrcMappers[0]);
  auto add = [&mappers](int number) {
    for (int m : mappers)
      if (m == number) return;
    mappers.push_back(number);
  };
  for (int i = 0; i < BoardInesCount(); i++) add(BoardInesAt(i).number);
  for (int i = 0; i < BoardOldStyleCount(); i++) add(BoardOldStyleAt(i).number);
  boards.resize(mappers.size());
  for (size_t b = 0; b < mappers.size(); b++) boards[b].mapper = mappers[b];
}

// Loads the board's game and runs it for a few frames; the first time it
// takes the state that the inputs damage. False when the board takes no such
// image or has no fields of its own.
bool Prepare(Board& board) {
  if (board.tried && !board.usable) return false;
  if (board.image.empty()) board.image = Image(board.mapper);
  if (!EmuLoadGameFromMemory(board.image.data(), static_cast<uint32_t>(board.image.size()), "fuzz.nes")) {
    board.tried = true;
    return false;
  }
  if (!board.tried) {
    board.tried = true;
    FuzzRunFrames(3);
    if (!StateSaveToMemory(&board.state, 0)) abort();
    // The extra section (type 16) holds the board's own fields.
    const std::vector<uint8_t>& s = board.state;
    size_t at = 16;
    while (at + 5 <= s.size()) {
      uint32_t length = s[at + 1] | s[at + 2] << 8 | s[at + 3] << 16 | static_cast<uint32_t>(s[at + 4]) << 24;
      if (s[at] == 16 && length > 0) board.fields = at + 5;
      at += 5 + length;
    }
    board.usable = board.fields != 0;
    return board.usable;
  }
  // A few frames, as before the state was taken: the program's writes have
  // started what they start (the VRC7's sound chip renders only then).
  FuzzRunFrames(3);
  return true;
}

int loaded = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int number = data[0] | data[1] << 8;
  int b = -1;
  for (size_t i = 0; i < boards.size() && b < 0; i++)
    if (boards[i].mapper == number) b = static_cast<int>(i);
  if (b < 0) b = number % static_cast<int>(boards.size());
  Board& board = boards[static_cast<size_t>(b)];
  if (loaded != b) {
    loaded = -1;
    if (!Prepare(board)) return 0;
    loaded = b;
  }
  std::vector<uint8_t> input = board.state;
  size_t span = input.size() - board.fields;
  for (size_t pos = 2; pos + 3 <= size; pos += 3) {
    size_t at = board.fields + (data[pos] | data[pos + 1] << 8) % span;
    input[at] = data[pos + 2];
  }
  if (StateLoadFromMemory(input.data(), input.size(), 0)) {
    FuzzRunFrames(2);
  }
  return 0;
}
