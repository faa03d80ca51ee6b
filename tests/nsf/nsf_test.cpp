// The NSF player: the header's checks, the memory map and banks, the
// player program's init and play calls at the video system's rate, song
// selection, the expansion chip, a WAV of a tone, states during play.
#include "core/boards/nsf.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/input/input.h"
#include "core/ppu/palette.h"
#include "core/ppu/video.h"
#include "core/sound/apu.h"
#include "core/sound/fds_sound.h"
#include "core/sound/mmc5_sound.h"
#include "core/sound/namco163_sound.h"
#include "core/sound/sunsoft5b.h"
#include "core/sound/vrc6_sound.h"
#include "core/sound/vrc7_sound.h"
#include "core/state/state.h"
#include "tests/nsf/nsf_image.h"
#include "tests/support/fixture.h"

namespace {

// Loads small NSF images built in memory, runs the emulator on them and checks the player's state,
// RAM, the bus, the sound chips and the screen. A test fills in a layout, loads it through the
// fixture and runs frames; the 6502 programs in the images leave counters and register values
// behind for the test to compare. The emulator, its settings and the recorded host messages are
// global, so the fixture resets them and tests that loop over cases clean up between rounds. The
// last test drives the runner as a separate process and measures the pitch in the WAV it writes.
class NsfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestHostInstall();
    ASSERT_TRUE(EmuInitialize());
    // Sound is off unless a test turns it on; those about expansion chips set a rate before they
    // load.
    emu_settings.sound_rate = 0;
    TestHostClear();
  }
  // The settings are global and would carry over into the next test, so they are put back after
  // the game is closed.
  void TearDown() override {
    EmuCloseGame();
    emu_settings.sound_rate = 0;
    emu_settings.pal = 0;
  }
  // Builds the file and loads it under a fixed name. The bytes are held in the fixture and outlive
  // the call, until the next Load replaces them. Gives null when the file is refused.
  GameInfo* Load(const NsfLayout& spec) {
    image = NsfImage(spec);
    return EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "test.nsf");
  }
  // Reads through the handler installed for the address, so it sees what the CPU would see there,
  // with banks and overlays applied.
  static uint8_t Peek(uint32_t address) { return BusGetReader(address)(address); }
  std::vector<uint8_t> image;
};

NsfLayout Counting() {
  NsfLayout s;
  s.init = 0x8000;
  // The init routine takes 3 + 3 + 3 + 1 = 10 bytes, so play starts at $800A.
  s.play = 0x800A;
  s.songs = 12;
  s.start = 3;
  s.data = CountingProgram();
  return s;
}

// ---- Header -------------------------------------------------------------------

TEST_F(NsfTest, UnusableHeadersAreRefusedWithTheirReasonAndNothingLoads) {
  // Each row has one unusable field. $5FFF is just below $6000, which the next test shows to be
  // accepted.
  struct Case {
    uint16_t load, init, play;
    int songs;
    const char* reason;
  } cases[] = {
      {0x5FFF, 0x8000, 0x8003, 1, "Invalid load address."},
      {0x0000, 0x8000, 0x8003, 1, "Invalid load address."},
      {0x8000, 0x0000, 0x8003, 1, "Invalid init address."},
      {0x8000, 0x8000, 0x0400, 1, "Invalid play address."},
      {0x8000, 0x8000, 0x8003, 0, "no songs"},
  };
  for (const Case& c : cases) {
    NsfLayout s = Counting();
    s.load = c.load;
    s.init = c.init;
    s.play = c.play;
    s.songs = c.songs;
    TestHostClear();
    EXPECT_EQ(Load(s), nullptr) << c.reason;
    EXPECT_NE(TestHostErrors().find(c.reason), std::string::npos) << TestHostErrors();
    // A refused file must not leave a half-loaded game behind.
    EXPECT_EQ(game_info, nullptr);
  }
}

