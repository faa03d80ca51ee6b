/*
 * Builds a small console in static arrays and draws with it by the frame or by the scanline.
 * PpuTestReset initialises the emulator on first use, then rebuilds pattern memory, program, bus
 * map and powered state, so one test's changes do not leak into the next. The scene helpers then
 * write straight into nt_ram and ppu.oam, past the register handlers. RunFrame, or BeginLine,
 * AdvanceTo and FinishLine in that order, draws into XBuf, which Pixel and FrameHash read.
 */
#include "tests/ppu/ppu_fixture.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "core/ppu/render.h"
#include "core/ppu/video.h"
#include "core/sound/apu.h"
#include "tests/support/fixture.h"

uint8_t test_chr[0x4000];
uint8_t test_prg[0x8000];

static uint8_t ReadPrg(uint32_t address) { return test_prg[address & 0x7FFF]; }

static void SetPattern(uint8_t* bank, uint32_t table, int tile, uint8_t low, uint8_t high) {
  uint8_t* p = bank + table + tile * 16;
  // A pixel's value is its low-plane bit plus twice its high-plane bit, so 0xF0 in both planes
  // gives value 3 in the left four pixels of the eight rows.
  memset(p, low, 8);
  memset(p + 8, high, 8);
}

static void BuildChr() {
  memset(test_chr, 0, sizeof test_chr);
  uint8_t* bank = test_chr;
  SetPattern(bank, 0, kTileSolid1, 0xFF, 0x00);
  SetPattern(bank, 0, kTileSolid2, 0x00, 0xFF);
  SetPattern(bank, 0, kTileSolid3, 0xFF, 0xFF);
  SetPattern(bank, 0, kTileLeftHalf, 0xF0, 0x00);
  for (int r = 0; r < 8; r++) {
    bank[kTileRows * 16 + r] = (r & 1) ? 0xFF : 0x00;
    bank[kTileRows * 16 + 8 + r] = (r & 2) ? 0xFF : 0x00;
  }
  SetPattern(bank, 0, kTileFirstPixel, 0x80, 0x00);
  SetPattern(bank, 0, 8, 0xFF, 0x00);
  SetPattern(bank, 0, 9, 0x00, 0xFF);
  // Tiles 0x20-0xFF: assorted patterns, so that hashes see every pixel.
  for (int t = 0x20; t < 0x100; t++)
    for (int r = 0; r < 8; r++) {
      bank[t * 16 + r] = static_cast<uint8_t>(t ^ (r * 0x11));
      bank[t * 16 + 8 + r] = static_cast<uint8_t>((t * 7) ^ (r << 3));
    }
  SetPattern(bank, 0x1000, 1, 0xFF, 0x00);
  SetPattern(bank, 0x1000, 2, 0x00, 0xFF);
  SetPattern(bank, 0x1000, 3, 0xFF, 0xFF);
  SetPattern(bank, 0x1000, 4, 0xF0, 0xF0);
  SetPattern(bank, 0x1000, 6, 0x00, 0x80);
  SetPattern(bank, 0x1000, 8, 0xFF, 0xFF);
  SetPattern(bank, 0x1000, 9, 0xFF, 0x00);
  // Bank 1: bank 0 with the planes of every tile swapped.
  for (int t = 0; t < 512; t++) {
    // Swapping planes exchanges values 1 and 2 but leaves 0 and 3 alone, so solid 3 tiles cannot
    // reveal a bank switch. This copies bank 0, so it must follow the patterns above.
    memcpy(test_chr + 0x2000 + t * 16, test_chr + t * 16 + 8, 8);
    memcpy(test_chr + 0x2000 + t * 16 + 8, test_chr + t * 16, 8);
  }
}

void LoadProgram(const std::vector<uint8_t>& code, const std::vector<uint8_t>& nmi) {
  memset(test_prg, 0xEA, sizeof test_prg);
  memcpy(test_prg, code.data(), code.size());
  // The handler goes in last at 0x9000, so code longer than 0x1000 bytes would have its tail
  // overwritten.
  memcpy(test_prg + 0x1000, nmi.data(), nmi.size());
  test_prg[0x7FFA] = 0x00;  // NMI 0x9000
  test_prg[0x7FFB] = 0x90;
  test_prg[0x7FFC] = 0x00;  // reset 0x8000
  test_prg[0x7FFD] = 0x80;
  test_prg[0x7FFE] = 0x00;  // IRQ 0x9000
  test_prg[0x7FFF] = 0x90;
}

static void EnsureInitialized() {
  static bool done = false;
  if (done) return;
  TestHostInstall();
  // On failure ASSERT_TRUE returns before done is set, so the next reset tries again.
  ASSERT_TRUE(EmuInitialize());
  done = true;
}

