// Sachen latch-and-command boards: one row per sequence of register writes
// with the banks and name tables it selects (BoardTest's tagged image: 1 MiB
// PRG, 512 KiB CHR), then the ports a table cannot show: the readable
// command registers of the "74LS374N" and 143's protection reads.
// Boards: Sachen133Init Sachen137Init Sachen138Init Sachen139Init Sachen141Init
// Sachen143Init Sachen145Init Sachen146Init Sachen147Init Sachen148Init
// Sachen149Init Sachen150Init Sachen243Init.
#include "tests/boards/bank_table.h"
#include "core/boards/families.h"
#include "core/cpu.h"

namespace {

#define PRG0 {0, 1, 2, 3}
#define CHR8(n) {8 * (n), 8 * (n) + 1, 8 * (n) + 2, 8 * (n) + 3, 8 * (n) + 4, 8 * (n) + 5, 8 * (n) + 6, 8 * (n) + 7}
#define NT_L {0, 1, 1, 1}
#define NT_J {0, 0, 0, 1}

// Register r of the index/data ports set to v.
#define R(r, v) {0x4100, r}, {0x4101, v}

const BankCase kSachen[] = {
    // Latch boards.
    {"b133_power", Sachen133Init, {}, PRG0, CHR8(0)},
    {"b133_latch", Sachen133Init, {{0x4100, 0x07}}, {4, 5, 6, 7}, CHR8(3)},
    {"b133_mirror_5100", Sachen133Init, {{0x5100, 0x05}}, {4, 5, 6, 7}, CHR8(1)},
    {"b133_a8_clear_ignored", Sachen133Init, {{0x4000, 0x07}, {0x4200, 0x07}}, PRG0, CHR8(0)},
    {"b145_chr", Sachen145Init, {{0x4100, 0x80}}, PRG0, CHR8(1)},
    {"b146_latch", Sachen146Init, {{0x4100, 0x0D}}, {4, 5, 6, 7}, CHR8(5)},
    {"b147_latch", Sachen147Init, {{0x4102, 0x54}}, {4, 5, 6, 7}, CHR8(10)},
    {"b147_prg_high_bit", Sachen147Init, {{0x4102, 0xD4}}, {12, 13, 14, 15}, CHR8(10)},
    {"b147_other_port_ignored", Sachen147Init, {{0x4100, 0x54}, {0x4103, 0x54}}, PRG0, CHR8(0)},
    {"b148_bus_conflict", Sachen148Init, {{0xE000, 0x0F}}, PRG0, CHR8(3)},
    {"b149_bus_conflict", Sachen149Init, {{0xE000, 0x80}}, PRG0, CHR8(0)},
    // 8259B: 2 KiB slots, R4 the shared high bits, R5 PRG, R7 mode.
    {"b138_power", Sachen138Init, {}, PRG0, {0, 1, 0, 1, 0, 1, 0, 1}, NT_VERTICAL},
    {"b138_banks", Sachen138Init, {R(0, 5), R(3, 1), R(4, 2), R(5, 3), R(7, 2)}, {12, 13, 14, 15},
     {42, 43, 32, 33, 32, 33, 34, 35}, NT_HORIZONTAL},
    {"b138_simple", Sachen138Init, {R(0, 5), R(1, 1), R(7, 3)}, PRG0, {10, 11, 10, 11, 10, 11, 10, 11},
     NT_VERTICAL},
    {"b138_l_shape", Sachen138Init, {R(7, 4)}, PRG0, CHR_ANY, NT_L},
    {"b138_screen_a", Sachen138Init, {R(7, 6)}, PRG0, CHR_ANY, NT_SCREEN_A},
    {"b138_data_low_bits", Sachen138Init, {{0x4100, 0x0D}, {0x4101, 0xFD}}, {20, 21, 22, 23}, CHR_ANY},
    // 8259A and 8259C: the same registers driving 4 and 8 KiB of CHR.
    {"b141_power", Sachen141Init, {}, PRG0, {0, 1, 2, 3, 0, 1, 2, 3}},
    {"b141_bank", Sachen141Init, {R(0, 5), R(4, 1)}, PRG0, {52, 53, 34, 35, 32, 33, 34, 35}},
    {"b141_chr_ram", Sachen141Init, {R(0, 5)}, PRG0, {kRam, kRam, kRam, kRam, kRam, kRam, kRam, kRam},
     NT_ANY, 1024, 0},
    {"b139_power", Sachen139Init, {}, PRG0, CHR_DEFAULT},
    {"b139_bank", Sachen139Init, {R(0, 1), R(3, 2)}, PRG0, {8, 9, 2, 3, 4, 5, 22, 23}},
    // 8259D: 1 KiB slots with scattered high bits, the last 4 KiB fixed.
    {"b137_power", Sachen137Init, {}, PRG0, {0, 0, 0, 0, 508, 509, 510, 511}, NT_HORIZONTAL},
    {"b137_banks", Sachen137Init, {R(0, 1), R(1, 2), R(2, 3), R(3, 4), R(4, 7), R(6, 1), R(7, 2)}, PRG0,
     {1, 18, 19, 28, 508, 509, 510, 511}, NT_VERTICAL},
    {"b137_simple", Sachen137Init, {R(0, 3), R(1, 5), R(4, 1), R(7, 1)}, PRG0,
     {3, 19, 3, 3, 508, 509, 510, 511}, NT_HORIZONTAL},
    // "74LS374N": 150 and 243 wirings.
    {"b150_banks", Sachen150Init, {R(5, 2), R(4, 1), R(6, 2), R(7, 4)}, {8, 9, 10, 11}, CHR8(6), NT_VERTICAL},
    {"b150_horizontal", Sachen150Init, {R(7, 2)}, PRG0, CHR8(0), NT_HORIZONTAL},
    {"b150_power_l_shape", Sachen150Init, {}, PRG0, CHR8(0), NT_J},
    {"b150_screen_b", Sachen150Init, {R(7, 6)}, PRG0, CHR8(0), NT_SCREEN_B},
    {"b243_banks", Sachen243Init, {R(2, 1), R(4, 1), R(6, 3), R(5, 1)}, {4, 5, 6, 7}, CHR8(15)},
    {"b243_r2_only", Sachen243Init, {R(2, 1)}, PRG0, CHR8(1)},
    // 143: NROM; writes change nothing.
    {"b143_nrom", Sachen143Init, {{0x4100, 0xFF}, {0x8000, 0xFF}}, {0, 1, 126, 127}, CHR8(0)},
};
BANK_TABLE_TEST(SachenBanks, kSachen);

class Sachen : public BoardTest {};

TEST_F(Sachen, CommandRegistersReadBackOn150And243) {
  for (BoardInit init : {Sachen150Init, Sachen243Init}) {
    info = CartInfo{};
    init(&info);
    Power();
    Write(0x4100, 6);
    Write(0x4101, 0xFD);
    cpu.data_bus = 0xA8;
    EXPECT_EQ(Read(0x4101), 0xAD);
    EXPECT_EQ(Read(0x4100), 0xAE);   // the index reads back too
    EXPECT_EQ(Read(0x5F01), 0xAD);   // repeated through $5FFF
    cpu.data_bus = 0xA8;
    EXPECT_EQ(Read(0x4000), 0xA8);   // A8 clear: open bus
  }
}

TEST_F(Sachen, Board143ProtectionReadsInvertTheLowAddressBits) {
  Sachen143Init(&info);
  Power();
  cpu.data_bus = 0xC0;
  EXPECT_EQ(Read(0x4115), 0xEA);
  cpu.data_bus = 0x00;
  EXPECT_EQ(Read(0x5F3F), 0x00);
  EXPECT_EQ(Read(0x4000), 0x00);
  cpu.data_bus = 0x40;
  EXPECT_EQ(Read(0x4200), 0x40);   // A8 clear: open bus
}

}  // namespace
