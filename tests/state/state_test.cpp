// Save states: the file layout, resuming bit for bit, the field chunks,
// damaged files (refused, machine untouched), older files, slots, the
// auto-save ring and the extra-field registry.
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>
#include "core/files/names.h"
#include "tests/state/machine.h"

namespace {

using machine::Hash;
using machine::RunFrames;

// The top byte is widened to uint32_t before its shift, because a plain int shifted by 24 would
// reach the sign bit for bytes of 0x80 and above. Bytes 23 4E 00 00 give 0x4E23, which is 20003.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Walks the sections of a stored state: type -> (offset of payload, length).
struct SectionRef {
  uint8_t type;
  // Points at the payload, so the length field sits at offset - 4 and the type byte at offset - 5.
  // The tests below patch and insert at those places.
  size_t offset;
  uint32_t length;
};
// Starts after the 16-byte header and steps over a type byte, a four-byte length and the payload
// each time. It needs a stored (level 0) state, since a compressed body has no readable section
// headers. It must also see the state before StateAppendCheck, whose 8 extra bytes would be taken
// for one more section. A length is not checked against the end.
std::vector<SectionRef> Sections(const std::vector<uint8_t>& st) {
  std::vector<SectionRef> out;
  size_t pos = 16;
  while (pos + 5 <= st.size()) {
    SectionRef s{st[pos], pos + 5, U32(&st[pos + 1])};
    out.push_back(s);
    pos += 5 + s.length;
  }
  return out;
}

// Presses a varying pattern so that a resumed run must reproduce the input
// hand-over too.
void RunWithInput(int first, int n) {
  // The pad value depends on the absolute frame number alone, so two calls with the same first and
  // n give the same input. Frame 40 gives 1480 >> 2 = 370, cut to 114 by the cast.
  for (int f = first; f < first + n; f++) {
    InputSetPad(0, static_cast<uint8_t>((f * 37) >> 2));
    RunFrames(1);
  }
}

// Adds two extra fields to the console so that each test has data of its own in the extra section.
// The registry is given the addresses of members of this object, so the fields are only usable
// while the test lives.
class StateTest : public machine::Console {
 protected:
  void SetUp() override {
    machine::Console::SetUp();
    EmuSetBaseDirectory(machine::ScratchDir().c_str());
    // Four different bytes, so a value restored in the wrong byte order cannot pass for the right
    // one.
    extra_a = 0x11223344;
    memset(extra_b, 0x5A, sizeof extra_b);
    AddExState(&extra_a, 4, 1, "EXTA");
    AddExState(extra_b, sizeof extra_b, 0, "EXTB");
  }
  uint32_t extra_a;
  uint8_t extra_b[40];
};

TEST_F(StateTest, StoredAndCompressedHeadersDescribeTheBody) {
  RunFrames(5);
  std::vector<uint8_t> stored, packed;
  ASSERT_TRUE(StateSaveToMemory(&stored, 0));
  ASSERT_TRUE(StateSaveToMemory(&packed, -1));
  ASSERT_GE(stored.size(), 16u);
  EXPECT_EQ(0, memcmp(stored.data(), "ZVST", 4));
  // Offset 4 holds the size of the uncompressed body without the header, which is why both forms
  // must agree on it. Offset 12 holds the compressed length, or all ones when the body is stored.
  EXPECT_EQ(U32(&stored[4]), stored.size() - 16);
  EXPECT_EQ(U32(&stored[8]), 20003u);
  EXPECT_EQ(U32(&stored[12]), 0xFFFFFFFFu);
  EXPECT_EQ(U32(&packed[4]), U32(&stored[4]));
  EXPECT_EQ(U32(&packed[12]), packed.size() - 16);
  EXPECT_LT(packed.size(), stored.size());

  std::vector<uint8_t> body(U32(&packed[4]));
  uLongf n = body.size();
  ASSERT_EQ(uncompress(body.data(), &n, &packed[16], U32(&packed[12])), Z_OK);
  // The compressed body must inflate to exactly the stored one, which also shows that saving does
  // not alter the machine between the two calls.
  EXPECT_TRUE(std::equal(body.begin(), body.end(), stored.begin() + 16));

  std::vector<uint8_t> types;
  for (const SectionRef& s : Sections(stored)) types.push_back(s.type);
  // Other tests index this order directly: sections[2] is type 3, sections[5] is type 8, and the
  // last one is the extra section, type 16.
  EXPECT_EQ(types, (std::vector<uint8_t>{1, 2, 3, 4, 5, 8, 16}));
  for (const SectionRef& s : Sections(stored)) {
    if (s.type == 8) {
      EXPECT_EQ(s.length, 65544u);
    }
  }
}

// Run, save, run on, hash; load, run the same frames again, hash again.
void ExpectResumesIdentically(int level) {
  RunWithInput(0, 40);
  std::vector<uint8_t> st;
  // A failed ASSERT returns from this helper only, so a caller goes on with its next call.
  ASSERT_TRUE(StateSaveToMemory(&st, level));
  // Frames 40 to 129 form the reference run; the same range is played again after the load, with
  // the same pad values.
  RunWithInput(40, 90);
  uint64_t first = Hash();
  uint8_t ram_after[2048];
  // RAM is kept beside the hash so that a failure shows whether RAM itself differs or only some
  // other part of the machine.
  memcpy(ram_after, RAM, 2048);
  RunWithInput(130, 17);   // wander off
  ASSERT_TRUE(StateLoadFromMemory(st.data(), st.size(), STATE_BACKUP));
  RunWithInput(40, 90);
  EXPECT_EQ(0, memcmp(ram_after, RAM, 2048));
  EXPECT_EQ(first, Hash());
}

TEST_F(StateTest, DemoResumesBitIdenticallyFromStoredAndCompressedStates) {
  ExpectResumesIdentically(0);
  // Starts from wherever the first call left the machine, so the second state is not a copy of the
  // first.
  ExpectResumesIdentically(-1);
}

TEST_F(StateTest, NromTestCartridgeResumesBitIdentically) {
  ASSERT_TRUE(LoadRom("cpu/instr_test-v5/rom_singles/01-basics.nes")) << TestHostErrors();
  ExpectResumesIdentically(0);
  ExpectResumesIdentically(9);
}

// The bytes of the field `tag` in section `type` of a stored state.
std::vector<uint8_t> FieldOf(const std::vector<uint8_t>& st, uint8_t type, const char* tag) {
  for (const SectionRef& r : Sections(st)) {
    if (r.type != type) continue;
    for (size_t pos = r.offset; pos + 8 <= r.offset + r.length;) {
      const uint32_t n = U32(&st[pos + 4]);
      if (memcmp(&st[pos], tag, 4) == 0)
        return std::vector<uint8_t>(st.begin() + pos + 8, st.begin() + pos + 8 + n);
      pos += 8 + n;
    }
  }
  return {};
}

// The sound unit's sequencer and DMC resume on the cycle: a state saved at a
// frame's end, run on and saved again, gives the same countdowns in the
// second state when loaded and run on the same frames.
TEST_F(StateTest, SoundSequencerAndDmcResumeOnTheCycle) {
  const int rate = emu_settings.sound_rate, quality = emu_settings.sound_quality;
  emu_settings.sound_rate = 48000;
  emu_settings.sound_quality = 1;
  for (const char* rom : {"demos/PCM.demo.wgraphics.nes", "demos/max-300.nes", "demos/TANESPOT.NES"}) {
    SCOPED_TRACE(rom);
    ASSERT_TRUE(LoadRom(rom)) << TestHostErrors();
    RunFrames(37);
    std::vector<uint8_t> st, first, second;
    ASSERT_TRUE(StateSaveToMemory(&st, 0));
    RunFrames(23);
    ASSERT_TRUE(StateSaveToMemory(&first, 0));
    ASSERT_TRUE(StateLoadFromMemory(st.data(), st.size(), STATE_BACKUP));
    RunFrames(23);
    ASSERT_TRUE(StateSaveToMemory(&second, 0));
    for (const char* tag : {"FHCN", "FCNT", "5ACC", "5BIT", "5SIZ", "SIRQ"}) {
      ASSERT_FALSE(FieldOf(first, StateSectionSound, tag).empty()) << tag;
      EXPECT_EQ(FieldOf(first, StateSectionSound, tag), FieldOf(second, StateSectionSound, tag)) << tag;
    }
  }
  emu_settings.sound_rate = rate;
  emu_settings.sound_quality = quality;
}

// Boards keep their registers in the extra section; a banked game resumes too.
TEST_F(StateTest, BankedGamesResumeBitIdentically) {
  for (const char* rom : {"demos/high-hopes.nes", "demos/pulsar.nes", "demos/CMC80s.NES"}) {
    // Names the cartridge in failures reported from inside the shared helper.
    SCOPED_TRACE(rom);
    ASSERT_TRUE(LoadRom(rom)) << TestHostErrors();
    ExpectResumesIdentically(0);
  }
}

TEST_F(StateTest, ExtraFieldsRoundTripThroughLinksAndIndirectPointers) {
  static uint16_t linked_word;
  static uint8_t pointee[3];
  // With STATE_INDIRECT the field holds the address of this pointer, and the three bytes it points
  // to are what gets saved.
  static uint8_t* pointer = pointee;
  static const StateField linked[] = {
      {&linked_word, 2 | STATE_LE, "LNKW"},
      {&pointer, 3 | STATE_INDIRECT, "IND"},
      {nullptr, 0, nullptr},
  };
  static const StateField empty[] = {{nullptr, 0, nullptr}};
  AddExState(const_cast<StateField*>(empty), STATE_LINK, 0, nullptr);   // contributes nothing
  AddExStateLink(linked);
  // Set after registration and still saved, because the table holds addresses and the values are
  // read when the state is written.
  linked_word = 0xBEEF;
  memcpy(pointee, "xyz", 3);
  std::vector<uint8_t> st;
  ASSERT_TRUE(StateSaveToMemory(&st, 0)) << TestHostErrors();
  // The linked fields follow the table's own in the extra section.
  const SectionRef extra = Sections(st).back();
  ASSERT_EQ(extra.type, 16);
  // Each record is a four-byte tag, a four-byte length and the data: 12 + 48 + 10 + 11 = 81 bytes.
  // The empty link adds nothing.
  EXPECT_EQ(extra.length, (8 + 4) + (8 + 40) + (8 + 2) + (8 + 3));
  // The first two records take 12 + 48 = 60 bytes, so LNKW starts at 60 and IND 10 bytes later,
  // its short tag filled up with a zero.
  EXPECT_EQ(0, memcmp(&st[extra.offset + 8 + 4 + 8 + 40], "LNKW", 4));
  EXPECT_EQ(0, memcmp(&st[extra.offset + 8 + 4 + 8 + 40 + 10], "IND\0", 4));

  // Everything is wiped first, so the values checked below can only have come from the load.
  extra_a = 0;
  memset(extra_b, 0, sizeof extra_b);
  linked_word = 0;
  memset(pointee, 0, 3);
  ASSERT_TRUE(StateLoadFromMemory(st.data(), st.size(), 0));
  EXPECT_EQ(extra_a, 0x11223344u);
  EXPECT_EQ(extra_b[39], 0x5A);
  EXPECT_EQ(linked_word, 0xBEEF);
  EXPECT_EQ(0, memcmp(pointee, "xyz", 3));
  EXPECT_EQ(st[extra.offset + 8], 0x44);   // little-endian in the file
}

TEST_F(StateTest, ChunksWithAnotherLengthOrUnknownTagsAreSkipped) {
  std::vector<uint8_t> table_out;
  uint32_t a = 7, b = 9;
  uint16_t c = 3;
  const StateField writer[] = {{&a, 4, "AAAA"}, {&b, 4, "BBBB"}, {&c, 2, "ZZZZ"}, {nullptr, 0, nullptr}};
  StateWriteFields(&table_out, writer);
  uint32_t ra = 1;
  uint16_t rb = 2;   // same tag as b, but two bytes: treated as unknown
  uint32_t rd = 5;   // not in the section: keeps its value
  const StateField reader[] = {{&ra, 4, "AAAA"}, {&rb, 2, "BBBB"}, {&rd, 4, "DDDD"}, {nullptr, 0, nullptr}};
  // The reader steps over BBBB and ZZZZ by their stored lengths. Skipping a record is no error,
  // and neither is a field that finds no record.
  ASSERT_TRUE(StateReadFields(table_out.data(), table_out.size(), reader));
  EXPECT_EQ(ra, 7u);
  EXPECT_EQ(rb, 2);
  EXPECT_EQ(rd, 5u);
  // A chunk running past the section is a failure.
  EXPECT_FALSE(StateReadFields(table_out.data(), table_out.size() - 1, reader));
}

// Two fields with one tag (a board's own beside the framework's, or long
// tags cut to the same four characters) each get their own record back.
TEST_F(StateTest, RepeatedTagsMatchByOccurrence) {
  uint32_t wide = 0x01020304;
  uint8_t narrow = 0x55, second = 0x66;
  uint8_t linked = 0x77;
  const StateField link[] = {{&linked, 1, "IRQCOUNT"}, {nullptr, 0, nullptr}};
  // The link's IRQCOUNT is cut to IRQC, so three records share that tag, with lengths 4, 1 and 1.
  // The first belongs to wide, the second to narrow and the third to linked. The values all
  // differ, so a mix-up would show.
  const StateField table[] = {{&wide, 4, "IRQC"}, {&narrow, 1, "IRQC"}, {const_cast<StateField*>(link), STATE_LINK, nullptr},
                              {&second, 1, "IRQA"}, {nullptr, 0, nullptr}};
  std::vector<uint8_t> out;
  StateWriteFields(&out, table);
  wide = 0;
  narrow = second = linked = 0;
  ASSERT_TRUE(StateReadFields(out.data(), out.size(), table));
  EXPECT_EQ(wide, 0x01020304u);
  EXPECT_EQ(narrow, 0x55);
  EXPECT_EQ(linked, 0x77);
  EXPECT_EQ(second, 0x66);
}

TEST_F(StateTest, DamagedStatesAreRefusedAndChangeNothing) {
  RunFrames(10);
  std::vector<uint8_t> stored, packed;
  ASSERT_TRUE(StateSaveToMemory(&stored, 0));
  ASSERT_TRUE(StateSaveToMemory(&packed, -1));
  // Moves the machine away from both saved states, so a load that applied even part of one before
  // failing would show in the hash. Changing extra_a does the same for the extra section.
  RunFrames(7);
  extra_a = 0xCAFE;
  const uint64_t before = Hash();
  // The picture buffer is compared on its own, beside the hash.
  std::vector<uint8_t> back(XBackBuf, XBackBuf + 65544);

  auto sections = Sections(stored);
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"header only", std::vector<uint8_t>(stored.begin(), stored.begin() + 16)});
  cases.push_back({"cut in the middle", std::vector<uint8_t>(stored.begin(), stored.begin() + stored.size() / 2)});
  cases.push_back({"last byte missing", std::vector<uint8_t>(stored.begin(), stored.end() - 1)});
  cases.push_back({"compressed and cut", std::vector<uint8_t>(packed.begin(), packed.end() - 9)});
  {
    auto d = stored;
    d[0] = 'X';
    cases.push_back({"wrong magic", d});
  }
  {
    auto d = stored;
    // The length field sits four bytes before the payload. With 3 added, the next section header
    // would be read three bytes too late.
    PutU32(&d[sections[0].offset - 4], sections[0].length + 3);   // section runs into the next
    cases.push_back({"section length too long", d});
  }
  {
    auto d = stored;
    // Payload offset 0 to 3 is the chunk's tag and 4 to 7 its length. The value is still positive
    // as a signed 32-bit number, so a test for negative lengths alone would not catch it.
    PutU32(&d[sections[2].offset + 4], 0x7FFFFFF0);   // first PPU chunk claims a huge length
    cases.push_back({"chunk length past the section", d});
  }
  {
    auto d = packed;
    PutU32(&d[4], U32(&d[4]) + 100);   // inflates to less than the header says
    cases.push_back({"inflated size does not match", d});
  }
  {
    auto d = packed;
    // Close to 4 GB, far beyond what the compressed data can inflate to.
    PutU32(&d[4], 0xFFFFFFF0);
    cases.push_back({"absurd body size", d});
  }
  {
    auto d = packed;
    // Leaves the header intact and changes the first 24 bytes of the compressed data. XOR with a
    // nonzero value is certain to alter each byte it touches.
    for (size_t i = 16; i < 40 && i < d.size(); i++) d[i] ^= 0xA5;
    cases.push_back({"corrupt zlib stream", d});
  }
  {
    auto d = stored;
    // Index 5 is the type 8 section, whose proper length is 65544.
    PutU32(&d[sections[5].offset - 4], 100);   // picture section of the wrong size
    cases.push_back({"short picture section", d});
  }
  for (const Case& c : cases) {
    TestHostClear();
    EXPECT_FALSE(StateLoadFromMemory(c.data.data(), c.data.size(), STATE_BACKUP)) << c.what;
    EXPECT_EQ(before, Hash()) << c.what;
    EXPECT_EQ(extra_a, 0xCAFEu) << c.what;
    EXPECT_TRUE(std::equal(back.begin(), back.end(), XBackBuf)) << c.what;
  }
}

