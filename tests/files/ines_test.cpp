// The iNES loader: header cleaning, memory sizes and fill, checksums, the
// correction tables, mirroring, trainer, battery, PAL guess, bad input and
// writing the image back.
#include "core/ines.h"
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <zlib.h>
#include "core/boards/board.h"
#include "core/bus.h"
#include "core/emu.h"
#include "core/files/md5.h"
#include "core/files/names.h"
#include "core/state/state.h"
#include "tests/files/files_support.h"
#include "tests/files/image_load_fixture.h"
#include "tests/support/fixture.h"

namespace {

// Loads iNES images, most of them built in memory, and checks the globals that the loader and the
// board leave behind: ROM and VROM, ines_header, ines_image, game_info, the mirroring state and
// the name-table pages. Those globals describe one game at a time, so tests that load several
// games close each before the next. The host log grows until it is cleared, so tests that compare
// its text after several loads clear it in between. Where an image must match a table entry,
// ForceInesCrc gives it the wanted checksum.
class InesTest : public ImageLoadTest {
 protected:
  // The header-correction text of the last load, or "" when none was printed.
  std::string CorrectionText() {
    const std::string& log = TestHostMessages();
    // find returns the first match, so a test has to clear the log between loads whose text it
    // compares. The result keeps its newline.
    size_t start = log.find("The iNES header contains");
    if (start == std::string::npos) return "";
    return log.substr(start, log.find('\n', start) + 1 - start);
  }
};

const char kCorrected[] =
    "The iNES header contains incorrect information.  For now, the information will be corrected in RAM.  ";

struct CleanCase {
  const char* name;
  uint8_t bytes7_15[9];
  uint8_t expected7_15[9];
  int expected_mapper;
};

TEST_F(InesTest, HeaderGarbageIsCleaned) {
  // The mapper number is the high half of byte 7 over the high half of byte 6, which is 0x10 here.
  // The D of the tool text is 0x44 and, left in place, would give 0x41 instead of 1. With Ni03 in
  // bytes 10 to 13, bytes 7 to 9 are kept in one case and cleared in the other, where they read
  // Dis.
  const CleanCase cases[] = {
      {"8-character tool text", {'D', 'i', 's', 'k', 'D', 'u', 'd', 'e', '!'}, {0}, 1},
      {"9-character tool text", {'d', 'e', 'm', 'i', 'f', 'o', 'r', 'c', 'e'}, {0}, 1},
      {"Ni03 after the tool text", {'D', 'i', 's', 'N', 'i', '0', '3', 'x', 'y'}, {0}, 1},
      {"Ni03 keeps bytes 7-9", {0x20, 'a', 'b', 'N', 'i', '0', '3', 'x', 'y'}, {0x20, 'a', 'b'}, 0x21},
      {"clean header is kept", {0x40, 0, 0, 0, 0, 0, 0, 0, 0}, {0x40}, 0x41},
  };
  for (const CleanCase& c : cases) {
    Bytes image = InesImage(1, 1, 0x10, 0);
    memcpy(image.data() + 7, c.bytes7_15, 9);
    ASSERT_NE(Load(image), nullptr) << c.name << TestHostErrors();
    EXPECT_EQ(memcmp(ines_header + 7, c.expected7_15, 9), 0) << c.name;
    EXPECT_EQ(game_info->mapper_number, c.expected_mapper) << c.name;
    EmuCloseGame();
  }
}

TEST_F(InesTest, PrgRoundsUpToAPowerOfTwoAndChecksumsCoverTheFill) {
  Bytes image = InesImage(3, 1, 0, 0);
  ASSERT_NE(Load(image), nullptr) << TestHostErrors();
  EXPECT_EQ(ines_image.prg_banks, 4u);
  EXPECT_EQ(ROM_size, 65536u);
  // Builds what the checksums should cover: three PRG banks, 0xFF up to 64 KiB, then the 8 KiB of
  // CHR, 73728 bytes in all.
  Bytes data(image.begin() + 16, image.begin() + 16 + 3 * 16384);
  data.resize(65536, 0xFF);
  data.insert(data.end(), image.begin() + 16 + 3 * 16384, image.end());
  EXPECT_EQ(memcmp(ROM, data.data(), 65536), 0);
  EXPECT_EQ(memcmp(VROM, data.data() + 65536, 8192), 0);
  uint8_t md5[16];
  Md5Digest(data.data(), data.size(), md5);
  EXPECT_EQ(memcmp(game_info->md5, md5, 16), 0);
  EXPECT_EQ(memcmp(ines_image.cart.md5, md5, 16), 0);
  uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
  EXPECT_EQ(ines_image.crc32, crc);
  EXPECT_EQ(ines_image.cart.crc32, crc);
  char line[64];
  snprintf(line, sizeof line, " ROM CRC32:  0x%08x\n", crc);
  EXPECT_NE(TestHostMessages().find(" PRG ROM:    3 x 16KiB\n CHR ROM:    1 x  8KiB\n"), std::string::npos);
  EXPECT_NE(TestHostMessages().find(line), std::string::npos);
}

TEST_F(InesTest, ZeroPrgBanksMeans256AndReadsNoPrg) {
  Bytes image = InesImage(0, 1, 0, 0);
  ASSERT_NE(Load(image), nullptr) << TestHostErrors();
  EXPECT_EQ(ROM_size, 256u * 16384);
  // 0 banks stand for 256, or 4 MiB. A step of 4093, just below 4096, samples about a thousand
  // places at shifting offsets within the pages.
  for (uint32_t i = 0; i < ROM_size; i += 4093) ASSERT_EQ(ROM[i], 0xFF) << i;
  EXPECT_EQ(memcmp(VROM, image.data() + 16, 8192), 0);
  EXPECT_NE(TestHostMessages().find(" PRG ROM:    0 x 16KiB\n"), std::string::npos);
}

TEST_F(InesTest, ShortFileLeavesTheRestAtTheFill) {
  Bytes image = InesImage(2, 1, 0, 0);
  // Leaves 100 of the 2 * 16384 + 8192 = 40960 data bytes the header promises.
  image.resize(16 + 100);
  ASSERT_NE(Load(image), nullptr) << TestHostErrors();
  EXPECT_EQ(memcmp(ROM, image.data() + 16, 100), 0);
  for (uint32_t i = 100; i < ROM_size; i++) ASSERT_EQ(ROM[i], 0xFF) << i;
  for (uint32_t i = 0; i < VROM_size; i++) ASSERT_EQ(VROM[i], 0xFF) << i;
  // It runs, and the user is warned (no error: loading went on).
  EXPECT_NE(TestHostMessages().find(
                "warning: game.nes: the file is shorter than its header says: 100 of 40960 bytes"),
            std::string::npos)
      << TestHostMessages();
  EXPECT_EQ(TestHostErrors(), "");
}

TEST_F(InesTest, BadInputIsRejectedWithTheLoadError) {
  Bytes garbage = PatternBytes(5000, 9);
  Bytes wrong_magic = InesImage(1, 1, 0, 0);
  wrong_magic[3] = 0x1B;
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", Bytes{}},
      {"shorter than a header", Bytes{'N', 'E', 'S', 0x1A, 1, 1, 0, 0, 0, 0}},
      {"wrong magic", wrong_magic},
      {"garbage", garbage},
  };
  for (const auto& [name, data] : cases) {
    TestHostClear();
    EXPECT_EQ(Load(data), nullptr) << name;
    EXPECT_EQ(game_info, nullptr) << name;
    // The fixed text first, then the file and the reason.
    EXPECT_EQ(TestHostErrors(),
              "An error occurred while loading the file.\n\ngame.nes: it is not an iNES, NSF, UNIF or Famicom "
              "Disk System image\n")
        << name;
  }
}

