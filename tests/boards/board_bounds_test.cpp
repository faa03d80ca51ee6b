// Every board of the selection tables, given images smaller than it expects
// and a sweep of register writes, keeps every PRG and CHR page inside a
// registered chip (or the blank page), so no fetch reads outside memory.
#include <cctype>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/boards/board.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/nes20.h"
#include "core/ppu/ppu.h"
#include "tests/boards/board_fixture.h"

namespace {

// Every board of the selection tables: iNES rows and UNIF rows by their
// init, old-style numbers through the framework's selection and power-on.
struct Board {
  std::string name;
  BoardInit init;   // null for an old-style number
  // Holds -1 for UNIF rows, which are picked by name and carry no number.
  int number;
};

// The prefixes keep test names unique when the same number sits in more than one table, as gtest
// rejects duplicates.
std::vector<Board> AllBoards() {
  std::vector<Board> boards;
  for (int i = 0; i < BoardInesCount(); i++)
    boards.push_back({"ines_" + std::to_string(BoardInesAt(i).number), BoardInesAt(i).init, BoardInesAt(i).number});
  for (int i = 0; i < BoardUnifCount(); i++)
    boards.push_back({std::string("unif_") + BoardUnifAt(i).name, BoardUnifAt(i).init, -1});
  for (int i = 0; i < BoardOldStyleCount(); i++)
    boards.push_back({"old_" + std::to_string(BoardOldStyleAt(i).number), nullptr, BoardOldStyleAt(i).number});
  return boards;
}

// The whole range must fit: 2048 bytes at offset 15 KiB of a 16 KiB chip fail, since they end at
// 17 KiB. A null start, as for an empty chip slot, never matches.
bool Inside(const uint8_t* p, uint32_t len, const uint8_t* start, uint32_t size) {
  return start && p >= start && p + len <= start + size;
}

bool PrgPageValid(int page) {
  const uint8_t* p = prg_pages[page];
  if (!p) return true;
  p += page * 2048;
  if (Inside(p, 2048, blank_memory, sizeof(blank_memory))) return true;
  for (int c = 0; c < kChipSlots; c++)
    if (Inside(p, 2048, chip_slots.prg[c], chip_slots.prg_size[c])) return true;
  return false;
}

bool ChrPageValid(int page) {
  const uint8_t* p = chr_pages[page] + page * 1024;
  if (Inside(p, 1024, blank_memory, sizeof(blank_memory)) || Inside(p, 1024, nt_ram, sizeof(nt_ram))) return true;
  for (int c = 0; c < kChipSlots; c++)
    if (Inside(p, 1024, chip_slots.chr[c], chip_slots.chr_size[c])) return true;
  return false;
}

struct SizeCase {
  uint32_t prg_kib, chr_kib;
  // An NES 2.0 header's sizes: CHR RAM (with chr_kib 0), PRG RAM and a submapper.
  uint32_t chr_ram_kib = 0, prg_ram_kib = 0;
  int submapper = 0;
};

class BoardBounds : public BoardTest, public ::testing::WithParamInterface<std::tuple<Board, SizeCase>> {};

TEST_P(BoardBounds, PagesStayInsideChips) {
  const Board& board = std::get<0>(GetParam());
  const SizeCase& size = std::get<1>(GetParam());
  MakeCart(size.prg_kib, size.chr_kib);
  struct ClearNes2 {
    ~ClearNes2() { ines_nes2 = Nes2Info{}; }
  } clear_nes2;
  ines_nes2 = Nes2Info{};
  if (size.chr_ram_kib || size.prg_ram_kib || size.submapper) {
    ines_nes2.present = true;
    ines_nes2.submapper = size.submapper;
    ines_nes2.chr_ram = size.chr_ram_kib * 1024;
    ines_nes2.prg_ram = size.prg_ram_kib * 1024;
    if (size.chr_ram_kib) {
      chr.assign(size.chr_ram_kib * 1024, 0xEE);
      CartSetupChr(0, chr.data(), static_cast<uint32_t>(chr.size()), true);
    }
  }
  if (board.init) {
    board.init(&info);
  } else {
    static uint8_t old_style_block[131072];
    if (!GameMemBlock) GameMemBlock = old_style_block;
    ASSERT_TRUE(BoardSelectInes(board.number, &info, size.chr_kib != 0, false, false));
  }
  Power();
  const uint8_t values[] = {0x00, 0xFF, 0x80, 0x7F, 0x55, 0xAA, 0x47, 0xC1, 0x3E, 0x01};
  for (uint8_t v : values) {
    for (uint32_t a = 0x4020; a <= 0xFFFF; a += 0x1FD) {
      cpu_timestamp += 3;
      Write(a, v);
      for (uint32_t r : {0x8000u, 0x8001u, 0xA000u, 0xA001u, 0xA131u, 0x4100u, 0x5000u, 0x5001u,
                         0x5007u, 0x5010u, 0x5800u, 0x5FF0u, 0x5FF1u, 0x5FF2u, 0x6000u}) {
        cpu_timestamp += 3;
        Write(r, static_cast<uint8_t>(v + r));
      }
      if (game_hooks.ppu_address) {
        game_hooks.ppu_address(0x0FE8);
        game_hooks.ppu_address(0x1FD8);
      }
      if (game_hooks.scanline) game_hooks.scanline();
      if (game_hooks.cpu_cycle) game_hooks.cpu_cycle(113);  // counters run too
    }
    for (int p = 0; p < 32; p++) ASSERT_TRUE(PrgPageValid(p)) << board.name << " PRG page " << p;
    for (int p = 0; p < 8; p++) ASSERT_TRUE(ChrPageValid(p)) << board.name << " CHR page " << p;
    for (uint32_t a = 0x6000; a <= 0xFFFF; a += 0x3FF) Read(a);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Small, BoardBounds,
    ::testing::Combine(::testing::ValuesIn(AllBoards()),
                       ::testing::Values(SizeCase{16, 8}, SizeCase{32, 0}, SizeCase{128, 16},
                                         SizeCase{64, 0, 32, 32, 1}, SizeCase{32, 8, 0, 64, 3})),
    [](const ::testing::TestParamInfo<std::tuple<Board, SizeCase>>& p) {
      std::string n = std::get<0>(p.param).name;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      const SizeCase& s = std::get<1>(p.param);
      std::string nes2 = s.chr_ram_kib || s.prg_ram_kib || s.submapper
                             ? "_nes2_" + std::to_string(s.chr_ram_kib) + "k_" +
                                   std::to_string(s.prg_ram_kib) + "k_" + std::to_string(s.submapper)
                             : "";
      return n + "_" + std::to_string(s.prg_kib) + "k_" + std::to_string(s.chr_kib) + "k" + nes2;
    });

}  // namespace
