// The MMC3 core: bank port, mirroring, the scanline counter, work RAM and
// the state restore; the plain TxROM boards and iNES 4, 118 and 250.
#include <gtest/gtest.h>
#include <cstring>
#include "core/boards/families.h"
#include "core/boards/mmc3/mmc3.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"
#include "tests/boards/board_fixture.h"
#include "tests/support/fixture.h"

namespace {

// Drives the MMC3 core through bus writes and the hooks in game_hooks, then reads the result back
// as bank numbers, name table pages, counter fields or the CPU's interrupt line. Start runs a
// board's init and then powers it, so a checksum, a battery or another image has to be in place
// before it. Two work RAM tests call init and Power separately to plant bytes in between. The
// mapper state is global, which lets the checks look straight into mmc3, chr_pages and
// state_extra.
class Mmc3Test : public BoardTest {
 protected:
  void Start(void (*init)(CartInfo*)) {
    init(&info);
    Power();
  }
  // The low three bits of the command pick R0 to R7, while bits 6 and 7 hold the PRG mode and CHR
  // inversion. A small command such as Select(2, 0) therefore also turns both modes off.
  void Select(uint8_t cmd, uint8_t value) {
    Write(0x8000, cmd);
    Write(0x8001, value);
  }
  void ExpectPrg(int a, int b, int c, int d) {
    EXPECT_EQ(Prg(0x8000), a);
    EXPECT_EQ(Prg(0xA000), b);
    EXPECT_EQ(Prg(0xC000), c);
    EXPECT_EQ(Prg(0xE000), d);
  }
  // A list of more than eight banks does not compile, but a shorter one is filled up with zeros.
  void ExpectChr(const int (&banks)[8]) {
    for (int i = 0; i < 8; i++) EXPECT_EQ(Chr(i * 0x400), banks[i]) << "slot " << i;
  }
};

// 256 KiB PRG: 32 banks, 254 -> 30, 255 -> 31. 128 KiB CHR: 128 banks.
TEST_F(Mmc3Test, PowerOnBanks) {
  Start(Mmc3TlromInit);
  ExpectPrg(0, 1, 30, 31);
  ExpectChr({0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(Nt(1), 1);   // vertical
}

// The writes run in order on a freshly powered board, so registers a case leaves out keep their
// power-on banks. prg counts 8 KiB banks, chr 1 KiB banks.
struct WriteCase {
  const char* name;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  int prg[4];
  int chr[8];
};

class Mmc3Writes : public Mmc3Test, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(Mmc3Writes, SelectBanks) {
  const WriteCase& c = GetParam();
  Start(Mmc3TlromInit);
  for (auto& w : c.writes) Write(w.first, w.second);
  ExpectPrg(c.prg[0], c.prg[1], c.prg[2], c.prg[3]);
  ExpectChr(c.chr);
}

// PrgMode1 sets bit 6, so R6 = 9 moves to $C000 and the second-last bank, 30, takes $8000. In
// PrgWrapsBy6Bits $45 is 69, and 69 - 64 = 5. R0 and R1 map 2 KiB pairs and drop the low bit: 21
// gives 20 and 21. ChrInverted selects R2 with bit 7 set, so 77 lands in slot 0 instead of slot 4
// and the pairs move to slots 4-7. In the last case only A0 matters: $9FFE acts as $8000 and $9FFF
// as $8001.
INSTANTIATE_TEST_SUITE_P(
    Core, Mmc3Writes,
    ::testing::Values(
        WriteCase{"R6R7", {{0x8000, 6}, {0x8001, 9}, {0x8000, 7}, {0x8001, 12}},
                  {9, 12, 30, 31}, {0, 1, 2, 3, 4, 5, 6, 7}},
        WriteCase{"PrgMode1", {{0x8000, 6}, {0x8001, 9}, {0x8000, 0x46}},
                  {30, 1, 9, 31}, {0, 1, 2, 3, 4, 5, 6, 7}},
        WriteCase{"PrgWrapsBy6Bits", {{0x8000, 6}, {0x8001, 0x45}}, {5, 1, 30, 31}, {0, 1, 2, 3, 4, 5, 6, 7}},
        WriteCase{"ChrR0R1EvenAndOdd", {{0x8000, 0}, {0x8001, 21}, {0x8000, 1}, {0x8001, 40}},
                  {0, 1, 30, 31}, {20, 21, 40, 41, 4, 5, 6, 7}},
        WriteCase{"ChrR2toR5", {{0x8000, 2}, {0x8001, 50}, {0x8000, 5}, {0x8001, 99}},
                  {0, 1, 30, 31}, {0, 1, 2, 3, 50, 5, 6, 99}},
        WriteCase{"ChrInverted", {{0x8000, 0x80}, {0x8000, 0x82}, {0x8001, 77}},
                  {0, 1, 30, 31}, {77, 5, 6, 7, 0, 1, 2, 3}},
        WriteCase{"MirrorAddressesRepeat", {{0x9FFE, 6}, {0x9FFF, 3}}, {3, 1, 30, 31}, {0, 1, 2, 3, 4, 5, 6, 7}}),
    [](const ::testing::TestParamInfo<WriteCase>& p) { return std::string(p.param.name); });

int prg_wrap_calls;
// Passes the call on to the default wrap, so banks still change while the calls are counted.
void CountingPrgWrap(uint32_t address, uint32_t bank) {
  prg_wrap_calls++;
  Mmc3DefaultPrgWrap(address, bank);
}

TEST_F(Mmc3Test, ChrInversionAloneLeavesPrgAlone) {
  Start(Mmc3TlromInit);
  // Hooked in after Start, so that the mapping done at power-on is not counted.
  mmc3.PrgWrap = CountingPrgWrap;
  prg_wrap_calls = 0;
  Write(0x8000, 0x80);
  EXPECT_EQ(prg_wrap_calls, 0);
  EXPECT_EQ(Chr(0x0000), 4);
  // Writing the same value again maps nothing.
  chr_pages[0] = chr.data() + 1024 * 9;
  // A remap here would put bank 4 back in slot 0, so the planted bank 9 has to survive.
  Write(0x8000, 0x80);
  EXPECT_EQ(Chr(0x0000), 9);
  EXPECT_EQ(prg_wrap_calls, 0);
  // Bit 6 changes this time, which maps the four 8 KiB windows again, one call each.
  Write(0x8000, 0xC0);
  EXPECT_EQ(prg_wrap_calls, 4);
}

TEST_F(Mmc3Test, MirroringRegister) {
  Start(Mmc3TlromInit);
  // Bit 0 set makes tables 0 and 1 share page 0 (horizontal); clear gives them a page each
  // (vertical).
  Write(0xA000, 1);
  EXPECT_EQ(Nt(1), 0);
  EXPECT_EQ(Nt(2), 1);
  EXPECT_EQ(mmc3.mirror_reg, 1);
  Write(0xA000, 0);
  EXPECT_EQ(Nt(1), 1);
}

uint8_t apu_4017_value;
int apu_4017_writes;
void Spy4017(uint32_t, uint8_t value) {
  apu_4017_value = value;
  apu_4017_writes++;
}

TEST_F(Mmc3Test, A001StoresAndSilencesFrameInterrupt) {
  Start(Mmc3TlromInit);
  // Installed after Start so that it takes over $4017 and sees what the mapper sends there. $40 is
  // the APU's frame interrupt inhibit bit.
  BusSetWriter(0x4017, 0x4017, Spy4017);
  apu_4017_writes = 0;
  Write(0xA001, 0x80);
  EXPECT_EQ(mmc3.wram_reg, 0x80);
  EXPECT_EQ(apu_4017_writes, 1);
  EXPECT_EQ(apu_4017_value, 0x40);
}

TEST_F(Mmc3Test, ChrRamImageIgnoresChrWrites) {
  MakeCart(256, 0);
  Start(Mmc3TlromInit);
  // With CHR ROM these writes would show banks 6 and 7 in slots 0 and 1, and bank 3 in slot 7.
  Select(0, 6);
  Select(5, 3);
  EXPECT_EQ(chr_page_is_ram, 0xFF);
  // chr_pages holds pointers with the slot's address already subtracted, so that address is added
  // back before comparing.
  for (int i = 0; i < 8; i++) EXPECT_EQ(chr_pages[i] + i * 0x400, chr.data() + i * 0x400);
}

// ---- Scanline counter --------------------------------------------------------

class Mmc3Irq : public Mmc3Test {
 protected:
  void SetUp() override {
    Mmc3Test::SetUp();
    Start(Mmc3TlromInit);
    // The tests clock the counter through this hook; a fatal failure in SetUp keeps the test body
    // from running.
    ASSERT_EQ(game_hooks.scanline, Mmc3ClockCounter);
  }
  bool Irq() const { return (cpu.irq_lines & IrqExternal) != 0; }
  // Clocks n scanlines and returns on which (1-based) the interrupt rose, 0 if none.
  int ClockUntilIrq(int n) {
    // Nothing is acknowledged here, so a line still raised from before returns 1 at once. Write
    // $E000 first to wait for a fresh interrupt.
    for (int i = 1; i <= n; i++) {
      game_hooks.scanline();
      if (Irq()) return i;
    }
    return 0;
  }
};

TEST_F(Mmc3Irq, ReloadThenCountDownToZero) {
  Write(0xC000, 3);
  Write(0xC001, 0);
  Write(0xE001, 0);
  // Clock 1 reloads 3, clocks 2-4 count 2, 1, 0.
  EXPECT_EQ(ClockUntilIrq(10), 4);
  EXPECT_EQ(mmc3.irq_count, 0);
}

TEST_F(Mmc3Irq, LatchZeroInterruptsEveryLine) {
  Write(0xC000, 0);
  Write(0xC001, 0);
  Write(0xE001, 0);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(ClockUntilIrq(1), 1);
    // $E000 lowers the line but also disables the interrupt, so $E001 has to follow or the next
    // round would stay silent.
    Write(0xE000, 0);
    Write(0xE001, 0);
  }
}

TEST_F(Mmc3Irq, C001ForcesReloadWithoutClearing) {
  Write(0xC000, 5);
  Write(0xC001, 0);
  game_hooks.scanline();
  game_hooks.scanline();
  // The first clock loaded 5 and the second counted down to 4.
  ASSERT_EQ(mmc3.irq_count, 4);
  Write(0xC000, 2);
  Write(0xC001, 0);
  EXPECT_EQ(mmc3.irq_count, 4);   // not cleared by the write
  game_hooks.scanline();
  EXPECT_EQ(mmc3.irq_count, 2);   // reloaded at the next clock
}

TEST_F(Mmc3Irq, DisableAcknowledgesAndEnableKeepsPending) {
  Write(0xC000, 1);
  Write(0xC001, 0);
  Write(0xE001, 0);
  ASSERT_EQ(ClockUntilIrq(5), 2);
  Write(0xE001, 0);   // enabling again does not acknowledge
  EXPECT_TRUE(Irq());
  // The counter stands at 0 with latch 1, so the five clocks below run it through 1, 0, 1, 0, 1
  // and would interrupt if still enabled.
  Write(0xE000, 0);
  EXPECT_FALSE(Irq());
  EXPECT_EQ(mmc3.irq_enabled, 0);
  // Disabled: the counter runs but does not interrupt.
  EXPECT_EQ(ClockUntilIrq(5), 0);
}

TEST_F(Mmc3Irq, ResetClearsCounterState) {
  Write(0xC000, 7);
  Write(0xE001, 0);
  // The counter is 0 after power, so this clock loads 7 without a $C001 write and leaves all three
  // fields nonzero for the reset to clear.
  game_hooks.scanline();
  info.reset();
  EXPECT_EQ(mmc3.irq_latch, 0);
  EXPECT_EQ(mmc3.irq_count, 0);
  EXPECT_EQ(mmc3.irq_enabled, 0);
}

TEST_F(Mmc3Irq, A12RisesClockOnlyWithRenderingOff) {
  Write(0xC000, 2);
  Write(0xC001, 0);
  Write(0xE001, 0);
  ppu.mask = 0;
  // As a program toggling PPU A12 through $2006: low, high, low, high...
  game_hooks.ppu_address(0x0000);
  game_hooks.ppu_address(0x1000);  // rise: reload 2
  game_hooks.ppu_address(0x1004);  // no rise
  EXPECT_EQ(mmc3.irq_count, 2);
  game_hooks.ppu_address(0x0FFF);
  game_hooks.ppu_address(0x1FFF);  // rise: 1
  game_hooks.ppu_address(0x0000);
  game_hooks.ppu_address(0x3F00);  // palette address also has A12 set: 0
  EXPECT_TRUE(Irq());
  // While rendering, the fetches' rises are the line clock's business.
  ppu.mask = 0x18;
  game_hooks.ppu_address(0x0000);
  game_hooks.ppu_address(0x1000);
  // A counted rise would have found the counter at 0 and reloaded 2.
  EXPECT_EQ(mmc3.irq_count, 0);
  ppu.mask = 0;
}

TEST_F(Mmc3Test, Mmc6CounterReloadingZeroInterruptsOnlyWhenForced) {
  for (bool mmc6 : {false, true}) {
    info = CartInfo{};
    Start(mmc6 ? Mmc3HkromInit : Mmc3TlromInit);
    Write(0xC000, 1);
    Write(0xC001, 0);
    Write(0xE001, 0);
    game_hooks.scanline();  // forced reload to 1
    game_hooks.scanline();  // runs down to 0: interrupt on both
    EXPECT_TRUE(cpu.irq_lines & IrqExternal) << mmc6;
    Write(0xE000, 0);
    Write(0xE001, 0);
    Write(0xC000, 0);
    game_hooks.scanline();  // counter was 0: reloads 0
    // The counter reached 0 by itself and reloads 0 without a $C001 request: the MMC3 interrupts
    // again, the MMC6 does not.
    EXPECT_EQ((cpu.irq_lines & IrqExternal) != 0, !mmc6) << mmc6;
    Write(0xE000, 0);
    Write(0xE001, 0);
    Write(0xC001, 0);
    game_hooks.scanline();  // reload to 0 asked by $C001: interrupt on both
    EXPECT_TRUE(cpu.irq_lines & IrqExternal) << mmc6;
    Write(0xE000, 0);
    info.close();
  }
  info = CartInfo{};
}

TEST_F(Mmc3Test, ChecksumSelectsExtraClockAtLine240) {
  info.crc32 = 0xFCD772EB;
  Start(Mmc3TlromInit);
  Write(0xC000, 10);
  Write(0xC001, 0);
  ppu.scanline = 100;
  game_hooks.scanline();
  EXPECT_EQ(mmc3.irq_count, 10);
  ppu.scanline = 240;
  game_hooks.scanline();
  EXPECT_EQ(mmc3.irq_count, 8);
  ppu.scanline = 0;
}

// ---- Work RAM ------------------------------------------------------------

TEST_F(Mmc3Test, WorkRamAt6000ClearedWithoutBattery) {
  Mmc3TkromInit(&info);
  EXPECT_EQ(info.save_area[0], nullptr);
  // Stale content, so that reading 0 afterwards proves Power cleared the RAM.
  mmc3.wram[0] = 0x55;
  Power();
  EXPECT_EQ(Read(0x6000), 0);
  Write(0x7FFF, 0xA5);
  EXPECT_EQ(mmc3.wram[0x1FFF], 0xA5);
}

TEST_F(Mmc3Test, BatteryRamSurvivesPowerAndIsSaveArea) {
  info.battery = 1;
  Mmc3TkromInit(&info);
  EXPECT_EQ(info.save_area[0], mmc3.wram);
  EXPECT_EQ(info.save_size[0], 8192u);
  mmc3.wram[0x123] = 0x42;
  Power();
  EXPECT_EQ(Read(0x6123), 0x42);
}

TEST_F(Mmc3Test, HkromRamAt7000MirroredEveryKib) {
  Start(Mmc3HkromInit);
  Write(0x7001, 0x3C);
  EXPECT_EQ(Read(0x7401), 0x3C);
  EXPECT_EQ(Read(0x7C01), 0x3C);
  // An unmapped read returns the last value on the data bus, here one that differs from the RAM
  // contents.
  cpu.data_bus = 0x66;
  EXPECT_EQ(Read(0x6001), 0x66);   // nothing at $6000-$6FFF
}

// ---- iNES 4 ------------------------------------------------------------------

TEST_F(Mmc3Test, Ines4AppliesHeaderMirroring) {
  // The header value is the inverse of the register: 0 means horizontal, which $A000 expresses as
  // 1.
  info.mirroring = 0;
  Start(Mmc3InesInit);
  EXPECT_EQ(Nt(1), 0);
  EXPECT_EQ(Nt(2), 1);
  EXPECT_EQ(mmc3.mirror_reg, 1);
}

TEST_F(Mmc3Test, Ines4LowGManHasNoWorkRam) {
  info.crc32 = 0x93991433;
  Mmc3InesInit(&info);
  EXPECT_EQ(mmc3.wram, nullptr);
  EXPECT_NE(TestHostMessages().find("Low-G-Man can not work normally"), std::string::npos);
}

// ---- State restore ---------------------------------------------------------

TEST_F(Mmc3Test, RestoreReappliesEverything) {
  Start(Mmc3TlromInit);
  const uint8_t regs[8] = {10, 20, 30, 31, 32, 33, 7, 8};
  memcpy(mmc3.regs, regs, 8);
  // Both mode bits are set: R6 = 7 goes to $C000, R2-R5 fill slots 0-3, and the R0 and R1 pairs
  // follow in slots 4-7.
  mmc3.cmd = 0xC0;
  mmc3.mirror_reg = 1;
  mmc3.irq_count = 17;
  game_hooks.state_restore(0);
  ExpectPrg(30, 8, 7, 31);
  ExpectChr({30, 31, 32, 33, 10, 11, 20, 21});
  EXPECT_EQ(Nt(1), 0);
  EXPECT_EQ(mmc3.irq_count, 17);   // the counter continues from its saved value
}

TEST_F(Mmc3Test, FieldsAreRegisteredAsLink) {
  Mmc3TkromInit(&info);
  ASSERT_GE(state_extra.index, 2);
  EXPECT_STREQ(state_extra.fields[0].tag, "WRAM");
  EXPECT_EQ(state_extra.fields[1].size, STATE_LINK);
  const StateField* f = static_cast<const StateField*>(state_extra.fields[1].ptr);
  std::vector<std::string> tags;
  // The linked table ends at the entry with a null tag.
  for (; f->tag; f++) tags.push_back(f->tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"REGS", "CMD", "A000", "A001", "IRQR", "IRQC", "IRQL", "IRQA"}));
}

