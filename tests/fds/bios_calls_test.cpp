// The substitute BIOS's helper routines, called at their fixed addresses by
// a small program booted from a test disk: the program waits in a loop for
// a request (routine, A, X, Y and the word after the JSR), calls the
// routine and hands back A, X, Y and the flags. The tests check the
// results, RAM, the PPU's memories and OAM.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/boards/fds.h"
#include "core/bus.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/files/names.h"
#include "core/hooks.h"
#include "core/input/input.h"
#include "core/ppu/ppu.h"
#include "tests/fds/disk_image.h"
#include "tests/support/fixture.h"

namespace {

// The request block in RAM page 7 (MemFill tests fill pages 3-6).
enum : uint16_t { kRequest = 0x0700, kRoutine = 0x0702, kInA = 0x0704, kInX = 0x0705, kInY = 0x0706,
                  // A call's inputs and results share this block, so a new test must keep its own
                  // data clear of $0700-$070A and of the marks at $0710, $0711, $07FE and $07FF.
                  kOutA = 0x0707, kOutX = 0x0708, kOutY = 0x0709, kOutP = 0x070A, kReady = 0x07FF,
                  kGameNmis = 0x07FE };
// Program addresses.
enum : uint16_t { kTrampoline = 0x6F00, kNmi = 0x6F10, kIrq = 0x6F18, kFetch = 0x6F20, kJump = 0x6F30,
                  kSei = 0x6F60, kJumpIndex = 0x0710, kJumpMark = 0x0711 };

enum : uint16_t { Delay132 = 0xE149, Delayms = 0xE153, DisPFObj = 0xE161, EnPFObj = 0xE16B, DisObj = 0xE171,
                  EnObj = 0xE178, DisPF = 0xE17E, EnPF = 0xE185, VINTWait = 0xE1B2, CheckFileCount = 0xE2B7,
                  AdjustFileCount = 0xE2BB, GetDiskInfo = 0xE32A, VRAMStructWrite = 0xE7BB,
                  FetchDirectPtr = 0xE844, WriteVRAMBuffer = 0xE86A, ReadVRAMBuffer = 0xE8B3,
                  PrepareVRAMString = 0xE8D2, PrepareVRAMStrings = 0xE8E1, GetVRAMBufferByte = 0xE94F,
                  Pixel2NamConv = 0xE97D, Nam2PixelConv = 0xE997, Random = 0xE9B1, SpriteDMA = 0xE9C8,
                  CounterLogic = 0xE9D3, ReadPads = 0xE9EB, ReadDownPads = 0xEA1A, ReadOrDownPads = 0xEA1F,
                  ReadDownVerifyPads = 0xEA36, ReadOrDownVerifyPads = 0xEA4C, ReadDownExpPads = 0xEA68,
                  VRAMFill = 0xEA84, MemFill = 0xEAD2, SetScroll = 0xEAEA, JumpEngine = 0xEAFD,
                  LoadTileset = 0xEBAF, CheckDiskHeader = 0xE445, GetNumFiles = 0xE484, SetNumFiles = 0xE492,
                  FileMatchTest = 0xE4A0, SkipFiles = 0xE4DA };

// ServiceProgram() sets both while it assembles, so they hold nothing useful until the disk image
// has been built. Call() patches the bytes at param_at and StampCalls() compares the program
// counter with both.
uint16_t call_at, param_at;   // the JSR of the request loop and the two bytes after it

// Assembles the program from $6000 and pads with NOPs up to each fixed address. The pieces must
// stay in ascending order and fit in front of the next address, because a resize to a smaller size
// would cut off code already assembled.
std::vector<uint8_t> ServiceProgram() {
  Asm a(0x6000);
  a.LdaI(0x00).Sta(0x2000).Sta(0x00FF);     // NMI off
  a.LdaI(0xA6).Sta(kReady);
  uint16_t loop = a.Here();
  // The branch goes back five bytes, over itself (2) and the three-byte absolute LDA, so the
  // request is read afresh each time round.
  a.Lda(kRequest).B({0xF0, 0xFB});          // BEQ loop
  a.B({0xAE}).W(kInX).B({0xAC}).W(kInY).Lda(kInA);
  call_at = a.Here();
  // The trampoline is a JMP (kRoutine), which pushes nothing. The routine therefore finds this
  // JSR's return address on the stack and sees the two bytes after it as its parameter word.
  a.Jsr(kTrampoline);
  param_at = a.Here();
  a.B({0xEA, 0xEA});                        // the parameter word, or two NOPs
  // The flags are pushed first and A is stored before the PLA, since PLA replaces both A and the N
  // and Z flags. The stores in between leave the flags alone.
  a.B({0x08}).Sta(kOutA).B({0x8E}).W(kOutX).Sty(kOutY).B({0x68}).Sta(kOutP);   // PHP ... PLA
  // The request is cleared last, so a zero there tells Call() that all four results are stored.
  a.LdaI(0x00).Sta(kRequest).Jmp(loop);
  a.code.resize(kTrampoline - 0x6000, 0xEA);
  a.B({0x6C}).W(kRoutine);                  // JMP (routine)
  a.code.resize(kNmi - 0x6000, 0xEA);
  // INC and RTI: the game's handler only counts its calls, which lets a test tell whether the BIOS
  // passed an NMI on.
  a.Inc(kGameNmis).B({0x40});
  a.code.resize(kIrq - 0x6000, 0xEA);
  a.B({0x40});
  a.code.resize(kFetch - 0x6000, 0xEA);
  // The word fetched is the one after the JSR that called this routine, not one after this JSR. In
  // a request that is the word at param_at, and the RTS then returns behind it.
  a.Jsr(FetchDirectPtr).B({0x60});          // a game routine taking a word after its JSR
  a.code.resize(kJump - 0x6000, 0xEA);
  a.Lda(kJumpIndex).Jsr(JumpEngine);        // three targets storing $11, $22, $33
  uint16_t table = a.Here();
  // The targets start right after the six-byte table, and each takes six bytes: LDA immediate 2,
  // STA absolute 3, RTS 1. With the table at $6F36 they lie at $6F3C, $6F42 and $6F48; changing a
  // target's length means changing this sum.
  for (int i = 0; i < 3; i++) a.W(static_cast<uint16_t>(table + 6 + 6 * i));
  for (int i = 0; i < 3; i++) a.LdaI(0x11 * (i + 1)).Sta(kJumpMark).B({0x60});
  a.code.resize(kSei - 0x6000, 0xEA);
  // The interrupt flag stays set after the return, because the request loop pulls the saved flags
  // into A and never back into the status register.
  a.B({0x78, 0x60});                        // SEI, RTS
  return a.code;
}

// Ten bytes for $DFF6-$DFFF, low byte first: three NMI vectors that share one handler, then reset
// to $6000, then IRQ.
std::vector<uint8_t> Vectors() {
  return {kNmi & 0xFF, kNmi >> 8, kNmi & 0xFF, kNmi >> 8, kNmi & 0xFF, kNmi >> 8, 0x00, 0x60, kIrq & 0xFF, kIrq >> 8};
}

// The ids, names, order and sizes here are also expected results: GetDiskInfo lists them, and the
// disk step test counts on two files with id 0 ahead of one with id 5.
std::vector<DiskFile> ServiceFiles() {
  return {{0, "VECTORS", 0xDFF6, 0, Vectors()},
          {0, "MAIN", 0x6000, 0, ServiceProgram()},
          {5, "EXTRA", 0x7000, 0, std::vector<uint8_t>(32, 0x77)}};
}

struct Regs {
  uint8_t a, x, y, p;
};

// Reads the mapped pages directly, so neither the PPU's address register nor its read buffer
// moves. Pattern pages are indexed with the whole address, name table pages with its low ten bits:
// $2441 is page 1, offset $41. Addresses from $3000 up also land in the name tables, so the
// palette can't be read this way.
uint8_t PpuPeek(uint16_t a) {
  a &= 0x3FFF;
  if (a < 0x2000) return chr_pages[a >> 10][a];
  return nt_pages[(a >> 10) & 3][a & 0x3FF];
}
// Unlike PpuPeek() this does not fold the address, so pass one below $4000.
void PpuPoke(uint16_t a, uint8_t v) {
  if (a < 0x2000) chr_pages[a >> 10][a] = v;
  else nt_pages[(a >> 10) & 3][a & 0x3FF] = v;
}
// Valid only for $0000-$07FF and for addresses from $6000 that lie inside fds.ram. Anything
// between would index in front of the array.
uint8_t* Cpu(uint16_t a) { return a < 0x0800 ? &RAM[a] : &fds.ram[a - 0x6000]; }
void Put(uint16_t a, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); i++) *Cpu(static_cast<uint16_t>(a + i)) = bytes[i];
}
std::vector<uint8_t> Get(uint16_t a, size_t n) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < n; i++) out.push_back(*Cpu(static_cast<uint16_t>(a + i)));
  return out;
}