TEST_F(InesTest, HeaderOnlyOrTruncatedTrainerStillLoads) {
  Bytes header_only = InesImage(1, 0, 0x04, 0);
  // Bit 2 of byte 6 promises a 512-byte trainer, of which 20 bytes exist. The rest of the trainer
  // is zero, while the PRG, wholly absent, is filled with 0xFF.
  header_only.resize(16 + 20);
  ASSERT_NE(Load(header_only), nullptr) << TestHostErrors();
  ASSERT_NE(trainer, nullptr);
  EXPECT_EQ(memcmp(trainer, header_only.data() + 16, 20), 0);
  EXPECT_EQ(trainer[20], 0);
  for (uint32_t i = 0; i < ROM_size; i++) ASSERT_EQ(ROM[i], 0xFF) << i;
}

struct CorrectionCase {
  uint32_t crc;
  uint8_t flags6, flags7;
  int mapper;
  int mirroring;
  bool chr_dropped;
  const char* message;   // after the common opening; null: no message
  int live_mirroring = -1;   // what the board set at power, when it differs
};

TEST_F(InesTest, CorrectionDatabaseFixesMapperMirroringAndChr) {
  // The header byte 0x21 says mapper 2 with vertical mirroring. For one checksum just the
  // mirroring changes, to 0, for another just the mapper, to 71. 0x12345678 is the control: the
  // header's values stand and nothing is printed.
  const CorrectionCase cases[] = {
      {0x9CBADC25, 0x58, 0x00, 5, 0, false, "Mirroring should be set to \"Horizontal\".  \n"},
      // Board 51 drives the mirroring itself: vertical in its power-on mode.
      {0xA912B064, 0x00, 0x00, 51, 0, true,
       "The mapper number should be set to 51.  This game should not have any CHR ROM.  \n", 1},
      {0x243A8735, 0x00, 0x00, 32, 20, false, "The mapper number should be set to 32.  \n"},
      {0xA5E6BAF9, 0x40, 0x00, 4, 5, false, "Mirroring should be set to \"Vertical\".  \n"},
      {0x404B2E8B, 0x40, 0x00, 4, 2, false, "Mirroring should be set to \"Four-screen\".  \n"},
      {0xAF5D7AA2, 0x21, 0x00, 2, 0, false, "Mirroring should be set to \"Horizontal\".  \n"},
      {0xE62E3382, 0x21, 0x00, 71, 1, false, "The mapper number should be set to 71.  \n"},
      {0x12345678, 0x21, 0x00, 2, 1, false, nullptr},
  };
  for (const CorrectionCase& c : cases) {
    TestHostClear();
    Bytes image = InesImage(2, 1, c.flags6, c.flags7);
    ForceInesCrc(&image, c.crc);
    ASSERT_NE(Load(image), nullptr) << std::hex << c.crc << TestHostErrors();
    EXPECT_EQ(ines_image.crc32, c.crc);
    EXPECT_EQ(game_info->mapper_number, c.mapper) << std::hex << c.crc;
    EXPECT_EQ(ines_mapper, c.mapper) << std::hex << c.crc;
    // ines_mirroring is the live state, which the board may change at power; cart.mirroring keeps
    // what the loader settled on.
    EXPECT_EQ(ines_mirroring, c.live_mirroring >= 0 ? c.live_mirroring : c.mirroring) << std::hex << c.crc;
    EXPECT_EQ(ines_image.cart.mirroring, c.mirroring) << std::hex << c.crc;
    EXPECT_EQ(VROM == nullptr, c.chr_dropped) << std::hex << c.crc;
    EXPECT_EQ(ines_image.chr_banks == 0, c.chr_dropped) << std::hex << c.crc;
    // The header in memory keeps what the file said.
    EXPECT_EQ(memcmp(ines_header, image.data(), 16), 0) << std::hex << c.crc;
    EXPECT_EQ(CorrectionText(), c.message ? std::string(kCorrected) + c.message : "") << std::hex << c.crc;
    EmuCloseGame();
  }
}

