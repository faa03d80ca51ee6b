// NL files: entries, ranges, continuation lines, comments, every error
// code, the per-address lines, the name substitution; the bookmarks.
#include <fstream>
#include "tests/debugger/debugger_fixture.h"
#include "tools/disasm.h"
#include "tools/symbols.h"

namespace dbg_test {
namespace {

TEST(NlFile, EntriesRangesAndContinuations) {
  std::vector<NlError> errors;
  // The number after the slash is the last offset, so $0300/2 gives three entries and $FFFE/5 is
  // cut to two: 1+1+3+1+1+2 makes the nine checked below. The final $0600 line has no line end and
  // yields neither an entry nor an error.
  std::vector<NameEntry> list = NlParse(
      "$0010#playerX#Player X position\r\n"
      "\n"
      "$c000#lower#\n"
      "$0300/2#table#shared\n"
      "$0400#long#first\n\\second\n"
      "$0500##only a comment\r\n\\more\n"
      "$FFFE/5#end#\n"
      "$0600#unterminated#",
      &errors);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(list[0].address_text, "$0010");
  EXPECT_EQ(list[0].name, "playerX");
  EXPECT_EQ(list[0].comment, "Player X position");
  // The address text keeps the letter case of the file.
  EXPECT_EQ(list[1].address_text, "$c000");
  EXPECT_EQ(list[1].comment, "");
  EXPECT_EQ(list[2].address_text, "$0300");
  EXPECT_EQ(list[2].name, "table[0]");
  EXPECT_EQ(list[4].address_text, "$0302");
  EXPECT_EQ(list[4].name, "table[2]");
  EXPECT_EQ(list[4].comment, "shared");
  // How a continuation is joined depends on the line end before it. After a bare LF, the LF and
  // the backslash together become CR LF; after a CR LF the pair stays and the backslash becomes a
  // space, hence " more" below.
  EXPECT_EQ(list[5].comment, "first\r\nsecond");
  EXPECT_EQ(list[6].name, "");
  EXPECT_EQ(list[6].comment, "only a comment\r\n more");
  // A range is cut at $FFFF.
  EXPECT_EQ(list[8].address_text, "$FFFF");
  EXPECT_EQ(list[8].name, "end[1]");
  EXPECT_EQ(list.back().address_text, "$FFFF");
}

TEST(NlFile, InvalidLinesAreReportedWithTheirCodesAndSkipped) {
  struct Case {
    const char* line;
    int code;
  };
  const Case cases[] = {{"$C000#reset", 8}, {"C000#x#", 4}, {"$C00#x#", 7}, {"$C0000#x#", 7},
                        {"$C000/1G#x#", 6}, {"noaddress", 3}, {"$C000-1#x#", 5}, {"$C0Z0#x#", 4}};
  // A good line follows each bad one, to show that parsing goes on: the error carries the bad line
  // and the text still unread after it, and the good line is the single entry.
  for (const Case& c : cases) {
    std::vector<NlError> errors;
    std::vector<NameEntry> list = NlParse(std::string(c.line) + "\n$8000#after#\n", &errors);
    ASSERT_EQ(errors.size(), 1u) << c.line;
    EXPECT_EQ(errors[0].code, c.code) << c.line;
    EXPECT_EQ(errors[0].line, c.line);
    EXPECT_EQ(errors[0].rest, "$8000#after#\n");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "after");
  }
  NlError e{8, "$C000#reset", ""};
  EXPECT_EQ(NlErrorText(e, "game.nes.0.nl"),
            "Error (Code: 8): Invalid line \"$C000#reset\" in NL file \"game.nes.0.nl\"");
}

TEST(NlFile, MissingFileIsAnEmptyList) {
  std::vector<NlError> errors;
  // /dev/null is not a directory, so opening this path fails for every user. A failed open gives
  // no entries and no error.
  EXPECT_TRUE(NlLoadFile("/dev/null/x.nl", &errors).empty());
  EXPECT_TRUE(errors.empty());
}

TEST_F(DebuggerTest, NamesReplaceAddressesAndPrecedeTheirLines) {
  Load({{0x8000, {0xA5, 0x10, 0xB5, 0x10, 0xAD, 0x23, 0x81}}});
  RAM[0x10] = 5;
  std::vector<NlError> errors;
  // RAM names and ROM names are parsed into separate lists and installed together; the errors are
  // not looked at here.
  std::vector<NameEntry> ram = NlParse("$0010#playerX#Player X position\r\n$0300#spare#\n", &errors);
  std::vector<NameEntry> rom = NlParse("$8123#table#\n$8000#reset#Entry\n$8002#lower#\n", &errors);
  NlSetLists(ram, rom);
  uint32_t next;
  EXPECT_EQ(DbgDisassemblyLine(0x8000, &next, true),
            "Name: reset\r\nComment: Entry\r\n00:8000:A5 10     LDA playerX = #$05");
  // "$10,X" is not the text "$0010".
  EXPECT_EQ(DbgDisassemblyLine(0x8002, &next, true), "Name: lower\r\n00:8002:B5 10     LDA $10,X @ playerX = #$05");
  EXPECT_EQ(DbgDisassemblyLine(0x8004, &next, true), "00:8004:AD 23 81  LDA table = #$EA");
  // With the last argument false the address stays as a number.
  EXPECT_EQ(DbgDisassemblyLine(0x8004, &next, false), "00:8004:AD 23 81  LDA $8123 = #$EA");
  EXPECT_EQ(NlLinesFor(0x0010), "Name: playerX\r\nComment: Player X position\r\n");
  EXPECT_EQ(NlLinesFor(0x0300), "Name: spare\r\n");
  // The lists are global, so they are emptied lest later tests see these names in their
  // disassembly.
  NlClear();
}

TEST_F(DebuggerTest, NlFilesAreFoundBesideTheImageAndBadLinesReportedOnce) {
  std::string dir = ::testing::TempDir();
  std::string image_path = dir + "nl_game.nes";
  std::vector<uint8_t> image = NromImage({});
  { std::ofstream(image_path, std::ios::binary).write(reinterpret_cast<char*>(image.data()), long(image.size())); }
  { std::ofstream(image_path + ".ram.nl") << "$0010#px#\nbroken\n"; }
  { std::ofstream(image_path + ".0.nl") << "$8000#start#\n"; }
  // The braces around the writes above close each stream, so the files are complete on disk before
  // they are looked for.
  ASSERT_NE(EmuLoadGame(image_path.c_str()), nullptr);
  // Names and messages are dropped here so that what is checked next comes from NlReload and not
  // from loading the game.
  TestHostClear();
  NlClear();
  NlReload();
  EXPECT_EQ(NlLinesFor(0x8000), "Name: start\r\n");
  EXPECT_EQ(NlLinesFor(0x0010), "Name: px\r\n");
  // "broken" has no # and so gets code 3, while the valid line before it in the same file still
  // counts.
  EXPECT_NE(TestHostErrors().find("Error (Code: 3): Invalid line \"broken\""), std::string::npos);
  TestHostClear();
  NlReload();   // the same content: not reported again
  EXPECT_EQ(TestHostErrors(), "");
  NlClear();
  // The empty suffix removes the image itself.
  for (const char* suffix : {"", ".ram.nl", ".0.nl"}) remove((image_path + suffix).c_str());
}

TEST(Bookmarks, AddSortDeleteAndRefill) {
  // Both lists are global and run in parallel: the text and the address at one index belong to the
  // same bookmark.
  bookmark_items.clear();
  bookmarks.clear();
  EXPECT_TRUE(BookmarkAdd("c000"));
  EXPECT_TRUE(BookmarkAdd("8000"));
  // Five digits do not fit a 16-bit address, and text that is not hexadecimal or is empty is
  // refused as well; none of them may change the lists.
  EXPECT_FALSE(BookmarkAdd("12345"));
  EXPECT_FALSE(BookmarkAdd("xyz"));
  EXPECT_FALSE(BookmarkAdd(""));
  EXPECT_EQ(bookmark_items, (std::vector<std::string>{"8000", "c000"}));
  EXPECT_EQ(bookmarks, (std::vector<uint16_t>{0x8000, 0xC000}));
  // Refilling rebuilds the texts from the addresses, which turns the typed "c000" into "C000".
  BookmarkRefill();
  EXPECT_EQ(bookmark_items, (std::vector<std::string>{"8000", "C000"}));
  BookmarkDelete(0);
  // An index past the end is ignored.
  BookmarkDelete(5);
  EXPECT_EQ(bookmarks, (std::vector<uint16_t>{0xC000}));
}

}  // namespace
}  // namespace dbg_test

namespace dbg_test {
namespace {

TEST(NlFile, EntriesStopAtALimitInsteadOfFillingMemory) {
  std::string text;
  // Offsets 0 to $FFFF make $10000 entries a line. Two lines reach the limit of $20000 exactly,
  // and the third and fourth each report code 9 without adding anything.
  for (int i = 0; i < 4; i++) text += "$0000/FFFF#all#\n";
  std::vector<NlError> errors;
  std::vector<NameEntry> list = NlParse(text, &errors);
  EXPECT_EQ(list.size(), 0x20000u);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].code, 9);
}

}  // namespace
}  // namespace dbg_test