// Cycle stamps of the request's JSR and of its return (no parameter word).
uint64_t stamp_call, stamp_return;
// Runs as the CPU trace hook. The return is seen because the NOP at param_at is executed; a
// routine that takes a parameter word skips that address and would leave an old stamp_return
// behind.
void StampCalls() {
  uint64_t now = cpu_timestamp_base + cpu_timestamp;
  if (cpu.pc == call_at) stamp_call = now;
  if (cpu.pc == param_at) stamp_return = now;
}
// The same address serves to install and to remove the hooks, so this object has to outlive every
// test.
const ToolHooks stamp_hooks{.cpu_trace = StampCalls};

class BiosCallTest : public ::testing::Test {
 protected:
  // Each test boots its own emulator and disk in a new temporary directory, so changes to the file
  // count or RAM made by one test are not carried to the next through the image.
  void SetUp() override {
    TestHostInstall();
    // mkdtemp replaces the X's in place, which is why the template is copied into a writable
    // array.
    strcpy(dir, "/tmp/zorven-fdsbios-XXXXXX");
    ASSERT_NE(mkdtemp(dir), nullptr);
    EmuSetBaseDirectory(dir);
    ASSERT_TRUE(EmuInitialize());
    FdsSetBiosChoice("builtin");
    image = DiskImage({DiskSide(ServiceFiles())}, true);
    ASSERT_NE(EmuLoadGameFromMemory(image.data(), static_cast<uint32_t>(image.size()), "calls.fds"), nullptr)
        << TestHostErrors();
    InputUseGamepads(false);
    // The program writes $A6 only after it has turned the NMI off, so from here on it is about to
    // enter the request loop or already in it.
    ASSERT_GT(TestFramesUntil(kReady, 0xA6, 120), 0) << "the program booted";
  }
  void TearDown() override {
    // Only the delay test installs these hooks. Removing them here also covers that test ending
    // early on a failed assertion.
    ToolHooksRemove(&stamp_hooks);
    EmuCloseGame();
    FdsSetBiosChoice("");
    std::string command = std::string("rm -rf ") + dir;
    (void)!system(command.c_str());
  }
  // Calls routine with A, X, Y and (param >= 0) the word after the JSR.
  static Regs Call(uint16_t routine, uint8_t a = 0, uint8_t x = 0, uint8_t y = 0, int param = -1, int limit = 10) {
    // Low byte first, as JMP (kRoutine) reads it.
    RAM[kRoutine] = routine & 0xFF;
    RAM[kRoutine + 1] = routine >> 8;
    RAM[kInA] = a;
    RAM[kInX] = x;
    RAM[kInY] = y;
    // The NOPs must be put back on each call without a parameter, or the word left by an earlier
    // call would be executed as code after the return.
    if (param < 0) Put(param_at, {0xEA, 0xEA});
    else Put(param_at, {static_cast<uint8_t>(param), static_cast<uint8_t>(param >> 8)});
    RAM[kRequest] = 1;
    // The limit is in frames; calls that run the disk pass 200 instead of the default 10. A
    // timeout records a failure but does not stop the test, and the registers returned below are
    // then left over from an earlier call.
    EXPECT_GT(TestFramesUntil(kRequest, 0, limit), 0) << "the call to $" << std::hex << routine << " returned";
    return {RAM[kOutA], RAM[kOutX], RAM[kOutY], RAM[kOutP]};
  }
  char dir[64];
  std::vector<uint8_t> image;
};

