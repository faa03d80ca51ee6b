// Movies: the text and binary forms, refused headers, recording and
// playback on the running console, states loaded during a movie, and the
// legacy conversion.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "core/files/names.h"
#include "tests/state/machine.h"
#include "tests/support/files.h"

namespace {

using machine::Hash;
using machine::RunFrames;

std::string Scratch(const std::string& name) { return machine::ScratchDir() + "/" + name; }

// A failed expectation here does not stop the test: the movie comes back as far as it was filled.
// Callers that index records therefore assert the record count first where a wrong count would
// read past the end.
MovieData Parse(const std::string& text, bool expect_ok = true) {
  MovieData m;
  std::string error;
  bool ok = MovieParse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &m, &error);
  EXPECT_EQ(ok, expect_ok) << text.substr(0, 200) << "\n" << error;
  return m;
}

// The checksum decodes to the bytes 0 to 15 and the guid to 1 to 16, so a misplaced byte shows in
// a simple loop. The first four guid groups are written low byte first (04030201 is 1, 2, 3, 4)
// and the last group in plain order. No record follows, so tests can append either records or
// further header lines.
const char kHeader[] =
    "version 3\nemuVersion 20003\nrerecordCount 5\npalFlag 0\nromFilename game\n"
    "romChecksum base64:AAECAwQFBgcICQoLDA0ODw==\nguid 04030201-0605-0807-0A09-0B0C0D0E0F10\n"
    "fourscore 0\nport0 1\nport1 1\nport2 0\ncomment author Somebody\n";

TEST(MovieFormat, TextRecordsAndHeaderRoundTrip) {
  MovieData m = Parse(std::string(kHeader) + "|0|R......A|........||\n|1|.L.U.S..|xxxxxxxx||\n");
  EXPECT_EQ(m.rerecord_count, 5);
  EXPECT_EQ(m.rom_filename, "game");
  for (int i = 0; i < 16; i++) EXPECT_EQ(m.rom_checksum[i], i);
  for (int i = 0; i < 16; i++) EXPECT_EQ(m.guid[i], i + 1);
  ASSERT_EQ(m.comments.size(), 1u);
  EXPECT_EQ(MovieUtf8(m.comments[0]), "author Somebody");
  ASSERT_EQ(m.records.size(), 2u);
  // A pad column has one letter per button in the order Right, Left, Down, Up, Start, Select, B,
  // A, with a dot for a button that is up. R......A is therefore Right and A.
  EXPECT_EQ(m.records[0].pads[0], PadRight | PadA);
  EXPECT_EQ(m.records[0].pads[1], 0);
  EXPECT_EQ(m.records[1].commands, 1);
  EXPECT_EQ(m.records[1].pads[0], PadLeft | PadUp | PadSelect);
  EXPECT_EQ(m.records[1].pads[1], 0xFF);   // any letter counts as pressed
  EXPECT_EQ(MovieFormatRecordLine(m, m.records[0]), "|0|R......A|........||\n");
  EXPECT_EQ(MovieGuidText(m.guid), "04030201-0605-0807-0A09-0B0C0D0E0F10");

  // Written and read again, in both record forms.
  for (bool binary : {false, true}) {
    // The binary pass also shows that the parser learns the record form from the header, since
    // Parse is not told which one it gets.
    MovieData again = Parse(MovieFormat(m, binary));
    EXPECT_EQ(again.records.size(), 2u);
    EXPECT_EQ(again.records[1].pads[0], m.records[1].pads[0]);
    EXPECT_EQ(again.records[1].commands, 1);
    EXPECT_EQ(0, memcmp(again.guid, m.guid, 16));
    EXPECT_EQ(again.comments, m.comments);
  }
}

TEST(MovieFormat, KeyOrderUnknownKeysAndLineEndsDoNotMatter) {
  // Apart from order, this differs from kHeader in line ends, a blank line, leading spaces, tabs,
  // an unknown key and a hex checksum, and its last record ends in a lone carriage return. It also
  // leaves out emuVersion, palFlag, fourscore, port0 and port2, so equal output below needs their
  // absence to come out the same as the values in kHeader.
  std::string shuffled =
      "version 3\r\n\r\n   port1 1\r\nnewKey whatever it is\r\nguid 04030201-0605-0807-0A09-0B0C0D0E0F10\r\n"
      "rerecordCount\t\t5\r\nromFilename game\r\nromChecksum 0x000102030405060708090A0B0C0D0E0F\r\n"
      "comment author Somebody\r\n|0|R......A|........||\r\n|1|.L.U.S..|xxxxxxxx||\r";
  MovieData a = Parse(std::string(kHeader) + "|0|R......A|........||\n|1|.L.U.S..|xxxxxxxx||\n");
  MovieData b = Parse(shuffled);
  EXPECT_EQ(MovieFormat(a, false), MovieFormat(b, false));
}

TEST(MovieFormat, ZapperHitTimeAboveFourBillionSurvivesTheTextForm) {
  MovieData m;
  m.ports[1] = InputZapper;
  MovieRecord r{};
  r.pads[0] = PadB;
  // The last number is the hit time. It is far above 4294967296, so a 32-bit step anywhere in
  // writing or reading would change it.
  r.zapper[1] = {200, 17, 1, 3, 123456789012345ull};
  m.records.push_back(r);
  std::string text = MovieFormat(m, false);
  // With a Zapper in the second port its column becomes five decimal numbers separated by spaces,
  // while the first port keeps its button letters.
  EXPECT_NE(text.find("|0|......B.|200 17 1 3 123456789012345||\n"), std::string::npos) << text;
  for (bool binary : {false, true}) {
    MovieData back = Parse(MovieFormat(m, binary));
    ASSERT_EQ(back.records.size(), 1u);
    EXPECT_EQ(back.records[0].zapper[1].hit_time, 123456789012345ull);
    EXPECT_EQ(back.records[0].zapper[1].x, 200);
    EXPECT_EQ(back.records[0].zapper[1].trigger_hold, 3);
  }
}

