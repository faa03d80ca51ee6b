// Code/data log bits for code, data, indirect data, indirect code and the
// CPU windows, the vector fetches, the counts, and the ".cdl" files.
#include <cstdio>
#include <fstream>
#include "core/ines.h"
#include "tests/debugger/debugger_fixture.h"

namespace dbg_test {
namespace {

// Checks which PRG bytes the code/data log marks, how it counts them, and how logs and stripped
// images go to disk. The fixture places a few instructions in a 32 KiB cartridge, opens the log
// and then starts it; the tests log single instructions in an order they choose and look at the
// shared cdl state. An index into cdl.log is the CPU address minus $8000, so $C123 is entry
// 0x4123.
class CdlTest : public DebuggerTest {
 protected:
  void SetUp() override {
    DebuggerTest::SetUp();
    Load({{0x8000, {0xAD, 0x23, 0xC1}},    // LDA $C123
          {0x8003, {0xB1, 0x10}},          // LDA ($10),Y
          {0x8005, {0x6C, 0x00, 0x02}},    // JMP ($0200)
          {0xA000, {0xEA}},                // target of the jump
          {0xC123, {0xEA}}});
    std::string error;
    ASSERT_TRUE(CdlOpen(&error)) << error;
    CdlStart();
  }
  // Logs the instruction at pc instead of running it, so Y and any pointer in RAM must be in place
  // before the call.
  static void Log(uint16_t pc, uint8_t y = 0) {
    At(pc, 0, 0, y);
    CdlLogInstruction();
  }
};

TEST_F(CdlTest, CodeAndDataBytesGetTheirBitsAndWindows) {
  Log(0x8000);
  for (int i = 0; i < 3; i++) EXPECT_EQ(cdl.log[i], CdlCode) << i;
  // Bits 2 and 3 hold the 8 KiB CPU window of the access: (0xC123 - 0x8000) >> 13 is 2, and 2 << 2
  // gives 0x08.
  EXPECT_EQ(cdl.log[0x4123], CdlData | 0x08);
  EXPECT_EQ(cdl.code_count, 3u);
  EXPECT_EQ(cdl.data_count, 1u);
  EXPECT_EQ(cdl.undefined_count, 32768u - 4);
  Log(0x8000);   // again: nothing changes
  EXPECT_EQ(cdl.code_count, 3u);
  EXPECT_EQ(cdl.undefined_count, 32768u - 4);
  // The data byte executed later: both bits, counted out of "undefined" once.
  Log(0xC123);
  // The byte now counts as code and as data, so the three counts add up to 4 + 1 + 32764 = 32769,
  // one more than the PRG size.
  EXPECT_EQ(cdl.log[0x4123], CdlCode | CdlData | 0x08);
  EXPECT_EQ(cdl.code_count, 4u);
  EXPECT_EQ(cdl.undefined_count, 32768u - 4);
}

TEST_F(CdlTest, IndirectDataAndIndirectCodeAreMarked) {
  RAM[0x10] = 0x00;
  RAM[0x11] = 0xE0;   // ($10),Y with Y = 5: $E005
  Log(0x8003, 5);
  EXPECT_EQ(cdl.log[0x6005], CdlData | CdlIndirectData | 0x0C);
  RAM[0x200] = 0x00;
  RAM[0x201] = 0xA0;
  Log(0x8005);        // JMP ($0200) to $A000
  EXPECT_EQ(cdl.log[0x5], CdlCode);
  // The indirect jump marks only the instruction logged right after it, so nothing may be logged
  // between the JMP and its target.
  Log(0xA000);
  EXPECT_EQ(cdl.log[0x2000], CdlCode | CdlIndirectCode | 0x04);
  Log(0x8000);        // not after a jump any more
  EXPECT_EQ(cdl.log[0], CdlCode);
}

TEST_F(CdlTest, RamCodeLogsNothingAndVectorsAreData) {
  RAM[0x300] = 0xAD;
  RAM[0x301] = 0x00;
  RAM[0x302] = 0x80;   // LDA $8000 from RAM: the operand is still data
  Log(0x0300);
  EXPECT_EQ(cdl.code_count, 0u);
  EXPECT_EQ(cdl.log[0], CdlData);
  CdlLogVector(1);
  // Vector 1 is the pair at $FFFA; 0x0E is the data bit plus 0x0C for the window at $E000.
  EXPECT_EQ(cdl.log[0x7FFA], 0x0E);
  EXPECT_EQ(cdl.log[0x7FFB], 0x0E);
  EXPECT_EQ(cdl.data_count, 3u);
  // A real run marks the reset vector before the first instruction.
  CdlReset();
  // No CdlStart follows the reset: the log is emptied but logging stays on, which the code count
  // after the frame shows.
  EmuPower();
  EmuFrame(nullptr, nullptr, nullptr);
  EXPECT_EQ(cdl.log[0x7FFC], 0x0E);
  EXPECT_EQ(cdl.log[0x7FFD], 0x0E);
  EXPECT_GT(cdl.code_count, 0u);
}

TEST_F(CdlTest, SavedLogsMergeBackAndBadFilesChangeNothing) {
  Log(0x8000);
  Log(0x8003);
  std::string path = ::testing::TempDir() + "cdl_test.cdl";
  std::string error;
  ASSERT_TRUE(CdlSave(path.c_str(), &error)) << error;
  uint32_t code = cdl.code_count, data = cdl.data_count, undefined = cdl.undefined_count;
  CdlReset();
  ASSERT_TRUE(CdlLoad(path.c_str(), &error)) << error;
  EXPECT_EQ(cdl.code_count, code);
  EXPECT_EQ(cdl.data_count, data);
  EXPECT_EQ(cdl.undefined_count, undefined);
  ASSERT_TRUE(CdlLoad(path.c_str(), &error));   // twice: nothing changes
  EXPECT_EQ(cdl.code_count, code);
  EXPECT_EQ(cdl.undefined_count, undefined);

  struct Bad {
    std::string bytes;
    const char* reason;
  };
  // The third file has the right size and its bad byte at the very end, so a loader that merged
  // while still checking would already have set entry 0x10, which has to stay 0.
  const Bad bad[] = {{std::string(100, '\1'), "holds 100 bytes"},
                     {std::string(40000, '\1'), "holds more than 32768 bytes"},
                     {std::string(32767, '\1') + "\xFF", "byte 32767 has flags"},
                     {"", "holds 0 bytes"}};
  std::string bad_path = ::testing::TempDir() + "cdl_test_bad.cdl";
  for (const Bad& b : bad) {
    { std::ofstream(bad_path, std::ios::binary) << b.bytes; }
    EXPECT_FALSE(CdlLoad(bad_path.c_str(), &error));
    EXPECT_NE(error.find(b.reason), std::string::npos) << error;
    EXPECT_NE(error.find(bad_path), std::string::npos) << error;
    EXPECT_EQ(cdl.code_count, code);
    EXPECT_EQ(cdl.log[0x10], 0);
  }
  // /dev/null is not a directory, so a path below it cannot be opened even with full permissions.
  EXPECT_FALSE(CdlLoad("/dev/null/x.cdl", &error));
  EXPECT_FALSE(CdlSave("/dev/null/x.cdl", &error));
  remove(path.c_str());
  remove(bad_path.c_str());
}

TEST_F(CdlTest, StrippedImageKeepsOnlyLoggedBytes) {
  std::string path = ::testing::TempDir() + "cdl_stripped.nes";
  std::string error;
  EXPECT_FALSE(CdlSaveStripped(path.c_str(), &error));
  EXPECT_EQ(error, "Unable to Generate Stripped Rom. Get Something Logged and try again.");
  Log(0x8000);
  ASSERT_TRUE(CdlSaveStripped(path.c_str(), &error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), image_.size());
  EXPECT_EQ(file[16], 0xAD);
  EXPECT_EQ(file[16 + 0x4123], 0xEA);   // data kept
  // The image holds 0xB1 here, the opcode at $8003, so the zero comes from the stripping.
  EXPECT_EQ(file[16 + 3], 0);           // never logged
  EXPECT_EQ(file[16 + 32768], image_[16 + 32768]);   // CHR unchanged
  remove(path.c_str());
}

TEST_F(CdlTest, StatisticsReadAsCountAndPercentage) {
  Log(0x8000);
  // 3 / 32768 is 0.0092 percent and 32764 / 32768 is 99.988 percent, each rounded to two decimals.
  EXPECT_EQ(CdlStatText(cdl.code_count), "0x000003 0.01%");
  EXPECT_EQ(CdlStatText(cdl.undefined_count), "0x007ffc 99.99%");
}

}  // namespace
}  // namespace dbg_test
