// The selection tables as the rest of the program sees them through the
// iteration accessors: each iNES number and UNIF name is listed once, and
// what is listed is what selection finds.
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include "core/boards/board.h"

namespace {

TEST(BoardCatalogue, EachInesNumberIsInOneRowOfOneTable) {
  std::set<int> seen;
  for (int i = 0; i < BoardInesCount(); i++) {
    const BoardListEntry& e = BoardInesAt(i);
    EXPECT_TRUE(seen.insert(e.number).second) << "iNES " << e.number << " listed twice";
    EXPECT_GE(e.number, 0);
  }
  for (int i = 0; i < BoardOldStyleCount(); i++) {
    const OldStyleEntry& e = BoardOldStyleAt(i);
    EXPECT_TRUE(seen.insert(e.number).second) << "iNES " << e.number << " listed twice";
    EXPECT_TRUE(e.number >= 0 && e.number < 256) << "old-style " << e.number;
  }
}

TEST(BoardCatalogue, ListedNumbersAreSupportedAndOthersAreNot) {
  std::set<int> listed;
  for (int i = 0; i < BoardInesCount(); i++) listed.insert(BoardInesAt(i).number);
  for (int i = 0; i < BoardOldStyleCount(); i++) {
    listed.insert(BoardOldStyleAt(i).number);
    EXPECT_EQ(BoardFindOldStyle(BoardOldStyleAt(i).number), BoardOldStyleAt(i).init);
  }
  for (int n = 0; n < 256; n++) EXPECT_EQ(BoardIsSupported(n), listed.count(n) == 1) << "iNES " << n;
}

// The first equal name wins, so a second row of a name would never be used.
TEST(BoardCatalogue, EachUnifNameIsListedOnceAndFound) {
  std::set<std::string> seen;
  for (int i = 0; i < BoardUnifCount(); i++) {
    const UnifBoardEntry& e = BoardUnifAt(i);
    ASSERT_NE(e.name, nullptr);
    EXPECT_TRUE(seen.insert(e.name).second) << e.name << " listed twice";
    EXPECT_EQ(BoardFindUnif(e.name), &e) << e.name;
    EXPECT_EQ(e.flags & ~3, 0) << e.name;
  }
}

}  // namespace
