// The homebrew boards (Action 53, UNROM 512, the 4 KiB-slot board, GTROM),
// the flash chip two of them save to, KS-7057 and the 64-in-1 multicart:
// the banks each sequence of writes selects on BoardTest's tagged image,
// and the flash command sequences.
// Boards: Homebrew28Init Homebrew30Init Homebrew31Init Homebrew111Init Kaiser7057Init Bmc64in1NoRepeatInit.
#include <cstring>
#include "core/boards/families.h"
#include "core/boards/flash_sst39.h"
#include "core/cpu.h"
#include "core/ines.h"
#include "core/nes20.h"
#include "core/ppu/ppu.h"
#include "tests/boards/bank_table.h"

namespace {

#define CHR_RAM \
  { kRam, kRam, kRam, kRam, kRam, kRam, kRam, kRam }

// Board 30 as different headers wire it: byte 6 bits 3 and 0, the
// submapper and the battery bit.
void Header30(uint8_t flags6, int submapper, bool battery, CartInfo* info) {
  memset(ines_header, 0, sizeof ines_header);
  ines_header[6] = flags6;
  ines_nes2 = Nes2Info{};
  if (submapper) {
    ines_nes2.present = true;
    ines_nes2.submapper = submapper;
  }
  info->battery = battery;
  Homebrew30Init(info);
}
void U512Horizontal(CartInfo* info) { Header30(0, 0, false, info); }
void U512Vertical(CartInfo* info) { Header30(1, 0, false, info); }
void U512OneScreen(CartInfo* info) { Header30(8, 0, true, info); }
void U512Latched(CartInfo* info) { Header30(0, 3, false, info); }
void Plain(CartInfo* info, BoardInit init) {
  ines_nes2 = Nes2Info{};
  init(info);
}
void A53(CartInfo* info) { Plain(info, Homebrew28Init); }

const BankCase kHomebrew[] = {
    // 28: power = last bank fixed at $C000, one-screen A.
    {"a53_power", A53, {}, {124, 125, 126, 127}, CHR_RAM, NT_SCREEN_A, 1024, 0},
    {"a53_nrom256",
     A53,
     {{0x5000, 0x81}, {0x8000, 3}, {0x5000, 0x80}, {0x8000, 0x02}},
     {12, 13, 14, 15},
     CHR_RAM,
     NT_VERTICAL,
     1024,
     0},
    {"a53_unrom_128k_outer",
     A53,
     {{0x5000, 0x81}, {0x8000, 1}, {0x5000, 0x80}, {0x8000, 0x2F}, {0x5000, 0x01}, {0x8000, 5}},
     {10, 11, 6, 7},
     CHR_RAM,
     NT_HORIZONTAL,
     1024,
     0},
    {"a53_unrom180_64k_outer",
     A53,
     {{0x5000, 0x81}, {0x8000, 2}, {0x5000, 0x80}, {0x8000, 0x1A}, {0x5000, 0x01}, {0x8000, 3}},
     {8, 9, 14, 15},
     CHR_RAM,
     NT_VERTICAL,
     1024,
     0},
    {"a53_d4_picks_screen",
     A53,
     {{0x5000, 0x00}, {0x8000, 0x12}},
     {124, 125, 126, 127},
     CHR_RAM,
     NT_SCREEN_B,
     1024,
     0},
    // 30: bus conflicts without the battery bit ($E000 holds tag 63).
    {"u512_power", U512Horizontal, {}, {0, 1, 62, 63}, CHR_RAM, NT_HORIZONTAL, 512, 0},
    {"u512_bus_conflict",
     U512Vertical,
     {{0xE000, 0x25}, {0xC000, 0x41}},
     {0, 1, 62, 63},
     CHR_RAM,
     NT_VERTICAL,
     512,
     0},
    {"u512_latch", U512Vertical, {{0xE000, 0x25}}, {10, 11, 62, 63}, CHR_RAM, NT_VERTICAL, 512, 0},
    {"u512_one_screen_d7", U512OneScreen, {{0xC000, 0x85}}, {10, 11, 62, 63}, CHR_RAM, NT_SCREEN_B, 512, 0},
    {"u512_flash_board_ignores_8000",
     U512OneScreen,
     {{0x8000, 0x05}},
     {0, 1, 62, 63},
     CHR_RAM,
     NT_SCREEN_A,
     512,
     0},
    {"u512_sub3_latched_vertical",
     U512Latched,
     {{0xC000, 0x81}},
     {2, 3, 62, 63},
     CHR_RAM,
     NT_VERTICAL,
     512,
     0},
    {"u512_sub3_latched_horizontal",
     U512Latched,
     {{0xC000, 0x01}},
     {2, 3, 62, 63},
     CHR_RAM,
     NT_HORIZONTAL,
     512,
     0},
    // 31: slot n of $5FF8-$5FFF is $8000 + n x 4 KiB.
    {"m31_slots",
     Homebrew31Init,
     {{0x5FF8, 10}, {0x5FFA, 7}, {0x5FFC, 0x21}, {0x5FFE, 0x41}},
     {5, 3, 16, 32},
     CHR_RAM,
     NT_ANY,
     1024,
     0},
    {"m31_5000_mirror", Homebrew31Init, {{0x5000, 4}}, {2, 0, 0, 0}, CHR_RAM, NT_ANY, 1024, 0},
    // 111: one 32 KiB page, no fixed bank; both register ranges.
    {"gtrom_power", Homebrew111Init, {}, {0, 1, 2, 3}, CHR_RAM, NT_ANY, 512, 0},
    {"gtrom_5000", Homebrew111Init, {{0x5000, 0x03}}, {12, 13, 14, 15}, CHR_RAM, NT_ANY, 512, 0},
    {"gtrom_7000", Homebrew111Init, {{0x7FFF, 0x3E}}, {56, 57, 58, 59}, CHR_RAM, NT_ANY, 512, 0},
    // 302: $A000 fixed to 8 KiB bank 13, $C000 the last 16 KiB.
    {"ks7057_power", Kaiser7057Init, {}, {0, 13, 14, 15}, CHR_RAM, NT_HORIZONTAL, 128, 0},
    {"ks7057_nibbles",
     Kaiser7057Init,
     {{0xB000, 0x05}, {0xB001, 0x01}, {0x8000, 1}},
     {5, 13, 14, 15},
     CHR_RAM,
     NT_VERTICAL,
     128,
     0},
    // 314: power = NROM-128 of 16 KiB bank 7, vertical.
    {"m314_power", Bmc64in1NoRepeatInit, {}, {14, 15, 14, 15}, CHR_DEFAULT, NT_VERTICAL},
    {"m314_nrom256", Bmc64in1NoRepeatInit, {{0x5001, 0x85}}, {20, 21, 22, 23}, CHR_DEFAULT, NT_VERTICAL},
    {"m314_unrom",
     Bmc64in1NoRepeatInit,
     {{0x5000, 0x00}, {0x5001, 0x05}, {0x8000, 3}},
     {22, 23, 30, 31},
     CHR_DEFAULT,
     NT_VERTICAL},
    {"m314_chr_and_mirroring",
     Bmc64in1NoRepeatInit,
     {{0x5000, 0xA4}, {0x5002, 0x03}},
     {14, 15, 14, 15},
     {112, 113, 114, 115, 116, 117, 118, 119},
     NT_HORIZONTAL},
};
BANK_TABLE_TEST(HomebrewBanks, kHomebrew);

class Homebrew : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    ines_nes2 = Nes2Info{};
    memset(ines_header, 0, sizeof ines_header);
  }
  // UNROM 512 with the battery bit: the latch at $C000, flash at $8000-$BFFF.
  void FlashBoard() {
    MakeCart(512, 0);
    info.battery = 1;
    Homebrew30Init(&info);
    Power();
  }
  // A command step at a chip address, latching the bank that reaches it.
  void Command(uint32_t chip_address, uint8_t value) {
    Write(0xC000, static_cast<uint8_t>(chip_address >> 14));
    Write(0x8000 | (chip_address & 0x3FFF), value);
  }
  void Unlock() {
    Command(0x5555, 0xAA);
    Command(0x2AAA, 0x55);
  }
};

