// RAM filter rules over scripted RAM changes; memory watch values, files
// and the recent list.
#include <gtest/gtest.h>
#include <cstring>
#include "core/emu.h"
#include "tests/debugger/debugger_fixture.h"
#include "tests/support/files.h"
#include "tools/ram_watch.h"

namespace {

// Tests the RAM filter and the memory watch list against a scripted copy of work RAM, so each case
// decides exactly which bytes change between two steps. ScriptRead stands in for the emulated bus:
// it is handed to the filter and to the watch texts as their reader, and a test changes script_ram
// between calls to play the part of the game. The filter and the watch list live in the globals
// ram_filter and mem_watch, so the fixtures reset them before each test. Rules must be applied in
// order, because a comparison rule works on the snapshot and the results left by the rule before
// it.
uint8_t script_ram[2048];
// The mask repeats the 2 KiB through the whole address space, so no address reads outside the
// array: 0x0800 gives script_ram[0].
uint8_t ScriptRead(uint16_t address) { return script_ram[address & 0x7FF]; }

class RamFilterTest : public dbg_test::DebuggerTest {
 protected:
  void SetUp() override {
    DebuggerTest::SetUp();
    // A game must be loaded even though the bytes are scripted, because the filter refuses to run
    // without one.
    Load({});
    RamFilterReset();
    // The common fill value makes untouched bytes compare as equal, so only the addresses a test
    // sets can stand out.
    memset(script_ram, 0x33, sizeof script_ram);
  }
  // Stores the rule in its slot of the global list and then applies it, which takes a reading of
  // script_ram as it is at that moment. The error text is dropped; tests that check it call
  // RamFilterApply themselves.
  bool Apply(int rule, int type, const char* value = "") {
    ram_filter.rules[rule] = RamFilterRule{type, value};
    std::string error;
    return RamFilterApply(rule, &error, ScriptRead);
  }
};

TEST_F(RamFilterTest, LessThanLastValueKeepsOnlyDecreasedBytes) {
  script_ram[0xA0] = 0x10;
  script_ram[0xA1] = 0x10;
  // Type 0 keeps every address and so only records the starting values for the next rule.
  ASSERT_TRUE(Apply(0, 0));
  EXPECT_EQ(ram_filter.results.size(), 2048u);
  // The count runs ahead of the applied rule's index by two: 2 after rule 0, 3 after rule 1, 4
  // after rule 2.
  EXPECT_EQ(ram_filter.available, 2);
  script_ram[0xA0] = 0x0F;   // the game's counter goes down
  script_ram[0xA1] = 0x11;
  ASSERT_TRUE(Apply(1, 3));
  // 0xA0 fell from 10 to 0F and stays; 0xA1 rose, and the other bytes still hold 33, so both kinds
  // drop out.
  ASSERT_EQ(ram_filter.results.size(), 1u);
  EXPECT_EQ(ram_filter.results[0], "00A0: 10 -> 0F");
  EXPECT_EQ(ram_filter.available, 3);
}

TEST_F(RamFilterTest, EveryComparisonAgainstTheLastSnapshot) {
  // Three addresses: one goes down, one stays, one goes up.
  struct Case {
    int type;
    std::vector<std::string> kept;
  } cases[] = {
      {3, {"0000: 05 -> 04"}},
      {4, {"0000: 05 -> 04", "0001: 05 -> 05"}},
      {5, {"0001: 05 -> 05"}},
      {6, {"0000: 05 -> 04", "0002: 05 -> 06"}},
      {7, {"0001: 05 -> 05", "0002: 05 -> 06"}},
      {8, {"0002: 05 -> 06"}},
  };
  for (const Case& c : cases) {
    RamFilterReset();
    // The previous case left 4, 5 and 6 here, so the three bytes must be set again for the exact
    // match below to find them.
    for (int i = 0; i < 3; i++) script_ram[i] = 5;
    ASSERT_TRUE(Apply(0, 1, "05"));   // only the three addresses hold 05
    script_ram[0] = 4;
    script_ram[2] = 6;
    ASSERT_TRUE(Apply(1, c.type));
    EXPECT_EQ(ram_filter.results, c.kept) << RamFilterTypeText(c.type);
  }
}

TEST_F(RamFilterTest, ExactAndAllButValueAndUnsignedComparison) {
  script_ram[0x10] = 0xFF;
  ASSERT_TRUE(Apply(0, 1, "ff"));
  ASSERT_EQ(ram_filter.results.size(), 1u);
  EXPECT_EQ(ram_filter.results[0], "0010: FF");
  script_ram[0x10] = 0x01;   // 0xFF -> 0x01 is a decrease as unsigned bytes
  ASSERT_TRUE(Apply(1, 3));
  EXPECT_EQ(ram_filter.results.size(), 1u);
  RamFilterReset();
  // Type 2 is the inverse of type 1: it drops the bytes equal to the value. Address 0x10 still
  // holds 01.
  ASSERT_TRUE(Apply(0, 2, "33"));
  EXPECT_EQ(ram_filter.results.size(), 1u);   // only 0x10 differs from 33
}

TEST_F(RamFilterTest, ReapplyingTheFirstRuleDiscardsTheLaterOnes) {
  ASSERT_TRUE(Apply(0, 0));
  ASSERT_TRUE(Apply(1, 5));
  ASSERT_TRUE(Apply(2, 5));
  EXPECT_EQ(ram_filter.available, 4);
  ASSERT_TRUE(Apply(0, 0));
  EXPECT_EQ(ram_filter.available, 2);
  // With a single snapshot left there is no earlier value to show, so the text has no arrow.
  EXPECT_EQ(ram_filter.results[0], "0000: 33");
}

TEST_F(RamFilterTest, InvalidValuesChangeNothing) {
  ASSERT_TRUE(Apply(0, 1, "33"));
  std::vector<std::string> before = ram_filter.results;
  // A value is one or two hex digits and nothing else: these fail for a non-hex letter, no digits,
  // a third digit and a leading space.
  for (const char* bad : {"1G", "", "123", " 1"}) {
    ram_filter.rules[0] = RamFilterRule{1, bad};
    std::string error;
    EXPECT_FALSE(RamFilterApply(0, &error, ScriptRead)) << bad;
    EXPECT_EQ(error, "Invalid byte value") << bad;
    EXPECT_EQ(ram_filter.results, before);
  }
  // A later rule's bad value is found too, before any snapshot is taken.
  script_ram[0] = 0;
  ram_filter.rules[0] = RamFilterRule{0, ""};
  ram_filter.rules[1] = RamFilterRule{2, "zz"};
  EXPECT_FALSE(RamFilterApply(1, nullptr, ScriptRead));
  EXPECT_EQ(ram_filter.snapshots[1][0], 0);
}

TEST_F(RamFilterTest, NothingWithoutAGame) {
  EmuCloseGame();
  ram_filter.rules[0] = RamFilterRule{0, ""};
  EXPECT_FALSE(RamFilterApply(0, nullptr, ScriptRead));
  EXPECT_TRUE(ram_filter.results.empty());
}

TEST_F(RamFilterTest, ReadsTheRunningGamesRam) {
  RAM[0x0123] = 0x05;
  ram_filter.rules[0] = RamFilterRule{1, "5"};
  // Without a reader argument the filter reads the emulated memory instead of script_ram. The
  // single digit 5 is accepted as 05.
  ASSERT_TRUE(RamFilterApply(0, nullptr));
  ASSERT_FALSE(ram_filter.results.empty());
  EXPECT_EQ(ram_filter.results[0].substr(0, 4), "0123");
  MemWatchNew();
  // A result line begins with four hex digits, which is a form the watch list takes as an address.
  EXPECT_TRUE(MemWatchAddAddress(ram_filter.results[0].substr(0, 4)));
  EXPECT_EQ(mem_watch.watches[0].address_text, "0123");
  EXPECT_TRUE(mem_watch.watches[0].valid);
}

class MemWatchTest : public RamFilterTest {
 protected:
  void SetUp() override {
    RamFilterTest::SetUp();
    MemWatchNew();
    for (auto& r : mem_watch.recent) r.clear();
  }
};

// The prefix picks the format, and the text is padded to five characters: none is one byte in
// decimal, x one byte in hex, X two bytes in hex and ! two bytes in decimal. Words are
// little-endian, so 05 at 0300 and 12 at 0301 give 1205, which is 4613 in decimal. Characters
// after the fourth digit are ignored. Short addresses work plainly or after x, but not after !.
TEST_F(MemWatchTest, ValueTextsOfTheAddressForms) {
  script_ram[0x300] = 0x05;
  script_ram[0x301] = 0x12;
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"0300", "005  "}, {"x0300", "05   "}, {"X0300", "1205 "}, {"!0300", "04613"},
      {"!300", "-    "}, {"030G", "-    "}, {"", "-    "},      {"x", "-    "},
      {"0300ZZ", "005  "}, {"x300", "05   "}, {"3", "051  "},
  };
  // 51 is 0x33; the address text "3" means 0003 and shows this byte as 051.
  script_ram[3] = 51;
  for (const Case& c : cases) {
    Watch w;
    w.address_text = c.text;
    MemWatchParse(&w);
    EXPECT_EQ(MemWatchValueText(w, ScriptRead), c.shown) << c.text;
  }
  // A well-formed address still shows the dash once no game is loaded, even with a reader that
  // could answer.
  EmuCloseGame();
  Watch w;
  w.address_text = "0300";
  MemWatchParse(&w);
  EXPECT_EQ(MemWatchValueText(w, ScriptRead), "-    ");
}

