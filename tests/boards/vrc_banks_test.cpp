// Register-level bank tables of the Konami VRC boards: one row per write,
// with the banks and the name-table arrangement it leaves. Rows of the same
// board continue from the row before; a new board starts from power-on.
// PRG is 256 KiB (8 KiB banks 0-31), CHR 128 KiB (1 KiB banks 0-127).
// Boards: Vrc4Ines21Init Vrc2Ines22Init Vrc4Ines23Init Vrc4Ines25Init
// Vrc6Ines24Init Vrc6Ines26Init Vrc3Ines73Init Vrc1Ines75Init Vrc7Ines85Init
// Vrc1Ines151Init (loaded by their iNES numbers).
#include <sstream>
#include "core/boards/board.h"
#include "core/emu.h"
#include "core/ines.h"
#include "core/sound/vrc7_sound.h"
#include "tests/boards/vrc_fixture.h"

namespace {

struct BankRow {
  int mapper;
  uint32_t address;
  int value;          // -1: no write, only check the power-on banks
  const char* expect; // "8000=5 C000=30 0400=12 V": CPU/PPU address = bank, arrangement
};

const BankRow kRows[] = {
    // Power-on of every board: 0, 1, second-last, last; CHR 8 KiB bank 0.
    {21, 0, -1, "8000=0 A000=1 C000=30 E000=31 0000=0 1C00=7 V"},
    // VRC4 as board 21: sub-registers on A1/A6 and A2/A7.
    {21, 0x8000, 5, "8000=5 C000=30"},
    {21, 0xA000, 7, "A000=7"},
    {21, 0x9002, 2, "8000=30 C000=5"},     // PRG swap
    {21, 0x8000, 9, "8000=30 C000=9 E000=31"},
    {21, 0x9004, 0, "8000=9 C000=30"},     // swap back
    {21, 0xB000, 0x0A, "0000=10"},
    {21, 0xB040, 0x03, "0000=58"},         // $B040 is $B002: high nibble
    {21, 0xB080, 0x04, "0400=4"},          // $B080 is $B004: CHR 1 low
    {21, 0xE0C0, 0x07, "1C00=112"},        // CHR 7 high nibble (CHR 7 was bank 7 before)
    {21, 0x9000, 1, "H"},
    {21, 0x9000, 2, "A"},
    {21, 0x9000, 3, "B"},
    {21, 0x9000, 0, "V"},
    // VRC2 as board 22: A1 and A0 crossed, CHR registers shifted down, no PRG mode.
    {22, 0x8000, 5, "8000=5 C000=30"},
    {22, 0x9002, 2, "8000=5 C000=30 A"},   // every $9xxx address is mirroring
    {22, 0x9FFF, 1, "H"},
    {22, 0xB000, 0x0A, "0000=5"},
    {22, 0xB002, 0x03, "0000=29"},         // A1 picks the high nibble: $3A >> 1
    {22, 0xB001, 0x08, "0400=4"},          // A0 picks the second register
    {22, 0xE003, 0x0F, "1C00=120"},        // registers start at 0: $F0 >> 1
    {22, 0xF000, 0xFF, "8000=5 1C00=120 H"}, // nothing at $F000
    // Board 23: any of A0, A2, A4, A6 and A1, A3, A5, A7.
    {23, 0x8000, 5, "8000=5"},
    {23, 0x9002, 2, "8000=30 C000=5"},
    {23, 0x8000, 6, "8000=30 C000=6"},
    {23, 0x9008, 0, "8000=6 C000=30"},
    {23, 0x9000, 0xFF, "V"},               // $FF is ignored
    {23, 0xC010, 0x05, "0800=80"},         // A4: high nibble of CHR 2
    {23, 0xC000, 0x06, "0800=86"},
    {23, 0xC020, 0x01, "0C00=1"},          // A5: CHR 3
    // Board 25: A1/A3 and A0/A2; the PRG mode sits at s = 2 only.
    {25, 0x8000, 5, "8000=5"},
    {25, 0x9002, 2, "8000=5 C000=30"},     // s = 1: ignored
    {25, 0x9001, 2, "8000=30 C000=5"},
    {25, 0x9004, 0, "8000=5 C000=30"},
    {25, 0xB002, 0x02, "0000=32"},         // A1: high nibble
    {25, 0xB001, 0x03, "0400=3"},          // A0: CHR 1
    // VRC6 as board 24.
    {24, 0x8000, 3, "8000=6 A000=7 C000=30"},
    {24, 0x8001, 5, "8000=6"},             // only $8000 itself
    {24, 0xC000, 9, "C000=9 E000=31"},
    {24, 0xD000, 20, "0000=20"},
    {24, 0xD003, 23, "0C00=23"},
    {24, 0xE001, 25, "1400=25"},
    {24, 0xE003, 27, "1C00=27"},
    {24, 0xB003, 0x0C, "B"},
    {24, 0xB003, 0x0D, "B"},               // not a mirroring code
    {24, 0xB003, 0x04, "H"},
    {24, 0xB003, 0x8C, "B"},
    {24, 0xB003, 0x08, "A"},
    {24, 0xB003, 0x00, "V"},
    // Board 26: address lines 0 and 1 crossed.
    {26, 0xD001, 40, "0000=0 0800=40"},
    {26, 0xD002, 41, "0400=41"},
    {26, 0xB003, 0x04, "H"},
    // VRC3: one 16 KiB bank.
    {73, 0xF000, 2, "8000=4 A000=5 C000=30"},
    {73, 0xE000, 5, "8000=4"},
    // VRC1 as board 75: the fifth CHR bit in $9000.
    {75, 0x8000, 3, "8000=3"},
    {75, 0xA000, 4, "A000=4"},
    {75, 0xC000, 5, "C000=5 E000=31"},
    {75, 0xE000, 0x0F, "0000=60 0C00=63"},
    {75, 0x9000, 0x03, "0000=124 1000=0 H"},
    {75, 0xF000, 0x02, "1000=8 1C00=11"},
    {75, 0x9000, 0x04, "0000=60 1000=72 V"},  // CHR 1 fifth bit: 16 + 2
    // The VS System's board 151: plain 4 KiB registers, no $9000.
    {151, 0xE000, 0x11, "0000=68"},
    {151, 0xF000, 0x03, "1000=12"},
    {151, 0x9000, 0x07, "0000=68 1000=12 V"},
    // VRC7: A3 acts as A4.
    {85, 0x8000, 3, "8000=3"},
    {85, 0x8010, 4, "A000=4"},
    {85, 0x8008, 5, "A000=5"},
    {85, 0x9000, 6, "C000=6 E000=31"},
    {85, 0xA000, 10, "0000=10"},
    {85, 0xA008, 11, "0400=11"},
    {85, 0xA010, 12, "0400=12"},
    {85, 0xB000, 13, "0800=13"},
    {85, 0xD018, 14, "1C00=14"},
    {85, 0xE000, 1, "H"},
    {85, 0xE000, 2, "A"},
    {85, 0xE008, 3, "A"},                 // A3 as A4: the reload register
    {85, 0xE000, 3, "B"},
    {85, 0xE000, 0, "V"},
};

class VrcBanks : public VrcTest {
 protected:
  void Check(const BankRow& row) {
    std::istringstream tokens(row.expect);
    std::string t;
    while (tokens >> t) {
      if (t.size() == 1) {
        EXPECT_EQ(Mirroring(), t[0]) << Where(row);
        continue;
      }
      uint32_t address = static_cast<uint32_t>(std::stoul(t.substr(0, 4), nullptr, 16));
      int bank = std::stoi(t.substr(5));
      if (address >= 0x8000) EXPECT_EQ(Prg(address), bank) << Where(row) << " at $" << t.substr(0, 4);
      else EXPECT_EQ(Chr(address), bank) << Where(row) << " at PPU $" << t.substr(0, 4);
    }
  }
  static std::string Where(const BankRow& row) {
    std::ostringstream s;
    s << "board " << row.mapper << " after $" << std::hex << row.address << " = " << std::dec << row.value;
    return s.str();
  }
};

TEST_F(VrcBanks, EachWriteSelectsItsBanks) {
  int loaded = -1;
  for (const BankRow& row : kRows) {
    if (row.mapper != loaded) {
      Load(row.mapper);
      loaded = row.mapper;
    }
    if (row.value >= 0) Write(row.address, static_cast<uint8_t>(row.value));
    Check(row);
  }
}

// Every board leaves a four-screen image's arrangement alone.
TEST_F(VrcBanks, FourScreenImagesKeepTheirNameTables) {
  struct { int mapper; uint32_t address; uint8_t value; } writes[] = {
      {21, 0x9000, 1}, {22, 0x9000, 3}, {23, 0x9000, 2}, {25, 0x9000, 1}, {75, 0x9000, 1},
      {85, 0xE000, 1}, {85, 0xE000, 3}};
  for (const auto& w : writes) {
    Load(w.mapper, 256, 128, 8);
    uint8_t* third = nt_pages[2];
    ASSERT_NE(third, nt_ram);
    Write(w.address, w.value);
    EXPECT_EQ(nt_pages[2], third) << "board " << w.mapper;
    EXPECT_EQ(ines_mirroring, 2) << "board " << w.mapper;
  }
}

// CHR RAM boards (VRC7 without CHR ROM, VRC3) write through the pattern tables.
TEST_F(VrcBanks, ChrRamIsWritable) {
  for (int mapper : {85, 73}) {
    Load(mapper, 128, 0);
    chr_pages[1][0x0400] = 0x5A;
    EXPECT_EQ(chr_pages[1][0x0400], 0x5A) << mapper;
    EXPECT_TRUE(chr_page_is_ram & 2) << mapper;
  }
}

// Work RAM answers at $6000-$7FFF on every board.
TEST_F(VrcBanks, WorkRamAt6000) {
  for (int mapper : {21, 22, 23, 24, 25, 26, 73, 75, 85, 151}) {
    Load(mapper);
    Write(0x6123, 0xA5);
    Write(0x7FFF, 0x3C);
    EXPECT_EQ(CartRead(0x6123) == 0xA5 || bus_readers[0x6123](0x6123) == 0xA5, true) << mapper;
    EXPECT_EQ(bus_readers[0x7FFF](0x7FFF), 0x3C) << mapper;
  }
}

}  // namespace

