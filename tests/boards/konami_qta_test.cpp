// The Konami QTa adapter (KONAMI-QTAI): its bank registers on the tagged
// image, the work RAM halves and the battery half, the CPU-cycle counter,
// the QTRAM name-table shadow with the pattern switch to the kanji ROM in
// both image layouts, the glyph read port, and as a loaded UNIF game: the
// switch seen in rendered pictures of both renderers and a state round trip.
// Boards: KonamiQtaInit.
#include <algorithm>
#include <vector>
#include "core/boards/families.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/hooks.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "tests/boards/bank_table.h"
#include "tests/boards/cart_image.h"
#include "tests/boards/idle_hooks.h"

namespace {

// Power-on: adapter banks 0-2 and its last bank 15; the CHR RAM everywhere.
#define QTA_RAM {kRam, kRam, kRam, kRam, kRam, kRam, kRam, kRam}

const BankCase kQta[] = {
    {"power", KonamiQtaInit, {}, {0, 1, 2, 15}, QTA_RAM, NT_VERTICAL},
    {"cartridge_rom", KonamiQtaInit, {{0xD200, 0x05}, {0xD300, 0x3F}, {0xD400, 0x00}}, {21, 79, 16, 15}, QTA_RAM},
    {"adapter_rom", KonamiQtaInit, {{0xD200, 0x4A}, {0xD3FF, 0x7F}, {0xD480, 0x43}}, {10, 15, 3, 15}, QTA_RAM},
    {"other_pages_ignored", KonamiQtaInit, {{0xDC00, 0x05}, {0xE200, 0x05}, {0xC200, 0x05}}, {0, 1, 2, 15}, QTA_RAM},
    {"horizontal", KonamiQtaInit, {{0xD800, 0}}, {0, 1, 2, 15}, QTA_RAM, NT_HORIZONTAL},
    {"screen_a", KonamiQtaInit, {{0xD800, 2}}, {0, 1, 2, 15}, CHR_ANY, NT_SCREEN_A},
    {"screen_b", KonamiQtaInit, {{0xD8FF, 3}}, {0, 1, 2, 15}, CHR_ANY, NT_SCREEN_B},
    {"adapter_only_image", KonamiQtaInit, {{0xD200, 0x05}, {0xD300, 0x45}}, {5, 5, 2, 15}, CHR_ANY, NT_ANY, 128},
};
BANK_TABLE_TEST(KonamiQtaBanks, kQta);

class KonamiQta : public BoardTest {
 protected:
  void Start(uint32_t chr_kib = 256) {
    MakeCart(256, chr_kib);
    KonamiQtaInit(&info);
    Power();
  }
  // Sets QTRAM byte `index` of name table A through the PPU's name-table
  // pages, as $2007 stores while $D800 bit 2 routes them there.
  static void StoreQtram(uint32_t index, uint8_t value) {
    Write(0xD800, 5);
    nt_pages[0][index] = value;
    Write(0xD800, 1);
  }
  // The pattern row a background fetch of the tile at name-table index
  // `index` (tile number `tile`, stored there first) sees in the upper
  // pattern half.
  static uint8_t FetchRow(uint32_t index, uint8_t tile, uint32_t row) {
    nt_pages[0][index] = tile;
    game_hooks.ppu_address(0x2000 | index);
    uint32_t a = 0x1000 + tile * 16u + row;
    game_hooks.ppu_address(a);
    return chr_pages[a >> 10][a];
  }
};

TEST_F(KonamiQta, WorkRamHalvesAndBatteryHalf) {
  info.battery = 1;
  Start();
  ASSERT_EQ(info.save_size[0], 8192u);
  const uint8_t values[4] = {0x11, 0x22, 0x33, 0x44};
  const uint8_t selects[4] = {0x00, 0x01, 0x08, 0x09};   // cartridge 0/1, adapter 0/1
  for (int i = 0; i < 4; i++) {
    Write(0xD000, selects[i]);
    Write(0x6000 + i, values[i]);
  }
  for (int i = 0; i < 4; i++) {
    Write(0xD100, selects[i]);
    EXPECT_EQ(Read(0x7000 + i), values[i]) << "half " << i;
    for (int j = 0; j < 4; j++)
      if (j != i) {
        EXPECT_EQ(Read(0x7000 + j), 0) << "half " << i << " byte " << j;
      }
  }
  EXPECT_EQ(info.save_area[0][0x0000], 0x11);   // the cartridge's halves are the saved ones
  EXPECT_EQ(info.save_area[0][0x1001], 0x22);
  EXPECT_EQ(info.save_area[0][0x0002], 0);
}

TEST_F(KonamiQta, WithoutBatteryNothingIsSaved) {
  Start();
  EXPECT_EQ(info.save_area[0], nullptr);
}

TEST_F(KonamiQta, CycleCounterInterruptsOnOverflowAndReloads) {
  Start();
  EXPECT_TRUE(CycleHookIdle());
  Write(0xD500, 0xF0);
  Write(0xD600, 0xFF);
  Write(0xD700, 1);
  ASSERT_NE(game_hooks.cpu_cycle, nullptr);
  game_hooks.cpu_cycle(15);
  EXPECT_FALSE(cpu.irq_lines & IrqExternal);
  game_hooks.cpu_cycle(1);
  EXPECT_TRUE(cpu.irq_lines & IrqExternal) << "16 cycles from $FFF0";
  Write(0xD700, 1);
  EXPECT_FALSE(cpu.irq_lines & IrqExternal) << "a write acknowledges";
  game_hooks.cpu_cycle(10);
  game_hooks.cpu_cycle(5);
  EXPECT_FALSE(cpu.irq_lines & IrqExternal);
  game_hooks.cpu_cycle(3);  // wraps mid-call; the two cycles past carry on from the reload
  EXPECT_TRUE(cpu.irq_lines & IrqExternal);
  CpuIrqClear(IrqExternal);
  game_hooks.cpu_cycle(13);
  EXPECT_FALSE(cpu.irq_lines & IrqExternal);
  game_hooks.cpu_cycle(1);
  EXPECT_TRUE(cpu.irq_lines & IrqExternal) << "reloaded on the overflow";
  Write(0xD700, 0);
  EXPECT_FALSE(cpu.irq_lines & IrqExternal);
  EXPECT_TRUE(CycleHookIdle());
}

// With mirroring fixed by the image the register's mirroring bits do
// nothing, and leaving QTRAM brings back the wired name tables.
TEST_F(KonamiQta, WiredMirroringComesBackAfterQtram) {
  CartSetupMirroring(0, true, nullptr);
  Start();
  EXPECT_EQ(Nt(1), 0);
  EXPECT_EQ(Nt(2), 1);
  Write(0xD800, 5);
  nt_pages[2][0x20] = 0x81;
  EXPECT_EQ(nt_pages[3][0x20], 0x81) << "QTRAM in the wired layout";
  Write(0xD800, 1);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Nt(i), i / 2) << "name table " << i;
  nt_pages[2][0x20] = 0x00;
  game_hooks.ppu_address(0x2820);
  game_hooks.ppu_address(0x1000);
  EXPECT_FALSE(chr_page_is_ram & 0x10) << "the QTRAM byte was found";
}

