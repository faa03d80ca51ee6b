// The CPU bus tables, the page tables and the banking operations.
#include <gtest/gtest.h>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"

namespace {

uint8_t ram_store[2048];

// A chip whose every byte holds the number of its 2 KiB page, so a read
// tells which part of the chip a window shows.
std::vector<uint8_t> PagedChip(uint32_t size, uint32_t unit) {
  std::vector<uint8_t> chip(size);
  for (uint32_t i = 0; i < size; i++) chip[i] = static_cast<uint8_t>(i / unit);
  return chip;
}

class BusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RAM = ram_store;
    BusSetReader(0, 0xFFFF, nullptr);
    BusSetWriter(0, 0xFFFF, nullptr);
    mirror_hard = false;
    CartResetMapping();
  }
  void TearDown() override { BusShadowEnd(); }
};

TEST_F(BusTest, RamMirrorsThroughTheHandlers) {
  BusSetReader(0x0000, 0x07FF, BusRamRead);
  BusSetWriter(0x0000, 0x07FF, BusRamWrite);
  BusSetReader(0x0800, 0x1FFF, BusRamMirrorRead);
  BusSetWriter(0x0800, 0x1FFF, BusRamMirrorWrite);
  RAM[1] = 0x5A;
  EXPECT_EQ(bus_readers[0x0801](0x0801), 0x5A);
  bus_writers[0x1FFF](0x1FFF, 0x77);
  EXPECT_EQ(RAM[0x7FF], 0x77);
}

TEST_F(BusTest, UnmappedReadsReturnTheDataLatch) {
  cpu.data_bus = 0x50;
  EXPECT_EQ(bus_readers[0x5000](0x5000), 0x50);
  bus_writers[0x5000](0x5000, 0x12);  // ignored, latch unchanged
  EXPECT_EQ(cpu.data_bus, 0x50);
}

// The handlers a game from before a load left above $8000: a ROM whose
// every byte reads 0x11, and a writer that counts what reaches it.
int stale_writes;
uint8_t StaleRead(uint32_t) { return 0x11; }
void StaleWrite(uint32_t, uint8_t) { stale_writes++; }

TEST_F(BusTest, ShadowCollectsCartridgeHandlersAbove8000) {
  BusSetReader(0x8000, 0xFFFF, StaleRead);
  BusSetWriter(0x8000, 0xFFFF, StaleWrite);
  std::vector<uint8_t> chip = PagedChip(65536, 8192);
  CartSetupPrg(0, chip.data(), 65536, false);
  CartMapPrg8(0, 0x6000, 3);
  CartMapPrg8(0, 0x8000, 5);
  ASSERT_TRUE(BusShadowBegin());
  BusSetReader(0x6000, 0x9FFF, CartRead);
  // Below $8000 the new handler serves at once; above, the running program
  // keeps what it had while the lookup already answers with the new one.
  EXPECT_EQ(bus_readers[0x6000](0x6000), 3);
  EXPECT_EQ(bus_readers[0x7FFF](0x7FFF), 3);
  EXPECT_EQ(bus_readers[0x8000](0x8000), 0x11);
  EXPECT_EQ(BusGetReader(0x8000)(0x8000), 5);
  BusShadowEnd();
  EXPECT_EQ(bus_readers[0x8000](0x8000), 5);
  EXPECT_EQ(bus_readers[0x9FFF](0x9FFF), 5);
  // Slots the cartridge never set read open bus and ignore writes: nothing
  // of the old game's handlers is left.
  cpu.data_bus = 0x5C;
  EXPECT_EQ(bus_readers[0xA000](0xA000), 0x5C);
  stale_writes = 0;
  bus_writers[0xA000](0xA000, 0x12);
  bus_writers[0xFFFF](0xFFFF, 0x12);
  EXPECT_EQ(stale_writes, 0);
  EXPECT_EQ(cpu.data_bus, 0x5C);
}

struct PrgCase {
  const char* what;
  uint32_t chip_size;
  int window_kib;
  uint32_t address, bank;
  // Expected 2 KiB page number seen at 0x8000, 0xA000, 0xC000, 0xE000.
  int pages[4];
};

class PrgMapping : public BusTest, public ::testing::WithParamInterface<PrgCase> {};

