// The Game Genie cartridge with a Game Genie ROM made here: a program that
// writes the three codes and the control byte, then leaves its screen from
// RAM (as it must: cartridge space changes under it) through the game's
// reset vector.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/ppu/video.h"
#include "core/state/state.h"
#include "tests/cheat/cheat_fixture.h"

namespace cheat_test {
namespace {

enum : uint8_t { kGeniePattern = 0xC3 };

struct GenieSetup {
  uint8_t codes[12];   // per code: address high byte, low byte, compare, value
  uint8_t written;     // the byte written to $8000 (control = its complement; $71: all off)
  bool leaves = true;  // false: the program stays on its screen
};

// 4096 bytes of program seen at $8000-$FFFF (every 4 KiB), then 256 of patterns.
std::vector<uint8_t> GenieRom(const GenieSetup& s) {
  std::vector<uint8_t> rom(4096 + 256, 0xEA);
  const uint8_t program[] = {
      0xA2, 0x00,              // F000 LDX #0
      0xBD, 0x00, 0xF1,        // F002 LDA $F100,X
      0x9D, 0x01, 0x80,        // F005 STA $8001,X
      0xE8,                    // F008 INX
      0xE0, 0x0C,              // F009 CPX #12
      0xD0, 0xF5,              // F00B BNE $F002
      0xAD, 0x20, 0xF1,        // F00D LDA $F120
      0x8D, 0x00, 0x80,        // F010 STA $8000
      0xA2, 0x07,              // F013 LDX #7
      0xBD, 0x30, 0xF1,        // F015 LDA $F130,X
      0x9D, 0x00, 0x03,        // F018 STA $0300,X
      0xCA,                    // F01B DEX
      0x10, 0xF7,              // F01C BPL $F015
      0x4C, 0x00, 0x03,        // F01E JMP $0300
  };
  memcpy(rom.data(), program, sizeof program);
  if (!s.leaves) {
    rom[0x1E] = 0x4C; rom[0x1F] = 0x1E; rom[0x20] = 0xF0;   // JMP $F01E, forever
  }
  memcpy(&rom[0x100], s.codes, 12);
  rom[0x120] = s.written;
  const uint8_t leave[] = {0xA9, 0x00, 0x8D, 0x00, 0x80, 0x6C, 0xFC, 0xFF};   // LDA #0; STA $8000; JMP ($FFFC)
  memcpy(&rom[0x130], leave, sizeof leave);
  rom[0xFFC] = 0x00;
  rom[0xFFD] = 0xF0;
  for (int i = 0; i < 256; i++) rom[4096 + i] = static_cast<uint8_t>(kGeniePattern + i);
  return rom;
}

class GenieCartridge : public CheatConsole {
 protected:
  void SetUp() override {
    TestHostClear();
    rom_path_ = EmuMakeFileName(FileKind::GenieRom, 0, nullptr);
  }
  void TearDown() override {
    CheatConsole::TearDown();
    remove(rom_path_.c_str());
  }
  void LoadWith(const std::vector<uint8_t>& rom) {
    ASSERT_TRUE(WriteText(rom_path_, std::string(rom.begin(), rom.end())));
    emu_settings.game_genie = true;
    Load();
  }
  std::string rom_path_;
};

// Code 0 at $9000 (written as $10: the high bit is always set), value $AA,
// compare $11 (what the cartridge holds there).
GenieSetup CodeZero(uint8_t compare, uint8_t control) {
  GenieSetup s = {{0x10, 0x00, compare, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0}, static_cast<uint8_t>(control ^ 0xFF)};
  return s;
}

TEST_F(GenieCartridge, CodesEnteredOnTheScreenPatchTheGame) {
  struct Case {
    const char* what;
    GenieSetup setup;
    uint8_t seen;
  } cases[] = {
      {"enabled, compare matches", CodeZero(kRomValue, 0x10), 0xAA},
      {"enabled, compare differs", CodeZero(0x12, 0x10), kRomValue},
      {"enabled, compare off", CodeZero(0x12, 0x10 | 0x02), 0xAA},
      {"not enabled", CodeZero(kRomValue, 0x00), kRomValue},
      {"$71 turns every code off", {{0x10, 0x00, kRomValue, 0xAA}, 0x71}, kRomValue},
      {"code 2", {{0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x00, 0x00, 0xAB}, static_cast<uint8_t>((0x40 | 0x08) ^ 0xFF)}, 0xAB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadWith(GenieRom(c.setup));
    ASSERT_EQ(genie_stage, 1) << TestHostErrors();
    RunFrames(3);
    ASSERT_EQ(genie_stage, 2);
    EXPECT_EQ(RAM[kSeenRom], c.seen);
    EXPECT_EQ(RAM[kSeenRam], kRamValue);   // the game started from its own reset vector
  }
  EXPECT_EQ(genie.codes[2].addr, 0x9000);
}

TEST_F(GenieCartridge, TheScreenOwnsCartridgeSpaceAndPatternsUntilItLeaves) {
  GenieSetup s = CodeZero(kRomValue, 0x10);
  s.leaves = false;
  LoadWith(GenieRom(s));
  ASSERT_EQ(genie_stage, 1);
  // Its program and patterns are what the console sees.
  EXPECT_EQ(CpuBusRead(0xF000), 0xA2);
  EXPECT_EQ(CpuBusRead(0x8000), 0xA2);
  for (int page = 0; page < 8; page++) EXPECT_EQ(chr_pages[page][page * 1024 + 0x300], kGeniePattern) << page;
  // Pattern writes do not reach them.
  uint8_t saved_is_ram = chr_page_is_ram;
  chr_page_is_ram = 0xFF;
  BusGetWriter(0x2006)(0x2006, 0x00);
  BusGetWriter(0x2006)(0x2006, 0x10);
  BusGetWriter(0x2007)(0x2007, 0x99);
  chr_page_is_ram = saved_is_ram;
  EXPECT_EQ(chr_pages[0][0x10], kGeniePattern + 0x10);
  // The game's own set-up waits behind it.
  ASSERT_TRUE(bus_shadow_active);
  EXPECT_EQ(BusGetReader(0x9000), BusReader(CartRead));
  // Periodic cheats wait, and states can be neither saved nor loaded.
  ASSERT_TRUE(CheatAdd("", 0x0600, 0x5A, -1, CheatOldStyle));
  ASSERT_TRUE(CheatAdd("", kRomByte, 0x77, -1, CheatReadSubstitute));
  RunFrames(3);
  EXPECT_EQ(genie_stage, 1);
  EXPECT_NE(RAM[0x600], 0x5A);
  std::string state = EmuMakeFileName(FileKind::StateSlot, 0, nullptr) + ".gg";
  EXPECT_FALSE(StateSave(state.c_str()));
  EXPECT_STREQ(video_state.message_text, "Cannot save ZVS in GG screen.");
  EXPECT_FALSE(StateLoad(state.c_str()));
  EXPECT_STREQ(video_state.message_text, "Cannot load ZVS in GG screen.");
  // Leaving brings the game back, with the code beneath the cheat on the same address.
  GenieWriteRegister(0x8000, 0xEF);
  GenieWriteRegister(0x8001, 0x10);
  GenieWriteRegister(0x8002, 0x00);
  GenieWriteRegister(0x8003, kRomValue);
  GenieWriteRegister(0x8004, 0xAA);
  GenieWriteRegister(0x8000, 0x00);
  EXPECT_EQ(genie_stage, 2);
  EXPECT_FALSE(bus_shadow_active);
  EXPECT_EQ(chr_pages_active, chr_pages);
  EXPECT_EQ(chr_pages[0][0], kChrByte);
  EXPECT_EQ(CpuBusRead(kRomByte), 0x77);
  ASSERT_TRUE(CheatDelete(1));
  EXPECT_EQ(CpuBusRead(kRomByte), 0xAA);
  EmuReset();
  RunFrames(1);
  EXPECT_EQ(RAM[0x600], 0x5A);
  EXPECT_EQ(RAM[kSeenRom], 0xAA);
  // Power runs the screen again, with fresh codes.
  EmuPower();
  EXPECT_EQ(genie_stage, 1);
  EXPECT_EQ(genie.codes[0].addr, 0xFFFF);
  EXPECT_EQ(CpuBusRead(0x8000), 0xA2);
}

TEST_F(GenieCartridge, AnInesFormRomIsReadFromItsProgramAndPatternOffsets) {
  std::vector<uint8_t> raw = GenieRom(CodeZero(kRomValue, 0x10));
  std::vector<uint8_t> ines(16 + 16384 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 1};
  memcpy(ines.data(), header, 16);
  memcpy(&ines[16], raw.data(), 4096);
  memcpy(&ines[16 + 4096 + 0x3000], &raw[4096], 256);
  LoadWith(ines);
  ASSERT_EQ(genie_stage, 1) << TestHostErrors();
  EXPECT_EQ(chr_pages[3][3 * 1024 + 0x201], static_cast<uint8_t>(kGeniePattern + 1));
  RunFrames(3);
  EXPECT_EQ(RAM[kSeenRom], 0xAA);
}

TEST_F(GenieCartridge, AMissingOrShortRomIsRefusedAndTheGameRunsWithoutIt) {
  const struct {
    const char* what;
    size_t size;
    bool ines;
    const char* message;
  } cases[] = {
      {"missing", 0, false, "Error opening Game Genie ROM image!"},
      {"short", 4351, false, "Error reading from Game Genie ROM image!"},
      {"short iNES image", 16 + 4096 + 0x3000 + 255, true, "Error reading from Game Genie ROM image!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    remove(rom_path_.c_str());
    if (c.size) {
      std::string bytes(c.size, '\0');
      if (c.ines) bytes[0] = 'N';
      ASSERT_TRUE(WriteText(rom_path_, bytes));
    }
    emu_settings.game_genie = true;
    TestHostClear();
    Load();
    EXPECT_NE(TestHostErrors().find(c.message), std::string::npos) << TestHostErrors();
    EXPECT_NE(TestHostErrors().find(rom_path_), std::string::npos) << TestHostErrors();
    EXPECT_EQ(genie_stage, 0);
    RunFrames(2);
    EXPECT_EQ(RAM[kSeenRom], kRomValue);
  }
  // With the option off the ROM is not even looked for.
  emu_settings.game_genie = false;
  TestHostClear();
  Load();
  EXPECT_EQ(TestHostErrors(), "");
}

}  // namespace
}  // namespace cheat_test
