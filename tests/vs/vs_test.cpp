// The VS System: recognition by digest, what a recognised game changes, and
// the coin, DIP switch, picture-chip and protection reads seen by a program
// of our own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/boards/vs.h"
#include "core/bus.h"
#include "core/emu.h"
#include "core/ines.h"
#include "core/input/input.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "tests/support/fixture.h"

namespace {

// NROM: strobes the pads, then keeps copying $4016 to $0300, $4017 to
// $0301, the first two protection bytes after $5E00 to $0302/$0303 and
// $2002 to $0304.
std::vector<uint8_t> ProbeRom() {
  std::vector<uint8_t> rom(16, 0);
  memcpy(rom.data(), "NES\x1A", 4);
  rom[4] = 1;
  rom[5] = 1;
  // NROM shows this one 16 KiB bank at both $8000 and $C000, so code at offset 0 runs at $C000 and
  // offset 0x3FFC is the reset vector at $FFFC. The rest is NOPs.
  std::vector<uint8_t> prg(16384, 0xEA);
  // The closing JMP goes to $C001, just past SEI, so each pass strobes the pads again and the
  // $4016 value stored is the first bit after a strobe. The byte read from $5E00 is dropped: that
  // read matters for its effect on the protection position.
  const uint8_t program[] = {
      0x78,                                      // SEI
      0xA9, 0x01, 0x8D, 0x16, 0x40,              // strobe
      0xA9, 0x00, 0x8D, 0x16, 0x40,
      0xAD, 0x16, 0x40, 0x8D, 0x00, 0x03,        // $4016 -> $0300
      0xAD, 0x17, 0x40, 0x8D, 0x01, 0x03,        // $4017 -> $0301
      0xAD, 0x00, 0x5E,                          // LDA $5E00
      0xAD, 0x01, 0x5E, 0x8D, 0x02, 0x03,        // $5E01 -> $0302
      0xAD, 0x01, 0x5E, 0x8D, 0x03, 0x03,        // $5E01 -> $0303
      0xAD, 0x02, 0x20, 0x8D, 0x04, 0x03,        // $2002 -> $0304
      0x4C, 0x01, 0xC0};
  memcpy(prg.data(), program, sizeof program);
  prg[0x3FFC] = 0x00;
  prg[0x3FFD] = 0xC0;
  rom.insert(rom.end(), prg.begin(), prg.end());
  rom.resize(rom.size() + 8192, 0);
  return rom;
}

class VsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestHostInstall();
    ASSERT_TRUE(EmuInitialize());
    rom = ProbeRom();
    ASSERT_NE(EmuLoadGameFromMemory(rom.data(), static_cast<uint32_t>(rom.size()), "probe.nes"), nullptr);
    EXPECT_EQ(game_info->type, GameType::Cartridge) << "our own image matches no record";
  }
  void TearDown() override { EmuCloseGame(); }
  // The probe as the named VS game, powered on.
  void Become(const char* name) {
    // The record is applied first, then the ports, and power comes last so that the program starts
    // from its reset vector with the game's settings in place. ASSERT_NE leaves Become alone, not
    // the calling test, so an unknown name shows up as this failure with others after it.
    const VsGame* game = VsFindGame(name);
    ASSERT_NE(game, nullptr) << name;
    VsApplyGame(game);
    InputSetupPorts(InputGamepad, InputGamepad, InputFcNone, false);
    EmuPower();
  }
  std::vector<uint8_t> rom;
};

TEST_F(VsTest, CoinsAndDipSwitchesReachTheGame) {
  Become("Tetris");   // DIP default $20
  EXPECT_EQ(vs_state.dip, 0x20);
  TestRunFrames(2);
  // The mask covers the coin in bit 2 and switches 0 and 1 in bits 3 and 4. With $20 only switch 5
  // is on, so it shows in $4017 alone.
  EXPECT_EQ(RAM[0x300] & 0x1C, 0x00);
  EXPECT_EQ(RAM[0x301] & 0xFC, 0x20);
  // $20 with bits 0 and 7 flipped is $A1. Its low two bits, 01, move up three places to give $08,
  // and $A1 & $FC leaves $A0.
  VsToggleDip(0);
  VsToggleDip(7);
  TestRunFrames(1);
  EXPECT_EQ(RAM[0x300] & 0x18, 0x08) << "switches 0 and 1 in bits 3 and 4 of $4016";
  EXPECT_EQ(RAM[0x301] & 0xFC, 0xA0) << "switches 2-7 in bits 2-7 of $4017";
  VsInsertCoin();
  EXPECT_EQ(vs_state.coin, 6);
  int frames_with_coin = 0;
  for (int i = 0; i < 10; i++) {
    TestRunFrames(1);
    if (RAM[0x300] & 0x04) frames_with_coin++;
  }
  // Six frames of signal; the count drops at each frame's input update,
  // before the game reads, so the program sees it in five of them.
  EXPECT_EQ(frames_with_coin, 5);
  EXPECT_EQ(vs_state.coin, 0);
  // The whole byte is replaced, not merged with $A1: both low switches give $18 and the upper six
  // read 0.
  VsSetDip(0x03);
  TestRunFrames(1);
  EXPECT_EQ(RAM[0x300] & 0x18, 0x18);
  EXPECT_EQ(RAM[0x301] & 0xFC, 0x00);
}

