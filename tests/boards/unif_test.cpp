// The UNIF loader: chunk parsing, messages, the digest, board selection by
// name and the handling of damaged images.
#include "core/boards/unif.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "core/boards/board.h"
#include "core/boards/mmc1.h"
#include "core/cpu.h"
#include "core/emu.h"
#include "core/files/file.h"
#include "core/files/names.h"
#include "core/state/state.h"
#include "tests/boards/board_fixture.h"
#include "tests/support/files.h"
#include "tests/support/fixture.h"

namespace {

// Builds an image in memory: a 32-byte header with the magic and a revision number, then chunks in
// call order. The calls return the builder so they can be chained, and data is open so that tests
// can damage the bytes.
struct UnifBuilder {
  std::vector<uint8_t> data;
  UnifBuilder() {
    data.assign(32, 0);
    memcpy(data.data(), "UNIF", 4);
    data[4] = 7;
  }
  // A chunk is a four-character id, a 32-bit length with the low byte first, then the body. A body
  // of 8192 bytes gets the length 00 20 00 00.
  UnifBuilder& Chunk(const char* id, const std::vector<uint8_t>& body) {
    data.insert(data.end(), id, id + 4);
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; i++) data.push_back(static_cast<uint8_t>(n >> (8 * i)));
    data.insert(data.end(), body.begin(), body.end());
    return *this;
  }
  // The closing zero counts towards the length, so "NROM" makes a body of 5 bytes.
  UnifBuilder& Text(const char* id, const std::string& text) {
    std::vector<uint8_t> body(text.begin(), text.end());
    body.push_back(0);
    return Chunk(id, body);
  }
};

// Each byte holds the number of its bank, with banks_of being the bytes per bank. Filled(32768,
// 8192) holds 0 to 3, so one read from a mapped page tells which bank is there.
std::vector<uint8_t> Filled(size_t size, int banks_of) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; i++) v[i] = static_cast<uint8_t>(i / banks_of);
  return v;
}

// Calls the UNIF loader directly, without the whole game loader, so the fixture supplies the
// game_info and file names the loader expects and sends the board's events itself.
class UnifTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    memset(&game, 0, sizeof(game));
    // -1 is no valid input device, so a test can tell whether a chunk has set the port.
    game.input[0] = game.input[1] = -1;
    game.video_system = VideoSystem::UserChoice;
    game_info = &game;
    // Battery files of these images go to a scratch folder.
    static std::string scratch;
    // The folder name is static, so all tests in one process share a single scratch folder.
    if (scratch.empty()) scratch = TestMakeTempDir("zorven-unif");
    ASSERT_FALSE(scratch.empty());
    EmuSetBaseDirectory(scratch.c_str());
    EmuSetGameFileBase("test.unf");
  }
  void TearDown() override {
    // Close runs while game_info still points at game. Tests that close an image themselves set
    // loaded to false, so it is not closed twice.
    if (loaded && game_hooks.event) game_hooks.event(GameEvent::Close);
    free(game.name);
    game_info = nullptr;
    info.close = nullptr;
    BoardTest::TearDown();
  }
  // The file is closed whatever the result, and the tests read banks after that, so the loader
  // must hold its own copy of the parts. The result is kept for TearDown.
  bool Load(const UnifBuilder& b) {
    GameFile* f = GameFileFromMemory(b.data.data(), static_cast<uint32_t>(b.data.size()), "test.unf");
    loaded = UnifLoad(f, "test.unf");
    GameFileClose(f);
    return loaded;
  }
  // This is a plain substring search, so expected texts end in a newline where the end of the line
  // matters.
  bool Logged(const std::string& text) const { return TestHostMessages().find(text) != std::string::npos; }
  bool Errored(const std::string& text) const { return TestHostErrors().find(text) != std::string::npos; }
  // A valid image with all PRG and CHR banks tagged. The failure tests change one thing in it, so
  // a refusal can only come from that change.
  UnifBuilder Nrom() {
    UnifBuilder b;
    b.Text("MAPR", "NES-NROM-256").Chunk("PRG0", Filled(32768, 8192)).Chunk("CHR0", Filled(8192, 1024));
    return b;
  }

  GameInfo game;
  bool loaded = false;
};

