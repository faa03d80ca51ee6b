// The hex editor's model on a loaded cartridge: writes through each view's
// path, ROM edits with undo and the saved image, find, tables, copy and
// paste, bookmarks and dumps.
#include "tools/hex_editor.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "core/bus.h"
#include "core/cheats/cheat.h"
#include "core/ines.h"
#include "core/ppu/ppu.h"
#include "tests/debugger/debugger_fixture.h"
#include "tests/support/files.h"

namespace {

class HexEditorTest : public dbg_test::DebuggerTest {
 protected:
  void SetUp() override {
    DebuggerTest::SetUp();
    dir_ = TestMakeTempDir("zorven-hex");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/game.nes";
    // Code at $8000: LDA #$00, STA $85 (A9 00 85 ...).
    image_ = dbg_test::NromImage({{0x8000, {0xA9, 0x00, 0x85, 0x10}}});
    ASSERT_TRUE(TestWriteFile(path_, image_));
    ASSERT_NE(EmuLoadGame(path_.c_str()), nullptr) << TestHostErrors();
    // A cheat file left for this image by an earlier run would change what
    // the views read.
    while (CheatCount() > 0) CheatDelete(0);
    hex.rom_edits.clear();
    hex.bookmarks.clear();
    hex.messages.clear();
    hex.cursor = 0;
    hex.selection_end = -1;
    HexEditorOpenReset();
  }
  void TearDown() override {
    chmod(dir_.c_str(), 0755);
    DebuggerTest::TearDown();
  }
  std::string dir_, path_;
};

TEST_F(HexEditorTest, TypingInCpuMemoryGoesThroughTheWriteHandler) {
  hex.cursor = 0x0300;
  EXPECT_EQ(HexInput("4"), 0);
  EXPECT_EQ(hex.pending_digit, 4);
  EXPECT_EQ(RAM[0x300], 0);
  EXPECT_EQ(HexInput("1"), 1);
  EXPECT_EQ(RAM[0x300], 0x41);
  EXPECT_EQ(hex.cursor, 0x301);
  EXPECT_EQ(hex.pending_digit, -1);
  // A register sees the write as a CPU store would make it.
  hex.cursor = 0x2000;
  HexInput("90");
  EXPECT_EQ(ppu.ctrl, 0x90);
  // Reading never triggers anything: $2002 keeps its flags.
  ppu.status = 0x80;
  EXPECT_EQ(HexRead(HexViewCpu, 0x2002) & 0x80, 0x80);
  EXPECT_EQ(ppu.status & 0x80, 0x80);
}

TEST_F(HexEditorTest, PpuMemoryViewReadsAndWritesInPlace) {
  struct Case {
    uint32_t offset;
    uint8_t* where;
  } cases[] = {
      {0x0010, &chr_pages[0][0x0010]}, {0x2005, &nt_pages[0][5]},     {0x2C00, &nt_pages[3][0]},
      {0x3F01, &ppu.palette_ram[1]},   {0x3F21, &ppu.palette_ram[1]},
  };
  uint8_t value = 0x11;
  for (const Case& c : cases) {
    EXPECT_TRUE(HexWrite(HexViewPpu, c.offset, value));
    EXPECT_EQ(*c.where, value) << std::hex << c.offset;
    EXPECT_EQ(HexRead(HexViewPpu, c.offset), value);
    value++;
  }
  EXPECT_EQ(HexViewSize(HexViewPpu), 0x4000u);
}

TEST_F(HexEditorTest, RomEditsUndoAndTheSavedImageByteByByte) {
  HexSwitchView(HexViewRom);
  EXPECT_EQ(HexViewSize(HexViewRom), uint32_t(image_.size()));
  EXPECT_EQ(HexRead(HexViewRom, 16), 0xA9);
  hex.cursor = 16;
  EXPECT_EQ(HexInput("EAEA"), 2);
  EXPECT_EQ(DbgGetMem(0x8000), 0xEA);   // the running game sees it at once
  hex.cursor = 16 + 0x100;
  HexInput("55");
  ASSERT_EQ(hex.rom_edits.size(), 2u);
  HexColour text, back;
  HexColours(17, &text, &back);
  EXPECT_EQ(text.r, 255);
  EXPECT_EQ(text.g, 0);
  ASSERT_TRUE(HexUndo());
  EXPECT_EQ(HexRead(HexViewRom, 16 + 0x100), 0xEA);
  EXPECT_EQ(hex.cursor, 16 + 0x100);
  std::string error;
  ASSERT_TRUE(HexSaveRom(nullptr, &error)) << error;
  EXPECT_TRUE(hex.rom_edits.empty());
  EXPECT_FALSE(HexUndo());
  HexColours(17, &text, &back);
  EXPECT_EQ(text.r, 0);   // red marks gone, the bytes stay
  std::vector<uint8_t> expected = image_;
  expected[16] = expected[17] = 0xEA;
  EXPECT_EQ(TestReadFile(path_), expected);
}

TEST_F(HexEditorTest, FailedSaveReportsAndKeepsTheEdits) {
  HexSwitchView(HexViewRom);
  hex.cursor = 20;
  HexInput("77");
  ASSERT_EQ(remove(path_.c_str()), 0);
  ASSERT_TRUE(TestWriteFile(dir_ + "/plain", std::string("x")));
  std::string error;
  EXPECT_FALSE(HexSaveRom((dir_ + "/plain/game.nes").c_str(), &error));
  EXPECT_NE(error.find("plain/game.nes"), std::string::npos);
  EXPECT_EQ(hex.rom_edits.size(), 1u);
  EXPECT_EQ(HexRead(HexViewRom, 20), 0x77);
}

TEST_F(HexEditorTest, HeaderBytesAreRefusedButStillUndoable) {
  HexSwitchView(HexViewRom);
  hex.cursor = 5;
  HexInput("33");
  EXPECT_EQ(ines_header[5], 1);
  EXPECT_EQ(hex.messages, std::vector<std::string>{"Sorry"});
  EXPECT_EQ(hex.rom_edits.size(), 1u);
  HexUndo();
  EXPECT_EQ(hex.messages.size(), 2u);
  EXPECT_EQ(ines_header[5], 1);
}

TEST_F(HexEditorTest, PasteStopsAtTheEndOfTheView) {
  hex.cursor = 0xFFFD;
  EXPECT_EQ(HexInput("01 02 03 04 05 06 07 08 09 0A"), 3);
  EXPECT_EQ(hex.cursor, 0xFFFF);
  HexSwitchView(HexViewPpu);
  EXPECT_EQ(hex.cursor, 0x3FFF);
  EXPECT_EQ(hex.selection_end, -1);
}

TEST_F(HexEditorTest, CopyAndTitle) {
  HexGoto(HexViewCpu, 0x8002, 0x8000);
  EXPECT_EQ(hex.cursor, 0x8000);
  EXPECT_EQ(hex.selection_end, 0x8002);
  EXPECT_EQ(HexCopy(), "A90085");
  EXPECT_EQ(HexTitle(), "Hex Editor - Editing RAM Offset 0x008000 - 0x008002, 0x3 bytes selected ");
  hex.text_side = true;
  EXPECT_EQ(HexCopy(), "...");
  HexGoto(HexViewCpu, 0x0010, -1);
  EXPECT_EQ(HexTitle(), "Hex Editor - Editing RAM Offset 0x000010");
  // Scrolled into view: the row becomes the last shown one.
  HexGoto(HexViewCpu, 0x1234, -1);
  EXPECT_EQ(hex.first_row, 0x1230 - 256 + 16);
  HexGoto(HexViewCpu, 0x10000, -1);   // out of range: nothing
  EXPECT_EQ(hex.cursor, 0x1234);
}

TEST_F(HexEditorTest, FindPatternsAndOrder) {
  EXPECT_EQ(HexFindPattern("a9 00", false), (std::vector<uint8_t>{0xA9, 0x00}));
  EXPECT_EQ(HexFindPattern("a90", false), (std::vector<uint8_t>{0xA9}));
  std::string error;
  hex.find_text = "zz";
  EXPECT_EQ(HexFind(&error), -1);
  EXPECT_EQ(error, "Invalid String");
  hex.find_text = "a9 00 85";
  hex.cursor = 0x0000;
  EXPECT_EQ(HexFind(&error), 0x8000);
  EXPECT_EQ(hex.selection_end, 0x8002);
  // A match at the cursor itself is never found.
  hex.selection_end = -1;
  EXPECT_EQ(HexFind(&error), -1);
  EXPECT_EQ(error, "String Not Found");
  hex.find_upward = true;
  hex.cursor = 0x9000;
  EXPECT_EQ(HexFind(&error), 0x8000);
  hex.find_upward = false;
  hex.find_as_text = true;
  RAM[0x40] = 'H';
  RAM[0x41] = 'i';
  hex.find_text = "Hi";
  hex.cursor = 0x100;
  EXPECT_EQ(HexFind(&error), 0x840);   // the RAM mirror comes first
  hex.cursor = 0x1F00;
  EXPECT_EQ(HexFind(&error), 0x40);   // past the last mirror: wraps to the start
}

TEST_F(HexEditorTest, TableFiles) {
  int bad = 0;
  ASSERT_TRUE(HexLoadTableText("41=A\n0D=RET\n5=x\n\nx\n", &bad));
  EXPECT_TRUE(hex.table_loaded);
  EXPECT_EQ(hex.char_table[0x41], 'A');
  EXPECT_EQ(hex.char_table[0x0D], 13);
  EXPECT_EQ(hex.char_table[0x05], 'x');
  EXPECT_EQ(hex.char_table[0x20], 0);   // unnamed entries are 0
  // Text on the character side goes through the table.
  hex.text_side = true;
  hex.cursor = 0x200;
  HexInput("Ax");
  EXPECT_EQ(RAM[0x200], 0x41);
  EXPECT_EQ(RAM[0x201], 0x05);

  struct Case {
    const char* text;
    int line;
  } cases[] = {{"41=A\nG1=x\n", 2}, {"41A\n", 1}, {"\n\n42=B\n4", 0}, {"41=A\n" + 0, 0}};
  for (const Case& c : cases) {
    bad = 0;
    bool ok = HexLoadTableText(c.text, &bad);
    EXPECT_EQ(ok, c.line == 0) << c.text;
    EXPECT_EQ(bad, c.line) << c.text;
    if (!ok) {
      EXPECT_FALSE(hex.table_loaded);
      EXPECT_EQ(hex.char_table[0x41], 'A');   // the default table is back
      EXPECT_EQ(hex.char_table[0x05], '.');
    }
  }
  std::string error;
  ASSERT_TRUE(TestWriteFile(dir_ + "/bad.tbl", std::string("41=A\n42=B\nzz\n")));
  EXPECT_FALSE(HexLoadTableFile((dir_ + "/bad.tbl").c_str(), &error));
  EXPECT_EQ(error, dir_ + "/bad.tbl: Error Loading Table File At Line 3");
  EXPECT_FALSE(HexLoadTableFile((dir_ + "/none.tbl").c_str(), &error));
  EXPECT_NE(error.find("none.tbl"), std::string::npos);
}

TEST_F(HexEditorTest, BookmarksLimitAndMenuTexts) {
  for (int i = 0; i < kHexMaxBookmarks; i++) {
    hex.cursor = 0x100 + i;
    ASSERT_EQ(HexToggleBookmark("b" + std::to_string(i)), 1);
  }
  hex.cursor = 0x500;
  EXPECT_EQ(HexToggleBookmark("one too many"), -1);
  EXPECT_EQ(HexBookmarkMenuText(0), "$0100 - b0\tCTRL-0");
  EXPECT_EQ(HexBookmarkMenuText(9), "$0109 - b9\tCTRL-9");
  EXPECT_EQ(HexBookmarkMenuText(10), "$010A - b10");
  hex.cursor = 0x105;
  EXPECT_EQ(HexToggleBookmark(""), 0);   // removes it; the later ones move up
  EXPECT_EQ(hex.bookmarks[5].address, 0x106);
  EXPECT_EQ(HexFindBookmark(0x10000), -1);
  HexBookmarkShow(5);
  EXPECT_EQ(hex.cursor, 0x106);
  EXPECT_EQ(hex.first_row, 0x100);
}

TEST_F(HexEditorTest, DumpsAreWrittenWholeOrReported) {
  RAM[0x7FF] = 0x5A;
  ppu.palette_ram[0] = 0x21;
  std::string error;
  ASSERT_TRUE(HexDumpRam((dir_ + "/ram.bin").c_str(), &error));
  std::vector<uint8_t> ram = TestReadFile(dir_ + "/ram.bin");
  ASSERT_EQ(ram.size(), 2048u);
  EXPECT_EQ(ram[0x7FF], 0x5A);
  ASSERT_TRUE(HexDumpPpu((dir_ + "/ppu.bin").c_str(), &error));
  std::vector<uint8_t> ppu = TestReadFile(dir_ + "/ppu.bin");
  ASSERT_EQ(ppu.size(), 16384u);
  EXPECT_EQ(ppu[0x3F00], 0x21);
  ASSERT_TRUE(TestWriteFile(dir_ + "/plain", std::string("x")));
  EXPECT_FALSE(HexDumpRam((dir_ + "/plain/ram.bin").c_str(), &error));
  EXPECT_EQ(error.substr(0, 13), "Saving failed");
}

TEST_F(HexEditorTest, QuickBreakpointsTakeTheSelection) {
  HexGoto(HexViewCpu, 0x300, 0x30F);
  ASSERT_TRUE(HexAddBreakpoint(0x305, BreakEnabled | BreakWrite));
  ASSERT_EQ(dbg.breakpoint_count, 1);
  EXPECT_EQ(dbg.breakpoints[0].address, 0x300);
  EXPECT_EQ(dbg.breakpoints[0].end_address, 0x30F);
  HexSwitchView(HexViewPpu);
  ASSERT_TRUE(HexAddBreakpoint(0x2000, BreakEnabled | BreakRead));
  EXPECT_EQ(dbg.breakpoints[1].address, 0x2000);
  EXPECT_EQ(dbg.breakpoints[1].end_address, 0);
  EXPECT_TRUE(dbg.breakpoints[1].flags & BreakPpuMem);
}

}  // namespace