TEST_F(KonamiQta, QtramIsAShadowOfTheNameTables) {
  Start();
  nt_pages[0][0x10] = 0x5A;   // CIRAM
  Write(0xD800, 5);            // PPU name-table accesses reach QTRAM
  EXPECT_EQ(nt_pages[0][0x10], 0);
  nt_pages[1][0x10] = 0x83;    // vertical: QTRAM's second page
  EXPECT_EQ(nt_pages[3][0x10], 0x83);
  Write(0xD800, 1);
  EXPECT_EQ(nt_pages[0][0x10], 0x5A);
  EXPECT_EQ(nt_ram[0x410], 0) << "CIRAM untouched";
}

// The tagged 256 KiB image is the 2 bpp layout: glyph bank b is CHR banks
// 4b..4b+3 of the image; a 128 KiB image is 1 bpp: glyph g's rows are bytes
// 8g..8g+7, on both planes.
TEST_F(KonamiQta, QtramBit7SwitchesOneFetchToTheKanjiRom) {
  Start();
  StoreQtram(0x45, 0x83);      // name table A, tile 5 of row 2: glyph bank 3
  EXPECT_EQ(FetchRow(0x44, 0x00, 0), 0) << "CHR RAM (zero) beside it";
  EXPECT_EQ(FetchRow(0x45, 0x00, 0), 12);
  EXPECT_EQ(Chr(0x1000), 12);
  EXPECT_EQ(Chr(0x1400), 13);
  EXPECT_EQ(Chr(0x0000), 0) << "the other half stays CHR RAM";
  EXPECT_TRUE(chr_page_is_ram & 1);
  // The next pattern access without a name-table fetch (a $2007 access)
  // sees the CHR RAM again.
  game_hooks.ppu_address(0x1000);
  EXPECT_TRUE(chr_page_is_ram & 0x10);
  // Attribute fetches and the palette do not take part.
  game_hooks.ppu_address(0x2045);
  game_hooks.ppu_address(0x23C0);
  game_hooks.ppu_address(0x3F00);
  game_hooks.ppu_address(0x1000);
  EXPECT_EQ(Chr(0x1000), 12);
  // A pattern access for another tile number (a sprite, or $2007 moved on
  // from the name table) sees the CHR RAM: the CPU's writes reach it.
  game_hooks.ppu_address(0x2045);
  game_hooks.ppu_address(0x1010);
  EXPECT_TRUE(chr_page_is_ram & 0x10);
  game_hooks.ppu_address(0x2045);
  game_hooks.ppu_address(0x0000);
  EXPECT_EQ(Chr(0x0000), 12) << "the tile's fetch in the lower half";
  EXPECT_TRUE(chr_page_is_ram & 0x10) << "the upper half keeps the CHR RAM";
}

