// Opening game files: plain, gzip, zip (built-in and "archive|member"),
// archive members through the host, the extension filter and IPS patches.
#include "core/files/file.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "core/host.h"
#include "tests/files/files_support.h"
#include "tests/support/fixture.h"

namespace {

// Builds small files in a scratch directory, opens them through GameFileOpen and compares the
// bytes, size and names of the stream that comes back. Refused opens are checked through the
// host's error log or GameFileOpenFailure. Patches are tried both as a .ips file beside the game
// and by calling IpsApply on memory streams. For archives read by the host, HostArchiveTest swaps
// two driver callbacks for FakeScan and FakeOpen, which take their members from the global `fake`;
// FakeOpen also records there how it was called.
const char* const kGameExtensions[] = {"nes", "fds", nullptr};

// Seeking to the start makes the result independent of earlier reads. The vector shrinks to what
// arrived, so a stream whose size promises too much fails the comparison. Size 0 skips the read,
// since data() of an empty vector may be null.
Bytes Content(GameFile* file) {
  Bytes out(file->size);
  GameFileSeek(file, 0, SeekSet);
  size_t n = out.empty() ? 0 : GameFileRead(file, out.data(), out.size());
  out.resize(n);
  return out;
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestHostInstall();
    TestHostClear();
  }
  ScratchDir dir;
};

TEST_F(FileTest, OnlyReadAndWriteModesAreAccepted) {
  TestWriteFile(dir.File("a.nes"), TextBytes("abc"));
  // The mode has to match as a whole: "rb+" starts like a valid one and "br" holds the right
  // letters in the wrong order, yet both are refused.
  for (const char* mode : {"r", "rb+", "w", "", "br"}) {
    TestHostClear();
    EXPECT_EQ(GameFileOpen(dir.File("a.nes").c_str(), mode, nullptr, -1), nullptr) << mode;
    EXPECT_EQ(TestHostErrors(), "invalid file open mode specified (only wb and rb are supported)\n")
        << mode;
  }
  // "wb" passes the mode check, so no error is printed, but it still opens nothing.
  TestHostClear();
  EXPECT_EQ(GameFileOpen(dir.File("a.nes").c_str(), "wb", nullptr, -1), nullptr);
  EXPECT_EQ(TestHostErrors(), "");
}

TEST_F(FileTest, PlainFileKeepsItsPathInEveryName) {
  Bytes data = PatternBytes(5000, 1);
  std::string path = dir.File("game.nes");
  TestWriteFile(path, data);
  GameFile* f = GameFileOpen(path.c_str(), "rb", kGameExtensions, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->filename, path);
  EXPECT_EQ(f->logical_filename, path);
  EXPECT_EQ(f->full_filename, path);
  EXPECT_EQ(f->archive_filename, "");
  EXPECT_EQ(f->archive_count, -1);
  EXPECT_EQ(f->archive_index, -1);
  EXPECT_EQ(f->size, 5000u);
  EXPECT_EQ(Content(f), data);
  GameFileClose(f);
}

TEST_F(FileTest, MissingFileDirectoryOrPipeOpensNothingSilently) {
  EXPECT_EQ(GameFileOpen(dir.File("none.nes").c_str(), "rb", nullptr, -1), nullptr);
  EXPECT_EQ(GameFileOpen(dir.path().c_str(), "rb", nullptr, -1), nullptr);
  EXPECT_EQ(GameFileOpen(dir.File("none.zip|a.nes").c_str(), "rb", nullptr, -1), nullptr);
  // A pipe is no game file; opening it must not wait for a writer.
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  EXPECT_EQ(GameFileOpen(dir.File("pipe").c_str(), "rb", nullptr, -1), nullptr);
  // Opening a pipe for reading normally blocks until a writer appears, which would hang the test
  // run. The archive path before the bar needs the same check as a plain path.
  EXPECT_EQ(GameFileOpen(dir.File("pipe|a.nes").c_str(), "rb", nullptr, -1), nullptr);
  EXPECT_EQ(TestHostErrors(), "");
}