namespace {

// A battery-backed VRC image keeps its work RAM across a close and a load.
TEST_F(VrcBanks, BatteryWorkRamSurvivesReload) {
  for (int mapper : {21, 85}) {
    Load(mapper, 256, 128, 2);
    Write(0x6000, 0x12);
    Write(0x7FFE, 0x34);
    EmuCloseGame();
    Load(mapper, 256, 128, 2);
    EXPECT_EQ(bus_readers[0x6000](0x6000), 0x12) << mapper;
    EXPECT_EQ(bus_readers[0x7FFE](0x7FFE), 0x34) << mapper;
    Write(0x6000, 0);
    Write(0x7FFE, 0);
    EmuCloseGame();
  }
}

}  // namespace

namespace {

// The sound registers reach the chips through the boards' own decoding:
// board 26 crosses A0 and A1 before the VRC6 sees them, and the VRC7 takes
// data only at $9030 itself.
TEST_F(VrcBanks, SoundWritesReachTheChips) {
  Load(24);
  Write(0x9001, 0x11);
  Write(0xA002, 0x22);
  Write(0xB000, 0x33);
  EXPECT_EQ(old_style.bytes[8 + 1], 0x11);
  EXPECT_EQ(old_style.bytes[8 + 5], 0x22);
  EXPECT_EQ(old_style.bytes[8 + 6], 0x33);
  Load(26);
  Write(0x9001, 0x44);   // $9002 after the crossing
  Write(0xB002, 0x55);   // $B001
  EXPECT_EQ(old_style.bytes[8 + 2], 0x44);
  EXPECT_EQ(old_style.bytes[8 + 7], 0x55);
  Load(85);
  Write(0x9010, 0x30);
  Write(0x9030, 0x47);
  EXPECT_EQ(vrc7_opll.regs[0x30], 0x47);
  EXPECT_EQ(vrc7_opll.ch[0].instrument, 4);
  Write(0x9018, 0x31);   // A3 as A4: still the select register
  Write(0x9030, 0x52);
  EXPECT_EQ(vrc7_opll.regs[0x31], 0x52);
  Write(0x9038, 0x33);   // with A3 as A4 this is $9038, a select, not data
  Write(0x9030, 0x61);
  EXPECT_EQ(vrc7_opll.regs[0x33], 0x61);
  EXPECT_EQ(vrc7_opll.regs[0x30], 0x47);
  // While $E000 bit 6 holds the chip in reset, it is cleared and deaf.
  Write(0xE000, 0x40);
  EXPECT_EQ(vrc7_opll.regs[0x31], 0);
  Write(0x9010, 0x32);
  Write(0x9030, 0x60);
  EXPECT_EQ(vrc7_opll.regs[0x32], 0);
  Write(0xE000, 0x00);
  Write(0x9010, 0x32);
  Write(0x9030, 0x60);
  EXPECT_EQ(vrc7_opll.regs[0x32], 0x60);
}

}  // namespace