TEST_F(NsfTest, LoadAddress6000IsAcceptedAndStartingSongOutOfRangeBecomesOne) {
  // The program can move to $6000 unchanged: its branch is relative and its absolute addresses are
  // all in RAM. Play moves along to $600A.
  NsfLayout s = Counting();
  s.load = 0x6000;
  s.init = 0x6000;
  s.play = 0x600A;
  // There are 12 songs, so 40 is out of range.
  s.start = 40;
  ASSERT_NE(Load(s), nullptr) << TestHostErrors();
  EXPECT_EQ(nsf_player.current_song, 1);
}

TEST_F(NsfTest, TruncatedAndOversizedFilesAreRefused) {
  NsfLayout s = Counting();
  std::vector<uint8_t> bytes = NsfImage(s);
  // The cuts are the signature alone, a header short by one byte, and a full header without any
  // data.
  for (size_t size : {size_t(5), size_t(127), size_t(128)}) {
    TestHostClear();
    EXPECT_EQ(EmuLoadGameFromMemory(bytes.data(), static_cast<uint32_t>(size), "cut.nsf"), nullptr) << size;
    EXPECT_FALSE(TestHostErrors().empty()) << size;
  }
  // One byte more than 1 MiB, which is what 256 banks of 4 KiB, the reach of an 8-bit bank
  // register, can hold.
  s.data.resize((1u << 20) + 1);
  TestHostClear();
  EXPECT_EQ(Load(s), nullptr);
  EXPECT_NE(TestHostErrors().find("larger than an NSF can address"), std::string::npos) << TestHostErrors();
}

