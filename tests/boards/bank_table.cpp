#include "tests/boards/bank_table.h"
#include <cstring>
#include "core/emu.h"
#include "core/ines.h"

// A RAM page must lie in a CHR RAM chip other than chip 0 when the board
// registered one (its own RAM), else anywhere the page table marks RAM.
static bool InsideOwnChrRam(const uint8_t* p) {
  bool any = false;
  for (int c = 1; c < kChipSlots; c++) {
    if (!chip_slots.chr[c] || !chip_slots.chr_is_ram[c]) continue;
    any = true;
    if (p >= chip_slots.chr[c] && p + 1024 <= chip_slots.chr[c] + chip_slots.chr_size[c]) return true;
  }
  return !any;
}

void BankTableSelectOldStyle(int number, CartInfo* info) {
  static uint8_t old_style_block[131072];
  if (!GameMemBlock) GameMemBlock = old_style_block;
  ines_mirroring = 0;
  memset(ines_header, 0, sizeof ines_header);   // a plain iNES header, not the last test's
  ASSERT_TRUE(BoardSelectInes(number, info, !chip_slots.chr_is_ram[0], false, false));
}

void BankTable::RunCase(const BankCase& c) {
  MakeCart(c.prg_kib, c.chr_kib);
  c.init(&info);
  Power();
  for (auto& w : c.writes) Write(w.first, w.second);
  for (int i = 0; i < 4; i++) {
    if (c.prg[i] != kAny) {
      EXPECT_EQ(Prg(0x8000 + i * 0x2000), c.prg[i]) << "PRG slot " << i;
    }
  }
  for (int i = 0; i < 8; i++) {
    if (c.chr[i] == kAny) continue;
    bool ram = (chr_page_is_ram >> i) & 1;
    if (c.chr[i] == kRam) {
      EXPECT_TRUE(ram) << "CHR slot " << i;
      EXPECT_TRUE(InsideOwnChrRam(chr_pages[i] + i * 0x400)) << "CHR slot " << i;
    } else {
      EXPECT_FALSE(ram) << "CHR slot " << i;
      EXPECT_EQ(Chr(i * 0x400), c.chr[i]) << "CHR slot " << i;
    }
  }
  for (int i = 0; i < 4; i++) {
    if (c.nt[i] != kAny) {
      EXPECT_EQ(Nt(i), c.nt[i]) << "name table " << i;
    }
  }
}

std::string BankCaseName(const ::testing::TestParamInfo<BankCase>& info) { return info.param.name; }
