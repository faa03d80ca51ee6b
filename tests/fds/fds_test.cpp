// The Disk System: images with and without their header, the BIOS choice and
// its errors, boot and the disk calls through our BIOS substitute on disks
// built here, the drive's byte pace, the timer interrupt, saved disks, side
// selection, states during disk access and the sound channel.
#include "core/boards/fds.h"
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/ppu/video.h"
#include "core/sound/fds_sound.h"
#include "core/state/state.h"
#include "tests/fds/disk_image.h"
#include "tests/support/fixture.h"

namespace {

// Addresses inside the MAIN file, which loads at $6000. The program owns $6000-$60FF, the tables
// the disk calls point at start at $6100, and the handlers follow. MainProgram pads up to these
// offsets, so a block that grows past the next address is cut off by the resize. kNmi and kIrq lie
// 16 bytes apart, which bounds the NMI handler.
enum : uint16_t { kData = 0x6100, kId = 0x6100, kList = 0x610A, kList2 = 0x610C, kHeader = 0x6110,
                  kNmi = 0x6180, kIrq = 0x6190 };

// Switches for the 6502 program that MainProgram assembles. With none set, it loads one file and
// then idles.
struct GameOptions {
  bool write = false;        // append a file, then load it back
  bool timer = false;        // start the timer interrupt, reload $1000
  bool wrong_id = false;     // ask for another disk
};

// Assembles the file loaded at $6000: code, disk call tables, then the interrupt handlers. The
// program reports through RAM: $0300 is $A5 once it starts, $0301/$0302 hold the LoadFiles error
// and file count, $0304-$0306 the results of the write option, and $0307 becomes $A6 last. A test
// that sees $A6 can therefore rely on the other cells.
std::vector<uint8_t> MainProgram(const GameOptions& o) {
  Asm a(0x6000);
  a.LdaI(0xA5).Sta(0x0300);
  // The disk calls take their arguments from the two words after the JSR, a pointer to the disk id
  // and one to the list or header, and return behind them. A holds the error and Y the number of
  // files handled.
  a.Jsr(0xE1F8).W(kId).W(kList);            // LoadFiles: the file with id 5
  a.Sta(0x0301).Sty(0x0302);
  if (o.write) {
    a.B({0xA2, 0x0F});                      // LDX #15
    a.B({0x8A, 0x09, 0x40, 0x9D, 0x00, 0x71, 0xCA, 0x10, 0xF7});   // TXA; ORA #$40; STA $7100,X; DEX; BPL
    a.Jsr(0xE237).W(kId).W(kHeader);        // AppendFile
    a.Sta(0x0304);
    // The buffer is wiped so that $40-$4F can reappear at $7100 only by being read back from the
    // disk.
    a.B({0xA2, 0x0F, 0xA9, 0x00, 0x9D, 0x00, 0x71, 0xCA, 0x10, 0xFA});   // clear $7100-$710F
    a.Jsr(0xE1F8).W(kId).W(kList2);         // LoadFiles: the file just written
    a.Sta(0x0305).Sty(0x0306);
  }
  if (o.timer) {
    // The reload goes in low byte first, $00 then $10, giving $1000. The 3 in $4022 starts the
    // timer with repeat, where TimerOneShotStopsAfterItsInterrupt writes 2. CLI comes last, once
    // the timer is set up.
    a.LdaI(0x00).Sta(0x4020).LdaI(0x10).Sta(0x4021).LdaI(0x03).Sta(0x4022).B({0x58});   // CLI
  }
  a.LdaI(0xA6).Sta(0x0307);
  // The program parks in a jump to itself, so whatever changes from here on comes from the
  // interrupt handlers.
  uint16_t loop = a.Here();
  a.Jmp(loop);
  std::vector<uint8_t> code = a.code;
  // The gap is filled with NOPs up to $6100. With both options on, the code takes 86 of the 256
  // bytes; more than 256 would be silently truncated here.
  code.resize(kData - 0x6000, 0xEA);
  std::vector<uint8_t> id = TestDiskId();
  if (o.wrong_id) id[1] = 'X';
  code.insert(code.end(), id.begin(), id.end());      // $6100
  // Two id lists, each ended by $FF: id 5 (EXTRA) at kList and id 9 (the appended SAVEDATA) at
  // kList2.
  code.insert(code.end(), {0x05, 0xFF, 0x09, 0xFF});  // $610A, $610C
  code.resize(kHeader - 0x6000, 0);
  // id 9 "SAVEDATA" at $7100, 16 bytes, CPU, from $7100 in CPU memory
  const uint8_t header[17] = {9, 'S', 'A', 'V', 'E', 'D', 'A', 'T', 'A', 0x00, 0x71, 16, 0, 0, 0x00, 0x71, 0};
  code.insert(code.end(), header, header + 17);
  code.resize(kNmi - 0x6000, 0);
  Asm h(kNmi);
  h.Inc(0x0320).B({0x40});                                  // NMI: count, RTI
  h.code.resize(kIrq - kNmi, 0);
  // IRQ handler: a 16-bit count in $0310/$0311, where the BNE skips the three-byte INC of the high
  // byte unless the low byte wrapped to 0. Reading $4030 acknowledges the interrupt, and its value
  // is kept at $0312. A is overwritten without being saved, which the idle loop tolerates.
  h.Inc(0x0310).B({0xD0, 0x03}).Inc(0x0311).Lda(0x4030).Sta(0x0312).B({0x40});
  code.insert(code.end(), h.code.begin(), h.code.end());
  return code;
}

// Ten bytes for $DFF6-$DFFF, low byte first: three NMI vectors at $DFF6, $DFF8 and $DFFA, the
// reset vector $6000 at $DFFC and the IRQ vector at $DFFE.
std::vector<uint8_t> Vectors() {
  return {kNmi & 0xFF, kNmi >> 8, kNmi & 0xFF, kNmi >> 8, kNmi & 0xFF, kNmi >> 8, 0x00, 0x60, kIrq & 0xFF, kIrq >> 8};
}

// The standard disk. The tests build it with boot id 1, so ids 0 and 1 load at boot, while EXTRA
// with id 5 stays on the disk until the program asks for it. A non-zero big adds that many bytes
// of id 0 at $8000, which lengthens the boot. Tests rely on the order: entry 0 is VECTORS, and the
// file amount is 4, or 5 with BIG.
std::vector<DiskFile> GameFiles(const GameOptions& o, size_t big = 0) {
  std::vector<DiskFile> files = {
      {0, "VECTORS", 0xDFF6, 0, Vectors()},
      {0, "MAIN", 0x6000, 0, MainProgram(o)},
      {1, "TILES", 0x0000, 1, std::vector<uint8_t>(16, 0x3C)},
      {5, "EXTRA", 0x7000, 0, std::vector<uint8_t>(32, 0x77)},
  };
  if (big) files.push_back({0, "BIG", 0x8000, 0, std::vector<uint8_t>(big, 0x11)});
  return files;
}

// Gives each test an emulator on its own temporary base directory with the built-in BIOS, so saved
// disks and disksys.rom files never carry over from one test to the next.
class FdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestHostInstall();
    // mkdtemp rewrites the X's in place, so the template has to sit in a writable array.
    strcpy(dir, "/tmp/zorven-fds-XXXXXX");
    ASSERT_NE(mkdtemp(dir), nullptr);
    EmuSetBaseDirectory(dir);
    ASSERT_TRUE(EmuInitialize());
    FdsSetBiosChoice("builtin");
    TestHostClear();
  }
  void TearDown() override {
    // Closing comes before the directory is removed, because closing a game with a written disk
    // saves a file below it.
    EmuCloseGame();
    FdsSetBiosChoice("");
    std::string command = std::string("rm -rf ") + dir;
    (void)!system(command.c_str());
  }
  // The bytes are copied into the fixture so that the pointer given to the emulator outlives a
  // temporary argument; the next Load replaces them. The name matters too: the saved disk is named
  // after it, and SavePath expects the default.
  GameInfo* Load(const std::vector<uint8_t>& bytes, const char* name = "game.fds") {
    image = bytes;
    return EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), name);
  }
  // Loads a one-sided disk with a header, boot id 1 and the default name.
  GameInfo* LoadGame(const GameOptions& o, size_t big = 0) {
    return Load(DiskImage({DiskSide(GameFiles(o, big), 1)}, true));
  }
  std::string SavePath() const { return std::string(dir) + "/sav/game.fds"; }
  char dir[64];
  std::vector<uint8_t> image;
};

