// NES 2.0 headers through the loader: telling them from old headers with
// junk, the size forms, RAM sizes, timing, console type, expansion device,
// routing of numbers above 255 and of images labelled 220, the refusal of
// every out-of-range field, and the flash save of UNROM 512.
#include "core/nes20.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include "core/boards/board.h"
#include "core/boards/mmc1.h"
#include "core/boards/vs.h"
#include "core/bus.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/ines.h"
#include "core/input/input.h"
#include "core/state/state.h"
#include "tests/files/files_support.h"
#include "tests/files/image_load_fixture.h"
#include "tests/support/fixture.h"

namespace {

// An NES 2.0 image: 12-bit mapper, submapper, PRG and CHR of the given
// sizes in the plain form (whole 16/8 KiB units) and bytes 10-15.
struct Nes2Header {
  int mapper = 0, submapper = 0;
  uint32_t prg_kib = 32, chr_kib = 8;
  uint8_t flags6 = 0, console = 0;
  uint8_t b10 = 0, b11 = 0, b12 = 0, b13 = 0, b14 = 0, b15 = 0;
};

Bytes Nes2Image(const Nes2Header& h) {
  uint32_t prg_units = h.prg_kib / 16, chr_units = h.chr_kib / 8;
  Bytes image(16 + h.prg_kib * 1024 + h.chr_kib * 1024);
  memcpy(image.data(), "NES\x1A", 4);
  image[4] = static_cast<uint8_t>(prg_units);
  image[5] = static_cast<uint8_t>(chr_units);
  image[6] = static_cast<uint8_t>(((h.mapper & 0x0F) << 4) | h.flags6);
  image[7] = static_cast<uint8_t>((h.mapper & 0xF0) | 0x08 | h.console);
  image[8] = static_cast<uint8_t>(((h.mapper >> 8) & 0x0F) | (h.submapper << 4));
  image[9] = static_cast<uint8_t>(((chr_units >> 8) << 4) | (prg_units >> 8));
  const uint8_t tail[6] = {h.b10, h.b11, h.b12, h.b13, h.b14, h.b15};
  memcpy(&image[10], tail, 6);
  for (size_t i = 16; i < image.size(); i++) image[i] = static_cast<uint8_t>((i - 16) / 8192);
  return image;
}

class Nes2Test : public ImageLoadTest {};

TEST_F(Nes2Test, SignatureCountsOnlyWithCleanReservedBitsAndFittingSizes) {
  struct Case {
    const char* name;
    uint8_t bytes7_15[9];
    bool nes2;
    int mapper;  // what the loader then selects (mapper low nibble 1 in byte 6)
  };
  const Case cases[] = {
      {"nes2_12_bit_mapper", {0x38, 0x01, 0x00, 0, 0, 0, 0, 0, 0}, true, 0x131},
      // ASCII junk with byte 7 bits 2-3 = 10: reserved bits of 12-15 set.
      {"junk_hijklmnop", {'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'}, false, 0x41},
      // The signature, but byte 9 makes the PRG far larger than the file.
      {"sizes_do_not_fit", {0x08, 0x00, 0x01, 0, 0, 0, 0, 0, 0}, false, 0x01},
      {"ines_zeros", {0x00, 0, 0, 0, 0, 0, 0, 0, 0}, false, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = InesImage(2, 1, 0x10, 0);
    memcpy(&image[7], c.bytes7_15, 9);
    TestHostClear();
    GameInfo* game = Load(image);
    ASSERT_NE(game, nullptr) << TestHostErrors();
    EXPECT_EQ(ines_nes2.present, c.nes2);
    EXPECT_EQ(game->mapper_number, c.mapper);
    EXPECT_EQ(TestHostMessages().find(" NES 2.0:") != std::string::npos, c.nes2);
    EmuCloseGame();
  }
}

TEST_F(Nes2Test, ExponentSizeIsReadWholeAndWrittenBack) {
  Nes2Header h;
  Bytes image = Nes2Image(h);
  // 40 KiB of PRG = 2^13 x 5: nibble $F, low byte (13 << 2) | 2.
  image.resize(16 + 40960 + 8192);
  for (size_t i = 16; i < image.size(); i++) image[i] = static_cast<uint8_t>(i * 7);
  image[4] = 0x36;
  image[9] = 0x0F;
  ASSERT_NE(Load(image), nullptr) << TestHostErrors();
  EXPECT_EQ(ines_image.prg_bytes, 40960u);
  EXPECT_EQ(ROM_size, 65536u) << "rounded up to a power of two like iNES sizes";
  EXPECT_EQ(memcmp(ROM, &image[16], 40960), 0);
  EXPECT_EQ(memcmp(VROM, &image[16 + 40960], 8192), 0);
  EXPECT_EQ(ROM[40960], 0xFF) << "the rest is the fill";
  std::string out = dir.File("copy.nes");
  ASSERT_TRUE(InesSave(out.c_str()));
  EXPECT_EQ(TestReadFile(out), image);
}

TEST_F(Nes2Test, RamSizesReplaceTheBoardsGuesses) {
  Nes2Header h;
  h.mapper = 1;
  h.prg_kib = 512;
  h.chr_kib = 0;
  h.b10 = 0x09;  // 32 KiB of PRG-RAM (SXROM)
  h.b11 = 0x09;  // 32 KiB of CHR-RAM
  ASSERT_NE(Load(Nes2Image(h)), nullptr) << TestHostErrors();
  EXPECT_EQ(chip_slots.prg_size[kMmc1WramChip], 32768u);
  EXPECT_EQ(chip_slots.chr_size[0], 32768u);
  EmuCloseGame();

  h.mapper = 4;
  h.b10 = 0x0A;  // 64 KiB: more than the MMC3 maps
  h.b11 = 0x03;  // 512 bytes: less than the 8 KiB window
  TestHostClear();
  ASSERT_NE(Load(Nes2Image(h)), nullptr) << TestHostErrors();
  EXPECT_NE(TestHostMessages().find("PRG-RAM size (byte 10) of 65536 bytes is more than the board maps"),
            std::string::npos);
  EXPECT_EQ(chip_slots.chr_size[0], 8192u);
}

TEST_F(Nes2Test, TimingSelectsTheVideoSystemOverTheFileName) {
  struct Case {
    uint8_t timing;
    const char* name;
    int pal;
  };
  const Case cases[] = {{0, "game (E).nes", 0},
                        {1, "game.nes", 1},
                        {2, "game (E).nes", 1},
                        {2, "game.nes", 0},
                        {3, "game.nes", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.timing) + " " + c.name);
    Nes2Header h;
    h.b12 = c.timing;
    ASSERT_NE(Load(Nes2Image(h), c.name), nullptr) << TestHostErrors();
    EXPECT_EQ(emu_settings.pal, c.pal);
    EmuCloseGame();
  }
}

TEST_F(Nes2Test, ExpansionDeviceSetsTheWantedInput) {
  Nes2Header h;
  h.b15 = 0x08;  // Zapper in port 2
  GameInfo* game = Load(Nes2Image(h));
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->input[0], InputGamepad);
  EXPECT_EQ(game->input[1], InputZapper);
  EmuCloseGame();
  h.b15 = 0x17;  // Oeka Kids tablet
  game = Load(Nes2Image(h));
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->expansion_input, InputFcOekaKids);
  EmuCloseGame();
  h.b15 = 0x3C;  // a device the input system lacks: a notice, standard pads
  TestHostClear();
  game = Load(Nes2Image(h));
  ASSERT_NE(game, nullptr);
  EXPECT_NE(TestHostMessages().find("default expansion device (byte 15) 60 is not emulated"),
            std::string::npos);
}