TEST_F(InesTest, MapperRulesForMirroring) {
  Bytes vrc6 = InesImage(2, 1, 0x88, 0x10);   // mapper 24, four-screen
  ASSERT_NE(Load(vrc6), nullptr);
  EXPECT_EQ(ines_mirroring, 0);
  EXPECT_EQ(CorrectionText(), std::string(kCorrected) + "Mirroring should be set to \"Horizontal\".  \n");
  EmuCloseGame();
  TestHostClear();
  // The header's bits say horizontal, but mapper 99 gets four-screen, code 2, without a message.
  Bytes vs = InesImage(2, 1, 0x30, 0x60);   // mapper 99
  ASSERT_NE(Load(vs), nullptr);
  EXPECT_EQ(ines_mirroring, 2);
  EXPECT_EQ(CorrectionText(), "");
}

TEST_F(InesTest, InputDatabaseSetsWantedDevices) {
  const struct {
    uint32_t crc;
    // -1 is what remains when the database sets nothing: in all three fields for the last row, and
    // in the first port alone for the second row.
    int port1, port2, expansion;
  } cases[] = {{0x3A1694F9, 1, 1, 3}, {0x24598791, -1, 2, 0}, {0x0BADF00D, -1, -1, -1}};
  for (const auto& c : cases) {
    Bytes image = InesImage(1, 1, 0, 0);
    ForceInesCrc(&image, c.crc);
    ASSERT_NE(Load(image), nullptr);
    EXPECT_EQ(game_info->input[0], c.port1) << std::hex << c.crc;
    EXPECT_EQ(game_info->input[1], c.port2) << std::hex << c.crc;
    EXPECT_EQ(game_info->expansion_input, c.expansion) << std::hex << c.crc;
    EmuCloseGame();
  }
}