TEST_F(StateTest, StoredStateFilesRefuseEverySingleByteChange) {
  // A stored file, as written while a movie runs (no zlib check of its own).
  RunFrames(10);
  std::vector<uint8_t> file;
  ASSERT_TRUE(StateSaveToMemory(&file, 0));
  std::vector<uint8_t> unchecked = file;
  StateAppendCheck(&file);
  // The check adds a four-byte tag and four more bytes, and the body size in the header stays as
  // it was. That is how the loader can accept files with and without it.
  ASSERT_EQ(file.size(), unchecked.size() + 8);
  EXPECT_EQ(memcmp(&file[file.size() - 8], "ZCRC", 4), 0);
  RunFrames(7);
  const uint64_t before = Hash();
  // Every header and trailer byte, and a spread of body bytes.
  std::vector<size_t> positions;
  for (size_t i = 0; i < 16; i++) positions.push_back(i);
  for (size_t i = file.size() - 8; i < file.size(); i++) positions.push_back(i);
  // Steps through the body 7919 bytes at a time and wraps at its end, so 500 probes cover it
  // widely without trying every byte. The modulus leaves out the trailer, which is added above.
  for (size_t i = 0; i < 500; i++) positions.push_back(16 + (i * 7919) % (unchecked.size() - 16));
  int loaded = 0;
  for (size_t at : positions) {
    std::vector<uint8_t> d = file;
    // The mask runs from 1 to 255 and is never 0, so the byte really changes: position 254 gives
    // 255 and position 255 gives 1.
    d[at] ^= static_cast<uint8_t>(1 + at % 255);
    if (StateLoadFromMemory(d.data(), d.size(), STATE_BACKUP)) loaded++;
    ASSERT_EQ(before, Hash()) << "byte " << at;
  }
  EXPECT_EQ(loaded, 0);
  // The same file as a user loads it: the load-failure message.
  std::string path = machine::ScratchDir() + "/damaged.zvs";
  std::vector<uint8_t> d = file;
  d[file.size() / 2] ^= 1;
  ASSERT_TRUE(TestWriteFile(path, d.data(), d.size()));
  EXPECT_FALSE(StateLoad(path.c_str()));
  EXPECT_STREQ(video_state.message_text, "Error(s) reading state 1!");
  EXPECT_EQ(before, Hash());
  // Intact, with or without the check (older files have none), it loads.
  ASSERT_TRUE(StateLoadFromMemory(file.data(), file.size(), STATE_BACKUP));
  // Moves the machine on, so the second load has something to restore.
  RunFrames(3);
  ASSERT_TRUE(StateLoadFromMemory(unchecked.data(), unchecked.size(), STATE_BACKUP));
  // Files written by the program carry the check.
  ASSERT_TRUE(StateSave(path.c_str()));
  std::vector<uint8_t> saved = TestReadFile(path);
  ASSERT_GT(saved.size(), 8u);
  EXPECT_EQ(memcmp(&saved[saved.size() - 8], "ZCRC", 4), 0);
}

