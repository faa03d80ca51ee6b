// The peripheral devices: the Zapper's light sensing on a cartridge that
// draws a white box (under both renderers), its trigger hold and VS form,
// the paddles' ends, the Power Pad's read-out, and the serial sequences of
// the expansion-port devices.
#include <cstring>
#include <functional>
#include "core/bus.h"
#include "core/input/devices.h"
#include "core/ppu/palette.h"
#include "core/ppu/ppu.h"
#include "tests/state/machine.h"

namespace {

// Checks the emulated input devices by feeding them host data and comparing what a running program
// would read back. The usual path is InputSetPort or InputSetExpansion with a pointer to host
// data, InputUpdateFrame to let the device take that data over, writes to $4016, then reads of
// $4016 or $4017 through the bus handlers. Light sensing, the paddle position and the VS driver
// are also called directly, without the bus. The expansion cases run from one table and share the
// host_ buffers, so a case fills its buffer just before its device is installed.
uint8_t Read(uint32_t address) { return BusGetReader(address)(address); }
void Write(uint32_t address, uint8_t v) { BusGetWriter(address)(address, v); }
void Strobe() {
  Write(0x4016, 1);
  Write(0x4016, 0);
}

class Devices : public machine::Console {
 protected:
  // The white-box test ends with the renderer switch at 1. It is a global, so it goes back to 0
  // here, before the console itself is taken down.
  void TearDown() override {
    ppu.new_ppu = 0;
    machine::Console::TearDown();
  }
  // Replaces the game that the console fixture has running. The image is a member, so its bytes
  // outlive this call. ASSERT_NE returns from this helper alone, not from the test that calls it.
  void LoadWhiteBox() {
    EmuCloseGame();
    image_ = TestWhiteBoxImage();
    ASSERT_NE(EmuLoadGameFromMemory(image_.data(), image_.size(), "whitebox.nes"), nullptr) << TestHostErrors();
  }
  std::vector<uint8_t> image_;
};

// Lines on which the Zapper in port 1 saw light at the board's scanline
// point (after the line is drawn).
std::vector<int> light_lines;

// Runs as the board's scanline hook, which takes no arguments, hence the global list. Bit 3 reads
// 0 while light is seen, so a clear bit records the line; lines from 240 on are below the picture
// and are skipped.
void SenseAtScanline() {
  if (ppu.scanline < 240 && !(Read(0x4016) & 0x08)) light_lines.push_back(ppu.scanline);
}

// Both ends are included: Lines(106, 114) gives nine numbers, the aim at 110 and four lines to
// either side.
std::vector<int> Lines(int first, int last) {
  std::vector<int> v;
  for (int l = first; l <= last; l++) v.push_back(l);
  return v;
}

TEST_F(Devices, ZapperSeesTheWhiteBoxNearItsAimOnly) {
  struct Case {
    int x, y;
    uint32_t buttons;
    std::vector<int> lines;
  } cases[] = {
      {120, 110, 0, Lines(106, 114)},   // the 9 lines around the aim
      {120, 98, 0, Lines(96, 102)},     // the box starts at line 96
      {158, 120, 0, Lines(116, 124)},   // the box's last column within reach
      {40, 110, 0, {}},                 // aimed at the black
      {120, 160, 0, {}},
      {120, 110, 2, {}},                // right button: aimed off the screen
  };
  for (int renderer : {0, 1}) {
    for (const Case& c : cases) {
      LoadWhiteBox();
      ppu.new_ppu = renderer;
      InputMouse mouse{c.x, c.y, c.buttons};
      InputSetPort(0, InputZapper, &mouse, 0);
      // Four frames run before the list is cleared and the hook set, so the list holds what a
      // single later frame saw. The hook comes off again before the next case loads its game.
      machine::RunFrames(4);
      light_lines.clear();
      game_hooks.scanline = SenseAtScanline;
      machine::RunFrames(1);
      game_hooks.scanline = nullptr;
      EXPECT_EQ(light_lines, c.lines) << "aim " << c.x << "," << c.y << " buttons " << c.buttons
                                      << " renderer " << renderer;
    }
  }
}

TEST_F(Devices, LightSensingTakesTheSpriteOnlyWhereItIsInFront) {
  // Background and sprite pixels as the classic renderer hands them over:
  // 0x40 on a background pixel marks it transparent, on a sprite pixel
  // "behind the background"; 0x80 is no sprite.
  struct Case {
    const char* name;
    // The flag bit is added to the colour: 0x70 is white 0x30 with 0x40 set, a sprite behind the
    // background, and 0x4F is dark 0x0F with 0x40 set, a transparent background.
    uint8_t bg, spr;
    bool hit;
  } cases[] = {
      {"white background", 0x30, 0x80, true},
      {"dark background, no sprite", 0x0F, 0x80, false},
      {"white sprite in front", 0x0F, 0x30, true},
      {"white sprite behind an opaque background", 0x0F, 0x70, false},
      {"white sprite behind a transparent background", 0x4F, 0x70, true},
      {"dark sprite in front of white", 0x30, 0x0F, false},
  };
  ASSERT_NE(ColorPalette, nullptr);
  for (const Case& c : cases) {
    uint8_t bg[256], spr[256];
    // The rest of the line is dark background without sprites, so column 100 alone can give a hit.
    // The aim at 102,53 is two columns and three lines from it, inside the reach of four.
    memset(bg, 0x0F, sizeof bg);
    memset(spr, 0x80, sizeof spr);
    bg[100] = c.bg;
    spr[100] = c.spr;
    ppu.scanline = 50;
    int scan = 0;
    uint64_t hit = 0;
    InputSenseLight(&scan, &hit, 102, 53, bg, spr, 0, 256);
    EXPECT_EQ(hit != 0, c.hit) << c.name;
    EXPECT_EQ(scan, 256);
    if (c.hit) {
      // The hit is stored as a CPU time derived from the column. For column 100 that is 116 * 16 /
      // 48 = 38 in whole numbers, added to the timestamp base.
      EXPECT_EQ(hit, cpu_timestamp_base + (100 + 16) * 16 / 48) << c.name;
    }
    // Out of reach: a line more than 4 away, or a column more than 4 away.
    hit = 0;
    ppu.scanline = 58;
    InputSenseLight(&scan, &hit, 102, 53, bg, spr, 0, 256);
    EXPECT_EQ(hit, 0u) << c.name << ", five lines away";
    ppu.scanline = 50;
    InputSenseLight(&scan, &hit, 105, 53, bg, spr, 0, 256);
    EXPECT_EQ(hit, 0u) << c.name << ", five columns away";
  }
}

// Light counts as seen up to and including hit + window: with a hit at 5000 and a window of 100,
// 5100 still passes and 5101 does not. A time before the hit, such as 4000, passes too, so the
// difference must not be taken as a wrapping unsigned number. A hit of 0 stands for no hit.
TEST_F(Devices, LightIsSeenForOneHundredCyclesAfterTheHit) {
  const uint64_t hit = 5000;
  struct Case {
    uint64_t now;
    bool seen;
  } cases[] = {{5000, true}, {5100, true}, {5101, false}, {4000, true}};
  EXPECT_FALSE(InputLightSeen(0, 100)) << "no hit yet";
  cpu_timestamp_base = 1000;
  for (const Case& c : cases) {
    // The current time is the sum of base and counter, so with the base at 1000 a time of 5100
    // needs a counter of 4100.
    cpu_timestamp = static_cast<uint32_t>(c.now - cpu_timestamp_base);
    EXPECT_EQ(InputLightSeen(hit, 100), c.seen) << c.now;
    EXPECT_EQ(InputLightSeen(hit, 10), c.now <= 5010) << c.now;
  }
  cpu_timestamp = 0;
  cpu_timestamp_base = 0;
}

// A press starts a run of five frames, and holding the button does not start another. In the last
// case the press in the third frame starts the run afresh, which stretches the pull to seven
// frames.
TEST_F(Devices, ZapperTriggerReadsPulledForFiveFrames) {
  // Buttons held per frame -> bit 4 after that frame's update.
  struct Case {
    const char* name;
    std::vector<uint32_t> buttons;
    std::vector<int> pulled;
  } cases[] = {
      {"click", {1, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 0, 0}},
      {"held down", {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 0, 0}},
      {"right button", {2, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 0}},
      {"second click after release", {1, 0, 1, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    InputMouse mouse{0, 0, 0};
    InputSetPort(0, InputZapper, &mouse, 0);
    std::vector<int> pulled;
    for (uint32_t b : c.buttons) {
      // The port was given the address of mouse, so changing it in place is enough; the next
      // InputUpdateFrame picks up the new buttons.
      mouse.buttons = b;
      InputUpdateFrame();
      pulled.push_back((Read(0x4016) >> 4) & 1);
    }
    EXPECT_EQ(pulled, c.pulled) << c.name;
  }
}

TEST_F(Devices, GunSightIsDrawnAtTheAimUnlessAimedOffTheScreen) {
  struct Case {
    int x, y;
    uint32_t buttons;
    bool drawn;
  } cases[] = {{100, 50, 0, true}, {0, 0, 0, true}, {255, 239, 1, true}, {100, 50, 2, false}};
  for (const Case& c : cases) {
    InputMouse mouse{c.x, c.y, c.buttons};
    InputSetPort(0, InputZapper, &mouse, 0);
    InputUpdateFrame();
    // The buffer is one byte per pixel, filled with a single value so that whatever InputDraw
    // touches can be counted. The corner aims put part of the sight outside the picture, which is
    // why the checks three pixels up and left depend on the position.
    std::vector<uint8_t> frame(256 * 240, 0x80);
    InputDraw(frame.data());
    int changed = 0;
    for (uint8_t p : frame) changed += p != 0x80;
    EXPECT_EQ(changed > 0, c.drawn) << c.x << "," << c.y;
    if (!c.drawn) continue;
    EXPECT_EQ(frame[c.y * 256 + c.x], 0x80) << "the centre stays open";
    if (c.y >= 3) {
      EXPECT_EQ(frame[(c.y - 3) * 256 + c.x], 1) << "light cross above the aim";
    }
    if (c.x >= 3) {
      EXPECT_EQ(frame[c.y * 256 + c.x - 3], 1) << "light cross left of the aim";
    }
  }
}

TEST_F(Devices, VsZapperReportsSerially) {
  // The VS System form answers bit 0 per read after a strobe: 1 on read 4,
  // light on read 6, the trigger on read 7.
  const InputDriver* vs = nullptr;
  {
    // The type of the current game decides which driver comes back, so game_info points to a VS
    // copy during the call. The old pointer returns before the copy goes out of scope.
    GameInfo vs_game = *game_info;
    GameInfo* saved = game_info;
    vs_game.type = GameType::VsSystem;
    game_info = &vs_game;
    vs = InputCreatePortDevice(0, InputZapper);
    game_info = saved;
  }
  ASSERT_NE(vs, nullptr);
  InputMouse mouse{10, 10, 1};
  vs->Update(0, &mouse, 0);
  vs->Strobe(0);
  std::vector<int> bits;
  for (int i = 0; i < 10; i++) bits.push_back(vs->Read(0) & 1);
  // Reads are counted from 0: the fixed 1 is at index 4 and the trigger at index 7. Index 6 stays
  // 0 because no light has been sensed.
  EXPECT_EQ(bits, (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 1, 0, 0}));
  vs->Strobe(0);
  EXPECT_EQ(vs->Read(0), 0);
}

// The expected values fit 98 + x * 144 / 240 in whole numbers, with x limited to 0 to 240 and the
// result inverted: x = 120 gives 98 + 72 = 170, and x = 255 gives the same 242 as 240.
TEST_F(Devices, ArkanoidPaddleEndsAndReadOut) {
  struct Case {
    int x;
    uint8_t position;
  } cases[] = {{0, uint8_t(~98)}, {120, uint8_t(~170)}, {239, uint8_t(~241)}, {240, uint8_t(~242)},
               {255, uint8_t(~242)}, {-5, uint8_t(~98)}};
  for (const Case& c : cases) {
    EXPECT_EQ(InputPaddlePosition(c.x), c.position) << c.x;
    InputMouse mouse{c.x, 0, 1};
    InputSetPort(1, InputArkanoid, &mouse, 0);
    InputUpdateFrame();
    Strobe();
    uint8_t value = 0;
    for (int i = 0; i < 8; i++) {
      uint8_t r = Read(0x4017);
      EXPECT_TRUE(r & 0x08) << "button, read " << i;
      // The position arrives most significant bit first on bit 4, so the value is built by
      // shifting left. For x = 0 the reads give 1, 0, 0, 1, 1, 1, 0, 1, which is 0x9D or ~98.
      value = static_cast<uint8_t>(value << 1 | ((r >> 4) & 1));
    }
    EXPECT_EQ(value, c.position) << c.x;
    EXPECT_EQ(Read(0x4017) & 0x18, 0x18) << "after the eighth read";
  }
}

TEST_F(Devices, PowerPadSidesMapTheMatButtons) {
  // One mat button at a time: the read (0-11) where it shows, bit 3 for
  // register bits 0-7 on reads 0-7, bit 4 for bits 8-11 on reads 0-3.
  const int side_a[12] = {8, 9, 0, 1, 11, 7, 4, 2, 10, 6, 5, 3};
  // Side B is side A with every row of four reversed: 8, 9, 0, 1 becomes 1, 0, 9, 8.
  const int side_b[12] = {1, 0, 9, 8, 2, 4, 7, 11, 3, 5, 6, 10};
  for (int type : {InputPowerPadA, InputPowerPadB}) {
    const int* table = type == InputPowerPadA ? side_a : side_b;
    for (int button = 0; button < 12; button++) {
      uint32_t mat = 1u << button;
      InputSetPort(0, type, &mat, 0);
      InputUpdateFrame();
      Strobe();
      int found = -1;
      for (int k = 0; k < 8; k++) {
        uint8_t r = Read(0x4016);
        if (r & 0x08) found = k;
        // Bit 4 carries register bits 8 to 11 on the first four reads, so a hit on read 3 is
        // number 11. From the fifth read on the bit is a constant 1 and must not count as a
        // button.
        if (k < 4 && (r & 0x10)) found = k + 8;
        if (k >= 4) {
          EXPECT_TRUE(r & 0x10) << "bit 4 reads 1 from the fifth read on";
        }
      }
      EXPECT_EQ(found, table[button]) << (type == InputPowerPadA ? "A" : "B") << " button " << button;
      EXPECT_EQ(Read(0x4016) & 0x18, 0x18);
    }
  }
}

// ---- Expansion-port devices -------------------------------------------------

// One step of a device's sequence: write $4016, or read $4016/$4017 and
// compare the bits under mask.
struct Step {
  char op;          // 'w' write, '0' read $4016, '1' read $4017
  // The expected value is compared with the masked read as it is, so it may have no bits outside
  // the mask. For a write the mask is not used and stays 0.
  uint8_t value;    // written value, or expected bits
  uint8_t mask;
};

struct ExpansionCase {
  const char* name;
  int type;
  // A function rather than a pointer to ready data, because several cases use the same host_
  // buffer. Filled while the table is built, the buffer would hold the last case's data for all of
  // them.
  std::function<void*()> host;   // the host data for the frame
  std::vector<Step> steps;
};

uint8_t host_byte;
uint32_t host_word;
InputMouse host_mouse;
uint8_t host_keys[kSuborKeyboardKeys];
uint8_t host_barcode[kBarcodeBytes + 1];

// Makes one read step per listed bit and checks that bit position alone: a 1 with shift 2 becomes
// value 0x04 under mask 0x04.
std::vector<Step> Reads(char port, const std::vector<int>& bits, int shift) {
  std::vector<Step> steps;
  for (int b : bits) steps.push_back({port, static_cast<uint8_t>(b << shift), static_cast<uint8_t>(1 << shift)});
  return steps;
}

std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
  std::vector<Step> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(Devices, ExpansionDeviceSequences) {
  const std::vector<Step> strobe = {{'w', 1, 0}, {'w', 0, 0}};
  const ExpansionCase cases[] = {
      {"paddle: button on $4016 bit 1, position MSB first on $4017 bit 1, then 1",
       InputFcArkanoid,
       [] {
         // With x at 0 the position is ~98 = 0x9D, binary 10011101. The last two ones in the list
         // are the reads after the eighth bit.
         host_mouse = {0, 0, 1};
         return &host_mouse;
       },
       Join({strobe, {{'0', 0x02, 0x02}}, Reads('1', {1, 0, 0, 1, 1, 1, 0, 1, 1, 1}, 1)})},
      {"light gun: no light, trigger held",
       InputFcShadow,
       [] {
         host_mouse = {10, 10, 1};
         return &host_mouse;
       },
       {{'1', 0x18, 0x18}}},
      {"Family Keyboard: row 0 and row 1, both halves",
       InputFcFamilyKeyboard,
       [] {
         memset(host_keys, 0, sizeof host_keys);
         // Keys are numbered eight to a row, and a pressed key reads 0: key 0 turns 0x1E into
         // 0x1C. Writing 5 goes back to row 0, 4 selects the first half, 6 the second, and going
         // from 6 to 4 moves on a row.
         host_keys[0] = 1;       // row 0, first half, bit 1
         host_keys[7] = 1;       // row 0, second half, bit 4
         host_keys[8 + 2] = 1;   // row 1, first half, bit 3
         return host_keys;
       },
       {{'w', 5, 0}, {'w', 4, 0}, {'1', 0x1C, 0x1E}, {'w', 6, 0}, {'1', 0x0E, 0x1E},
        {'w', 4, 0}, {'1', 0x16, 0x1E}, {'w', 6, 0}, {'1', 0x1E, 0x1E}}},
      {"Family Keyboard: past the ninth row every key reads released",
       InputFcFamilyKeyboard,
       [] {
         memset(host_keys, 1, sizeof host_keys);
         return host_keys;
       },
       Join({{{'w', 5, 0}},
             [] {
               std::vector<Step> s;
               for (int r = 0; r < 9; r++) {
                 s.push_back({'w', 4, 0});
                 s.push_back({'1', 0x00, 0x1E});
                 s.push_back({'w', 6, 0});
               }
               return s;
             }(),
             {{'w', 4, 0}, {'1', 0x1E, 0x1E}}})},
      {"Subor keyboard: thirteen rows",
       InputFcSuborKeyboard,
       [] {
         memset(host_keys, 0, sizeof host_keys);
         // Twelve rounds of 4 and 6 pass rows 0 to 11, so the last write of 4 lands on row 12. The
         // pressed key clears bit 2, leaving 0x1A.
         host_keys[8 * 12 + 1] = 1;   // row 12, bit 2
         return host_keys;
       },
       Join({{{'w', 5, 0}},
             [] {
               std::vector<Step> s;
               for (int r = 0; r < 12; r++) {
                 s.push_back({'w', 4, 0});
                 s.push_back({'w', 6, 0});
               }
               return s;
             }(),
             {{'w', 4, 0}, {'1', 0x1A, 0x1E}}})},
      {"HyperShot: the strobe latches the buttons into bits 1-4",
       InputFcHyperShot,
       [] {
         host_byte = 0x05;
         return &host_byte;
       },
       Join({strobe, {{'1', 0x0A, 0x1E}, {'0', 0x00, 0x1E}}})},
      {"Mahjong: group 2 (bits 0-7) MSB first",
       InputFcMahjong,
       [] {
         host_word = 0xA5;
         return &host_word;
       },
       Join({{{'w', 4, 0}}, Reads('1', {1, 0, 1, 0, 0, 1, 0, 1, 0}, 1)})},
      {"Mahjong: group 1 (bits 14-20)",
       InputFcMahjong,
       [] {
         // Sets bits 14 and 20, the two ends of the group. Eight reads are made for seven buttons:
         // the first gives 0, then bits 20 down to 14 follow.
         host_word = 0x41u << 14;
         return &host_word;
       },
       Join({{{'w', 2, 0}}, Reads('1', {0, 1, 0, 0, 0, 0, 0, 1}, 1)})},
      {"Quiz King: three bits per read, the top refilled with 111",
       InputFcQuizKing,
       [] {
         // The register shifts right by three per read: 00101011 gives 3, 11100101 gives 5,
         // 11111100 gives 4 and 11111111 gives 7.
         host_byte = 0x2B;   // 00 101 011
         return &host_byte;
       },
       Join({strobe, {{'1', 3 << 2, 0x1C}, {'1', 5 << 2, 0x1C}, {'1', 4 << 2, 0x1C}, {'1', 7 << 2, 0x1C}}})},
      {"Quiz King: refilled with 101 after a write with bit 2",
       InputFcQuizKing,
       [] {
         // With 101 coming in from the top, the register goes 00000000, 10100000, 10110100,
         // 10110110, and its low three bits read 0, 0, 4 and 6.
         host_byte = 0;
         return &host_byte;
       },
       {{'w', 5, 0}, {'w', 4, 0}, {'1', 0, 0x1C}, {'1', 0, 0x1C}, {'1', 4 << 2, 0x1C}, {'1', 6 << 2, 0x1C}}},
      {"Family Trainer A: rows by the cleared select bit, active low",
       InputFcFamilyTrainerA,
       [] {
         // One button per row of four. Writing 6, 5 or 3 leaves one select bit at 0 and picks row
         // 0, 1 or 2; button 5 is the second of row 1 and clears bit 2. Writing 7 selects no row.
         host_word = (1u << 0) | (1u << 5) | (1u << 11);
         return &host_word;
       },
       {{'w', 6, 0}, {'1', 0x1C, 0x1E}, {'w', 5, 0}, {'1', 0x1A, 0x1E}, {'w', 3, 0}, {'1', 0x0E, 0x1E},
        {'w', 7, 0}, {'1', 0x1E, 0x1E}}},
      {"Family Trainer B: each row mirrored",
       InputFcFamilyTrainerB,
       [] {
         host_word = 1u << 0;
         return &host_word;
       },
       {{'w', 6, 0}, {'1', 0x0E, 0x1E}}},
      {"Oeka Kids: waiting, then y, x and touch MSB first, inverted",
       InputFcOekaKids,
       [] {
         host_mouse = {0x81, 0x40, 1};
         return &host_mouse;
       },
       [] {
         std::vector<Step> s = {{'w', 0, 0}, {'1', 0x04, 0x0C}, {'w', 1, 0}};
         // Eighteen bits: y in the top eight, x in the next eight, touch in the lowest two. A set
         // bit is expected as 0 on bit 3, and going from 1 to 3 on $4016 brings up the next one.
         const uint32_t report = (0x40u << 10) | (0x81u << 2) | 3;
         for (int i = 17; i >= 0; i--) {
           s.push_back({'w', 3, 0});
           s.push_back({'1', static_cast<uint8_t>(((report >> i) & 1) ? 0 : 0x08), 0x0C});
           s.push_back({'w', 1, 0});
         }
         return s;
       }()},
      {"Barcode World: the code's bytes LSB first on bit 2, then nothing",
       InputFcBarcodeWorld,
       [] {
         memset(host_barcode, 0, sizeof host_barcode);
         host_barcode[0] = 1;
         host_barcode[1] = '4';   // 0x34
         return host_barcode;
       },
       [] {
         std::vector<Step> s = Reads('1', {0, 0, 1, 0, 1, 1, 0, 0}, 2);
         for (int i = 8; i < 160; i++) s.push_back({'1', 0, 0x04});
         s.push_back({'1', 0, 0x04});
         return s;
       }()},
      {"Top Rider: the byte three times, LSB first on bit 3",
       InputFcTopRider,
       [] {
         host_byte = 0x81;
         return &host_byte;
       },
       Join({{{'w', 1, 0}},
             Reads('1', {1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0}, 3)})},
  };
  for (const ExpansionCase& c : cases) {
    // The buffer is filled first, then the device installed, then the update hands the data over;
    // the steps rely on that order.
    InputSetExpansion(c.type, c.host(), 0);
    InputUpdateFrame();
    int i = 0;
    for (const Step& s : c.steps) {
      if (s.op == 'w') {
        Write(0x4016, s.value);
      } else {
        uint8_t r = Read(s.op == '0' ? 0x4016 : 0x4017);
        EXPECT_EQ(r & s.mask, s.value) << c.name << ": step " << i;
      }
      i++;
    }
  }
  InputSetExpansion(InputFcNone, nullptr, 0);
}

TEST_F(Devices, BarcodeIsTakenOnceFromTheHost) {
  memset(host_barcode, 0, sizeof host_barcode);
  host_barcode[0] = 1;
  host_barcode[1] = '9';
  InputSetExpansion(InputFcBarcodeWorld, host_barcode, 0);
  InputUpdateFrame();
  // The mark in byte 0 is cleared during the update, so the host has to set it again to hand over
  // another code.
  EXPECT_EQ(host_barcode[0], 0) << "the device clears the hand-over mark";
  InputSetExpansion(InputFcNone, nullptr, 0);
}

TEST_F(Devices, NoScanlineHookWithoutALightDevice) {
  InputUseGamepads(false);
  InputSetExpansion(InputFcHyperShot, &host_byte, 0);
  EXPECT_EQ(InputScanlineHook, nullptr);
  InputMouse mouse{};
  InputSetPort(1, InputZapper, &mouse, 0);
  EXPECT_NE(InputScanlineHook, nullptr);
  // Gives the ports back to the pads while mouse still exists, since the Zapper was handed its
  // address. With the last light device gone the hook must be null again.
  InputUseGamepads(false);
  InputSetExpansion(InputFcNone, nullptr, 0);
  EXPECT_EQ(InputScanlineHook, nullptr);
}

}  // namespace
