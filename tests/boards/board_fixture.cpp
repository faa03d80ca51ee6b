/*
 * Builds a cartridge directly in memory, bypassing the game loaders. SetUp detaches the bus
 * handlers, hooks and mapping before MakeCart fills chip slot 0, so nothing carries over from an
 * earlier test.
 */
#include "tests/boards/board_fixture.h"
#include "core/boards/board.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/nes20.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"
#include "tests/support/fixture.h"

static uint8_t ram_store[2048];

void BoardTest::SetUp() {
  ines_nes2 = Nes2Info{};  // an iNES header unless a test says otherwise
  TestHostInstall();
  TestHostClear();
  RAM = ram_store;
  BusSetReader(0, 0xFFFF, nullptr);
  BusSetWriter(0, 0xFFFF, nullptr);
  StateResetExtra();
  EmuClearGameHooks();
  CartResetMapping();
  mirror_hard = false;
  cpu.irq_lines = 0;
  cpu_timestamp = 0;
  cpu_timestamp_base = 100;
  info = CartInfo{};
  MakeCart(256, 128);
}

void BoardTest::TearDown() {
  // The board's close callback runs while its memory still exists; it is null when a test
  // installed no board.
  if (info.close) info.close();
  BoardFreeGameMemory();
  EmuClearGameHooks();
}

void BoardTest::MakeCart(uint32_t prg_kib, uint32_t chr_kib) {
  prg.assign(prg_kib * 1024, 0);
  for (size_t i = 0; i < prg.size(); i++) prg[i] = static_cast<uint8_t>(i / 8192);
  CartSetupPrg(0, prg.data(), static_cast<uint32_t>(prg.size()), false);
  if (chr_kib) {
    chr.assign(chr_kib * 1024, 0);
    // Byte 1 of each bank holds the high byte of its number.
    for (size_t i = 0; i < chr.size(); i++)
      chr[i] = static_cast<uint8_t>((i & 1023) == 1 ? (i / 1024) >> 8 : i / 1024);
    CartSetupChr(0, chr.data(), static_cast<uint32_t>(chr.size()), false);
  } else {
    // The fill reads back through Chr() as 0xEEEE, which no bank tag of the default 128 KiB CHR
    // equals.
    chr.assign(8192, 0xEE);
    CartSetupChr(0, chr.data(), 8192, true);
  }
}
