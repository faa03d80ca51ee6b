// Archives through libarchive and AVI recording through FFmpeg, on files
// made here.
#include "tests/support/files.h"
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "core/emu.h"
#include "core/files/file.h"
#include "core/host.h"
#include "core/ppu/video.h"
#include "host/archive.h"
#include "host/avi_writer.h"
#include "host/presets.h"
#include "tests/support/fixture.h"

namespace {

// Creates the directories on the way, parent first; mkdir failing because they exist is ignored.
std::string Tmp(const std::string& name) {
  mkdir(ZORVEN_TEST_TMP, 0755);
  std::string dir = std::string(ZORVEN_TEST_TMP) + "/files";
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name;
}

// The data is a std::string, so its length comes from size() and it may contain zero bytes.
struct Member {
  std::string name;
  std::string data;
};

// Writes an archive of the given libarchive format (and filter) holding members.
void MakeArchive(const std::string& path, int format, int filter, const std::vector<Member>& members) {
  archive* a = archive_write_new();
  archive_write_set_format(a, format);
  // The filter compresses the finished archive as a whole, which is how a tar becomes a .tar.gz.
  // Zip and 7z go without one, as they pack their members themselves.
  if (filter != ARCHIVE_FILTER_NONE) archive_write_add_filter(a, filter);
  // In a helper, ASSERT_EQ leaves only the helper: the test is marked as failed but its remaining
  // lines still run.
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const Member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    // The size goes into the member's header, so it must be set before archive_write_header.
    archive_entry_set_size(e, la_int64_t(m.data.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    archive_write_data(a, m.data.data(), m.data.size());
    archive_entry_free(e);
  }
  // Closing writes what belongs at the end, such as the zip directory; before this the file is
  // incomplete.
  archive_write_close(a);
  archive_write_free(a);
}

// The raw format adds no container around the data, so the result is a plain gzip file. It takes
// exactly one entry, which must be a regular file.
void MakeGzip(const std::string& path, const std::string& data) {
  archive* a = archive_write_new();
  archive_write_set_format_raw(a);
  archive_write_add_filter_gzip(a);
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  archive_entry* e = archive_entry_new();
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_pathname(e, "game.nes");
  archive_write_header(a, e);
  archive_write_data(a, data.data(), data.size());
  archive_entry_free(e);
  archive_write_close(a);
  archive_write_free(a);
}

// Builds the string from the whole buffer, so zero bytes do not cut it short.
std::string Contents(GameFile* f) { return std::string(f->stream.memory.begin(), f->stream.memory.end()); }

// Counts the calls since a test last set it to 0; it shows whether the chooser was asked at all.
int chooser_calls;
// A chooser returns the position of the wanted member, counted from 0, so 1 is the second.
int ChooseSecond(const std::vector<std::string>&) {
  chooser_calls++;
  return 1;
}
// A negative answer means that the user chose nothing.
int Cancel(const std::vector<std::string>&) { return -1; }

TEST(ArchiveTest, FormatsAreRecognisedAndMembersListed) {
  struct Case {
    const char* file;
    int format, filter;
  };
  const Case cases[] = {
      {"one.zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE},
      {"one.7z", ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE},
      {"one.tar.gz", ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_GZIP},
  };
  for (const Case& c : cases) {
    std::string path = Tmp(c.file);
    // The text file comes first so that the game has position 1; a result that was always 0 would
    // be noticed. The game's data is 9 bytes: three letters, the 0x1A byte and "-data".
    MakeArchive(path, c.format, c.filter, {{"dir/readme.txt", "hello"}, {"game.nes", "NES\x1a-data"}});
    ArchiveInfo info;
    ASSERT_TRUE(HostArchiveScanFile(path.c_str(), &info)) << c.file;
    EXPECT_GE(info.format, 0);
    ASSERT_EQ(info.members.size(), 2u) << c.file;
    EXPECT_EQ(info.members[1].name, "game.nes");
    EXPECT_EQ(info.members[1].size, 9u);
    // With a name given, the index of -1 means that no position is asked for and the name decides.
    GameFile* f = HostArchiveOpenMember(&info, path.c_str(), "game.nes", -1);
    ASSERT_NE(f, nullptr) << c.file;
    EXPECT_EQ(Contents(f), "NES\x1a-data");
    // A member's full name is the archive path, a bar and the member's name, the same form that
    // GameFileOpen accepts.
    EXPECT_EQ(f->full_filename, path + "|game.nes");
    EXPECT_EQ(f->archive_filename, path);
    EXPECT_EQ(f->archive_index, 1);
    EXPECT_EQ(f->archive_count, 2);
    GameFileClose(f);
    // An unknown name gives null and does not fall back to another member.
    EXPECT_EQ(HostArchiveOpenMember(&info, path.c_str(), "missing.nes", -1), nullptr);
  }
}

TEST(ArchiveTest, PlainFilesAreNoArchives) {
  std::string path = Tmp("plain.nes");
  ASSERT_TRUE(TestWriteFile(path, std::string("NES\x1a plain image")));
  ArchiveInfo info;
  EXPECT_FALSE(HostArchiveScanFile(path.c_str(), &info));
  // -1 is the format of something that is not an archive; recognised ones are 0 or above.
  EXPECT_EQ(info.format, -1);
  std::string empty = Tmp("empty.nes");
  ASSERT_TRUE(TestWriteFile(empty, std::string()));
  EXPECT_FALSE(HostArchiveScanFile(empty.c_str(), &info));
}

TEST(ArchiveTest, OneMemberOpensWithoutAChooserSeveralAsk) {
  std::string one = Tmp("single.zip");
  MakeArchive(one, ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"only.nes", "abc"}});
  chooser_calls = 0;
  // This hook is global, so it has to be set back to null at the end of the test or later tests
  // would inherit it.
  archive_choose_member = ChooseSecond;
  ArchiveInfo info;
  ASSERT_TRUE(HostArchiveScanFile(one.c_str(), &info));
  // Neither a name nor a position is given, so the number of members decides whether the chooser
  // is called.
  GameFile* f = HostArchiveOpenMember(&info, one.c_str(), nullptr, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Contents(f), "abc");
  EXPECT_EQ(chooser_calls, 0);
  GameFileClose(f);

  std::string two = Tmp("double.zip");
  MakeArchive(two, ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"a.nes", "first"}, {"b.nes", "second"}});
  ASSERT_TRUE(HostArchiveScanFile(two.c_str(), &info));
  f = HostArchiveOpenMember(&info, two.c_str(), nullptr, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Contents(f), "second");
  EXPECT_EQ(chooser_calls, 1);
  GameFileClose(f);
  archive_choose_member = Cancel;
  // With the chooser cancelling, null is the result, the same value as for a member that is not
  // there.
  EXPECT_EQ(HostArchiveOpenMember(&info, two.c_str(), nullptr, -1), nullptr);
  // The cancelling chooser is still installed, so success here shows that a position skips it.
  f = HostArchiveOpenMember(&info, two.c_str(), nullptr, 0);   // by position
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Contents(f), "first");
  GameFileClose(f);
  archive_choose_member = nullptr;
}