// ---- Timing and the PPU switches ----------------------------------------------------

TEST_F(BiosCallTest, DelaysTakeTheirCycles) {
  ASSERT_TRUE(ToolHooksInstall(&stamp_hooks));
  Call(Delay132);
  EXPECT_EQ(stamp_return - stamp_call, 132u + 5) << "132 from the JSR, 5 more for the request's JMP ()";
  for (int ms : {1, 3, 10}) {
    Call(Delayms, 0, 0, static_cast<uint8_t>(ms));
    double cycles = static_cast<double>(stamp_return - stamp_call);
    // An NTSC CPU runs about 1789.77 cycles in a millisecond, so 3 ms is about 5369 cycles. The
    // margin of 30 takes in the call's overhead and the rounding to whole loops.
    EXPECT_NEAR(cycles, 1789.77 * ms, 30) << ms << " ms";
  }
}

TEST_F(BiosCallTest, PpuSwitchesChangeTheirBitsOfTheMaskAndItsShadow) {
  // Bit 3 of the mask shows the background and bit 4 the sprites. DisPFObj clears both, $1E to
  // $06, and EnPFObj sets both, $01 to $19; the other bits must come through unchanged.
  struct Case {
    uint16_t routine;
    uint8_t before, after;
  } cases[] = {{DisPFObj, 0x1E, 0x06}, {EnPFObj, 0x01, 0x19}, {DisObj, 0x1E, 0x0E},
               {EnObj, 0x08, 0x18},    {DisPF, 0x1E, 0x16},   {EnPF, 0x10, 0x18}};
  for (const Case& c : cases) {
    // Only the shadow at $FE is preset, so the value checked in ppu.mask below must have been
    // worked out from the shadow.
    RAM[0xFE] = c.before;
    Call(c.routine);
    EXPECT_EQ(RAM[0xFE], c.after) << std::hex << c.routine;
    EXPECT_EQ(ppu.mask, c.after) << std::hex << c.routine;
  }
}

TEST_F(BiosCallTest, VintWaitReturnsAtTheNextNmiAndLeavesTheNmiOff) {
  // The count is compared with this snapshot because the program never clears it.
  uint8_t game_nmis = RAM[kGameNmis];
  ASSERT_EQ(RAM[0x0100], 0xC0);
  // Three distinct register values show that each one is preserved, and the limit of three frames
  // that the wait ends at an early NMI.
  Regs r = Call(VINTWait, 0x5A, 0x3C, 0x11, -1, 3);
  EXPECT_EQ(r.a, 0x5A);
  EXPECT_EQ(r.x, 0x3C);
  EXPECT_EQ(r.y, 0x11);
  EXPECT_EQ(r.p & 0x04, 0) << "the NMI's interrupt flag is not kept";
  EXPECT_EQ(RAM[0x0100], 0xC0) << "the NMI mode is restored";
  EXPECT_EQ(RAM[0xFF] & 0x80, 0);
  EXPECT_EQ(ppu.ctrl & 0x80, 0);
  EXPECT_EQ(RAM[kGameNmis], game_nmis) << "the game's handler was not called";
  // NMI mode 0 outside VINTWait returns at once.
  RAM[0x0100] = 0x00;
  RAM[0xFF] = 0x80;
  // Shadow and register both turn the NMI on, so NMIs arrive during the four frames that follow.
  // The call to Delay132 then shows that the program still answers after them.
  PpuWriteRegister(0x2000, 0x80);
  TestRunFrames(4);
  Call(Delay132);
  EXPECT_EQ(RAM[kGameNmis], game_nmis);
}