TEST_F(Homebrew, FlashProgramsOnlyClearingBitsAndErasesOneSector) {
  FlashBoard();
  Unlock();
  Command(0x5555, 0xA0);
  Write(0xC000, 3);
  Write(0x8123, 0x04);  // the tag there is 6
  EXPECT_EQ(Read(0x8123), 0x04);
  EXPECT_EQ(prg[3 * 0x4000 + 0x123], 0x04) << "the PRG image itself changes (it is the save)";
  Unlock();
  Command(0x5555, 0xA0);
  Write(0xC000, 3);
  Write(0x8123, 0xFF);
  EXPECT_EQ(Read(0x8123), 0x04) << "programming cannot set bits";

  Unlock();
  Command(0x5555, 0x80);
  Unlock();
  Write(0xC000, 3);
  Write(0x8000, 0x30);
  EXPECT_EQ(Read(0x8123), 0xFF);
  EXPECT_EQ(Read(0x8FFF), 0xFF);
  EXPECT_EQ(Read(0x9000), 6) << "the next 4 KiB sector stays";
  EXPECT_EQ(info.save_area[0], prg.data());
  EXPECT_EQ(info.save_size[0], prg.size());
}

TEST_F(Homebrew, FlashSequenceOutOfStepAndIdMode) {
  FlashBoard();
  Command(0x5555, 0xAA);
  Command(0x2AAA, 0x12);  // wrong: back to read mode
  Command(0x5555, 0xA0);
  Write(0xC000, 2);
  Write(0x8010, 0x00);
  EXPECT_EQ(Read(0x8010), 4) << "no program without the whole sequence";

  Unlock();
  Command(0x5555, 0x90);
  Write(0xC000, 0);
  EXPECT_EQ(Read(0x8000), 0xBF);
  EXPECT_EQ(Read(0x8001), 0xB7);
  Write(0x8000, 0xF0);
  EXPECT_EQ(Read(0x8000), 0);
}