// ---- TxSROM ------------------------------------------------------------------

TEST_F(Mmc3Test, TxsromNameTablesFollowChrBankBit7) {
  Start(Mmc3Ines118Init);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Nt(i), 0);   // all banks below $80 at power
  // The 128 KiB image has 128 banks, so $84 shows CHR bank 4 while its bit 7 still picks name
  // table page 1.
  Select(0, 0x84);   // R0: slots 0 and 1 ($0000) take banks $84/$85
  EXPECT_EQ(Chr(0x0000), 4);
  EXPECT_EQ(Chr(0x0400), 5);
  EXPECT_EQ(Nt(0), 1);
  EXPECT_EQ(Nt(1), 1);
  EXPECT_EQ(Nt(2), 0);
  Select(1, 0x80);   // R1: slots 2 and 3
  EXPECT_EQ(Nt(2), 1);
  EXPECT_EQ(Nt(3), 1);
  // Slots 4-7 do not reach the name tables; $A000 changes nothing.
  Select(2, 0x00);
  Write(0xA000, 1);
  EXPECT_EQ(mmc3.mirror_reg, 1);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Nt(i), 1);
  // With CHR inversion the tables follow R2-R5.
  Write(0x8000, 0x80);
  EXPECT_EQ(Nt(0), 0);
  Select(0x83, 0x80);   // R3 -> slot 1 now
  EXPECT_EQ(Nt(0), 0);
  EXPECT_EQ(Nt(1), 1);
  // A state load rebuilds the tables from the registers.
  mmc3.cmd = 0;
  game_hooks.state_restore(0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Nt(i), 1);
}

// ---- Board 250 -------------------------------------------------------------

TEST_F(Mmc3Test, Board250TakesRegisterAndValueFromAddress) {
  Start(Mmc3Ines250Init);
  // The value is the low address byte and the data byte is ignored, so $FF here would expose a
  // board that used it.
  Write(0x8006, 0xFF);        // $8000 <- $06
  Write(0x8409, 0xFF);        // $8001 <- $09 (A10 selects the odd register)
  EXPECT_EQ(Prg(0x8000), 9);
  Write(0xA401, 0x00);        // $A001
  Write(0xA001, 0x00);        // $A000 <- 1: horizontal
  EXPECT_EQ(Nt(1), 0);
  Write(0xC002, 0x00);        // latch 2
  Write(0xC400, 0x00);        // reload
  Write(0xE400, 0x00);        // enable
  EXPECT_EQ(mmc3.irq_latch, 2);
  EXPECT_EQ(mmc3.irq_enabled, 1);
}

}  // namespace