TEST_F(StateTest, UnknownSectionsWarnOnceAndTheRestLoads) {
  std::vector<uint8_t> st;
  ASSERT_TRUE(StateSaveToMemory(&st, 0));
  // Two unknown sections before the extra section.
  const uint8_t junk[] = {40, 2, 0, 0, 0, 0xAA, 0xBB, 41, 0, 0, 0, 0};
  // Five bytes before the payload is the type byte, so the new sections go in between two whole
  // ones. Type 40 has two payload bytes and type 41 has none, 12 bytes in all.
  size_t at = Sections(st).back().offset - 5;
  st.insert(st.begin() + at, junk, junk + sizeof junk);
  // The header's body size has to grow by the same 12 bytes to go on describing the file.
  PutU32(&st[4], U32(&st[4]) + sizeof junk);
  extra_a = 0;
  TestHostClear();
  ASSERT_TRUE(StateLoadFromMemory(st.data(), st.size(), STATE_BACKUP));
  EXPECT_EQ(extra_a, 0x11223344u);
  const std::string& errors = TestHostErrors();
  EXPECT_NE(errors.find("Warning: Found unknown save chunk of type 40."), std::string::npos) << errors;
  // Only the first unknown type in a load is reported.
  EXPECT_EQ(errors.find("type 41"), std::string::npos) << errors;
}

