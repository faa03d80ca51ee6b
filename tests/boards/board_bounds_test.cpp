// Every MMC1- and MMC3-family board, given images smaller than it expects
// and a sweep of register writes, keeps every PRG and CHR page inside a
// registered chip (or the blank page), so no fetch reads outside memory.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "core/boards/board.h"
#include "core/boards/families.h"
#include "core/cpu.h"
#include "core/ppu/ppu.h"
#include "tests/boards/board_fixture.h"

namespace {

struct Board {
  const char* name;
  BoardInit init;
};

const Board kBoards[] = {
    {"1", Mmc1InesInit}, {"105", Mmc1Ines105Init}, {"155", Mmc1Ines155Init}, {"SAROM", Mmc1SaromInit},
    {"SBROM", Mmc1SbromInit}, {"SCROM", Mmc1ScromInit}, {"SEROM", Mmc1SeromInit}, {"SGROM", Mmc1SgromInit},
    {"SKROM", Mmc1SkromInit}, {"SLROM", Mmc1SlromInit}, {"SL1ROM", Mmc1Sl1romInit}, {"SNROM", Mmc1SnromInit},
    {"SOROM", Mmc1SoromInit}, {"4", Mmc3InesInit}, {"HKROM", Mmc3HkromInit}, {"TSROM", Mmc3TsromInit},
    {"TKROM", Mmc3TkromInit}, {"TLROM", Mmc3TlromInit}, {"118", Mmc3Ines118Init}, {"TLSROM", Mmc3TlsromInit},
    {"250", Mmc3Ines250Init}, {"12", Mmc3Ines12Init}, {"37", Mmc3Ines37Init}, {"44", Mmc3Ines44Init},
    {"45", Mmc3Ines45Init}, {"47", Mmc3Ines47Init}, {"49", Mmc3Ines49Init}, {"52", Mmc3Ines52Init},
    {"74", Mmc3Ines74Init}, {"114", Mmc3Ines114Init}, {"115", Mmc3Ines115Init}, {"116", Mmc3Ines116Init},
    {"119", Mmc3Ines119Init}, {"165", Mmc3Ines165Init}, {"182", Mmc3Ines182Init}, {"187", Mmc3Ines187Init},
    {"189", Mmc3Ines189Init}, {"191", Mmc3Ines191Init}, {"192", Mmc3Ines192Init}, {"194", Mmc3Ines194Init},
    {"195", Mmc3Ines195Init}, {"198", Mmc3Ines198Init}, {"199", Mmc3Ines199Init}, {"205", Mmc3Ines205Init},
    {"208", Mmc3Ines208Init}, {"215", Mmc3Ines215Init}, {"217", Mmc3Ines217Init}, {"218", Mmc3Ines218Init},
    {"219", Mmc3Ines219Init}, {"221", Mmc3Ines221Init}, {"245", Mmc3Ines245Init}, {"249", Mmc3Ines249Init},
    {"254", Mmc3Ines254Init}, {"H2288", Mmc3H2288Init}, {"KOF97", Mmc3Kof97Init}, {"SHERO", Mmc3SheroInit},
    {"603-5052", Mmc36035052Init}, {"Super24in1SC03", Mmc3Super24in1Init},
};

bool Inside(const uint8_t* p, uint32_t len, const uint8_t* start, uint32_t size) {
  return start && p >= start && p + len <= start + size;
}

bool PrgPageValid(int page) {
  const uint8_t* p = prg_pages[page];
  if (!p) return true;
  p += page * 2048;
  if (Inside(p, 2048, blank_memory, sizeof(blank_memory))) return true;
  for (int c = 0; c < kChipSlots; c++)
    if (Inside(p, 2048, prg_chip[c], prg_chip_size[c])) return true;
  return false;
}

bool ChrPageValid(int page) {
  const uint8_t* p = chr_pages[page] + page * 1024;
  if (Inside(p, 1024, blank_memory, sizeof(blank_memory)) || Inside(p, 1024, nt_ram, sizeof(nt_ram))) return true;
  for (int c = 0; c < kChipSlots; c++)
    if (Inside(p, 1024, chr_chip[c], chr_chip_size[c])) return true;
  return false;
}

struct SizeCase {
  uint32_t prg_kib, chr_kib;
};

class BoardBounds : public BoardTest, public ::testing::WithParamInterface<std::tuple<Board, SizeCase>> {};

TEST_P(BoardBounds, PagesStayInsideChips) {
  const Board& board = std::get<0>(GetParam());
  const SizeCase& size = std::get<1>(GetParam());
  MakeCart(size.prg_kib, size.chr_kib);
  board.init(&info);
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
      if (PpuAddressHook) {
        PpuAddressHook(0x0FE8);
        PpuAddressHook(0x1FD8);
      }
      if (ScanlineHook) ScanlineHook();
    }
    for (int p = 0; p < 32; p++) ASSERT_TRUE(PrgPageValid(p)) << board.name << " PRG page " << p;
    for (int p = 0; p < 8; p++) ASSERT_TRUE(ChrPageValid(p)) << board.name << " CHR page " << p;
    for (uint32_t a = 0x6000; a <= 0xFFFF; a += 0x3FF) Read(a);
  }
}

INSTANTIATE_TEST_SUITE_P(Small, BoardBounds,
                         ::testing::Combine(::testing::ValuesIn(kBoards),
                                            ::testing::Values(SizeCase{16, 8}, SizeCase{32, 0}, SizeCase{128, 16})),
                         [](const ::testing::TestParamInfo<std::tuple<Board, SizeCase>>& p) {
                           std::string n = std::get<0>(p.param).name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n + "_" + std::to_string(std::get<1>(p.param).prg_kib) + "k_" +
                                  std::to_string(std::get<1>(p.param).chr_kib) + "k";
                         });

}  // namespace