TEST_F(VsTest, ProtectionDataRestartsAtItsResetAndWrapsAfter32) {
  Become("VS TKO Boxing");
  TestRunFrames(2);
  // These are the first two bytes after a reset of the position. Each pass of the program reads
  // $5E00 first, so the same pair is stored however many passes have run.
  EXPECT_EQ(RAM[0x302], 0xFF);
  EXPECT_EQ(RAM[0x303], 0xBF);
  BusReader reset = BusGetReader(0x5E00);
  BusReader data = BusGetReader(0x5E01);
  // No frame runs from here on, so the program cannot move the position between these direct
  // reads. One read plus 31 in the loop uses up the 32 bytes; the next is the first byte again and
  // leaves the index at 1.
  reset(0x5E00);
  uint8_t first = data(0x5E01);
  for (int i = 1; i < 32; i++) data(0x5E01);
  EXPECT_EQ(data(0x5E01), first) << "the 33rd read wraps";
  EXPECT_EQ(vs_state.prot_index, 1);
}

TEST_F(VsTest, PictureChipsChangeStatusBitsAndSwapTheFirstRegisters) {
  Become("Top Gun");   // type 9
  TestRunFrames(2);
  // Bits 6 and 7, sprite 0 hit and vertical blank, vary with the moment of the read and are masked
  // out.
  EXPECT_EQ(RAM[0x304] & 0x3F, 0x1B);
  BusGetWriter(0x2000)(0x2000, 0x1E);
  EXPECT_EQ(ppu.mask, 0x1E) << "$2000 goes to the mask register";
  BusGetWriter(0x2001)(0x2001, 0x80);
  EXPECT_EQ(ppu.ctrl, 0x80);
}

TEST_F(VsTest, SuperXeviousAnswersInTurn) {
  Become("Super Xevious");
  BusReader r = BusGetReader(0x5567);
  // The third read equals the first, so the answers alternate with a period of two. The last call
  // hands $54FF to the reader fetched for $5567, which must therefore go by the address it is
  // given.
  EXPECT_EQ(r(0x5567), 0x37);
  EXPECT_EQ(r(0x5567), 0x3E);
  EXPECT_EQ(r(0x5567), 0x37);
  EXPECT_EQ(r(0x54FF), 5);
}

TEST_F(VsTest, DigestRecognitionSetsUpTheGame) {
  struct Case {
    const char* name;
    int mapper, mirroring, palette;
    bool gun, swapped;
  } cases[] = {{"Top Gun", 2, 0, 0, false, false},
               {"Excitebike", 99, 2, 3, false, false},
               {"Duck Hunt", 99, 2, 0, true, false},
               {"Dr Mario", 1, 0, 3, false, true}};
  for (const Case& c : cases) {
    const VsGame* game = VsFindGame(c.name);
    ASSERT_NE(game, nullptr);
    // Palette and type are put back before each case, so a value left by the previous game cannot
    // pass for this one's.
    palette_state.vs_index = 0;
    game_info->type = GameType::Cartridge;
    uint32_t high = 0, low = 0;
    // The digest's first four bytes go into high and the next four into low, most significant
    // first: bytes 01 02 03 04 become 0x01020304.
    for (int i = 0; i < 4; i++) {
      high = (high << 8) | game->digest[i];
      low = (low << 8) | game->digest[i + 4];
    }
    VsIdentify(high, low);
    EXPECT_EQ(game_info->type, GameType::VsSystem) << c.name;
    EXPECT_EQ(vs_state.game, game);
    EXPECT_EQ(ines_mapper, c.mapper) << c.name;
    EXPECT_EQ(ines_mirroring, c.mirroring) << c.name;
    EXPECT_EQ(palette_state.vs_index, c.palette) << c.name;
    EXPECT_EQ(game_info->input[0], c.gun ? InputZapper : InputGamepad) << c.name;
    EXPECT_EQ(game_info->input[1], c.gun ? InputNone : InputGamepad) << c.name;
    EXPECT_EQ(input_state.pads.vs_swap_controllers, c.swapped) << c.name;
  }
  // Any other digest leaves the game alone.
  game_info->type = GameType::Cartridge;
  // vs_state.game still points to the last case's record here, so the null expected below shows
  // that an unknown digest clears it.
  VsIdentify(0x01020304, 0x05060708);
  EXPECT_EQ(game_info->type, GameType::Cartridge);
  EXPECT_EQ(vs_state.game, nullptr);
  EXPECT_EQ(vs_game_count, 35);
}

TEST_F(VsTest, LightGunGamesGetTheVsZapperInPortOne) {
  const VsGame* game = VsFindGame("Duck Hunt");
  VsApplyGame(game);
  InputSetupPorts(InputGamepad, InputGamepad, InputFcNone, false);
  EmuPower();
  EXPECT_EQ(input_state.ports[0].type, InputZapper);
  EXPECT_EQ(input_state.ports[1].type, InputNone);
  // Its serial report: a fixed 1 in the fifth bit after the strobe.
  BusGetWriter(0x4016)(0x4016, 1);
  BusGetWriter(0x4016)(0x4016, 0);
  std::string bits;
  for (int i = 0; i < 8; i++) bits += (BusGetReader(0x4016)(0x4016) & 1) ? '1' : '0';
  EXPECT_EQ(bits.substr(0, 6), "000010") << bits;
}

TEST_F(VsTest, CommandsDoNothingOutsideVsGames) {
  // Become is not called, so the probe is still a plain cartridge. From a zero byte, a toggle that
  // got through would show as $02.
  vs_state.dip = 0;
  VsToggleDip(1);
  VsInsertCoin();
  EXPECT_EQ(vs_state.dip, 0);
  EXPECT_EQ(vs_state.coin, 0);
  std::string out;
  std::string command = std::string(ZORVEN_RUNNER) + " --vs-dip 5 --frames 1";
  EXPECT_EQ(TestRunCommand(command, 0, &out), 2) << out;
  EXPECT_NE(out.find("--vs-dip needs a VS System game"), std::string::npos) << out;
}

}  // namespace