TEST_F(NsfTest, HeaderFieldsReachTheLogAndTheGame) {
  NsfLayout s = Counting();
  s.chips = 0x05;   // VRC6 and the disk system's chip: only the lower one counts
  s.banks[0] = 0;
  // A single bank value other than 0 is enough for the file to count as bank-switched.
  s.banks[1] = 1;
  ASSERT_NE(Load(s), nullptr);
  const std::string& log = TestHostMessages();
  EXPECT_NE(log.find(" Name:       Test Song\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Expansion hardware:  Konami VRCVI\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Bank-switched.\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" Load address:  $8000\n Init address:  $8000\n Play address:  $800a\n"), std::string::npos);
  EXPECT_NE(log.find(" NTSC\n"), std::string::npos);
  EXPECT_NE(log.find(" Starting song:  3 / 12\n"), std::string::npos);
  EXPECT_EQ(game_info->type, GameType::Nsf);
  EXPECT_EQ(game_info->input[0], InputGamepad);
  EXPECT_EQ(nsf_player.header.chip_bit, 0);
  // 8 KiB is the size without the disk system's chip; with it the size would be 40 KiB, so this
  // also shows that its bit was passed over.
  EXPECT_EQ(nsf_player.extra_ram_size, 8192u);
}

// ---- Memory map ------------------------------------------------------------------

TEST_F(NsfTest, PagesRoundUpToAPowerOfTwo) {
  NsfLayout s = Counting();
  // 20 KiB fill five pages of 4 KiB, which round up to eight. The mask of 7 works only because the
  // count is a power of two.
  s.data.resize(20 * 1024, 0xEA);
  ASSERT_NE(Load(s), nullptr);
  EXPECT_EQ(nsf_player.page_count, 8u);
  EXPECT_EQ(nsf_player.page_mask, 7u);
}

TEST_F(NsfTest, UnbankedDataSitsFromItsLoadAddress) {
  NsfLayout s;
  s.load = 0xC000;
  s.init = 0xC000;
  s.play = 0xC000;
  s.data.resize(16384);
  // Marks the second byte of each page, leaving the first byte of the data free for the RTS that
  // serves as both init and play.
  for (int page = 0; page < 4; page++) s.data[page * 4096 + 1] = static_cast<uint8_t>(0xA0 + page);
  s.data[0] = 0x60;
  ASSERT_NE(Load(s), nullptr);
  EXPECT_EQ(Peek(0xC001), 0xA0);
  EXPECT_EQ(Peek(0xF001), 0xA3);
  // The player's program and its vectors until the song runs.
  EXPECT_EQ(Peek(0x3800), 0x8D);
  // $20 is the JSR opcode, and the two bytes after it are the init address $C000, low byte first:
  // the loader has put the song's address into the player program.
  EXPECT_EQ(Peek(0x3811), 0x20);
  EXPECT_EQ(Peek(0x3812), 0x00);
  EXPECT_EQ(Peek(0x3813), 0xC0);
  // The NMI vector points to $3800, the start of the player's program. It shows through here even
  // though the song's data covers this address too.
  EXPECT_EQ(Peek(0xFFFA), 0x00);
  EXPECT_EQ(Peek(0xFFFB), 0x38);
  EXPECT_EQ(Peek(0xFFFC), 0x20);
}

TEST_F(NsfTest, BankRegistersSwitchFourKibSlots) {
  NsfLayout s = Counting();
  s.data.resize(8 * 4096);
  // Each page carries its own number in its first byte, so one read tells which page is mapped.
  // Page 0 is left out because the program is there.
  for (int page = 1; page < 8; page++) s.data[page * 4096] = static_cast<uint8_t>(page);
  s.banks[0] = 0;
  s.banks[1] = 5;
  ASSERT_NE(Load(s), nullptr);
  EXPECT_EQ(Peek(0x9000), 5);
  BusGetWriter(0x5FFA)(0x5FFA, 7);   // slot $A000
  EXPECT_EQ(Peek(0xA000), 7);
  // With 8 pages the mask is 7, and 9 & 7 is 1.
  BusGetWriter(0x5FFA)(0x5FFA, 9);   // masked with the page count
  EXPECT_EQ(Peek(0xA000), 1);
}

TEST_F(NsfTest, DiskSystemChipPutsEverythingInRam) {
  NsfLayout s = Counting();
  s.chips = 0x04;
  ASSERT_NE(Load(s), nullptr);
  // 40960 bytes are 40 KiB, the whole range from $6000 to $FFFF.
  EXPECT_EQ(nsf_player.extra_ram_size, 40960u);
  EXPECT_EQ(Peek(0x8000), 0x8D);
  // The write has to stick, unlike in ROM: with this chip the song's data is a copy in RAM.
  BusGetWriter(0x8000)(0x8000, 0x42);
  EXPECT_EQ(Peek(0x8000), 0x42);
  // Its wave RAM answers through $4040 while $4089 bit 7 lets writes in.
  BusGetWriter(0x4089)(0x4089, 0x80);
  BusGetWriter(0x4041)(0x4041, 0x3F);
  EXPECT_EQ(fds_sound.wave[1], 0x3F);
}

// ---- Init and play ---------------------------------------------------------------------

TEST_F(NsfTest, InitOnceThenPlayOncePerFrameAtTheHeadersVideoSystem) {
  struct Case {
    uint8_t video;
    double fps;
    uint8_t pal_flag;
  } cases[] = {{0, 60.0988, 0}, {1, 50.0070, 1}};
  for (const Case& c : cases) {
    NsfLayout s = Counting();
    s.video = c.video;
    ASSERT_NE(Load(s), nullptr);
    TestRunFrames(5);
    // Taken after a few frames, so the start of the song does not distort the rate measured below.
    uint32_t plays = nsf_player.play_calls;
    EXPECT_EQ(nsf_player.init_calls, 1u);
    EXPECT_EQ(RAM[0x200], 2) << "A holds the song, counted from 0";
    EXPECT_EQ(RAM[0x201], c.pal_flag);
    EXPECT_EQ(RAM[0x202], 1);
    // Ten emulated seconds.
    int frames = static_cast<int>(std::lround(10 * c.fps));
    TestRunFrames(frames);
    uint32_t per_second = (nsf_player.play_calls - plays) / 10;
    EXPECT_NEAR(per_second, c.fps, 1.0) << int(c.video);
    EXPECT_EQ(nsf_player.init_calls, 1u);
    // The program keeps its count in two bytes, low byte first. It matches the player's own
    // counter from the load on, because RAM is cleared before init.
    uint32_t counted = RAM[0x203] | (RAM[0x204] << 8);
    EXPECT_EQ(counted, nsf_player.play_calls) << "the routine itself ran every time";
    EXPECT_EQ(EmuGetDesiredFps() > 0, true);
    EmuCloseGame();
  }
}

TEST_F(NsfTest, ChoosingASongRestartsItsInit) {
  ASSERT_NE(Load(Counting()), nullptr);
  TestRunFrames(3);
  ASSERT_TRUE(NsfSelectSong(7));
  TestRunFrames(2);
  EXPECT_EQ(nsf_player.init_calls, 2u);
  // Songs are numbered from 1 outside and from 0 in the A register, so song 7 arrives as 6.
  EXPECT_EQ(RAM[0x200], 6);
  EXPECT_EQ(RAM[0x202], 1) << "the song's start clears RAM first";
  EXPECT_FALSE(NsfSelectSong(0));
  EXPECT_FALSE(NsfSelectSong(13));
}

TEST_F(NsfTest, PadButtonsStepThroughTheSongs) {
  ASSERT_NE(Load(Counting()), nullptr);   // 12 songs, starting at 3
  // Up and Down move by ten and stop at the ends: from 3, Up would give 13 and stops at 12, Down
  // goes to 2, and the next Down stops at 1. Start restarts the song without changing it.
  struct Step {
    uint8_t button;
    int song;
    bool restart;   // Right and Left restart only when the song changed
  } steps[] = {{PadRight, 4, true}, {PadLeft, 3, true},  {PadUp, 12, true},  {PadRight, 12, false},
               {PadDown, 2, true},  {PadDown, 1, true},  {PadLeft, 1, false}, {PadUp, 11, true},
               {PadStart, 11, true}};
  for (const Step& step : steps) {
    // No CPU frame runs in this loop to use up the request, so it is cleared by hand before each
    // step.
    nsf_player.reset_pending = 0;
    input_state.pads.pad_bits[1] = step.button;
    NsfDrawFrame();
    EXPECT_EQ(nsf_player.current_song, step.song) << int(step.button);
    EXPECT_EQ(nsf_player.reset_pending != 0, step.restart) << int(step.button);
    NsfDrawFrame();   // still held: nothing more
    EXPECT_EQ(nsf_player.current_song, step.song);
    input_state.pads.pad_bits[1] = 0;
    // A frame with the button released is needed, or the next press would look like the same one
    // still held.
    NsfDrawFrame();
  }
  input_state.pads.pad_bits[0] = PadA;
  NsfDrawFrame();
  EXPECT_EQ(nsf_player.display_mode, 1);
  input_state.pads.pad_bits[0] = 0;
}

TEST_F(NsfTest, TheScreenShowsTheTextsAndTheSongNumber) {
  ASSERT_NE(Load(Counting()), nullptr);
  TestRunFrames(2);
  // Counts the pixels in the text colour for each screen line. The checks then ask for some ink in
  // each 16-line band, not for exact glyphs, so a changed font does not break them.
  int ink_rows[240] = {};
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 256; x++)
      if (XBuf[y * 256 + x] == kNsfTextColour) ink_rows[y]++;
  for (int row : {10, 26, 42, 70, 82}) {
    int ink = 0;
    for (int y = row; y < row + 16; y++) ink += ink_rows[y];
    EXPECT_GT(ink, 0) << row;
  }
  EXPECT_EQ(ink_rows[120], 0);
  // Readable on the black screen: the text's colour is a light one.
  const PaletteEntry& ink = ColorPalette[kNsfTextColour];
  const PaletteEntry& back = ColorPalette[XBuf[0]];
  // An average above 160 per component for the text and below 40 for the background. Comparing
  // palette entries catches a text colour whose index is right but whose shade is too dark.
  EXPECT_GT(ink.r + ink.g + ink.b, 3 * 160);
  EXPECT_LT(back.r + back.g + back.b, 3 * 40);
}

// ---- Expansion chip ------------------------------------------------------------------------

TEST_F(NsfTest, Vrc6WritesReachTheChipThroughTheRegistry) {
  NsfLayout s;
  s.chips = 0x01;
  // init: $9000 = $8F (constant level 15), $9002 = $80 (on); play: RTS.
  s.data = {0xA9, 0x8F, 0x8D, 0x00, 0x90, 0xA9, 0x80, 0x8D, 0x02, 0x90, 0x60, 0x60};
  // Init is 11 bytes long including its RTS, so the second RTS, which serves as play, is at $800B.
  s.play = 0x800B;
  emu_settings.sound_rate = 44100;
  emu_settings.sound_quality = 1;
  ASSERT_NE(Load(s), nullptr);
  TestRunFrames(10);
  // Checked with ASSERT because the next lines read through the pointer.
  ASSERT_NE(vrc6_sound.regs, nullptr);
  EXPECT_EQ(vrc6_sound.regs[0], 0x8F);
  EXPECT_EQ(vrc6_sound.regs[2], 0x80);
  EXPECT_NE(game_hooks.sound.render_high, nullptr);
}

TEST_F(NsfTest, Vrc7WritesReachTheChipAtItsNsfAddresses) {
  NsfLayout s;
  s.chips = 0x02;
  // init: $9010 = $10 (register), $9030 = $40 (value); also through the mirrors $901F/$903F.
  s.data = {0xA9, 0x10, 0x8D, 0x10, 0x90, 0xA9, 0x40, 0x8D, 0x30, 0x90,
            0xA9, 0x20, 0x8D, 0x1F, 0x90, 0xA9, 0x15, 0x8D, 0x3F, 0x90, 0x60, 0x60};
  // Four writes of five bytes make 20 bytes; the RTS of init is at $8014 and that of play at
  // $8015.
  s.play = 0x8015;
  emu_settings.sound_rate = 44100;
  emu_settings.sound_quality = 1;
  ASSERT_NE(Load(s), nullptr);
  EXPECT_NE(TestHostMessages().find(" Expansion hardware:  Konami VRCVII\n"), std::string::npos);
  TestRunFrames(5);
  EXPECT_EQ(vrc7_opll.regs[0x10], 0x40);
  EXPECT_EQ(vrc7_opll.regs[0x20], 0x15);
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, 0));
  // Changes the register after the save, so the check below can pass only if the load really puts
  // the chip's contents back.
  BusGetWriter(0x9010)(0x9010, 0x10);
  BusGetWriter(0x9030)(0x9030, 0x00);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  EXPECT_EQ(vrc7_opll.regs[0x10], 0x40);
}

