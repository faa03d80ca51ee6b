// Boards with counters through the save-state format: a state taken while
// a counter runs brings back the same interrupt time after other writes,
// and damaged fields are kept inside what the board can map. Also the
// cycle-counter boards as loaded games: 153's battery-backed work RAM and
// 157's barcode-reader flag.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/ppu/ppu.h"
#include "core/state/state.h"
#include "tests/support/fixture.h"

namespace {

// 128 KiB of PRG whose every 8 KiB bank holds SEI and a JMP to itself at
// $E000 (wherever the board maps it) and the reset vector; 32 KiB of CHR.
std::vector<uint8_t> InesImage(int mapper, bool battery = false) {
  std::vector<uint8_t> image(16, 0);
  memcpy(image.data(), "NES\x1A", 4);
  image[4] = 8;
  image[5] = 4;
  image[6] = static_cast<uint8_t>(((mapper & 0x0F) << 4) | (battery ? 2 : 0));
  image[7] = static_cast<uint8_t>(mapper & 0xF0);
  std::vector<uint8_t> prg(131072, 0xEA);
  for (uint32_t bank = 0; bank < 16; bank++) {
    uint8_t* b = &prg[bank * 8192];
    const uint8_t loop[] = {0x78, 0x4C, 0x01, 0xE0};
    memcpy(b, loop, sizeof loop);
    b[0x1FFC] = 0x00;
    b[0x1FFD] = 0xE0;
  }
  image.insert(image.end(), prg.begin(), prg.end());
  for (int i = 0; i < 32768; i++) image.push_back(static_cast<uint8_t>(i / 1024));
  return image;
}

enum class Tick { Cycles, Lines, LineEnds, Addresses };

struct CounterCase {
  const char* name;
  int mapper;
  std::vector<std::pair<uint16_t, uint8_t>> start;   // start counting
  Tick tick;
  std::vector<std::pair<uint16_t, uint8_t>> disturb;   // made after the save
};

void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.name; }

const CounterCase kCounters[] = {
    {"m16", 16, {{0x600B, 0x00}, {0x600C, 0x10}, {0x600A, 1}}, Tick::Cycles, {{0x600B, 5}, {0x600A, 1}}},
    {"m153", 153, {{0x800B, 0x00}, {0x800C, 0x10}, {0x800A, 1}}, Tick::Cycles, {{0x800A, 0}}},
    {"m157", 157, {{0x800B, 0x00}, {0x800C, 0x10}, {0x800A, 1}}, Tick::Cycles, {{0x800C, 0}, {0x800A, 1}}},
    {"m18", 18, {{0xE003, 1}, {0xF000, 0}, {0xF001, 1}}, Tick::Cycles, {{0xE003, 5}, {0xF000, 0}}},
    {"m17", 17, {{0x4502, 0}, {0x4503, 0xF0}}, Tick::Cycles, {{0x4501, 0}}},
    {"m40", 40, {{0xA000, 0}}, Tick::Cycles, {{0x8000, 0}}},
    {"m65", 65, {{0x9005, 0x10}, {0x9006, 0}, {0x9004, 0}, {0x9003, 0x80}}, Tick::Cycles, {{0x9006, 7}, {0x9004, 0}}},
    {"m48", 48, {{0xC000, 0x80}, {0xC001, 0}, {0xC002, 0}}, Tick::Lines, {{0xC000, 0xF0}, {0xC001, 0}}},
    {"m64_lines", 64, {{0xC000, 50}, {0xC001, 0}, {0xE001, 0}}, Tick::Lines, {{0xC000, 3}, {0xC001, 0}}},
    {"m64_cycles", 64, {{0xC000, 200}, {0xC001, 1}, {0xE001, 0}}, Tick::Cycles, {{0xC001, 0}}},
    {"m90_cycles", 90, {{0xC006, 0}, {0xC001, 0x40}, {0xC004, 0}, {0xC005, 0xF0}, {0xC003, 0}}, Tick::Cycles,
     {{0xC005, 0xFE}, {0xC001, 0x80}}},
    {"m90_lines", 90, {{0xC006, 0}, {0xC001, 0x41}, {0xC004, 0}, {0xC005, 0xF8}, {0xC003, 0}}, Tick::LineEnds,
     {{0xC004, 0x77}, {0xC002, 0}}},
    {"m90_addresses_up", 90, {{0xC006, 0}, {0xC001, 0x42}, {0xC004, 0x35}, {0xC005, 0xFE}, {0xC003, 0}},
     Tick::Addresses, {{0xC004, 0}, {0xC005, 0x80}}},
    {"m160_addresses_down", 160, {{0xC006, 0}, {0xC001, 0x86}, {0xC004, 3}, {0xC005, 0x10}, {0xC003, 0}},
     Tick::Addresses, {{0xC004, 7}, {0xC001, 0x46}}},
    {"m209_lines", 209, {{0xC006, 0}, {0xC001, 0x45}, {0xC004, 0}, {0xC005, 0xF0}, {0xC003, 0}}, Tick::LineEnds,
     {{0xC006, 0x33}, {0xC005, 0}}},
    {"m222", 222, {{0xF000, 0xF0}}, Tick::Lines, {{0xF000, 0x20}}},
};

