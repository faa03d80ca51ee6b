// The MMC5 on tagged images: PRG modes with ROM and RAM banks for each
// work-RAM size, both CHR sets, name-table slots and fill mode, the
// registers (multiplier, IRQ status, work-RAM protection, ExRAM modes), the
// background tiles it supplies to the renderer (extended attributes, split),
// the scanline counter run by the renderer, and state round trips.
// Boards: Mmc5InesInit, Mmc5EkromInit, Mmc5EtromInit, Mmc5EwromInit, Mmc5ElromInit.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/hooks.h"
#include "core/ines.h"
#include "core/ppu/ppu.h"
#include "core/ppu/video.h"
#include "core/sound/mmc5_sound.h"
#include "tests/boards/cart_image.h"

namespace {

constexpr int kAny = -1000;
constexpr int kOpen = -1;          // unmapped: reads give the open bus
constexpr int Ram(int bank) { return 0x80 + bank; }   // work-RAM bank (tagged by the test)

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

enum Board { kInes64, kEkrom8, kEtrom16, kEwrom32, kElrom0 };

std::vector<uint8_t> ImageFor(Board b) {
  switch (b) {
    case kEkrom8: return CartImageTest::Unif("NES-EKROM", 512, 256);
    case kEtrom16: return CartImageTest::Unif("NES-ETROM", 512, 256);
    case kEwrom32: return CartImageTest::Unif("NES-EWROM", 512, 256);
    case kElrom0: return CartImageTest::Unif("NES-ELROM", 512, 256);
    default: return CartImageTest::Ines(5, 512, 256);
  }
}

class Mmc5Test : public CartImageTest {
 public:
  void LoadBoard(Board b) { Load(ImageFor(b), b == kInes64 ? "mmc5.nes" : "mmc5.unf"); }
  // Writes 0x80 | n into work-RAM bank n (as far as the board has memory),
  // leaving protection open and PRG as it was at power.
  static void TagRam() {
    Write(0x5102, 2);
    Write(0x5103, 1);
    for (int b = 7; b >= 0; b--) {
      Write(0x5113, static_cast<uint8_t>(b));
      Write(0x6100, static_cast<uint8_t>(0x80 + b));
    }
    Write(0x5113, 0);
  }
  static void Run(const Writes& writes) {
    for (auto [a, v] : writes) Write(a, v);
  }
};

// ---- PRG -------------------------------------------------------------------

struct PrgCase {
  const char* name;
  Board board;
  Writes writes;
  int prg[5];   // $6000, $8000, $A000, $C000, $E000
};
void PrintTo(const PrgCase& c, std::ostream* os) { *os << c.name; }

// 512 KiB PRG: 8 KiB ROM banks 0-63. TagRam writes Ram(n) through RAM banks
// 7 down to 0, so a physical bank shows the lowest bank number mapped to it.
const PrgCase kPrgCases[] = {
    {"power_mode3_last_bank", kInes64, {}, {Ram(0), 63, 63, 63, 63}},
    {"mode0_32k_from_5117", kInes64, {{0x5100, 0}, {0x5115, 0x80}, {0x5117, 0x8C}}, {Ram(0), 12, 13, 14, 15}},
    {"mode1_rom", kInes64, {{0x5100, 1}, {0x5115, 0x84}, {0x5117, 0x8A}}, {Ram(0), 4, 5, 10, 11}},
    {"mode1_ram", kInes64, {{0x5100, 1}, {0x5115, 0x03}}, {Ram(0), Ram(2), Ram(3), 62, 63}},
    {"mode2_mixed", kInes64, {{0x5100, 2}, {0x5115, 0x86}, {0x5116, 0x07}, {0x5117, 0x91}},
     {Ram(0), 6, 7, Ram(7), 17}},
    {"mode2_rom_c000", kInes64, {{0x5100, 2}, {0x5115, 0x04}, {0x5116, 0xA5}}, {Ram(0), Ram(4), Ram(5), 37, 63}},
    {"mode3_each", kInes64, {{0x5114, 0x81}, {0x5115, 0x05}, {0x5116, 0xA0}, {0x5117, 0x03}},
     {Ram(0), 1, Ram(5), 32, 3}},
    {"mode3_rom_masked", kInes64, {{0x5114, 0xC1}}, {Ram(0), 1, 63, 63, 63}},
    {"wram_page", kInes64, {{0x5113, 6}}, {Ram(6), 63, 63, 63, 63}},
    {"wram_page_bits_0_2", kInes64, {{0x5113, 0xFB}}, {Ram(3), 63, 63, 63, 63}},
    {"ewrom_bank5_is_none", kEwrom32, {{0x5115, 0x05}, {0x5113, 4}}, {kOpen, 63, kOpen, 63, 63}},
    {"ewrom_banks_0_3", kEwrom32, {{0x5114, 0x03}, {0x5113, 2}}, {Ram(2), Ram(3), 63, 63, 63}},
    {"ekrom_all_show_one_bank", kEkrom8, {{0x5114, 0x02}, {0x5115, 0x03}, {0x5113, 1}},
     {Ram(0), Ram(0), Ram(0), 63, 63}},
    {"ekrom_upper_banks_none", kEkrom8, {{0x5114, 0x04}, {0x5113, 7}}, {kOpen, kOpen, 63, 63, 63}},
    {"etrom_two_chips", kEtrom16, {{0x5114, 0x01}, {0x5115, 0x06}, {0x5113, 5}}, {Ram(4), Ram(0), Ram(4), 63, 63}},
    {"elrom_no_ram", kElrom0, {{0x5114, 0x00}, {0x5116, 0x80}}, {kOpen, kOpen, 63, 0, 63}},
};

class Mmc5Prg : public Mmc5Test, public ::testing::WithParamInterface<PrgCase> {};

TEST_P(Mmc5Prg, WritesSelectBanks) {
  const PrgCase& c = GetParam();
  LoadBoard(c.board);
  TagRam();
  Run(c.writes);
  const uint32_t slots[5] = {0x6000, 0x8000, 0xA000, 0xC000, 0xE000};
  for (int i = 0; i < 5; i++) {
    cpu.data_bus = 0x5A;
    const uint8_t v = Read(slots[i] + 0x100);
    if (c.prg[i] == kOpen) EXPECT_EQ(v, 0x5A) << "slot " << i << " open bus";
    else EXPECT_EQ(v, c.prg[i]) << "slot " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, Mmc5Prg, ::testing::ValuesIn(kPrgCases),
                         [](const ::testing::TestParamInfo<PrgCase>& p) { return std::string(p.param.name); });

TEST_F(Mmc5Test, WorkRamWritesNeedBothProtectRegisters) {
  const struct {
    uint8_t r5102, r5103;
    bool stored;
  } cases[] = {{2, 1, true}, {0xFE, 0xFD, true}, {2, 0, false}, {1, 1, false}, {3, 1, false}, {0xFF, 0xFF, false}};
  LoadBoard(kInes64);
  for (const auto& c : cases) {
    Write(0x5102, 2);
    Write(0x5103, 1);
    Write(0x6000, 0x11);
    Write(0x5102, c.r5102);
    Write(0x5103, c.r5103);
    Write(0x6000, 0x22);
    EXPECT_EQ(Read(0x6000), c.stored ? 0x22 : 0x11) << int(c.r5102) << "/" << int(c.r5103);
  }
}

TEST_F(Mmc5Test, RomSlotsAreNeverWritten) {
  LoadBoard(kInes64);
  Write(0x5102, 2);
  Write(0x5103, 1);
  Write(0x5114, 0x80);
  Write(0x8100, 0xEE);
  EXPECT_EQ(Read(0x8100), 0);
  EXPECT_EQ(ROM[0x100], 0);
  Write(0x5114, 0x01);   // RAM bank 1 at $8000 is writable
  Write(0x8100, 0xEE);
  EXPECT_EQ(Read(0x8100), 0xEE);
  Write(0x5113, 1);
  EXPECT_EQ(Read(0x6100), 0xEE);
}

TEST_F(Mmc5Test, BatteryKeepsTheWorkRam) {
  Load(Ines(5, 512, 256, 3));
  Write(0x5102, 2);
  Write(0x5103, 1);
  Write(0x5113, 1);
  Write(0x7000, 0x3C);
  EmuCloseGame();
  Load(Ines(5, 512, 256, 3));
  Write(0x5113, 1);
  EXPECT_EQ(Read(0x7000), 0x3C);
}

// ---- CHR -------------------------------------------------------------------

struct ChrCase {
  const char* name;
  Writes writes;
  int plain[8];    // chr_pages
  int sprite[8];   // set A
  int bg[8];       // set B
};
void PrintTo(const ChrCase& c, std::ostream* os) { *os << c.name; }

#define ALL255 {255, 255, 255, 255, 255, 255, 255, 255}

int Bank(uint8_t* const* pages, int slot) {
  const uint32_t a = slot * 0x400;
  return pages[slot][a] | (pages[slot][a + 1] << 8);
}

// 256 KiB CHR: 1 KiB banks 0-255.
const ChrCase kChrCases[] = {
    {"power", {}, ALL255, ALL255, ALL255},
    {"mode0", {{0x5101, 0}, {0x5127, 3}, {0x512B, 5}},
     {40, 41, 42, 43, 44, 45, 46, 47}, {24, 25, 26, 27, 28, 29, 30, 31}, {40, 41, 42, 43, 44, 45, 46, 47}},
    {"mode1", {{0x5101, 1}, {0x5123, 2}, {0x5127, 3}, {0x512B, 4}},
     {16, 17, 18, 19, 16, 17, 18, 19}, {8, 9, 10, 11, 12, 13, 14, 15}, {16, 17, 18, 19, 16, 17, 18, 19}},
    {"mode2", {{0x5101, 2}, {0x5121, 1}, {0x5123, 2}, {0x5125, 3}, {0x5127, 4}, {0x5129, 5}, {0x512B, 6}},
     {10, 11, 12, 13, 10, 11, 12, 13}, {2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 10, 11, 12, 13}},
    {"mode3_set_a_last",
     {{0x5128, 20}, {0x5129, 21}, {0x512A, 22}, {0x512B, 23}, {0x5120, 10}, {0x5121, 11}, {0x5122, 12},
      {0x5123, 13}, {0x5124, 14}, {0x5125, 15}, {0x5126, 16}, {0x5127, 17}},
     {10, 11, 12, 13, 14, 15, 16, 17}, {10, 11, 12, 13, 14, 15, 16, 17}, {20, 21, 22, 23, 20, 21, 22, 23}},
    {"mode_change_keeps_set_b_last", {{0x5127, 9}, {0x512B, 30}, {0x5101, 0}},
     {240, 241, 242, 243, 244, 245, 246, 247}, {72, 73, 74, 75, 76, 77, 78, 79},
     {240, 241, 242, 243, 244, 245, 246, 247}},
};

class Mmc5Chr : public Mmc5Test, public ::testing::WithParamInterface<ChrCase> {};

TEST_P(Mmc5Chr, WritesSelectBanks) {
  const ChrCase& c = GetParam();
  LoadBoard(kInes64);
  Run(c.writes);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(Bank(chr_pages, i), c.plain[i]) << "plain slot " << i;
    EXPECT_EQ(Bank(mmc5_ppu.sprite_chr_pages, i), c.sprite[i]) << "sprite slot " << i;
    EXPECT_EQ(Bank(mmc5_ppu.bg_chr_pages, i), c.bg[i]) << "background slot " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, Mmc5Chr, ::testing::ValuesIn(kChrCases),
                         [](const ::testing::TestParamInfo<ChrCase>& p) { return std::string(p.param.name); });

TEST_F(Mmc5Test, LastWrittenSetChoosesTheBackgroundOf8x8Screens) {
  LoadBoard(kInes64);
  Write(0x5128, 1);
  EXPECT_EQ(mmc5_ppu.last_chr_set, 1);
  Write(0x5120, 1);
  EXPECT_EQ(mmc5_ppu.last_chr_set, 0);
  EXPECT_TRUE(mmc5_ppu.special_mode);
}

// ---- Name tables -----------------------------------------------------------

TEST_F(Mmc5Test, PowerShowsTheFillTableEverywhere) {
  LoadBoard(kInes64);
  for (int s = 0; s < 4; s++) {
    EXPECT_EQ(nt_pages[s][0], 0xFF);
    EXPECT_EQ(nt_pages[s][959], 0xFF);
    EXPECT_EQ(nt_pages[s][960], 0xFF);
    EXPECT_EQ(nt_page_is_ram & (1 << s), 0);
  }
}

TEST_F(Mmc5Test, NameTableSlotsAndFill) {
  LoadBoard(kInes64);
  Write(0x5104, 0);
  Write(0x5C10, 0x77);
  Write(0x5106, 0x42);
  Write(0x5107, 0x06);   // attribute 2
  Write(0x5105, 0xE4);   // slot 0 A, 1 B, 2 ExRAM, 3 fill
  EXPECT_EQ(Nt(0), 0);
  EXPECT_EQ(Nt(1), 1);
  EXPECT_EQ(nt_pages[2][0x10], 0x77);
  EXPECT_EQ(nt_pages[3][0], 0x42);
  EXPECT_EQ(nt_pages[3][959], 0x42);
  EXPECT_EQ(nt_pages[3][960], 0xAA);
  EXPECT_EQ(nt_pages[3][1023], 0xAA);
  EXPECT_EQ(nt_page_is_ram & 0xF, 0x7);
  Write(0x5105, 0x1B);   // reversed
  EXPECT_EQ(Nt(3), 0);
  EXPECT_EQ(Nt(2), 1);
  EXPECT_EQ(nt_pages[1][0x10], 0x77);
  EXPECT_EQ(nt_pages[0][0], 0x42);
}

// ---- Registers ---------------------------------------------------------------

TEST_F(Mmc5Test, Multiplier) {
  const struct {
    uint8_t a, b, low, high;
  } cases[] = {{0x10, 0x20, 0x00, 0x02}, {0xFF, 0xFF, 0x01, 0xFE}, {0x00, 0x7F, 0, 0}, {3, 5, 15, 0}};
  LoadBoard(kInes64);
  for (const auto& c : cases) {
    Write(0x5205, c.a);
    Write(0x5206, c.b);
    EXPECT_EQ(Read(0x5205), c.low);
    EXPECT_EQ(Read(0x5206), c.high);
  }
}

TEST_F(Mmc5Test, ExramModes) {
  const struct {
    uint8_t mode;
    bool cpu_writes;
  } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}};
  LoadBoard(kInes64);
  for (const auto& c : cases) {
    Write(0x5104, 2);
    Write(0x5FFF, 0x11);
    Write(0x5104, c.mode);
    Write(0x5FFF, 0x22);
    EXPECT_EQ(Read(0x5FFF), c.cpu_writes ? 0x22 : 0x11) << "mode " << int(c.mode);
    EXPECT_EQ(Read(0x5BFF), Read(0x5BFF));   // below ExRAM: open bus, no fault
  }
}

