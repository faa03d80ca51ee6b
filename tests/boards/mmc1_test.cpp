// The MMC1 family: serial loading, the bank modes, work RAM and board 105.
#include <gtest/gtest.h>
#include <cstring>
#include "core/boards/families.h"
#include "core/boards/mmc1.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/state/state.h"
#include "tests/boards/board_fixture.h"
#include "tests/support/fixture.h"

namespace {

class Mmc1Test : public BoardTest {
 protected:
  // One write, a few cycles after the previous one.
  void Tick(uint32_t address, uint8_t value, uint32_t cycles = 4) {
    cpu_timestamp += cycles;
    Write(address, value);
  }
  // Five serial writes loading `value` into the register at `address`.
  void Load(uint32_t address, uint8_t value) {
    for (int i = 0; i < 5; i++) Tick(address, (value >> i) & 1);
  }
  void Start(void (*init)(CartInfo*)) {
    init(&info);
    Power();
  }
};

int CountTag(const char* tag) {
  int n = 0;
  for (int i = 0; i < state_extra.index; i++)
    if (state_extra.fields[i].tag && strcmp(state_extra.fields[i].tag, tag) == 0) n++;
  return n;
}

struct ModeCase {
  const char* name;
  uint8_t control, chr0, chr1, prg;
  int prg8000, prgC000;   // 8 KiB bank numbers seen there (256 KiB PRG: 32 banks)
  int chr0000, chr1000;   // 1 KiB bank numbers (128 KiB CHR)
  int nt0, nt1, nt2;      // pages behind name tables 0, 1 and 2
};

class Mmc1Modes : public Mmc1Test, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(Mmc1Modes, RegistersSelectBanks) {
  const ModeCase& c = GetParam();
  Start(Mmc1SkromInit);
  Load(0x8000, c.control);
  Load(0xA000, c.chr0);
  Load(0xC000, c.chr1);
  Load(0xE000, c.prg);
  EXPECT_EQ(Prg(0x8000), c.prg8000);
  EXPECT_EQ(Prg(0xC000), c.prgC000);
  EXPECT_EQ(Chr(0x0000), c.chr0000);
  EXPECT_EQ(Chr(0x1000), c.chr1000);
  EXPECT_EQ(Nt(0), c.nt0);
  EXPECT_EQ(Nt(1), c.nt1);
  EXPECT_EQ(Nt(2), c.nt2);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Mmc1Modes,
    ::testing::Values(
        // PRG mode 3: switchable $8000, last bank fixed at $C000; horizontal.
        ModeCase{"mode3", 0x0F, 0, 0, 5, 10, 30, 0, 4, 0, 0, 1},
        // PRG mode 2: first bank fixed at $8000, switchable $C000; vertical.
        ModeCase{"mode2", 0x0A, 0, 0, 5, 0, 10, 0, 4, 0, 1, 0},
        // 32 KiB mode ignores the low bit; one-screen A.
        ModeCase{"mode32", 0x00, 0, 0, 5, 8, 10, 0, 4, 0, 0, 0},
        // 8 KiB CHR mode ignores CHR bank 0 bit 0 and CHR bank 1; one-screen B.
        ModeCase{"chr8", 0x0D, 5, 9, 1, 2, 30, 16, 20, 1, 1, 1},
        // 4 KiB CHR mode uses both registers.
        ModeCase{"chr4", 0x1F, 5, 9, 1, 2, 30, 20, 36, 0, 0, 1},
        // A PRG number above the image wraps (bit 4 included): $1F -> 15.
        ModeCase{"wrap", 0x0F, 0, 0, 0x1F, 30, 30, 0, 4, 0, 0, 1}),
    [](const ::testing::TestParamInfo<ModeCase>& p) { return std::string(p.param.name); });

TEST_F(Mmc1Test, PowerOnMapsLastBankAndHorizontalTables) {
  Start(Mmc1SkromInit);
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xC000), 30);
  EXPECT_EQ(Prg(0xE000), 31);
  EXPECT_EQ(Nt(1), 0);
  EXPECT_EQ(Nt(2), 1);
}

TEST_F(Mmc1Test, WriteOnNextCycleAfterResetIsDropped) {
  Start(Mmc1SkromInit);
  Load(0x8000, 0x0A);  // mode 2: $C000 switchable
  // As INC $E000 does: the reset write and a write on the very next cycle.
  Tick(0xE000, 0x80);
  Tick(0xE000, 0x01, 1);
  // That write was dropped, so only four more bits complete the register.
  Tick(0xE000, 0x01);
  Tick(0xE000, 0x00);
  Tick(0xE000, 0x00);
  Tick(0xE000, 0x00);
  Tick(0xE000, 0x00);
  EXPECT_EQ(Prg(0x8000), 2);  // the reset set mode 3: bank 1 at $8000
}