TEST_F(Homebrew, ClearingTheFlashSaveRestoresTheImage) {
  FlashBoard();
  Unlock();
  Command(0x5555, 0xA0);
  Write(0xC000, 1);
  Write(0x8000, 0x00);
  ASSERT_EQ(prg[0x4000], 0);
  CartClearBatterySave(&info);
  EXPECT_EQ(prg[0x4000], 2) << "back to the loaded PRG, not zeros";
  EXPECT_EQ(prg[0], 0);
}

TEST_F(Homebrew, FlashWithoutBatteryIsNoSave) {
  MakeCart(512, 0);
  ines_nes2.present = true;
  ines_nes2.submapper = 1;
  Homebrew30Init(&info);
  Power();
  EXPECT_EQ(info.save_area[0], nullptr);
  Unlock();
  Command(0x5555, 0xA0);
  Write(0xC000, 1);
  Write(0x8000, 0x00);
  EXPECT_EQ(Read(0x8000), 0) << "submapper 1 flashes even without a save";
}

TEST_F(Homebrew, UnromFourScreenNameTablesAreTheLastChrRamBank) {
  MakeCart(512, 0);
  ines_header[6] = 9;
  Homebrew30Init(&info);
  Power();
  ASSERT_GE(chip_slots.chr_size[0], 32768u);
  for (int slot = 0; slot < 4; slot++)
    EXPECT_EQ(nt_pages[slot], chip_slots.chr[0] + chip_slots.chr_size[0] - 0x2000 + slot * 0x400) << slot;
}