TEST_F(Mmc5Test, OtherRegisterReadsGiveTheOpenBus) {
  LoadBoard(kInes64);
  cpu.data_bus = 0x3D;
  EXPECT_EQ(Read(0x5100), 0x3D);
  EXPECT_EQ(Read(0x5203), 0x3D);
}

// ---- Scanline counter ----------------------------------------------------------

TEST_F(Mmc5Test, LineStepsRaiseAtTheTarget) {
  const struct {
    uint8_t target;
    bool enabled;
    int raise_at;   // line step (0 = the first of the frame) that raises, -1 none
  } cases[] = {{0, true, 0}, {5, true, 5}, {239, true, 239}, {240, true, -1}, {255, true, -1}, {5, false, -1}};
  LoadBoard(kInes64);
  ASSERT_NE(game_hooks.mmc5_line_step, nullptr);
  ASSERT_NE(game_hooks.mmc5_frame_reset, nullptr);
  for (const auto& c : cases) {
    Write(0x5203, c.target);
    Write(0x5204, c.enabled ? 0x80 : 0);
    cpu.irq_lines = 0;
    game_hooks.mmc5_frame_reset();
    int raised = -1;
    for (int step = 0; step < 241 && raised < 0; step++) {
      game_hooks.mmc5_line_step();
      if (Irq()) raised = step;
    }
    EXPECT_EQ(raised, c.raise_at) << "target " << int(c.target);
  }
}

