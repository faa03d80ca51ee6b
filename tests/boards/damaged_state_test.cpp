// States of the MMC5, Sunsoft and Namco boards whose board fields hold
// hostile values (as a damaged or crafted file may): they load, every page
// stays inside memory and frames run with sound on.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/boards/board.h"
#include "core/boards/mmc5_ppu.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ines.h"
#include "core/sound/apu.h"
#include "core/state/state.h"
#include "tests/boards/cart_image.h"
#include "tests/support/fixture.h"

namespace {

// Saves the state of a freshly loaded board, overwrites chosen fields in the raw bytes and
// restores it. Each table row names a board and the chunk tags to damage. For each fill byte the
// test loads a new image, lets Damage patch the saved buffer, checks the PRG and CHR page pointers
// after the restore, then runs three frames.
struct DamageCase {
  const char* name;
  int mapper;
  std::vector<const char*> tags;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

const DamageCase kCases[] = {
    {"mmc5", 5, {"PRGB", "CHRA", "CHRB", "WRMP", "WRME", "ABMD", "IRQS", "IRQE", "CHRM", "NTAM", "NTFL", "ATFL",
                 "SDW0", "SDW1", "SDEV", "SDEN", "SDRU", "SDRW", "SDRC", "SPLM", "SPLS", "SPLP", "PRGM", "CHRD",
                 "SDLN", "CHRU", "CHUA", "CHUB"}},
    {"namco163", 19, {"IRAM", "PRG", "CHR", "NTA"}},
    {"namco210", 210, {"PRG", "CHR"}},
    {"sunsoft3", 67, {"MPBY", "MIRR", "IRQC", "IRQA", "PBL", "CBL0", "CBL7"}},
    {"sunsoft4", 68, {"MPBY", "MIRR", "PBL", "CBL3"}},
    {"fme7", 69, {"MPBY", "MIRR", "IRQC", "IQL1", "IRQA", "PBL", "CBL0", "CBL5"}},
    {"sunsoft89", 89, {"MPBY", "MIRR", "PBL", "CBL1"}},
};

// Overwrites the data of every chunk with `tag` in an uncompressed state.
int Damage(std::vector<uint8_t>& state, const char* tag, uint8_t fill) {
  // Zero padding lets a short tag match all four bytes: "PRG" is sought as P, R, G, 0. A tag
  // longer than four characters would overrun this buffer.
  uint8_t want[4] = {0, 0, 0, 0};
  memcpy(want, tag, strlen(tag));
  int hits = 0;
  for (size_t i = 16; i + 8 <= state.size(); i++) {
    if (memcmp(&state[i], want, 4) != 0) continue;
    uint32_t n = state[i + 4] | (state[i + 5] << 8) | (state[i + 6] << 16) | (uint32_t(state[i + 7]) << 24);
    // The scan goes byte by byte, so a chance match is dropped when its little-endian length is
    // zero, above 64 KiB or past the end.
    if (n == 0 || n > 65536 || i + 8 + n > state.size()) continue;
    memset(&state[i + 8], fill, n);
    hits++;
    // With the loop's own increment this moves 8 + n bytes, past tag, length and data, so the
    // filled bytes are not searched.
    i += 7 + n;
  }
  return hits;
}

bool Inside(const uint8_t* p, uint32_t len, const uint8_t* start, uint32_t size) {
  return start && p >= start && p + len <= start + size;
}

bool ChrPageInside(const uint8_t* p) {
  if (Inside(p, 1024, blank_memory, sizeof blank_memory) || Inside(p, 1024, nt_ram, sizeof nt_ram) ||
      Inside(p, 1024, GameMemBlock, 131072))
    return true;
  for (int c = 0; c < kChipSlots; c++)
    if (Inside(p, 1024, chip_slots.chr[c], chip_slots.chr_size[c])) return true;
  return false;
}

// Restores run with sound on (the chips' restored fields reach the
// renderers); each test turns it back off.
class SoundOnCartTest : public CartImageTest {
 public:
  // The settings are global, so the sound rate goes back to 0 before the next test.
  void TearDown() override {
    emu_settings.sound_rate = 0;
    ApuSetSoundVariables();
    CartImageTest::TearDown();
  }
};

class DamagedBoardState : public SoundOnCartTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedBoardState, HostileFieldValuesStayInsideMemory) {
  const DamageCase& c = GetParam();
  emu_settings.sound_rate = 44100;
  emu_settings.sound_quality = 1;
  for (uint8_t fill : {0xFF, 0x80, 0x7F, 0xE5}) {
    SCOPED_TRACE(int(fill));
    Load(Ines(c.mapper, 32, 8));
    ApuSetSoundVariables();
    std::vector<uint8_t> state;
    ASSERT_TRUE(StateSaveToMemory(&state, 0));
    for (const char* tag : c.tags) EXPECT_GT(Damage(state, tag, fill), 0) << tag;
    ASSERT_TRUE(Restore(state)) << TestHostErrors();
    for (int p = 0; p < 32; p++) {
      const uint8_t* page = prg_pages[p] ? prg_pages[p] + p * 2048 : nullptr;
      bool ok = !page || Inside(page, 2048, blank_memory, sizeof blank_memory) ||
                Inside(page, 2048, GameMemBlock, 131072) || Inside(page, 2048, RAM, 2048);
      for (int k = 0; k < kChipSlots && !ok; k++)
        ok = Inside(page, 2048, chip_slots.prg[k], chip_slots.prg_size[k]);
      EXPECT_TRUE(ok) << "PRG page " << p;
    }
    for (int p = 0; p < 8; p++) {
      EXPECT_TRUE(ChrPageInside(chr_pages[p] + p * 1024)) << "CHR page " << p;
      EXPECT_TRUE(ChrPageInside(mmc5_ppu.sprite_chr_pages[p] + p * 1024)) << "sprite page " << p;
      EXPECT_TRUE(ChrPageInside(mmc5_ppu.bg_chr_pages[p] + p * 1024)) << "background page " << p;
    }
    // Name tables may also be the board's own ExRAM or fill table; the frames
    // below read them (the sanitizer build checks those reads).
    for (int s = 0; s < 4; s++) EXPECT_NE(nt_pages[s], nullptr) << "name table " << s;
    Write(0x2001, 0x18);
    for (int f = 0; f < 3; f++) EmuFrame(nullptr, nullptr, nullptr);
    EmuCloseGame();
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, DamagedBoardState, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

// Every board of the selection tables: all of its own fields (the state's
// extra section) overwritten at once with one value, then loaded and run with
// sound and rendering on. Whatever the file says, counts and indexes must be
// brought into range by the board's restore; the sanitizer build checks the
// shifts, indexes and accesses the frames make.
struct AnyBoard {
  std::string name;
  int number;        // iNES number, -1 for a UNIF board
  const char* unif;  // UNIF name
};

std::vector<AnyBoard> EveryBoard() {
  std::vector<AnyBoard> boards;
  for (int i = 0; i < BoardInesCount(); i++)
    boards.push_back({"ines_" + std::to_string(BoardInesAt(i).number), BoardInesAt(i).number, nullptr});
  for (int i = 0; i < BoardOldStyleCount(); i++)
    boards.push_back(
        {"ines_" + std::to_string(BoardOldStyleAt(i).number), BoardOldStyleAt(i).number, nullptr});
  for (int i = 0; i < BoardUnifCount(); i++) {
    std::string name = std::string("unif_") + BoardUnifAt(i).name;
    for (char& ch : name)
      if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    boards.push_back({name, -1, BoardUnifAt(i).name});
  }
  return boards;
}

void PrintTo(const AnyBoard& b, std::ostream* os) { *os << b.name; }

// Fills the data of every chunk of the extra section (type 16) of an
// uncompressed state; returns the number of chunks.
int DamageExtraSection(std::vector<uint8_t>& state, uint8_t fill) {
  auto u32 = [&](size_t at) {
    return state[at] | (state[at + 1] << 8) | (state[at + 2] << 16) | (uint32_t(state[at + 3]) << 24);
  };
  int chunks = 0;
  size_t at = 16;
  while (at + 5 <= state.size()) {
    uint8_t type = state[at];
    size_t length = u32(at + 1), start = at + 5, end = std::min(state.size(), start + length);
    if (type == 16) {
      for (size_t c = start; c + 8 <= end;) {
        size_t n = u32(c + 4);
        if (c + 8 + n > end) break;
        memset(&state[c + 8], fill, n);
        chunks++;
        c += 8 + n;
      }
    }
    at = start + length;
  }
  return chunks;
}

class EveryBoardRestore : public SoundOnCartTest, public ::testing::WithParamInterface<AnyBoard> {
 public:
  // A write a few cycles after the one before (serial ports ignore writes
  // on consecutive cycles).
  static void Step(uint32_t address, uint8_t value) {
    cpu_timestamp += 3;
    Write(address, value);
  }
};

TEST_P(EveryBoardRestore, FieldsFullOfOneValueAreBroughtIntoRange) {
  const AnyBoard& b = GetParam();
  emu_settings.sound_rate = 44100;
  emu_settings.sound_quality = 1;
  for (uint8_t fill : {0xFF, 0x80, 0x7F, 0xE5, 0x41}) {
    SCOPED_TRACE(int(fill));
    image = b.unif ? Unif(b.unif, 128, 32) : Ines(b.number, 128, 32);
    if (!EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), b.unif ? "b.unf" : "b.nes"))
      GTEST_SKIP() << "the board refuses this image: " << TestHostErrors();
    ApuSetSoundVariables();
    // Some register writes so that the state holds more than the power-on values.
    for (uint32_t a = 0x4100; a <= 0xFFFF; a += 0x0FF3) Step(a, static_cast<uint8_t>(a >> 3));
    std::vector<uint8_t> state;
    ASSERT_TRUE(StateSaveToMemory(&state, 0));
    if (DamageExtraSection(state, fill) == 0) return;  // a board without fields of its own
    Restore(state);  // the board may refuse what it reads; either way it stays sane
    // The registers go on from what was restored (a serial port's count, a
    // selected register index).
    for (uint32_t a = 0x4100; a <= 0xFFFF; a += 0x0FF3) Step(a, static_cast<uint8_t>(a >> 4));
    for (int p = 0; p < 32; p++) {
      const uint8_t* page = prg_pages[p] ? prg_pages[p] + p * 2048 : nullptr;
      bool ok = !page || Inside(page, 2048, blank_memory, sizeof blank_memory) ||
                Inside(page, 2048, GameMemBlock, 131072) || Inside(page, 2048, RAM, 2048);
      for (int k = 0; k < kChipSlots && !ok; k++)
        ok = Inside(page, 2048, chip_slots.prg[k], chip_slots.prg_size[k]);
      EXPECT_TRUE(ok) << "PRG page " << p;
    }
    for (int p = 0; p < 8; p++) EXPECT_TRUE(ChrPageInside(chr_pages[p] + p * 1024)) << "CHR page " << p;
    Write(0x2001, 0x18);
    for (int f = 0; f < 3; f++) EmuFrame(nullptr, nullptr, nullptr);
    EmuCloseGame();
  }
}

INSTANTIATE_TEST_SUITE_P(All, EveryBoardRestore, ::testing::ValuesIn(EveryBoard()),
                         [](const ::testing::TestParamInfo<AnyBoard>& p) { return p.param.name; });

}  // namespace