TEST_F(Homebrew, GtromPagesAndNameTablesSwitchInItsRam) {
  MakeCart(512, 0);
  Homebrew111Init(&info);
  Power();
  uint8_t* patterns = chr_pages[0];
  uint8_t* names = nt_pages[0];
  Write(0x5000, 0x30);
  EXPECT_EQ(chr_pages[0], patterns + 0x2000);
  EXPECT_EQ(nt_pages[0], names + 0x2000);
  EXPECT_EQ(nt_pages[3], names + 0x2000 + 0xC00) << "four name tables";
  cpu.data_bus = 0x02;
  EXPECT_EQ(Read(0x7123), 0x02) << "open bus";
  EXPECT_EQ(chr_pages[0], patterns + 0x2000) << "a memory view's read switches nothing";
  Write(0x7123, 0x02);
  EXPECT_EQ(Prg(0x8000), 8);
  EXPECT_EQ(chr_pages[0], patterns);
}

TEST_F(Homebrew, GtromFlashCommandsAtD555AndAAAA) {
  MakeCart(512, 0);
  info.battery = 1;
  Homebrew111Init(&info);
  Power();
  Write(0x5000, 5);  // any page: the chip sees its low address bits
  Write(0xD555, 0xAA);
  Write(0xAAAA, 0x55);
  Write(0xD555, 0xA0);
  Write(0x9000, 0x01);
  EXPECT_EQ(Read(0x9000), 20 & 1) << "page 5, 8 KiB tag 20";
  EXPECT_EQ(info.save_area[0], prg.data());
}

// 218: byte 6 bits 3 and 0 say which PPU line drives the name-table RAM's
// A10 (A11, A10, A12, A13); patterns and name tables both come from it.
TEST_F(Homebrew, MagicFloorWiringsFromTheHeader) {
  struct Case {
    uint8_t flags6;
    int pattern_page[8];
    int nt_page[4];
  } cases[] = {
      {0x00, {0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 1, 1}},
      {0x01, {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1}},
      {0x08, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0}},
      {0x09, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    MakeCart(32, 0);
    info = CartInfo{};
    ines_header[6] = c.flags6;
    info.mirroring = (c.flags6 & 8) ? 2 : (c.flags6 & 1);
    Mmc3Ines218Init(&info);
    Power();
    for (uint32_t i = 0; i < 8; i++)
      EXPECT_EQ(chr_pages[i] + i * 0x400, nt_ram + c.pattern_page[i] * 0x400)
          << int(c.flags6) << " slot " << i;
    for (int slot = 0; slot < 4; slot++)
      EXPECT_EQ(Nt(slot), c.nt_page[slot]) << int(c.flags6) << " nt " << slot;
  }
}

TEST_F(Homebrew, Slot31LastBankAtPowerAndKs7057LowWindow) {
  MakeCart(1024, 0);
  Homebrew31Init(&info);
  Power();
  EXPECT_EQ(Read(0xF000), 127) << "slot 7 = $FF, the last 4 KiB";
  EXPECT_EQ(Read(0xE000), 0);

  MakeCart(128, 0);
  info = CartInfo{};
  Kaiser7057Init(&info);
  Power();
  Write(0xD000, 0x08);  // $6000 = 2 KiB bank 8 (8 KiB tag 2)
  Write(0xE003, 0x01);  // $7800 high bits: 2 KiB bank $10 (tag 4)
  Write(0xC002, 0x0C);  // $9800 = 2 KiB bank 12 (tag 3)
  EXPECT_EQ(Read(0x6000), 2);
  EXPECT_EQ(Read(0x7800), 4);
  EXPECT_EQ(Read(0x9800), 3);
  EXPECT_EQ(Read(0x8000), 0);
}

}  // namespace