TEST_F(Mmc5Test, StatusReadsInFrameAndPending) {
  LoadBoard(kInes64);
  Write(0x5203, 3);
  Write(0x5204, 0x80);
  game_hooks.mmc5_frame_reset();
  EXPECT_EQ(Read(0x5204), 0x40);
  for (int i = 0; i < 4; i++) game_hooks.mmc5_line_step();
  EXPECT_TRUE(Irq());
  EXPECT_EQ(Read(0x5204), 0xC0);
  EXPECT_FALSE(Irq()) << "the read acknowledges";
  EXPECT_EQ(Read(0x5204), 0x40);
  for (int i = 0; i < 236; i++) game_hooks.mmc5_line_step();
  EXPECT_EQ(Read(0x5204), 0x00) << "out of frame after 240 lines";
}

TEST_F(Mmc5Test, TargetAndEnableWritesAcknowledge) {
  LoadBoard(kInes64);
  for (uint16_t reg : {0x5203, 0x5204}) {
    Write(0x5203, 0);
    Write(0x5204, 0x80);
    game_hooks.mmc5_frame_reset();
    game_hooks.mmc5_line_step();
    ASSERT_TRUE(Irq());
    Write(reg, reg == 0x5204 ? 0x80 : 0);
    EXPECT_FALSE(Irq()) << std::hex << reg;
  }
}