TEST_F(StateTest, OlderFormatLoadsAndClearsIrqLinesBefore9500) {
  std::vector<uint8_t> st;
  ASSERT_TRUE(StateSaveToMemory(&st, 0));
  cpu.irq_lines = IrqExternal;
  std::vector<uint8_t> current;
  ASSERT_TRUE(StateSaveToMemory(&current, 0));   // holds the raised line
  std::vector<uint8_t> old(current);
  old[0] = 'Z'; old[1] = 'V'; old[2] = 'S';
  // In the older header the fourth byte is the version in hundreds, so 90 means 9000. The value
  // 0xFF sends the loader to the 32-bit version at offset 8 instead, which the second half of the
  // test uses.
  old[3] = 90;   // version 9000
  PutU32(&old[4], static_cast<uint32_t>(current.size() - 16));
  extra_a = 1;
  ASSERT_TRUE(StateLoadFromMemory(old.data(), old.size(), STATE_BACKUP));
  // The file holds the raised line, but a version below 9500 has it cleared on load. Version 20000
  // below keeps it.
  EXPECT_EQ(cpu.irq_lines, 0u);
  EXPECT_EQ(extra_a, 0x11223344u);
  old[3] = 0xFF;
  PutU32(&old[8], 20000);
  ASSERT_TRUE(StateLoadFromMemory(old.data(), old.size(), STATE_BACKUP));
  EXPECT_EQ(cpu.irq_lines, uint32_t(IrqExternal));
  old[2] = 'X';
  EXPECT_FALSE(StateLoadFromMemory(old.data(), old.size(), STATE_BACKUP));
}