// ---- Parameters after the JSR ---------------------------------------------------------

TEST_F(BiosCallTest, FetchDirectPtrTakesTheWordAfterItsCallersJsr) {
  // That the call returns at all is part of the test: if the word were not skipped, $EF and $BE
  // would run as code.
  Call(kFetch, 0, 0, 0, 0xBEEF);
  EXPECT_EQ(RAM[0x00], 0xEF);
  EXPECT_EQ(RAM[0x01], 0xBE);
}

TEST_F(BiosCallTest, JumpEngineJumpsThroughTheTableAfterTheJsr) {
  for (int i = 0; i < 3; i++) {
    // The index goes through RAM because the routine at kJump loads A itself; the A passed in a
    // request is overwritten.
    RAM[kJumpIndex] = static_cast<uint8_t>(i);
    RAM[kJumpMark] = 0;
    Call(kJump);
    EXPECT_EQ(RAM[kJumpMark], 0x11 * (i + 1)) << i;
  }
}

// ---- VRAM structures and the VRAM buffer ------------------------------------------------

TEST_F(BiosCallTest, VramStructWriteFollowsItsEntriesCallsAndReturns) {
  // An entry is the address, high byte first, then a count byte: bit 7 steps down by 32, bit 6
  // repeats one byte, and the low six bits are the length, with 0 meaning 64. So $82 puts D at
  // $2140 and E at $2160. $4C calls another structure, its pointer low byte first, $60 returns
  // from it and $FF ends the whole.
  Put(0x7400, {0x21, 0x00, 0x03, 'A', 'B', 'C',         // three bytes across
               0x21, 0x40, 0x82, 'D', 'E',              // two down
               0x4C, 0x80, 0x74,                        // the structure at $7480
               0x22, 0x00, 0x45, 'F',                   // one byte five times
               0x20, 0x40, 0x40, 'G',                   // one byte, length 0: 64 times
               0xFF});
  Put(0x7480, {0x23, 0x00, 0x01, 'S', 0x60});
  Call(VRAMStructWrite, 0, 0, 0, 0x7400);
  struct Expect {
    uint16_t address;
    uint8_t value;
  } expect[] = {{0x2100, 'A'}, {0x2101, 'B'}, {0x2102, 'C'}, {0x2140, 'D'}, {0x2160, 'E'},
                {0x2141, 0},   {0x2300, 'S'}, {0x2200, 'F'}, {0x2204, 'F'}, {0x2205, 0},
                {0x2040, 'G'}, {0x207F, 'G'}, {0x2080, 0}};
  // The zero entries sit just past a run or beside a column, and catch a length or a step that is
  // wrong.
  for (const Expect& e : expect) EXPECT_EQ(PpuPeek(e.address), e.value) << std::hex << e.address;
}

