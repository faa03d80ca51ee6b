// Old-style multicarts and unlicensed bank-register boards on tagged images
// through the iNES loader: one row per sequence of writes with the banks and
// name tables it selects; then what a table cannot show: reads that latch or
// report, the CPU-cycle counters of 42 and 50 (with a state round trip while
// counting) and what a soft reset does to the multicarts.
// Boards: Multicart41Init Multicart51Init Multicart59Init Multicart61Init
// Multicart201Init Multicart202Init Multicart203Init Multicart204Init
// Multicart212Init Multicart214Init Multicart225Init Multicart227Init
// Multicart228Init Multicart229Init Multicart230Init Multicart231Init
// Multicart232Init Multicart234Init Multicart241Init Multicart242Init
// Multicart255Init Pirate193Init Pirate246Init Subor166Init Subor167Init
// Fds42Init Fds50Init Vrc4Ines27Init (loaded by their iNES numbers).
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/hooks.h"
#include "tests/boards/cart_image.h"
#include "tests/boards/idle_hooks.h"
#include "tests/support/files.h"

namespace {

constexpr int kAny = -1000;

struct DiscreteCase {
  const char* name;
  int mapper;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  int prg[4];          // 8 KiB banks at $8000, $A000, $C000, $E000
  int chr0;            // 1 KiB bank at PPU $0000 (kAny: not checked)
  char nt;             // 'V', 'H' or '-' (not checked)
  uint32_t prg_kib = 512;
  uint32_t chr_kib = 256;
};

void PrintTo(const DiscreteCase& c, std::ostream* os) { *os << c.name; }

const DiscreteCase kCases[] = {
    // 41: outer at $6000 (address), inner CHR with bus conflicts while PRG bank 4-7.
    {"b41_power", 41, {}, {0, 1, 2, 3}, 0, 'V'},
    {"b41_outer", 41, {{0x602D, 0}}, {20, 21, 22, 23}, 32, 'H'},
    {"b41_inner", 41, {{0x602D, 0}, {0xE100, 3}}, {20, 21, 22, 23}, 56, 'H'},
    {"b41_inner_bus_conflict", 41, {{0x602D, 0}, {0x8100, 3}}, {20, 21, 22, 23}, 32, 'H'},
    {"b41_inner_needs_e", 41, {{0x6001, 0}, {0xE100, 3}}, {4, 5, 6, 7}, 0, 'V'},
    // 51: mode at $6000, bank at $8000.
    {"b51_power", 51, {}, {0, 1, 14, 15}, kAny, 'V'},
    {"b51_mode1", 51, {{0x8000, 5}, {0x6000, 0x02}}, {20, 21, 22, 23}, kAny, 'V'},
    {"b51_mode3", 51, {{0x8000, 5}, {0x6000, 0x12}}, {20, 21, 22, 23}, kAny, 'H'},
    {"b51_mode2", 51, {{0x8000, 5}, {0x6000, 0x10}}, {22, 23, 30, 31}, kAny, 'V'},
    // 59: 16 KiB mode, then the lock.
    {"b59_nrom128", 59, {{0x80DD, 0}}, {10, 11, 10, 11}, 40, 'H'},
    {"b59_nrom256", 59, {{0x8062, 0}}, {12, 13, 14, 15}, 16, 'V'},
    {"b59_locked", 59, {{0x8200, 0}, {0x80DD, 0}}, {0, 1, 2, 3}, 0, 'V'},
    // 61.
    {"b61_nrom128", 61, {{0x8B35, 0}}, {22, 23, 22, 23}, 88, 'V'},
    {"b61_nrom256", 61, {{0x8083, 0}}, {12, 13, 14, 15}, 0, 'H'},
    // 201-204.
    {"b201", 201, {{0x8003, 0}}, {12, 13, 14, 15}, 24, 'V'},
    {"b202_32k", 202, {{0x800F, 0}}, {12, 13, 14, 15}, 56, 'H'},
    {"b202_16k", 202, {{0x8006, 0}}, {6, 7, 6, 7}, 24, 'V'},
    {"b203", 203, {{0x8000, 0x17}}, {10, 11, 10, 11}, 24, 'V'},
    {"b204_32k", 204, {{0x8025, 0}}, {8, 9, 10, 11}, 40, 'V'},
    {"b204_16k", 204, {{0x8013, 0}}, {6, 7, 6, 7}, 24, 'H'},
    // 212: A14 picks 32 KiB.
    {"b212_32k", 212, {{0xC00B, 0}}, {4, 5, 6, 7}, 24, 'H'},
    {"b212_16k", 212, {{0x8005, 0}}, {10, 11, 10, 11}, 40, 'V'},
    {"b214", 214, {{0x8017, 0}}, {10, 11, 10, 11}, 24, 'V'},
    // 225 and 255: A14 is the high bit of PRG and CHR (2 MiB, 1 MiB images).
    {"b225_16k", 225, {{0xB0C5, 0}}, {6, 7, 6, 7}, 40, 'H', 2048, 1024},
    {"b225_high_chip", 225, {{0xC185, 0}}, {140, 141, 142, 143}, 552, 'V', 2048, 1024},
    {"b255_16k", 255, {{0xB0C5, 0}}, {6, 7, 6, 7}, 40, 'H', 2048, 1024},
    // 227 and 242: NROM-256, UNROM, outer bit A8, NROM-128 (1 MiB).
    {"b227_power", 227, {}, {0, 1, 0, 1}, kAny, 'V', 1024, 0},
    {"b227_nrom256", 227, {{0x80A9, 0}}, {20, 21, 22, 23}, kAny, 'V', 1024, 0},
    {"b227_unrom", 227, {{0x820E, 0}}, {6, 7, 14, 15}, kAny, 'H', 1024, 0},
    {"b227_outer_a8", 227, {{0x8100, 0}}, {64, 65, 64, 65}, kAny, 'V', 1024, 0},
    {"b227_nrom128", 227, {{0x8084, 0}}, {2, 3, 2, 3}, kAny, 'V', 1024, 0},
    {"b242_no_a8", 242, {{0x8100, 0}}, {0, 1, 0, 1}, kAny, 'V', 1024, 0},
    {"b242_nrom256", 242, {{0x80A9, 0}}, {20, 21, 22, 23}, kAny, 'V', 1024, 0},
    // 228: chip 3 is the image's third 512 KiB; CHR from address and data.
    {"b228_chip3", 228, {{0x9942, 1}}, {136, 137, 138, 139}, 72, 'V', 1536, 512},
    {"b228_chip1", 228, {{0x8880, 0}}, {68, 69, 70, 71}, 0, 'V', 1536, 512},
    {"b228_16k", 228, {{0xA0E0, 0}}, {6, 7, 6, 7}, 0, 'H', 1536, 512},
    // 229: banks 0 and 1 give the 32 KiB menu.
    {"b229_16k", 229, {{0x8025, 0}}, {10, 11, 10, 11}, 40, 'H'},
    {"b229_menu", 229, {{0x8001, 0}}, {0, 1, 2, 3}, 8, 'V'},
    // 230 in its power-on mode: the single game's UNROM banking.
    {"b230_game", 230, {{0x8000, 3}}, {6, 7, 14, 15}, kAny, 'V', 640, 0},
    // 231.
    {"b231_32k", 231, {{0x80A3, 0}}, {4, 5, 6, 7}, kAny, 'H', 512, 0},
    {"b231_16k", 231, {{0x8004, 0}}, {8, 9, 8, 9}, kAny, 'V', 512, 0},
    // 232: block at $8000, inner bank at $C000.
    {"b232_power", 232, {}, {0, 1, 6, 7}, kAny, '-', 256, 0},
    {"b232_block", 232, {{0x8000, 0x18}}, {24, 25, 30, 31}, kAny, '-', 256, 0},
    {"b232_inner", 232, {{0x8000, 0x18}, {0xC000, 2}}, {28, 29, 30, 31}, kAny, '-', 256, 0},
    // 234: CNROM-like mode locks the outer register; NINA-like mode.
    {"b234_cnrom", 234, {{0xFF80, 0x83}, {0xFFE8, 0x30}}, {12, 13, 14, 15}, 120, 'H'},
    {"b234_locked", 234, {{0xFF80, 0x83}, {0xFF80, 0x05}}, {12, 13, 14, 15}, 96, 'H'},
    {"b234_nina", 234, {{0xFF80, 0x4A}, {0xFFE8, 0x71}}, {44, 45, 46, 47}, 376, 'V', 2048, 1024},
    {"b241", 241, {{0x8000, 5}}, {20, 21, 22, 23}, kAny, '-', 512, 0},
    // 193: CHR 4+2+2 KiB, PRG at $8000 with the last three fixed.
    {"b193_power", 193, {}, {0, 61, 62, 63}, 0, 'V'},
    {"b193_banks", 193, {{0x6000, 0x14}, {0x6003, 3}, {0x6004, 1}}, {3, 61, 62, 63}, 20, 'H'},
    // 246: four 8 KiB PRG and four 2 KiB CHR registers.
    {"b246_power", 246, {}, {0, 1, 62, 63}, 0, '-'},
    {"b246_banks", 246, {{0x6000, 5}, {0x6001, 6}, {0x6002, 7}, {0x6003, 8}, {0x6004, 3}}, {5, 6, 7, 8}, 6, '-'},
    // 167 and 166: XORed inner registers, outer bit XORed between $8000 and $A000.
    {"b167_power", 167, {}, {0, 1, 64, 65}, kAny, 'H', 1024, 0},
    {"b167_xor", 167, {{0xC000, 5}, {0xE000, 1}}, {8, 9, 64, 65}, kAny, 'H', 1024, 0},
    {"b167_outer", 167, {{0xC000, 4}, {0x8000, 0x11}}, {72, 73, 64, 65}, kAny, 'V', 1024, 0},
    {"b167_reverse", 167, {{0xC000, 4}, {0x8000, 0x11}, {0xA000, 0x04}}, {62, 63, 72, 73}, kAny, 'V', 1024, 0},
    {"b167_nrom", 167, {{0xC000, 4}, {0x8000, 0x11}, {0xA000, 0x08}}, {74, 75, 72, 73}, kAny, 'V', 1024, 0},
    {"b166_power", 166, {}, {0, 1, 14, 15}, kAny, 'V', 1024, 0},
    // 42 and 50: fixed maps and their switchable banks.
    {"b42_power", 42, {}, {12, 13, 14, 15}, 0, 'V', 128, 128},
    {"b42_chr_mirroring", 42, {{0x8000, 5}, {0xE001, 8}}, {12, 13, 14, 15}, 40, 'H', 128, 128},
    {"b50_power", 50, {}, {8, 9, 0, 11}, kAny, '-', 128, 0},
    {"b50_bank", 50, {{0x4020, 0x09}}, {8, 9, 12, 11}, kAny, '-', 128, 0},
    {"b50_bank_low_bits", 50, {{0x4022, 0x06}}, {8, 9, 3, 11}, kAny, '-', 128, 0},
    // 27: a VRC4 on A0/A2 and A1/A3.
    {"b27_prg_swap", 27, {{0x8000, 5}, {0x9004, 2}}, {62, 1, 5, 63}, kAny, '-'},
    {"b27_chr", 27, {{0xB000, 2}, {0xB001, 1}}, {0, 1, 62, 63}, 18, '-'},
};

char Arrangement() {
  int a = CartImageTest::Nt(0), b = CartImageTest::Nt(1), c = CartImageTest::Nt(2), d = CartImageTest::Nt(3);
  if (a == 0 && b == 1 && c == 0 && d == 1) return 'V';
  if (a == 0 && b == 0 && c == 1 && d == 1) return 'H';
  return '?';
}

class DiscreteBanks : public CartImageTest, public ::testing::WithParamInterface<DiscreteCase> {};

TEST_P(DiscreteBanks, WritesSelectBanks) {
  const DiscreteCase& c = GetParam();
  Load(Ines(c.mapper, c.prg_kib, c.chr_kib));
  for (auto [a, v] : c.writes) Write(a, v);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Prg(0x8000 + i * 0x2000), c.prg[i]) << "PRG slot " << i;
  if (c.chr0 != kAny) {
    EXPECT_EQ(Chr(0), c.chr0);
  }
  if (c.nt != '-') {
    EXPECT_EQ(Arrangement(), c.nt);
  }
  // A state round trip puts the same banks back.
  std::vector<uint8_t> state = Save();
  Write(0x8000, 0);
  Write(0xFF80, 0);
  ASSERT_TRUE(Restore(state));
  for (int i = 0; i < 4; i++) EXPECT_EQ(Prg(0x8000 + i * 0x2000), c.prg[i]) << "restored PRG slot " << i;
  if (c.chr0 != kAny) {
    EXPECT_EQ(Chr(0), c.chr0) << "restored";
  }
  if (c.nt != '-') {
    EXPECT_EQ(Arrangement(), c.nt) << "restored";
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, DiscreteBanks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DiscreteCase>& p) { return std::string(p.param.name); });