TEST(MovieFormat, BinaryRecordsDropAnIncompleteTrailingRecord) {
  std::string text = std::string(kHeader) + "binary 1\n|";
  // After the single bar each record is one command byte and one byte for each of the two pads,
  // with no separators: command 0, pads 0x81 and 0x02. The explicit lengths are needed because the
  // literal begins with a zero byte, which would otherwise end the string at once.
  text += std::string("\x00\x81\x02", 3);
  text += std::string("\x02\x10\x20", 3);
  text += std::string("\x01\x05", 2);   // cut short
  MovieData m = Parse(text);
  // Eight bytes follow the bar and a record takes three, so two are whole and the remaining two
  // bytes are dropped without failing the parse.
  ASSERT_EQ(m.records.size(), 2u);
  EXPECT_EQ(m.records[0].pads[0], 0x81);
  EXPECT_EQ(m.records[1].commands, 2);
  EXPECT_EQ(m.records[1].pads[1], 0x20);
}

TEST(MovieFormat, ByteStringsInTheirThreeSpellings) {
  std::vector<uint8_t> out;
  const uint8_t bytes[5] = {1, 2, 3, 4, 250};
  std::string b64 = MovieEncodeBytes(bytes, 5);
  EXPECT_EQ(b64, "base64:AQIDBPo=");
  // A last argument of 0 accepts whatever length the text decodes to; another value is the number
  // of bytes wanted.
  ASSERT_TRUE(MovieDecodeBytes(b64, &out, 0));
  EXPECT_EQ(out, std::vector<uint8_t>(bytes, bytes + 5));
  const uint8_t word[4] = {0x78, 0x56, 0x34, 0x12};
  // Four bytes are written as one decimal number, low byte first: 78 56 34 12 is 0x12345678, which
  // is 305419896. The five bytes above have no such form and go out as base64.
  EXPECT_EQ(MovieEncodeBytes(word, 4), "305419896");
  ASSERT_TRUE(MovieDecodeBytes("305419896", &out, 4));
  EXPECT_EQ(out, std::vector<uint8_t>(word, word + 4));
  ASSERT_TRUE(MovieDecodeBytes("0x0aFF", &out, 0));
  EXPECT_EQ(out, (std::vector<uint8_t>{0x0A, 0xFF}));
  EXPECT_FALSE(MovieDecodeBytes("base64:AQI", &out, 0));      // not a multiple of 4
  EXPECT_FALSE(MovieDecodeBytes("base64:AQID!Ppp", &out, 0)); // bad character: keeps what came before
  // The first group, AQID, decoded to 1, 2, 3 before the bad character was met. The output is thus
  // changed even by a call that returns false, and a caller must look at the result before using
  // it.
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(MovieDecodeBytes("12", &out, 16));             // decimal only for 1, 2, 4 bytes
}

TEST(MovieFormat, NonsenseHeadersAreRefusedWithAReason) {
  struct Case {
    const char* line;
    const char* key;
  };
  const Case cases[] = {
      {"version 4\n", "version"},          {"port0 9\n", "port0"},
      {"port2 14\n", "port2"},             {"port1 -1\n", "port1"},
      {"palFlag 2\n", "palFlag"},          {"fourscore yes\n", "fourscore"},
      {"rerecordCount -3\n", "rerecordCount"},
      {"romChecksum base64:abc\n", "romChecksum"},
      {"guid 1234\n", "guid"},             {"savestate base64:A*==\n", "savestate"},
      {"binary 7\n", "binary"},
  };
  // Each bad line comes after a complete valid header, so it is the only reason to refuse the
  // file. For keys that kHeader already has, this also shows that a repeated line is checked again
  // and not skipped.
  for (const Case& c : cases) {
    std::string text = std::string(kHeader) + c.line + "|0|........|........||\n";
    MovieData m;
    std::string error;
    EXPECT_FALSE(MovieParse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &m, &error)) << c.line;
    // The key must appear in quotes, so a message that merely contains the word does not pass.
    EXPECT_NE(error.find(std::string("\"") + c.key + "\""), std::string::npos) << error;
  }
  MovieData m;
  std::string error;
  const char zvm[] = "ZVM\x1A\x02\x00\x00\x00";
  // The length is given as 8 because the data contains zero bytes and the array has one more byte,
  // the literal's terminator.
  EXPECT_FALSE(MovieParse(reinterpret_cast<const uint8_t*>(zvm), 8, &m, &error));
  EXPECT_EQ(error, "ZVM File format is no longer supported. Please use Tools > Convert ZVM");
  // A binary file (or any text that is not a movie) is refused naming the
  // key every movie starts with.
  EXPECT_FALSE(MovieParse(reinterpret_cast<const uint8_t*>("hello\x00\x01\xff"), 8, &m, &error));
  EXPECT_EQ(error, "The file is not a movie: its first line is not \"version 3\".");
  // A movie of another version says which key refused it.
  const std::string v4 = "version 4\nemuVersion 20003\n|0|........|........||\n";
  EXPECT_FALSE(MovieParse(reinterpret_cast<const uint8_t*>(v4.data()), v4.size(), &m, &error));
  EXPECT_NE(error.find("\"version\""), std::string::npos) << error;
  // A header line is capped (a huge comment would take its size many times over).
  const std::string huge = std::string(kHeader) + "comment " + std::string((1 << 20) + 1, 'x') + "\n";
  // The comment text is 1048577 characters, one more than 1 MiB, so it is over the limit whether
  // or not the key is counted with it.
  EXPECT_FALSE(MovieParse(reinterpret_cast<const uint8_t*>(huge.data()), huge.size(), &m, &error));
  EXPECT_EQ(error, "The movie header has a \"comment\" line longer than 1 MiB.");
}