TEST(ArchiveTest, GzipFileIsOneMember) {
  std::string path = Tmp("packed.nes.gz");
  MakeGzip(path, std::string(5000, 'x'));
  ArchiveInfo info;
  ASSERT_TRUE(HostArchiveScanFile(path.c_str(), &info));
  ASSERT_EQ(info.members.size(), 1u);
  // The size is the unpacked one, 5000 bytes, not the much smaller size of the file on disk.
  EXPECT_EQ(info.members[0].size, 5000u);
  GameFile* f = HostArchiveOpenMember(&info, path.c_str(), nullptr, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size, 5000u);
  GameFileClose(f);
}

TEST(ArchiveTest, TheFileLayerOpensMembersThroughTheHost) {
  TestHostInstall();
  // HostSetDriver takes a pointer, so the driver is static and stays valid after the function
  // returns. The braces leave all callbacks null apart from the two set below.
  static HostDriver driver{};
  driver.archive_scan = HostArchiveScanFile;
  driver.archive_open = HostArchiveOpenMember;
  HostSetDriver(&driver);
  size_t size = 0;
  const uint8_t* demo = EmuDemoCartridge(&size);
  std::string path = Tmp("demo.7z");
  MakeArchive(path, ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE,
              {{"notes.txt", "x"}, {"demo.nes", std::string(reinterpret_cast<const char*>(demo), size)}});
  // The file layer splits the path at the bar and reaches the archive through the two callbacks
  // set above.
  GameFile* f = GameFileOpen((path + "|demo.nes").c_str(), "rb", nullptr, -1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size, size);
  GameFileClose(f);
  EXPECT_EQ(GameFileOpen((path + "|nothere.nes").c_str(), "rb", nullptr, -1), nullptr);
  // Puts the usual test host back, so that later tests do not run with this nearly empty driver.
  TestHostInstall();
}