TEST_F(FileTest, StreamReadsSeeksAndTellsOnDiskAndInMemory) {
  Bytes data = TextBytes("0123456789");
  TestWriteFile(dir.File("s.bin"), data);
  GameFile* disk = GameFileOpen(dir.File("s.bin").c_str(), "rb", nullptr, -1);
  GameFile* memory = GameFileFromMemory(data.data(), 10, "s.bin");
  ASSERT_NE(disk, nullptr);
  // Both kinds of stream must give the same answers. Seek returns the new position: after one
  // byte, 3 further is 4, and 2 before the end of 10 is 8. The read then asks for 8 bytes and gets
  // 2, which the zeroed buffer keeps as a terminated string.
  for (GameFile* f : {disk, memory}) {
    EXPECT_EQ(GameFileGetc(f), '0');
    EXPECT_EQ(GameFileSeek(f, 3, SeekCur), 4);
    EXPECT_EQ(GameFileGetc(f), '4');
    EXPECT_EQ(GameFileSeek(f, -2, SeekEnd), 8);
    char buffer[8] = {};
    EXPECT_EQ(GameFileRead(f, buffer, sizeof buffer), 2u);
    EXPECT_STREQ(buffer, "89");
    EXPECT_EQ(GameFileGetc(f), -1);
    EXPECT_EQ(GameFileTell(f), 10);
    EXPECT_EQ(GameFileSeek(f, -1, SeekSet), -1);
    EXPECT_EQ(GameFileSeek(f, 0, SeekSet), 0);
    GameFileClose(f);
  }
}

TEST_F(FileTest, GzipOpensWithItsDecompressedSize) {
  Bytes data = PatternBytes(70000, 2);
  std::string path = dir.File("game.nes.gz");
  WriteGzip(path, data);
  GameFile* f = GameFileOpen(path.c_str(), "rb", kGameExtensions, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size, 70000u);
  EXPECT_EQ(Content(f), data);
  EXPECT_EQ(f->filename, path);
  EXPECT_EQ(f->archive_count, -1);
  GameFileClose(f);
}

TEST_F(FileTest, DamagedGzipOpensAsThePlainFile) {
  std::string path = dir.File("cut.nes.gz");
  WriteGzip(path, PatternBytes(70000, 3));
  Bytes raw = TestReadFile(path);
  // Half the file lacks the end of the deflate data and the checksum and length after it, so
  // unpacking cannot finish. The open falls back to the packed bytes and their size on disk.
  raw.resize(raw.size() / 2);
  TestWriteFile(path, raw);
  GameFile* f = GameFileOpen(path.c_str(), "rb", nullptr, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size, raw.size());
  EXPECT_EQ(Content(f), raw);
  GameFileClose(f);
}

TEST_F(FileTest, ArchiveBombsStopAtTheLimitAndSaySo) {
  // A megabyte that unpacks past the 256 MiB limit: refused as too large,
  // not read on nor taken for the plain file it is.
  Bytes zeros((256u << 20) + 1);
  memcpy(zeros.data(), "NES\x1A", 4);
  WriteGzip(dir.File("bomb.nes.gz"), zeros);
  WriteZip(dir.File("bomb.zip"), {{"game.nes", zeros}});
  // Assigning an empty vector gives up the 256 MiB buffer before the opens, where clear() would
  // keep its capacity.
  zeros = Bytes();
  const std::pair<std::string, const char*> cases[] = {
      {dir.File("bomb.nes.gz"), "the packed image is too large (it unpacks to more than 256 MiB)"},
      {dir.File("bomb.zip"), "the archive member \"game.nes\" is too large (larger than 256 MiB)"},
      {dir.File("bomb.zip") + "|game.nes",
       "the archive member \"game.nes\" is too large (larger than 256 MiB)"},
  };
  for (const auto& [path, says] : cases) {
    EXPECT_EQ(GameFileOpen(path.c_str(), "rb", kGameExtensions, -1), nullptr) << path;
    EXPECT_STREQ(GameFileOpenFailure(), says) << path;
  }
}