TEST_P(PrgMapping, WindowsShowTheExpectedPages) {
  const PrgCase& c = GetParam();
  std::vector<uint8_t> chip = PagedChip(c.chip_size, 2048);
  CartSetupPrg(0, chip.data(), c.chip_size, false);
  for (uint32_t a = 0x8000; a < 0x10000; a += 0x2000) CartMapPrg8(0, a, 0);
  switch (c.window_kib) {
    case 32: CartMapPrg32(0, c.address, c.bank); break;
    case 16: CartMapPrg16(0, c.address, c.bank); break;
    case 8: CartMapPrg8(0, c.address, c.bank); break;
    case 4: CartMapPrg4(0, c.address, c.bank); break;
  }
  for (int i = 0; i < 4; i++) {
    uint32_t a = 0x8000 + i * 0x2000;
    if (c.pages[i] >= 0) {
      EXPECT_EQ(CartRead(a), c.pages[i]) << c.what << " at " << std::hex << a;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bus, PrgMapping,
    ::testing::Values(
        PrgCase{"16 KiB chip mapped as 32 KiB repeats", 16384, 32, 0x8000, 3, {0, 4, 0, 4}},
        PrgCase{"bank number wraps by the 8 KiB mask", 65536, 8, 0x8000, 9, {4, 0, 0, 0}},
        PrgCase{"16 KiB window", 131072, 16, 0xC000, 5, {0, -1, 40, 44}}));

TEST_F(BusTest, FourKibWindowLandsOnItsHalfPage) {
  std::vector<uint8_t> chip = PagedChip(65536, 4096);
  CartSetupPrg(0, chip.data(), 65536, false);
  CartMapPrg4(0, 0x9000, 3);
  EXPECT_EQ(CartRead(0x9000), 3);
  EXPECT_EQ(CartRead(0x9FFF), 3);
}

TEST_F(BusTest, EmptyChipUnmapsPrgAndLeavesChrAlone) {
  CartMapPrg8(5, 0x6000, 0);
  cpu.data_bus = 0xAB;
  EXPECT_EQ(CartRead(0x6000), 0xAB);
  CartWrite(0x6000, 1);  // no memory: nothing happens
  uint8_t* before = chr_pages[0];
  CartMapChr8(7, 1);
  EXPECT_EQ(chr_pages[0], before);
}

TEST_F(BusTest, RamChipAcceptsWrites) {
  std::vector<uint8_t> wram(8192, 0);
  CartSetupPrg(0x10, wram.data(), 8192, true);
  CartMapPrg8(0x10, 0x6000, 0);
  CartWrite(0x6123, 0x42);
  EXPECT_EQ(wram[0x123], 0x42);
  EXPECT_EQ(CartRead(0x6123), 0x42);
}

TEST_F(BusTest, ChrBanksUsePreOffsetPages) {
  std::vector<uint8_t> chr = PagedChip(32768, 1024);
  CartSetupChr(0, chr.data(), 32768, false);
  CartMapChr8(0, 2);
  EXPECT_EQ(chr_pages[0x1C00 >> 10][0x1C00], 23);
  CartMapChr4(0, 0x1000, 1);
  EXPECT_EQ(chr_pages[0x1000 >> 10][0x1000], 4);
  CartMapChr2(0x0800, 5);
  EXPECT_EQ(chr_pages[0x0C00 >> 10][0x0C00], 11);
  CartMapChr1(0, 0x0400, 33);  // wraps by the 1 KiB mask
  EXPECT_EQ(chr_pages[1][0x0400], 1);
  EXPECT_EQ(chr_page_is_ram, 0);
  std::vector<uint8_t> chr_ram(8192);
  CartSetupChr(1, chr_ram.data(), 8192, true);
  CartMapChr1(1, 0x0800, 0);
  EXPECT_EQ(chr_page_is_ram, 0x04);
}

TEST_F(BusTest, MirroringModesAndHardWiring) {
  const uint8_t* a = nt_ram;
  const uint8_t* b = nt_ram + 0x400;
  struct { int mode; const uint8_t* slots[4]; } cases[] = {
      {0, {a, a, b, b}}, {1, {a, b, a, b}}, {2, {a, a, a, a}}, {3, {b, b, b, b}}};
  for (const auto& c : cases) {
    nt_page_is_ram = 0;
    CartSetMirroring(c.mode);
    for (int i = 0; i < 4; i++) EXPECT_EQ(nt_pages[i], c.slots[i]) << "mode " << c.mode;
    EXPECT_EQ(nt_page_is_ram, 0xF);
  }
  uint8_t extra[2048];
  CartSetupMirroring(4, true, extra);
  CartSetMirroring(0);
  EXPECT_EQ(nt_pages[2], extra);
  EXPECT_EQ(nt_pages[3], extra + 0x400);
  mirror_hard = false;
}

}  // namespace
