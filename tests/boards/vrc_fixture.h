#pragma once
// Tagged iNES images for the Konami VRC board tests: PRG 8 KiB bank n is
// filled with n (its last bank also holds an endless loop at the reset
// vector), CHR 1 KiB bank n with n, so a read names the bank behind it.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

class VrcTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Loads an image of the mapper; chr_kib 0 gives CHR RAM. flags6 adds
  // header bits of byte 6 (2 battery, 8 four-screen); mirroring is vertical.
  void Load(int mapper, uint32_t prg_kib = 256, uint32_t chr_kib = 128, uint8_t flags6 = 0);
  static std::vector<uint8_t> Image(int mapper, uint32_t prg_kib, uint32_t chr_kib, uint8_t flags6);
  static void Write(uint32_t address, uint8_t value);
  // 8 KiB PRG bank behind a CPU address, 1 KiB CHR bank behind a PPU address.
  static int Prg(uint32_t address);
  static int Chr(uint32_t address);
  // The name-table arrangement: 'V', 'H', 'A' (one-screen A), 'B', or '?'.
  static char Mirroring();
  static bool Irq();
  std::vector<uint8_t> image;
  std::string dir;
};
