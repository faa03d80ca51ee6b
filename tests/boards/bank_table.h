#pragma once
// The test every board gets: a table of register writes and the banks and
// mirroring each selects, run on BoardTest's tagged image (every 8 KiB PRG
// bank and every 1 KiB CHR bank carries its own number, so a bank mix-up
// shows as a wrong number, not as a passing read of similar data).
//
//   const BankCase kBoard42[] = {
//       {"power", Board42Init, {}, PRG_BANKS(0, 1, 126, 127), CHR_DEFAULT},
//       {"outer", Board42Init, {{0x6000, 1}}, {16, 17, 30, 31}, CHR_ANY, NT_VERTICAL},
//       {"small_image", Board42Init, {{0x8000, 9}}, {1, 1, 2, 3}, CHR_ANY, NT_ANY, 32, 8},
//   };
//   BANK_TABLE_TEST(Board42Banks, kBoard42);
//
// gives the tests Boards/Board42Banks.WritesSelectBanks/<case name>.
#include <gtest/gtest.h>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#include "core/boards/board.h"
#include "tests/boards/board_fixture.h"

constexpr int kAny = -1;   // not checked
constexpr int kRam = -2;   // a CHR RAM page (inside the board's own CHR RAM when it has one)

struct BankCase {
  const char* name;   // the test's name: letters, digits and '_'
  BoardInit init;
  std::vector<std::pair<uint16_t, uint8_t>> writes;   // made in order after power-on
  int prg[4];         // 8 KiB bank seen at $8000, $A000, $C000, $E000 (or kAny)
  int chr[8];         // 1 KiB bank per CHR slot (or kAny, kRam)
  int nt[4] = {kAny, kAny, kAny, kAny};   // console RAM page (0 A, 1 B) per name table
  uint32_t prg_kib = 1024;   // image size; 1 MiB = 8 KiB banks 0-127
  uint32_t chr_kib = 512;    // 512 KiB = 1 KiB banks 0-511; 0 = 8 KiB CHR RAM as the loader gives
};

#define PRG_DEFAULT {0, 1, 62, 63}   // the MMC3's power-on banks (six bank bits)
#define CHR_DEFAULT {0, 1, 2, 3, 4, 5, 6, 7}
#define CHR_ANY {kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny}
#define NT_ANY {kAny, kAny, kAny, kAny}
#define NT_HORIZONTAL {0, 0, 1, 1}
#define NT_VERTICAL {0, 1, 0, 1}
#define NT_SCREEN_A {0, 0, 0, 0}
#define NT_SCREEN_B {1, 1, 1, 1}

// Old-style boards in a table: OldStyle<9> selects iNES 9 through the
// framework (its storage, default banks and power-on), like the loader.
void BankTableSelectOldStyle(int number, CartInfo* info);
template <int N>
void OldStyle(CartInfo* info) {
  BankTableSelectOldStyle(N, info);
}
#define PRG_OLD_DEFAULT {0, 1, 126, 127}   // the old-style power-on banks on the 1 MiB image

// Names the case in test output instead of dumping its bytes.
inline void PrintTo(const BankCase& c, std::ostream* os) { *os << c.name; }

class BankTable : public BoardTest, public ::testing::WithParamInterface<BankCase> {
 protected:
  // Builds the case's image, powers the board, makes the writes and checks
  // every bank and name table the case names.
  void RunCase(const BankCase& c);
};

std::string BankCaseName(const ::testing::TestParamInfo<BankCase>& info);

#define BANK_TABLE_TEST(Suite, cases)                          \
  class Suite : public BankTable {};                           \
  TEST_P(Suite, WritesSelectBanks) { RunCase(GetParam()); }    \
  INSTANTIATE_TEST_SUITE_P(Boards, Suite, ::testing::ValuesIn(cases), BankCaseName)