// The renderer steps the counter once per rendered line: a target of 100
// interrupts during the frame only while rendering is on.
TEST_F(Mmc5Test, RendererRunsTheCounter) {
  LoadBoard(kInes64);
  Write(0x5203, 100);
  Write(0x5204, 0x80);
  uint8_t* frame;
  int32_t* samples;
  int32_t count;
  EmuFrame(&frame, &samples, &count);   // past the warm-up
  EmuFrame(&frame, &samples, &count);
  cpu.irq_lines = 0;
  EmuFrame(&frame, &samples, &count);
  EXPECT_FALSE(Irq()) << "rendering off";
  Write(0x2001, 0x18);
  EmuFrame(&frame, &samples, &count);
  EmuFrame(&frame, &samples, &count);
  EXPECT_TRUE(Irq());
}

// ---- Background tiles ------------------------------------------------------------

class Mmc5Tiles : public Mmc5Test {
 public:
  void SetUp() override {
    Mmc5Test::SetUp();
    LoadBoard(kInes64);
  }
  // Puts distinct pattern bytes into CHR at 4 KiB bank `bank`, tile, row.
  static void Pattern(int bank, int tile, int row, uint8_t low, uint8_t high) {
    VROM[bank * 4096 + tile * 16 + row] = low;
    VROM[bank * 4096 + tile * 16 + row + 8] = high;
  }
  struct Tile {
    bool taken;
    uint8_t low, high, palette;
  };
  static Tile Fetch(int tile, uint32_t vram) {
    Tile t{};
    // Without extended attributes or split the board leaves the hook empty
    // and the renderer draws ordinary tiles.
    t.taken =
        game_hooks.mmc5_tile_fetch && game_hooks.mmc5_tile_fetch(tile, vram, &t.low, &t.high, &t.palette);
    return t;
  }
};