TEST_F(BiosCallTest, VramBufferIsFilledWrittenAndReadBack) {
  // The first byte is the capacity, the second the bytes in use, and the data from $0302 ends with
  // $FF.
  Put(0x0300, {0x20, 0x00, 0xFF});   // room for 32 bytes, empty
  Put(0x7500, {'X', 'Y', 'Z'});
  Put(0x7510, {'A', 'B', 'C', 'D', 'E', 'F'});
  EXPECT_EQ(Call(PrepareVRAMString, 0x21, 0x05, 3, 0x7500).a, 0);
  // Y packs two numbers: $23 is 2 rows of 3 bytes, the second row 32 addresses below the first.
  // Each row gets its own three-byte header, so this adds 2 * (3 + 3) = 12 bytes.
  EXPECT_EQ(Call(PrepareVRAMStrings, 0x22, 0x00, 0x23, 0x7510).a, 0);
  std::vector<uint8_t> buffer = {0x21, 0x05, 3, 'X', 'Y', 'Z', 0x22, 0x00, 3, 'A', 'B', 'C',
                                 0x22, 0x20, 3, 'D', 'E', 'F', 0xFF};
  EXPECT_EQ(Get(0x0302, buffer.size()), buffer);
  // 6 bytes from the first call and 12 from the second; the closing $FF is not counted.
  EXPECT_EQ(RAM[0x0301], 18);
  // 18 + 3 + 12 = 33 is one more than the capacity of 32. A refused string must leave both the
  // count and the contents as they were.
  EXPECT_EQ(Call(PrepareVRAMString, 0x20, 0x00, 12, 0x7500).a, 0xFF) << "no room for 15 more";
  EXPECT_EQ(RAM[0x0301], 18);
  EXPECT_EQ(Get(0x0302, buffer.size()), buffer);
  Call(WriteVRAMBuffer);
  struct Expect {
    uint16_t address;
    uint8_t value;
  } expect[] = {{0x2105, 'X'}, {0x2107, 'Z'}, {0x2200, 'A'}, {0x2202, 'C'}, {0x2220, 'D'}, {0x2222, 'F'},
                {0x2203, 0}};
  for (const Expect& e : expect) EXPECT_EQ(PpuPeek(e.address), e.value) << std::hex << e.address;
  // Writing the buffer out also empties it: the count goes to 0 and the end mark moves to the
  // front.
  EXPECT_EQ(RAM[0x0301], 0);
  EXPECT_EQ(RAM[0x0302], 0xFF);
  // The read buffer: address high, low, the byte read.
  Put(0x0340, {0x21, 0x06, 0, 0x22, 0x21, 0});
  // X is the buffer's offset in page 3 and Y the number of three-byte entries, here two from
  // $0340.
  Call(ReadVRAMBuffer, 0, 0x40, 2);
  EXPECT_EQ(RAM[0x0342], 'Y');
  EXPECT_EQ(RAM[0x0345], 'E');
  Put(0x0000, {0x22, 0x21});
  Regs found = Call(GetVRAMBufferByte, 0, 0x40, 2);
  EXPECT_EQ(found.a, 'E');
  EXPECT_EQ(found.p & 1, 0) << "carry clear: found";
  // $2222 does hold the F written above, but only the entries in the buffer are searched.
  Put(0x0000, {0x22, 0x22});
  EXPECT_EQ(Call(GetVRAMBufferByte, 0, 0x40, 2).p & 1, 1) << "carry set: not in the buffer";
}

// ---- Coordinates, Random, sprites, counters ---------------------------------------------

TEST_F(BiosCallTest, PixelsAndNameTableAddressesConvertBothWays) {
  struct Case {
    uint8_t x, y;
    uint16_t address;
    uint8_t tile_x, tile_y;   // the pixel Nam2PixelConv gives back
  } cases[] = {{0, 0, 0x2000, 0, 0},        {255, 239, 0x23BF, 248, 232}, {8, 8, 0x2021, 8, 8},
               {100, 50, 0x20CC, 96, 48},   {17, 200, 0x2322, 16, 200}};
  // Pixel (100, 50) is in column 100 / 8 = 12 and row 50 / 8 = 6, so the address is $2000 + 6 * 32
  // + 12 = $20CC. Converting back gives the tile's corner, (96, 48), as the low three bits are
  // lost.
  for (const Case& c : cases) {
    Put(0x0002, {c.x, c.y});
    Call(Pixel2NamConv);
    EXPECT_EQ(RAM[0x00] << 8 | RAM[0x01], c.address) << int(c.x) << "," << int(c.y);
    Put(0x0000, {static_cast<uint8_t>(c.address >> 8), static_cast<uint8_t>(c.address)});
    Call(Nam2PixelConv);
    EXPECT_EQ(RAM[0x02], c.tile_x) << std::hex << c.address;
    EXPECT_EQ(RAM[0x03], c.tile_y) << std::hex << c.address;
  }
}

TEST_F(BiosCallTest, RandomShiftsItsRegisterWithTheBit1Feedback) {
  std::vector<uint8_t> reg = {0xA5, 0x3C, 0x0F};
  Put(0x0010, reg);
  for (int step = 0; step < 6; step++) {
    int bytes = step < 4 ? 2 : 3;
    // Bit 1 of the first two bytes, XORed, enters at the top of the first byte, and each byte's
    // bit 0 moves on to the next. In the first step $A5 and $3C both have bit 1 clear, so 0
    // enters: $A5 becomes $52, and its bit 0 turns $3C into $9E.
    int carry = ((reg[0] ^ reg[1]) >> 1) & 1;
    for (int i = 0; i < bytes; i++) {
      int out = reg[i] & 1;
      reg[i] = static_cast<uint8_t>(carry << 7 | reg[i] >> 1);
      carry = out;
    }
    Call(Random, 0, 0x10, static_cast<uint8_t>(bytes));
    // All three bytes are compared in every step, so the two-byte steps also show that the third
    // byte is left alone.
    EXPECT_EQ(Get(0x0010, 3), reg) << "step " << step;
  }
}

TEST_F(BiosCallTest, SpriteDmaCopiesPage2ToOam) {
  // Since 7 is odd, the 256 values are all different, and a shifted or repeated copy can't pass.
  for (int i = 0; i < 256; i++) RAM[0x0200 + i] = static_cast<uint8_t>(i * 7 + 3);
  // The OAM address starts off zero on purpose: the routine has to reset it, or the page would
  // land 16 bytes further on.
  PpuWriteRegister(0x2003, 0x10);
  Call(SpriteDMA);
  for (int i = 0; i < 256; i++) ASSERT_EQ(ppu.oam[i], static_cast<uint8_t>(i * 7 + 3)) << i;
}