TEST_F(KonamiQta, OneBppLayoutGivesTheGlyphOnBothPlanes) {
  MakeCart(256, 128);
  for (uint32_t g = 0; g < 16384; g++)
    for (uint32_t r = 0; r < 8; r++) chr[g * 8 + r] = static_cast<uint8_t>(g * 8 + r + (g >> 8));
  KonamiQtaInit(&info);
  Power();
  StoreQtram(0x01, 0x80 | 0x21);
  nt_pages[0][0x01] = 0x37;
  game_hooks.ppu_address(0x2001);
  game_hooks.ppu_address(0x1000 + 0x37 * 16);
  uint32_t glyph = 0x2137;
  for (uint32_t r = 0; r < 8; r++) {
    uint32_t a = 0x1000 + 0x37 * 16 + r;
    uint8_t want = static_cast<uint8_t>(glyph * 8 + r + (glyph >> 8));
    EXPECT_EQ(chr_pages[a >> 10][a], want) << "row " << r;
    EXPECT_EQ(chr_pages[(a + 8) >> 10][a + 8], want) << "plane 1, row " << r;
  }
  Write(0xD900, 0x37);
  Write(0xDA00, 0x21 | 0xC0);   // bits 6-7 ignored
  EXPECT_EQ(Read(0xDB00), static_cast<uint8_t>(glyph * 8 + (glyph >> 8)));
  EXPECT_EQ(Read(0xDBFF), static_cast<uint8_t>(glyph * 8 + 7 + (glyph >> 8)));
}

TEST_F(KonamiQta, MissingOrShortKanjiRomReadsBlank) {
  Start(8);   // 8 KiB of CHR ROM: 1024 glyphs, the rest blank
  Write(0xD900, 0xFF);
  Write(0xDA00, 0x3F);
  EXPECT_EQ(Read(0xDB07), 0);
  Write(0xD900, 0x00);
  Write(0xDA00, 0x00);
  EXPECT_EQ(Read(0xDB01), 0) << "glyph 0 row 1: bank 0's high byte";
}

// ---- As a loaded game ------------------------------------------------------

// The tagged UNIF image: 128 KiB of adapter ROM (bank 15, the last, loops
// at $E000) and 128 KiB of CHR as 1 bpp glyphs, cleared but for glyph $0305,
// solid.
class KonamiQtaGame : public CartImageTest {
 protected:
  void SetUp() override {
    CartImageTest::SetUp();
    std::vector<uint8_t> qta = Unif("KONAMI-QTAI", 128, 128);
    const uint8_t id[4] = {'C', 'H', 'R', '0'};
    auto chr = std::search(qta.begin(), qta.end(), id, id + 4) + 8;
    ASSERT_LE(chr + 131072, qta.end());
    std::fill(chr, chr + 131072, 0);
    std::fill(chr + 0x0305 * 8, chr + 0x0305 * 8 + 8, 0xFF);
    Load(qta, "qta.unf");
  }
  void TearDown() override {
    PpuSelectRenderer(false);
    CartImageTest::TearDown();
  }
  static void PpuStore(uint32_t address, uint8_t value) {
    Read(0x2002);
    Write(0x2006, static_cast<uint8_t>(address >> 8));
    Write(0x2006, static_cast<uint8_t>(address));
    Write(0x2007, value);
  }
  static uint8_t* Frame() {
    uint8_t* frame;
    int32_t* samples;
    int32_t count;
    EmuFrame(&frame, &samples, &count);
    return frame;
  }
};