TEST_F(NsfTest, TheOtherChipsTakeTheirWritesAtTheirNsfAddresses) {
  struct Case {
    uint8_t chips;
    const char* name;
    std::vector<uint8_t> init;   // ends in RTS; play is the RTS after it
    // A plain function pointer, which works because the lambdas capture nothing. It is called
    // twice, before and after a state load, so a check must not change what it reads.
    bool (*check)();
  } cases[] = {
      {0x08, "Nintendo MMC5",
       // $5015 = 1, $5000 = $BF; 7 x 6 through $5205/$5206 into $0200; $5C00 = $33
       {0xA9, 0x01, 0x8D, 0x15, 0x50, 0xA9, 0xBF, 0x8D, 0x00, 0x50, 0xA9, 0x07, 0x8D, 0x05, 0x52,
        0xA9, 0x06, 0x8D, 0x06, 0x52, 0xAD, 0x05, 0x52, 0x8D, 0x00, 0x02, 0xA9, 0x33, 0x8D, 0x00,
        0x5C, 0x60},
       [] {
         // The product 7 x 6 = 42 was read back from the chip by the program itself and stored in
         // RAM, so it covers the read handler as well.
         return mmc5_sound.enable == 1 && mmc5_sound.control[0] == 0xBF && RAM[0x200] == 42 &&
                BusGetReader(0x5C00)(0x5C00) == 0x33;
       }},
      {0x10, "Namco 106",
       // port $FF (auto-increment from $7F): $4800 = $70, then $4800 = $12 at address 0
       {0xA9, 0xFF, 0x8D, 0x00, 0xF8, 0xA9, 0x70, 0x8D, 0x00, 0x48, 0xA9, 0x12, 0x8D, 0x00, 0x48, 0x60},
       [] {
         // Sets the port to $7F without auto-increment, so the read returns what the first write
         // stored and can be repeated. In that $70 the channel field is 7, which means 8 channels.
         BusGetWriter(0xF800)(0xF800, 0x7F);
         return BusGetReader(0x4800)(0x4800) == 0x70 && Namco163Channels() == 8;
       }},
      {0x20, "Sunsoft FME-07",
       // register 8 = $0F; register 15 (folds onto 1) = 5
       {0xA9, 0x08, 0x8D, 0x00, 0xC0, 0xA9, 0x0F, 0x8D, 0x00, 0xE0, 0xA9, 0x0F, 0x8D, 0x00, 0xC0,
        0xA9, 0x05, 0x8D, 0x00, 0xE0, 0x60},
       [] { return sunsoft5b.regs && sunsoft5b.regs[8] == 0x0F && sunsoft5b.regs[1] == 5; }},
  };
  emu_settings.sound_rate = 44100;
  emu_settings.sound_quality = 1;
  for (const Case& c : cases) {
    NsfLayout s;
    s.chips = c.chips;
    s.data = c.init;
    s.data.push_back(0x60);
    // The extra RTS goes directly behind init, so its address follows from the length: 32 bytes
    // for the first case give $8020.
    s.play = static_cast<uint16_t>(0x8000 + c.init.size());
    TestHostClear();
    ASSERT_NE(Load(s), nullptr) << c.name;
    EXPECT_NE(TestHostMessages().find(std::string(" Expansion hardware:  ") + c.name), std::string::npos);
    TestRunFrames(5);
    EXPECT_TRUE(c.check()) << c.name;
    // Without this hook the chip would not follow a change of the sound rate.
    EXPECT_NE(game_hooks.sound.rate_changed, nullptr) << c.name;
    std::vector<uint8_t> state;
    ASSERT_TRUE(StateSaveToMemory(&state, 0));
    TestRunFrames(2);
    ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0)) << c.name;
    EXPECT_TRUE(c.check()) << c.name << " after a state load";
    EmuCloseGame();
  }
}

