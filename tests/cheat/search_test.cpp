// The cheat search over scripted memory changes.
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>
#include "tests/cheat/cheat_fixture.h"

namespace cheat_test {
namespace {

// Console RAM is all zero but for these bytes: value at the search's start,
// then the value when the search is ended.
const struct {
  uint32_t addr;
  uint8_t original, current;
} kChanges[] = {
    {0x100, 10, 10}, {0x101, 10, 12}, {0x102, 10, 7}, {0x103, 12, 10},
    {0x104, 5, 5},   {0x105, 200, 10}, {0x106, 0, 255},
};

bool Collect(uint32_t addr, uint8_t original, uint8_t current, void* context) {
  auto* out = static_cast<std::map<uint32_t, std::pair<int, int>>*>(context);
  (*out)[addr] = {original, current};
  return true;
}

std::map<uint32_t, std::pair<int, int>> Candidates() {
  std::map<uint32_t, std::pair<int, int>> out;
  CheatSearchGet(Collect, &out);
  return out;
}

class CheatSearch : public CheatConsole {
 protected:
  void Script() {
    memset(RAM, 0, 2048);
    for (const auto& c : kChanges) RAM[c.addr] = c.original;
    ASSERT_TRUE(CheatSearchBegin());
    for (const auto& c : kChanges) RAM[c.addr] = c.current;
  }
};

TEST_F(CheatSearch, EveryComparisonKeepsWhatItShould) {
  const int kUnchanged = 2048 - 7 + 2;   // the untouched bytes, $100 and $104
  const struct {
    int kind;
    uint8_t x1, x2;
    std::set<uint32_t> kept;   // of the scripted bytes
    int total;
  } cases[] = {
      {CheatSearchOriginalAndCurrent, 10, 12, {0x101}, 1},
      {CheatSearchOriginalAndChange, 10, 3, {0x102}, 1},
      {CheatSearchOriginalAndChange, 10, 2, {0x101}, 1},
      {CheatSearchChangedBy, 0, 2, {0x101, 0x103}, 2},
      {CheatSearchChangedBy, 0, 0, {0x100, 0x104}, kUnchanged},   // "Equal"
      {CheatSearchChanged, 0, 0, {0x101, 0x102, 0x103, 0x105, 0x106}, 5},
      {CheatSearchKnownValue, 10, 0, {0x100, 0x103, 0x105}, 3},
      {CheatSearchIncreased, 0, 0, {0x101, 0x106}, 2},
      {CheatSearchDecreased, 0, 0, {0x102, 0x103, 0x105}, 3},
      {CheatSearchIncreasedBy, 0, 255, {0x106}, 1},
      {CheatSearchDecreasedBy, 0, 190, {0x105}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Script();
    EXPECT_EQ(CheatSearchCount(), 2048);
    ASSERT_TRUE(CheatSearchEnd(c.kind, c.x1, c.x2));
    auto found = Candidates();
    std::set<uint32_t> scripted;
    for (const auto& [addr, values] : found)
      if (addr >= 0x100 && addr <= 0x106) scripted.insert(addr);
    EXPECT_EQ(scripted, c.kept);
    EXPECT_EQ(static_cast<int>(found.size()), c.total);
    EXPECT_EQ(CheatSearchCount(), c.total);
    // Each candidate is reported with its original and current value.
    for (const auto& ch : kChanges) {
      if (found.count(ch.addr)) {
        EXPECT_EQ(found[ch.addr], std::make_pair(int(ch.original), int(ch.current)));
      }
    }
  }
}

TEST_F(CheatSearch, NarrowingResettingTheOriginalAndUnhiding) {
  Script();
  ASSERT_TRUE(CheatSearchEnd(CheatSearchChanged, 0, 0));
  ASSERT_EQ(CheatSearchCount(), 5);
  // The next round compares with the values of now.
  ASSERT_TRUE(CheatSearchSetOriginalToCurrent());
  RAM[0x101] = 13;
  ASSERT_TRUE(CheatSearchEnd(CheatSearchIncreasedBy, 0, 1));
  auto found = Candidates();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.begin()->first, 0x101u);
  EXPECT_EQ(found.begin()->second, std::make_pair(12, 13));
  // Excluded addresses come back; their originals were left as they were.
  ASSERT_TRUE(CheatSearchUnhideExcluded());
  EXPECT_EQ(CheatSearchCount(), 2048);
  EXPECT_EQ(Candidates()[0x100], std::make_pair(10, 10));
  EXPECT_EQ(Candidates()[0x102], std::make_pair(7, 7));
}

TEST_F(CheatSearch, OnlyMappedPagesAreSearchedAndRangesCountCandidates) {
  Script();
  auto found = Candidates();
  EXPECT_EQ(found.size(), 2048u);
  EXPECT_EQ(found.count(0x0800), 0u);   // mirrors and unmapped space are not searched
  EXPECT_EQ(found.count(0x6000), 0u);
  EXPECT_EQ(found.count(0x8000), 0u);
  ASSERT_TRUE(CheatSearchEnd(CheatSearchChanged, 0, 0));
  std::vector<uint32_t> range;
  CheatSearchGetRange(1, 3, [](uint32_t a, uint8_t, uint8_t, void* ctx) {
    static_cast<std::vector<uint32_t>*>(ctx)->push_back(a);
    return true;
  }, &range);
  EXPECT_EQ(range, (std::vector<uint32_t>{0x102, 0x103, 0x105}));
  // A callback that says stop ends the walk.
  range.clear();
  CheatSearchGetRange(0, 10, [](uint32_t a, uint8_t, uint8_t, void* ctx) {
    static_cast<std::vector<uint32_t>*>(ctx)->push_back(a);
    return false;
  }, &range);
  EXPECT_EQ(range, (std::vector<uint32_t>{0x101}));
  // Closing the game drops the search.
  CheatFlushFile(true);
  EXPECT_FALSE(CheatSearchActive());
}

}  // namespace
}  // namespace cheat_test
