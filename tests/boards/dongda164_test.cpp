// Board 164 (Dongda/Yancheng): the UxROM and BxROM PRG modes with the outer
// bank, the mirroring, the 1 bpp CHR mode, and the 93C66 EEPROM driven
// through $5200 and read at $5500: each command clocked in bit by bit, the
// write enable, sequential reads, an aborted command, and the contents
// surviving a close and reload as the game's battery save.
#include <gtest/gtest.h>
#include <vector>
#include "core/boards/families.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/hooks.h"
#include "tests/boards/bank_table.h"
#include "tests/boards/cart_image.h"
#include "tests/boards/idle_hooks.h"

namespace {

#define RAM8 {kRam, kRam, kRam, kRam, kRam, kRam, kRam, kRam}

// 1 MiB of PRG: 16 KiB banks 0-63 (8 KiB 0-127); 8 KiB of CHR RAM.
const BankCase k164[] = {
    {"power_bank0_and_31", Dongda164Init, {}, {0, 1, 62, 63}, RAM8, NT_VERTICAL, 1024, 0},
    {"uxrom_bank_q_bit", Dongda164Init, {{0x5000, 0x25}}, {42, 43, 62, 63}, RAM8, NT_VERTICAL, 1024, 0},
    {"uxrom_fixed_1e", Dongda164Init, {{0x5000, 0x41}}, {2, 3, 60, 61}, RAM8, NT_ANY, 1024, 0},
    {"uxrom_fixed_1c", Dongda164Init, {{0x5000, 0x40}}, {0, 1, 56, 57}, RAM8, NT_ANY, 1024, 0},
    {"uxrom_outer", Dongda164Init, {{0x5100, 1}, {0x5000, 0x02}}, {68, 69, 126, 127}, RAM8, NT_ANY, 1024, 0},
    {"uxrom_ignores_5300", Dongda164Init, {{0x5300, 0x00}}, {kAny, kAny, kAny, kAny}, RAM8, NT_VERTICAL, 1024, 0},
    {"bxrom_horizontal", Dongda164Init, {{0x5000, 0x13}}, {12, 13, 14, 15}, RAM8, NT_HORIZONTAL, 1024, 0},
    {"bxrom_vertical", Dongda164Init, {{0x5300, 0x80}, {0x5000, 0x13}}, {12, 13, 14, 15}, RAM8, NT_VERTICAL, 1024, 0},
    {"bxrom_outer", Dongda164Init, {{0x5100, 1}, {0x5000, 0x11}}, {68, 69, 70, 71}, RAM8, NT_ANY, 1024, 0},
    {"registers_answer_through_page", Dongda164Init, {{0x50FF, 0x13}}, {12, 13, 14, 15}, RAM8, NT_ANY, 1024, 0},
};
BANK_TABLE_TEST(Board164Banks, k164);

class Board164 : public BankTable {
 protected:
  void Start() {
    BankCase c{"start", Dongda164Init, {}, {kAny, kAny, kAny, kAny}, CHR_ANY, NT_ANY, 1024, 0};
    RunCase(c);
  }
  // A byte the renderer reads for the pattern address, as it does: from the
  // page of the first plane, at the address and eight bytes on.
  static uint8_t Fetched(uint32_t address) { return chr_pages_active[address >> 10][address]; }
};

TEST_F(Board164, WorkRamRepeatsEvery2KiB) {
  Start();
  Write(0x6001, 0x42);
  EXPECT_EQ(Read(0x6801), 0x42);
  EXPECT_EQ(Read(0x7801), 0x42);
  Write(0x7FFF, 0x17);
  EXPECT_EQ(Read(0x67FF), 0x17);
}

// 1 bpp: the name-table fetch latches A0 and A9; the pattern fetch then
// reads both planes from the half A0 chooses, in the table A9 chooses.
TEST_F(Board164, OneBppModeFromTheLatchedNameTableAddress) {
  Start();
  chr[0x0013] = 0x11;   // tile 1, row 3, first half
  chr[0x001B] = 0x22;   // second half
  chr[0x1013] = 0x33;
  chr[0x101B] = 0x44;
  EXPECT_TRUE(AddressHookIdle()) << "the normal mode leaves the CHR pages alone";
  Write(0x5000, 0x80);
  ASSERT_NE(game_hooks.ppu_address, nullptr);
  const struct {
    uint32_t name_table;
    uint8_t byte;
  } cases[] = {{0x2000, 0x11}, {0x2001, 0x22}, {0x2200, 0x33}, {0x2201, 0x44}, {0x2E3F, 0x44}, {0x2C3E, 0x11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name_table);
    for (uint32_t table : {0x0000u, 0x1000u}) {
      game_hooks.ppu_address(c.name_table);
      game_hooks.ppu_address(c.name_table ^ 0x201);  // no rise of A13: the latch stays
      game_hooks.ppu_address(table | 0x0013);
      EXPECT_EQ(Fetched(table | 0x0013), c.byte);
      EXPECT_EQ(Fetched(table | 0x001B), c.byte);
      game_hooks.ppu_address(table | 0x001B);  // the second plane, fetched on its own
      EXPECT_EQ(Fetched(table | 0x001B), c.byte);
    }
  }
  // The line's end puts the pages back: CPU writes reach the CHR RAM again.
  game_hooks.scanline_end();
  EXPECT_EQ(Fetched(0x0013), 0x11);
  EXPECT_EQ(Fetched(0x001B), 0x22);
  EXPECT_EQ(Fetched(0x1013), 0x33);
  game_hooks.ppu_address(0x2001);
  game_hooks.ppu_address(0x0013);
  Write(0x5000, 0x00);
  EXPECT_TRUE(AddressHookIdle());
  EXPECT_EQ(Fetched(0x0013), 0x11) << "leaving the mode puts the page back";
}

// ---- EEPROM ----------------------------------------------------------------

constexpr uint8_t kCs = 0x04, kClk = 0x10, kDi = 0x40;

class Eeprom164 : public CartImageTest {
 protected:
  static void Bit(int b) {
    uint8_t d = b ? kDi : 0;
    Write(0x5200, kCs | d);
    Write(0x5200, kCs | kClk | d);
  }
  static void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; i--) Bit((value >> i) & 1);
  }
  static void Deselect() { Write(0x5200, 0); }
  static int Out() { return (Read(0x5500) & 4) ? 0 : 1; }   // D2 is the data line inverted
  // Start bit, two opcode bits, nine address bits.
  static void Command(int opcode, uint32_t address) {
    Bit(1);
    Bits(static_cast<uint32_t>(opcode), 2);
    Bits(address, 9);
  }
  static void EnableWrites() {
    Command(0, 0x180);
    Deselect();
  }
  static void WriteByte(uint32_t address, uint8_t value) {
    Command(1, address);
    Bits(value, 8);
    Deselect();
  }
  static uint8_t ReadByte() {
    uint8_t v = 0;
    for (int i = 0; i < 8; i++) {
      Bit(0);
      v = static_cast<uint8_t>((v << 1) | Out());
    }
    return v;
  }
  static std::vector<uint8_t> ReadBytes(uint32_t address, int count) {
    Command(2, address);
    EXPECT_EQ(Out(), 0) << "the dummy 0 before the data";
    std::vector<uint8_t> out;
    for (int i = 0; i < count; i++) out.push_back(ReadByte());
    Deselect();
    return out;
  }
};