TEST_F(BiosCallTest, CounterLogicCountsTheFastOnesAndTheSlowOnesAtTheWrap) {
  // $20 the 9..0 counter, $21-$22 every call, $23-$24 when $20 wraps.
  struct Case {
    std::vector<uint8_t> before, after;
  } cases[] = {{{3, 5, 0, 7, 1}, {2, 4, 0, 7, 1}},
               {{0, 5, 1, 7, 0}, {9, 4, 0, 6, 0}},
               {{1, 0, 0, 0, 2}, {0, 0, 0, 0, 2}}};
  for (const Case& c : cases) {
    Put(0x0020, c.before);
    // X is the 9..0 counter, A the last of the fast counters and Y the last of the slow ones. The
    // wrap is the step from 0 to 9, not the arrival at 0, so going from 1 to 0 leaves the slow
    // counters alone. A counter already at 0 stays there.
    Call(CounterLogic, 0x22, 0x20, 0x24);
    EXPECT_EQ(Get(0x0020, 5), c.after) << int(c.before[0]);
  }
}

// ---- Pads ----------------------------------------------------------------------------------

TEST_F(BiosCallTest, PadReadersGiveThePadsAndTheNewlyPressedButtons) {
  struct Case {
    uint16_t routine;
    uint8_t pad1, pad2;
    std::vector<uint8_t> f5_f8;
  } cases[] = {
      {ReadPads, PadA | PadStart, PadB | PadUp, {0x90, 0x48}},
      {ReadDownPads, PadA | PadStart, PadB | PadUp, {0x90, 0x48, 0x90, 0x48}},
      {ReadDownPads, PadA | PadStart, PadB | PadUp, {0x00, 0x00, 0x90, 0x48}},
      {ReadDownVerifyPads, PadA | PadB, PadB | PadUp, {0x40, 0x00, 0xC0, 0x48}},
      {ReadOrDownPads, PadA | PadB | PadRight, PadB, {0x01, 0x00, 0xC1, 0x40}},
      {ReadOrDownVerifyPads, 0, PadDown | PadB, {0x00, 0x04, 0x00, 0x44}},
  };
  Put(0x00F5, {0, 0, 0, 0});   // power-on RAM is not cleared
  // The order of the rows matters, because newly pressed means not set in $F7-$F8 from the call
  // before. ReadPads fills only $F5-$F6, so the first ReadDownPads reports everything and the
  // second, with the same buttons held, nothing. Going from $90 to $C0 then reports just $40.
  for (const Case& c : cases) {
    InputSetPad(0, c.pad1);
    InputSetPad(1, c.pad2);
    Call(c.routine);
    EXPECT_EQ(Get(0x00F5, c.f5_f8.size()), c.f5_f8) << std::hex << c.routine;
  }
  // With the expansion pads: newly pressed into $F1-$F4, the pads into $F5-$F8.
  Put(0x00F1, {0, 0, 0, 0, 0x20, 0, 0, 0});   // Select held before
  InputSetPad(0, PadSelect | PadLeft);
  InputSetPad(1, PadA);
  Call(ReadDownExpPads);
  EXPECT_EQ(Get(0x00F1, 8), (std::vector<uint8_t>{0x02, 0x80, 0, 0, 0x22, 0x80, 0, 0}));
}

// ---- Fills, scroll, tiles -----------------------------------------------------------------

TEST_F(BiosCallTest, VramFillFillsANameTableOrPatternRows) {
  // From $20 up, A picks a name table: X fills its 960 tiles and Y its 64 attribute bytes. Below
  // that, Y is the number of 256-byte rows.
  Call(VRAMFill, 0x20, 0x41, 0x55);
  EXPECT_EQ(PpuPeek(0x2000), 0x41);
  EXPECT_EQ(PpuPeek(0x23BF), 0x41);
  EXPECT_EQ(PpuPeek(0x23C0), 0x55);
  EXPECT_EQ(PpuPeek(0x23FF), 0x55);
  // Marks on both sides of $1000-$11FF, to catch a fill that starts early or runs on.
  PpuPoke(0x0FFF, 0x33);
  PpuPoke(0x1200, 0x33);
  Call(VRAMFill, 0x10, 0xAA, 2);
  EXPECT_EQ(PpuPeek(0x1000), 0xAA);
  EXPECT_EQ(PpuPeek(0x11FF), 0xAA);
  EXPECT_EQ(PpuPeek(0x0FFF), 0x33);
  EXPECT_EQ(PpuPeek(0x1200), 0x33) << "two rows of 256 bytes";
}

TEST_F(BiosCallTest, MemFillFillsWholePagesAndSparesTheStackInUse) {
  RAM[0x02FF] = 0x11;
  RAM[0x0700 + 0x20] = 0x11;
  // A is the value, X the first page and Y the last, inclusive. Page 7 must be left out because
  // the request block is there.
  Call(MemFill, 0xE5, 0x03, 0x06);
  for (uint16_t a = 0x0300; a < 0x0700; a++) ASSERT_EQ(RAM[a], 0xE5) << std::hex << a;
  EXPECT_EQ(RAM[0x02FF], 0x11);
  EXPECT_EQ(RAM[0x0720], 0x11);
  EXPECT_EQ(Call(MemFill, 0xC0, 0x06, 0x03).a, 0xC0) << "last page below the first: nothing";
  EXPECT_EQ(RAM[0x0300], 0xE5);
  // Filling page 1 passes over the live stack; the call could not return if its own return address
  // were overwritten.
  Call(MemFill, 0xC0, 0x01, 0x01);   // the BIOS's mode bytes get the game's $C0
  EXPECT_EQ(RAM[0x0104], 0xC0);
  RAM[0x0080] = 0x77;
  Call(MemFill, 0x00, 0x00, 0x00);
  EXPECT_EQ(RAM[0x0080], 0x00);
}

