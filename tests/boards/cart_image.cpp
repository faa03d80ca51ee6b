/*
 * Builds iNES and UNIF images whose bytes name their banks, then loads them through
 * EmuLoadGameFromMemory. SetUp must initialise the emulator before Load, and Load must succeed
 * before the other helpers touch the bus and page tables it leaves behind. Save and Restore carry
 * a running board through a state held in memory.
 */
#include "tests/boards/cart_image.h"
#include <cstdlib>
#include <cstring>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/state/state.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

void CartImageTest::SetUp() {
  TestHostInstall();
  TestHostClear();
  dir = TestMakeTempDir("zorven-cart");
  ASSERT_FALSE(dir.empty());
  EmuSetBaseDirectory(dir.c_str());
  ASSERT_TRUE(EmuInitialize());
}

void CartImageTest::TearDown() { EmuCloseGame(); }

static std::vector<uint8_t> TaggedPrg(uint32_t prg_kib) {
  std::vector<uint8_t> prg(prg_kib * 1024);
  for (size_t i = 0; i < prg.size(); i++) prg[i] = static_cast<uint8_t>(i / 8192);
  // Every bank may end up at $E000: each starts with JMP $E000 and carries the vectors.
  const uint8_t loop[] = {0x4C, 0x00, 0xE0};
  for (size_t bank = 0; bank * 8192 < prg.size(); bank++) {
    memcpy(&prg[bank * 8192], loop, 3);
    // NMI, reset and IRQ vectors at $FFFA, $FFFC and $FFFE, low byte first.
    for (int v = 0; v < 3; v++) {
      prg[bank * 8192 + 0x1FFA + 2 * v] = 0x00;
      prg[bank * 8192 + 0x1FFB + 2 * v] = 0xE0;
    }
  }
  return prg;
}

static std::vector<uint8_t> TaggedChr(uint32_t chr_kib) {
  std::vector<uint8_t> chr(chr_kib * 1024);
  for (size_t i = 0; i < chr.size(); i++)
    chr[i] = static_cast<uint8_t>((i & 1023) == 1 ? (i / 1024) >> 8 : i / 1024);
  return chr;
}

std::vector<uint8_t> CartImageTest::Ines(int mapper, uint32_t prg_kib, uint32_t chr_kib, uint8_t flags6,
                                         int submapper) {
  std::vector<uint8_t> out(16, 0);
  memcpy(out.data(), "NES\x1A", 4);
  // The header counts 16 KiB PRG and 8 KiB CHR units, rounding down, so sizes should be whole
  // multiples: 48 and 16 KiB give 3 and 2.
  out[4] = static_cast<uint8_t>(prg_kib / 16);
  out[5] = static_cast<uint8_t>(chr_kib / 8);
  // The mapper number is split by nibble: 99 ($63) with flags6 1 gives $31 here and $60 in byte 7.
  // Bits above 255 are dropped.
  out[6] = static_cast<uint8_t>(((mapper & 0x0F) << 4) | flags6);
  out[7] = static_cast<uint8_t>(mapper & 0xF0);
  if (submapper >= 0) {
    out[7] |= 0x08;
    out[8] = static_cast<uint8_t>(submapper << 4);
  }
  std::vector<uint8_t> prg = TaggedPrg(prg_kib), chr = TaggedChr(chr_kib);
  out.insert(out.end(), prg.begin(), prg.end());
  out.insert(out.end(), chr.begin(), chr.end());
  return out;
}

static void Chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
  out.insert(out.end(), id, id + 4);
  uint32_t n = static_cast<uint32_t>(body.size());
  // The length is little-endian: 32 KiB is stored as 00 80 00 00.
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
}

std::vector<uint8_t> CartImageTest::Unif(const std::string& board, uint32_t prg_kib, uint32_t chr_kib) {
  std::vector<uint8_t> out(32, 0);
  memcpy(out.data(), "UNIF", 4);
  Chunk(out, "MAPR", std::vector<uint8_t>(board.begin(), board.end() + 1));
  Chunk(out, "MIRR", {5});
  Chunk(out, "PRG0", TaggedPrg(prg_kib));
  if (chr_kib) Chunk(out, "CHR0", TaggedChr(chr_kib));
  return out;
}

void CartImageTest::Load(const std::vector<uint8_t>& img, const char* name) {
  image = img;
  // A failed ASSERT leaves only this function; the calling test carries on.
  ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), name), nullptr)
      << TestHostErrors();
  cpu.irq_lines = 0;
}

void CartImageTest::Write(uint32_t address, uint8_t value) { bus_writers[address](address, value); }
uint8_t CartImageTest::Read(uint32_t address) { return bus_readers[address](address); }

int CartImageTest::Prg(uint32_t address) {
  cpu.data_bus = 0xA5;
  // The 0x100 offset steps over the JMP at the bank's start, which would hide the tag. Pages are
  // indexed by the full CPU address.
  const uint8_t* page = prg_pages[(address + 0x100) >> 11];
  if (!page) return -1;
  return page[address + 0x100];
}

int CartImageTest::Chr(uint32_t address) {
  address &= 0x1C00;
  // Bank 300 reads as 44 | (1 << 8).
  return chr_pages[address >> 10][address] | (chr_pages[address >> 10][address + 1] << 8);
}

int CartImageTest::Nt(int slot) {
  return nt_pages[slot] == nt_ram ? 0 : nt_pages[slot] == nt_ram + 0x400 ? 1 : -1;
}

bool CartImageTest::Irq() { return (cpu.irq_lines & IrqExternal) != 0; }

void CartImageTest::ExpectCycleIrqAcrossState(int left) {
  std::vector<uint8_t> state = Save();
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass ? "after loading the state" : "before");
    ASSERT_NE(game_hooks.cpu_cycle, nullptr);
    game_hooks.cpu_cycle(left - 1);
    EXPECT_FALSE(Irq());
    game_hooks.cpu_cycle(1);
    EXPECT_TRUE(Irq());
    if (pass == 0) {
      ASSERT_TRUE(Restore(state));
      // Lowers the line raised by the first pass, so the second pass's EXPECT_FALSE tests the
      // restored counter.
      cpu.irq_lines = 0;
    }
  }
}

std::vector<uint8_t> CartImageTest::Save() {
  std::vector<uint8_t> state;
  // EXPECT, since ASSERT cannot be used in a function returning a value.
  EXPECT_TRUE(StateSaveToMemory(&state, -1));
  return state;
}

bool CartImageTest::Restore(const std::vector<uint8_t>& state) {
  return StateLoadFromMemory(state.data(), state.size(), 0);
}
