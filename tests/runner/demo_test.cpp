// The built-in demo cartridge answers the pad: the ship moves with the
// cross, A changes its colours, B the scroll speed shown on screen.
#include <gtest/gtest.h>
#include <string>
#include "core/bus.h"
#include "core/emu.h"
#include "core/input/input.h"
#include "core/ppu/ppu.h"
#include "tests/support/fixture.h"

namespace {

class DemoTest : public testing::Test {
 protected:
  void SetUp() override {
    TestHostInstall();
    ASSERT_TRUE(EmuInitialize());
    ASSERT_NE(EmuLoadDemoGame(), nullptr);
    InputUseGamepads(false);
    Frames(60, 0);   // past the set-up
  }
  void TearDown() override {
    EmuCloseGame();
    EmuShutdown();
  }
  static void Frames(int n, uint8_t pad) {
    for (int i = 0; i < n; i++) {
      InputSetPad(0, pad);
      uint8_t* frame;
      int32_t* samples;
      int32_t count;
      EmuFrame(&frame, &samples, &count);
    }
  }
  // Sprite 1 is the ship's top left corner.
  static int ShipX() { return oam[7]; }
  static int ShipY() { return oam[4]; }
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
  const uint8_t hull = palette_ram[0x12];
  Frames(2, PadA);
  Frames(2, 0);
  EXPECT_NE(palette_ram[0x12], hull);
  Frames(2, PadB);
  Frames(2, 0);
  EXPECT_NE(Row(9).find("SPEED 2"), std::string::npos) << Row(9);
  // Holding B counts once.
  Frames(20, PadB);
  Frames(2, 0);
  EXPECT_NE(Row(9).find("SPEED 3"), std::string::npos) << Row(9);
}

}  // namespace