TEST(ArchiveTest, AnArchiveWithoutAGameSaysSoAndACancelledChoiceSaysNothing) {
  TestHostInstall();
  TestHostClear();
  static HostDriver driver{};
  // Must follow TestHostInstall, since it copies the driver installed at that moment.
  driver = *HostGetDriver();   // keeps the collecting error and message callbacks
  driver.archive_scan = HostArchiveScanFile;
  driver.archive_open = HostArchiveOpenMember;
  HostSetDriver(&driver);
  // The list of wanted extensions ends with a null pointer.
  static const char* const kGames[] = {"nes", "fds", nullptr};
  std::string empty = Tmp("no-game.zip");
  MakeArchive(empty, ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"readme.txt", "just text"}});
  // The only member is a .txt, which is not among the wanted extensions, so nothing is left to
  // open.
  EXPECT_EQ(GameFileOpen(empty.c_str(), "rb", kGames, -1), nullptr);
  EXPECT_STREQ(GameFileOpenFailure(), "the archive holds no game image");
  // Goes through the emulator's own load, which turns the failure text into the error shown to the
  // user.
  EXPECT_EQ(EmuLoadGame(empty.c_str()), nullptr);
  EXPECT_EQ(TestHostErrors(), "An error occurred while loading the file.\n\n" + empty +
                                  ": the archive holds no game image\n");

  std::string two = Tmp("two-games.zip");
  MakeArchive(two, ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"a.nes", "NES"}, {"b.nes", "NES"}});
  archive_choose_member = [](const std::vector<std::string>&) { return -1; };   // the user cancels
  // Drops the error of the first half, so the empty check below speaks for the cancelled load
  // alone.
  TestHostClear();
  EXPECT_EQ(EmuLoadGame(two.c_str()), nullptr);
  // An empty reason is how a cancelled choice differs from a failure, and no error is reported for
  // it.
  EXPECT_STREQ(GameFileOpenFailure(), "");
  EXPECT_EQ(TestHostErrors(), "");
  archive_choose_member = nullptr;
  TestHostInstall();
}

TEST(ArchiveTest, MembersPastTheSizeLimitAreRefusedAsTooLarge) {
  // Archive bombs: a megabyte or so that unpacks past 256 MiB is refused for
  // what it is, not read on and not taken for an unknown image.
  TestHostInstall();
  TestHostClear();
  static HostDriver driver{};
  driver = *HostGetDriver();
  driver.archive_scan = HostArchiveScanFile;
  driver.archive_open = HostArchiveOpenMember;
  HostSetDriver(&driver);
  // 256 << 20 is 268435456 bytes, so this is one byte past the limit. Zeros pack down to very
  // little, which keeps the archives small.
  std::string zeros((256u << 20) + 1, '\0');
  // The data starts like a real cartridge image, so a refusal has to come from the size and not
  // from an unknown format.
  memcpy(zeros.data(), "NES\x1A", 4);
  std::string zip = Tmp("bomb.zip"), gz = Tmp("bomb.nes.gz"), both = Tmp("bomb-and-game.zip");
  MakeArchive(zip, ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"game.nes", zeros}});
  MakeGzip(gz, zeros);
  MakeArchive(both, ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"big.nes", zeros}, {"small.nes", "NES"}});
  // Lets go of the 256 MiB buffer before the archives are unpacked, so that the two do not add up
  // in memory.
  zeros = std::string();
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {zip, "the archive member \"game.nes\" is too large (larger than 256 MiB)"},
      {zip + "|game.nes", "the archive member \"game.nes\" is too large (larger than 256 MiB)"},
      {gz, "the packed image is too large (it unpacks to more than 256 MiB)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GameFileOpen(c.path.c_str(), "rb", nullptr, -1), nullptr) << c.path;
    EXPECT_STREQ(GameFileOpenFailure(), c.says) << c.path;
  }
  // Beside a member that can be taken, the large one is left out quietly.
  GameFile* f = GameFileOpen(both.c_str(), "rb", nullptr, -1);
  ASSERT_NE(f, nullptr);
  // No chooser is asked, because the small member is the only one left to take.
  EXPECT_EQ(f->filename, "small.nes");
  GameFileClose(f);
  for (const std::string& p : {zip, gz, both}) remove(p.c_str());
  TestHostInstall();
}

