#pragma once
// Tagged cartridge images loaded through the real loaders, for boards that
// the framework sets up (old-style boards) and for round trips through save
// states: PRG 8 KiB bank n is filled with n (the last bank also holds an
// endless loop at $E000 and the vectors pointing at it), CHR 1 KiB bank n
// with n (its byte 1 with n >> 8), so a read names the bank behind an address.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

class CartImageTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;
  // iNES image; chr_kib 0 gives CHR RAM. flags6 adds bits of byte 6 (1
  // vertical, 2 battery, 8 four-screen); submapper >= 0 writes an NES 2.0
  // header with that submapper.
  static std::vector<uint8_t> Ines(int mapper, uint32_t prg_kib, uint32_t chr_kib, uint8_t flags6 = 1,
                                   int submapper = -1);
  static std::vector<uint8_t> Unif(const std::string& board, uint32_t prg_kib, uint32_t chr_kib);
  // Loads the image (failing the test when it is refused).
  void Load(const std::vector<uint8_t>& image, const char* name = "board.nes");
  static void Write(uint32_t address, uint8_t value);
  static uint8_t Read(uint32_t address);
  // 8 KiB PRG bank behind a CPU address (-1 open bus: the read gave back the
  // data bus), 1 KiB CHR bank behind a PPU address.
  static int Prg(uint32_t address);
  static int Chr(uint32_t address);
  // Console name-table page behind a slot: 0 A, 1 B, -1 other memory.
  static int Nt(int slot);
  static bool Irq();
  // Save state into memory and back (false on failure).
  static std::vector<uint8_t> Save();
  static bool Restore(const std::vector<uint8_t>& state);
  // For a CPU-cycle counter `left` cycles before its interrupt: takes a
  // state, checks the interrupt comes after exactly `left` more cycles, loads
  // the state and checks the same again (the counter's hook installed).
  static void ExpectCycleIrqAcrossState(int left);
  std::vector<uint8_t> image;
  std::string dir;
};