class CounterState : public ::testing::TestWithParam<CounterCase> {
 protected:
  void SetUp() override {
    TestHostInstall();
    char dir[] = "/tmp/zorven-counter-state-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    EmuSetBaseDirectory(dir);
    ASSERT_TRUE(EmuInitialize());
  }
  void TearDown() override { EmuCloseGame(); }
  static void Write(uint32_t a, uint8_t v) { bus_writers[a](a, v); }
  static bool Irq() { return (cpu.irq_lines & IrqExternal) != 0; }
  static void Step(Tick t) {
    switch (t) {
      case Tick::Cycles: game_hooks.cpu_cycle(3); break;
      case Tick::Lines:
        ppu.scanline = 20;
        game_hooks.scanline();
        break;
      case Tick::LineEnds: game_hooks.scanline_end(); break;
      case Tick::Addresses:
        address ^= 0x1010;
        game_hooks.ppu_address(address);
        break;
    }
  }
  // Ticks until the interrupt line rises (or -1 within the limit).
  static int TicksToIrq(Tick t) {
    for (int n = 1; n <= 100000; n++) {
      Step(t);
      if (Irq()) return n;
    }
    return -1;
  }
  std::vector<uint8_t> image;
  static uint32_t address;
};

uint32_t CounterState::address = 0x0123;

TEST_P(CounterState, InterruptTimeSurvivesARoundTrip) {
  const CounterCase& c = GetParam();
  image = InesImage(c.mapper);
  ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "counter.nes"), nullptr);
  uint8_t* frame;
  int32_t* samples;
  int32_t count;
  EmuFrame(&frame, &samples, &count);
  for (auto& w : c.start) Write(w.first, w.second);
  for (int i = 0; i < 5; i++) Step(c.tick);   // part way through the count
  ASSERT_FALSE(Irq());
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, 0));
  int first = TicksToIrq(c.tick);
  ASSERT_GT(first, 0);
  CpuIrqClear(IrqExternal);
  for (auto& w : c.disturb) Write(w.first, w.second);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  EXPECT_FALSE(Irq());
  EXPECT_EQ(TicksToIrq(c.tick), first);
}

INSTANTIATE_TEST_SUITE_P(Boards, CounterState, ::testing::ValuesIn(kCounters),
                         [](const ::testing::TestParamInfo<CounterCase>& p) { return std::string(p.param.name); });

// The position of a field's data in an uncompressed state: its tag and
// byte count as the field table writes them (the nth such record).
size_t FieldData(const std::vector<uint8_t>& state, const char* tag, uint32_t size, int nth = 0) {
  for (size_t i = 0; i + 8 <= state.size(); i++) {
    if (memcmp(&state[i], tag, 4) != 0) continue;
    uint32_t n = state[i + 4] | state[i + 5] << 8 | state[i + 6] << 16 | static_cast<uint32_t>(state[i + 7]) << 24;
    if (n == size && nth-- == 0) return i + 8;
  }
  return 0;
}

class DamagedState : public CounterState {};

// 90's CHR latches index its registers: out-of-range values in a state are
// brought back into range, so the mapping reads only real registers.
TEST_F(DamagedState, Board90LatchesAreClamped) {
  image = InesImage(209);
  ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "damaged.nes"), nullptr);
  Write(0xD000, 0x08);   // 4 KiB CHR: the latches choose the registers
  Write(0x9002, 3);
  Write(0xA002, 0);
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, 0));
  size_t at = FieldData(state, "CHRL", 2);
  ASSERT_NE(at, 0u);
  state[at] = 0xFF;
  state[at + 1] = 0x80;
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  EXPECT_EQ(chr_pages[0][0], 12);   // register 2 (latch $FF & 2)
}

// A damaged mirroring code leaves the arrangement as it is instead of
// locking it as if the image were four-screen.
TEST_F(DamagedState, OldStyleMirroringCodeOutOfRangeIsIgnored) {
  image = InesImage(71);
  ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "damaged.nes"), nullptr);
  Write(0x9000, 0x10);   // one-screen B
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, 0));
  Write(0x9000, 0x00);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  EXPECT_EQ(nt_pages[0], nt_ram + 0x400);   // the saved code brings one-screen B back
  size_t at = FieldData(state, "MIRR", 1);
  ASSERT_NE(at, 0u);
  state[at] = 2;
  Write(0x9000, 0x00);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  EXPECT_EQ(nt_pages[0], nt_ram);
  Write(0x9000, 0x10);
  EXPECT_EQ(nt_pages[0], nt_ram + 0x400);   // still switchable
}

class CycleCounterCartridge : public CounterState {};

// 153 keeps its work RAM at $6000-$7FFF and, with the battery bit, across
// a close and a load; without the battery the next power-on clears it.
TEST_F(CycleCounterCartridge, Mapper153WorkRamWithBattery) {
  for (bool battery : {true, false}) {
    image = InesImage(153, battery);
    ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "m153.nes"), nullptr);
    Write(0x6000, 0x5A);
    Write(0x7FFF, 0xA5);
    EXPECT_EQ(bus_readers[0x6000](0x6000), 0x5A);
    EmuCloseGame();
    ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "m153.nes"), nullptr);
    EXPECT_EQ(bus_readers[0x6000](0x6000), battery ? 0x5A : 0x00) << battery;
    EXPECT_EQ(bus_readers[0x7FFF](0x7FFF), battery ? 0xA5 : 0x00) << battery;
    Write(0x6000, 0);
    Write(0x7FFF, 0);
    EmuCloseGame();
  }
}

TEST_F(CycleCounterCartridge, Mapper157MarksTheBarcodeReaderGame) {
  image = InesImage(157);
  GameInfo* game = EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "m157.nes");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->cart_special, 1);
  EXPECT_EQ(bus_readers[0x6000](0x6000), 0);
  EmuCloseGame();
  image = InesImage(16);
  game = EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "m16.nes");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->cart_special, 0);
}

}  // namespace
