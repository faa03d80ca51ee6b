// The discrete-logic boards: a write selects the documented banks.
#include <gtest/gtest.h>
#include <vector>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/state/state.h"

namespace {

// Powers up one board at a time over synthetic ROMs and checks which banks its windows show after
// a single write. Each ROM byte holds the number of the bank it lies in, so a read through the
// mapping names the bank directly. The fixture rebuilds the global bus, state list and mapping
// before a test; the test then calls the board's init, the power handler that init leaves in
// CartInfo, and the bus handler for the written address. Separate tests cover latch restore, a DIP
// read-back and the board tables.
uint8_t ram_store[2048];
std::vector<uint8_t> prg(256 * 1024), chr(128 * 1024);

// Number of the 8 KiB PRG bank (or 1 KiB CHR bank) a window shows.
int PrgBankAt(uint32_t address) { return CartRead(address); }
// The entry for a 1 KiB page is indexed with the full address, so it must be stored less its
// page's start: for 0x1000, entry 4 is read at index 0x1000, not 0.
int ChrBankAt(uint32_t address) { return chr_pages[address >> 10][address]; }

// For UNROM, value 5 picks 16 KiB bank 5, which is 8 KiB bank 10 at 0x8000, while 0xC000 keeps the
// last 16 KiB and shows 30. For CNROM, value 3 picks 8 KiB CHR bank 3, so 0x0000 shows 1 KiB bank
// 24 and 0x1000 shows 28.
struct LatchCase {
  const char* board;
  void (*init)(CartInfo*);
  uint32_t write_address;
  uint8_t value;
  int prg8000, prgC000;  // 8 KiB bank numbers seen there
  int chr0000, chr1000;  // 1 KiB bank numbers seen there
  int mirroring;         // expected slot 1 page: 0 = A, 1 = B, -1 = unchecked
};

class LatchBoards : public ::testing::TestWithParam<LatchCase> {
 protected:
  void SetUp() override {
    RAM = ram_store;
    for (size_t i = 0; i < prg.size(); i++) prg[i] = static_cast<uint8_t>(i / 8192);
    for (size_t i = 0; i < chr.size(); i++) chr[i] = static_cast<uint8_t>(i / 1024);
    BusSetReader(0, 0xFFFF, nullptr);
    BusSetWriter(0, 0xFFFF, nullptr);
    // The save test expects the latch to be the one entry in this list, so entries from an earlier
    // board must go first.
    StateResetExtra();
    CartResetMapping();
    mirror_hard = false;
    CartSetupPrg(0, prg.data(), prg.size(), false);
    CartSetupChr(0, chr.data(), chr.size(), false);
  }
};

TEST_P(LatchBoards, WriteSelectsBanks) {
  const LatchCase& c = GetParam();
  CartInfo info{};
  c.init(&info);
  ASSERT_NE(info.power, nullptr);
  info.power();
  bus_writers[c.write_address](c.write_address, c.value);
  EXPECT_EQ(PrgBankAt(0x8000), c.prg8000) << c.board;
  EXPECT_EQ(PrgBankAt(0xC000), c.prgC000) << c.board;
  EXPECT_EQ(ChrBankAt(0x0000), c.chr0000) << c.board;
  EXPECT_EQ(ChrBankAt(0x1000), c.chr1000) << c.board;
  if (c.mirroring >= 0) {
    EXPECT_EQ(nt_pages[1], nt_ram + 0x400 * c.mirroring) << c.board;
  }
}

// PRG is 256 KiB (32 banks of 8 KiB, last is 31), CHR 128 KiB.
INSTANTIATE_TEST_SUITE_P(
    Boards, LatchBoards,
    ::testing::Values(
        LatchCase{"UNROM", Latch2Init, 0x8000, 5, 10, 30, 0, 4, -1},
        LatchCase{"CNROM", Latch3Init, 0xFFFF, 3, 0, 2, 24, 28, -1},
        LatchCase{"ANROM one-screen B", Latch7Init, 0x8000, 0x13, 12, 14, 0, 4, 1},
        LatchCase{"ANROM one-screen A", Latch7Init, 0x8000, 0x02, 8, 10, 0, 4, 0},
        LatchCase{"board 11", Latch11Init, 0x8000, 0x21, 4, 6, 16, 20, -1},
        LatchCase{"CPROM", Latch13Init, 0x8000, 2, 0, 2, 0, 8, -1},
        LatchCase{"GNROM", Latch66Init, 0x8000, 0x13, 4, 6, 24, 28, -1},
        LatchCase{"board 70", Latch70Init, 0x8000, 0x35, 6, 30, 40, 44, -1},
        LatchCase{"board 78", Latch78Init, 0x8000, 0x2B, 6, 30, 16, 20, 1},
        LatchCase{"board 87", Latch87Init, 0x6000, 0x02, 0, 2, 8, 12, -1},
        LatchCase{"board 93", Latch93Init, 0x8000, 0x30, 6, 30, 0, 4, -1},
        LatchCase{"board 94", Latch94Init, 0x8000, 0x1C, 14, 30, 0, 4, -1},
        LatchCase{"board 107", Latch107Init, 0x8000, 0x05, 8, 10, 40, 44, -1},
        LatchCase{"board 113", Latch113Init, 0x4100, 0x4B, 4, 6, 88, 92, -1},
        LatchCase{"board 140", Latch140Init, 0x6000, 0x21, 8, 10, 8, 12, -1},
        LatchCase{"board 144", Latch144Init, 0x8001, 0x21, 4, 6, 16, 20, -1},
        LatchCase{"board 152", Latch152Init, 0x8000, 0xA3, 4, 30, 24, 28, 1},
        LatchCase{"board 180", Latch180Init, 0x8000, 0x03, 0, 6, 0, 4, -1},
        LatchCase{"board 184", Latch184Init, 0x6000, 0x21, 0, 2, 4, 8, -1},
        LatchCase{"board 240", Latch240Init, 0x4020, 0x12, 4, 6, 16, 20, -1},
        LatchCase{"A65AS 32 KiB mode", LatchA65asInit, 0x8000, 0x46, 12, 14, 0, 4, 1},
        LatchCase{"A65AS 16 KiB mode", LatchA65asInit, 0x8000, 0x33, 22, 30, 0, 4, 1},
        // Address latches: the value written does not matter.
        LatchCase{"board 200", AddrLatch200Init, 0x800B, 0x00, 6, 6, 24, 28, 1},
        LatchCase{"board 58 16 KiB", AddrLatch58Init, 0x80CA, 0x77, 4, 4, 8, 12, 0},
        LatchCase{"board 58 32 KiB", AddrLatch58Init, 0x8004, 0x00, 8, 10, 0, 4, 1},
        LatchCase{"board 60", AddrLatch60Init, 0x80A2, 0xFF, 4, 4, 16, 20, 1},
        LatchCase{"CC-21", AddrLatchCc21Init, 0x8003, 0x00, 0, 2, 8, 12, 1}),
    [](const ::testing::TestParamInfo<LatchCase>& info) {
      std::string name = info.param.board;
      // GoogleTest names take letters, digits and underscores, so CC-21 becomes CC_21. The cast is
      // needed because isalnum is undefined for negative values.
      for (char& ch : name) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(LatchBoards, LatchIsSavedAndRestoreReappliesIt) {
  CartInfo info{};
  Latch2Init(&info);
  info.power();
  bus_writers[0x8000](0x8000, 7);
  ASSERT_EQ(state_extra.index, 1);
  EXPECT_STREQ(state_extra.fields[0].tag, "LATC");
  uint8_t* latch = static_cast<uint8_t*>(state_extra.fields[0].ptr);
  EXPECT_EQ(*latch, 7);
  *latch = 3;  // as a state load would
  // Changing the latch byte moves no window by itself; the hook must map again from it, taking
  // 0x8000 from 8 KiB bank 14 to 3 * 2 = 6.
  game_hooks.state_restore(0);
  EXPECT_EQ(PrgBankAt(0x8000), 6);
}

TEST_F(LatchBoards, Board60ReadsDipWhileBit8IsSetAndResetAdvancesIt) {
  CartInfo info{};
  AddrLatch60Init(&info);
  info.power();
  bus_writers[0x8100](0x8100, 0);
  EXPECT_EQ(bus_readers[0x8000](0x8000), 0);
  // No write follows these resets, so the latch must keep bit 8 through them: with the bit lost,
  // the read would give ROM bank 0 instead of the count 2.
  info.reset();
  info.reset();
  EXPECT_EQ(bus_readers[0x8000](0x8000), 2);
  bus_writers[0x8000](0x8000, 0);
  EXPECT_EQ(bus_readers[0x8000](0x8000), 0);  // ROM again: bank 0
}

TEST(BoardFramework, EveryNumberIsInOneTableOnly) {
  for (int i = 0; i < BoardInesCount(); i++)
    EXPECT_EQ(BoardFindOldStyle(BoardInesAt(i).number), nullptr) << "mapper " << BoardInesAt(i).number;
}

TEST(BoardFramework, UnknownUnifBoardIsRefused) {
  CartInfo info{};
  EXPECT_FALSE(BoardSelectUnif("NO-SUCH-BOARD", &info, true, nullptr));
  // A known name is looked up too, so a table that finds nothing cannot pass.
  EXPECT_NE(BoardFindUnif("UNROM"), nullptr);
}

}  // namespace