TEST_F(BiosCallTest, SetScrollWritesTheScrollAndControlShadows) {
  Put(0x00FC, {0x10, 0x2B});   // Y, X
  RAM[0xFF] = 0x01;
  Call(SetScroll);
  EXPECT_EQ(ppu.ctrl, 0x01);
  // X = $2B is 43, coarse 5 and fine 3; Y = $10 is 16, coarse 2 and fine 0. With name table 1 that
  // makes $0400 + 2 * 32 + 5 = $0445.
  EXPECT_EQ(ppu.vram_temp, 0x0445) << "name table 1, coarse Y 2, coarse X 5";
  EXPECT_EQ(ppu.fine_x, 3);
}

TEST_F(BiosCallTest, LoadTilesetCopiesTilesInEachModeAndReadsThemBack) {
  std::vector<uint8_t> data(32);
  // The values run from 1 to 32, so no data byte can be mistaken for a plane filled with zeros.
  for (int i = 0; i < 32; i++) data[i] = static_cast<uint8_t>(i + 1);
  Put(0x7600, data);
  auto plane = [&](int from) { return std::vector<uint8_t>(data.begin() + from, data.begin() + from + 8); };
  const std::vector<uint8_t> zero(8, 0);
  struct Case {
    uint8_t mode;
    std::vector<std::vector<uint8_t>> planes;   // tile 0 low, high, tile 1 low, high
  } cases[] = {{0, {plane(0), plane(8), plane(16), plane(24)}},
               {1, {plane(0), zero, plane(8), zero}},
               {2, {zero, plane(0), zero, plane(8)}},
               {3, {plane(0), plane(0), plane(8), plane(8)}}};
  for (const Case& c : cases) {
    // Y and the high half of A form the address, $0A and $20 giving $0A20, and X counts the tiles.
    // The low two bits of A are the mode: mode 0 takes 16 bytes a tile, the others 8, which is why
    // their second tile starts at plane(8).
    Call(LoadTileset, static_cast<uint8_t>(0x20 | c.mode), 2, 0x0A, 0x7600);
    for (int p = 0; p < 4; p++)
      for (int i = 0; i < 8; i++)
        EXPECT_EQ(PpuPeek(static_cast<uint16_t>(0x0A20 + p * 8 + i)), c.planes[p][i]) << int(c.mode) << " " << p;
  }
  // Bit 2 of A turns the copy round, from the PPU to RAM. The pattern memory still holds what the
  // last case wrote, so the cases must end with mode 3 for the comparison below.
  Call(LoadTileset, 0x20 | 0x04, 2, 0x0A, 0x7700);
  std::vector<uint8_t> back;
  for (const auto& p : cases[3].planes) back.insert(back.end(), p.begin(), p.end());
  EXPECT_EQ(Get(0x7700, 32), back);
}

// ---- File count and disk information ------------------------------------------------------

TEST_F(BiosCallTest, GetDiskInfoListsTheDisksIdAndFiles) {
  EXPECT_EQ(Call(GetDiskInfo, 0, 0, 0, 0x7800, 200).a, 0);
  // The expected list is the disk's id, the number of files, an id and an eight-character name for
  // each file, and the total size with its high byte first.
  std::vector<uint8_t> expect = TestDiskId();
  expect.push_back(3);
  for (auto [id, name] : {std::pair<uint8_t, const char*>{0, "VECTORS "}, {0, "MAIN    "}, {5, "EXTRA   "}}) {
    expect.push_back(id);
    expect.insert(expect.end(), name, name + 8);
  }
  // Only the files' data is counted: 10 + 3938 + 32 = 3980, or $0F8C, stored as $0F, $8C.
  size_t size = 10 + ServiceProgram().size() + 32;
  expect.push_back(static_cast<uint8_t>(size >> 8));
  expect.push_back(static_cast<uint8_t>(size));
  EXPECT_EQ(Get(0x7800, expect.size()), expect);
}

