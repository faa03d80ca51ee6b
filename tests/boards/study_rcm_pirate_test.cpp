// The Fukutake Study Box BIOS board (186), the RCM Group address latch with
// its protection port (216) and the pirate VRC2-like board with its
// scanline counter (222): bank tables on the tagged image, then the ports,
// RAM and counter a table cannot show.
// Boards: StudyBox186Init AddrLatch216Init Pirate222Init.
#include "tests/boards/bank_table.h"
#include "core/boards/families.h"
#include "core/cpu.h"
#include "core/hooks.h"

namespace {

// Tests three unrelated boards: table rows check what each register write maps, and the fixture
// tests read ports, fill banked RAM and step the scanline hook. Options such as the battery flag
// are set in info before the board's init runs, and Power comes before any access.
#define CHR8(n) {8 * (n), 8 * (n) + 1, 8 * (n) + 2, 8 * (n) + 3, 8 * (n) + 4, 8 * (n) + 5, 8 * (n) + 6, 8 * (n) + 7}

// For 186 the low two address bits pick the register, so $43FD acts as $4201. For 216 the address
// is the data: $800F has bit 0 set for 32 KiB PRG bank 1 and bits 3-1 giving CHR bank 7.
const BankCase kStudyRcmPirate[] = {
    {"b186_power", StudyBox186Init, {}, {0, 1, 0, 1}, {kRam, kRam, kRam, kRam, kRam, kRam, kRam, kRam}, NT_ANY,
     256, 0},
    {"b186_prg", StudyBox186Init, {{0x4201, 0xF5}}, {10, 11, 0, 1}, CHR_ANY, NT_ANY, 256, 0},
    {"b186_register_mirror", StudyBox186Init, {{0x43FD, 0x03}}, {6, 7, 0, 1}, CHR_ANY, NT_ANY, 256, 0},
    {"b186_outside_block", StudyBox186Init, {{0x4401, 0x03}, {0x4400, 0x01}}, {0, 1, 0, 1}, CHR_ANY, NT_ANY, 256,
     0},
    {"b216_power", AddrLatch216Init, {}, {0, 1, 2, 3}, CHR8(0)},
    {"b216_address_latch", AddrLatch216Init, {{0x800F, 0x00}}, {4, 5, 6, 7}, CHR8(7)},
    {"b216_value_ignored", AddrLatch216Init, {{0xFFF4, 0xFF}}, {0, 1, 2, 3}, CHR8(2)},
    {"b222_power", Pirate222Init, {}, {0, 1, 126, 127}, CHR_DEFAULT, NT_VERTICAL},
    {"b222_registers", Pirate222Init,
     {{0x8000, 9}, {0xA000, 33}, {0x9000, 1}, {0xB000, 200}, {0xB002, 201}, {0xC000, 17}, {0xC002, 255},
      {0xD000, 100}, {0xD002, 3}, {0xE000, 64}, {0xE002, 65}},
     {9, 33, 126, 127}, {200, 201, 17, 255, 100, 3, 64, 65}, NT_HORIZONTAL},
    {"b222_odd_addresses_ignored", Pirate222Init, {{0x8001, 9}, {0xB001, 50}, {0xE003, 50}, {0x9002, 1}},
     {0, 1, 126, 127}, CHR_DEFAULT, NT_VERTICAL},
    {"b222_counter_leaves_banks", Pirate222Init, {{0xF000, 5}}, {0, 1, 126, 127}, CHR_DEFAULT},
};
BANK_TABLE_TEST(StudyRcmPirateBanks, kStudyRcmPirate);

class StudyRcmPirate : public BoardTest {};

TEST_F(StudyRcmPirate, StudyBoxPortsAndRam) {
  MakeCart(256, 0);
  info.battery = 1;
  StudyBox186Init(&info);
  Power();
  EXPECT_EQ(info.save_size[0], 32768u);
  const struct {
    uint16_t address;
    uint8_t value;
  } kPorts[] = {{0x4200, 0x00}, {0x4201, 0x00}, {0x4202, 0x40}, {0x4203, 0x00}, {0x4204, 0xFF}, {0x43FF, 0xFF}};
  for (auto& p : kPorts) EXPECT_EQ(Read(p.address), p.value) << std::hex << p.address;
  Write(0x4400, 0x12);
  Write(0x4FFF, 0x34);
  EXPECT_EQ(Read(0x4400), 0x12);
  EXPECT_EQ(Read(0x4FFF), 0x34);
  // All four banks are filled before any is read back, so two banks sharing memory would show up
  // as an overwritten value.
  for (uint8_t bank = 0; bank < 4; bank++) {
    Write(0x4200, static_cast<uint8_t>(bank << 6));
    Write(0x6000, static_cast<uint8_t>(0xA0 + bank));
  }
  for (uint8_t bank = 0; bank < 4; bank++) {
    // Only bits 7-6 choose the RAM bank; setting the other six must not move it. Bank 2 is $80
    // when written and $BF here, and its $A2 lies at offset 16384 of the save area.
    Write(0x4200, static_cast<uint8_t>(bank << 6 | 0x3F));
    EXPECT_EQ(Read(0x6000), 0xA0 + bank);
    EXPECT_EQ(info.save_area[0][bank * 8192], 0xA0 + bank);
  }
}

TEST_F(StudyRcmPirate, RcmProtectionPortReadsZero) {
  AddrLatch216Init(&info);
  Power();
  // A nonzero bus value, so that a 0 can only come from the port and not from open bus.
  cpu.data_bus = 0x5A;
  EXPECT_EQ(Read(0x5000), 0);
}

// The counter counts lines up from the value written and interrupts on
// the carry out of 8 bits; 0 stops it.
TEST_F(StudyRcmPirate, Pirate222CounterCarries) {
  Pirate222Init(&info);
  Power();
  ASSERT_NE(game_hooks.scanline, nullptr);
  Write(0xF000, 0xFD);
  game_hooks.scanline();
  game_hooks.scanline();
  EXPECT_FALSE(cpu.irq_lines & IrqExternal);
  game_hooks.scanline();
  EXPECT_TRUE(cpu.irq_lines & IrqExternal) << "three lines from $FD";
  for (int i = 0; i < 300; i++) game_hooks.scanline();
  Write(0xF001, 0x80);
  EXPECT_TRUE(cpu.irq_lines & IrqExternal) << "only $F000 loads";
  Write(0xF000, 0);
  EXPECT_FALSE(cpu.irq_lines & IrqExternal) << "a load acknowledges";
  // 300 lines exceed a full turn of 256, so a counter still running from 0 would have carried by
  // now.
  for (int i = 0; i < 300; i++) game_hooks.scanline();
  EXPECT_FALSE(cpu.irq_lines & IrqExternal) << "0 does not count";
}

}  // namespace
