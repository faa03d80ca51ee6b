// Sunsoft boards 67, 68, 69 and 89 on tagged images through the iNES loader:
// one row per sequence of writes with the banks and name tables it selects,
// the cycle counters of 67 and 69, the FME-7's $6000 modes and state round
// trips taken while a counter runs.
// Boards: Sunsoft3Ines67Init, Sunsoft4Ines68Init, SunsoftFme7Ines69Init, Sunsoft2Ines89Init.
#include <gtest/gtest.h>
#include <cstring>
#include <utility>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/hooks.h"
#include "core/emu.h"
#include "core/ines.h"
#include "core/boards/board.h"
#include "tests/boards/cart_image.h"

namespace {

// Only the chr loop honours this value. -1000 can't equal a one-byte bank tag, so a skipped slot
// can't pass for a real bank.
constexpr int kAny = -1000;
// A name-table slot showing CHR bank n (Nt codes 0 A, 1 B otherwise).
constexpr int ChrNt(int bank) { return 0x100 + bank; }

// The writes run in the order listed, starting from the freshly loaded image. chr_kib stands last
// with a default, so only rows that need another CHR size spell it out.
struct SunsoftCase {
  const char* name;
  int mapper;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  int prg[4];    // 8 KiB banks at $8000, $A000, $C000, $E000
  int chr[8];    // 1 KiB banks
  int nt[4];     // 0 A, 1 B, ChrNt(bank)
  uint32_t chr_kib = 256;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure; without
// it the struct would appear as raw bytes.
void PrintTo(const SunsoftCase& c, std::ostream* os) { *os << c.name; }

// These are macros because a braced list can initialise an array member only when it is spelled
// out in the row. Each mirroring list gives the page behind slots $2000, $2400, $2800 and $2C00.
#define V {0, 1, 0, 1}
#define H {0, 0, 1, 1}
#define SA {0, 0, 0, 0}
#define SB {1, 1, 1, 1}
#define CHR0 {0, 1, 2, 3, 4, 5, 6, 7}
#define CHRX {kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny}
// 256 KiB is 32 banks of 8 KiB, so 30 and 31 are the last 16 KiB, which stay at $C000 in each row
// but the FME-7's own PRG case.
#define LAST {0, 1, 30, 31}

// PRG is 256 KiB (8 KiB banks 0-31), CHR 256 KiB (1 KiB banks 0-255); the header says vertical.
const SunsoftCase kCases[] = {
    {"s3_power", 67, {}, LAST, CHR0, V},
    {"s3_prg", 67, {{0xF800, 5}}, {10, 11, 30, 31}, CHR0, V},
    {"s3_prg_wraps", 67, {{0xF800, 21}}, {10, 11, 30, 31}, CHR0, V},
    {"s3_chr", 67, {{0x8800, 3}, {0x9800, 4}, {0xA800, 5}, {0xB800, 0x86}}, LAST, {6, 7, 8, 9, 10, 11, 12, 13}, V},
    {"s3_chr_mirrors_within_2k", 67, {{0x8FFF, 9}}, LAST, {18, 19, 2, 3, 4, 5, 6, 7}, V},
    {"s3_horizontal", 67, {{0xE800, 1}}, LAST, CHR0, H},
    {"s3_screen_a", 67, {{0xE800, 2}}, LAST, CHR0, SA},
    {"s3_screen_b", 67, {{0xE800, 3}}, LAST, CHR0, SB},
    {"s3_vertical_again", 67, {{0xE800, 3}, {0xE800, 0}}, LAST, CHR0, V},
    {"s4_prg_chr", 68, {{0xF000, 3}, {0x8000, 1}, {0xB000, 7}}, {6, 7, 30, 31}, {2, 3, 2, 3, 4, 5, 14, 15}, V},
    {"s4_mirroring", 68, {{0xE000, 1}}, LAST, CHR0, H},
    {"s4_rom_nt_vertical", 68, {{0xC000, 5}, {0xD000, 6}, {0xE000, 0x10}}, LAST, CHR0,
     {ChrNt(0x85), ChrNt(0x86), ChrNt(0x85), ChrNt(0x86)}},
    {"s4_rom_nt_horizontal", 68, {{0xE000, 0x11}, {0xC000, 1}, {0xD000, 2}}, LAST, CHR0,
     {ChrNt(0x81), ChrNt(0x81), ChrNt(0x82), ChrNt(0x82)}},
    {"s4_rom_nt_single", 68, {{0xD000, 0x7F}, {0xE000, 0x13}}, LAST, CHR0,
     {ChrNt(0xFF), ChrNt(0xFF), ChrNt(0xFF), ChrNt(0xFF)}},
    {"s4_rom_nt_masked", 68, {{0xC000, 5}, {0xE000, 0x12}}, LAST, CHR0,
     {ChrNt(0x05), ChrNt(0x05), ChrNt(0x05), ChrNt(0x05)}, 64},
    {"s4_back_to_ram", 68, {{0xE000, 0x10}, {0xE000, 0x02}}, LAST, CHR0, SA},
    {"s4_no_chr_rom_ignores_bit4", 68, {{0xE000, 1}, {0xE000, 0x10}}, LAST, CHRX, H, 0},
    {"fme7_power", 69, {}, LAST, CHR0, V},
    {"fme7_prg", 69, {{0x8000, 9}, {0xA000, 3}, {0x8000, 10}, {0xA000, 4}, {0x8000, 11}, {0xA000, 37}},
     {3, 4, 5, 31}, CHR0, V},
    {"fme7_chr", 69, {{0x8000, 0}, {0xA000, 200}, {0x8000, 7}, {0xA000, 9}}, LAST, {200, 1, 2, 3, 4, 5, 6, 9}, V},
    {"fme7_command_low_bits", 69, {{0x8000, 0x19}, {0xA000, 6}}, {6, 1, 30, 31}, CHR0, V},
    {"fme7_horizontal", 69, {{0x8000, 12}, {0xA000, 1}}, LAST, CHR0, H},
    {"fme7_screen_b", 69, {{0x8000, 12}, {0xA000, 3}}, LAST, CHR0, SB},
    {"s2_latch", 89, {{0x8000, 0x88}}, LAST, {64, 65, 66, 67, 68, 69, 70, 71}, SB},
    {"s2_latch_all_fields", 89, {{0x8000, 0x77}}, {14, 15, 30, 31}, {56, 57, 58, 59, 60, 61, 62, 63}, SA},
};

class SunsoftBanks : public CartImageTest, public ::testing::WithParamInterface<SunsoftCase> {};

// Console pages keep their own code. For a CHR page the first byte is the bank tag, so bank 0x85
// gives 0x185, equal to ChrNt(0x85). Adding 0x100 keeps bank 0 or 1 apart from the RAM codes 0 and
// 1.
int NtCode(int slot) {
  int page = CartImageTest::Nt(slot);
  return page >= 0 ? page : 0x100 + nt_pages[slot][0];
}

// Every slot is compared, including those the row did not mean to touch, so a write that spills
// into another bank register fails too.
TEST_P(SunsoftBanks, WritesSelectBanks) {
  const SunsoftCase& c = GetParam();
  Load(Ines(c.mapper, 256, c.chr_kib));
  for (auto [a, v] : c.writes) Write(a, v);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Prg(0x8000 + i * 0x2000), c.prg[i]) << "PRG slot " << i;
  for (int i = 0; i < 8; i++) {
    // With chr_kib 0 there is no tagged CHR ROM, so the contents of the pattern slots say nothing
    // about banks.
    if (c.chr[i] != kAny) {
      EXPECT_EQ(Chr(i * 0x400), c.chr[i]) << "CHR slot " << i;
    }
  }
  for (int i = 0; i < 4; i++) EXPECT_EQ(NtCode(i), c.nt[i]) << "name table " << i;
}

// The row name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Boards, SunsoftBanks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SunsoftCase>& p) { return std::string(p.param.name); });

class Sunsoft : public CartImageTest {};

TEST_F(Sunsoft, RomNameTablesRejectWrites) {
  Load(Ines(68, 256, 256));
  for (auto [a, v] : std::vector<std::pair<uint16_t, uint8_t>>{{0xC000, 5}, {0xD000, 6}, {0xE000, 0x10}}) Write(a, v);
  // The PPU takes its address high byte first, so these two writes give $2010, offset $10 of the
  // first name table. That slot shows CHR bank 0x85, and its tag must outlive the $99.
  Write(0x2006, 0x20);
  Write(0x2006, 0x10);
  Write(0x2007, 0x99);
  EXPECT_EQ(nt_pages[0][0x10], 0x85);
}

// Board 67's counter port: high byte first after $D800, then low, then high again.
TEST_F(Sunsoft, Sunsoft3CounterBytesAlternate) {
  Load(Ines(67, 256, 256));
  Write(0xD800, 0x10);
  Write(0xC000, 0x12);
  EXPECT_EQ(old_style.irq_counter, 0x1200);
  // $C800 reaches the same port as $C000. The alternation picks the half, not the address.
  Write(0xC800, 0x34);
  EXPECT_EQ(old_style.irq_counter, 0x1234);
  Write(0xC000, 0x56);
  EXPECT_EQ(old_style.irq_counter, 0x5634);
  // Three bytes have gone in, so the next would be a low one and give 0x5601. Writing $D800 starts
  // again at the high byte, hence 0x0134.
  Write(0xD800, 0x10);
  Write(0xC000, 0x01);
  EXPECT_EQ(old_style.irq_counter, 0x0134);
}

// Enables a counter of `count` cycles the way each board does.
void StartCounter(int mapper, int count) {
  if (mapper == 67) {
    // This write puts the port back at the high byte, whatever was written before, and leaves the
    // counter off until the whole count is in.
    CartImageTest::Write(0xD800, 0x00);
    CartImageTest::Write(0xC000, static_cast<uint8_t>(count >> 8));
    CartImageTest::Write(0xC000, static_cast<uint8_t>(count));
    CartImageTest::Write(0xD800, 0x10);
  } else {
    // $8000 selects a command and $A000 supplies its value: 14 takes the low byte, 15 the high
    // byte. Control, command 13, goes last, so counting starts from a complete value. It also
    // remains the selected command after the return.
    CartImageTest::Write(0x8000, 14);
    CartImageTest::Write(0xA000, static_cast<uint8_t>(count));
    CartImageTest::Write(0x8000, 15);
    CartImageTest::Write(0xA000, static_cast<uint8_t>(count >> 8));
    CartImageTest::Write(0x8000, 13);
    CartImageTest::Write(0xA000, 0x01);   // any nonzero value counts
  }
}

// The parameter is the mapper number. Both boards must show the same counter behaviour, and
// StartCounter hides their different registers.
class SunsoftCounter : public CartImageTest, public ::testing::WithParamInterface<int> {};

TEST_P(SunsoftCounter, FiresWhenTheCyclesRunOutAndStops) {
  Load(Ines(GetParam(), 256, 256));
  ASSERT_NE(game_hooks.cpu_cycle, nullptr);
  StartCounter(GetParam(), 0x0010);
  // 15 of the 16 cycles leave one, so the line must still be low; this catches a counter that
  // fires a cycle early.
  game_hooks.cpu_cycle(15);
  EXPECT_FALSE(Irq());
  game_hooks.cpu_cycle(1);  // reaches zero
  EXPECT_TRUE(Irq());
  EXPECT_EQ(old_style.irq_counter, 0xFFFF);
  EXPECT_EQ(old_style.irq_enabled, 0);
  // The line stays raised until something clears it. Clearing it by hand lets the next check tell
  // a second firing from the first.
  cpu.irq_lines = 0;
  // 0x20000 cycles are two full turns of a 16-bit counter, so one that was still running would
  // have to pass zero again.
  game_hooks.cpu_cycle(0x20000);
  EXPECT_FALSE(Irq()) << "stops until enabled again";
  EXPECT_EQ(old_style.irq_counter, 0xFFFF);
}

// 20 cycles against a count of 16 pass zero by 4. The counter must still rest at 0xFFFF and not
// keep the remainder as 0xFFFC.
TEST_P(SunsoftCounter, OneLongInstructionOvershoots) {
  Load(Ines(GetParam(), 256, 256));
  StartCounter(GetParam(), 0x0010);
  game_hooks.cpu_cycle(20);
  EXPECT_TRUE(Irq());
  EXPECT_EQ(old_style.irq_counter, 0xFFFF);
}

TEST_P(SunsoftCounter, StateTakenWhileCountingResumesTheCount) {
  Load(Ines(GetParam(), 256, 256));
  // Both boards end with tag 6 at $8000: board 67 switches 16 KiB, so its bank 3 begins at 8 KiB
  // bank 6, while the FME-7 selects command 9 here and gives it 6 on the next line.
  Write(GetParam() == 67 ? 0xF800 : 0x8000, GetParam() == 67 ? 3 : 9);
  if (GetParam() == 69) Write(0xA000, 6);
  StartCounter(GetParam(), 1000);
  game_hooks.cpu_cycle(400);
  // 400 of the 1000 cycles are used, so the state holds 600. The 700 that follow fire the
  // interrupt, and after the restore it must take exactly 599 + 1 more.
  std::vector<uint8_t> state = Save();
  game_hooks.cpu_cycle(700);
  ASSERT_TRUE(Irq());
  Write(GetParam() == 67 ? 0xF800 : 0xA000, 0);
  ASSERT_TRUE(Restore(state));
  EXPECT_FALSE(Irq());
  EXPECT_EQ(Prg(0x8000), GetParam() == 67 ? 6 : 6);
  game_hooks.cpu_cycle(599);
  EXPECT_FALSE(Irq());
  game_hooks.cpu_cycle(1);
  EXPECT_TRUE(Irq());
}

TEST_P(SunsoftCounter, PendingInterruptSurvivesTheRoundTrip) {
  Load(Ines(GetParam(), 256, 256));
  StartCounter(GetParam(), 5);
  game_hooks.cpu_cycle(5);
  ASSERT_TRUE(Irq());
  std::vector<uint8_t> state = Save();
  cpu.irq_lines = 0;
  // A running count of 300 differs from the saved state in line, enable flag and counter, so none
  // of the checks below can pass on leftovers.
  StartCounter(GetParam(), 300);
  ASSERT_TRUE(Restore(state));
  EXPECT_TRUE(Irq());
  EXPECT_EQ(old_style.irq_enabled, 0);
  EXPECT_EQ(old_style.irq_counter, 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(Boards, SunsoftCounter, ::testing::Values(67, 69));

struct LowCase {
  const char* name;
  uint8_t control;
  int read;          // bank tag read at $6100, -1 open bus, -2 the byte written
  bool writable;
};

// Bit 6 of the control value picks RAM over ROM at $6000, and bit 7 enables that RAM. So 0xC0 is
// RAM, 0x40 alone is open bus, and with bit 6 clear the low bits choose a ROM bank.
TEST_F(Sunsoft, Fme7LowWindowModes) {
  const LowCase cases[] = {
      {"rom_bank_5", 0x05, 5, false},
      {"open_bus", 0x40, -1, false},
      {"ram", 0xC0, -2, true},
      {"rom_bank_80_masked", 0x80, 0, false},
  };
  for (const LowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Load(Ines(69, 256, 256));
    // Command 8 stays selected for the whole pass, so each later $A000 write changes the window's
    // mode.
    Write(0x8000, 8);
    Write(0xA000, 0xC0);
    Write(0x6100, 0x3C);   // RAM content seen when RAM is mapped
    Write(0xA000, c.control);
    // 0xA5 differs from 0x3C, 0x77 and the bank tags, so reading it back can only mean that
    // nothing drove the bus.
    cpu.data_bus = 0xA5;
    Write(0x6100, 0x77);
    uint8_t value = Read(0x6100);
    if (c.read == -1) EXPECT_EQ(value, 0xA5);
    else if (c.read == -2) EXPECT_EQ(value, 0x77);
    else EXPECT_EQ(value, c.read);
    // Mapping the RAM again shows where the $77 went: 0x3C means the mode dropped it, 0x77 that it
    // landed.
    Write(0xA000, 0xC0);
    EXPECT_EQ(Read(0x6100), c.writable ? 0x77 : 0x3C);
  }
}

TEST_F(Sunsoft, Fme7RamAndMappingComeBackFromAState) {
  Load(Ines(69, 256, 256));
  Write(0x8000, 8);
  Write(0xA000, 0xC0);
  Write(0x7000, 0x42);
  Write(0x8000, 12);
  Write(0xA000, 1);
  std::vector<uint8_t> state = Save();
  // The window moves to ROM bank 3 and the mirroring to single screen A. Without a working
  // restore, $7000 would read ROM and slot 2 would show page 0.
  Write(0x8000, 8);
  Write(0xA000, 0x03);
  Write(0x8000, 12);
  Write(0xA000, 2);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(Read(0x7000), 0x42);
  EXPECT_EQ(Nt(0), 0);
  EXPECT_EQ(Nt(2), 1);
}

TEST_F(Sunsoft, RomNameTablesComeBackFromAState) {
  Load(Ines(68, 256, 256));
  Write(0xC000, 5);
  Write(0xD000, 6);
  Write(0xE000, 0x11);
  std::vector<uint8_t> state = Save();
  // This puts console RAM back in all four slots, so the restore has to point them at CHR ROM
  // again. The low four bits of nt_page_is_ram stand for the four slots.
  Write(0xE000, 0x00);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(nt_pages[0][0], 0x85);
  EXPECT_EQ(nt_pages[2][0], 0x86);
  EXPECT_EQ(nt_page_is_ram & 0xF, 0);
}

// Undersized images and sweeps of writes keep every page inside memory.
TEST_F(Sunsoft, SmallImagesStayInsideMemory) {
  for (int mapper : {67, 68, 69, 89}) {
    for (auto [prg, chr] : {std::pair<uint32_t, uint32_t>{16, 8}, {32, 0}, {128, 16}}) {
      SCOPED_TRACE(mapper);
      Load(Ines(mapper, prg, chr));
      for (uint32_t a = 0x6000; a <= 0xFFFF; a += 0x1F3)
        for (uint8_t v : {0x00, 0xFF, 0x5A, 0xC3, 0x10, 0x1F}) {
          Write(a, v);
          // The sweep alone rarely follows a command with its data, so each step adds a pair. At
          // $61F3 the select value is 0x1F, whose low four bits give command 15.
          if (mapper == 69) {
            Write(0x8000, static_cast<uint8_t>(a >> 4));
            Write(0xA000, v);
          }
        }
      for (int p = 16; p < 32; p++) {
        // The table stores each pointer less the page's CPU address, so that it can be indexed by
        // the full address. Adding p * 2048 recovers the real start; page 16 is $8000. A null
        // entry is kept null.
        const uint8_t* page = prg_pages[p] ? prg_pages[p] + p * 2048 : nullptr;
        EXPECT_TRUE(!page || page == blank_memory || (page >= GameMemBlock && page + 2048 <= GameMemBlock + 131072) ||
                    (page >= ROM && page + 2048 <= ROM + ROM_size))
            << "PRG page " << p;
      }
      for (int p = 0; p < 8; p++) {
        const uint8_t* page = chr_pages[p] + p * 1024;
        EXPECT_TRUE((page >= GameMemBlock && page + 1024 <= GameMemBlock + 131072) ||
                    (VROM && page >= VROM && page + 1024 <= VROM + VROM_size) ||
                    (page >= blank_memory && page + 1024 <= blank_memory + 2048))
            << "CHR page " << p;
      }
      for (int s = 0; s < 4; s++) {
        // Name-table pointers carry no such offset and already point at the first byte of their 1
        // KiB page.
        const uint8_t* page = nt_pages[s];
        EXPECT_TRUE((page >= nt_ram && page + 1024 <= nt_ram + 2048) ||
                    (VROM && page >= VROM && page + 1024 <= VROM + VROM_size))
            << "name table " << s;
      }
      // Closing comes after the checks, since they compare against the memory of the loaded image.
      EmuCloseGame();
    }
  }
}

}  // namespace

namespace {

// The FME-7's 5B port: the select register takes the value mod 14 and the
// data lands in the board's saved storage, from which a state brings it back.
TEST_F(Sunsoft, Fme7SoundPortReachesThe5bRegisters) {
  Load(Ines(69, 256, 256));
  // 0xFF is 18 * 14 + 3, so it selects register 3, and 14 comes round to register 0, replacing the
  // 0x12 stored by the first row.
  const struct {
    uint8_t select, value;
    int reg;
  } cases[] = {{0, 0x12, 0}, {8, 0x0F, 8}, {13, 0x0E, 13}, {14, 0x34, 0}, {0xFF, 0x56, 3}};
  for (const auto& c : cases) {
    Write(0xC000, c.select);
    Write(0xE000, c.value);
    EXPECT_EQ(old_style.bytes[16 + c.reg], c.value) << "select " << int(c.select);
  }
  std::vector<uint8_t> state = Save();
  // Register 8 has held 0x0F since the second row. Clearing it makes the restored value visible.
  Write(0xC000, 8);
  Write(0xE000, 0);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(old_style.bytes[16 + 8], 0x0F);
}

}  // namespace