TEST_F(StateTest, SlotCommandsKeepTheSelectedSlotAndReportByNumber) {
  StateSelectSlot(7, true);
  EXPECT_EQ(state_slots.display_frames, 180);
  TestHostClear();
  ASSERT_TRUE(StateSaveSlot(3));
  std::vector<uint8_t> file = TestReadFile(StateSlotFileName(3));
  ASSERT_GE(file.size(), 16u);
  EXPECT_EQ(U32(&file[12]), file.size() - 16 - 8);   // compressed (no movie is active), then the check
  EXPECT_EQ(state_slots.current, 7);
  EXPECT_TRUE(state_slots.exists[3]);
  EXPECT_STREQ(video_state.message_text, "State 3 saved.");
  struct stat sb;
  ASSERT_EQ(stat(StateSlotFileName(3).c_str(), &sb), 0) << StateSlotFileName(3);
  EXPECT_NE(stat((StateSlotFileName(3) + ".tmp").c_str(), &sb), 0);   // no temporary left

  uint64_t saved = Hash();
  RunFrames(20);
  ASSERT_TRUE(StateLoadSlot(3));
  EXPECT_STREQ(video_state.message_text, "State 3 loaded.");
  RunFrames(0);
  EXPECT_EQ(saved, Hash());

  remove(StateSlotFileName(4).c_str());
  EXPECT_FALSE(StateLoadSlot(4));
  EXPECT_STREQ(video_state.message_text, "State 4 load error.");
  EXPECT_FALSE(state_slots.exists[4]);

  // A damaged slot file: refused, machine and file left as they were.
  std::string name = StateSlotFileName(5);
  ASSERT_TRUE(TestWriteFile(name, std::string("ZVST garbage")));
  RunFrames(3);
  uint64_t before = Hash();
  EXPECT_FALSE(StateLoadSlot(5));
  EXPECT_STREQ(video_state.message_text, "Error(s) reading state 5!");
  EXPECT_EQ(before, Hash());
  EXPECT_EQ(TestReadFile(name).size(), 12u);
  EXPECT_TRUE(state_flags.load_failed);

  // Next and previous wrap around the ten slots.
  StateSelectSlot(9, false);
  StateSelectNextSlot();
  EXPECT_EQ(state_slots.current, 0);
  StateSelectPreviousSlot();
  EXPECT_EQ(state_slots.current, 9);
  StateSelectSlot(1, false);
}