TEST_F(Mmc5Tiles, ExtendedAttributesChooseBankAndPalette) {
  Write(0x5105, 0x00);   // all slots page A
  Write(0x5104, 1);
  const uint32_t vram = 0x3000 | 0x2000 | (4 << 5) | 9;   // fine y 3, row 4, column 9
  nt_ram[(4 << 5) | 9] = 0x21;
  mmc5_ppu.special_mode = true;
  // ExRAM is written through the CPU in mode 1.
  Write(0x5C00 + ((4 << 5) | 9), 0xC5);   // palette 3, 4 KiB bank 5
  Pattern(5, 0x21, 3, 0x96, 0x69);
  Tile t = Fetch(10, vram);
  EXPECT_TRUE(t.taken);
  EXPECT_EQ(t.low, 0x96);
  EXPECT_EQ(t.high, 0x69);
  EXPECT_EQ(t.palette, 3);
  Write(0x5C00 + ((4 << 5) | 9), 0x45);   // bank 5 again, palette 1; banks wrap by the CHR size
  Write(0x5C00 + ((4 << 5) | 9), 0x45 + 64);
  t = Fetch(10, vram);
  EXPECT_EQ(t.palette, 2);
  EXPECT_EQ(t.low, 0x96);
}

TEST_F(Mmc5Tiles, OrdinaryTilesOutsideModeOneAndSplit) {
  for (uint8_t mode : {0, 2, 3}) {
    Write(0x5104, mode);
    EXPECT_FALSE(Fetch(3, 0x2000).taken) << int(mode);
    Write(0x5200, 0x9F);
    EXPECT_EQ(Fetch(3, 0x2000).taken, mode == 0) << "split in mode " << int(mode);
    Write(0x5200, 0x00);
  }
}