void PpuTestReset() {
  EnsureInitialized();
  pal_active = 0;
  scanlines_per_frame = 262;
  game_info = nullptr;
  BuildChr();
  LoadProgram({0x4C, 0x00, 0x80});
  // The full range goes first; the narrower ranges below then replace parts of it.
  BusSetReader(0x0000, 0xFFFF, nullptr);
  BusSetWriter(0x0000, 0xFFFF, nullptr);
  BusSetReader(0x0000, 0x07FF, BusRamRead);
  BusSetWriter(0x0000, 0x07FF, BusRamWrite);
  BusSetReader(0x0800, 0x1FFF, BusRamMirrorRead);
  BusSetWriter(0x0800, 0x1FFF, BusRamMirrorWrite);
  BusSetReader(0x8000, 0xFFFF, ReadPrg);
  memset(RAM, 0, 2048);
  CartResetMapping();
  CartSetupChr(0, test_chr, sizeof test_chr, false);
  CartMapChr8(0, 0);
  mirror_hard = false;
  CartSetMirroring(1);
  EmuClearGameHooks();
  PpuSetSpriteLimit(false);
  PpuSetRenderPlanes(true, true);
  ppu.background_fill_color = 255;
  ApuPower();
  PpuPower();
  CpuPower();
  // From here on the writes must follow PpuPower, which clears palette and OAM.
  ppu.warmup_frames = 0;
  ppu.ctrl = 0x08;  // sprites from the 0x1000 table
  // Entry 0x06 becomes 0x07, BgColour(1, 2), and entry 0x16 becomes 0x27, SpriteColour(1, 2).
  for (int i = 0; i < 32; i++)
    ppu.palette_ram[i] = static_cast<uint8_t>((i & 3) ? ((i & 0x10) ? 0x21 : 0x01) + (i & 0x0F) : kBackdrop);
  for (int i = 0; i < 64; i++) SetSprite(i, 0xF0, 0, 0, 0);
  cpu_timestamp = 0;
  cpu.cycle_budget = 0;
  palette_state.active = palette_default;
}

void SetTile(int nt, int column, int row, uint8_t tile) { nt_ram[(nt & 1) * 0x400 + row * 32 + column] = tile; }

void FillNameTable(int nt, uint8_t tile) {
  memset(nt_ram + (nt & 1) * 0x400, tile, 960);
  memset(nt_ram + (nt & 1) * 0x400 + 960, 0, 64);
}

void SetAttribute(int nt, int column, int row, int palette) {
  uint8_t& a = nt_ram[(nt & 1) * 0x400 + 0x3C0 + (row / 4) * 8 + column / 4];
  // Column 7, row 2 uses attribute byte 0x3C1 with shift 6, its top two bits.
  int shift = ((row & 2) ? 4 : 0) + ((column & 2) ? 2 : 0);
  a = static_cast<uint8_t>((a & ~(3 << shift)) | ((palette & 3) << shift));
}

void SetSprite(int index, int y, uint8_t tile, uint8_t attributes, int x) {
  ppu.oam[index * 4 + 0] = static_cast<uint8_t>(y);
  ppu.oam[index * 4 + 1] = tile;
  ppu.oam[index * 4 + 2] = attributes;
  ppu.oam[index * 4 + 3] = static_cast<uint8_t>(x);
}

void RunFrame() { PpuFrame(); }

uint8_t Pixel(int x, int y) { return XBuf[y * 256 + x]; }

uint64_t FrameHash() {
  uint64_t h = 0xcbf29ce484222325ull;
  for (int i = 0; i < 256 * 240; i++) {
    h ^= XBuf[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

void ExpectFrameHash(const std::string& name, uint64_t expected) {
  uint64_t actual = FrameHash();
  if (getenv("ZORVEN_PPU_HASHES")) {
    printf("%s 0x%016llxull\n", name.c_str(), static_cast<unsigned long long>(actual));
    return;
  }
  EXPECT_EQ(actual, expected) << "frame hash of " << name << " changed: 0x" << std::hex << actual;
}

void BeginLine(int line) {
  ppu.scanline = line;
  cpu_timestamp = 0;
  cpu.cycle_budget = 0;
  PpuLineStart(XBuf + 256 * line);
}

void AdvanceTo(int position) {
  cpu_timestamp = 1000;
  // The clock stays at 1000 cycles, or 48000 master units, and the line start moves instead:
  // position 100 puts it at 46400, which is 1600 units or 100 dots earlier.
  ppu_line.line_start_position = 48000 - 16 * static_cast<int64_t>(position);
}

void FinishLine() {
  // 272 dots are 34 tiles of 8: the 32 of a screen width and two more for the pipeline.
  PpuDrawLine(272);
  ppu_line.line_buffer = nullptr;
}