TEST_F(StateTest, PipesAndDevicesAreNoStates) {
  // Opening a pipe would wait for a writer for ever, a device would never
  // end: both are refused at once, and the game goes on untouched.
  std::string fifo = machine::ScratchDir() + "/state.fifo";
  remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    uint64_t before = machine::Hash();
    EXPECT_FALSE(StateLoad(path.c_str())) << path;
    EXPECT_STREQ(video_state.message_text, "State 1 load error.") << path;
    EXPECT_EQ(machine::Hash(), before) << path;
  }
  remove(fifo.c_str());
}

TEST_F(StateTest, FailedSaveLeavesTheExistingFileWhole) {
  ASSERT_TRUE(StateSaveSlot(6));
  std::string name = StateSlotFileName(6);
  std::vector<uint8_t> original = TestReadFile(name);
  ASSERT_FALSE(original.empty());
  // A folder with the temporary's name makes opening it for writing fail, whatever the user's
  // rights. The save must then give up without having touched the real file.
  ASSERT_EQ(mkdir((name + ".tmp").c_str(), 0700), 0);   // the temporary cannot be created
  RunFrames(5);
  EXPECT_FALSE(StateSaveSlot(6));
  EXPECT_STREQ(video_state.message_text, "State 6 save error.");
  EXPECT_EQ(original, TestReadFile(name));
  // Left in place, the folder would block each later save to slot 6.
  rmdir((name + ".tmp").c_str());

  // While this is nonzero both saving and loading are refused, each with its own message. It is
  // global, so it must go back to 0.
  genie_stage = 1;
  EXPECT_FALSE(StateSaveSlot(6));
  EXPECT_STREQ(video_state.message_text, "Cannot save ZVS in GG screen.");
  EXPECT_FALSE(StateLoadSlot(6));
  EXPECT_STREQ(video_state.message_text, "Cannot load ZVS in GG screen.");
  genie_stage = 0;
}