TEST_F(Mmc5Tiles, SplitColumnsAndSides) {
  Write(0x5104, 0);
  Write(0x5202, 7);   // split pattern page 7
  Pattern(7, 0x33, 2, 0x0F, 0xF0);
  ppu.scanline = 16;  // row 2
  Write(0x5201, 0);
  for (int column = 0; column < 32; column++) Write(0x5C00 + (2 << 5) + column, 0x33);
  Write(0x5C00 + 960 + 0, 0xF0);   // rows 0-3, columns 0-3: the bottom half palette 3
  struct {
    uint8_t split;
    int tile;
    bool taken;
  } cases[] = {{0x84, 0, true}, {0x84, 3, true}, {0x84, 4, false}, {0xC4, 3, false}, {0xC4, 4, true},
               {0xC4, 33, true}, {0x04, 0, false}};
  for (const auto& c : cases) {
    Write(0x5200, c.split);
    Tile t = Fetch(c.tile, 0x2000 | 0x2000);   // fine y 2
    EXPECT_EQ(t.taken, c.taken) << std::hex << int(c.split) << " tile " << std::dec << c.tile;
    if (t.taken && c.tile < 4) {
      EXPECT_EQ(t.low, 0x0F);
      EXPECT_EQ(t.high, 0xF0);
      EXPECT_EQ(t.palette, 3) << "row 2 is in the bottom half of the attribute's block";
    }
  }
  ppu.scanline = 0;
}

TEST_F(Mmc5Tiles, SplitRowWrapsAtThirty) {
  Write(0x5104, 0);
  Write(0x5200, 0x9F);   // left of column 31
  Write(0x5202, 1);
  Write(0x5201, 29 << 3);
  Write(0x5C00 + 0, 0x44);              // row 0
  Write(0x5C00 + (29 << 5), 0x55);      // row 29
  Write(0x5C00 + (1 << 5), 0x66);       // row 1
  Pattern(1, 0x44, 0, 1, 0);
  Pattern(1, 0x55, 0, 2, 0);
  Pattern(1, 0x66, 0, 3, 0);
  const struct {
    int line;
    uint8_t low;
  } cases[] = {{0, 2}, {8, 1}, {16, 3}};
  for (const auto& c : cases) {
    ppu.scanline = c.line;
    EXPECT_EQ(Fetch(0, 0x0000).low, c.low) << "line " << c.line;
  }
  ppu.scanline = 0;
}

// ---- State ---------------------------------------------------------------------

