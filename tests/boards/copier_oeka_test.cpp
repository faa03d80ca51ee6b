// The disk-image copier (6) and the Oeka Kids board (96) through the iNES
// loader: 6's latch in its modes, its mirroring and cycle counter ports and
// the trainer that runs before the game; 96's outer latch and the CHR bank
// it takes from name-table fetches.
// And the Vs. System default board (99), switched by $4016 bit 2.
// Boards: Copier6Init Oeka96Init Vs99Init (loaded by their iNES numbers).
#include <gtest/gtest.h>
#include <vector>
#include "core/boards/board.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/hooks.h"
#include "tests/boards/cart_image.h"
#include "tests/boards/idle_hooks.h"

namespace {

class CopierOeka : public CartImageTest {};

// The CHR RAM offset behind PPU address 0 or $1000 (8 KiB CHR RAM banks of the copier's 32 KiB).
long ChrRamOffset(uint32_t address) { return &chr_pages[address >> 10][address] - old_style.exram; }

struct Copier6Case {
  const char* name;
  int submapper;     // -1: plain iNES (the classic mode 1)
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  int prg8000, prgC000;   // 8 KiB bank tags
  long chr;               // CHR RAM offset at PPU $0000
};

TEST_F(CopierOeka, Copier6LatchModes) {
  const Copier6Case cases[] = {
      {"classic", -1, {{0x8000, 0x2D}}, 22, 14, 0x2000},
      {"unrom", 0, {{0x8000, 0x0D}}, 10, 14, 0},
      {"uorom", 2, {{0x8000, 0x0D}}, 26, 30, 0},
      {"reverse_uorom", 3, {{0x8000, 0x25}}, 30, 10, 0x4000},
      {"gnrom", 4, {{0x8000, 0x23}}, 8, 10, 0x6000},
      {"mode_by_42ff", -1, {{0x42FF, 0x60}, {0x8000, 0x25}}, 30, 10, 0x4000},
  };
  for (const Copier6Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(Ines(6, 256, 0, 1, c.submapper));
    for (auto [a, v] : c.writes) Write(a, v);
    EXPECT_EQ(Prg(0x8000), c.prg8000);
    EXPECT_EQ(Prg(0xC000), c.prgC000);
    EXPECT_EQ(ChrRamOffset(0), c.chr);
    std::vector<uint8_t> state = Save();
    Write(0x8000, 0);
    ASSERT_TRUE(Restore(state));
    EXPECT_EQ(Prg(0x8000), c.prg8000) << "restored";
    EXPECT_EQ(ChrRamOffset(0), c.chr) << "restored";
    EmuCloseGame();
  }
}

TEST_F(CopierOeka, Copier6MirroringPorts) {
  Load(Ines(6, 256, 0));
  Write(0x42FF, 0x30);
  EXPECT_EQ(Nt(1), 0);
  EXPECT_EQ(Nt(2), 1);   // horizontal
  Write(0x42FE, 0x30);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Nt(i), 1);
  Write(0x42FF, 0x20);
  EXPECT_EQ(Nt(1), 1);   // vertical
  EXPECT_EQ(Nt(2), 0);
}

TEST_F(CopierOeka, Copier6CounterCountsUpToTheWrap) {
  Load(Ines(6, 256, 0));
  EXPECT_TRUE(CycleHookIdle());
  Write(0x4502, 0xF0);
  Write(0x4503, 0xFF);
  ASSERT_NE(game_hooks.cpu_cycle, nullptr);
  game_hooks.cpu_cycle(8);
  std::vector<uint8_t> state = Save();
  game_hooks.cpu_cycle(7);
  EXPECT_FALSE(Irq());
  game_hooks.cpu_cycle(1);
  EXPECT_TRUE(Irq());
  ASSERT_TRUE(Restore(state));
  cpu.irq_lines = 0;
  game_hooks.cpu_cycle(8);
  EXPECT_TRUE(Irq());
  Write(0x4501, 0);
  EXPECT_FALSE(Irq());
  EXPECT_TRUE(CycleHookIdle());
}