// ---- Images -------------------------------------------------------------------------

TEST_F(FdsTest, ImagesWithAndWithoutHeaderGiveTheirSides) {
  std::vector<uint8_t> side = DiskSide(GameFiles({}), 1);
  // Header and side count vary together, so the headerless case has to get its count from the size
  // alone: 131000 / 65500 = 2.
  struct Case {
    std::vector<std::vector<uint8_t>> sides;
    bool header;
    int expected;
  } cases[] = {{{side}, true, 1}, {{side, side}, false, 2}, {{side, side, side, side}, true, 4}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = DiskImage(c.sides, c.header);
    if (!c.header) {
      EXPECT_EQ(bytes.size(), c.expected * 65500u);
    }
    ASSERT_NE(Load(bytes), nullptr) << TestHostErrors();
    EXPECT_EQ(game_info->type, GameType::DiskSystem);
    EXPECT_EQ(fds.side_count, c.expected);
    EXPECT_NE(TestHostMessages().find(" Sides: " + std::to_string(c.expected) + "\n"), std::string::npos);
    EXPECT_EQ(fds.inserted_side, 0) << "power-on inserts side A of disk 1";
    EmuCloseGame();
  }
}

TEST_F(FdsTest, DamagedImagesAreRefusedWithTheReason) {
  std::vector<uint8_t> good = DiskImage({DiskSide(GameFiles({}), 1)}, true);
  // The 16-byte header survives the cut, so the image is still recognised as a disk but holds far
  // less than one side.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 3000);
  std::vector<uint8_t> garbage = good;
  // Offset 16 is the first byte of the side. The 24 bytes overwritten cover the block code, the
  // 14-byte signature and the first nine id bytes, while the header in front stays valid.
  for (int i = 16; i < 40; i++) garbage[i] = 0x55;
  struct Case {
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {{truncated, "truncated"}, {garbage, "disk information block"}};
  for (const Case& c : cases) {
    TestHostClear();
    EXPECT_EQ(Load(c.bytes, "broken.fds"), nullptr);
    EXPECT_NE(TestHostErrors().find(c.reason), std::string::npos) << TestHostErrors();
    EXPECT_NE(TestHostErrors().find("broken.fds"), std::string::npos) << TestHostErrors();
    EXPECT_EQ(game_info, nullptr);
  }
  // Plain noise is no disk image at all.
  std::vector<uint8_t> noise(70000, 0x9C);
  TestHostClear();
  EXPECT_EQ(Load(noise, "noise.bin"), nullptr);
  EXPECT_NE(TestHostErrors().find("not an iNES, NSF, UNIF or Famicom Disk System image"), std::string::npos);
}

TEST_F(FdsTest, MissingOrWrongSizeBiosFailsTheLoadWithTheMessage) {
  std::vector<uint8_t> disk = DiskImage({DiskSide(GameFiles({}), 1)}, true);
  FdsSetBiosChoice("");
  EXPECT_EQ(Load(disk), nullptr);
  EXPECT_NE(TestHostErrors().find("FDS BIOS ROM image missing!"), std::string::npos) << TestHostErrors();
  EXPECT_NE(TestHostErrors().find("--fds-bios builtin"), std::string::npos);
  EXPECT_NE(TestHostErrors().find("disksys.rom"), std::string::npos);
  // 8191 and 8193 miss the 8 KiB size by one byte on either side, so a mere minimum or maximum
  // check would not pass.
  for (size_t size : {size_t(100), size_t(8191), size_t(8193), size_t(16384)}) {
    std::string bios = std::string(dir) + "/disksys.rom";
    FILE* fp = fopen(bios.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::vector<uint8_t> bytes(size, 0xEA);
    fwrite(bytes.data(), 1, size, fp);
    fclose(fp);
    TestHostClear();
    EXPECT_EQ(Load(disk), nullptr) << size;
    EXPECT_NE(TestHostErrors().find("Error reading FDS BIOS ROM image."), std::string::npos) << TestHostErrors();
  }
  // The user's own file of the right size is taken.
  std::string bios = std::string(dir) + "/disksys.rom";
  size_t size = 0;
  const uint8_t* builtin = FdsBuiltinBios(&size);
  // Opening with "wb" truncates the 16384-byte file left by the loop, so the file ends up exactly
  // as long as the built-in BIOS.
  FILE* fp = fopen(bios.c_str(), "wb");
  fwrite(builtin, 1, size, fp);
  fclose(fp);
  EXPECT_NE(Load(disk), nullptr) << TestHostErrors();
}

// ---- Boot and disk calls -------------------------------------------------------------------

TEST_F(FdsTest, TheSubstituteBootsTheBootFilesAndServesLoadFiles) {
  ASSERT_NE(LoadGame({}), nullptr) << TestHostErrors();
  // $0307 is the program's last store, so the results checked below are final by then.
  ASSERT_GT(TestFramesUntil(0x0307, 0xA6, 120), 0) << "the game ran to its end";
  EXPECT_EQ(RAM[0x0300], 0xA5);
  EXPECT_EQ(RAM[0x0301], 0) << "LoadFiles error";
  EXPECT_EQ(RAM[0x0302], 1) << "files loaded";
  EXPECT_EQ(fds.ram[0x7000 - 0x6000], 0x77);
  EXPECT_EQ(fds.ram[0x701F - 0x6000], 0x77);
  EXPECT_EQ(fds.chr_ram[0], 0x3C) << "the boot CHR file went to the PPU";
  // The reset vector from the VECTORS file, $6000, stored low byte first.
  EXPECT_EQ(fds.ram[0xDFFC - 0x6000], 0x00);
  EXPECT_EQ(fds.ram[0xDFFD - 0x6000], 0x60);
  TestRunFrames(5);
  EXPECT_GT(RAM[0x0320], 0) << "the game's NMI runs";
}

// Disks that skip the title take over during the boot: their last boot
// file turns the NMI on through $2000, and the NMI, which must reach the
// game's handler at $DFFA while the files load, sets the reset flags and
// restarts through the BIOS's reset into the game. Such disks often claim
// more files than they hold; the boot never gets to the missing one.
TEST_F(FdsTest, ABootFileThatTurnsTheNmiOnHandsTheBootToTheGamesNmi) {
  enum : uint16_t { kTakeover = 0x6200, kTakeovers = 0x0330, kModeSeen = 0x0331 };
  Asm t(kTakeover);
  t.LdaI(0x00).Sta(0x2000).Inc(kTakeovers).Lda(0x0100).Sta(kModeSeen);
  t.LdaI(kNmi & 0xFF).Sta(0xDFFA).LdaI(kNmi >> 8).Sta(0xDFFB);  // the game's own NMI from now on
  t.LdaI(0x35).Sta(0x0102).LdaI(0xAC).Sta(0x0103);
  t.B({0x6C, 0xFC, 0xFF});  // JMP ($FFFC)
  std::vector<uint8_t> vectors = Vectors();
  // Bytes 4 and 5 of the file land at $DFFA/$DFFB, the NMI vector in use during the boot. The
  // takeover code later points it back to kNmi, so the game's own NMIs reach the counter at $0320.
  vectors[4] = kTakeover & 0xFF;
  vectors[5] = kTakeover >> 8;
  std::vector<DiskFile> files = GameFiles({});
  // TAKEOVER goes in before KICK, since its code must be in memory when the NMI fires. VECTORS
  // keeps index 0, which the next line depends on.
  files.insert(files.begin() + 2, {0, "TAKEOVER", kTakeover, 0, t.code});
  files[0].data = vectors;
  // A one-byte CPU file addressed to $2000: loading it writes $90 to the PPU control register,
  // whose bit 7 enables the NMI.
  files.push_back({0, "KICK", 0x2000, 0, {0x90}});
  // The disk holds six files and declares seven.
  ASSERT_NE(Load(DiskImage({DiskSide(files, 1, static_cast<uint8_t>(files.size() + 1))}, true)), nullptr);
  ASSERT_GT(TestFramesUntil(0x0307, 0xA6, 200), 0) << "the game ran to its end";
  EXPECT_EQ(RAM[kTakeovers], 1) << "the takeover NMI ran once";
  EXPECT_EQ(RAM[kModeSeen], 0xC0) << "NMI mode while the boot files load";
  EXPECT_EQ(fds.chr_ram[0], 0x3C) << "the boot files before the one that turned the NMI on loaded";
  TestRunFrames(5);
  EXPECT_GT(RAM[0x0320], 0) << "the game's NMI runs";
}

TEST_F(FdsTest, AnotherDisksIdIsReportedAndNothingLoads) {
  GameOptions o;
  o.wrong_id = true;
  ASSERT_NE(LoadGame(o), nullptr);
  ASSERT_GT(TestFramesUntil(0x0307, 0xA6, 120), 0);
  EXPECT_EQ(RAM[0x0301], 0x05) << "the game name differs (second id byte)";
  EXPECT_EQ(RAM[0x0302], 0);
  // EXTRA would have put $77 here.
  EXPECT_EQ(fds.ram[0x7000 - 0x6000], 0x00);
}

TEST_F(FdsTest, BytesArriveAtTheDrivesPace) {
  // 8 KiB more to boot: about 150 CPU cycles per byte.
  ASSERT_NE(LoadGame({}, 8192), nullptr);
  // $0300 is the program's first store, so the frames counted are those of the boot alone.
  int frames = TestFramesUntil(0x0300, 0xA5, 200);
  ASSERT_GT(frames, 0);
  // A rounded estimate of what passes the head: BIG, MAIN rounded up to 512, VECTORS, TILES, and
  // 200 for blocks, headers and the rest. That makes 8930 bytes, so with 29781 CPU cycles per
  // frame the integer bounds are 44 frames at 150 cycles a byte and 59 at 200.
  size_t bytes = 8192 + 512 + 10 + 16 + 200;
  // No byte before 150 cycles have passed; the BIOS's own work between two
  // bytes may add some.
  EXPECT_GE(frames, static_cast<int>(bytes * 150 / 29781));
  EXPECT_LE(frames, static_cast<int>(bytes * 200 / 29781));
  EXPECT_EQ(fds.ram[0x8000 - 0x6000], 0x11);
  EXPECT_EQ(fds.ram[0x9FFF - 0x6000], 0x11);
}

TEST_F(FdsTest, TimerInterruptRepeatsAtItsReload) {
  GameOptions o;
  o.timer = true;
  ASSERT_NE(LoadGame(o), nullptr);
  ASSERT_GT(TestFramesUntil(0x0307, 0xA6, 120), 0);
  TestRunFrames(1);
  // Both bytes are needed: about 436 interrupts in 60 frames wrap the low byte at least once.
  int before = RAM[0x0310] | (RAM[0x0311] << 8);
  TestRunFrames(60);
  int count = (RAM[0x0310] | (RAM[0x0311] << 8)) - before;
  // 29780.5 cycles per frame over a reload of 4096 gives about 436.2, so counts from 434 to 439
  // pass.
  double expected = 60 * 29780.5 / 4096;
  EXPECT_NEAR(count, expected, 3.0);
  EXPECT_EQ(RAM[0x0312] & 1, 1) << "$4030 names the timer";
  EXPECT_EQ(cpu.irq_lines & IrqExternal, 0u) << "and the read released it";
}

TEST_F(FdsTest, TimerOneShotStopsAfterItsInterrupt) {
  ASSERT_NE(LoadGame({}), nullptr);
  TestRunFrames(1);
  // The registers are driven directly through the bus handlers, so the test sets the cycle count
  // itself: reload 100, then control 2, enabled without repeat.
  BusGetWriter(0x4020)(0x4020, 100);
  BusGetWriter(0x4021)(0x4021, 0);
  BusGetWriter(0x4022)(0x4022, 2);
  game_hooks.cpu_cycle(60);
  EXPECT_EQ(cpu.irq_lines & IrqExternal, 0u);
  // 60 + 40 reaches the reload of 100. The interrupt must be raised by now, and the enable bit
  // must have cleared itself.
  game_hooks.cpu_cycle(40);
  EXPECT_NE(cpu.irq_lines & IrqExternal, 0u);
  EXPECT_EQ(fds.timer_control & 2, 0);
  // The first read reports the timer and acknowledges it, which is why the line is expected low
  // right after.
  EXPECT_EQ(BusGetReader(0x4030)(0x4030) & 1, 1);
  EXPECT_EQ(cpu.irq_lines & IrqExternal, 0u);
  EXPECT_EQ(BusGetReader(0x4033)(0x4033), 0x80);
}

TEST_F(FdsTest, WritesBelowTheSecondByteAndTheFirstTwoAfterWriteModeAreDropped) {
  ASSERT_NE(LoadGame({}), nullptr);
  TestRunFrames(1);
  uint8_t before = fds.sides[0][0];
  BusGetWriter(0x4023)(0x4023, 0x83);
  BusGetWriter(0x4025)(0x4025, 0x27);   // head to the start
  BusGetWriter(0x4025)(0x4025, 0x21);   // write mode: two bytes skipped
  EXPECT_EQ(fds.disk_pos, 0u);
  // Two of these writes are used up by the skip after entering write mode; the other two are
  // dropped because the head is still at 0.
  for (int i = 0; i < 4; i++) BusGetWriter(0x4024)(0x4024, 0xEE);
  EXPECT_EQ(fds.sides[0][0], before) << "disk_pos 0 stores nothing";
  // The two reads of $4031 move the head on to 2. A write lands two bytes behind the head, so the
  // next one reaches byte 0.
  BusGetReader(0x4031)(0x4031);
  BusGetReader(0x4031)(0x4031);
  BusGetWriter(0x4024)(0x4024, 0xEE);
  EXPECT_EQ(fds.sides[0][0], 0xEE);
  EXPECT_EQ(fds.disk_written, 1);
}

// ---- Saved disks -----------------------------------------------------------------------------

TEST_F(FdsTest, AWrittenFileIsSavedAtCloseAndReadBackAtTheNextLoad) {
  GameOptions o;
  o.write = true;
  ASSERT_NE(LoadGame(o), nullptr);
  ASSERT_GT(TestFramesUntil(0x0307, 0xA6, 200), 0);
  EXPECT_EQ(RAM[0x0304], 0) << "AppendFile error";
  EXPECT_EQ(RAM[0x0305], 0) << "LoadFiles error";
  EXPECT_EQ(RAM[0x0306], 1);
  EXPECT_EQ(fds.ram[0x7100 - 0x6000], 0x40);
  EXPECT_EQ(fds.ram[0x710F - 0x6000], 0x4F);
  // Offset 57 follows the 56-byte information block and the $02 block code. The disk started with
  // 4 files.
  EXPECT_EQ(fds.sides[0][57], 5) << "the file amount grew";
  EXPECT_EQ(fds.disk_written, 1);
  std::vector<uint8_t> written(fds.sides[0], fds.sides[0] + kSideBytes);
  ASSERT_TRUE(EmuCloseGame());
  FILE* fp = fopen(SavePath().c_str(), "rb");
  ASSERT_NE(fp, nullptr) << SavePath();
  // One byte more than a side is requested, so a file that is too long would show up in the count
  // fread returns.
  std::vector<uint8_t> saved(kSideBytes + 1);
  EXPECT_EQ(fread(saved.data(), 1, saved.size(), fp), static_cast<size_t>(kSideBytes));
  fclose(fp);
  saved.resize(kSideBytes);
  EXPECT_EQ(saved, written);
  // The image passed in is the original with 4 files, so matching the written side proves that the
  // saved file replaced its contents.
  ASSERT_NE(LoadGame(o), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(fds.sides[0], fds.sides[0] + kSideBytes), written);
  EXPECT_EQ(fds.disk_written, 1);
}

TEST_F(FdsTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
  GameOptions o;
  o.write = true;
  ASSERT_NE(LoadGame(o), nullptr);
  ASSERT_GT(TestFramesUntil(0x0307, 0xA6, 200), 0);
  ASSERT_TRUE(EmuCloseGame());
  FILE* fp = fopen(SavePath().c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  std::vector<uint8_t> old(kSideBytes);
  ASSERT_EQ(fread(old.data(), 1, old.size(), fp), old.size());
  fclose(fp);
  // The game writes again; the temporary file cannot be made.
  ASSERT_NE(LoadGame(o), nullptr);
  ASSERT_GT(TestFramesUntil(0x0307, 0xA6, 200), 0);
  std::string temp = SavePath() + ".tmp";
  // A directory occupying the temporary name makes it impossible to create the file there,
  // whatever the user's permissions.
  ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
  TestHostClear();
  EXPECT_FALSE(EmuCloseGame());
  EXPECT_NE(TestHostErrors().find("Error saving FDS image!"), std::string::npos) << TestHostErrors();
  fp = fopen(SavePath().c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  std::vector<uint8_t> now(kSideBytes);
  ASSERT_EQ(fread(now.data(), 1, now.size(), fp), now.size());
  fclose(fp);
  EXPECT_EQ(now, old);
  rmdir(temp.c_str());
}

TEST_F(FdsTest, ADamagedSavedDiskFailsTheLoad) {
  ASSERT_NE(LoadGame({}), nullptr);
  EmuCloseGame();
  std::string sav = SavePath();
  std::string mk = "mkdir -p " + std::string(dir) + "/sav";
  // The folder may not exist yet, as the disk closed above was never written; -p accepts both
  // cases.
  ASSERT_EQ(system(mk.c_str()), 0);
  FILE* fp = fopen(sav.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  fputs("not a disk", fp);
  fclose(fp);
  TestHostClear();
  // The disk image itself is good. An unreadable saved copy must stop the load, not be passed over
  // in favour of the original disk.
  EXPECT_EQ(LoadGame({}), nullptr);
  EXPECT_NE(TestHostErrors().find("Error reading auxillary FDS file."), std::string::npos) << TestHostErrors();
}

// ---- Sides -----------------------------------------------------------------------------------

TEST_F(FdsTest, SelectingAndEjectingFollowTheRules) {
  std::vector<uint8_t> side = DiskSide(GameFiles({}), 1);
  // No game is loaded yet, so both calls must cope with that, and selecting reports it.
  FdsInsertEject();
  FdsSelectSide();
  EXPECT_EQ(std::string(video_state.message_text), "Not FDS; can't select disk.");
  struct Case {
    int sides;
    std::vector<int> selections;
  } cases[] = {{4, {1, 2, 3, 0}}, {8, {1, 2, 3, 0, 1}}};
  for (const Case& c : cases) {
    ASSERT_NE(Load(DiskImage(std::vector<std::vector<uint8_t>>(c.sides, side), true)), nullptr);
    FdsSelectSide();
    EXPECT_EQ(std::string(video_state.message_text), "Eject disk before selecting.");
    FdsInsertEject();
    EXPECT_EQ(std::string(video_state.message_text), "Disk 0 Side A Ejected");
    for (int expected : c.selections) {
      FdsSelectSide();
      EXPECT_EQ(fds.selected_side, expected);
    }
    EmuCloseGame();
  }
  ASSERT_NE(Load(DiskImage({side, side}, true)), nullptr);
  FdsInsertEject();   // eject side A
  FdsSelectSide();
  EXPECT_EQ(std::string(video_state.message_text), "Disk 0 Side B Selected");
  FdsInsertEject();
  EXPECT_EQ(std::string(video_state.message_text), "Disk 0 Side B Inserted");
  EXPECT_EQ(fds.inserted_side, 1);
  // Bit 0 of $4032 is clear while a disk is inserted; after the eject the low three bits all read
  // 1.
  EXPECT_EQ(BusGetReader(0x4032)(0x4032) & 1, 0);
  FdsInsertEject();
  EXPECT_EQ(BusGetReader(0x4032)(0x4032) & 7, 7) << "no disk";
}

// ---- States ------------------------------------------------------------------------------------

TEST_F(FdsTest, AStateTakenWhileTheDiskIsReadResumesTheSameWay) {
  GameOptions o;
  o.write = true;
  ASSERT_NE(LoadGame(o, 4096), nullptr);
  // In 8 frames the drive passes at most 8 * 29781 / 150 = 1588 bytes, fewer than the 4096 of BIG,
  // so the boot cannot have finished.
  TestRunFrames(8);   // in the middle of the boot
  ASSERT_NE(RAM[0x0307], 0xA6);
  uint32_t pos = fds.disk_pos;
  EXPECT_GT(pos, 100u);
  uint8_t files_then = fds.sides[0][57];
  std::vector<uint8_t> state;
  ASSERT_TRUE(StateSaveToMemory(&state, 0));
  EXPECT_EQ(fds.disk_pos, pos);
  EXPECT_EQ(fds.sides[0][57], files_then) << "the save puts the sides back as they were";
  ASSERT_GT(TestFramesUntil(0x0307, 0xA6, 300), 0);
  // The program's append has changed the disk since the state was taken, so loading the state has
  // to undo a change to the side as well as move the head.
  EXPECT_EQ(fds.sides[0][57], files_then + 1);
  int done = 0;
  TestRunFrames(5);
  std::vector<uint8_t> ram_after(RAM, RAM + 2048);
  std::vector<uint8_t> side_after(fds.sides[0], fds.sides[0] + kSideBytes);
  ASSERT_TRUE(StateLoadFromMemory(state.data(), state.size(), 0));
  EXPECT_EQ(fds.disk_pos, pos);
  EXPECT_EQ(fds.sides[0][57], files_then) << "the disk as it was when the state was taken";
  done = TestFramesUntil(0x0307, 0xA6, 300);
  ASSERT_GT(done, 0);
  TestRunFrames(5);
  // Had the state left the appended file on the disk, the second run would append another and the
  // sides would differ.
  EXPECT_EQ(std::vector<uint8_t>(fds.sides[0], fds.sides[0] + kSideBytes), side_after);
  EXPECT_EQ(RAM[0x0304], ram_after[0x0304]);
  EXPECT_EQ(RAM[0x0306], ram_after[0x0306]);
}

// ---- Sound -------------------------------------------------------------------------------------

TEST_F(FdsTest, SoundEnvelopesStepOnEveryClockWithRate0AndTheOutputFollowsTheGains) {
  ASSERT_NE(LoadGame({}), nullptr);
  TestRunFrames(1);
  auto write = [](uint32_t a, uint8_t v) { BusGetWriter(a)(a, v); };
  // Bit 7 of $4089 opens the wave table for writing. The 64 samples are 63 in the first half and 0
  // in the second, and the checks below expect the output to be at a sample of 63.
  write(0x4089, 0x80);
  for (int i = 0; i < 64; i++) write(0x4040 + i, static_cast<uint8_t>(i < 32 ? 63 : 0));
  write(0x4089, 0x00);   // master volume 2/2
  write(0x4080, 0x80 | 20);
  EXPECT_EQ(BusGetReader(0x4090)(0x4090) & 0x3F, 20);
  // Sample * gain * 4 / master divisor: 63 * 20 * 4 / 2 = 2520.
  EXPECT_EQ(FdsSoundOutput(), 63 * 20 * 4 / 2);
  write(0x4080, 0x40);   // envelope up, divider 0
  write(0x408A, 0x00);
  write(0x4083, 0x00);
  // With divider 0 and rate 0 each clock is one envelope step, so five of them take the gain from
  // 20 to 25.
  for (int i = 0; i < 5; i++) FdsSoundClock();
  EXPECT_EQ(fds_sound.gain[0], 25);
  write(0x4080, 0x80 | 50);
  EXPECT_EQ(FdsSoundOutput(), 63 * 32 * 4 / 2) << "the gain counts up to 32";
  write(0x4089, 0x03);
  // Master volume 3 divides by 5 instead of 2: 8064 / 5 = 1612 in integer arithmetic, against 4032
  // before.
  EXPECT_EQ(FdsSoundOutput(), 63 * 32 * 4 / 5);
  // Modulation table entries go in through $4088.
  write(0x4087, 0x80);
  write(0x4088, 0x05);
  write(0x4088, 0x06);
  EXPECT_EQ(fds_sound.mod_table[0], 5);
  EXPECT_EQ(fds_sound.mod_table[1], 6);
  EXPECT_EQ(fds_sound.regs[5], 2);
}

}  // namespace