// Tile 5 of the top name-table row has QTRAM $83 and tile number 5: glyph
// $0305, solid on both planes, in colour 3. Tile 6 has the same number
// without the QTRAM bit: CHR RAM tile 5, plane 0 solid, colour 1; tile 4
// is the blank CHR RAM tile 0.
TEST_F(KonamiQtaGame, RenderedTilesSwitchToTheKanjiRom) {
  for (bool cycle : {false, true}) {
    SCOPED_TRACE(cycle ? "cycle-stepped" : "scanline");
    ASSERT_TRUE(PpuSelectRenderer(cycle));
    for (int i = 0; i < 3; i++) Frame();
    Write(0x2001, 0);
    PpuStore(0x3F00, 0x0F);
    PpuStore(0x3F01, 0x11);
    PpuStore(0x3F02, 0x12);
    PpuStore(0x3F03, 0x30);
    PpuStore(0x2005, 0x05);
    PpuStore(0x2006, 0x05);
    Write(0xD800, 5);
    PpuStore(0x2005, 0x83);
    Write(0xD800, 1);
    for (int i = 0; i < 8; i++) PpuStore(0x1050 + i, 0xFF);
    Write(0x2000, 0x10);   // background patterns at $1000
    Read(0x2002);
    Write(0x2005, 0);
    Write(0x2005, 0);
    Write(0x2006, 0x20);
    Write(0x2006, 0x00);
    Write(0x2001, 0x0A);
    Frame();
    uint8_t* frame = Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame[3 * 256 + 5 * 8 + 3] & 0x3F, 0x30) << "kanji tile";
    EXPECT_EQ(frame[3 * 256 + 6 * 8 + 3] & 0x3F, 0x11) << "the tile after it, same number, no QTRAM bit";
    EXPECT_EQ(frame[3 * 256 + 4 * 8 + 3] & 0x3F, 0x0F) << "the tile before it";
  }
}

// A program writes a run of kanji QTRAM bytes and then uploads patterns:
// the pattern writes reach the CHR RAM, even for the tile number the last
// QTRAM byte holds ($80, $0800).
TEST_F(KonamiQtaGame, PatternUploadAfterQtramWritesReachesChrRam) {
  Frame();
  Write(0x2001, 0);
  Write(0xD800, 5);
  for (int pass = 0; pass < 2; pass++) {
    Read(0x2002);
    Write(0x2006, 0x20);
    Write(0x2006, 0x10);
    for (int i = 0; i < 4 - pass; i++) Write(0x2007, 0x80);
  }
  Write(0xD800, 1);
  for (uint32_t a : {0x0800u, 0x0000u, 0x1080u}) {
    PpuStore(a, 0x5A);
    EXPECT_EQ(chr_pages[a >> 10][a], 0x5A) << std::hex << a;
    EXPECT_TRUE(chr_page_is_ram & (1u << (a >> 10))) << std::hex << a;
  }
}

TEST_F(KonamiQtaGame, StateBringsBackBanksQtramModeAndCounter) {
  Frame();
  Write(0xD200, 0x4B);
  Write(0xD100, 0x00);
  Write(0x7000, 0x99);
  Write(0xD800, 4);   // horizontal, QTRAM reached
  Write(0xD500, 0x00);
  Write(0xD600, 0xFF);
  Write(0xD700, 1);
  game_hooks.cpu_cycle(100);
  std::vector<uint8_t> state = Save();
  ASSERT_FALSE(state.empty());
  Write(0xD200, 0x41);
  Write(0xD100, 0x09);
  Write(0xD800, 1);
  Write(0xD700, 0);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(Prg(0x8000), 11);
  EXPECT_EQ(Read(0x7000), 0x99);
  EXPECT_EQ(Nt(0), -1) << "QTRAM still behind the name tables";
  EXPECT_EQ(nt_pages[0], nt_pages[1]);
  ASSERT_NE(game_hooks.cpu_cycle, nullptr);
  game_hooks.cpu_cycle(155);
  EXPECT_FALSE(Irq());
  game_hooks.cpu_cycle(1);
  EXPECT_TRUE(Irq());
}

}  // namespace