// A trainer that stores $42 at $6000 and returns; the game then loops at $E000.
TEST_F(CopierOeka, Copier6RunsTheTrainerBeforeTheGame) {
  std::vector<uint8_t> image = Ines(6, 128, 0, 1 | 4);
  std::vector<uint8_t> trainer(512, 0xEA);
  const uint8_t code[] = {0xA9, 0x42, 0x8D, 0x00, 0x60, 0x60};   // LDA #$42, STA $6000, RTS
  std::copy(code, code + sizeof code, trainer.begin() + 3);
  image.insert(image.begin() + 16, trainer.begin(), trainer.end());
  Load(image);
  EXPECT_EQ(Read(0x7003), 0xA9);   // in writable RAM
  Write(0x7100, 0x77);
  EXPECT_EQ(Read(0x7100), 0x77);
  CpuReset();   // the power-on reset the fixture's load leaves out
  EmuFrame(nullptr, nullptr, nullptr);
  EXPECT_EQ(old_style.wram[0], 0x42);
  EXPECT_GE(cpu.pc, 0xE000);
  EXPECT_LE(cpu.pc, 0xE002);
  // A soft reset starts the game directly.
  old_style.wram[0] = 0;
  EmuReset();
  EmuFrame(nullptr, nullptr, nullptr);
  EXPECT_EQ(old_style.wram[0], 0);
}

TEST_F(CopierOeka, Oeka96OuterLatchWithBusConflicts) {
  Load(Ines(96, 128, 0));
  Write(0x8100, 0x07);   // the ROM byte there is 0: nothing changes
  EXPECT_EQ(Prg(0x8000), 0);
  Write(0xE100, 0x07);   // bank 3's tag is 3: PRG bank 3, CHR half 0
  EXPECT_EQ(Prg(0x8000), 12);
  EXPECT_EQ(ChrRamOffset(0x1000), 0x3000);
}

TEST_F(CopierOeka, Oeka96NameTableFetchesPickTheLowPatternBank) {
  Load(Ines(96, 128, 0));
  ASSERT_NE(game_hooks.ppu_address, nullptr);
  EXPECT_EQ(ChrRamOffset(0), 0);
  game_hooks.ppu_address(0x0123);  // a pattern fetch
  game_hooks.ppu_address(0x2345);  // then a name table, rows 24-31 (A9..A8 = 3)
  EXPECT_EQ(ChrRamOffset(0), 0x3000);
  EXPECT_EQ(ChrRamOffset(0x1000), 0x3000);
  game_hooks.ppu_address(0x2100);  // name table to name table: no new latch
  EXPECT_EQ(ChrRamOffset(0), 0x3000);
  game_hooks.ppu_address(0x3F00);  // palette area, then a name table again
  game_hooks.ppu_address(0x2200);
  EXPECT_EQ(ChrRamOffset(0), 0x2000);
  std::vector<uint8_t> state = Save();
  game_hooks.ppu_address(0x0000);
  game_hooks.ppu_address(0x2000);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(ChrRamOffset(0), 0x2000);
}

TEST_F(CopierOeka, Vs99SwitchesThroughTheControllerPort) {
  Load(Ines(99, 32, 16));
  EXPECT_EQ(Chr(0), 0);
  Write(0x4016, 0x04);
  EXPECT_EQ(Chr(0), 8);
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xE000), 3);
  std::vector<uint8_t> state = Save();
  Write(0x4016, 0x01);
  EXPECT_EQ(Chr(0), 0);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(Chr(0), 8);
  EmuCloseGame();
  // 48 KiB (Vs. Gumshoe): the fifth 8 KiB replaces the first.
  Load(Ines(99, 48, 16));
  Write(0x4016, 0x05);
  EXPECT_EQ(Prg(0x8000), 4);
  EXPECT_EQ(Prg(0xA000), 1);
  Write(0x4016, 0x00);
  EXPECT_EQ(Prg(0x8000), 0);
}

}  // namespace