class Discrete : public CartImageTest {};

// What a soft reset leaves: latches that clear, a lock released, and 230's
// switch between its single game and the multicart.
struct ResetCase {
  const char* name;
  int mapper;
  uint16_t address;
  uint8_t value;
  int prg_after[4];
  uint32_t prg_kib;
};

// A battery-backed NROM has 8 KiB of work RAM at $6000, written to the
// battery file at close and read back with the game, and kept in states;
// without the battery nothing answers there.
TEST_F(Discrete, BatteryNromKeepsItsWorkRam) {
  Load(Ines(0, 32, 8, 1 | 2), "nrom.nes");
  const std::string sav_file = EmuMakeFileName(FileKind::BatterySave, 0, "sav");
  Write(0x6000, 0x5A);
  Write(0x7FFF, 0xA5);
  EXPECT_EQ(Read(0x6000), 0x5A);
  EXPECT_EQ(Read(0x7FFF), 0xA5);
  std::vector<uint8_t> state = Save();
  Write(0x6000, 0x00);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(Read(0x6000), 0x5A);
  EmuCloseGame();
  const std::vector<uint8_t> file = TestReadFile(sav_file);
  ASSERT_EQ(file.size(), 8192u) << sav_file;
  EXPECT_EQ(file[0], 0x5A);
  EXPECT_EQ(file[0x1FFF], 0xA5);
  Load(Ines(0, 32, 8, 1 | 2), "nrom.nes");
  EXPECT_EQ(Read(0x6000), 0x5A);
  EXPECT_EQ(Read(0x7FFF), 0xA5);
  EmuCloseGame();

  // Without the battery: open bus, as before.
  Load(Ines(0, 32, 8, 1), "plain.nes");
  cpu.data_bus = 0x3C;
  Write(0x6000, 0x5A);
  EXPECT_EQ(Read(0x6000), 0x3C);
}