// ---- States ----------------------------------------------------------------------------------

TEST_F(NsfTest, AStateTakenDuringPlayResumesTheSameWay) {
  NsfLayout s = Counting();
  // Four pages, so that the bank numbers 2 and 3 used below are distinct and not folded together
  // by the mask.
  s.data.resize(4 * 4096);
  s.banks[0] = 0;
  s.banks[1] = 1;
  ASSERT_NE(Load(s), nullptr);
  TestRunFrames(20);
  // Changes the bank from the header's 1 to 3 before saving, so the state has to carry a value
  // that a fresh load would not give.
  BusGetWriter(0x5FF9)(0x5FF9, 3);
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, 0));
  uint32_t plays = nsf_player.play_calls;
  TestRunFrames(30);
  // RAM after 30 further frames is the reference: the same 30 frames after the load have to
  // reproduce it byte for byte.
  std::vector<uint8_t> ram_after(RAM, RAM + 2048);
  int song = nsf_player.current_song;
  BusGetWriter(0x5FF9)(0x5FF9, 2);
  // Moves bank, song and counters away from the saved values, so a load that restores just some of
  // them is noticed.
  ASSERT_TRUE(NsfSelectSong(9));
  TestRunFrames(3);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  EXPECT_EQ(nsf_player.banks[1], 3);
  TestRunFrames(30);
  EXPECT_EQ(std::vector<uint8_t>(RAM, RAM + 2048), ram_after);
  EXPECT_EQ(nsf_player.current_song, song);
  EXPECT_GE(nsf_player.play_calls, plays);
}