TEST_F(FileTest, ImageWithAnAppendedZipOpensAsTheImage) {
  // A zip reader finds an archive by its trailing directory, so an iNES
  // image that carries a zip after its ROM would otherwise open as the zip.
  std::string zip_path = dir.File("source.zip");
  WriteZip(zip_path, {{"inner.nes", TextBytes("not the game")}});
  // Byte 4 asks for one 16 KiB PRG bank and byte 5 for no CHR, so the image proper ends at 16 +
  // 16384 = 16400, where the zip starts.
  Bytes image = {'N', 'E', 'S', 0x1A, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes prg = PatternBytes(16384, 7);
  image.insert(image.end(), prg.begin(), prg.end());
  FILE* fp = fopen(zip_path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  for (int c; (c = fgetc(fp)) != EOF;) image.push_back(static_cast<uint8_t>(c));
  fclose(fp);
  std::string path = dir.File("carrier.nes");
  TestWriteFile(path, image);
  GameFile* f = GameFileOpen(path.c_str(), "rb", kGameExtensions, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Content(f), image);
  GameFileClose(f);
}

TEST_F(FileTest, BuiltInZipPrefersTheFirstGameEntry) {
  Bytes game = PatternBytes(3000, 4);
  std::string path = dir.File("pack.zip");
  // The reader must pass over a first entry that is no game, accept a name with a folder in it,
  // and stop before other.nes.
  WriteZip(path, {{"readme.txt", TextBytes("hello")}, {"sub/game.nes", game}, {"other.nes", TextBytes("x")}});
  GameFile* f = GameFileOpen(path.c_str(), "rb", kGameExtensions, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Content(f), game);
  EXPECT_EQ(f->size, 3000u);
  EXPECT_EQ(f->filename, path);
  EXPECT_EQ(f->archive_filename, "");
  EXPECT_EQ(f->archive_count, -1);
  GameFileClose(f);
}

TEST_F(FileTest, BuiltInZipNameTestIsCaseSensitive) {
  std::string path = dir.File("upper.zip");
  // GAME.NES does not count as a game name here, so no entry matches and the first one, notes.txt,
  // is opened instead.
  WriteZip(path, {{"notes.txt", TextBytes("first")}, {"GAME.NES", TextBytes("game")}});
  GameFile* f = GameFileOpen(path.c_str(), "rb", nullptr, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Content(f), TextBytes("first"));
  GameFileClose(f);
}

TEST_F(FileTest, ZipWithAnUnreadableEntryOpensAsThePlainFile) {
  std::string path = dir.File("bad.zip");
  WriteZip(path, {{"game.nes", PatternBytes(20000, 5)}});
  Bytes raw = TestReadFile(path);
  // The local header takes 30 bytes plus 8 for the name, so byte 60 lies past it. The directory at
  // the end stays whole: the entry is still listed but does not unpack, and the zip itself is
  // opened.
  for (size_t i = 60; i < 400; i++) raw[i] ^= 0x5A;   // inside the compressed data
  TestWriteFile(path, raw);
  GameFile* f = GameFileOpen(path.c_str(), "rb", nullptr, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size, raw.size());
  EXPECT_EQ(Content(f), raw);
  GameFileClose(f);
}

TEST_F(FileTest, ArchiveMemberSyntaxWithTheBuiltInZipReader) {
  std::string path = dir.File("pack.zip");
  WriteZip(path, {{"a.nes", TextBytes("AAAA")}, {"b.nes", TextBytes("BBBBBB")}});
  std::string whole = path + "|b.nes";
  GameFile* f = GameFileOpen(whole.c_str(), "rb", kGameExtensions, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Content(f), TextBytes("BBBBBB"));
  EXPECT_EQ(f->filename, "b.nes");
  EXPECT_EQ(f->archive_filename, path);
  EXPECT_EQ(f->full_filename, whole);
  // The logical name joins the archive's folder with the member's name. The count below covers the
  // whole zip and the index starts at 0, so b.nes has index 1 of 2.
  EXPECT_EQ(f->logical_filename, dir.File("b.nes"));
  EXPECT_EQ(f->archive_count, 2);
  EXPECT_EQ(f->archive_index, 1);
  GameFileClose(f);
  EXPECT_EQ(GameFileOpen((path + "|c.nes").c_str(), "rb", nullptr, -1), nullptr);
}

TEST_F(FileTest, IpsBesideAnArchiveMemberPatchesIt) {
  std::string path = dir.File("pack.zip");
  WriteZip(path, {{"b.nes", TextBytes("BBBBBB")}});
  Bytes ips = TextBytes("PATCH");
  // A record is a three-byte offset, a two-byte length, high byte first, and the data. This one
  // puts 2 bytes at offset 1, turning BBBBBB into BxyBBB.
  ips.insert(ips.end(), {0, 0, 1, 0, 2, 'x', 'y'});
  ips.insert(ips.end(), {'E', 'O', 'F'});
  TestWriteFile(dir.File("b.nes.ips"), ips);
  GameFile* f = GameFileOpen((path + "|b.nes").c_str(), "rb", nullptr, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Content(f), TextBytes("BxyBBB"));
  GameFileClose(f);
}

TEST_F(FileTest, IpsForAnArchiveMemberComesFromItsBaseNameOnly) {
  // The member's name climbs out of the archive's folder; the patch there
  // must not be used, the one beside the archive is.
  ASSERT_EQ(mkdir(dir.File("in").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("x").c_str(), 0700), 0);
  std::string path = dir.File("in/pack.zip");
  WriteZip(path, {{"../x/g.nes", TextBytes("GGGG")}});
  Bytes outside = TextBytes("PATCH");
  // If this patch were used, the content would read !GGG. Joining the folder `in` with the
  // member's full name would lead to it, since in/../x is x.
  outside.insert(outside.end(), {0, 0, 0, 0, 1, '!', 'E', 'O', 'F'});
  TestWriteFile(dir.File("x/g.nes.ips"), outside);
  GameFile* f = GameFileOpen((path + "|../x/g.nes").c_str(), "rb", nullptr, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Content(f), TextBytes("GGGG"));
  GameFileClose(f);
  Bytes beside = TextBytes("PATCH");
  beside.insert(beside.end(), {0, 0, 1, 0, 1, '+', 'E', 'O', 'F'});
  TestWriteFile(dir.File("in/g.nes.ips"), beside);
  f = GameFileOpen((path + "|../x/g.nes").c_str(), "rb", nullptr, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Content(f), TextBytes("G+GG"));
  GameFileClose(f);
}

TEST_F(FileTest, PatchedImagesKeepTheSizeLimit) {
  // A sparse file far above the limit, with a tiny patch beside it: the
  // patch would take the whole image into memory.
  std::string path = dir.File("huge.nes");
  TestWriteFile(path, TextBytes("NES\x1a"));
  // truncate extends the file without writing the added range, so the 300 MiB need hardly any disk
  // space where holes are supported.
  ASSERT_EQ(truncate(path.c_str(), 300ll << 20), 0);
  Bytes ips = TextBytes("PATCH");
  ips.insert(ips.end(), {0, 0, 0, 0, 1, 'Z', 'E', 'O', 'F'});
  TestWriteFile(path + ".ips", ips);
  // The open fails as a whole instead of handing out the unpatched game, and the message names
  // both files.
  EXPECT_EQ(GameFileOpen(path.c_str(), "rb", nullptr, -1), nullptr);
  EXPECT_NE(TestHostErrors().find("The IPS patch \"" + path + ".ips\" cannot be applied: \"" + path +
                                  "\" is larger than 256 MiB."),
            std::string::npos)
      << TestHostErrors();
  // Without the patch the file opens as a stream (the loaders read what its
  // header names).
  remove((path + ".ips").c_str());
  GameFile* f = GameFileOpen(path.c_str(), "rb", nullptr, -1);
  ASSERT_NE(f, nullptr);
  GameFileClose(f);
  remove(path.c_str());
}

TEST_F(FileTest, IpsBesideAPlainFilePatchesIt) {
  std::string path = dir.File("game.nes");
  TestWriteFile(path, TextBytes("abcdef"));
  Bytes ips = TextBytes("PATCH");
  ips.insert(ips.end(), {0, 0, 0, 0, 1, 'Z', 'E', 'O', 'F'});
  TestWriteFile(path + ".ips", ips);
  GameFile* f = GameFileOpen(path.c_str(), "rb", nullptr, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Content(f), TextBytes("Zbcdef"));
  EXPECT_NE(TestHostMessages().find(" Applying IPS...\n IPS EOF:  Did 1 patches\n\n"), std::string::npos);
  GameFileClose(f);
}

// ---- IPS records -------------------------------------------------------------

struct IpsCase {
  const char* name;
  Bytes patch;
  const char* expected_content;
  size_t expected_size;
  const char* expected_log;
  // What IpsApply returns: true once the PATCH header is found, even if the patch then breaks off,
  // and false without that header.
  bool applied;
};

// Adds only the PATCH header. The closing EOF marker is left to the caller, so that a case can end
// its patch anywhere.
Bytes Ips(std::initializer_list<uint8_t> records) {
  Bytes out = TextBytes("PATCH");
  out.insert(out.end(), records);
  return out;
}

TEST_F(FileTest, IpsRecordsIncludingMalformedPatches) {
  // A length of 0 marks a run: a two-byte count and the byte to repeat follow, so offset 5 with
  // count 2 writes ## there. Writing past the end grows the image to offset plus length: offset 10
  // with 2 bytes makes 12, and bytes 8 and 9 become zero. When the patch holds less data than the
  // length says, the image still grows in full: 6 + 8 = 14, with u and v followed by six zeros.
  const IpsCase cases[] = {
      {"normal and run records", Ips({0, 0, 1, 0, 2, 'X', 'Y', 0, 0, 5, 0, 0, 0, 2, '#', 'E', 'O', 'F'}),
       "aXYde##h", 8, " Applying IPS...\n IPS EOF:  Did 2 patches\n\n", true},
      {"record beyond the end grows the image with zeros", Ips({0, 0, 10, 0, 2, 'P', 'Q', 'E', 'O', 'F'}),
       "abcdefgh\0\0PQ", 12, " Applying IPS...\n IPS EOF:  Did 1 patches\n\n", true},
      {"run beyond the end grows the image", Ips({0, 0, 7, 0, 0, 0, 3, '!', 'E', 'O', 'F'}),
       "abcdefg!!!", 10, " Applying IPS...\n IPS EOF:  Did 1 patches\n\n", true},
      {"no PATCH header changes nothing", TextBytes("PATCX\0\0\0\0\1Z"), "abcdefgh", 8,
       " Applying IPS...\n", false},
      {"empty patch file", Bytes{}, "abcdefgh", 8, " Applying IPS...\n", false},
      {"patch ending after a record", Ips({0, 0, 0, 0, 1, 'Z'}), "Zbcdefgh", 8,
       " Applying IPS...\n Hard IPS end!\n", true},
      {"record cut inside its length", Ips({0, 0, 0, 0}), "abcdefgh", 8,
       " Applying IPS...\n Hard IPS end!\n", true},
      {"run cut inside its header", Ips({0, 0, 0, 0, 0, 0, 9}), "abcdefgh", 8,
       " Applying IPS...\n Hard IPS end!\n", true},
      {"record data running past the patch", Ips({0, 0, 6, 0, 8, 'u', 'v'}), "abcdefuv\0\0\0\0\0\0", 14,
       " Applying IPS...\n Hard IPS end!\n", true},
  };
  for (const IpsCase& c : cases) {
    TestHostClear();
    GameFile* file = GameFileFromMemory(reinterpret_cast<const uint8_t*>("abcdefgh"), 8, "g.nes");
    GameFile* patch = GameFileFromMemory(c.patch.data(), static_cast<uint32_t>(c.patch.size()), "g.nes.ips");
    EXPECT_EQ(IpsApply(patch, file), c.applied) << c.name;
    EXPECT_EQ(file->size, c.expected_size) << c.name;
    // A pointer pair copies the embedded zeros, at which a string built from the literal would
    // stop.
    Bytes want(c.expected_content, c.expected_content + c.expected_size);
    EXPECT_EQ(Content(file), want) << c.name;
    EXPECT_EQ(TestHostMessages(), c.expected_log) << c.name;
    GameFileClose(file);
  }
}

TEST_F(FileTest, IpsPatchOnADiskFileTurnsItIntoMemory) {
  std::string path = dir.File("d.nes");
  TestWriteFile(path, TextBytes("1234"));
  TestWriteFile(path + ".ips", Ips({0, 0, 3, 0, 1, '9', 'E', 'O', 'F'}));
  GameFile* f = GameFileOpen(path.c_str(), "rb", nullptr, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->stream.fp, nullptr);
  EXPECT_EQ(Content(f), TextBytes("1239"));
  GameFileClose(f);
}

// ---- Archives through the host -------------------------------------------------

struct FakeArchive {
  std::vector<std::pair<std::string, Bytes>> members;
  int dialogs = 0;
  std::string last_member;
  // -1 is a real argument meaning no index, so -2 shows that FakeOpen has not run.
  int last_index = -2;
} fake;

// Claims only paths ending in .arc. The length check comes first because size() - 4 would wrap
// around for a shorter path.
bool FakeScan(const char* path, ArchiveInfo* out) {
  std::string p(path);
  if (p.size() < 4 || p.compare(p.size() - 4, 4, ".arc") != 0) {
    out->format = -1;
    return false;
  }
  out->format = 7;
  out->count = static_cast<int>(fake.members.size());
  out->members.clear();
  for (size_t i = 0; i < fake.members.size(); i++)
    out->members.push_back({fake.members[i].first, static_cast<uint32_t>(fake.members[i].second.size()),
                            static_cast<int>(i)});
  return true;
}

// Chooses by name if there is one, then by index, then takes a sole member; otherwise it counts a
// dialog. An unknown name or an index past the end opens nothing, without a dialog.
GameFile* FakeOpen(const ArchiveInfo* info, const char* archive, const char* member, int index) {
  fake.last_member = member ? member : "";
  fake.last_index = index;
  int chosen = -1;
  if (member) {
    for (size_t i = 0; i < info->members.size(); i++)
      if (info->members[i].name == member) {
        chosen = static_cast<int>(i);
        break;
      }
  } else if (index >= 0) {
    if (index < static_cast<int>(info->members.size())) chosen = index;
  } else if (info->members.size() == 1) {
    chosen = 0;
  } else {
    fake.dialogs++;   // the user is asked; this one cancels
  }
  if (chosen < 0) return nullptr;
  const ArchiveMember& m = info->members[chosen];
  // `chosen` counts in the list as passed in, m.index in fake.members. With readme.txt filtered
  // out, GAME.NES is chosen as 0 but its data is at 1.
  const Bytes& data = fake.members[m.index].second;
  GameFile* f = GameFileFromMemory(data.data(), static_cast<uint32_t>(data.size()), m.name.c_str());
  f->archive_filename = archive;
  f->full_filename = std::string(archive) + "|" + m.name;
  f->archive_index = chosen;
  f->archive_count = info->count;
  return f;
}

class HostArchiveTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    static HostDriver driver;
    // Copying the driver in use keeps its other callbacks. The copy is static because
    // HostSetDriver receives its address, which must stay valid after SetUp returns.
    driver = *HostGetDriver();
    driver.archive_scan = FakeScan;
    driver.archive_open = FakeOpen;
    HostSetDriver(&driver);
    fake = FakeArchive{};
    archive = dir.File("set.arc");
    TestWriteFile(archive, TextBytes("not really"));
  }
  // Puts the plain test host back, so that the fakes do not stay in place for later tests.
  void TearDown() override { TestHostInstall(); }
  std::string archive;
};