TEST_F(Discrete, SoftResetClearsOrSwitches) {
  const ResetCase cases[] = {
      {"41 clears", 41, 0x6005, 0, {0, 1, 2, 3}, 512},
      {"59 unlocks", 59, 0x82DD, 0, {0, 1, 2, 3}, 512},
      {"225 clears", 225, 0xB0C5, 0, {0, 1, 2, 3}, 512},
      {"228 clears", 228, 0xA0E0, 0, {0, 1, 2, 3}, 512},
      {"234 unlocks", 234, 0xFF80, 0x83, {0, 1, 2, 3}, 512},
      {"61 keeps", 61, 0x8083, 0, {12, 13, 14, 15}, 512},
      {"230 to the multicart", 230, 0x8003, 0, {16, 17, 18, 19}, 640},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.name);
    Load(Ines(c.mapper, c.prg_kib, 0));
    Write(c.address, c.value);
    EmuReset();
    for (int i = 0; i < 4; i++) EXPECT_EQ(Prg(0x8000 + i * 0x2000), c.prg_after[i]) << "PRG slot " << i;
    EmuCloseGame();
  }
}

TEST_F(Discrete, Board230MulticartModeAndBackToTheGame) {
  Load(Ines(230, 640, 0));
  EmuReset();
  EXPECT_EQ(Arrangement(), 'H');
  Write(0x8065, 0x65);   // bank 8 + 5, 16 KiB, vertical
  EXPECT_EQ(Prg(0x8000), 26);
  EXPECT_EQ(Prg(0xC000), 26);
  EXPECT_EQ(Arrangement(), 'V');
  EmuReset();
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xC000), 14);
}