TEST(AviNamingTest, SplitAndPartNames) {
  std::string base, ext;
  AviSplitName("/videos/run.avi", &base, &ext);
  EXPECT_EQ(base, "/videos/run");
  EXPECT_EQ(ext, ".avi");
  // The part number goes between the base and the extension, so the file keeps its type.
  EXPECT_EQ(AviPartName(base, 2, ext), "/videos/run_part2.avi");
  // The dot belongs to the directory, not to the file name, so there is no extension to split off.
  AviSplitName("/videos.d/run", &base, &ext);
  EXPECT_EQ(base, "/videos.d/run");
  EXPECT_EQ(ext, "");
}

TEST(AviConvertTest, BottomUpBlueGreenRedOfTheRenderedLines) {
  // The picture has 256 bytes to a line, so a pixel is at line * 256 + column.
  std::vector<uint8_t> x(65536, 0);
  for (int c = 0; c < 256; c++) x[size_t(231 * 256 + c)] = 1;   // the last rendered line
  x[size_t(8 * 256)] = 2;
  uint32_t lut[256] = {};
  lut[1] = 0x112233;
  lut[2] = 0xAABBCC;
  // 231 - 8 + 1 = 224 lines of 256 pixels with 3 bytes each, 768 bytes to a row.
  std::vector<uint8_t> out(224 * 768);
  AviConvertFrame(x.data(), 8, 231, lut, out.data());
  EXPECT_EQ(out[0], 0x33);   // first row = line 231, blue first
  EXPECT_EQ(out[1], 0x22);
  EXPECT_EQ(out[2], 0x11);
  size_t last_row = 223 * 768;
  EXPECT_EQ(out[last_row], 0xCC);
  EXPECT_EQ(out[last_row + 2], 0xAA);
  // With an emphasis plane a pixel tagged "some emphasis" takes its own.
  std::vector<uint8_t> plane(256 * 240, 0);
  // 0x41 is the tag 0x40 plus colour 1. The plane holds 2 at the same place, so the colour comes
  // from elut.rgb[2][1].
  x[size_t(231 * 256)] = 0x41;
  plane[size_t(231 * 256)] = 2;
  EmphasisLookup elut = {};
  elut.rgb[2][1] = 0x445566;
  AviConvertFrame(x.data(), 8, 231, lut, out.data(), plane.data(), &elut);
  EXPECT_EQ(out[0], 0x66);
  EXPECT_EQ(out[2], 0x44);
  EXPECT_EQ(out[3], 0x33);  // its neighbour keeps the lookup's colour
}

// A missing file gives -1, so the comparisons with 0 and with the limit fail for it as well.
long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

TEST(AviRecorderTest, RecordsSplitsAndStops) {
  TestHostInstall();
  TestHostClear();
  std::vector<uint8_t> x(65536);
  for (size_t i = 0; i < x.size(); i++) x[i] = uint8_t(i * 7);
  uint32_t lut[256];
  for (int i = 0; i < 256; i++) lut[i] = uint32_t(i * 0x010101);
  std::string name = Tmp("run.avi");
  // Files left by an earlier run would satisfy the size checks below even if nothing were recorded
  // now.
  remove(name.c_str());
  remove(Tmp("run_part2.avi").c_str());
  remove(Tmp("run_part3.avi").c_str());
  AviRecorder avi;
  avi.limit = 1000000;   // about 17 raw frames of 256 x 224
  ASSERT_TRUE(avi.Start(name, AviOptions{}, 8, 231, false, 44100));
  EXPECT_STREQ(video_state.message_text, "AVI recording started.");
  // 735 is 44100 / 60, the sound that goes with one frame at 60 frames a second.
  std::vector<int16_t> samples(735, 1000);
  // 130 frames give two splits, at 60 and 120, and leave 10 frames for the third part.
  for (int f = 0; f < 130; f++) {
    avi.AddFrame(x.data(), lut);
    avi.AddSamples(samples.data(), 735);
  }
  EXPECT_TRUE(avi.valid());
  // Part numbers start at 0, so 2 stands for the third file, the one named run_part3.avi.
  EXPECT_EQ(avi.part_number(), 2);   // split at frames 60 and 120
  // Clears the start message, so the text checked next must come from Stop.
  video_state.message_text[0] = 0;
  avi.Stop();
  EXPECT_STREQ(video_state.message_text, "AVI recording ended.");
  // A part can grow past the limit, because the split comes only at a multiple of 60 frames.
  EXPECT_GT(FileSize(name), 1000000);
  EXPECT_GT(FileSize(Tmp("run_part2.avi")), 1000000);
  EXPECT_GT(FileSize(Tmp("run_part3.avi")), 0);
  EXPECT_TRUE(TestHostErrors().empty()) << TestHostErrors();
}

