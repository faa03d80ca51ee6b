// The built-in demo cartridge answers the pad: the ship moves with the
// cross, A changes its colours, B the scroll speed shown on screen.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "core/bus.h"
#include "core/emu.h"
#include "core/input/input.h"
#include "core/ppu/ppu.h"
#include "tests/support/fixture.h"

namespace {

class DemoTest : public testing::Test {
 protected:
  void SetUp() override { Start(0); }
  void Start(int sound_rate) {
    TestHostInstall();
    ASSERT_TRUE(EmuInitialize());
    emu_settings.sound_rate = sound_rate;
    ASSERT_NE(EmuLoadDemoGame(), nullptr);
    InputUseGamepads(false);
    Frames(60, 0);   // past the set-up
  }
  void TearDown() override {
    EmuCloseGame();
    EmuShutdown();
  }
  // Runs n frames with the pad held; returns the largest sample swing of
  // the last one.
  static int Frames(int n, uint8_t pad) {
    int swing = 0;
    for (int i = 0; i < n; i++) {
      InputSetPad(0, pad);
      uint8_t* frame;
      int32_t* samples;
      int32_t count;
      EmuFrame(&frame, &samples, &count);
      int lo = 0, hi = 0;
      for (int32_t k = 0; k < count; k++) {
        lo = std::min(lo, static_cast<int>(static_cast<int16_t>(samples[k])));
        hi = std::max(hi, static_cast<int>(static_cast<int16_t>(samples[k])));
      }
      swing = hi - lo;
    }
    return swing;
  }
  // Sprite 1 is the ship's top left corner.
  static int ShipX() { return ppu.oam[7]; }
  static int ShipY() { return ppu.oam[4]; }
  static std::string Row(int y) {
    std::string row;
    for (int x = 0; x < 32; x++) row.push_back(static_cast<char>(nt_pages[0][y * 32 + x]));
    return row;
  }
};

TEST_F(DemoTest, CrossMovesTheShip) {
  const int x = ShipX(), y = ShipY();
  Frames(10, PadRight);
  EXPECT_GT(ShipX(), x + 10);
  Frames(10, PadDown);
  EXPECT_GT(ShipY(), y + 10);
  Frames(300, PadLeft | PadUp);   // held against the corner: stays on screen
  EXPECT_EQ(ShipX(), 0);
  EXPECT_GE(ShipY(), 90);
}

TEST_F(DemoTest, ButtonsChangeColourAndSpeed) {
  EXPECT_NE(Row(9).find("SPEED 1"), std::string::npos) << Row(9);
  const uint8_t hull = ppu.palette_ram[0x12];
  Frames(2, PadA);
  Frames(2, 0);
  EXPECT_NE(ppu.palette_ram[0x12], hull);
  Frames(2, PadB);
  Frames(2, 0);
  EXPECT_NE(Row(9).find("SPEED 2"), std::string::npos) << Row(9);
  // Holding B counts once.
  Frames(20, PadB);
  Frames(2, 0);
  EXPECT_NE(Row(9).find("SPEED 3"), std::string::npos) << Row(9);
}

TEST_F(DemoTest, PlaysMusicThatSelectStops) {
  EmuCloseGame();
  EmuShutdown();
  Start(44100);
  EXPECT_GT(Frames(30, 0), 1000);
  Frames(2, PadSelect);
  Frames(10, 0);
  EXPECT_LT(Frames(1, 0), 200);
  Frames(2, PadSelect);
  EXPECT_GT(Frames(30, 0), 1000);
}

}  // namespace
