// Save states of the MMC1 and MMC3 boards through the save-state format:
// a state taken after bank writes brings the banks back after other writes.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/boards/mmc1.h"
#include "core/boards/mmc3/mmc3.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/state/state.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace {

void Chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
  out.insert(out.end(), id, id + 4);
  uint32_t n = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
}

// PRG 8 KiB bank n holds n; the reset vector points at an endless loop.
std::vector<uint8_t> Image(const std::string& board, bool chr) {
  std::vector<uint8_t> image(32, 0);
  memcpy(image.data(), "UNIF", 4);
  Chunk(image, "MAPR", std::vector<uint8_t>(board.begin(), board.end() + 1));
  Chunk(image, "MIRR", {5});   // the board controls the name tables
  std::vector<uint8_t> prg(262144);
  for (size_t i = 0; i < prg.size(); i++) prg[i] = static_cast<uint8_t>(i / 8192);
  const uint8_t loop[] = {0x4C, 0x00, 0xE0};
  for (uint32_t bank = 0; bank < 32; bank++) {
    memcpy(&prg[bank * 8192 + 0x0000], loop, 3);   // $E000 when it is the last bank
    prg[bank * 8192 + 0x1FFC] = 0x00;
    prg[bank * 8192 + 0x1FFD] = 0xE0;
  }
  Chunk(image, "PRG0", prg);
  if (chr) {
    std::vector<uint8_t> c(131072);
    for (size_t i = 0; i < c.size(); i++) c[i] = static_cast<uint8_t>(i / 1024);
    Chunk(image, "CHR0", c);
  }
  return image;
}

class BoardState : public ::testing::Test {
 protected:
  void SetUp() override {
    TestHostInstall();
    std::string dir = TestMakeTempDir("zorven-board-state");
    ASSERT_FALSE(dir.empty());
    EmuSetBaseDirectory(dir.c_str());
    ASSERT_TRUE(EmuInitialize());
  }
  void TearDown() override { EmuCloseGame(); }
  void Load(const std::string& board, bool chr) {
    image = Image(board, chr);
    ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "state.unf"), nullptr);
  }
  static void Write(uint32_t a, uint8_t v) { bus_writers[a](a, v); }
  static int Prg(uint32_t a) { return CartRead(a + 0x100); }
  static int Chr(uint32_t a) { return chr_pages[a >> 10][a]; }
  void Mmc1Load(uint32_t a, uint8_t v) {
    for (int i = 0; i < 5; i++) {
      cpu_timestamp += 10;
      Write(a, (v >> i) & 1);
    }
  }
  std::vector<uint8_t> image;
};

TEST_F(BoardState, Mmc1BanksComeBack) {
  Load("NES-SKROM", true);
  Mmc1Load(0x8000, 0x1A);   // vertical, PRG mode 2, 4 KiB CHR
  Mmc1Load(0xA000, 5);
  Mmc1Load(0xC000, 9);
  Mmc1Load(0xE000, 3);
  Write(0x6000, 0x42);
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, -1));
  Mmc1Load(0x8000, 0x0F);
  Mmc1Load(0xA000, 1);
  Mmc1Load(0xE000, 7);
  Write(0x6000, 0x00);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  EXPECT_EQ(mmc1.regs[0], 0x1A);
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xC000), 6);
  EXPECT_EQ(Chr(0x0000), 20);
  EXPECT_EQ(Chr(0x1000), 36);
  EXPECT_EQ(nt_pages[1], nt_ram + 0x400);
  EXPECT_EQ(CartRead(0x6000), 0x42);
  EXPECT_EQ(mmc1.last_reset_cycle, 0u);
}

TEST_F(BoardState, Mmc3BanksAndCounterComeBack) {
  Load("NES-TKROM", true);
  Write(0x8000, 0x46);
  Write(0x8001, 9);
  Write(0x8000, 0xC2);
  Write(0x8001, 40);
  Write(0xA000, 1);
  Write(0xC000, 33);
  Write(0xC001, 0);
  Write(0xE001, 0);
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, -1));
  Write(0x8000, 0x06);
  Write(0x8001, 2);
  Write(0xA000, 0);
  Write(0xC000, 7);
  Write(0xE000, 0);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  EXPECT_EQ(Prg(0xC000), 9);
  EXPECT_EQ(Prg(0x8000), 30);
  EXPECT_EQ(Chr(0x0000), 40);   // R2 at $0000 with CHR inversion
  EXPECT_EQ(nt_pages[1], nt_ram);
  EXPECT_EQ(mmc3.irq_latch, 33);
  EXPECT_EQ(mmc3.irq_enabled, 1);
}

TEST_F(BoardState, Mmc1ChrRamOfUnifBoardComesBack) {
  Load("NES-SNROM", false);
  chr_pages[0][0x0010] = 0x77;   // as the PPU stores into CHR RAM
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, -1));
  chr_pages[0][0x0010] = 0x00;
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  EXPECT_EQ(chr_pages[0][0x0010], 0x77);
}

// A program resets the MMC1 with INC on a ROM byte of $FF: the instruction
// writes $FF and then $00 on the next cycle; only the first write counts.
TEST_F(BoardState, Mmc1IncResetDropsSecondWrite) {
  image = Image("NES-SNROM", false);
  // Last bank ($E000 in mode 3): INC $E010 ($FF there), then load PRG bank 2
  // with five single-bit writes, then spin.
  const uint8_t program[] = {
      0xEE, 0x10, 0xE0,                          // INC $E010
      0xA9, 0x00, 0x8D, 0x00, 0xE0,              // LDA #0, STA $E000 (bit 0)
      0xA9, 0x01, 0x8D, 0x00, 0xE0,              // LDA #1, STA $E000 (bit 1)
      0xA9, 0x00, 0x8D, 0x00, 0xE0,              // bit 2
      0x8D, 0x00, 0xE0, 0x8D, 0x00, 0xE0,        // bits 3, 4
      0x4C, 0x18, 0xE0};                         // JMP $E018
  size_t last = image.size() - 8192;   // the PRG0 chunk ends the image
  memcpy(&image[last], program, sizeof(program));
  image[last + 0x10] = 0xFF;
  ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "inc.unf"), nullptr);
  uint8_t* frame;
  int32_t* samples;
  int32_t count;
  EmuFrame(&frame, &samples, &count);
  EXPECT_EQ(mmc1.shift_count, 0);
  EXPECT_EQ(mmc1.regs[3], 2);
  EXPECT_EQ(Prg(0x8000), 4);   // 16 KiB bank 2
}

}  // namespace