TEST_F(MemWatchTest, FileTextRoundTripAndDirtyFlag) {
  EXPECT_FALSE(mem_watch.watch_dirty);
  MemWatchSetAddress(1, "0300");
  MemWatchSetName(1, "max hp");
  MemWatchSetAddress(5, "X0010 extra text that is far too long");
  EXPECT_TRUE(mem_watch.watch_dirty);
  std::string text = MemWatchFileText();
  // A space separates address and name, so a space inside a field is written as a bar, and an
  // empty field as a lone bar. Empty slots are written too, which keeps entry 1 in slot 1 on
  // loading.
  EXPECT_EQ(text.substr(0, 19), "| |\n0300 max|hp\n| |");
  std::string dir = TestMakeTempDir("zorven-watch");
  ASSERT_FALSE(dir.empty());
  std::string error;
  ASSERT_TRUE(MemWatchSave(dir + "/hp.txt", &error)) << error;
  EXPECT_FALSE(mem_watch.watch_dirty);
  EXPECT_EQ(TestReadText(dir + "/hp.txt"), text);

  MemWatchNew();
  std::vector<std::string> warnings;
  ASSERT_TRUE(MemWatchLoad(dir + "/hp.txt", &error, &warnings)) << error;
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(mem_watch.watches[1].name, "max hp");
  EXPECT_EQ(mem_watch.watches[5].address_text, "X0010 extra tex");   // cut to 15 when typed
  EXPECT_EQ(mem_watch.watch_path, dir + "/hp.txt");
  EXPECT_EQ(mem_watch.recent[0], dir + "/hp.txt");
}

