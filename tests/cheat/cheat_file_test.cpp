// The cheat file: lines both ways, the round trip through a game's close and
// load, bad lines, and when the file is (not) rewritten.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include "tests/cheat/cheat_fixture.h"

namespace cheat_test {
namespace {

// One row of the table. compare is -1 when the line holds no compare value, and status is 0 for a
// cheat that is switched off. Where parses is false the remaining fields are only fillers, since
// the loop moves on before reading them.
struct LineCase {
  const char* line;
  bool parses;
  int addr, val, compare, type, status;
  const char* name;
};

// The C rows turn on how many digits follow the letter. "C010:05:07:note" is address $C010 with
// the name "07:note", while "C0010:05:07:note" has four digits after the C, so the C is the
// prefix: address $0010, compare 7, name "note".
TEST(CheatFileLines, PrefixesNumbersAndNames) {
  const LineCase cases[] = {
      {"0300:05:lives", true, 0x300, 0x05, -1, CheatOldStyle, 1, "lives"},
      {"S0300:05:lives", true, 0x300, 0x05, -1, CheatReadSubstitute, 1, "lives"},
      {"SC:0300:05:7f:name", true, 0x300, 0x05, 0x7F, CheatReadSubstitute, 0, "name"},
      {"C0300:05:7f:", true, 0x300, 0x05, 0x7F, CheatOldStyle, 1, ""},
      {":0300:05:off", true, 0x300, 0x05, -1, CheatOldStyle, 0, "off"},
      {":S0300:05:name", false, 0, 0, 0, 0, 0, ""},  // S must come before the colon
      {"0300::05:::x", true, 0x300, 0x05, -1, CheatOldStyle, 1, "::x"},
      {"FFFF:FF:name with spaces: and colons\r\n", true, 0xFFFF, 0xFF, -1, CheatOldStyle, 1,
       "name with spaces: and colons"},
      {"0300:05:tab\there\x01", true, 0x300, 0x05, -1, CheatOldStyle, 1, "tab here "},
      {"0300:05", true, 0x300, 0x05, -1, CheatOldStyle, 1, ""},
      {"10:5:short", true, 0x10, 0x05, -1, CheatOldStyle, 1, "short"},
      {"C0300:05:name", false, 0, 0, 0, 0, 0, ""},  // C promises a compare value
      {"03000:05:name", false, 0, 0, 0, 0, 0, ""},
      {"0300:123:name", false, 0, 0, 0, 0, 0, ""},
      {"0300;05:name", false, 0, 0, 0, 0, 0, ""},
      {"lives", false, 0, 0, 0, 0, 0, ""},
      {"S", false, 0, 0, 0, 0, 0, ""},
      // An upper-case address of $C000-$CFFF begins with the compare prefix.
      {"C435:98:lives", true, 0xC435, 0x98, -1, CheatOldStyle, 1, "lives"},
      {"SC435:98:rom", true, 0xC435, 0x98, -1, CheatReadSubstitute, 1, "rom"},
      {":C435:98", true, 0xC435, 0x98, -1, CheatOldStyle, 0, ""},
      {"C010:05:07:note", true, 0xC010, 0x05, -1, CheatOldStyle, 1, "07:note"},
      {"C0010:05:07:note", true, 0x0010, 0x05, 0x07, CheatOldStyle, 1, "note"},
      {"SC:C435:98:7f:both", true, 0xC435, 0x98, 0x7F, CheatReadSubstitute, 0, "both"},
      {"C10:05:07", true, 0xC10, 0x05, -1, CheatOldStyle, 1, "07"},
  };
  for (const LineCase& c : cases) {
    CheatInfo info;
    bool parsed = CheatParseLine(c.line, strlen(c.line), &info);
    ASSERT_EQ(parsed, c.parses) << c.line;
    if (!parsed) continue;
    EXPECT_EQ(info.addr, c.addr) << c.line;
    EXPECT_EQ(info.val, c.val) << c.line;
    EXPECT_EQ(info.compare, c.compare) << c.line;
    EXPECT_EQ(info.type, c.type) << c.line;
    EXPECT_EQ(info.status, c.status) << c.line;
    EXPECT_EQ(info.name, c.name) << c.line;
    // Written out, it reads back the same.
    std::string again = CheatFormatLine(info);
    // The texts are compared rather than the fields, because the first writing may normalise what
    // was typed: "10:5:short" becomes "0010:05:short", and from then on the line must stay the
    // same.
    CheatInfo back;
    ASSERT_TRUE(CheatParseLine(again.data(), again.size(), &back)) << again;
    EXPECT_EQ(CheatFormatLine(back), again);
  }
}

TEST(CheatFileLines, WrittenInTheFixedForm) {
  // status and compare are not set here, so the first expected line, with neither a colon in front
  // nor a C, also pins their defaults: enabled, no compare value.
  CheatInfo c;
  c.addr = 0x3AB;
  c.val = 0x0F;
  c.name = "Infinite lives";
  c.type = CheatOldStyle;
  EXPECT_EQ(CheatFormatLine(c), "03ab:0f:Infinite lives\n");
  c.type = CheatReadSubstitute;
  c.compare = 0xC0;
  c.status = 0;
  EXPECT_EQ(CheatFormatLine(c), "SC:03ab:0f:c0:Infinite lives\n");
  // A line break inside a name would split the entry in two when the file is read back, so it has
  // to come out as a space.
  c.name = "two\nlines";
  EXPECT_EQ(CheatFormatLine(c), "SC:03ab:0f:c0:two lines\n");
}

using CheatFile = CheatConsole;

TEST_F(CheatFile, TheListIsWrittenAtCloseAndReadAtLoad) {
  ASSERT_TRUE(CheatAdd("lives", 0x0300, 0x05, -1, CheatOldStyle));
  ASSERT_TRUE(CheatAdd("rom", 0x9000, 0xAA, 0x11, CheatReadSubstitute));
  ASSERT_TRUE(CheatAdd("off", 0x0010, 0xFF, -1, CheatReadSubstitute));
  // Index 2 is "off". Switching it off is what puts the colon after its S in the expected file.
  CheatToggle(2);
  ASSERT_TRUE(EmuCloseGame());
  EXPECT_EQ(ReadText(CheatPath()), "0300:05:lives\nSC9000:aa:11:rom\nS:0010:ff:off\n");
  TestHostClear();
  // The text is read before Load runs, which matters because Load removes the file and then writes
  // it anew from its argument.
  Load(ReadText(CheatPath()).c_str());
  EXPECT_NE(TestHostMessages().find("Cheats file loaded."), std::string::npos);
  ASSERT_EQ(CheatCount(), 3);
  CheatInfo c;
  ASSERT_TRUE(CheatGet(1, &c));
  EXPECT_EQ(c.name, "rom");
  EXPECT_EQ(c.addr, 0x9000);
  EXPECT_EQ(c.compare, 0x11);
  ASSERT_TRUE(CheatGet(2, &c));
  EXPECT_EQ(c.status, 0);
  // Filling the list from the file must not count as a change, or each close would rewrite the
  // file.
  EXPECT_FALSE(CheatsChanged());
  // The loaded cheats act.
  RunFrames(2);
  EXPECT_EQ(RAM[kSeenRom], 0xAA);
  // Only "rom" replaces a reader: "lives" is a periodic write and "off" is disabled.
  EXPECT_EQ(CheatSubstitutionCount(), 1);
}

TEST_F(CheatFile, BadLinesAreReportedSkippedAndKeptUntilTheListChanges) {
  const std::string text =
      "0300:05:good one\n"
      "this is no cheat\n"
      "\n"
      ":S0300:05:wrong order\n"
      "S9000:aa:good two\r\n"
      "C0300:05:no compare\n";
  TestHostClear();
  Load(text.c_str());
  EXPECT_EQ(CheatCount(), 2);
  const std::string& errors = TestHostErrors();
  EXPECT_NE(errors.find(CheatPath()), std::string::npos) << errors;
  for (const char* line : {"line 2:", "line 4:", "line 6:"}) EXPECT_NE(errors.find(line), std::string::npos) << errors;
  // An empty line is passed over silently, and a carriage return before the line break is no
  // error.
  EXPECT_EQ(errors.find("line 3:"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("line 5:"), std::string::npos) << errors;
  // Unchanged, the file stays byte for byte as it was.
  ASSERT_TRUE(EmuCloseGame());
  EXPECT_EQ(ReadText(CheatPath()), text);
  // Changed, it is written with what could be read.
  Load(text.c_str());
  // CheatToggle returns the new status, so 0 means the cheat is now off.
  ASSERT_TRUE(CheatToggle(0) == 0);
  ASSERT_TRUE(EmuCloseGame());
  EXPECT_EQ(ReadText(CheatPath()), ":0300:05:good one\nS9000:aa:good two\n");
}

TEST_F(CheatFile, DeletingTheLastCheatDeletesTheFileAndDiscardWritesNothing) {
  Load("0300:05:only\n");
  ASSERT_EQ(CheatCount(), 1);
  ASSERT_TRUE(CheatDelete(0));
  EXPECT_FALSE(CheatDelete(0));
  ASSERT_TRUE(EmuCloseGame());
  EXPECT_FALSE(FileExists(CheatPath()));
  // Discarded changes leave the file alone.
  Load("0300:05:only\n");
  ASSERT_TRUE(CheatAdd("more", 0x0301, 1, -1, CheatOldStyle));
  // Discarding empties the list and also drops the pending change. Otherwise the close below would
  // treat the empty list as the deletion above did and remove the file.
  ASSERT_TRUE(CheatFlushFile(true));
  EXPECT_EQ(CheatCount(), 0);
  ASSERT_TRUE(EmuCloseGame());
  EXPECT_EQ(ReadText(CheatPath()), "0300:05:only\n");
}

TEST_F(CheatFile, AFailedSaveIsReportedAndKeepsTheOldFile) {
  Load("0300:05:old\n");
  // Without a change the close would have nothing to save and could not fail.
  ASSERT_TRUE(CheatAdd("new", 0x0301, 1, -1, CheatOldStyle));
  // The temporary file cannot be made: a folder is in its place.
  char temp[1024];
  EmuReplaceTempName(CheatPath().c_str(), temp, sizeof temp);
  ASSERT_EQ(mkdir(temp, 0700), 0);
  TestHostClear();
  EXPECT_FALSE(EmuCloseGame());
  // The folder must go before later tests, which save under the same name.
  rmdir(temp);
  EXPECT_NE(TestHostErrors().find("Error saving cheats"), std::string::npos) << TestHostErrors();
  EXPECT_EQ(ReadText(CheatPath()), "0300:05:old\n");
}

}  // namespace
}  // namespace cheat_test