TEST_F(Discrete, Board59LockHoldsUntilReset) {
  Load(Ines(59, 512, 256));
  Write(0x8200, 0);
  Write(0x80DD, 0);
  EXPECT_EQ(Prg(0x8000), 0);
  EmuReset();
  Write(0x80DD, 0);
  EXPECT_EQ(Prg(0x8000), 10);
}

TEST_F(Discrete, ReadsThatReportOrLatch) {
  // 59: the jumper instead of ROM while A8 of the latch is set.
  Load(Ines(59, 512, 256));
  Write(0x8100, 0);
  cpu.data_bus = 0xA7;
  EXPECT_EQ(Read(0x8123), 0xA4);
  EmuCloseGame();
  // 212: bit 7 at $6000-$7FFF where A4 is clear.
  Load(Ines(212, 512, 256));
  cpu.data_bus = 0x12;
  EXPECT_EQ(Read(0x6000), 0x92);
  cpu.data_bus = 0x12;
  EXPECT_EQ(Read(0x6010), 0x12);
  EmuCloseGame();
  // 225: four 4-bit cells repeated through $5FFF.
  Load(Ines(225, 512, 256));
  Write(0x5801, 0xAB);
  cpu.data_bus = 0x50;
  EXPECT_EQ(Read(0x5FFD), 0x5B);
  EmuCloseGame();
  // 234: a read of $FF80 latches the ROM byte read (bank 3's tag at $E000).
  Load(Ines(234, 512, 256));
  EXPECT_EQ(Read(0xFF80), 3);
  EXPECT_EQ(Prg(0x8000), 12);
  EXPECT_EQ(Chr(0), 96);
}