TEST_F(MemWatchTest, MalformedFilesAreReportedLineByLine) {
  std::string dir = TestMakeTempDir("zorven-watch");
  std::string path = dir + "/bad.txt";
  // The literal is split after \x01 because a hex escape takes every hex digit that follows, and b
  // would become part of it.
  std::string text = "0300 hp\n0301 two words here\n\n0302\n0303 a\x01" "b\n";
  for (int i = 0; i < 24; i++) text += "0400 x\n";
  ASSERT_TRUE(TestWriteFile(path, text));
  std::vector<std::string> warnings;
  std::string error;
  ASSERT_TRUE(MemWatchLoad(path, &error, &warnings));
  ASSERT_GE(warnings.size(), 3u);
  EXPECT_EQ(warnings[0].substr(0, 7), "line 2:");
  EXPECT_EQ(warnings[1].substr(0, 7), "line 5:");
  EXPECT_EQ(warnings[2].substr(0, 8), "line 26:");   // the 25th entry
  EXPECT_EQ(mem_watch.watches[1].name, "two");
  // An address without a name is accepted without a warning.
  EXPECT_EQ(mem_watch.watches[2].address_text, "0302");   // the blank line held no entry
  EXPECT_EQ(mem_watch.watches[2].name, "");
  EXPECT_EQ(mem_watch.watches[3].address_text, "");       // the damaged line stays empty
  // The damaged line still used up slot 3, so the next entry lands in slot 4.
  EXPECT_EQ(mem_watch.watches[4].address_text, "0400");

  MemWatchSetAddress(0, "0100");
  EXPECT_FALSE(MemWatchLoad(dir + "/missing.txt", &error, &warnings));
  EXPECT_NE(error.find("missing.txt"), std::string::npos);
  EXPECT_EQ(mem_watch.watches[0].address_text, "0100");   // unchanged
}