TEST_F(Eeprom164, CommandsThroughTheRegisters) {
  Load(Ines(164, 1024, 0));
  EXPECT_EQ(ReadBytes(0x1A5, 1), std::vector<uint8_t>{0xFF}) << "a blank chip";
  WriteByte(0x1A5, 0x5C);
  EXPECT_EQ(ReadBytes(0x1A5, 1), std::vector<uint8_t>{0xFF}) << "writes are disabled at power-on";
  EnableWrites();
  WriteByte(0x1A5, 0x5C);
  WriteByte(0x1A6, 0x3A);
  WriteByte(0x1FF, 0x81);
  WriteByte(0x000, 0x7E);
  EXPECT_EQ(ReadBytes(0x1A5, 2), (std::vector<uint8_t>{0x5C, 0x3A})) << "sequential read";
  EXPECT_EQ(ReadBytes(0x1FF, 2), (std::vector<uint8_t>{0x81, 0x7E})) << "the address wraps";
  // Leading zeros before the start bit are ignored.
  Bits(0, 3);
  Command(2, 0x1A6);
  EXPECT_EQ(ReadByte(), 0x3A);
  Deselect();
  // ERASE sets one byte to $FF.
  Command(3, 0x1A5);
  Deselect();
  EXPECT_EQ(ReadBytes(0x1A5, 2), (std::vector<uint8_t>{0xFF, 0x3A}));
  // Dropping the chip select in the middle of a write changes nothing.
  Command(1, 0x1A6);
  Bits(0x0, 4);
  Deselect();
  EXPECT_EQ(ReadBytes(0x1A6, 1), std::vector<uint8_t>{0x3A});
  // EWDS, then writes are refused again.
  Command(0, 0x000);
  Deselect();
  WriteByte(0x1A6, 0x00);
  EXPECT_EQ(ReadBytes(0x1A6, 1), std::vector<uint8_t>{0x3A});
  // WRAL and ERAL with writes enabled.
  EnableWrites();
  Command(0, 0x080);
  Bits(0x96, 8);
  Deselect();
  EXPECT_EQ(ReadBytes(0x042, 2), (std::vector<uint8_t>{0x96, 0x96}));
  Command(0, 0x100);
  Deselect();
  EXPECT_EQ(ReadBytes(0x042, 1), std::vector<uint8_t>{0xFF});
  // A write command's data bits, clocked while the chip is selected, reach
  // the chip only on rising edges: holding the clock high does nothing more.
  WriteByte(0x010, 0xA5);
  Write(0x5200, kCs | kClk);
  Write(0x5200, kCs | kClk | kDi);
  EXPECT_EQ(ReadBytes(0x010, 1), std::vector<uint8_t>{0xA5});
}

