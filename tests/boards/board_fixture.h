#pragma once
// A tiny in-memory cartridge for the board tests: PRG 8 KiB bank n is filled
// with byte n and CHR 1 KiB bank n with byte n (its byte 1 holds n >> 8),
// so a read names the bank.
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "core/bus.h"

class BoardTest : public ::testing::Test {
 protected:
  // Builds the cartridge; chr_kib 0 gives 8 KiB of CHR RAM as the loader would.
  void MakeCart(uint32_t prg_kib, uint32_t chr_kib);
  void SetUp() override;
  void TearDown() override;
  // Bank numbers behind a CPU or PPU address.
  static int Prg(uint32_t address) { return CartRead(address); }
  static int Chr(uint32_t address) {
    address &= 0x1C00;
    return chr_pages[address >> 10][address] | (chr_pages[address >> 10][address + 1] << 8);
  }
  // Page (0 = A, 1 = B) behind name table `slot`.
  static int Nt(int slot) { return nt_pages[slot] == nt_ram ? 0 : nt_pages[slot] == nt_ram + 0x400 ? 1 : -1; }
  static void Write(uint32_t address, uint8_t value) { bus_writers[address](address, value); }
  static uint8_t Read(uint32_t address) { return bus_readers[address](address); }
  // Runs the board's power callback through the info record.
  void Power() { info.power(); }

  CartInfo info{};
  std::vector<uint8_t> prg, chr;
};