TEST(AviRecorderTest, SecondStartEndsTheFirstAndBadPathsFail) {
  TestHostInstall();
  TestHostClear();
  AviRecorder avi;
  ASSERT_TRUE(avi.Start(Tmp("a.avi"), AviOptions{}, 0, 239, true, 0));
  // Starts again without a Stop in between; the recorder has to finish the first file itself and
  // go on with the second.
  ASSERT_TRUE(avi.Start(Tmp("b.avi"), AviOptions{}, 0, 239, true, 0));
  EXPECT_TRUE(avi.recording());
  avi.Stop();
  EXPECT_FALSE(avi.recording());
  AviOptions bad;
  bad.encoder = "no-such-encoder";
  EXPECT_FALSE(avi.Start(Tmp("c.avi"), bad, 0, 239, false, 0));
  EXPECT_NE(TestHostErrors().find("Error writing AVI file"), std::string::npos);
  // A start that failed must leave the recorder idle.
  EXPECT_FALSE(avi.recording());
}

TEST(AviEncodersTest, ListOffersRawVideo) {
  std::vector<AviEncoder> list = AviListEncoders();
  bool raw = false;
  for (const AviEncoder& e : list) raw = raw || e.name == "rawvideo";
  EXPECT_TRUE(raw);
  EXPECT_GT(list.size(), 2u);
}

}  // namespace

namespace {

TEST(PresetFileTest, NamesAndRoundTrip) {
  EXPECT_EQ(PresetFileName("a"), "a.pre");
  EXPECT_EQ(PresetFileName("/p/pads"), "/p/pads.pre");
  EXPECT_EQ(PresetFileName("/p/pads.pre"), "/p/pads.pre");
  EXPECT_EQ(PresetFileName("/p/pads.txt"), "/p/pads.txt");
  // An ending of one letter, ".p", still gets ".pre" added, while ".txt" above is kept as it is.
  EXPECT_EQ(PresetFileName("/p/x.p"), "/p/x.p.pre");
  ButtonBinding out[4][kPadButtons];
  // memset also clears padding bytes, which the memcmp below compares along with the fields.
  memset(out, 0, sizeof out);
  out[2][5] = KeyBinding(77);
  std::string path = Tmp("preset.pre");
  ASSERT_TRUE(PresetExport(path, out));
  // The file is the bare array without a header, the same 3360 bytes the configuration table gives
  // for GamePadPreset3.
  EXPECT_EQ(FileSize(path), 3360);
  ButtonBinding in[4][kPadButtons];
  // Filled with a pattern unlike the exported data, so a byte the import failed to write would
  // show.
  memset(in, 0xAA, sizeof in);
  ASSERT_TRUE(PresetImport(path, in));
  EXPECT_EQ(memcmp(in, out, sizeof in), 0);
  // A short file changes nothing.
  ASSERT_TRUE(TestWriteFile(Tmp("short.pre"), std::string("abc")));
  // Three bytes are far from 3360; the import must refuse them before it writes to the array,
  // which the comparison after it confirms.
  EXPECT_FALSE(PresetImport(Tmp("short.pre"), in));
  EXPECT_EQ(memcmp(in, out, sizeof in), 0);
}

}  // namespace