// ---- The runner ---------------------------------------------------------------------------------

// init: pulse 1 at period 253 (440 Hz) for song 1, 126 (880 Hz) otherwise.
std::vector<uint8_t> ToneProgram() {
  // $FD is 253. For song 1 the A register is 0 and the branch skips the two bytes of the second
  // LDX; otherwise X becomes $7E, 126. The code up to the first RTS has 25 bytes, which puts play
  // at $8019.
  return {0xA2, 0xFD,        // LDX #$FD
          0xC9, 0x00,        // CMP #0
          0xF0, 0x02,        // BEQ +2
          0xA2, 0x7E,        // LDX #$7E
          0x8E, 0x02, 0x40,  // STX $4002
          0xA9, 0xBF,        // LDA #$BF: duty 50%, constant level 15
          0x8D, 0x00, 0x40,  // STA $4000
          0xA9, 0x00,        // LDA #0
          0x8D, 0x01, 0x40,  // STA $4001
          0x8D, 0x03, 0x40,  // STA $4003
          0x60,              // RTS
          0x60};             // $8019: play
}

// Estimates a tone's frequency by counting how often the signal rises through its mean. Gives 0
// when the file cannot be opened or is too short, which no expected pitch matches.
double WavPitch(const std::string& path, int* rate_out) {
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp) return 0;
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, fp)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(fp);
  if (bytes.size() < 44) return 0;
  // The sample rate follows at bytes 24 to 27 of the header, lowest byte first: 44100 is stored as
  // 44 AC 00 00.
  int rate = bytes[24] | (bytes[25] << 8) | (bytes[26] << 16) | (bytes[27] << 24);
  *rate_out = rate;
  std::vector<double> samples;
  // Takes the data as 16-bit mono from byte 44 on. The condition on i + 1 leaves out an odd byte
  // at the end.
  for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  // Skip the first half second (the song starts, the filters settle).
  size_t begin = static_cast<size_t>(rate / 2);
  // Asks for more than a full second behind the skipped part, so the count is large enough to give
  // a usable average.
  if (samples.size() <= begin + rate) return 0;
  // The signal may be shifted away from 0. Without taking off the mean, such a wave might not
  // cross zero at all.
  double mean = 0;
  for (size_t i = begin; i < samples.size(); i++) mean += samples[i];
  mean /= static_cast<double>(samples.size() - begin);
  int rising = 0;
  for (size_t i = begin + 1; i < samples.size(); i++)
    if (samples[i - 1] - mean < 0 && samples[i] - mean >= 0) rising++;
  // One rise per period: 1101 rises in 2.5 seconds would give 440.4 Hz.
  return rising * static_cast<double>(rate) / static_cast<double>(samples.size() - begin);
}