namespace {

TEST_F(HexEditorTest, FreezingHoldsTheByteThroughOneCheat) {
  RAM[0x40] = 0x63;
  hex.cursor = 0x40;
  HexFreeze(HexFreezeOn);
  HexFreeze(HexFreezeOn);   // twice: still exactly one cheat, the value taken anew
  EXPECT_EQ(CheatCount(), 1);
  EXPECT_TRUE(HexIsFrozen(0x40));
  HexColour text, back;
  HexColours(0x40, &text, &back);
  EXPECT_EQ(text.b, 255);
  // The game's own stores do not change what it reads back. (Cleared first,
  // so that closing the image leaves no cheat file behind for other tests.)
  HexUnfreezeAll();
  Load({{0x8000, {0xA9, 0x01, 0x85, 0x40, 0x4C, 0x00, 0x80}}});   // LDA #1, STA $40, JMP $8000
  RAM[0x40] = 0x63;
  hex.cursor = 0x40;
  HexFreeze(HexFreezeOn);
  EmuFrame(nullptr, nullptr, nullptr);
  EXPECT_EQ(DbgGetMem(0x40), 0x63);
  // Toggle on 0x2000 (outside work RAM) does nothing; unfreeze all clears.
  hex.cursor = 0x2000;
  int before = CheatCount();
  HexFreeze(HexFreezeToggle);
  EXPECT_EQ(CheatCount(), before);
  HexUnfreezeAll();
  EXPECT_EQ(CheatCount(), 0);
}

// The middle button toggles the one address under the pointer, whatever
// the selection, and only freezable addresses of the NES memory view.
TEST_F(HexEditorTest, MiddleClickTogglesOneAddress) {
  struct Case {
    int view;
    uint32_t address;
    bool acts;
  };
  const Case cases[] = {
      {HexViewCpu, 0x0042, true}, {HexViewCpu, 0x1FFF, true}, {HexViewCpu, 0x6000, true},
      {HexViewCpu, 0x2000, false}, {HexViewCpu, 0x8000, false}, {HexViewPpu, 0x0042, false},
  };
  hex.cursor = 0x10;
  hex.selection_end = 0x20;   // not used by the middle button
  for (const Case& c : cases) {
    HexSwitchView(c.view);
    EXPECT_EQ(HexFreezeToggleAt(c.address), c.acts) << std::hex << c.address;
    EXPECT_EQ(CheatCount(), c.acts ? 1 : 0) << std::hex << c.address;
    CheatInfo info;
    if (c.acts && CheatGet(0, &info)) {
      EXPECT_EQ(info.addr, c.address);
      EXPECT_EQ(info.compare, -1);
      EXPECT_EQ(info.type, CheatReadSubstitute);
    }
    EXPECT_EQ(HexFreezeToggleAt(c.address), c.acts);   // and back
    EXPECT_EQ(CheatCount(), 0);
  }
}

// The converter gets the code that makes the ROM byte read as it is now.
TEST_F(HexEditorTest, GameGenieCodeOfAnAddress) {
  std::string code = HexGenieCode(0x8002);   // the 85 of STA
  ASSERT_EQ(code.size(), 6u);
  int addr, val, compare;
  ASSERT_TRUE(CheatDecodeGameGenie(code.c_str(), &addr, &val, &compare));
  EXPECT_EQ(addr, 0x8002);
  EXPECT_EQ(val, 0x85);
  EXPECT_EQ(compare, -1);
  EXPECT_EQ(HexGenieCode(0x7FFF), "");
  EXPECT_EQ(HexGenieCode(0x10000), "");
}

}  // namespace