TEST_F(Eeprom164, ContentsAreTheBatterySaveAndTheState) {
  Load(Ines(164, 1024, 0), "pokemon.nes");
  EnableWrites();
  WriteByte(0x123, 0x4D);
  std::vector<uint8_t> state = Save();
  WriteByte(0x123, 0x00);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(ReadBytes(0x123, 1), std::vector<uint8_t>{0x4D}) << "the state holds the contents";
  EmuPower();
  EXPECT_EQ(ReadBytes(0x123, 1), std::vector<uint8_t>{0x4D}) << "power keeps the contents";
  EmuCloseGame();
  Load(Ines(164, 1024, 0), "pokemon.nes");
  EXPECT_EQ(ReadBytes(0x123, 1), std::vector<uint8_t>{0x4D}) << "saved at close, loaded with the game";
}

// The CPU's $2007 accesses in the 1 bpp mode reach the byte the latched
// lines select, like the renderer's fetches.
TEST_F(Eeprom164, OneBppModeCarriesCpuAccessesThroughTheLatch) {
  Load(Ines(164, 1024, 0));
  auto set_address = [](uint16_t a) {
    Write(0x2006, static_cast<uint8_t>(a >> 8));
    Write(0x2006, static_cast<uint8_t>(a));
  };
  Write(0x5000, 0x80);
  set_address(0x2201);   // latches A0 = 1, A9 = 1
  set_address(0x0013);
  Write(0x2007, 0x77);   // lands on $101B
  Write(0x2007, 0x78);   // $0014 -> $101C
  Write(0x5000, 0x00);
  set_address(0x1013);
  Read(0x2007);
  const uint8_t want[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x77, 0x78};
  for (uint8_t w : want) EXPECT_EQ(Read(0x2007), w);
}

TEST_F(Eeprom164, ResetClearsTheRegisters) {
  Load(Ines(164, 1024, 0));
  Write(0x5100, 1);
  Write(0x5000, 0x13);
  EXPECT_EQ(Prg(0x8000), 76);
  EmuReset();
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xC000), 62);
}

}  // namespace