TEST(NsfRunner, SongOptionRendersTheChosenSongsPitchIntoTheWav) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/zorven-nsf-wav-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  NsfLayout s;
  s.songs = 2;
  s.play = 0x8019;
  s.data = ToneProgram();
  std::vector<uint8_t> bytes = NsfImage(s);
  std::string nsf = std::string(dir) + "/tone.nsf";
  FILE* fp = fopen(nsf.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
  // Closed before the runner starts, since buffered bytes would otherwise not be in the file yet.
  fclose(fp);
  struct Case {
    int song;
    // Period 253 gives 1789773 / 4064 = 440.4, and period 126 gives 1789773 / 2032 = 880.8.
    double hz;   // 1789773 / (16 x (period + 1))
  } cases[] = {{1, 440.4}, {2, 880.8}};
  for (const Case& c : cases) {
    std::string wav = std::string(dir) + "/song" + std::to_string(c.song) + ".wav";
    // The runner's home is set to the temporary directory, so settings in the real one have no
    // part in the result.
    std::string command = "ZORVEN_HOME=" + std::string(dir) + " " + ZORVEN_RUNNER + " " + nsf + " --song " +
                          std::to_string(c.song) + " --frames 180 --wav " + wav;
    std::string out;
    ASSERT_EQ(TestRunCommand(command, 0, &out), 0) << out;
    int rate = 0;
    double hz = WavPitch(wav, &rate);
    EXPECT_EQ(rate, 44100);
    // 3 Hz leaves room for the counting error at the ends and still tells the two songs, an octave
    // apart, from each other.
    EXPECT_NEAR(hz, c.hz, 3.0) << c.song;
  }
  std::string out;
  std::string bad = "ZORVEN_HOME=" + std::string(dir) + " " + ZORVEN_RUNNER + " " + nsf + " --song 3";
  // The file has two songs, so 3 is the first number out of range. The runner has to refuse it
  // with status 2 and name it.
  EXPECT_EQ(TestRunCommand(bad, 0, &out), 2) << out;
  EXPECT_NE(out.find("there is no song 3"), std::string::npos) << out;
}

}  // namespace