// Walks the fields in use and returns null if none fits. A tag may be null, so that test comes
// before strcmp.
const StateField* FindField(const char* tag) {
  for (int i = 0; i < state_extra.index; i++)
    if (state_extra.fields[i].tag && strcmp(state_extra.fields[i].tag, tag) == 0)
      return &state_extra.fields[i];
  return nullptr;
}

TEST_F(InesTest, FourScreenNameTablesAreTheSavedExtraMemoryAndHardWired) {
  for (uint8_t flags6 : {uint8_t(0x08), uint8_t(0x68)}) {   // mapper 0 (board list), 6 (old style)
    Bytes image = InesImage(2, 1, flags6, 0);
    ASSERT_NE(Load(image), nullptr) << TestHostErrors();
    EXPECT_EQ(ines_mirroring, 2);
    EXPECT_TRUE(mirror_hard);
    EXPECT_EQ(nt_page_is_ram & 0xF, 0xF);
    const StateField* exnr = FindField("EXNR");
    ASSERT_NE(exnr, nullptr) << int(flags6);
    uint8_t* extra = static_cast<uint8_t*>(exnr->ptr);
    EXPECT_EQ(nt_pages[0], nt_ram);
    EXPECT_EQ(nt_pages[1], nt_ram + 0x400);
    // Each name table is 0x400 bytes. The first two lie in nt_ram; the other two need extra
    // memory, which is registered as EXNR so that saved states hold it.
    EXPECT_EQ(nt_pages[2], extra) << int(flags6);
    EXPECT_EQ(nt_pages[3], extra + 0x400) << int(flags6);
    if (flags6 == 0x68) {
      EXPECT_EQ(extra, GameMemBlock + 0xC000);
    }
    CartSetMirroring(1);
    EXPECT_EQ(nt_pages[2], extra);
    EmuCloseGame();
  }
}

TEST_F(InesTest, MirroringCodesFromTheHeader) {
  Bytes horizontal = InesImage(1, 1, 0x00, 0);
  ASSERT_NE(Load(horizontal), nullptr);
  EXPECT_FALSE(mirror_hard);
  // Horizontal pairs tables 0 and 1, vertical pairs 0 and 2, so pages 1 and 2 are enough to tell
  // them apart.
  EXPECT_EQ(nt_pages[1], nt_ram);
  EXPECT_EQ(nt_pages[2], nt_ram + 0x400);
  EXPECT_NE(TestHostMessages().find(" Mirroring: Horizontal\n"), std::string::npos);
  EmuCloseGame();
  TestHostClear();
  Bytes vertical = InesImage(1, 1, 0x01, 0);
  ASSERT_NE(Load(vertical), nullptr);
  EXPECT_EQ(nt_pages[1], nt_ram + 0x400);
  EXPECT_EQ(nt_pages[2], nt_ram);
  EXPECT_NE(TestHostMessages().find(" Mirroring: Vertical\n"), std::string::npos);
}