TEST(MovieFormat, LengthTextAtSixtyAndFiftyFramesPerSecond) {
  // The flag picks 50 frames per second instead of 60, and the last field is hundredths of a
  // second, not frames. 223410 frames at 60 are 3723.5 seconds, giving 01:02:03.50; 3055 frames at
  // 50 are 61.1 seconds, giving 00:01:01.10.
  EXPECT_EQ(MovieLengthText(60 * 3723 + 30, false), "01:02:03.50");
  EXPECT_EQ(MovieLengthText(50 * 61 + 5, true), "00:01:01.10");
}

// ---- On the running console ---------------------------------------------------

// Scripted input: a different pattern every few frames, from frame 0.
uint8_t ScriptPad(int frame) {
  static const uint8_t pattern[] = {0, PadRight, PadRight | PadA, PadDown, PadLeft | PadB, PadUp, PadStart, 0};
  // Each pattern lasts 7 frames and the whole script repeats after 56. Frame 30 gives 30 / 7 = 4,
  // which is Left and B. The pad depends on the frame number alone, so a run split into several
  // calls gets the same input as one long call.
  return pattern[(frame / 7) % 8];
}

// Sets the pad before each frame is run, so that frame already sees it. The first argument is only
// a place in the script, not a frame of the console: passing the next number carries on where an
// earlier call stopped, and an unrelated one gives different input.
void RunScripted(int first, int n) {
  for (int f = first; f < first + n; f++) {
    InputSetPad(0, ScriptPad(f));
    RunFrames(1);
  }
}