TEST_F(Mmc5Test, StateTakenWithAnInterruptPendingBringsEverythingBack) {
  LoadBoard(kInes64);
  TagRam();
  Run({{0x5100, 2}, {0x5115, 0x86}, {0x5116, 0x03}, {0x5117, 0x91}, {0x5101, 1}, {0x5123, 2}, {0x5127, 3},
       {0x512B, 4}, {0x5105, 0xE4}, {0x5106, 0x21}, {0x5107, 1}, {0x5104, 1}, {0x5C00, 0x5E}, {0x5200, 0x85},
       {0x5201, 0x40}, {0x5202, 3}, {0x5203, 7}, {0x5204, 0x80}, {0x5113, 2}});
  game_hooks.mmc5_frame_reset();
  for (int i = 0; i < 8; i++) game_hooks.mmc5_line_step();
  ASSERT_TRUE(Irq());
  std::vector<uint8_t> state = Save();
  cpu.irq_lines = 0;
  Run({{0x5100, 3}, {0x5115, 0x80}, {0x5101, 3}, {0x5120, 0}, {0x5105, 0}, {0x5106, 0}, {0x5104, 2},
       {0x5C00, 0}, {0x5200, 0}, {0x5203, 0}, {0x5204, 0}, {0x5113, 0}});
  ASSERT_TRUE(Restore(state));
  EXPECT_TRUE(Irq()) << "the pending interrupt stays";
  EXPECT_EQ(Read(0x8100), 6);
  EXPECT_EQ(Read(0xC100), 0x83);
  EXPECT_EQ(Read(0xE100), 17);
  EXPECT_EQ(Read(0x6100), 0x82);
  EXPECT_EQ(Bank(mmc5_ppu.sprite_chr_pages, 4), 12);
  EXPECT_EQ(Bank(mmc5_ppu.bg_chr_pages, 4), 16);
  EXPECT_EQ(Bank(chr_pages, 0), 16);
  EXPECT_EQ(mmc5_ppu.last_chr_set, 1);
  EXPECT_EQ(Nt(0), 0);
  EXPECT_EQ(Nt(1), 1);
  EXPECT_EQ(nt_pages[2][0], 0x5E);
  EXPECT_EQ(nt_pages[3][0], 0x21);
  EXPECT_EQ(nt_pages[3][1000], 0x55);
  EXPECT_EQ(Read(0x5C00), 0x5E);
  Write(0x5C01, 0x12);
  EXPECT_EQ(Read(0x5C01), 0x12) << "ExRAM mode 1 came back";
  ppu.scanline = 0;
  Write(0x5C00 + 960, 0);
  uint8_t low, high, palette;
  EXPECT_TRUE(game_hooks.mmc5_tile_fetch(2, 0x2000, &low, &high, &palette)) << "split came back";
  Write(0x5C00 + 6, 0x80);
  EXPECT_TRUE(game_hooks.mmc5_tile_fetch(6, 0x0006, &low, &high, &palette))
      << "extended attributes beside the split";
  EXPECT_EQ(palette, 2);
}

}  // namespace

namespace {

// The sound registers through the board's bus handlers, and their saved fields.
TEST_F(Mmc5Test, SoundRegistersThroughTheBoard) {
  LoadBoard(kInes64);
  Write(0x5015, 0x03);
  Write(0x5000, 0xBF);
  Write(0x5002, 0x34);
  Write(0x5003, 0x0A);
  Write(0x5004, 0x9F);
  Write(0x5007, 0x08);
  EXPECT_EQ(Read(0x5015), 0x03);
  std::vector<uint8_t> state = Save();
  Write(0x5015, 0x00);
  Write(0x5000, 0x00);
  EXPECT_EQ(Read(0x5015), 0x00);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(Read(0x5015), 0x03) << "running channels come back";
  EXPECT_EQ(mmc5_sound.control[0], 0xBF);
  EXPECT_EQ(mmc5_sound.period[0], 0x234);
}

}  // namespace

namespace {

// $5130 gives the CHR registers written after it bits 8-9: a 1 MiB CHR image
// reaches its upper banks, and registers written before keep theirs.
TEST_F(Mmc5Test, UpperChrBitsReachLargeImages) {
  Load(Ines(5, 512, 1024));
  Write(0x5120, 5);
  Write(0x5130, 2);
  Write(0x5121, 6);
  Write(0x5128, 7);
  Write(0x5130, 3);
  Write(0x5127, 0xFF);
  EXPECT_EQ(Bank(mmc5_ppu.sprite_chr_pages, 0), 5);
  EXPECT_EQ(Bank(mmc5_ppu.sprite_chr_pages, 1), 0x206);
  EXPECT_EQ(Bank(mmc5_ppu.sprite_chr_pages, 7), 0x3FF);
  EXPECT_EQ(Bank(mmc5_ppu.bg_chr_pages, 0), 0x207);
  EXPECT_EQ(Bank(mmc5_ppu.bg_chr_pages, 4), 0x207);
  std::vector<uint8_t> state = Save();
  Write(0x5130, 0);
  Write(0x5121, 6);
  ASSERT_TRUE(Restore(state));
  EXPECT_EQ(Bank(mmc5_ppu.sprite_chr_pages, 1), 0x206);
  Write(0x5101, 1);   // 4 KiB: A7 = $3FF masked to 4 KiB bank 255 (1 KiB banks 1020-1023)
  EXPECT_EQ(Bank(mmc5_ppu.sprite_chr_pages, 4), 1020);
}

}  // namespace