TEST_F(Nes2Test, VsSystemHeaderGivesPictureChipAndProtection) {
  Nes2Header h;
  h.console = Nes2ConsoleVs;
  h.b13 = 0x2A;  // RC2C05-03, TKO Boxing protection
  GameInfo* game = Load(Nes2Image(h));
  ASSERT_NE(game, nullptr) << TestHostErrors();
  EXPECT_EQ(game->type, GameType::VsSystem);
  ASSERT_NE(vs_state.game, nullptr);
  EXPECT_EQ(vs_state.game->picture_type, 8);
  EmuCloseGame();
  h.console = 0;
  game = Load(Nes2Image(h));
  ASSERT_NE(game, nullptr);
  EXPECT_NE(game->type, GameType::VsSystem) << "console type 0 is no VS game, whatever the digest";
}

TEST_F(Nes2Test, OutOfRangeFieldsAreRefusedNamingTheField) {
  struct Case {
    const char* name;
    int byte;
    uint8_t value;
    const char* says;
  };
  const Case cases[] = {
      {"prg_past_cap", 9, 0x0F, "PRG-ROM size (bytes 4 and 9) is past the 256 MiB"},
      {"chr_past_cap", 9, 0xF0, "CHR-ROM size (bytes 5 and 9) is past the 256 MiB"},
      {"prg_zero", 4, 0x00, "PRG-ROM size (bytes 4 and 9) is 0"},
      {"playchoice", 7, 0x0A, "console type (byte 7) is PlayChoice-10"},
      {"extended_reserved", 13, 0x0E, "extended console type (byte 13) 14 is reserved"},
      {"extended_vt01", 13, 0x05, "extended console type (byte 13) 5 names a console"},
      {"vs_ppu_reserved", 13, 0x01, "VS System picture chip type (byte 13) 1 is reserved"},
      {"vs_hardware_reserved", 13, 0x70, "VS System hardware type (byte 13) 7 is reserved"},
      {"vs_dual", 13, 0x50, "Dual System"},
      {"prg_ram_past_boards", 10, 0xFF, "PRG-RAM sizes (byte 10) give 4096 KiB"},
      {"chr_ram_past_boards", 11, 0x0F, "CHR-RAM sizes (byte 11) give 2048 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Nes2Header h;
    if (std::string(c.name).rfind("vs_", 0) == 0) h.console = Nes2ConsoleVs;
    if (std::string(c.name).rfind("extended", 0) == 0) h.console = Nes2ConsoleExtended;
    Bytes image = Nes2Image(h);
    if (c.byte == 9) {
      image[9] = c.value;
      image[c.value == 0x0F ? 4 : 5] = 0xFC;  // 2^63 bytes
    } else if (c.byte == 7) {
      image[7] = static_cast<uint8_t>((image[7] & 0xFC) | 2);
    } else {
      image[c.byte] = c.value;
    }
    TestHostClear();
    EXPECT_EQ(Load(image, "bad.nes"), nullptr);
    EXPECT_EQ(game_info, nullptr);
    const std::string& errors = TestHostErrors();
    EXPECT_NE(errors.find("bad.nes: the NES 2.0 "), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
  }
}

TEST_F(Nes2Test, NumbersAbove255AndSubmappersRoute) {
  Nes2Header h;
  h.mapper = 314;
  GameInfo* game = Load(Nes2Image(h));
  ASSERT_NE(game, nullptr) << TestHostErrors();
  EXPECT_EQ(game->mapper_number, 314);
  EXPECT_TRUE(BoardIsSupported(314));
  EXPECT_EQ(TestHostErrors(), "");
  TestRunFrames(2);
  EmuCloseGame();

  h.mapper = 0;
  h.submapper = 7;
  TestHostClear();
  ASSERT_NE(Load(Nes2Image(h)), nullptr);
  EXPECT_NE(TestHostMessages().find("NES 2.0 submapper 7 of mapper 0 is not known; submapper 0 is used."),
            std::string::npos);
  EXPECT_EQ(InesSubmapper(), 0);
}

// Submappers that are old names of other boards run as those, with a
// notice; the Famicom Network System card is refused naming the file.
TEST_F(Nes2Test, RenamedSubmappersRunAsTheirBoardsAndTheNetworkCardIsRefused) {
  struct Case {
    int mapper, submapper;
    bool loads;
    const char* says;
    int datach;  // the Datach's barcode reader attached
  } cases[] = {
      {1, 6, false, "bad.nes: NES 2.0 mapper 1 submapper 6 is the 2ME card of the Famicom Network System", 0},
      {16, 1, true, "NES 2.0 mapper 16 submapper 1 is the old name of mapper 159", 0},
      {16, 2, true, "NES 2.0 mapper 16 submapper 2 is the old name of mapper 157", 1},
      {16, 3, true, "NES 2.0 mapper 16 submapper 3 is the old name of mapper 153", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Nes2Header h;
    h.mapper = c.mapper;
    h.submapper = c.submapper;
    h.prg_kib = 256;
    TestHostClear();
    GameInfo* game = Load(Nes2Image(h), "bad.nes");
    const std::string& said = c.loads ? TestHostMessages() : TestHostErrors();
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    if (!c.loads) {
      EXPECT_EQ(game, nullptr);
      continue;
    }
    ASSERT_NE(game, nullptr) << TestHostErrors();
    EXPECT_EQ(game->cart_special, c.datach);
    EXPECT_EQ(TestHostErrors(), "");
    EmuCloseGame();
  }
}

TEST_F(Nes2Test, Mapper220RunsTheKnownBoardsAndRefusesTheRest) {
  Bytes gyruss = InesImage(8, 0, 0xC0, 0xD0);  // 128 KiB, CHR RAM
  GameInfo* game = Load(gyruss);
  ASSERT_NE(game, nullptr) << TestHostErrors();
  EXPECT_EQ(game->mapper_number, 302);
  EmuCloseGame();
  Bytes kof = InesImage(16, 32, 0xC0, 0xD0);  // 256 KiB PRG, 256 KiB CHR
  game = Load(kof);
  ASSERT_NE(game, nullptr) << TestHostErrors();
  EXPECT_EQ(game->mapper_number, 263);
  EmuCloseGame();
  TestHostClear();
  EXPECT_EQ(Load(InesImage(2, 1, 0xC0, 0xD0), "other.nes"), nullptr);
  EXPECT_NE(TestHostErrors().find("other.nes: iNES mapper 220 names no real board"), std::string::npos)
      << TestHostErrors();
}

// UNROM 512 programs its own PRG; the changed flash is the battery save.
TEST_F(Nes2Test, FlashSaveIsWrittenBesideTheGameAndLoadedBack) {
  Nes2Header h;
  h.mapper = 30;
  h.submapper = 1;
  h.prg_kib = 64;
  h.chr_kib = 0;
  h.flags6 = 2;  // battery
  h.b11 = 0x09;
  Bytes image = Nes2Image(h);
  ASSERT_NE(Load(image, dir.File("flash.nes").c_str()), nullptr) << TestHostErrors();
  auto write = [](uint32_t a, uint8_t v) { bus_writers[a](a, v); };
  write(0xC000, 1);
  write(0x9555, 0xAA);
  write(0xC000, 0);
  write(0xAAAA, 0x55);
  write(0xC000, 1);
  write(0x9555, 0xA0);
  write(0xC000, 2);
  std::vector<uint8_t> before;
  ASSERT_TRUE(StateSaveToMemory(&before, 1));
  write(0x8042, 0x00);  // PRG byte $8042 becomes 0
  EXPECT_EQ(ROM[0x8042], 0);
  // States carry the flash: an older one brings back the byte.
  std::vector<uint8_t> after;
  ASSERT_TRUE(StateSaveToMemory(&after, 1));
  ASSERT_TRUE(StateLoadFromMemory(before.data(), before.size(), 0));
  EXPECT_EQ(ROM[0x8042], 4);
  ASSERT_TRUE(StateLoadFromMemory(after.data(), after.size(), 0));
  EXPECT_EQ(ROM[0x8042], 0);
  std::string save = EmuMakeFileName(FileKind::BatterySave, 0, "sav");
  EmuCloseGame();
  Bytes saved = TestReadFile(save);
  ASSERT_EQ(saved.size(), 65536u);
  EXPECT_EQ(saved[0x8042], 0);
  EXPECT_EQ(saved[0x8041], 4);

  ASSERT_NE(Load(image, dir.File("flash.nes").c_str()), nullptr);
  EXPECT_EQ(ROM[0x8042], 0) << "the flash comes back from the save";
  EXPECT_EQ(ROM[0x8041], 4);
}

}  // namespace