TEST_F(BiosCallTest, FileCountCallsSetAndLowerTheCountWithinTheFilesThere) {
  std::vector<uint8_t> id = TestDiskId();
  Put(0x7900, id);
  id[2] = 'Q';
  Put(0x7910, id);
  struct Case {
    uint16_t routine;
    uint8_t a;
    uint16_t id;
    uint8_t error, count;
  } cases[] = {{CheckFileCount, 2, 0x7900, 0x00, 2}, {CheckFileCount, 3, 0x7900, 0x31, 2},
               {AdjustFileCount, 1, 0x7900, 0x00, 1}, {AdjustFileCount, 2, 0x7900, 0x31, 1},
               {AdjustFileCount, 1, 0x7910, 0x06, 1}, {AdjustFileCount, 1, 0x7900, 0x00, 0}};
  // Each row starts from the count the row before left on the disk. CheckFileCount sets the count
  // to A and AdjustFileCount lowers it by A: 3 down to 2, then 2 - 1 = 1. Taking 2 from 1 gives
  // $31, a wrong id gives $06, and both leave the count alone.
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.routine, c.a, 0, 0, c.id, 200).a, c.error) << std::hex << c.routine << " " << int(c.a);
    // The disk header block takes bytes 0-55 of the side, byte 56 is the next block's code and
    // byte 57 the file count.
    EXPECT_EQ(fds.sides[0][57], c.count) << std::hex << c.routine << " " << int(c.a);
  }
}

// ---- The disk steps a game sequences itself ------------------------------------------

TEST_F(BiosCallTest, DiskStepsCheckCountMatchAndSkipFilesInSequence) {
  Call(kSei);   // a game runs its disk steps with interrupts off throughout
  std::vector<uint8_t> id = TestDiskId();
  Put(0x7900, id);
  id[2] = 'Q';
  Put(0x7910, id);
  Put(0x7A00, {5, 0xFF});   // wants the id 5 file
  Put(0x7A10, {0xFF});      // the boot files (ids up to 0)
  // Starts a sequence: it goes back to the beginning of the disk, which is why each new pass over
  // the files calls it first. $00-$01 point to the id to compare.
  auto check = [](uint16_t disk_id) {
    RAM[0x00] = disk_id & 0xFF;
    RAM[0x01] = disk_id >> 8;
    return Call(CheckDiskHeader, 0, 0, 0, -1, 200).a;
  };
  // Checks the next file against the id list that $02-$03 point to. The call's own result only
  // says that the disk step worked; whether the file matched is in $09, with 0 for a match.
  auto match = [](uint16_t list) {
    RAM[0x02] = list & 0xFF;
    RAM[0x03] = list >> 8;
    return Call(FileMatchTest, 0, 0, 0, -1, 200).a;
  };
  EXPECT_EQ(check(0x7910), 0x06) << "the third id byte differs";
  ASSERT_EQ(check(0x7900), 0x00);
  // Cleared first, so the 3 below has to come from the disk.
  RAM[0x06] = 0;
  EXPECT_EQ(Call(GetNumFiles, 0, 0, 0, -1, 200).a, 0x00);
  EXPECT_EQ(RAM[0x06], 3);
  // Skips the two boot files, so the match that follows meets the file with id 5. The count in $06
  // has to survive the call.
  RAM[0x06] = 2;
  EXPECT_EQ(Call(SkipFiles, 0, 0, 0, -1, 200).a, 0x00);
  EXPECT_EQ(RAM[0x06], 2);
  // $0E goes up by one for a match only: 7 to 8 here, still 8 after the mismatch below, then 9
  // after the boot list's match.
  RAM[0x0E] = 7;
  EXPECT_EQ(match(0x7A00), 0x00);
  EXPECT_EQ(RAM[0x09], 0) << "the third file (id 5) is in the list";
  EXPECT_EQ(RAM[0x0E], 8);

  // Again from the start: the first file (id 0) against both lists.
  ASSERT_EQ(check(0x7900), 0x00);
  EXPECT_EQ(Call(GetNumFiles, 0, 0, 0, -1, 200).a, 0x00);
  EXPECT_EQ(match(0x7A00), 0x00);
  EXPECT_EQ(RAM[0x09], 1) << "id 0 is not in the list";
  EXPECT_EQ(RAM[0x0E], 8);
  ASSERT_EQ(check(0x7900), 0x00);
  EXPECT_EQ(Call(GetNumFiles, 0, 0, 0, -1, 200).a, 0x00);
  EXPECT_EQ(match(0x7A10), 0x00);
  EXPECT_EQ(RAM[0x09], 0) << "id 0 is a boot file";
  EXPECT_EQ(RAM[0x0E], 9);
}

TEST_F(BiosCallTest, SetNumFilesWritesTheCountAfterTheHeader) {
  Call(kSei);   // a game runs its disk steps with interrupts off throughout
  std::vector<uint8_t> id = TestDiskId();
  Put(0x7900, id);
  RAM[0x00] = 0x00;
  RAM[0x01] = 0x79;
  ASSERT_EQ(Call(CheckDiskHeader, 0, 0, 0, -1, 200).a, 0x00);
  // The count is written at the disk's current position, so this must directly follow a header
  // check that succeeded.
  EXPECT_EQ(Call(SetNumFiles, 2, 0, 0, -1, 200).a, 0x00);
  EXPECT_EQ(fds.sides[0][57], 2);
  // The count reads back through the steps.
  ASSERT_EQ(Call(CheckDiskHeader, 0, 0, 0, -1, 200).a, 0x00);
  EXPECT_EQ(Call(GetNumFiles, 0, 0, 0, -1, 200).a, 0x00);
  EXPECT_EQ(RAM[0x06], 2);
}

}  // namespace
