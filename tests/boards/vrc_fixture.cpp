/*
 * Builds a bank-tagged cartridge image in memory, loads it and reports which bank answers at an
 * address. SetUp has to initialize the emulator before Load runs, and TearDown closes the last
 * game. Register writes go through the bus handlers, so the board under test decodes them.
 */
#include "tests/boards/vrc_fixture.h"
#include <cstdlib>
#include <cstring>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

void VrcTest::SetUp() {
  TestHostInstall();
  TestHostClear();
  dir = TestMakeTempDir("zorven-vrc");
  ASSERT_FALSE(dir.empty());
  EmuSetBaseDirectory(dir.c_str());
  ASSERT_TRUE(EmuInitialize());
}

void VrcTest::TearDown() { EmuCloseGame(); }

std::vector<uint8_t> VrcTest::Image(int mapper, uint32_t prg_kib, uint32_t chr_kib, uint8_t flags6) {
  std::vector<uint8_t> out(16, 0);
  memcpy(out.data(), "NES\x1A", 4);
  out[4] = static_cast<uint8_t>(prg_kib / 16);
  out[5] = static_cast<uint8_t>(chr_kib / 8);
  // The mapper number is split over two header bytes: 151 ($97) puts $70 here and $90 in byte 7.
  // Bit 0 selects vertical mirroring.
  out[6] = static_cast<uint8_t>(((mapper & 0x0F) << 4) | 1 | flags6);
  out[7] = static_cast<uint8_t>(mapper & 0xF0);
  std::vector<uint8_t> prg(prg_kib * 1024);
  for (size_t i = 0; i < prg.size(); i++) prg[i] = static_cast<uint8_t>(i / 8192);
  // The last bank: JMP $E000 at $E000, vectors at $E000.
  size_t last = prg.size() - 8192;
  const uint8_t loop[] = {0x4C, 0x00, 0xE0};
  memcpy(&prg[last], loop, 3);
  for (int v = 0; v < 3; v++) {
    prg[last + 0x1FFA + 2 * v] = 0x00;
    prg[last + 0x1FFB + 2 * v] = 0xE0;
  }
  out.insert(out.end(), prg.begin(), prg.end());
  for (uint32_t i = 0; i < chr_kib * 1024; i++) out.push_back(static_cast<uint8_t>(i / 1024));
  return out;
}

void VrcTest::Load(int mapper, uint32_t prg_kib, uint32_t chr_kib, uint8_t flags6) {
  image = Image(mapper, prg_kib, chr_kib, flags6);
  ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "vrc.nes"), nullptr)
      << TestHostErrors();
  cpu.irq_lines = 0;
}

void VrcTest::Write(uint32_t address, uint8_t value) { bus_writers[address](address, value); }
// The offset skips the loop code that overwrites the first three tags of the last bank: $E000 is
// read at $E100, still 31 in a 256 KiB image.
int VrcTest::Prg(uint32_t address) { return CartRead(address + 0x100); }
// Each page pointer is biased by its own PPU address, so the full address is the index.
int VrcTest::Chr(uint32_t address) { return chr_pages[address >> 10][address]; }
bool VrcTest::Irq() { return (cpu.irq_lines & IrqExternal) != 0; }

char VrcTest::Mirroring() {
  // A page that starts at neither of the first two 1 KiB tables gives -1, which ends as '?'.
  auto page = [](int slot) { return nt_pages[slot] == nt_ram ? 0 : nt_pages[slot] == nt_ram + 0x400 ? 1 : -1; };
  int a = page(0), b = page(1), c = page(2), d = page(3);
  if (a == 0 && b == 1 && c == 0 && d == 1) return 'V';
  if (a == 0 && b == 0 && c == 1 && d == 1) return 'H';
  if (a == 0 && b == 0 && c == 0 && d == 0) return 'A';
  if (a == 1 && b == 1 && c == 1 && d == 1) return 'B';
  return '?';
}
