// Controller ports: the serial read-out of the pads with and without the
// four-player adapters, strobe edges, open-bus bits, the lag flag, the VS
// form, and the host's pad sampling (direction filter, turbo, auto-hold);
// and the joypad test cartridges driven by scripted pad input.
#include <cstring>
#include "core/bus.h"
#include "core/ppu/ppu.h"
#include "core/sound/apu.h"
#include "tests/state/machine.h"

namespace {

using machine::RunFrames;

// Checks the controller ports from both sides: what a program reads from $4016 and $4017, and how
// the host's keys become pad bits. SetPads stores four pad bytes and runs the input update, Strobe
// restarts the serial sequence, and ReadBits then collects one bit per read for comparison with
// Bits of the expected pad. The Sampling tests call InputSampleGamepads directly, one byte per pad
// in a 32-bit word, with auto-fire, auto-hold and movie mode as shared global state. The last
// tests run joypad cartridges and look for their verdict in the name table.
uint8_t Read(uint32_t address) { return BusGetReader(address)(address); }
void Write(uint32_t address, uint8_t v) { BusGetWriter(address)(address, v); }
void Strobe() {
  Write(0x4016, 1);
  Write(0x4016, 0);
}
// Hands host_pads to the ports as a frame's input update does.
void SetPads(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4) {
  InputSetPad(0, p1);
  InputSetPad(1, p2);
  InputSetPad(2, p3);
  InputSetPad(3, p4);
  // The stored pads reach the port devices in this update, so a strobe and reads made before it
  // would still work on the old ones.
  InputUpdateFrame();
}
// Reading has a side effect: it moves the port on by one bit. A second call without a strobe goes
// on where the first stopped, and several tests count on that.
std::vector<int> ReadBits(uint32_t address, int n) {
  std::vector<int> bits;
  for (int i = 0; i < n; i++) bits.push_back(Read(address) & 1);
  return bits;
}
// Lowest bit first, the order in which a pad sends its buttons: A | Select becomes 1, 0, 1 and
// five zeros.
std::vector<int> Bits(uint8_t v) {
  std::vector<int> out;
  for (int i = 0; i < 8; i++) out.push_back((v >> i) & 1);
  return out;
}
std::vector<int> Concat(std::vector<std::vector<int>> parts) {
  std::vector<int> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class InputTest : public machine::Console {};

TEST_F(InputTest, SerialReadOutWithAndWithoutTheFourPlayerAdapter) {
  const uint8_t p1 = PadA | PadStart | PadRight, p2 = PadB | PadUp, p3 = PadSelect | PadLeft, p4 = PadDown;
  struct Case {
    bool four_score;
    uint32_t address;
    std::vector<int> expected;   // 24 reads after a strobe
  };
  // Without the adapter a pad gives 1 after its eight buttons. With it, the other pad of the port
  // and eight signature bits take those sixteen reads.
  const std::vector<int> ones(16, 1);
  std::vector<int> sig4016(8, 0), sig4017(8, 0);
  sig4016[3] = 1;   // read 20
  sig4017[2] = 1;   // read 19
  const Case cases[] = {
      {false, 0x4016, Concat({Bits(p1), ones})},
      {false, 0x4017, Concat({Bits(p2), ones})},
      {true, 0x4016, Concat({Bits(p1), Bits(p3), sig4016})},
      {true, 0x4017, Concat({Bits(p2), Bits(p4), sig4017})},
  };
  for (const Case& c : cases) {
    InputUseGamepads(c.four_score);
    SetPads(p1, p2, p3, p4);
    Strobe();
    EXPECT_EQ(ReadBits(c.address, 24), c.expected) << c.four_score << " " << std::hex << c.address;
  }
  // The counter wraps after 256 reads and the sequence starts over.
  InputUseGamepads(false);
  // The strobe puts the read position at 0, so the 256 reads that follow, whose values are
  // dropped, bring it back to exactly that place.
  Strobe();
  ReadBits(0x4016, 256);
  EXPECT_EQ(ReadBits(0x4016, 8), Bits(p1));
}

TEST_F(InputTest, OnlyAFallingStrobeEdgeRestartsTheSequence) {
  SetPads(PadA | PadSelect, 0, 0, 0);
  Strobe();
  EXPECT_EQ(ReadBits(0x4016, 2), (std::vector<int>{1, 0}));
  Write(0x4016, 1);
  Write(0x4016, 1);   // still high: no restart
  EXPECT_EQ(ReadBits(0x4016, 1), (std::vector<int>{1}));   // Select, the third bit
  Write(0x4016, 0);   // 1 -> 0: restart
  EXPECT_EQ(ReadBits(0x4016, 3), (std::vector<int>{1, 0, 1}));
}

TEST_F(InputTest, UpperBitsAreOpenBusAndReadsClearTheLagFlag) {
  SetPads(PadA, 0, 0, 0);
  Strobe();
  for (uint8_t bus : {0x00, 0x40, 0xC0, 0xFF, 0x3F}) {
    cpu.data_bus = bus;
    emu_lag.flag = true;
    uint8_t v = Read(0x4016);
    // Restarts the sequence for the next bus value. Without it the second pass would read button
    // B, which is 0, and the check of bit 0 would fail.
    Strobe();
    EXPECT_EQ(v & 0xC0, bus & 0xC0);
    EXPECT_EQ(v & 0x20, 0);
    EXPECT_EQ(v & 1, 1);
    EXPECT_FALSE(emu_lag.flag);
  }
}

TEST_F(InputTest, WritesTo4017StayWithTheSoundUnit) {
  SetPads(PadA, PadB | PadSelect, 0, 0);
  Strobe();
  EXPECT_EQ(ReadBits(0x4017, 3), (std::vector<int>{0, 1, 1}));
  // A strobe pattern written to $4017 sets the frame counter's mode and
  // leaves the pads' shift registers where they were.
  Write(0x4017, 0xC1);
  // The mode is the top two bits of the written value: 0xC1 >> 6 is 3.
  EXPECT_EQ(apu.frame_mode, 3);
  Write(0x4017, 0x00);
  EXPECT_EQ(apu.frame_mode, 0);
  // Goes on from the fourth button, and Start to Right are all released. Had the writes to $4017
  // restarted the pads, 0, 1, 1 would come first.
  EXPECT_EQ(ReadBits(0x4017, 5), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(ReadBits(0x4016, 2), (std::vector<int>{1, 0}));
}

TEST_F(InputTest, ExpansionFourPlayerAdapterPutsPads3And4OnBit1) {
  InputSetExpansion(InputFcFourPlayer, nullptr, 0);
  SetPads(PadA, PadB, PadStart | PadA, PadRight);
  Strobe();
  std::vector<int> bit0, bit1;
  for (int i = 0; i < 10; i++) {
    uint8_t v = Read(0x4016);
    bit0.push_back(v & 1);
    bit1.push_back((v >> 1) & 1);
    EXPECT_EQ(v & 0x1C, 0);
  }
  EXPECT_EQ(bit0, Concat({Bits(PadA), {1, 1}}));
  EXPECT_EQ(bit1, Concat({Bits(PadStart | PadA), {1, 1}}));   // stops at 1 after eight
  std::vector<int> p4;
  // Ten reads of $4016 came before, yet pad 4 starts with its first button: the two ports count
  // their reads separately.
  for (int i = 0; i < 8; i++) p4.push_back((Read(0x4017) >> 1) & 1);
  EXPECT_EQ(p4, Bits(PadRight));
  InputSetExpansion(InputFcNone, nullptr, 0);
}

TEST_F(InputTest, VsPadGivesEightBitsThenOnesWithoutCounting) {
  game_info->type = GameType::VsSystem;
  // The pad device is chosen from the game type during InputInit, so it has to run after the type
  // changes, and once more after the type is put back.
  InputInit();
  SetPads(PadA | PadRight, 0, 0, 0);
  Strobe();
  EXPECT_EQ(ReadBits(0x4016, 12), Concat({Bits(PadA | PadRight), {1, 1, 1, 1}}));
  // Twelve reads were made but the position stays at 8, so this form does not wrap around to the
  // buttons again as the cartridge form does.
  EXPECT_EQ(input_state.pads.read_bit[0], 8);
  game_info->type = GameType::Cartridge;
  InputInit();
}

TEST_F(InputTest, AFrameWithoutControllerReadsCountsAsLag) {
  // Once started, the demo reads its pad every frame.
  RunFrames(60);
  // Frames during the demo's start may lag, so the count is taken after them and must then hold
  // still for ten frames.
  uint32_t lagged = emu_lag.counter;
  RunFrames(10);
  EXPECT_EQ(emu_lag.counter, lagged);
  EXPECT_FALSE(emu_lag.just_lagged);
  // An image that never touches the ports lags on every frame.
  std::vector<uint8_t> image(16 + 32768 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1};
  memcpy(image.data(), header, 16);
  uint8_t* prg = image.data() + 16;
  // JMP $8000 placed at $8000, an endless loop. Offset 0x7FFC is the reset vector at $FFFC, which
  // points to it.
  prg[0] = 0x4C; prg[1] = 0x00; prg[2] = 0x80;
  prg[0x7FFC] = 0x00; prg[0x7FFD] = 0x80;
  EmuCloseGame();
  ASSERT_NE(EmuLoadGameFromMemory(image.data(), image.size(), "spin.nes"), nullptr);
  RunFrames(5);
  EXPECT_EQ(emu_lag.counter, 5u);
  EXPECT_TRUE(emu_lag.flag);
}

TEST_F(InputTest, InputSectionCarriesItsFieldsInOrder) {
  const char* tags[] = {"JYRB", "JOYS", "LSTS", "ZBG0", "ZBG1", "LAGF", "LAGC"};
  const uint32_t sizes[] = {2, 4, 1, 1, 1, 1, 4};
  for (int i = 0; i < 7; i++) {
    EXPECT_STREQ(input_state_fields[i].tag, tags[i]);
    // The size field also carries flag bits, so it is masked before the comparison.
    EXPECT_EQ(input_state_fields[i].size & STATE_SIZE_MASK, sizes[i]);
  }
  EXPECT_EQ(input_state_fields[7].ptr, nullptr);
  // The pad state and the read position survive a state round trip.
  SetPads(PadB | PadDown, 0, 0, 0);
  Strobe();
  // One read moves the position on to B. After the load the next seven bits must begin there: B,
  // then Down as the fifth. The pads and position are overwritten before the load, so the right
  // answer can come only from the saved state.
  Read(0x4016);
  std::vector<uint8_t> st;
  ASSERT_TRUE(StateSaveToMemory(&st, 0));
  SetPads(0, 0, 0, 0);
  Strobe();
  ASSERT_TRUE(StateLoadFromMemory(st.data(), st.size(), STATE_BACKUP));
  EXPECT_EQ(ReadBits(0x4016, 7), (std::vector<int>{1, 0, 0, 0, 1, 0, 0}));
}

TEST_F(InputTest, GameWishesAndTheFourScoreOptionDecideThePorts) {
  InputSetupPorts(InputNone, InputNone, InputFcNone, false);
  EXPECT_EQ(input_state.ports[0].type, InputNone);
  // The game asks for a pad in port 2 and for the adapter, and this wins over the host's
  // InputNone. Port 1 keeps the host's choice.
  game_info->input[1] = InputGamepad;
  game_info->expansion_input = InputFcFourPlayer;
  InputSetupPorts(InputNone, InputNone, InputFcNone, false);
  EXPECT_EQ(input_state.ports[0].type, InputNone);
  EXPECT_EQ(input_state.ports[1].type, InputGamepad);
  EXPECT_EQ(input_state.ports[1].data, &input_state.pads.host_pads);
  EXPECT_EQ(input_state.expansion.type, InputFcFourPlayer);
  // With the four-player option on, the pad replaces even the Zapper that the host asked for.
  InputSetupPorts(InputZapper, InputNone, InputFcNone, true);
  EXPECT_EQ(input_state.ports[0].type, InputGamepad);
  EXPECT_TRUE(input_state.pads.four_score);
  // -1 stands for no wish. The ports and the expansion device go back to their plain state as
  // well.
  game_info->input[1] = -1;
  game_info->expansion_input = -1;
  InputUseGamepads(false);
  InputSetExpansion(InputFcNone, nullptr, 0);
}

TEST(DeviceNames, CodesOutsideTheTablesAreShownAsInvalid) {
  EXPECT_STREQ(InputPortTypeName(1), "Gamepad");
  EXPECT_STREQ(InputPortTypeName(6), "<invalid ESI>");
  EXPECT_STREQ(InputExpansionTypeName(3), "4-Player Adapter");
  EXPECT_STREQ(InputExpansionTypeName(14), "<invalid ESIFC>");
  EXPECT_STREQ(InputExpansionTypeName(-1), "<invalid ESIFC>");
}

// ---- Host pad sampling ------------------------------------------------------

class Sampling : public machine::Console {
 protected:
  void SetUp() override {
    machine::Console::SetUp();
    input_state.gamepad = GamepadOptions();
    input_state.auto_hold = AutoHold();
    // One frame on and one off with no offset, so turbo changes with every tick. Options and
    // auto-hold start from their defaults, because they are globals that another test may have
    // changed.
    EmuSetAutoFirePattern(1, 1);
    EmuSetAutoFireOffset(0);
    emu_lag.just_lagged = false;   // the phase advances only after frames that read the pads
  }
  void TearDown() override {
    input_state.gamepad = GamepadOptions();
    input_state.auto_hold = AutoHold();
    machine::Console::TearDown();
  }
  // Takes one host poll in the order pressed keys, turbo bits, hold key, clear key. The result has
  // pad 1 in the lowest byte and pad 2 in the next.
  static uint32_t Sample(uint32_t pressed, uint8_t turbo = 0, bool hold = false, bool clear = false) {
    return InputSampleGamepads({pressed, turbo, hold, clear});
  }
};

TEST_F(Sampling, OppositeDirectionsAreReleasedOnlyWhenTheOptionIsOff) {
  const uint32_t lr = PadLeft | PadRight, ud_pad2 = uint32_t(PadUp | PadDown) << 8;
  EXPECT_EQ(Sample(lr | PadA | ud_pad2), lr | PadA | ud_pad2);
  input_state.gamepad.allow_udlr = false;
  // Left with Right and Up with Down are dropped as pairs, for pad 2 as well, while A passes. Left
  // with Up is no such pair and stays.
  EXPECT_EQ(Sample(lr | PadA | ud_pad2), uint32_t(PadA));
  EXPECT_EQ(Sample(PadLeft | PadUp), uint32_t(PadLeft | PadUp));
  EXPECT_EQ(input_state.pads.host_pads, uint32_t(PadLeft | PadUp));
}

TEST_F(Sampling, TurboFollowsThePhaseAndTheAlternateOptionOpposesB) {
  std::vector<int> a, b, b_alt;
  for (int f = 0; f < 6; f++) {
    EmuAutoFireTick();
    input_state.gamepad.desync_autofire = false;
    // Two samples are taken within one tick, so plain and alternate turbo see the same phase and
    // can be compared frame by frame.
    uint32_t js = Sample(0, 0x03);   // turbo A and B of pad 1
    a.push_back(js & PadA ? 1 : 0);
    b.push_back(js & PadB ? 1 : 0);
    input_state.gamepad.desync_autofire = true;
    b_alt.push_back(Sample(0, 0x02) & PadB ? 1 : 0);
  }
  for (int f = 0; f < 6; f++) {
    // The last frame has no successor, so it is compared with its own opposite, which cannot fail.
    EXPECT_NE(a[f], f + 1 < 6 ? a[f + 1] : 1 - a[f]) << "turbo A alternates";
    EXPECT_EQ(b[f], a[f]);
    EXPECT_EQ(b_alt[f], 1 - a[f]);
  }
  // Turbo of pad 2 lands in byte 1.
  if (!emu_autofire.state) EmuAutoFireTick();
  ASSERT_EQ(emu_autofire.state, 1);
  EXPECT_EQ(Sample(0, 0x04), uint32_t(PadA) << 8);
}

TEST_F(Sampling, AutoHoldTogglesOncePerPressAndAgainAfter192Polls) {
  EXPECT_EQ(Sample(PadA, 0, true), 0u);   // A becomes held: pressing it while toggling releases it
  EXPECT_EQ(input_state.auto_hold.held, uint32_t(PadA));
  EXPECT_STREQ(video_state.message_text, "Held:     A   ");
  // With the first poll this makes 191, still counted as one press. The two polls after it reach
  // the limit and toggle A off.
  for (int i = 0; i < 190; i++) Sample(PadA, 0, true);
  EXPECT_EQ(input_state.auto_hold.held, uint32_t(PadA));  // still the same press
  Sample(PadA, 0, true);
  Sample(PadA, 0, true);   // the 192nd poll lets it toggle again
  EXPECT_EQ(input_state.auto_hold.held, 0u);
  Sample(uint32_t(PadB) << 8, 0, true);
  EXPECT_STREQ(video_state.message_text, "Held:               B  ");
  Sample(0);   // key released
  // A held button comes out inverted: down while its key is untouched, up while it is pressed. The
  // key had to be let go first, or the hold key would still be toggling.
  EXPECT_EQ(Sample(PadStart), uint32_t(PadStart) | uint32_t(PadB) << 8);   // held B is pressed
  EXPECT_EQ(Sample(uint32_t(PadB) << 8), 0u);                              // touching it releases
  Sample(0, 0, false, true);
  EXPECT_STREQ(video_state.message_text, "Held:         ");
  EXPECT_EQ(input_state.auto_hold.held, 0u);
}

TEST_F(Sampling, PlaybackKeepsThePreviousPads) {
  // During playback the sampled keys are ignored and the word already in host_pads is returned.
  // The movie mode is a global that TearDown leaves alone, so the test resets it itself.
  input_state.pads.host_pads = 0x1234;
  movie_mode = MovieMode::Playing;
  EXPECT_EQ(Sample(PadA), 0x1234u);
  movie_mode = MovieMode::Inactive;
}

// ---- Joypad test cartridges with scripted input ----------------------------

std::string ScreenText() {
  // Reads the first 32 by 30 tiles of name table memory and takes tile numbers as ASCII, which
  // holds for cartridges whose font is laid out that way. Other tiles become spaces, and blank
  // rows are left out, so a line's place in the text is not its row on the screen.
  std::string text;
  for (int row = 0; row < 30; row++) {
    std::string line;
    for (int col = 0; col < 32; col++) {
      uint8_t t = nt_ram[row * 32 + col];
      line += (t >= 32 && t < 127) ? static_cast<char>(t) : ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) text += line + "\n";
  }
  return text;
}

TEST_F(InputTest, ThoroughJoypadTestPasses) {
  ASSERT_TRUE(LoadRom("input/read_joy3/thorough_test.nes")) << TestHostErrors();
  RunFrames(240);
  EXPECT_NE(ScreenText().find("Passed"), std::string::npos) << ScreenText();
}

TEST_F(InputTest, ButtonTestFollowsScriptedPresses) {
  ASSERT_TRUE(LoadRom("input/read_joy3/test_buttons.nes")) << TestHostErrors();
  RunFrames(60);
  // The cartridge names one button at a time; press it, let go, go on.
  for (uint8_t bit : {PadA, PadB, PadSelect, PadStart, PadUp, PadDown, PadLeft, PadRight}) {
    // The prompt on the screen is not read, so the list must follow the cartridge's own order.
    // Fifteen frames down and thirty up give the program time to see both the press and the
    // release before the next button.
    InputSetPad(0, bit);
    RunFrames(15);
    InputSetPad(0, 0);
    RunFrames(30);
  }
  std::string text = ScreenText();
  EXPECT_NE(text.find("Passed"), std::string::npos) << text;
}

}  // namespace