TEST_F(Mmc1Test, WriteTwoCyclesAfterResetIsAccepted) {
  Start(Mmc1SkromInit);
  Tick(0xE000, 0x80);
  Tick(0xE000, 0x01, 2);
  for (int i = 0; i < 4; i++) Tick(0xE000, 0x00);
  EXPECT_EQ(Prg(0x8000), 2);
}

TEST_F(Mmc1Test, ResetWriteChangesOnlyPrgMode) {
  Start(Mmc1SkromInit);
  Load(0x8000, 0x02);  // vertical, 32 KiB PRG, 8 KiB CHR
  Load(0xA000, 0x04);
  Load(0xE000, 0x03);
  ASSERT_EQ(Prg(0x8000), 4);
  Tick(0x8000, 0x80);
  EXPECT_EQ(mmc1.regs[0], 0x0E);
  EXPECT_EQ(Prg(0x8000), 6);    // mode 3 now: bank 3 at $8000
  EXPECT_EQ(Prg(0xC000), 30);
  EXPECT_EQ(Nt(1), 1);          // still vertical
  EXPECT_EQ(Chr(0x0000), 16);   // CHR unchanged
}

TEST_F(Mmc1Test, PrgBit4DisablesWorkRamUnless155) {
  Start(Mmc1SkromInit);
  Write(0x6000, 0x5A);
  EXPECT_EQ(Read(0x6000), 0x5A);
  Load(0xE000, 0x10);
  cpu.data_bus = 0x77;
  EXPECT_EQ(Read(0x6000), 0x77);
  Write(0x6001, 0x11);   // ignored
  Load(0xE000, 0x00);
  EXPECT_EQ(Read(0x6001), 0x00);

  TearDown();
  SetUp();
  Start(Mmc1Ines155Init);
  Write(0x6000, 0x5A);
  Load(0xE000, 0x10);
  EXPECT_EQ(Read(0x6000), 0x5A);
}

TEST_F(Mmc1Test, OuterHalfOf512KiB) {
  MakeCart(512, 128);
  Start(Mmc1InesInit);
  Load(0x8000, 0x1C);   // mode 3, 4 KiB CHR
  Load(0xA000, 0x10);   // CHR bank 0 bit 4: second 256 KiB
  Load(0xE000, 0x02);
  EXPECT_EQ(Prg(0x8000), 2 * (16 + 2));
  EXPECT_EQ(Prg(0xC000), 2 * (16 + 15));
}

TEST_F(Mmc1Test, SoromKeepsSecondBankInSaveAndSwitchesWithChrBit) {
  info.battery = 1;
  Mmc1SoromInit(&info);
  ASSERT_EQ(mmc1.wram_size, 16384u);
  EXPECT_EQ(info.save_area[0], mmc1.wram + 8192);
  EXPECT_EQ(info.save_size[0], 8192u);
  memset(mmc1.wram, 0x33, 16384);   // as a loaded battery file and old contents
  Power();
  EXPECT_EQ(mmc1.wram[0], 0x00);      // first 8 KiB cleared
  EXPECT_EQ(mmc1.wram[8192], 0x33);   // saved bank kept
  Write(0x6000, 0x41);
  Load(0x8000, 0x0C);
  // 8 KiB CHR mode: bit 3 of CHR bank 0 selects the RAM bank.
  Load(0xA000, 0x08);
  EXPECT_EQ(Read(0x6000), 0x33);
  Write(0x6000, 0x42);
  EXPECT_EQ(mmc1.wram[8192], 0x42);
  // Bit 4 does not select it in 8 KiB mode...
  Load(0xA000, 0x10);
  EXPECT_EQ(Read(0x6000), 0x41);
  // ...but does in 4 KiB mode.
  Load(0x8000, 0x1C);
  EXPECT_EQ(Read(0x6000), 0x42);
}

TEST_F(Mmc1Test, PlainBatteryRamSurvivesPower) {
  info.battery = 1;
  Mmc1SnromInit(&info);
  EXPECT_EQ(info.save_area[0], mmc1.wram);
  mmc1.wram[5] = 0x99;
  Power();
  EXPECT_EQ(Read(0x6005), 0x99);
}

TEST_F(Mmc1Test, LargeWramGamesAreRecognisedByChecksum) {
  info.crc32 = 0xB8747ABF;
  Mmc1InesInit(&info);
  EXPECT_EQ(mmc1.wram_size, 16384u);
  EXPECT_NE(TestHostMessages().find(">8KB external WRAM present."), std::string::npos);
}

