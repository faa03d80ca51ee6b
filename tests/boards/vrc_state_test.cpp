// Save states of the VRC boards: banks, name tables and the VRC7's sound
// registers come back; damaged states load without reaching outside memory.
// Boards: Vrc4Ines21Init Vrc2Ines22Init Vrc4Ines23Init Vrc4Ines25Init
// Vrc6Ines24Init Vrc6Ines26Init Vrc3Ines73Init Vrc1Ines75Init Vrc7Ines85Init
// Vrc1Ines151Init (loaded by their iNES numbers).
#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>
#include "core/boards/board.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/sound/vrc7_sound.h"
#include "core/state/state.h"
#include "tests/boards/vrc_fixture.h"

namespace {

struct StateCase {
  int mapper;
  std::vector<std::pair<uint32_t, uint8_t>> writes;   // the state to save
  std::vector<std::pair<uint32_t, uint8_t>> changes;  // made after saving
  const char* expect;                                 // banks after the load
};

const StateCase kCases[] = {
    {21, {{0x8000, 5}, {0x9002, 2}, {0xB000, 9}, {0xD006, 2}, {0x9000, 1}}, {{0x9002, 0}, {0x8000, 1}, {0x9000, 0}}, "8000=30 C000=5 0000=9 1400=32 H"},
    {22, {{0x8000, 5}, {0xB000, 8}, {0x9000, 2}}, {{0x8000, 1}, {0xB000, 0}, {0x9000, 0}}, "8000=5 0000=4 A"},
    {23, {{0xA000, 7}, {0xC001, 3}, {0x9000, 3}}, {{0xA000, 1}, {0x9000, 1}}, "A000=7 0800=48 B"},
    {25, {{0x8000, 6}, {0x9001, 2}, {0x9000, 1}}, {{0x9001, 0}, {0x9000, 2}}, "8000=30 C000=6 H"},
    {24, {{0x8000, 2}, {0xC000, 11}, {0xE002, 40}, {0xB003, 0x0C}}, {{0x8000, 0}, {0xB003, 0x04}}, "8000=4 C000=11 1800=40 B"},
    {26, {{0x8000, 2}, {0xD001, 33}, {0xB003, 0x04}}, {{0xD001, 0}, {0xB003, 0x00}}, "8000=4 0800=33 H"},
    {73, {{0xF000, 3}}, {{0xF000, 0}}, "8000=6 A000=7"},
    {75, {{0x8000, 2}, {0xE000, 3}, {0x9000, 0x03}}, {{0xE000, 0}, {0x9000, 0}}, "8000=2 0000=76 H"},
    {151, {{0xC000, 9}, {0xF000, 5}}, {{0xC000, 0}, {0xF000, 0}}, "C000=9 1000=20"},
    {85, {{0x8000, 4}, {0x9000, 8}, {0xA010, 21}, {0xE000, 2}}, {{0x8000, 0}, {0xA010, 0}, {0xE000, 0}}, "8000=4 C000=8 0400=21 A"},
};

class VrcState : public VrcTest {
 protected:
  void Check(const char* expect, int mapper) {
    std::istringstream tokens(expect);
    std::string t;
    while (tokens >> t) {
      if (t.size() == 1) {
        EXPECT_EQ(Mirroring(), t[0]) << "board " << mapper;
        continue;
      }
      uint32_t address = static_cast<uint32_t>(std::stoul(t.substr(0, 4), nullptr, 16));
      int bank = std::stoi(t.substr(5));
      if (address >= 0x8000) EXPECT_EQ(Prg(address), bank) << "board " << mapper << " $" << t.substr(0, 4);
      else EXPECT_EQ(Chr(address), bank) << "board " << mapper << " PPU $" << t.substr(0, 4);
    }
  }
};

TEST_F(VrcState, BanksAndNameTablesComeBack) {
  for (const StateCase& c : kCases) {
    Load(c.mapper, 256, c.mapper == 73 ? 0 : 128);
    for (auto [a, v] : c.writes) Write(a, v);
    Write(0x6010, 0x77);
    std::vector<uint8_t> state;
    ASSERT_TRUE(StateSaveToMemory(&state, 0)) << c.mapper;
    for (auto [a, v] : c.changes) Write(a, v);
    Write(0x6010, 0);
    ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0)) << c.mapper;
    Check(c.expect, c.mapper);
    EXPECT_EQ(bus_readers[0x6010](0x6010), 0x77) << c.mapper;
  }
}

TEST_F(VrcState, Vrc7SoundRegistersComeBack) {
  Load(85);
  auto opll = [](uint8_t reg, uint8_t value) {
    Write(0x9010, reg);
    Write(0x9030, value);
  };
  opll(0x30, 0x31);   // channel 0: instrument 3, volume 1
  opll(0x10, 0x22);
  opll(0x20, 0x19);   // key on, block 4
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, 0));
  opll(0x20, 0x00);
  opll(0x30, 0xF0);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  EXPECT_EQ(vrc7_opll.ch[0].instrument, 3);
  EXPECT_EQ(vrc7_opll.ch[0].volume, 1);
  EXPECT_EQ(vrc7_opll.ch[0].fnum, 0x122);
  EXPECT_TRUE(vrc7_opll.ch[0].key);
  EXPECT_NE(vrc7_opll.ch[0].op[1].state, OpllEnvRelease);
}

