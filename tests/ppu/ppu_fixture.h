#pragma once
// A small console for the PPU tests: pattern memory, name tables, palette,
// OAM and a program area set directly, without a cartridge image.
#include <cstdint>
#include <string>
#include <vector>

// Pattern memory: two 8 KiB banks. In each bank the table at 0x0000 holds the
// background tiles, the table at 0x1000 the sprite tiles (see ppu_fixture.cpp).
extern uint8_t test_chr[0x4000];
// 32 KiB of program memory at 0x8000-0xFFFF. After PpuTestReset it holds
// "JMP $8000" at 0x8000 and an RTI at 0x8010; NMI and IRQ vectors point at
// the RTI, the reset vector at 0x8000.
extern uint8_t test_prg[0x8000];

// Background colours: palette p, value v (1..3) = 0x01 + 4p + v; backdrop
// 0x0F. Sprite colours: 0x21 + 4p + v.
inline uint8_t BgColour(int p, int v) { return static_cast<uint8_t>(0x01 + 4 * p + v); }
inline uint8_t SpriteColour(int p, int v) { return static_cast<uint8_t>(0x21 + 4 * p + v); }
constexpr uint8_t kBackdrop = 0x0F;

// Tiles of bank 0, background table (0x0000):
enum : uint8_t {
  kTileBlank = 0,    // all transparent
  kTileSolid1 = 1,   // value 1 everywhere
  kTileSolid2 = 2,
  kTileSolid3 = 3,
  kTileLeftHalf = 4, // left 4 pixels value 1, right 4 transparent
  kTileRows = 5,     // row r has value r & 3
  kTileFirstPixel = 6, // only the leftmost pixel, value 1
};
// Sprite table (0x1000) of bank 0: tile 1 solid 1, 2 solid 2, 3 solid 3,
// 4 left half 3, 6 leftmost pixel 2; for 8x16 sprites tiles 8/9 of the
// 0x0000 table are solid 1 / solid 2, tiles 8/9 of the 0x1000 table solid
// 3 / solid 1. Bank 1 has every tile n of bank 0 with its two planes swapped.

// Fresh console: bus defaults, the program area, CHR bank 0 (CHR ROM),
// vertical mirroring over nt_ram, PPU and CPU powered, no warm-up frames,
// palette as above, every name table blank, all sprites off screen (Y 0xF0),
// ppu_ctrl 0x08 (sprites from the 0x1000 table), rendering off.
void PpuTestReset();

void SetTile(int nt, int column, int row, uint8_t tile);
void FillNameTable(int nt, uint8_t tile);
// Palette number for the 16x16 area containing tile (column, row).
void SetAttribute(int nt, int column, int row, int palette);
void SetSprite(int index, int y, uint8_t tile, uint8_t attributes, int x);

// Runs one PPU frame (and the CPU program).
void RunFrame();
// Pixel of the last frame as stored in XBuf.
uint8_t Pixel(int x, int y);

// Hash of the 240 visible lines of XBuf (FNV-1a, 64 bits).
uint64_t FrameHash();
// Compares the frame hash with the expected value; with the environment
// variable ZORVEN_PPU_HASHES set, prints "name 0x..." instead of failing so
// that the expected values can be refreshed after a deliberate change.
void ExpectFrameHash(const std::string& name, uint64_t expected);

// Line-level drawing with a hand-set CPU position: starts line `line` at
// master position 0 and moves the CPU to a given position (in dots from the
// line start) without running it.
void BeginLine(int line);
void AdvanceTo(int position);
void FinishLine();   // draws to the end of the line and leaves the line

// Puts a program at 0x8000 (reset entry) and an NMI handler at 0x9000.
void LoadProgram(const std::vector<uint8_t>& code, const std::vector<uint8_t>& nmi = {0x40});