TEST_F(Mmc1Test, OwnChrRamWhenBoardHasNone) {
  Mmc1SgromInit(&info);
  EXPECT_TRUE(chip_slots.chr_is_ram[0]);
  EXPECT_EQ(chip_slots.chr[0], mmc1.chr_ram);
  Power();
  EXPECT_EQ(chr_page_is_ram, 0xFF);
}

TEST_F(Mmc1Test, LoaderChrRamIsTheBoardsAndSavedOnce) {
  MakeCart(256, 0);   // as a loader leaves an image without CHR: 8 KiB of RAM
  AddExState(chr.data(), 8192, 0, "CHRR");
  Mmc1SnromInit(&info);
  EXPECT_EQ(mmc1.chr_ram, nullptr);
  EXPECT_EQ(chip_slots.chr[0], chr.data());
  EXPECT_EQ(CountTag("CHRR"), 1);
}

TEST_F(Mmc1Test, HardWiredMirroringIsKept) {
  CartSetupMirroring(1, true, nullptr);
  Start(Mmc1SkromInit);
  Load(0x8000, 0x03);
  EXPECT_EQ(Nt(1), 1);
  EXPECT_EQ(Nt(2), 0);
}

TEST_F(Mmc1Test, RestoreReappliesBanksFromRegisters) {
  Start(Mmc1SkromInit);
  Load(0x8000, 0x1E);
  mmc1.last_reset_cycle = 12345;
  // As a state load leaves it: registers overwritten, mappings stale.
  mmc1.regs[0] = 0x1A;  // vertical, mode 2, 4 KiB CHR
  mmc1.regs[1] = 3;
  mmc1.regs[2] = 7;
  mmc1.regs[3] = 6;
  ASSERT_NE(game_hooks.state_restore, nullptr);
  game_hooks.state_restore(0);
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xC000), 12);
  EXPECT_EQ(Chr(0x0000), 12);
  EXPECT_EQ(Chr(0x1000), 28);
  EXPECT_EQ(Nt(1), 1);
  EXPECT_EQ(mmc1.last_reset_cycle, 0u);
}

TEST_F(Mmc1Test, RegistersFieldsForSaving) {
  Mmc1SkromInit(&info);
  std::vector<std::string> tags;
  for (int i = 0; i < state_extra.index; i++)
    if (state_extra.fields[i].tag) tags.push_back(state_extra.fields[i].tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"WRAM", "DREG", "LRST", "BFFR", "BFRS"}));
  // Board 105 also keeps its timer, so a state resumes the same countdown.
  info.close();
  StateResetExtra();
  info = CartInfo{};
  Mmc1Ines105Init(&info);
  EXPECT_EQ(CountTag("TIMR"), 1);
}

// ---- Board 105 ---------------------------------------------------------------

TEST_F(Mmc1Test, Board105OuterRegisterAndTimer) {
  Start(Mmc1Ines105Init);
  ASSERT_NE(game_hooks.cpu_cycle, nullptr);
  // At power the outer register is clear: first 128 KiB, 32 KiB bank 0.
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xC000), 2);
  // 4 KiB CHR mode: CHR bank 1 drives the outer register. Bit 4 stops the timer.
  Load(0x8000, 0x1C);
  Load(0xC000, 0x14);   // bits 1-2 = 2: 32 KiB bank 2
  EXPECT_EQ(Prg(0x8000), 8);
  EXPECT_EQ(Chr(0x0000), 0);   // CHR never switches
  // Bit 3: second 128 KiB, banked in 16 KiB by the MMC1 (mode 3).
  Load(0xC000, 0x08 | 0x10);
  Load(0xE000, 0x03);
  EXPECT_EQ(Prg(0x8000), 2 * (8 | 3));
  EXPECT_EQ(Prg(0xC000), 2 * (8 | 7));

  // Timer: runs while bit 4 is clear and interrupts at the limit.
  game_hooks.cpu_cycle(1000);
  EXPECT_EQ(mmc1.timer_105, 0u);
  Load(0xC000, 0x08);
  game_hooks.cpu_cycle(kMmc1105TimerLimit - 1);
  EXPECT_FALSE(cpu.irq_lines & IrqExternal);
  game_hooks.cpu_cycle(1);
  EXPECT_TRUE(cpu.irq_lines & IrqExternal);
  EXPECT_EQ(mmc1.timer_105, 0u);
  // Setting bit 4 acknowledges and clears the counter.
  game_hooks.cpu_cycle(500);
  Load(0xC000, 0x18);
  EXPECT_FALSE(cpu.irq_lines & IrqExternal);
  EXPECT_EQ(mmc1.timer_105, 0u);
}

}  // namespace