TEST_F(InesTest, TrainerReadsBackFromItsWindowAtPower) {
  Bytes image = InesImage(1, 1, 0x04, 0);   // NROM: nothing answers at $7000
  ASSERT_NE(Load(image), nullptr);
  ASSERT_NE(trainer, nullptr);
  EXPECT_EQ(memcmp(trainer, image.data() + 16, 512), 0);
  EXPECT_EQ(memcmp(ROM, image.data() + 16 + 512, 16384), 0);
  // The mask maps $7000 to byte 0 and $71FF to byte 511, the two ends of the trainer.
  for (uint32_t a : {0x7000u, 0x7003u, 0x71FFu}) EXPECT_EQ(BusGetReader(a)(a), trainer[a & 0x1FF]) << a;
  EXPECT_NE(TestHostMessages().find(" Trained.\n"), std::string::npos);
}

TEST_F(InesTest, BatterySaveIsReadAtLoadAndWrittenAtClose) {
  Bytes save = PatternBytes(8192, 7);
  // The save must exist before the load, which reads it. Its name comes from the image name:
  // hero.nes gives sav/hero.sav.
  TestWriteFile(dir.File("sav/hero.sav"), save);
  Bytes image = InesImage(2, 1, 0x62, 0);   // mapper 6, battery
  ASSERT_NE(Load(image, "hero.nes"), nullptr) << TestHostErrors();
  EXPECT_NE(TestHostMessages().find(" Battery-backed.\n"), std::string::npos);
  EXPECT_EQ(ines_image.cart.battery, 1);
  EXPECT_EQ(memcmp(GameMemBlock, save.data(), 8192), 0);
  // Changing one byte in memory and in the expected copy shows that closing writes the current
  // memory and not the bytes read at load.
  GameMemBlock[5] ^= 0xFF;
  save[5] ^= 0xFF;
  EmuCloseGame();
  EXPECT_EQ(TestReadFile(dir.File("sav/hero.sav")), save);
}

TEST_F(InesTest, PalIsGuessedFromTheWholePath) {
  // The letter counts only in parentheses, in either case and also in a folder name: "g (e)" makes
  // a game PAL, while a bare E does not. The paths need not exist, as the images come from memory.
  const std::pair<const char*, int> cases[] = {
      {"/g/Game (E).nes", 1}, {"/g (e)/Game.nes", 1}, {"/g/Game (G) [!].nes", 1}, {"/g/Game (i).nes", 1},
      {"/g/Game (F).nes", 1}, {"/g/Game (U).nes", 0}, {"/g/Game (J).nes", 0}, {"/g/Game E.nes", 0},
  };
  for (const auto& [path, pal] : cases) {
    ASSERT_NE(Load(InesImage(1, 1, 0, 0), path), nullptr);
    EXPECT_EQ(emu_settings.pal, pal) << path;
    EXPECT_EQ(pal_active, pal) << path;
    EmuCloseGame();
  }
}

TEST_F(InesTest, SaveWritesTheCleanedImageBackInPlace) {
  Bytes image = InesImage(1, 1, 0x04, 0);
  memcpy(image.data() + 7, "DiskDude!", 9);
  std::string path = dir.File("patched.nes");
  TestWriteFile(path, image);
  ASSERT_NE(EmuLoadGame(path.c_str()), nullptr) << TestHostErrors();
  EXPECT_STREQ(InesRomFileName(), "patched.nes");
  ROM[0x10] ^= 0xFF;
  ASSERT_TRUE(InesSave(nullptr));
  Bytes want = image;
  memset(want.data() + 7, 0, 9);
  // PRG starts after the 16-byte header and the 512-byte trainer, so the changed byte is at 16 +
  // 512 + 16 = 544 in the file. Bytes 7 to 15 are zero because the save writes the cleaned header.
  want[16 + 512 + 0x10] ^= 0xFF;
  EXPECT_EQ(TestReadFile(path), want);
  ASSERT_TRUE(InesSave(dir.File("copy").c_str()));
  EXPECT_EQ(TestReadFile(dir.File("copy.nes")), want);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 2);   // no temporary file left behind
  EmuCloseGame();
  EXPECT_FALSE(InesSave(nullptr));
}

TEST_F(InesTest, CloseReleasesTheRomAndItsSharedName) {
  ASSERT_NE(Load(InesImage(1, 1, 0, 0)), nullptr);
  EXPECT_NE(ROM, nullptr);
  EmuCloseGame();
  EXPECT_EQ(ROM, nullptr);
  EXPECT_EQ(VROM, nullptr);
  EXPECT_EQ(trainer, nullptr);
  // A second load gets the names again (or private memory when another
  // process holds them); either way the image is there.
  Bytes image = InesImage(1, 1, 0, 0);
  ASSERT_NE(Load(image), nullptr);
  EXPECT_EQ(memcmp(ROM, image.data() + 16, 16384), 0);
}