// The chip goes on after a state load exactly as it would have: the
// samples it computes from the loaded state equal those of a copy taken
// when the state was saved.
TEST_F(VrcState, Vrc7SoundGoesOnAsBeforeAfterALoad) {
  emu_settings.sound_rate = 44100;
  emu_settings.sound_quality = 1;
  Load(85);
  auto opll = [](uint8_t reg, uint8_t value) {
    Write(0x9010, reg);
    Write(0x9030, value);
  };
  for (uint8_t ch = 0; ch < 6; ch++) {
    opll(static_cast<uint8_t>(0x30 + ch), static_cast<uint8_t>((ch + 1) << 4 | ch));
    opll(static_cast<uint8_t>(0x10 + ch), static_cast<uint8_t>(0x40 + 17 * ch));
    opll(static_cast<uint8_t>(0x20 + ch), 0x17);
  }
  uint8_t* frame;
  int32_t* samples;
  int32_t count;
  for (int f = 0; f < 5; f++) EmuFrame(&frame, &samples, &count);
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, 0));
  static Opll copy;
  copy = vrc7_opll;
  for (int f = 0; f < 7; f++) EmuFrame(&frame, &samples, &count);
  opll(0x22, 0x00);
  opll(0x31, 0xF0);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  std::vector<int16_t> want(3000), got(3000);
  OpllCompute(&copy, want.data(), 3000);
  OpllCompute(&vrc7_opll, got.data(), 3000);
  EXPECT_EQ(want, got);
  EXPECT_GT(*std::max_element(got.begin(), got.end()), 1000);
}

// The resampler's fields are checked whatever the other fields say; with
// the sound chip's reset line held the restore used to skip them, and a huge
// tap count made sound rendering run for minutes.
TEST_F(VrcState, Vrc7ResamplerIsCheckedWithTheResetLineHeld) {
  emu_settings.sound_rate = 44100;
  emu_settings.sound_quality = 1;
  Load(85);
  for (uint8_t control : {0x00, 0x40}) {
    Write(0xE000, control);  // bit 6: the sound chip's reset line
    std::vector<uint8_t> state;
    ASSERT_TRUE(StateSaveToMemory(&state, 0));
    size_t at = 0;
    for (size_t i = 0; i + 4 <= state.size(); i++)
      if (memcmp(&state[i], "VC7S", 4) == 0) at = i + 8;
    ASSERT_GT(at, 0u);
    const int32_t taps = 0x7FFFFF00, ring_pos = 0x10000;
    memcpy(&state[at + offsetof(Opll, taps) - offsetof(Opll, frac)], &taps, 4);
    memcpy(&state[at + offsetof(Opll, ring_pos) - offsetof(Opll, frac)], &ring_pos, 4);
    ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
    EXPECT_LE(vrc7_opll.taps, static_cast<int32_t>(kOpllMaxTaps)) << int(control);
    EXPECT_GE(vrc7_opll.ring_pos, 0) << int(control);
    EXPECT_LT(vrc7_opll.ring_pos, vrc7_opll.taps) << int(control);
  }
}

// Random bytes over the board's part of a state: the load may keep or refuse
// what it reads, but every page stays inside the cartridge's memory and the
// counter stays in its range (the address sanitizer build checks the rest).
TEST_F(VrcState, DamagedStatesStayInBounds) {
  std::mt19937 rng(12);
  for (int mapper : {21, 22, 23, 24, 25, 26, 73, 75, 85, 151}) {
    Load(mapper, 32, mapper == 73 ? 0 : 16);
    Write(0xF002, 0x02);
    std::vector<uint8_t> good;
    ASSERT_TRUE(StateSaveToMemory(&good, 0));
    size_t registers = 0;
    for (size_t i = 0; i + 4 <= good.size(); i++)
      if (memcmp(&good[i], "MPBY", 4) == 0) registers = i;
    ASSERT_GT(registers, 0u) << mapper;
    int loaded = 0;
    for (int round = 0; round < 40; round++) {
      std::vector<uint8_t> bad = good;
      // The board's registers (and the VRC7 chip) follow its work RAM.
      for (int i = 0; i < 2; i++) {
        size_t at = registers + rng() % std::min<size_t>(1500, bad.size() - registers);
        bad[at] = static_cast<uint8_t>(rng());
      }
      loaded += StateLoadFromMemory(bad.data(), bad.size(), 0);
      for (int p = 16; p < 32; p++) {
        const uint8_t* page = prg_pages[p] + p * 2048;
        EXPECT_TRUE(page >= chip_slots.prg[0] && page + 2048 <= chip_slots.prg[0] + chip_slots.prg_size[0])
            << mapper;
      }
      for (int p = 0; p < 8; p++) {
        const uint8_t* page = chr_pages[p] + p * 1024;
        EXPECT_TRUE(page >= chip_slots.chr[0] && page + 1024 <= chip_slots.chr[0] + chip_slots.chr_size[0])
            << mapper;
      }
      bool scanline_counter = mapper != 22 && mapper != 73 && mapper != 75 && mapper != 151;
      if (scanline_counter) {
        EXPECT_LE(old_style.irq_counter, 0xFF) << mapper;
      }
      if (game_hooks.cpu_cycle)
        for (int i = 0; i < 2000; i++) game_hooks.cpu_cycle(7);
      if (mapper == 85) {
        int16_t sound[800];
        OpllCompute(&vrc7_opll, sound, 800);
        for (const OpllChannel& c : vrc7_opll.ch) {
          EXPECT_LE(c.op[1].env, 127);
          EXPECT_LE(c.fnum, 0x1FF);
        }
      }
    }
    EXPECT_GT(loaded, 5) << "the damage should mostly hit values, not the layout: " << mapper;
  }
}

}  // namespace