TEST_F(StateTest, StateSavedToAPathIsLoadedByItsName) {
  std::string path = machine::ScratchDir() + "/named/check.zvs";
  ASSERT_TRUE(StateSave(path.c_str()));
  ASSERT_TRUE(StateLoad(path.c_str()));
  // The message takes the file name without folder and extension: named/check.zvs becomes check.
  EXPECT_STREQ(video_state.message_text, "State check loaded.");
}

TEST_F(StateTest, AutoSaveRingWritesEvery256FramesAndRewindsNewestFirst) {
  // Clears old files, so the ones found below were written by this run.
  for (int i = 0; i < 4; i++) remove(EmuMakeFileName(FileKind::AutoSave, i, nullptr).c_str());
  autosave_ring.enabled = true;
  autosave_ring.counter = 0;
  autosave_ring.index = 0;
  std::vector<std::vector<uint8_t>> ram_at_save;
  for (int k = 0; k < 3; k++) {
    // Runs 255 frames, copies RAM, then runs the one frame that triggers the save. For k = 1 these
    // are frames 256 to 510, then 511.
    RunWithInput(k * 256, 255);
    // The save happens at the start of the 256th frame, before it runs.
    ram_at_save.emplace_back(RAM, RAM + 2048);
    RunWithInput(k * 256 + 255, 1);
  }
  // The index moves on before each write, so the first save goes to slot 1 and ram_at_save[k]
  // matches slot k + 1.
  EXPECT_EQ(autosave_ring.index, 3);
  struct stat sb;
  for (int i = 1; i <= 3; i++)
    EXPECT_EQ(stat(EmuMakeFileName(FileKind::AutoSave, i, nullptr).c_str(), &sb), 0) << i;
  EXPECT_TRUE(autosave_ring.valid[1] && autosave_ring.valid[2] && autosave_ring.valid[3]);
  EXPECT_FALSE(autosave_ring.valid[0]);

  // Well short of 256 frames, so no fourth save takes place before the rewind.
  RunFrames(30);
  // Loads the slot at the index, then steps the index back if the slot before it is valid: slot 3
  // is loaded and the index becomes 2.
  EmuRewindToAutoSave();
  EXPECT_EQ(autosave_ring.index, 2);
  EXPECT_EQ(ram_at_save[2], std::vector<uint8_t>(RAM, RAM + 2048));
  EmuRewindToAutoSave();
  EXPECT_EQ(autosave_ring.index, 1);
  EXPECT_EQ(ram_at_save[1], std::vector<uint8_t>(RAM, RAM + 2048));
  EmuRewindToAutoSave();   // slot 0 was never written: the index stays
  EXPECT_EQ(autosave_ring.index, 1);
  EXPECT_EQ(ram_at_save[0], std::vector<uint8_t>(RAM, RAM + 2048));
  autosave_ring.enabled = false;
}

TEST(StateRegistry, SixtyFourthExtraFieldIsDroppedWithOneErrorPerRun) {
  TestHostInstall();
  static uint8_t bytes[80];
  for (int round = 0; round < 2; round++) {
    StateResetExtra();
    TestHostClear();
    for (int i = 0; i < 70; i++) AddExState(&bytes[i], 1, 0, "X");
    EXPECT_EQ(state_extra.index, 63);
    EXPECT_EQ(state_extra.fields[63].ptr, nullptr);
    bool reported = TestHostErrors().find("Error in AddExState: SFEXINDEX overflow.\nSomebody made "
                                          "SFMDATA_SIZE too small.") != std::string::npos;
    EXPECT_EQ(reported, round == 0);
  }
  // Tags are copied: the registered tag survives the caller's buffer.
  StateResetExtra();
  char tag[8] = "ABCDEFG";
  AddExState(bytes, 1, 0, tag);
  strcpy(tag, "zzzz");
  EXPECT_EQ(0, memcmp(state_extra.fields[0].tag, "ABCD", 5));
  StateResetExtra();
}

}  // namespace