TEST_F(MemWatchTest, FailedSaveKeepsTheListDirty) {
  MemWatchSetAddress(0, "0100");
  // A folder that is a plain file cannot hold the list.
  std::string dir = TestMakeTempDir("zorven-watch");
  ASSERT_TRUE(TestWriteFile(dir + "/file", std::string("x")));
  std::string error;
  // A failed save must leave both the dirty flag and the path alone, or unsaved changes would pass
  // for saved under a name that does not exist.
  EXPECT_FALSE(MemWatchSave(dir + "/file/w.txt", &error));
  EXPECT_TRUE(mem_watch.watch_dirty);
  EXPECT_TRUE(mem_watch.watch_path.empty());
  EXPECT_NE(error.find("/file/w.txt"), std::string::npos);
}

TEST_F(MemWatchTest, AddAddressFillsTheFirstFreeSlotAndSaveAsNames) {
  MemWatchSetAddress(0, "0001");
  EXPECT_TRUE(MemWatchAddAddress("0123"));
  EXPECT_EQ(mem_watch.watches[1].address_text, "0123");
  // Duplicate addresses are allowed; each call takes another slot until none is free and the next
  // one is refused.
  for (int i = 2; i < kWatchCount; i++) EXPECT_TRUE(MemWatchAddAddress("0002"));
  EXPECT_FALSE(MemWatchAddAddress("0003"));
  EXPECT_EQ(MemWatchSaveAsName("a"), "a.txt");
  EXPECT_EQ(MemWatchSaveAsName("list.txt"), "list.txt");
  // The .txt ending is added only to a name without an extension.
  EXPECT_EQ(MemWatchSaveAsName("list.dat"), "list.dat");
  EXPECT_EQ(MemWatchSaveAsName("list"), "list.txt");
}

TEST_F(MemWatchTest, RecentListMovesToFrontAndDropsTheFifth) {
  for (const char* p : {"a", "b", "c", "d", "e"}) MemWatchRecentAdd(p);
  EXPECT_EQ(mem_watch.recent[0], "e");
  // A path already in the list moves to the front instead of being added twice: e d c b a becomes
  // c e d b a, and nothing drops out.
  MemWatchRecentAdd("c");
  EXPECT_EQ(std::vector<std::string>(mem_watch.recent, mem_watch.recent + 5),
            (std::vector<std::string>{"c", "e", "d", "b", "a"}));
  MemWatchRecentAdd("f");
  EXPECT_EQ(std::vector<std::string>(mem_watch.recent, mem_watch.recent + 5),
            (std::vector<std::string>{"f", "c", "e", "d", "b"}));
  EXPECT_EQ(MemWatchRecentItemText(0), "&1. f");
  mem_watch.recent[4] = "/" + std::string(200, 'x');
  // The path has 201 characters; 127 of them are shown, without the leading slash.
  EXPECT_EQ(MemWatchRecentItemText(4), "&5. " + std::string(127, 'x'));
}

}  // namespace