namespace {

// Whole frames through the renderer: the colours on screen come from the
// ExRAM attributes (mode 1) and from the split's rows and page (mode 0).
class Mmc5Screen : public Mmc5Test {
 public:
  void SetUp() override {
    Mmc5Test::SetUp();
    LoadBoard(kInes64);
    // 4 KiB bank 5, tile 0: colour 1 on every row; bank 6, tile 0: colour 2.
    for (int row = 0; row < 8; row++) {
      VROM[5 * 4096 + row] = 0xFF;
      VROM[5 * 4096 + row + 8] = 0x00;
      VROM[6 * 4096 + row] = 0x00;
      VROM[6 * 4096 + row + 8] = 0xFF;
    }
    Write(0x5105, 0x00);   // every slot console page A (all tile 0)
    memset(nt_ram, 0, sizeof nt_ram);
    SetColour(0x05, 0x16);   // palette 1, colour 1
    SetColour(0x0D, 0x21);   // palette 3, colour 1
    SetColour(0x0E, 0x2A);   // palette 3, colour 2
  }
  static void SetColour(uint8_t index, uint8_t colour) {
    Write(0x2006, 0x3F);
    Write(0x2006, index);
    Write(0x2007, colour);
  }
  static void Frames(int n) {
    Write(0x2001, 0x0A);
    Write(0x2006, 0x20);   // scroll 0
    Write(0x2006, 0x00);
    for (int i = 0; i < n; i++) EmuFrame(nullptr, nullptr, nullptr);
  }
  static int Pixel(int x, int y) { return XBuf[y * 256 + x] & 0x3F; }
};

TEST_F(Mmc5Screen, ExtendedAttributesColourEachTile) {
  Write(0x5104, 1);
  for (uint32_t a = 0x5C00; a < 0x5C00 + 960; a++) Write(a, 0xC5);   // palette 3, bank 5
  Write(0x5C00 + 2 * 32 + 3, 0x45);                                  // row 2, column 3: palette 1
  Frames(3);
  EXPECT_EQ(Pixel(4, 4), 0x21);
  EXPECT_EQ(Pixel(3 * 8 + 4, 2 * 8 + 4), 0x16);
  EXPECT_EQ(Pixel(4 * 8 + 4, 2 * 8 + 4), 0x21);
}

TEST_F(Mmc5Screen, SplitDrawsItsColumnsFromExram) {
  Write(0x5104, 0);
  for (uint32_t a = 0x5C00; a < 0x5C00 + 960; a++) Write(a, 0x00);   // split tiles 0
  for (uint32_t a = 0x5C00 + 960; a < 0x5C00 + 1024; a++) Write(a, 0xFF);   // split palette 3
  Write(0x5202, 6);        // split pattern page: bank 6 (colour 2)
  Write(0x5200, 0x88);     // split on the left of column 8
  Write(0x5127, 0);        // ordinary tiles: CHR 8 KiB bank 0 (tagged 0 bytes: colour 0)
  Write(0x5101, 0);
  Frames(3);
  EXPECT_EQ(Pixel(8 * 3 + 4, 100), 0x2A) << "inside the split";
  EXPECT_NE(Pixel(8 * 12 + 4, 100), 0x2A) << "outside the split";
  Write(0x5200, 0xC8);     // now the right side from column 8
  Frames(2);
  EXPECT_NE(Pixel(8 * 3 + 4, 100), 0x2A);
  EXPECT_EQ(Pixel(8 * 12 + 4, 100), 0x2A);
}

}  // namespace