TEST_F(InesTest, OldStyleBankingRecordsTheBanksItMaps) {
  Bytes image = InesImage(8, 4, 0x60, 0);   // mapper 6: old-style storage
  ASSERT_NE(Load(image), nullptr) << TestHostErrors();
  // The PRG latches count 8 KiB banks, one per window from $8000 up. 16 KiB bank 3 at $C000 is
  // therefore 6 and 7 in windows 2 and 3, and 32 KiB bank 1 is 4 to 7.
  OldMapPrg16(0xC000, 3);
  EXPECT_EQ(CartRead(0xC000), ROM[3 * 16384]);
  EXPECT_EQ(old_style.prg_bank_latch[2], 6);
  EXPECT_EQ(old_style.prg_bank_latch[3], 7);
  OldMapPrg8(0xA000, 5);
  EXPECT_EQ(CartRead(0xA001), ROM[5 * 8192 + 1]);
  EXPECT_EQ(old_style.prg_bank_latch[1], 5);
  OldMapPrg32(1);
  EXPECT_EQ(CartRead(0x8000), ROM[32768]);
  EXPECT_EQ((std::vector<int>{old_style.prg_bank_latch[0], old_style.prg_bank_latch[1],
                              old_style.prg_bank_latch[2], old_style.prg_bank_latch[3]}),
            (std::vector<int>{4, 5, 6, 7}));
  // The CHR latches count 1 KiB banks over eight windows: 8 KiB bank 1 covers 8 to 15, so the last
  // window holds 15.
  OldMapChr8(1);
  EXPECT_EQ(old_style.chr_bank_latch[7], 15);
  OldMapChr4(0x1000, 2);
  // Page pointers are shifted so that they are indexed with the full address, here 0x1000 for
  // window 4, and not with the offset into the page.
  EXPECT_EQ(chr_pages[4][0x1000], VROM[2 * 4096]);
  EXPECT_EQ(old_style.chr_bank_latch[4], 8);
  EXPECT_EQ(old_style.chr_bank_latch[7], 11);
  OldMapChr2(0x0800, 3);
  EXPECT_EQ(old_style.chr_bank_latch[2], 6);
  EXPECT_EQ(old_style.chr_bank_latch[3], 7);
  OldMapChr1(0x0400, 9);
  EXPECT_EQ(chr_pages[1][0x400], VROM[9 * 1024]);
  EXPECT_EQ(old_style.chr_bank_latch[1], 9);
  // The 8 KiB of CHR RAM hold eight 1 KiB banks, so 11 wraps to 3. Bit 1 of chr_page_is_ram marks
  // window 1.
  OldMapChrRam1(0x0400, 11);
  EXPECT_EQ(&chr_pages[1][0x400], GameMemBlock + 0xA000 + 3 * 1024);
  EXPECT_TRUE(chr_page_is_ram & 2);
  EXPECT_EQ(old_style.chr_bank_latch[1], 3);
  // 5 counts by its low bit, which selects the second KiB of nt_ram and gives the code 0x11.
  OldSetSingleScreen(5);
  EXPECT_EQ(ines_mirroring, 0x11);
  EXPECT_EQ(nt_pages[0], nt_ram + 0x400);
  OldSetMirroringInverted(0);
  EXPECT_EQ(ines_mirroring, 1);
  EXPECT_EQ(nt_pages[1], nt_ram + 0x400);
  EXPECT_EQ(nt_pages[2], nt_ram);
}

TEST_F(InesTest, OldStyleMirroringLeavesFourScreenAlone) {
  ASSERT_NE(Load(InesImage(2, 1, 0x68, 0)), nullptr);
  // The third page is noted before the two calls, which must leave both it and mirroring code 2 as
  // they are.
  uint8_t* third = nt_pages[2];
  OldSetMirroring(0);
  OldSetSingleScreen(1);
  EXPECT_EQ(ines_mirroring, 2);
  EXPECT_EQ(nt_pages[2], third);
}

}  // namespace
