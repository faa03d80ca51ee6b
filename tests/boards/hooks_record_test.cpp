// Every board of the catalogue fills its game hooks once: after a minute of
// play (3600 frames with rendering on, the board's registers written with
// changing values every frame) the GameHooks record is what it was right
// after power-on. A board that switched a hook on and off with a feature
// would show here as a changed slot.
#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>
#include "core/boards/board.h"
#include "core/boards/mmc3/mmc3.h"
#include "core/bus.h"
#include "core/hooks.h"
#include "tests/boards/cart_image.h"
#include "tests/support/fixture.h"

namespace {

struct CatalogueBoard {
  std::string name;
  int number;        // iNES number (catalogue and old-style rows), -1 for UNIF
  const char* unif;  // UNIF board name
};

// Test names and failure messages show the board by its name.
void PrintTo(const CatalogueBoard& board, std::ostream* out) { *out << board.name; }

std::vector<CatalogueBoard> Catalogue() {
  std::vector<CatalogueBoard> boards;
  for (int i = 0; i < BoardInesCount(); i++)
    boards.push_back({"ines_" + std::to_string(BoardInesAt(i).number), BoardInesAt(i).number, nullptr});
  for (int i = 0; i < BoardOldStyleCount(); i++)
    boards.push_back(
        {"old_" + std::to_string(BoardOldStyleAt(i).number), BoardOldStyleAt(i).number, nullptr});
  for (int i = 0; i < BoardUnifCount(); i++)
    boards.push_back({std::string("unif_") + BoardUnifAt(i).name, -1, BoardUnifAt(i).name});
  return boards;
}

// The slot of the record that differs, -1 when none does.
int ChangedSlot(const GameHooks& a, const GameHooks& b) {
  static_assert(sizeof(GameHooks) % sizeof(void*) == 0, "the record holds pointers only");
  void* pa[sizeof(GameHooks) / sizeof(void*)];
  void* pb[sizeof(GameHooks) / sizeof(void*)];
  memcpy(pa, &a, sizeof pa);
  memcpy(pb, &b, sizeof pb);
  for (size_t i = 0; i < sizeof pa / sizeof pa[0]; i++)
    if (pa[i] != pb[i]) return static_cast<int>(i);
  return -1;
}

class HooksRecord : public CartImageTest, public ::testing::WithParamInterface<CatalogueBoard> {};

TEST_P(HooksRecord, UnchangedAfterAMinuteOfPlay) {
  const CatalogueBoard& board = GetParam();
  if (board.unif) Load(Unif(board.unif, 256, 128), "board.unf");
  else Load(Ines(board.number, 256, 128));
  Write(0x2000, 0x80);  // NMI on, so the vectors are taken too
  Write(0x2001, 0x1E);  // background and sprites on: the line and address hooks run
  const GameHooks installed = game_hooks;
  // The registers of most boards sit at or near these addresses; each write
  // goes to one of them with its low 3, 8, 12 or 13 bits chosen at random,
  // and the values step through every bit pattern over the minute.
  static const uint32_t kAddresses[] = {0x4020, 0x4100, 0x4120, 0x42F8, 0x4500, 0x4800, 0x5000, 0x5100,
                                        0x5200, 0x5300, 0x5800, 0x6000, 0x7000, 0x7FF8, 0x8000, 0x8120,
                                        0x9000, 0xA000, 0xB000, 0xC000, 0xD000, 0xD700, 0xE000, 0xF000};
  static const uint32_t kMasks[] = {0x0007, 0x00FF, 0x0FFF, 0x1FFF};
  const uint32_t count = sizeof kAddresses / sizeof kAddresses[0];
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int frame = 0; frame < 3600; frame++) {
    for (int w = 0; w < 8; w++) {
      uint32_t address = kAddresses[next() % count] | (next() & kMasks[next() % 4]);
      if (address > 0xFFFF) address = 0xFFFF;
      Write(address, static_cast<uint8_t>(next()));
    }
    TestRunFrames(1);
    int slot = ChangedSlot(installed, game_hooks);
    ASSERT_EQ(slot, -1) << board.name << ": slot " << slot << " of GameHooks changed during frame " << frame;
  }
}

// The classic renderer tells game_hooks.ppu_address_rendering only the last
// address of its fetches, so a board may install it only beside a watch that
// keeps nothing else while rendering: the MMC3's own two. A board that wraps
// or replaces the watch must leave it out.
TEST_P(HooksRecord, LastAddressFormOnlyBesideTheMmc3Watches) {
  const CatalogueBoard& board = GetParam();
  if (board.unif) Load(Unif(board.unif, 256, 128), "board.unf");
  else Load(Ines(board.number, 256, 128));
  if (!game_hooks.ppu_address_rendering) return;
  EXPECT_TRUE(game_hooks.ppu_address == Mmc3A12Watch || game_hooks.ppu_address == Mmc3A12FallWatch)
      << board.name;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, HooksRecord, ::testing::ValuesIn(Catalogue()),
                         [](const ::testing::TestParamInfo<CatalogueBoard>& p) {
                           std::string n = p.param.name;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