TEST_F(Discrete, Board42WindowAtSixThousand) {
  Load(Ines(42, 128, 0));
  Write(0xE000, 5);
  EXPECT_EQ(Read(0x6100), 5);
  Write(0x6100, 0x77);   // ROM: the write goes nowhere
  EXPECT_EQ(Read(0x6100), 5);
  std::vector<uint8_t> state = Save();
  Write(0xE000, 2);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(Read(0x6100), 5);
}

struct CounterCase {
  int mapper;
  uint16_t enable_address;
  uint8_t enable_value;
  uint16_t disable_address;
  int cycles;
};

TEST_F(Discrete, CycleCountersFireOnceAtTheirLimit) {
  const CounterCase cases[] = {{42, 0xE002, 2, 0xE002, 24576}, {50, 0x4120, 1, 0x4120, 4096}};
  for (const CounterCase& c : cases) {
    SCOPED_TRACE(c.mapper);
    Load(Ines(c.mapper, 128, 0));
    EXPECT_TRUE(CycleHookIdle()) << "a stopped counter counts nothing";
    Write(c.enable_address, c.enable_value);
    ASSERT_NE(game_hooks.cpu_cycle, nullptr);
    game_hooks.cpu_cycle(c.cycles - 100);
    // A state taken mid-count interrupts at the same cycle after a load.
    std::vector<uint8_t> state = Save();
    game_hooks.cpu_cycle(99);
    EXPECT_FALSE(Irq());
    game_hooks.cpu_cycle(1);
    EXPECT_TRUE(Irq());
    EXPECT_TRUE(CycleHookIdle()) << "the counter stops when it fires";
    ASSERT_TRUE(Restore(state));
    cpu.irq_lines = 0;
    ASSERT_NE(game_hooks.cpu_cycle, nullptr);
    game_hooks.cpu_cycle(99);
    EXPECT_FALSE(Irq());
    game_hooks.cpu_cycle(1);
    EXPECT_TRUE(Irq());
    // Disabling acknowledges and resets the count.
    Write(c.enable_address, c.enable_value);
    game_hooks.cpu_cycle(10);
    Write(c.disable_address, 0);
    EXPECT_FALSE(Irq());
    EXPECT_TRUE(CycleHookIdle());
    EmuCloseGame();
  }
}

}  // namespace