class MovieTest : public machine::Console {
 protected:
  // The base class brings up the console first. The base directory then points into the scratch
  // folder, and pausing after playback is off so that tests which run past the end of a movie are
  // not held there.
  void SetUp() override {
    machine::Console::SetUp();
    EmuSetBaseDirectory(machine::ScratchDir().c_str());
    movie_session.pause_after_playback = false;
  }
  // Clears the pause setting again here because the test that turns it on may leave early through
  // a failed assertion.
  void TearDown() override {
    movie_session.pause_after_playback = false;
    machine::Console::TearDown();
  }
  // Returns the record lines of a movie in text form without going through the parser. Only lines
  // that end in a newline are collected, so a half-written last line is not counted.
  std::vector<std::string> Lines(const std::string& path) {
    std::vector<uint8_t> data = TestReadFile(path);
    std::vector<std::string> records;
    std::string line;
    for (uint8_t c : data) {
      if (c == '\n') {
        if (!line.empty() && line[0] == '|') records.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    return records;
  }
};

TEST_F(MovieTest, RecordedRunPlaysBackIdentically) {
  std::string path = Scratch("run.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, "Tester"));
  EXPECT_EQ(MovieGetMode(), MovieMode::Recording);
  EXPECT_STREQ(video_state.message_text, "Movie recording started.");
  RunScripted(0, 120);
  // The hash is taken before the recording stops, at the moment the playback will reach after the
  // same number of frames. The other playback tests compare hashes in the same way.
  uint64_t recorded = Hash();
  EXPECT_EQ(MovieRecordCount(), 120);
  MovieStop();
  EXPECT_STREQ(video_state.message_text, "Movie recording stopped.");
  EXPECT_EQ(Lines(path).size(), 120u);

  RunScripted(500, 33);   // somewhere else entirely
  // The last argument is the frame to pause at; 0 asks for no such pause, so the replay runs to
  // its end.
  ASSERT_TRUE(MovieLoad(path.c_str(), true, false, 0));
  EXPECT_STREQ(video_state.message_text, "Replay started Read-Only.");
  input_state.pads.host_pads = 0;  // playback ignores the host's pads
  RunFrames(120);
  EXPECT_EQ(recorded, Hash());
  EXPECT_EQ(MovieCurrentFrame(), 120);
  // Running the last record does not end the playback. It ends on the following frame, the 121st,
  // which finds no record left.
  RunFrames(1);   // past the last record
  EXPECT_EQ(MovieGetMode(), MovieMode::Inactive);
  EXPECT_STREQ(video_state.message_text, "Movie playback stopped.");

  MovieInfo info;
  ASSERT_TRUE(MovieGetInfo(path.c_str(), &info));
  EXPECT_EQ(info.record_count, 120u);
  EXPECT_TRUE(info.power_on);
  ASSERT_EQ(info.comments.size(), 1u);
  EXPECT_EQ(MovieUtf8(info.comments[0]), "author Tester");
}

// A movie recorded on the Dendy says so ("dendyFlag 1" beside "palFlag 1",
// its 50 Hz timing) and plays back on the Dendy whatever the console was.
TEST_F(MovieTest, DendyMovieRecordsAndRestoresItsVideoSystem) {
  EmuSetVideoSystem(VideoDendy);
  std::string path = Scratch("dendy.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  RunScripted(0, 60);
  uint64_t recorded = Hash();
  MovieStop();
  std::string text = TestReadText(path);
  EXPECT_NE(text.find("palFlag 1\ndendyFlag 1\n"), std::string::npos);

  // Moves the console away from the Dendy so that only the movie's header can bring it back when
  // it is loaded.
  EmuSetVideoSystem(VideoNtsc);
  ASSERT_TRUE(MovieLoad(path.c_str(), true, false, 0));
  EXPECT_EQ(EmuGetVideoSystem(nullptr, nullptr), VideoDendy);
  input_state.pads.host_pads = 0;
  RunFrames(60);
  EXPECT_EQ(recorded, Hash());
  MovieStop();
  EmuSetVideoSystem(VideoNtsc);

  MovieData plain;
  EXPECT_EQ(MovieFormat(plain, false).find("dendyFlag"), std::string::npos) << "other movies keep their form";
}

// "Play Movie From Beginning" after the movie ended: the last one played or
// recorded, read-only from its start; "Toggle Read-Only" without a movie
// only says so.
TEST_F(MovieTest, PlayFromBeginningReplaysTheLastMovie) {
  // This part has to come before the test records anything, since a finished recording counts as
  // the last movie and would be played instead of giving the message.
  MovieStop();
  MoviePlayFromBeginning();
  EXPECT_EQ(MovieGetMode(), MovieMode::Inactive);
  EXPECT_STREQ(video_state.message_text, "No movie to play.");
  bool read_only = movie_session.read_only;
  MovieToggleReadOnly();
  EXPECT_STREQ(video_state.message_text, "No movie is playing or recording.");
  // The toggle may only give its message here; the setting itself has to stay as it was for the
  // next movie.
  EXPECT_EQ(movie_session.read_only, read_only);

  std::string path = Scratch("again.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  RunScripted(0, 30);
  uint64_t recorded = Hash();
  MovieStop();  // the recording stops
  EXPECT_STREQ(MovieLastFileName(), path.c_str());
  RunScripted(100, 10);
  // The second round shows that a playback which ran to its end is still remembered as the last
  // movie and can be started again.
  for (int run = 0; run < 2; run++) {
    MoviePlayFromBeginning();
    ASSERT_EQ(MovieGetMode(), MovieMode::Playing);
    EXPECT_TRUE(movie_session.read_only);
    EXPECT_STREQ(video_state.message_text, "Movie is now Read-Only. Playing from beginning.");
    RunFrames(30);
    EXPECT_EQ(recorded, Hash());
    RunFrames(1);  // the playback ends
    EXPECT_EQ(MovieGetMode(), MovieMode::Inactive);
  }
}

TEST_F(MovieTest, MovieFromAStateStartsThereAndEmbedsItsStartState) {
  RunScripted(0, 50);
  std::string path = Scratch("fromstate.zm2");
  // With power-on false the recording begins at the present moment, frame 50 of the run, and the
  // machine's state goes into the movie's header.
  ASSERT_TRUE(MovieRecordStart(path.c_str(), false, ""));
  EXPECT_FALSE(movie_session.data.savestate.empty());
  RunScripted(50, 40);
  uint64_t recorded = Hash();
  MovieStop();
  RunScripted(0, 10);
  ASSERT_TRUE(MovieLoad(path.c_str(), true, false, 0));
  // Forty frames are enough because the embedded state stands in for the first fifty. The last
  // scripted pad, Right from frame 9, has not been released, so the match also shows that the
  // replay takes its input from the records.
  RunFrames(40);
  EXPECT_EQ(recorded, Hash());
}

TEST_F(MovieTest, ResetAndPowerPressesAreRecordedAndReplayed) {
  std::string path = Scratch("reset.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  RunScripted(0, 30);
  EmuReset();
  RunScripted(30, 20);
  EmuPower();
  RunScripted(50, 20);
  uint64_t recorded = Hash();
  MovieStop();
  std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 70u);
  // A press made between two frames is stored with the next frame's record. The reset comes after
  // records 0 to 29 and marks record 30 with command 1; the power press comes after record 49 and
  // marks record 50 with command 2.
  EXPECT_EQ(lines[29].substr(0, 3), "|0|");
  EXPECT_EQ(lines[30].substr(0, 3), "|1|");
  EXPECT_EQ(lines[50].substr(0, 3), "|2|");
  ASSERT_TRUE(MovieLoad(path.c_str(), true, false, 0));
  RunFrames(70);
  EXPECT_EQ(recorded, Hash());
}

TEST_F(MovieTest, StatesTakenDuringAMovieCarryItStored) {
  std::string path = Scratch("embed.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  RunScripted(0, 10);
  std::vector<uint8_t> st;
  ASSERT_TRUE(StateSave(Scratch("embed.zvs").c_str()));
  st = TestReadFile(Scratch("embed.zvs"));
  ASSERT_GE(st.size(), 16u);
  // The AND is 0xFF only when all four bytes are. The walk below depends on this: it reads the
  // chunks straight out of the file, which works only when the contents are stored as they are.
  EXPECT_EQ(st[12] & st[13] & st[14] & st[15], 0xFF);   // stored while a movie runs
  bool has6 = false, has7 = false;
  // After the 16-byte header come chunks of one type byte, a four-byte length with the low byte
  // first, and the data. The condition leaves room for the five bytes ahead of the data, so a
  // shorter tail ends the walk.
  for (size_t pos = 16; pos + 5 <= st.size();) {
    uint32_t n = st[pos + 1] | st[pos + 2] << 8 | st[pos + 3] << 16 | uint32_t(st[pos + 4]) << 24;
    if (st[pos] == 6) has6 = true;
    // Chunk 7 is a complete movie file in itself, header included, with its records in binary form
    // and one for each of the ten frames recorded so far.
    if (st[pos] == 7) {
      has7 = true;
      MovieData embedded;
      ASSERT_TRUE(MovieParse(&st[pos + 5], n, &embedded, nullptr));
      EXPECT_TRUE(embedded.binary);
      EXPECT_EQ(embedded.records.size(), 10u);
    }
    pos += 5 + n;
  }
  EXPECT_TRUE(has6 && has7);
}

TEST_F(MovieTest, ReadOnlyLoadOfAStateAfterTheLastFrameIsRefused) {
  std::string path = Scratch("short.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  RunScripted(0, 150);
  std::vector<uint8_t> late;
  ASSERT_TRUE(StateSaveToMemory(&late, 0));
  MovieStop();
  // Keep only the first 100 records of the file (same movie, shorter).
  std::vector<uint8_t> data = TestReadFile(path);
  std::string text(data.begin(), data.end());
  size_t cut = text.find('|');
  // Starts at the first record and moves past one newline at a time, so after 100 steps it stands
  // just behind the hundredth record. The + 1 is what makes progress; without it the search would
  // find the same newline again.
  for (int i = 0; i < 100; i++) cut = text.find('\n', cut) + 1;
  ASSERT_TRUE(TestWriteFile(path, text.substr(0, cut)));

  ASSERT_TRUE(MovieLoad(path.c_str(), true, false, 0));
  RunFrames(40);
  uint64_t before = Hash();
  // The state was taken after 150 frames and the shortened movie has records 0 to 99, which is
  // where the 99 in the message comes from. The refusal must come before anything is changed: the
  // machine, the frame counter and the playback go on as they were.
  EXPECT_FALSE(StateLoadFromMemory(late.data(), late.size(), STATE_BACKUP));
  // (the on-screen text is cut at 85 characters)
  EXPECT_EQ(std::string(video_state.message_text),
            std::string("Savestate is from a frame (150) after the final frame in the movie (99). This is not "
                        "permitted.").substr(0, 85));
  EXPECT_EQ(before, Hash());
  EXPECT_EQ(MovieCurrentFrame(), 40);
  EXPECT_EQ(MovieGetMode(), MovieMode::Playing);
}

TEST_F(MovieTest, ReadWriteLoadCutsTheMovieAndCountsARerecord) {
  std::string path = Scratch("rerecord.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  RunScripted(0, 60);
  std::vector<uint8_t> at60;
  ASSERT_TRUE(StateSaveToMemory(&at60, 0));
  RunScripted(60, 140);
  MovieStop();
  ASSERT_EQ(Lines(path).size(), 200u);

  ASSERT_TRUE(MovieLoad(path.c_str(), false, false, 0));
  EXPECT_STREQ(video_state.message_text, "Replay started Read+Write.");
  RunFrames(10);
  // Loading a state in a read+write movie turns the playback into a recording from the state's
  // frame. The records after frame 60 are discarded, and the file on disk already has the shorter
  // length before anything new is recorded.
  ASSERT_TRUE(StateLoadFromMemory(at60.data(), at60.size(), STATE_BACKUP)) << TestHostErrors();
  EXPECT_EQ(MovieGetMode(), MovieMode::Recording);
  EXPECT_EQ(MovieCurrentFrame(), 60);
  EXPECT_EQ(Lines(path).size(), 60u);
  RunScripted(60, 25);
  // Sixty records kept from before the state plus 25 new ones.
  EXPECT_EQ(MovieRecordCount(), 85);
  MovieStop();
  EXPECT_EQ(Lines(path).size(), 85u);
  MovieInfo info;
  ASSERT_TRUE(MovieGetInfo(path.c_str(), &info));
  EXPECT_EQ(info.rerecord_count, 1u);
}

TEST_F(MovieTest, StateOfAnotherMovieIsRefusedWithoutConfirmation) {
  ASSERT_TRUE(MovieRecordStart(Scratch("one.zm2").c_str(), true, ""));
  RunScripted(0, 20);
  std::vector<uint8_t> other;
  ASSERT_TRUE(StateSaveToMemory(&other, 0));
  // Starts while the first recording is still running, without a stop in between. From here on the
  // saved state belongs to a movie that is no longer the current one.
  ASSERT_TRUE(MovieRecordStart(Scratch("two.zm2").c_str(), true, ""));
  RunScripted(0, 30);
  uint64_t before = Hash();
  EXPECT_FALSE(StateLoadFromMemory(other.data(), other.size(), STATE_BACKUP));
  EXPECT_EQ(before, Hash());
  EXPECT_NE(TestHostMessages().find("There is a mismatch between savestate's movie and current movie."),
            std::string::npos);
  // Without this hook the mismatch counts as a no. With it answering yes the same state loads, and
  // the movie stands at frame 20, where the state was taken.
  movie_hooks.confirm = [](const char*, const char*) { return true; };
  EXPECT_TRUE(StateLoadFromMemory(other.data(), other.size(), STATE_BACKUP));
  // The check before this line is an EXPECT, so the hook is cleared even when that check fails and
  // cannot answer for later tests.
  movie_hooks.confirm = nullptr;
  EXPECT_EQ(MovieCurrentFrame(), 20);
}

TEST_F(MovieTest, PauseAfterPlaybackStopsOnTheLastFrame) {
  std::string path = Scratch("pause.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  RunScripted(0, 12);
  MovieStop();
  movie_session.pause_after_playback = true;
  ASSERT_TRUE(MovieLoad(path.c_str(), true, false, 0));
  // The movie has 12 records: after 11 frames it still runs, and the twelfth pauses it with the
  // playback still active. Only the frame run after unpausing finds no record and ends the movie.
  RunFrames(11);
  EXPECT_FALSE(EmuIsPaused());
  RunFrames(1);
  EXPECT_TRUE(EmuIsPaused());
  EXPECT_EQ(MovieGetMode(), MovieMode::Playing);
  EmuSetPauseState(0);
  RunFrames(1);
  EXPECT_EQ(MovieGetMode(), MovieMode::Inactive);
  EXPECT_STREQ(video_state.message_text, "Movie playback stopped.");
}

TEST_F(MovieTest, StopFramePausesThereAndTheLengthMeansTheLastFrame) {
  std::string path = Scratch("stop.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  RunScripted(0, 12);
  MovieStop();
  struct Case {
    uint32_t stop_frame;
    int frames_until_paused;
  };
  // Frames count from 0 and the pause comes after the named frame has run, so stop frame 5 needs 6
  // frames. Stop frame 12 is the movie's length and has no record; it is taken as the last frame,
  // 11, and both pause after 12 frames.
  for (const Case& c : {Case{5, 6}, Case{11, 12}, Case{12, 12}}) {
    // The round before left the emulation paused, and in that condition the next one could not run
    // its frames.
    EmuSetPauseState(0);
    ASSERT_TRUE(MovieLoad(path.c_str(), true, false, c.stop_frame));
    RunFrames(c.frames_until_paused - 1);
    EXPECT_FALSE(EmuIsPaused()) << c.stop_frame;
    RunFrames(1);
    EXPECT_TRUE(EmuIsPaused()) << c.stop_frame;
    EXPECT_EQ(MovieGetMode(), MovieMode::Playing) << c.stop_frame;
    EXPECT_STREQ(video_state.message_text, "Paused at specified movie frame") << c.stop_frame;
    MovieStop();
  }
  EmuSetPauseState(0);
}

TEST_F(MovieTest, BadMovieFileLeavesTheGameRunning) {
  RunScripted(0, 20);
  uint64_t before = Hash();
  std::string path = Scratch("bad.zm2");
  ASSERT_TRUE(TestWriteFile(path, std::string(kHeader) + "port0 77\n|0|........|........||\n"));
  TestHostClear();
  EXPECT_FALSE(MovieLoad(path.c_str(), true, false, 0));
  EXPECT_NE(TestHostErrors().find("\"port0\""), std::string::npos) << TestHostErrors();
  EXPECT_EQ(MovieGetMode(), MovieMode::Inactive);
  // The header is refused before the machine is touched, so the game is exactly where it was and
  // not merely still running.
  EXPECT_EQ(before, Hash());
  ASSERT_TRUE(TestWriteFile(path, std::string("ZVM\x1A\x02\x00\x00\x00", 8)));
  TestHostClear();
  EXPECT_FALSE(MovieLoad(path.c_str(), true, false, 0));
  EXPECT_NE(TestHostErrors().find("Please use Tools > Convert ZVM"), std::string::npos);
  EXPECT_FALSE(MovieLoad(Scratch("missing.zm2").c_str(), true, false, 0));
  EXPECT_EQ(before, Hash());
}

TEST_F(MovieTest, AStartStateThatDoesNotLoadLeavesTheMachineAsItWas) {
  // A PAL movie with a Zapper in port 2 whose start state is damaged: the
  // console was powered and set up for it before the state was read.
  RunScripted(0, 30);
  std::string path = Scratch("damaged.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), false, ""));
  RunScripted(30, 5);
  MovieStop();
  const std::vector<uint8_t> file = TestReadFile(path);
  MovieData m = Parse(std::string(file.begin(), file.end()));
  ASSERT_GT(m.savestate.size(), 64u);
  // Half of the state keeps its beginning, so the damage is a state that breaks off, not one that
  // is missing. The size check above makes sure that more than 32 bytes remain.
  m.savestate.resize(m.savestate.size() / 2);
  // PAL and the Zapper both differ from the running console. The failed load has to undo the video
  // system and the port as well as the memory, and the checks at the end look at each of them.
  m.pal = true;
  m.ports[1] = InputZapper;
  ASSERT_TRUE(TestWriteFile(path, MovieFormat(m, false)));

  RunScripted(35, 20);
  const uint64_t before = Hash();
  const InputPort port = input_state.ports[1];
  // Cleared first so that finding it set afterwards proves that this load set it.
  state_flags.load_failed = false;
  TestHostClear();
  EXPECT_FALSE(MovieLoad(path.c_str(), true, false, 0));
  EXPECT_TRUE(state_flags.load_failed);
  EXPECT_NE(TestHostErrors().find("\"" + path + "\" was not started"), std::string::npos) << TestHostErrors();
  EXPECT_EQ(MovieGetMode(), MovieMode::Inactive);
  EXPECT_EQ(before, Hash());
  EXPECT_EQ(pal_active, 0);
  EXPECT_EQ(input_state.ports[1].type, port.type);
  EXPECT_EQ(input_state.ports[1].data, port.data);
  RunScripted(55, 3);  // and it runs on from there
  state_flags.load_failed = false;
}

TEST_F(MovieTest, RecordingToAnUnwritableFileDoesNotStart) {
  // A folder left by an earlier run will do just as well, so an existing name is accepted.
  ASSERT_TRUE(mkdir(Scratch("blocker").c_str(), 0700) == 0 || errno == EEXIST);
  EXPECT_FALSE(MovieRecordStart(Scratch("blocker").c_str(), true, ""));   // a folder
  EXPECT_EQ(MovieGetMode(), MovieMode::Inactive);
  EXPECT_NE(std::string(video_state.message_text).find("Error opening movie output file"), std::string::npos);
}

// ---- Recording safely -----------------------------------------------------------

// The frames of a movie file, or -1 when it is no movie.
int RecordCount(const std::string& path) {
  std::vector<uint8_t> data = TestReadFile(path);
  MovieData m;
  // Parsing the file asks for a valid header as well as records, unlike Lines, which looks only at
  // how lines begin. The empty case is sorted out first because there is nothing to parse.
  if (data.empty() || !MovieParse(data.data(), data.size(), &m, nullptr)) return -1;
  return static_cast<int>(m.records.size());
}

TEST_F(MovieTest, AKilledRecordingLeavesTheOldMovieAndItsFramesBesideIt) {
  std::string path = Scratch("killed.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  RunScripted(0, 30);
  ASSERT_TRUE(MovieStop());
  ASSERT_EQ(RecordCount(path), 30);
  // The child inherits the console as it stands and records over the same file name. It leaves
  // through _exit, which flushes no stdio buffers and runs no destructors, so the parent finds
  // only what the recording had already handed to the system.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Records 100 frames and dies without stopping.
    if (!MovieRecordStart(path.c_str(), true, "")) _exit(3);
    RunScripted(0, 100);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // A recording writes to the name with .tmp added and takes the place of the movie only when it
  // is stopped, so the 30 old frames are still there.
  EXPECT_EQ(RecordCount(path), 30) << "the old movie is untouched";
  EXPECT_EQ(RecordCount(path + ".tmp"), 100) << "every recorded frame is a whole line beside it";
  std::vector<uint8_t> temp = TestReadFile(path + ".tmp");
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\n');
  remove((path + ".tmp").c_str());
}

TEST_F(MovieTest, ARecordingOnAFullDiskFailsAndKeepsTheOldMovie) {
  std::string path = Scratch("full.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  RunScripted(0, 20);
  ASSERT_TRUE(MovieStop());
  std::vector<uint8_t> old = TestReadFile(path);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for the header and some 150 lines: 600 frames do not fit.
    if (!TestLimitFileSize(4096)) _exit(3);
    TestHostClear();
    if (!MovieRecordStart(path.c_str(), true, "")) _exit(4);
    // A record line with two pads is 23 bytes, so 600 of them need 13800, well over the 4096
    // allowed. The header does fit, which is why the start succeeds and the failure comes in the
    // middle of the recording.
    RunScripted(0, 600);
    if (MovieStop()) _exit(5);                   // the failure must be told
    const std::string& e = TestHostErrors();
    if (e.find("Error writing movie file \"" + path + "\"") == std::string::npos) _exit(6);
    if (e.find("The movie file was not changed") == std::string::npos) _exit(7);
    if (e.find("of the 600 recorded frames are in \"" + path + ".tmp\"") == std::string::npos) _exit(8);
    // Once room is made the next recording of the name goes through.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(TestReadFile(path), old) << "the previous movie of that name survives";
  // The frames that reached the disk are whole lines of a readable movie.
  int kept = RecordCount(path + ".tmp");
  // The exact count depends on the header's length, so only a range is checked: many frames were
  // kept, but not all.
  EXPECT_GT(kept, 50);
  EXPECT_LT(kept, 600);
  remove((path + ".tmp").c_str());
}

// Not even the header fits: the recording goes on in memory; the stop writes
// the whole movie when room was made, and leaves no empty file beside it
// when none was.
TEST_F(MovieTest, ARecordingWhoseHeaderCouldNotBeWrittenIsSavedWholeOrLeavesNothing) {
  for (bool room_made : {true, false}) {
    SCOPED_TRACE(room_made);
    std::string path = Scratch(room_made ? "late.zm2" : "never.zm2");
    // Removes what an earlier run may have left, since the checks at the end look at whether this
    // name exists.
    remove(path.c_str());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Going over the file size limit raises SIGXFSZ, which ends the process by default. When it
      // is ignored the write returns an error instead, which is the case to be tested.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit;
      getrlimit(RLIMIT_FSIZE, &limit);
      // Only the soft limit is lowered. A process may raise that again up to its hard limit, which
      // is how room is made later on.
      rlim_t hard = limit.rlim_max;
      limit.rlim_cur = 1;  // one byte: the header's write fails
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
      TestHostClear();
      // The start still reports success although the header could not be written; the error
      // appears among the host's messages while the frames are kept in memory.
      if (!MovieRecordStart(path.c_str(), true, "")) _exit(4);
      RunScripted(0, 10);
      if (TestHostErrors().find("Error writing movie file") == std::string::npos) _exit(5);
      if (room_made) {
        limit.rlim_cur = hard;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        _exit(MovieStop() ? 0 : 6);
      }
      if (MovieStop()) _exit(7);
      if (TestHostErrors().find("the recorded frames could not be saved") == std::string::npos) _exit(8);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st;
    EXPECT_NE(stat((path + ".tmp").c_str(), &st), 0) << "nothing is left beside the movie";
    if (room_made) EXPECT_EQ(RecordCount(path), 10) << "the movie is whole, header and frames";
    else EXPECT_NE(stat(path.c_str(), &st), 0);
    remove(path.c_str());
  }
}

TEST_F(MovieTest, OversizedMovieFilesAreNotRead) {
  std::string path = Scratch("huge.zm2");
  ASSERT_TRUE(TestWriteFile(path, std::string(kHeader) + "|0|........|........||\n"));
  // The file begins as a valid movie and is then extended to one byte over the limit, so its size
  // is the only ground for refusing it. The added part is a hole that takes up next to no disk
  // space.
  ASSERT_EQ(truncate(path.c_str(), (long long)MovieMaxFileSize + 1), 0);   // sparse
  TestHostClear();
  EXPECT_FALSE(MovieLoad(path.c_str(), true, false, 0));
  EXPECT_NE(TestHostErrors().find("is larger than 256 MiB"), std::string::npos) << TestHostErrors();
  EXPECT_EQ(MovieGetMode(), MovieMode::Inactive);
  remove(path.c_str());
}

// ---- Legacy conversion -----------------------------------------------------------

std::vector<uint8_t> LegacyMovie(uint32_t version, uint32_t flags, uint32_t frames,
                                 const std::vector<uint8_t>& input) {
  // Builds a legacy file: a 52-byte header, two zero-terminated strings, then the input data. The
  // header holds the version at 4, the flags at 8, the frame count at 12, the rerecord count at
  // 16, the input's size at 20 and its offset at 28, and the checksum at 32.
  std::vector<uint8_t> d(52, 0);
  memcpy(d.data(), "ZVM\x1A", 4);
  // Writes a 32-bit number with the low byte first, whatever the byte order of the host.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) d[at + i] = uint8_t(v >> (8 * i));
  };
  put(4, version);
  put(8, flags);
  put(12, frames);
  put(16, 42);
  for (int i = 0; i < 16; i++) d[32 + i] = uint8_t(0xA0 + i);
  put(48, 10000);
  const char names[] = "mario\0Ann\xC3\xA9";
  // The size of the array includes the terminator the compiler adds, so the second string gets its
  // closing zero just like the first.
  d.insert(d.end(), names, names + sizeof names);
  put(20, static_cast<uint32_t>(input.size()));
  // This has to come before the input is appended, while the size of the data is still the place
  // where the input will begin: 52 + 12 = 64.
  put(28, static_cast<uint32_t>(d.size()));
  d.insert(d.end(), input.begin(), input.end());
  return d;
}

TEST(LegacyMovie, UpdatesTakeEffectAfterTheirWaits) {
  // Frame 0: A and B of pad 1 (two updates, wait 0 each); frame 3: A off
  // (one wait byte = 3); frame 5: power (wait 2); frame 5 + 512: Right
  // (one wait byte 0, then 2 -> 512).
  std::vector<uint8_t> input = {0x00, 0x01, 0x20 | 0x00, 3, 0x80 | 0x20 | 2, 2, 0x20 | 0x07, 0, 2};
  MovieData m;
  std::vector<uint8_t> file = LegacyMovie(2, 8, 600, input);
  ASSERT_EQ(MovieConvertLegacyData(file.data(), file.size(), &m), 0);
  // The updates run out at frame 517, yet the movie goes on to the frame count in the header, with
  // the last buttons held.
  ASSERT_EQ(m.records.size(), 600u);
  EXPECT_EQ(m.records[0].pads[0], PadA | PadB);
  EXPECT_EQ(m.records[2].pads[0], PadA | PadB);
  // The update at frame 3 names the same button as the very first one, and A goes off: an update
  // flips a button instead of setting it. Between updates the pads keep their state, as frame 2
  // shows.
  EXPECT_EQ(m.records[3].pads[0], PadB);
  EXPECT_EQ(m.records[5].commands, 2);
  EXPECT_EQ(m.records[4].commands, 0);
  EXPECT_EQ(m.records[516].pads[0], PadB);
  // The last wait of 512 counts from the power press at frame 5, which makes 517; frame 516 still
  // has B alone.
  EXPECT_EQ(m.records[517].pads[0], PadB | PadRight);
  EXPECT_FALSE(m.four_score);
  EXPECT_EQ(m.ports[0], InputGamepad);
  EXPECT_EQ(m.rerecord_count, 42);
  EXPECT_EQ(m.rom_filename, "mario");
  EXPECT_EQ(MovieUtf8(m.comments.at(0)), "author Ann\xC3\xA9");
  EXPECT_EQ(m.rom_checksum[15], 0xAF);
}

TEST(LegacyMovie, ResultsForTheOddCases) {
  // The low three bits are the button and the next two the pad, so 0x10 is button 0 of pad index
  // 2. Using a third pad is what makes the converted movie a Four Score one.
  const std::vector<uint8_t> pad3 = {0x10};   // pad 3, A
  struct Case {
    uint32_t version, flags;
    std::vector<uint8_t> input;
    int result;
  };
  const Case cases[] = {
      {1, 8, {}, 2}, {5, 8, {}, 3}, {2, 0, {}, 4}, {2, 2, {}, 0}, {2, 8, pad3, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> d = LegacyMovie(c.version, c.flags, 4, c.input);
    MovieData m;
    EXPECT_EQ(MovieConvertLegacyData(d.data(), d.size(), &m), c.result) << c.version << " " << c.flags;
    // Flag 2 alone marks a movie that begins with a reset, which the new form expresses as command
    // 1 on the first record.
    if (c.result == 0 && c.flags == 2) {
      EXPECT_EQ(m.records[0].commands, 1);   // starts with a soft reset
    }
    if (c.result == 0 && !c.input.empty()) {
      EXPECT_TRUE(m.four_score);
      EXPECT_EQ(m.records[0].pads[2], PadA);
    }
  }
  std::vector<uint8_t> junk = {'N', 'O', 'P', 'E', 0, 0, 0, 0};
  MovieData m;
  EXPECT_EQ(MovieConvertLegacyData(junk.data(), junk.size(), &m), 1);
  EXPECT_STREQ(MovieConvertResultText(2), "This is a 'version 1' movie file. These are not supported yet.");
}

TEST(LegacyMovie, ConvertedFileLandsBesideTheSource) {
  // This test does not use the console fixture, so it installs the test host itself before reading
  // its errors and messages.
  TestHostInstall();
  std::vector<uint8_t> d = LegacyMovie(2, 8, 3, {0x00});
  std::string with_ext = Scratch("old.run.zvm"), without = Scratch("plainname");
  ASSERT_TRUE(TestWriteFile(with_ext, d.data(), d.size()));
  ASSERT_TRUE(TestWriteFile(without, d.data(), d.size()));
  std::string out;
  EXPECT_EQ(MovieConvertLegacy(with_ext.c_str(), &out), 0);
  // Only the last extension is replaced, so the dot inside the name stays; a name without an
  // extension simply gets the new one added.
  EXPECT_EQ(out, Scratch("old.run.zm2"));
  EXPECT_EQ(MovieConvertLegacy(without.c_str(), &out), 0);
  EXPECT_EQ(out, Scratch("plainname.zm2"));
  std::vector<uint8_t> text = TestReadFile(out);
  MovieData m;
  ASSERT_TRUE(MovieParse(text.data(), text.size(), &m, nullptr));
  EXPECT_EQ(m.records.size(), 3u);
  EXPECT_EQ(m.records[0].pads[0], PadA);
  TestHostClear();
  // One file that converts and one that does not exist: the failure is reported with its name and
  // reason, and the closing message still counts both.
  MovieConvertLegacyFiles({with_ext, Scratch("absent.zvm")});
  EXPECT_NE(TestHostErrors().find("Failure converting " + Scratch("absent.zvm") + "\n\nFailed to open input file"),
            std::string::npos);
  EXPECT_NE(TestHostMessages().find("Converted 1 movie(s). There were 1 failure(s)."), std::string::npos);
}

}  // namespace