TEST_F(UnifTest, Md5KnownDigests) {
  uint8_t d[16];
  // A null part of size zero must be accepted; the result is the well-known MD5 of empty input.
  const uint8_t* none[1] = {nullptr};
  uint32_t zero[1] = {0};
  UnifMd5(none, zero, 1, d);
  const uint8_t empty[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                             0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
  EXPECT_EQ(memcmp(d, empty, 16), 0);
  // "abc" split over two parts digests as one stream.
  const uint8_t* parts[2] = {reinterpret_cast<const uint8_t*>("ab"), reinterpret_cast<const uint8_t*>("c")};
  uint32_t sizes[2] = {2, 1};
  UnifMd5(parts, sizes, 2, d);
  const uint8_t abc[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                           0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(memcmp(d, abc, 16), 0);
}

TEST_F(UnifTest, LoadsNromImage) {
  ASSERT_TRUE(Load(Nrom()));
  EXPECT_TRUE(Logged(" Board name: NES-NROM-256\n"));
  EXPECT_TRUE(Logged(" PRG ROM 0 size: 32768\n"));
  EXPECT_TRUE(Logged(" CHR ROM 0 size: 8192\n"));
  EXPECT_TRUE(Logged(" ROM MD5:  0x"));
  EXPECT_EQ(chip_slots.prg_size[0], 32768u);
  EXPECT_EQ(chip_slots.chr_size[0], 8192u);
  ASSERT_NE(game_hooks.event, nullptr);
  // Banks are checked only after the Power event, which is when the board sets up its mapping.
  game_hooks.event(GameEvent::Power);
  EXPECT_EQ(Prg(0x8000), 0);
  EXPECT_EQ(Prg(0xE000), 3);
  // The page table is indexed by the full PPU address: page 7 begins at 7 * 1024 = 0x1C00, so this
  // reads the first byte of CHR bank 7.
  EXPECT_EQ(chr_pages[7][0x1C00], 7);
  // No "MIRR" chunk: locked horizontal.
  EXPECT_TRUE(mirror_hard);
  EXPECT_EQ(Nt(1), 0);
  EXPECT_EQ(Nt(2), 1);
}

TEST_F(UnifTest, DigestCoversPaddedPartsInOrder) {
  UnifBuilder b;
  std::vector<uint8_t> p(3000, 0x11), c(8192, 0x22);
  // CHR comes first in the file on purpose: the digest must take PRG before CHR, whatever the
  // chunk order.
  b.Text("MAPR", "NROM").Chunk("CHR0", c).Chunk("PRG0", p);
  ASSERT_TRUE(Load(b));
  ASSERT_EQ(unif_image.prg_size[0], 4096u);
  EXPECT_EQ(unif_image.prg[0][2999], 0x11);
  EXPECT_EQ(unif_image.prg[0][3000], 0xFF);
  EXPECT_EQ(unif_image.prg[0][4095], 0xFF);
  // 3000 bytes grow to 4096, the next power of two, filled with 0xFF. The digest runs over the
  // padded part, so the expected value is built the same way.
  std::vector<uint8_t> padded = p;
  padded.resize(4096, 0xFF);
  const uint8_t* parts[2] = {padded.data(), c.data()};
  uint32_t sizes[2] = {4096, 8192};
  uint8_t want[16];
  UnifMd5(parts, sizes, 2, want);
  EXPECT_EQ(memcmp(game.md5, want, 16), 0);
  EXPECT_EQ(memcmp(unif_image.cart.md5, want, 16), 0);
}

TEST_F(UnifTest, PartIndexFromHexDigit) {
  UnifBuilder b = Nrom();
  b.Chunk("PRGA", std::vector<uint8_t>(16384, 0xAB));
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(chip_slots.prg_size[10], 16384u);
  EXPECT_EQ(chip_slots.prg[10][0], 0xAB);
}

TEST_F(UnifTest, PartIndexOutsideTableFails) {
  UnifBuilder b = Nrom();
  // The last character of the id is a hex digit, so G lies past the 16 parts, and the lower-case a
  // below is refused as well.
  b.Chunk("PRGG", std::vector<uint8_t>(16, 0));
  EXPECT_FALSE(Load(b));
  b = Nrom();
  b.Chunk("CHRa", std::vector<uint8_t>(16, 0));
  EXPECT_FALSE(Load(b));
  // A valid PRG0 and CHR0 were read before the bad chunk, so a failed load must also let go of
  // what it already had.
  for (int i = 0; i < kUnifParts; i++) EXPECT_EQ(unif_image.prg[i], nullptr);
  EXPECT_EQ(chip_slots.prg[0], nullptr);
  EXPECT_EQ(chip_slots.chr[0], nullptr);
}

struct NameCase {
  const char* stored;
  bool accepted;
};

class UnifBoardNames : public UnifTest, public ::testing::WithParamInterface<NameCase> {};

// A known prefix is dropped only together with its dash, and the rest must match a board name in
// exact case. The message check works both ways: a refusal must report it, and a success must not.
TEST_P(UnifBoardNames, PrefixStripping) {
  UnifBuilder b;
  b.Text("MAPR", GetParam().stored).Chunk("PRG0", Filled(32768, 8192));
  EXPECT_EQ(Load(b), GetParam().accepted);
  EXPECT_EQ(Errored("Board type not supported."), !GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Names, UnifBoardNames,
                         ::testing::Values(NameCase{"NES-SNROM", true}, NameCase{"SNROM", true},
                                           NameCase{"UNL-SNROM", true}, NameCase{"BMC-SNROM", true},
                                           NameCase{"HVC-SNROM", true}, NameCase{"BTL-SNROM", true},
                                           NameCase{"NESSNROM", false}, NameCase{"XYZ-SNROM", false},
                                           NameCase{"snrom", false}, NameCase{"", false}));

TEST_F(UnifTest, EndOfFileRules) {
  // Ends exactly after a chunk: loads.
  EXPECT_TRUE(Load(Nrom()));
  // The first image did load, so it is closed here before the next ones, and TearDown must not
  // close it again.
  game_hooks.event(GameEvent::Close);
  loaded = false;
  // Two stray bytes after the last chunk: fails.
  UnifBuilder b = Nrom();
  b.data.push_back('X');
  b.data.push_back('Y');
  EXPECT_FALSE(Load(b));
  // A length field cut short: fails.
  b = Nrom();
  // The id is whole, but only two of the four length bytes follow.
  b.data.insert(b.data.end(), {'N', 'A', 'M', 'E', 5, 0});
  EXPECT_FALSE(Load(b));
}

TEST_F(UnifTest, TruncatedChunksFailWithoutReadingPastTheEnd) {
  // A PRG chunk that claims more than the file holds.
  UnifBuilder b = Nrom();
  b.Chunk("PRG1", std::vector<uint8_t>(100, 1));
  // The header still says 100 bytes, but only 60 remain in the file.
  b.data.erase(b.data.end() - 40, b.data.end());
  EXPECT_FALSE(Load(b));
  EXPECT_TRUE(Logged("Read Error!\n"));
  // A huge length on a small chunk of any kind.
  b = Nrom();
  b.data.insert(b.data.end(), {'N', 'A', 'M', 'E', 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'});
  EXPECT_FALSE(Load(b));
  b = Nrom();
  // ROM parts are rounded up to a power of two, and 0xFFFFFFFF has none that fits in 32 bits, so
  // this length is tried on a PRG chunk too.
  b.data.insert(b.data.end(), {'P', 'R', 'G', '2', 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_FALSE(Load(b));
}

TEST_F(UnifTest, NotUnif) {
  UnifBuilder b = Nrom();
  b.data[0] = 'N';
  EXPECT_FALSE(Load(b));
  // A wrong magic is declined without a message, since the file may belong to another loader.
  EXPECT_EQ(TestHostMessages(), "");
}

TEST_F(UnifTest, UnknownChunksAreSkipped) {
  UnifBuilder b;
  // The odd length of 37 shows that chunks follow each other without alignment. If the skip were
  // off by one byte, MAPR would not be found.
  b.Chunk("WXYZ", std::vector<uint8_t>(37, 'P')).Text("MAPR", "NROM").Chunk("READ", {1, 2, 3});
  b.Chunk("PRG0", Filled(16384, 8192));
  ASSERT_TRUE(Load(b));
  EXPECT_EQ(chip_slots.prg_size[0], 16384u);
}

TEST_F(UnifTest, InformationChunks) {
  UnifBuilder b = Nrom();
  // The body is 100 bytes for the person's name, a day, a month, a two-byte year and 100 bytes for
  // the tool. The year has its low byte first: 0xD0 + 7 * 256 = 2000.
  std::vector<uint8_t> dinf(204, 0);
  memcpy(dinf.data(), "Someone", 7);
  dinf[100] = 14;
  dinf[101] = 7;
  dinf[102] = 0xD0;
  dinf[103] = 0x07;
  memcpy(dinf.data() + 104, "A dumper", 8);
  b.Text("NAME", "Test Game").Chunk("DINF", dinf).Chunk("TVCI", {1}).Chunk("CTRL", {3});
  b.Chunk("MIRR", {1}).Chunk("BATR", {0});
  ASSERT_TRUE(Load(b));
  EXPECT_TRUE(Logged(" Name: Test Game\n"));
  ASSERT_NE(game.name, nullptr);
  EXPECT_STREQ(game.name, "Test Game");
  EXPECT_TRUE(Logged(" Dumped by: Someone\n"));
  EXPECT_TRUE(Logged(" Dumped with: A dumper\n"));
  EXPECT_TRUE(Logged(" Dumped on: July 14, 2000\n"));
  EXPECT_TRUE(Logged(" TV Standard Compatibility: PAL\n"));
  EXPECT_EQ(game.video_system, VideoSystem::Pal);
  EXPECT_EQ(game.input[0], 1);
  EXPECT_EQ(game.input[1], 2);
  EXPECT_TRUE(Logged(" Name/Attribute Table Mirroring: Vertical\n"));
  EXPECT_TRUE(Logged(" Battery-backed.\n"));
  EXPECT_EQ(unif_image.cart.battery, 1);
}

TEST_F(UnifTest, NameKeepsAnExistingTitleAndIsBounded) {
  // The title must come from the heap because TearDown frees it.
  game.name = strdup("Kept");
  UnifBuilder b = Nrom();
  b.Text("NAME", std::string(300, 'x'));
  ASSERT_TRUE(Load(b));
  EXPECT_STREQ(game.name, "Kept");
  // Only 99 of the 300 characters may appear, and the newline straight after them proves the cut.
  EXPECT_TRUE(Logged(" Name: " + std::string(99, 'x') + "\n"));
}

TEST_F(UnifTest, OddMonthAndTinyChunksAreHarmless) {
  UnifBuilder b = Nrom();
  std::vector<uint8_t> dinf(204, 0);
  dinf[101] = 13;
  // An empty BATR still counts as a battery, because its presence matters and not its content. A
  // TV value of 9 is passed over without a log line.
  b.Chunk("DINF", dinf).Chunk("BATR", {}).Chunk("MIRR", {}).Chunk("TVCI", {9});
  ASSERT_TRUE(Load(b));
  EXPECT_TRUE(Logged(" Dumped on: Unknown month 0, 0\n"));
  EXPECT_FALSE(Logged("TV Standard"));
  EXPECT_EQ(unif_image.cart.battery, 1);
}

TEST_F(UnifTest, MirroringChunkLocksMmc1Mirroring) {
  UnifBuilder b;
  b.Text("MAPR", "NES-SNROM").Chunk("MIRR", {1}).Chunk("PRG0", Filled(262144, 8192));
  ASSERT_TRUE(Load(b));
  game_hooks.event(GameEvent::Power);
  EXPECT_EQ(Nt(1), 1);
  // Control $03 asks for horizontal; the image's mirroring stays.
  for (int i = 0; i < 5; i++) {
    // MMC1 ignores a write that comes on the cycle right after another, so time has to move on
    // between the five serial writes. Bits go in lowest first: 0x03 is sent as 1, 1, 0, 0, 0.
    cpu_timestamp += 10;
    Write(0x8000, (0x03 >> i) & 1);
  }
  // The register did take the value, so the unchanged name tables are due to the lock and not to a
  // lost write.
  EXPECT_EQ(mmc1.regs[0], 0x03);
  EXPECT_EQ(Nt(1), 1);
  EXPECT_EQ(Nt(2), 0);
}

TEST_F(UnifTest, MapperControlledMirroring) {
  UnifBuilder b;
  // Mirroring value 5 leaves the choice to the mapper, so control 0x02 must now take effect and
  // give vertical.
  b.Text("MAPR", "NES-SNROM").Chunk("MIRR", {5}).Chunk("PRG0", Filled(262144, 8192));
  ASSERT_TRUE(Load(b));
  game_hooks.event(GameEvent::Power);
  EXPECT_FALSE(mirror_hard);
  for (int i = 0; i < 5; i++) {
    cpu_timestamp += 10;
    Write(0x8000, (0x02 >> i) & 1);
  }
  EXPECT_EQ(Nt(1), 1);
}

TEST_F(UnifTest, FourScreenFromChunkOrBoardFlag) {
  for (const char* board : {"TVROM", "TLROM"}) {
    UnifBuilder b;
    b.Text("MAPR", board).Chunk("PRG0", Filled(65536, 8192)).Chunk("CHR0", Filled(65536, 1024));
    // TVROM is four-screen by its board type, while TLROM becomes so only through this chunk. Both
    // must end with slots 2 and 3 on the extra 2 KiB.
    if (strcmp(board, "TLROM") == 0) b.Chunk("MIRR", {4});
    ASSERT_TRUE(Load(b)) << board;
    ASSERT_NE(unif_image.exnt_ram, nullptr);
    EXPECT_EQ(nt_pages[2], unif_image.exnt_ram);
    EXPECT_EQ(nt_pages[3], unif_image.exnt_ram + 0x400);
    bool exnr = false;
    // The extra RAM must be registered for save states under this tag; otherwise its contents
    // would be lost on a restore.
    for (int i = 0; i < state_extra.index; i++)
      if (state_extra.fields[i].tag && strcmp(state_extra.fields[i].tag, "EXNR") == 0) exnr = true;
    EXPECT_TRUE(exnr);
    game_hooks.event(GameEvent::Power);
    Write(0xA000, 1);   // the board's mirroring writes change nothing
    EXPECT_EQ(nt_pages[2], unif_image.exnt_ram);
    game_hooks.event(GameEvent::Close);
    loaded = false;
  }
}

TEST_F(UnifTest, ChrRamBoardAndBatteryEvents) {
  UnifBuilder b;
  // Without a CHR chunk the board gets CHR RAM, and the empty BATR chunk gives it a save area.
  // That area starts at $6000, so $6010 is offset 0x10.
  b.Text("MAPR", "NES-SNROM").Chunk("BATR", {}).Chunk("PRG0", Filled(131072, 8192));
  ASSERT_TRUE(Load(b));
  ASSERT_NE(unif_image.cart.save_area[0], nullptr);
  EXPECT_TRUE(chip_slots.chr_is_ram[0]);
  game_hooks.event(GameEvent::Power);
  Write(0x6010, 0x77);
  EXPECT_EQ(unif_image.cart.save_area[0][0x10], 0x77);
  game_hooks.event(GameEvent::ClearSave);
  EXPECT_EQ(unif_image.cart.save_area[0][0x10], 0x00);
}

}  // namespace