TEST_F(HostArchiveTest, ExtensionFilterLeavesOneGameSoNobodyIsAsked) {
  // The upper-case extension passes the lower-case filter, unlike in the built-in zip reader's
  // name test. One member remains, and FakeOpen takes it without asking.
  fake.members = {{"readme.txt", TextBytes("r")}, {"GAME.NES", TextBytes("game")}};
  GameFile* f = GameFileOpen(archive.c_str(), "rb", kGameExtensions, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fake.dialogs, 0);
  EXPECT_EQ(Content(f), TextBytes("game"));
  EXPECT_EQ(f->filename, "GAME.NES");
  EXPECT_EQ(f->logical_filename, dir.File("GAME.NES"));
  EXPECT_EQ(f->archive_filename, archive);
  // The count is that of the archive before filtering, the index that of the filtered list.
  EXPECT_EQ(f->archive_count, 2);
  EXPECT_EQ(f->archive_index, 0);
  GameFileClose(f);
}

TEST_F(HostArchiveTest, TwoGamesAskTheUser) {
  // The filter drops c.txt but two games remain, so index -1 leads to a dialog while index 1 picks
  // b.nes directly.
  fake.members = {{"a.nes", TextBytes("a")}, {"b.nes", TextBytes("b")}, {"c.txt", TextBytes("c")}};
  EXPECT_EQ(GameFileOpen(archive.c_str(), "rb", kGameExtensions, -1), nullptr);
  EXPECT_EQ(fake.dialogs, 1);
  GameFile* f = GameFileOpen(archive.c_str(), "rb", kGameExtensions, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fake.last_index, 1);
  EXPECT_EQ(f->filename, "b.nes");
  GameFileClose(f);
}

TEST_F(HostArchiveTest, MemberSyntaxPassesTheNameAndPatchesFromTheArchiveDirectory) {
  fake.members = {{"a.nes", TextBytes("aaaa")}, {"b.nes", TextBytes("bbbb")}};
  TestWriteFile(dir.File("b.nes.ips"), Ips({0, 0, 0, 0, 1, 'B', 'E', 'O', 'F'}));
  GameFile* f = GameFileOpen((archive + "|b.nes").c_str(), "rb", kGameExtensions, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fake.last_member, "b.nes");
  EXPECT_EQ(fake.last_index, -1);
  EXPECT_EQ(f->filename, "b.nes");
  EXPECT_EQ(f->full_filename, archive + "|b.nes");
  EXPECT_EQ(f->logical_filename, dir.File("b.nes"));
  EXPECT_EQ(Content(f), TextBytes("Bbbb"));
  GameFileClose(f);
}

}  // namespace
