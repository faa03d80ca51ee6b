// The TAS editor on the running demo cartridge: the saved zone's
// bookkeeping, edits and their cuts, jumps, the budget's thinning, clipboard
// text, branches, project files and the export.
#include "tools/tas_editor.h"
#include <cstring>
#include "core/files/names.h"
#include "tests/state/machine.h"
#include "tests/support/files.h"
#include "tools/rewind.h"

namespace {

using machine::Hash;
using machine::RunFrames;

// Each pattern entry is held for 7 frames and the whole script repeats after 56. Frame 20 gives 20
// / 7 = 2, Right with A; frame 56 gives 8 % 8 = 0, an idle pad. The input depends on the frame
// number alone, so a test can feed it again from any frame.
uint8_t ScriptPad(int frame) {
  static const uint8_t pattern[] = {0, PadRight, PadRight | PadA, PadDown, PadLeft | PadB, PadUp, PadStart, 0};
  return pattern[(frame / 7) % 8];
}

std::string Scratch(const std::string& name) { return machine::ScratchDir() + "/" + name; }

class TasTest : public machine::Console {
 protected:
  void SetUp() override {
    machine::Console::SetUp();
    EmuSetBaseDirectory(machine::ScratchDir().c_str());
    // One GiB is far more than these short runs fill, so snapshots stay unthinned unless a test
    // lowers the budget itself.
    tas_editor.memory_budget = size_t(1) << 30;
  }
  void TearDown() override {
    // The editor closes and pad 1 goes idle before the console is torn down, so neither an open
    // session nor held buttons carry over into the next test.
    TasDisengage();
    InputSetPad(0, 0);
    machine::Console::TearDown();
  }
  // Frames emulated while the editor is open: the host's own frame loop
  // runs them unpaused.
  void Run(int n) {
    // The pause is lifted just for these frames and set again afterwards, so edits and jumps
    // between two calls happen on a paused machine, as they do right after engaging.
    EmuSetPauseState(0);
    RunFrames(n);
    EmuSetPauseState(PauseStatePaused);
  }
  size_t Records() { return movie_session.data.records.size(); }
};

TEST_F(TasTest, EngagingGivesOneRecordWithASnapshotAndRunningFillsTheZone) {
  ASSERT_TRUE(TasEngage());
  EXPECT_EQ(MovieGetMode(), MovieMode::TasEditor);
  EXPECT_TRUE(EmuIsPaused());
  EXPECT_STREQ(video_state.message_text, "Tasedit engaged");
  EXPECT_EQ(Records(), 1u);
  EXPECT_EQ(tas_editor.saved_zone_end, 1u);
  EXPECT_FALSE(tas_editor.snapshots[0].empty());
  EXPECT_EQ(MovieCurrentFrame(), 0);

  Run(100);
  // Engaging supplies the record at the cursor and each emulated frame adds one, so n frames leave
  // n + 1 records. The zone end is exclusive: 101 covers rows 0 to 100.
  EXPECT_EQ(Records(), 101u);
  EXPECT_EQ(tas_editor.saved_zone_end, 101u);
  for (uint32_t r = 0; r < 101; r++) EXPECT_TRUE(TasRecordInZone(r)) << r;

  TasDisengage();
  EXPECT_EQ(MovieGetMode(), MovieMode::Inactive);
  EXPECT_STREQ(video_state.message_text, "Tasedit disengaged");
  EXPECT_TRUE(movie_session.data.records.empty());
}

TEST_F(TasTest, LiveInputIsRecordedAtTheEndAndPlayedBackAfterAJump) {
  ASSERT_TRUE(TasEngage());
  for (int f = 0; f < 120; f++) {
    // The pad is set before the frame runs, so the input for frame f lands in record f.
    InputSetPad(0, ScriptPad(f));
    Run(1);
  }
  uint64_t at_end = Hash();
  for (int f = 0; f < 120; f++) ASSERT_EQ(movie_session.data.records[f].pads[0], ScriptPad(f)) << f;

  // Back to frame 30; the host's pads are now idle but the records play.
  InputSetPad(0, 0);
  ASSERT_TRUE(TasJump(30));
  EXPECT_EQ(MovieCurrentFrame(), 30);
  // 30 + 90 brings the cursor back to frame 120, where at_end was taken. With the host's pad idle,
  // an equal hash means the input came from the records.
  Run(90);
  EXPECT_EQ(at_end, Hash());
  for (int f = 0; f < 120; f++) ASSERT_EQ(movie_session.data.records[f].pads[0], ScriptPad(f)) << f;
}

TEST_F(TasTest, JumpThenContinueIsBitIdenticalToTheStraightRun) {
  ASSERT_TRUE(TasEngage());
  std::vector<uint64_t> hashes;
  for (int f = 0; f < 80; f++) {
    InputSetPad(0, ScriptPad(f));
    Run(1);
    hashes.push_back(Hash());
  }
  InputSetPad(0, 0);
  // The targets take in both ends of the zone (0 and 80), neighbouring rows, and moves both
  // forwards and backwards. The last one, 13, is where the run below continues from.
  for (uint32_t target : {0u, 1u, 41u, 79u, 80u, 13u}) {
    ASSERT_TRUE(TasJump(target)) << target;
    EXPECT_EQ(MovieCurrentFrame(), static_cast<int>(target));
    if (target > 0) {
      // hashes[i] was taken after i + 1 frames, so the state at row t is hashes[t - 1]. Row 0
      // comes before the first hash and has nothing to compare with.
      EXPECT_EQ(Hash(), hashes[target - 1]) << target;
    }
  }
  Run(80 - 13);
  EXPECT_EQ(Hash(), hashes.back());
  // Outside the zone nothing happens.
  EXPECT_FALSE(TasJump(tas_editor.saved_zone_end));
  EXPECT_EQ(MovieCurrentFrame(), 80);
}

TEST_F(TasTest, EditedInputReplaysLikeAStraightRecordingOfIt) {
  // A plain recording of the scripted input.
  std::string path = Scratch("straight.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  for (int f = 0; f < 150; f++) {
    InputSetPad(0, ScriptPad(f));
    RunFrames(1);
  }
  uint64_t straight = Hash();
  MovieStop();
  InputSetPad(0, 0);

  // The same input typed in cell by cell and by column over selections.
  ASSERT_TRUE(TasEngage());
  // Engaging already made one record, so 149 blanks give the 150 frames of the plain recording.
  TasAppendBlank(149);
  EXPECT_EQ(Records(), 150u);
  for (int bit = 0; bit < 8; bit++) {
    std::vector<uint32_t> rows;
    for (uint32_t f = 0; f < 150; f++)
      if (ScriptPad(f) >> bit & 1) rows.push_back(f);
    if (rows.size() > 1) {
      // The records start blank, so at least one chosen row lacks the bit and the column toggle
      // sets it on all of them.
      TasToggleColumn(rows, bit);
    } else {
      for (uint32_t r : rows) TasToggleButton(r, bit);
    }
  }
  for (int f = 0; f < 150; f++) ASSERT_EQ(movie_session.data.records[f].pads[0], ScriptPad(f)) << f;
  // The zone still ends at row 1, so a jump to 149 would be refused; seeking emulates up to it and
  // fills the zone on the way. One more frame then makes 150, as in the recording, and leaves rows
  // 0 to 150 in the zone.
  ASSERT_TRUE(TasSeek(149));
  Run(1);
  EXPECT_EQ(straight, Hash());
  EXPECT_EQ(tas_editor.saved_zone_end, 151u);
}

TEST_F(TasTest, AToggleCutsTheZoneAndOnlyZoneRowsCanBeJumpedTo) {
  ASSERT_TRUE(TasEngage());
  Run(99);
  ASSERT_EQ(tas_editor.saved_zone_end, 100u);
  // A row's snapshot is the state before its input is applied. Changing row 40 therefore leaves
  // snapshot 40 valid and makes 41 and later stale, so the zone ends at 41.
  TasToggleButton(40, 0);
  EXPECT_TRUE(TasButton(40, 0));
  EXPECT_EQ(tas_editor.saved_zone_end, 41u);
  EXPECT_TRUE(TasRecordInZone(40));
  EXPECT_FALSE(TasRecordInZone(41));
  for (uint32_t r = 41; r < 100; r++) ASSERT_TRUE(tas_editor.snapshots[r].empty()) << r;
  EXPECT_FALSE(TasJump(60));
  // Neither the cut nor the refused jump moves the cursor, which may stand past the end of the
  // zone.
  EXPECT_EQ(MovieCurrentFrame(), 99);
  EXPECT_TRUE(TasJump(30));
  EXPECT_EQ(MovieCurrentFrame(), 30);

  // A header click sets a bit over the selection when one row lacks it, and
  // clears it when all have it; the zone ends after the lowest row.
  TasToggleColumn({20, 25, 22}, 9);
  for (uint32_t r : {20u, 22u, 25u}) EXPECT_TRUE(TasButton(r, 9));
  EXPECT_EQ(movie_session.data.records[20].pads[1], PadB);
  EXPECT_EQ(tas_editor.saved_zone_end, 21u);
  // Rows 22 and 25 both have the bit, so this call clears it. Row 20 is not selected and keeps it.
  TasToggleColumn({25, 22}, 9);
  EXPECT_FALSE(TasButton(22, 9));
  EXPECT_FALSE(TasButton(25, 9));
  EXPECT_TRUE(TasButton(20, 9));
}

TEST_F(TasTest, FrameCommandsKeepTheirArithmetic) {
  struct Case {
    const char* what;
    uint32_t records, cursor;
    std::vector<uint32_t> rows;
    size_t records_after;
    uint32_t zone_after, cursor_after;
  };
  // The zone ends after the lowest row touched. Deleting 5 and 6 leaves 18 records, zone end 6 and
  // the cursor on row 5. In {12, 3, 12} the repeated row counts once, so 20 - 2 = 18, and the
  // lowest row 3 gives zone end 4. Inserting leaves the cursor at 19, outside the zone.
  const Case cases[] = {
      {"truncate", 50, 10, {}, 11, 11, 10},
      {"delete", 20, 19, {5, 6}, 18, 6, 5},
      {"delete unsorted", 20, 19, {12, 3, 12}, 18, 4, 3},
      {"insert", 20, 19, {4, 9}, 22, 5, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(TasEngage());
    Run(static_cast<int>(c.records) - 1);
    ASSERT_EQ(Records(), c.records);
    ASSERT_TRUE(TasJump(c.cursor));
    std::string error;
    if (strcmp(c.what, "truncate") == 0) {
      TasTruncate();
    } else if (strncmp(c.what, "delete", 6) == 0) {
      // The six-character comparison sends both delete cases here.
      EXPECT_TRUE(TasDeleteRows(c.rows, &error));
    } else {
      // The mark shows where the blank goes: it takes row 4 and the marked record moves to row 5.
      movie_session.data.records[4].pads[0] = PadA;
      TasInsertBefore(c.rows);
      EXPECT_EQ(movie_session.data.records[4].pads[0], 0);
      EXPECT_EQ(movie_session.data.records[5].pads[0], PadA);
    }
    EXPECT_EQ(Records(), c.records_after);
    EXPECT_EQ(tas_editor.saved_zone_end, c.zone_after);
    EXPECT_EQ(MovieCurrentFrame(), static_cast<int>(c.cursor_after));
    // Snapshots run parallel to the records, with an empty slot for a row that has none, so every
    // command that changes the record count must resize both.
    EXPECT_EQ(tas_editor.snapshots.size(), Records());
    TasDisengage();
  }
}

TEST_F(TasTest, DeletingEveryFrameIsRefusedAndBlankFramesAppend) {
  ASSERT_TRUE(TasEngage());
  Run(3);
  std::string error;
  // A movie keeps at least one record, so a selection covering all four is refused as a whole,
  // leaving records and zone as they were.
  EXPECT_FALSE(TasDeleteRows({0, 1, 2, 3}, &error));
  EXPECT_EQ(error, kTasDeleteAllError);
  EXPECT_EQ(Records(), 4u);
  EXPECT_EQ(tas_editor.saved_zone_end, 4u);
  TasAppendBlank(0);
  TasAppendBlank(-3);
  EXPECT_EQ(Records(), 4u);
  // Blank frames go after the last record and change no input before it, so the zone keeps its end
  // at 4.
  TasAppendBlank(5);
  EXPECT_EQ(Records(), 9u);
  EXPECT_EQ(tas_editor.saved_zone_end, 4u);
}

TEST_F(TasTest, CopiedRangesPasteOverAndAsNewFrames) {
  ASSERT_TRUE(TasEngage());
  TasAppendBlank(9);
  TasToggleButton(2, 0);
  TasToggleButton(3, 7);
  TasToggleButton(3, 8 + 3);
  // The rows are given as 3, 2 but copied in movie order. Within a pad the highest bit is written
  // first, so bit 7 (Right) is the leftmost character and bit 0 (A) the rightmost.
  std::string text = TasCopyText({3, 2});
  EXPECT_EQ(text, "|0|.......A|........||\n|0|R.......|....T...||\n");

  EXPECT_TRUE(TasPaste(8, text, false));   // over rows 8-9, then past the end
  EXPECT_EQ(Records(), 10u);
  EXPECT_EQ(movie_session.data.records[8].pads[0], PadA);
  EXPECT_EQ(movie_session.data.records[9].pads[1], PadStart);
  // The first copied row overwrites row 9 and the second has no row to overwrite, so it is
  // appended as row 10.
  EXPECT_TRUE(TasPaste(9, text, false));
  EXPECT_EQ(Records(), 11u);

  // With true the two rows are inserted before row 0 instead of overwriting. The lowest changed
  // row is then 0, which leaves just the starting snapshot in the zone.
  EXPECT_TRUE(TasPaste(0, text, true));
  EXPECT_EQ(Records(), 13u);
  EXPECT_EQ(movie_session.data.records[0].pads[0], PadA);
  EXPECT_EQ(movie_session.data.records[4].pads[0], PadA);  // the old row 2 moved down
  EXPECT_EQ(tas_editor.saved_zone_end, 1u);

  EXPECT_FALSE(TasPaste(0, "no records here\n", true));
  EXPECT_FALSE(TasPaste(99, text, false));
  EXPECT_EQ(Records(), 13u);
}

TEST_F(TasTest, ThinningKeepsTheBudgetAndThinnedJumpsLandOnTheSameState) {
  ASSERT_TRUE(TasEngage());
  Run(20);
  // 20 frames give 21 snapshots, so this is their average size. The budget counts bytes, not
  // snapshots, which is why the number kept is checked loosely below.
  size_t one = tas_editor.snapshot_bytes / 21;
  tas_editor.memory_budget = one * 60;   // room for about 60 of 600 snapshots
  std::vector<uint64_t> hashes;
  for (int f = 0; f < 600; f++) {
    InputSetPad(0, ScriptPad(f));
    Run(1);
    if (f >= 20) hashes.push_back(Hash());
    // Zeros hold the first 20 places so that the index stays equal to f. A jump target below 41
    // would compare with one of them.
    if (f < 20) hashes.push_back(0);
    ASSERT_LE(tas_editor.snapshot_bytes, tas_editor.memory_budget) << f;
  }
  InputSetPad(0, 0);
  EXPECT_EQ(tas_editor.saved_zone_end, 621u);
  size_t kept = 0;
  for (const auto& s : tas_editor.snapshots) kept += !s.empty();
  EXPECT_LT(kept, 100u);
  // A thinned row has to be reached by emulating from an earlier snapshot. With row 0 kept there
  // is one at or before every row.
  EXPECT_FALSE(tas_editor.snapshots[0].empty());
  EXPECT_FALSE(tas_editor.snapshots[619].empty());   // near the cursor
  for (uint32_t target : {617u, 353u, 121u, 47u, 619u}) {
    ASSERT_TRUE(TasJump(target)) << target;
    // Twenty frames ran before the loop, so hashes[f] belongs to row f + 21; target 47 reads
    // hashes[26].
    EXPECT_EQ(Hash(), hashes[target - 21]) << target;
  }
}

// Snapshots are keys and deltas against them; a zone refilled after a cut
// starts its keys off their usual places. Every frame must come back as the
// very state the run had there, and a damaged delta or key is refused with
// the machine left where it was.
std::vector<std::vector<uint8_t>>* frame_states;

// The frame loop's next hook after the editor's step: the state there is
// the one the step kept (the lag counter moves after both).
void KeepFrameState() {
  // frame_states must point to a live vector while this hook is installed. The test saves the
  // state of row 0 itself, so the entry added after frame f has index f + 1, its row in the zone.
  frame_states->emplace_back();
  StateSaveToMemory(&frame_states->back(), 0);
}

TEST_F(TasTest, EveryFrameOfTheZoneJumpsToTheExactStateAndDamagedSnapshotsAreRefused) {
  ASSERT_TRUE(TasEngage());
  const uint32_t kFrames = 90;
  std::vector<std::vector<uint8_t>> states(1);
  ASSERT_TRUE(StateSaveToMemory(&states[0], 0));
  frame_states = &states;
  emu_plugins.rewind_frame = KeepFrameState;
  for (uint32_t f = 0; f < kFrames; f++) {
    InputSetPad(0, ScriptPad(int(f)));
    Run(1);
  }
  // The hook goes before the seek below, which emulates frames again and would otherwise append
  // more states.
  emu_plugins.rewind_frame = nullptr;
  InputSetPad(0, 0);
  ASSERT_EQ(states.size(), kFrames + 1);
  // An edit undone cuts the zone after row 37; the same input refills it.
  TasToggleButton(37, 0);
  // The second toggle restores the input but not the zone: it stays cut at 38 until the seek
  // emulates the rows again.
  TasToggleButton(37, 0);
  ASSERT_EQ(tas_editor.saved_zone_end, 38u);
  ASSERT_TRUE(TasSeek(kFrames));
  ASSERT_EQ(tas_editor.saved_zone_end, kFrames + 1);
  std::vector<uint8_t> now;
  for (uint32_t r = 0; r <= kFrames; r++) {
    // 37 and 91 share no factor, so the targets 0, 37, 74, 20, 57 and so on visit each of the 91
    // rows once.
    uint32_t target = (r * 37) % (kFrames + 1);  // every frame, in jumping order
    ASSERT_TRUE(TasJump(target)) << target;
    ASSERT_TRUE(StateSaveToMemory(&now, 0));
    ASSERT_EQ(now, states[target]) << target;
  }

  struct Case {
    const char* what;
    uint32_t damaged;  // the row whose snapshot is damaged
    uint32_t refused;  // the jump that must fail
  };
  uint32_t delta_row = 45, key_of_70 = tas_editor.snapshot_key[70];
  // Row 45 and row 70 must hold deltas, not keys; otherwise the two cases below would damage
  // something other than what they name.
  ASSERT_NE(tas_editor.snapshot_key[delta_row], delta_row);
  ASSERT_NE(key_of_70, 70u);
  const Case cases[] = {
      {"a delta", delta_row, delta_row},
      {"the key of a delta", key_of_70, 70},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t>& s = tas_editor.snapshots[c.damaged];
    s[s.size() / 2] ^= 0x5A;
    ASSERT_TRUE(TasJump(3)) << c.what;  // its key is another one than the damaged
    ASSERT_TRUE(StateSaveToMemory(&now, 0));
    // The refusal has to come before the machine is touched: state and cursor are compared with
    // those at row 3.
    EXPECT_FALSE(TasJump(c.refused)) << c.what;
    std::vector<uint8_t> after;
    ASSERT_TRUE(StateSaveToMemory(&after, 0));
    EXPECT_EQ(after, now) << c.what;
    EXPECT_EQ(MovieCurrentFrame(), 3) << c.what;
    // The same XOR a second time restores the byte, so the jump that now succeeds shows that the
    // damage alone caused the refusal.
    s[s.size() / 2] ^= 0x5A;
    EXPECT_TRUE(TasJump(c.refused)) << c.what;
  }
}

TEST_F(TasTest, RecordingAPadOverwritesItAndCutsTheZone) {
  ASSERT_TRUE(TasEngage());
  Run(50);
  TasToggleButton(20, 8);   // pad 2 input that recording pad 1 must keep
  ASSERT_TRUE(TasJump(10));
  movie_session.tas_record_pads = 1;
  InputSetPad(0, PadB);
  Run(5);
  movie_session.tas_record_pads = 0;
  InputSetPad(0, 0);
  for (int f = 10; f < 15; f++) EXPECT_EQ(movie_session.data.records[f].pads[0], PadB) << f;
  EXPECT_EQ(movie_session.data.records[15].pads[0], 0);
  EXPECT_EQ(movie_session.data.records[20].pads[1], PadA);
  // Five frames from row 10 overwrite records 10 to 14 and bring the cursor to 15. The new zone
  // covers rows 0 to 15, although it reached row 20 before.
  EXPECT_EQ(tas_editor.saved_zone_end, 16u);
}

TEST_F(TasTest, BranchesMarkersAndProjectFilesRoundTrip) {
  ASSERT_TRUE(TasEngage());
  for (int f = 0; f < 40; f++) {
    InputSetPad(0, ScriptPad(f));
    Run(1);
  }
  InputSetPad(0, 0);
  uint64_t at_40 = Hash();
  TasSetMarker(30, "boss door");
  TasSetMarker(10, "first jump");
  TasSetMarker(30, "boss room");
  // Both searches leave out the row they start from and return -1 when there is no marker on that
  // side. Setting row 30 twice replaced its note, so there are two markers.
  EXPECT_EQ(TasPreviousMarker(30), 10);
  EXPECT_EQ(TasNextMarker(10), 30);
  EXPECT_EQ(TasNextMarker(30), -1);
  ASSERT_TRUE(TasSaveBranch("route a"));

  std::vector<uint32_t> rows;
  for (uint32_t r = 5; r < 40; r++) rows.push_back(r);
  // Right is already held in some of these rows, but row 5 lacks it, so the toggle sets it in all
  // of them.
  TasToggleColumn(rows, 7);
  ASSERT_TRUE(TasSeek(40));
  EXPECT_NE(Hash(), at_40);
  ASSERT_TRUE(TasLoadBranch(0));
  // The state at frame 40 returns although the zone now covers just rows 0 to 5, so it comes with
  // the branch and not from the zone's snapshots.
  EXPECT_EQ(Hash(), at_40);
  EXPECT_EQ(MovieCurrentFrame(), 40);
  EXPECT_EQ(tas_editor.saved_zone_end, 6u);   // the branch differs from row 5 on

  std::string project = Scratch("route.ztp");
  std::string error;
  ASSERT_TRUE(TasSaveProject(project.c_str(), &error)) << error;
  // Disengaging empties the session's records, so a copy is kept to compare with the reopened
  // project.
  std::vector<MovieRecord> records = movie_session.data.records;

  // The project is still a movie other readers take.
  MovieInfo info;
  ASSERT_TRUE(MovieGetInfo(project.c_str(), &info));
  EXPECT_EQ(info.record_count, records.size());

  TasDisengage();
  ASSERT_TRUE(TasEngage());
  ASSERT_TRUE(TasOpenProject(project.c_str(), &error)) << error;
  EXPECT_EQ(MovieGetMode(), MovieMode::TasEditor);
  EXPECT_EQ(MovieCurrentFrame(), 0);
  // Opening a project brings back records, markers and branches but not the old zone; the seek
  // below has to emulate its way to frame 40.
  EXPECT_EQ(tas_editor.saved_zone_end, 1u);
  ASSERT_EQ(movie_session.data.records.size(), records.size());
  EXPECT_EQ(0,
            memcmp(movie_session.data.records.data(), records.data(), records.size() * sizeof(MovieRecord)));
  ASSERT_EQ(tas_editor.markers.size(), 2u);
  EXPECT_EQ(tas_editor.markers[1].note, "boss room");
  ASSERT_EQ(tas_editor.branches.size(), 1u);
  EXPECT_EQ(tas_editor.branches[0].name, "route a");
  ASSERT_TRUE(TasSeek(40));
  EXPECT_EQ(Hash(), at_40);
}

TEST_F(TasTest, DamagedProjectsAreReportedAndChangeNothing) {
  ASSERT_TRUE(TasEngage());
  Run(20);
  TasSetMarker(3, "kept");
  std::string project = Scratch("good.ztp");
  std::string error;
  ASSERT_TRUE(TasSaveProject(project.c_str(), &error));
  std::vector<uint8_t> good = TestReadFile(project);
  std::string text(good.begin(), good.end());
  size_t marker = text.find("tasMarker 3 ");
  ASSERT_NE(marker, std::string::npos);

  // Apart from the first, each text is a good project up to the marker line, so reading fails
  // partway: a frame that is no number, a branch field that is not base64, markers out of order.
  // "tasMarker 3 " is 12 characters long, hence marker + 12.
  const std::string damaged[] = {
      "not a movie at all",
      text.substr(0, marker) + "tasMarker x " + text.substr(marker + 12),
      text.substr(0, marker) + "tasBranch 1 base64:YQ== base64:!! base64:AA==\n" + text.substr(marker),
      text.substr(0, marker) + "tasMarker 9 base64:YQ==\ntasMarker 2 base64:YQ==\n" + text.substr(marker),
  };
  uint64_t before = Hash();
  for (const std::string& bad : damaged) {
    std::string path = Scratch("bad.ztp");
    ASSERT_TRUE(TestWriteFile(path, bad));
    error.clear();
    EXPECT_FALSE(TasOpenProject(path.c_str(), &error)) << bad.substr(0, 40);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(Records(), 21u);
    EXPECT_EQ(tas_editor.saved_zone_end, 21u);
    ASSERT_EQ(tas_editor.markers.size(), 1u);
    EXPECT_EQ(Hash(), before);
    EXPECT_EQ(MovieGetMode(), MovieMode::TasEditor);
  }
  EXPECT_FALSE(TasOpenProject(Scratch("missing.ztp").c_str(), &error));
}

TEST_F(TasTest, ExportWritesAMovieThatPlaysTheEditedInput) {
  ASSERT_TRUE(TasEngage());
  for (int f = 0; f < 60; f++) {
    InputSetPad(0, ScriptPad(f));
    Run(1);
  }
  InputSetPad(0, 0);
  uint64_t at_60 = Hash();
  std::string path = Scratch("export.zm2");
  std::string error;
  ASSERT_TRUE(TasExport(path.c_str(), &error)) << error;
  // A folder that cannot be made: its parent is a file.
  EXPECT_FALSE(TasExport((path + "/x.zm2").c_str(), &error));
  EXPECT_FALSE(error.empty());
  TasDisengage();

  ASSERT_TRUE(MovieLoad(path.c_str(), true, false, 0));
  // Run left the emulator paused, and RunFrames does not lift the pause itself.
  EmuSetPauseState(0);
  RunFrames(60);
  EXPECT_EQ(Hash(), at_60);
}

// ---- Rewind ------------------------------------------------------------------

class RewindTest : public TasTest {
 protected:
  void TearDown() override {
    // The ring's settings are global, so recording stops and a fixed depth and limit are put back
    // before the next test.
    RewindEnable(false);
    RewindConfigure(3600, size_t(64) << 20);
    TasTest::TearDown();
  }
};

// The machine as the ring keeps it (no movie sections).
std::vector<uint8_t> MachineState() {
  std::vector<uint8_t> s;
  // The flag applies to every state save, so it is cleared straight afterwards; left set, later
  // saves would also lack the movie sections.
  state_flags.machine_only = true;
  EXPECT_TRUE(StateSaveToMemory(&s, 0));
  state_flags.machine_only = false;
  return s;
}

RewindEntry& NewestDelta() {
  uint32_t n = static_cast<uint32_t>(rewind_ring.entries.size());
  // The newest delta is in the slot just before head. Adding n first keeps the unsigned
  // subtraction from wrapping when head is 0.
  return rewind_ring.entries[(rewind_ring.head + n - 1) % n];
}

TEST_F(RewindTest, SteppingBackThroughAFullRingGivesBackEveryStateByteForByte) {
  RewindConfigure(120, size_t(64) << 20);
  RewindEnable(true);
  std::vector<std::vector<uint8_t>> seen;
  auto play = [&seen](int frames, int salt) {
    for (int f = 0; f < frames; f++) {
      InputSetPad(0, ScriptPad(f + salt));
      RunFrames(1);
      seen.push_back(MachineState());
    }
  };
  auto back = [&seen](int frames) {
    for (int i = 0; i < frames; i++) {
      ASSERT_TRUE(RewindStepBack()) << i;
      // seen.back() is the state the machine is in. Once it is dropped, the new last element is
      // what the step must have restored.
      seen.pop_back();
      ASSERT_TRUE(MachineState() == seen.back()) << i;
    }
    RewindFinish();
  };
  // The ring fills and wraps; part of it is rewound, then another way is
  // played from there (over the slots given back), then all of it rewound.
  play(300, 0);
  // The newest of the 120 states is the current one, so a full ring allows 119 steps back.
  EXPECT_EQ(RewindAvailable(), 119u);
  back(40);
  // 79 steps are left after going back 40, and 90 new frames fill the ring again. The salt shifts
  // the script by 3 frames so that the new path differs from the old.
  play(90, 3);
  EXPECT_EQ(RewindAvailable(), 119u);
  back(119);
  EXPECT_FALSE(RewindStepBack());
  EXPECT_TRUE(MachineState() == seen.back());
}

struct RingDamage {
  const char* what;
  void (*apply)(RewindEntry* e);
};

TEST_F(RewindTest, ADamagedOrForeignEntryIsRefusedAndTheRingGoesOn) {
  const RingDamage damages[] = {
      {"its last byte changed", [](RewindEntry* e) { rewind_ring.arena[e->offset + e->size - 1] ^= 0x5A; }},
      {"all of it garbage",
       [](RewindEntry* e) { memset(rewind_ring.arena.get() + e->offset, 0xA7, e->size); }},
      {"cut short", [](RewindEntry* e) { e->size /= 2; }},
      {"longer than the arena", [](RewindEntry* e) { e->size = rewind_ring.arena_size + 1; }},
      {"outside the arena", [](RewindEntry* e) { e->offset = rewind_ring.arena_size + 100; }},
      {"the delta of another frame", [](RewindEntry* e) {
         uint32_t n = static_cast<uint32_t>(rewind_ring.entries.size());
         // The slot before the newest: its bytes are intact and inside the arena, so bounds checks
         // alone would accept it.
         const RewindEntry& other = rewind_ring.entries[(rewind_ring.head + n - 2) % n];
         e->offset = other.offset;
         e->size = other.size;
       }},
  };
  for (const RingDamage& d : damages) {
    SCOPED_TRACE(d.what);
    RewindEnable(false);
    RewindConfigure(300, size_t(64) << 20);
    RewindEnable(true);
    for (int f = 0; f < 40; f++) {
      InputSetPad(0, ScriptPad(f));
      RunFrames(1);
    }
    std::vector<uint8_t> before = MachineState();
    d.apply(&NewestDelta());
    EXPECT_FALSE(RewindStepBack());
    EXPECT_TRUE(MachineState() == before);
    EXPECT_EQ(RewindAvailable(), 0u);   // nothing older can be rebuilt
    RunFrames(5);
    // The state held at the refusal remains as the base, so five frames give five steps, the last
    // of them back to that state. A ring started empty would give four.
    EXPECT_EQ(RewindAvailable(), 5u);
    for (int i = 0; i < 5; i++) EXPECT_TRUE(RewindStepBack());
    EXPECT_TRUE(MachineState() == before);
    RewindFinish();
  }
}

TEST_F(RewindTest, AnotherGameStartsAnEmptyRing) {
  RewindEnable(true);
  RunFrames(30);
  EXPECT_EQ(RewindAvailable(), 29u);
  ASSERT_TRUE(LoadRom("cpu/nestest/nestest.nes"));
  // A state of the previous game must not be loaded into this one, so the ring is already empty.
  // Three frames then allow two steps.
  EXPECT_FALSE(RewindStepBack());
  RunFrames(3);
  EXPECT_EQ(RewindAvailable(), 2u);
}

TEST_F(RewindTest, BackNFramesThenForwardWithTheSameInputReturnsToTheSameState) {
  RewindConfigure(300, size_t(64) << 20);
  RewindEnable(true);
  std::vector<uint64_t> hashes;
  for (int f = 0; f < 200; f++) {
    InputSetPad(0, ScriptPad(f));
    RunFrames(1);
    hashes.push_back(Hash());
  }
  EXPECT_EQ(RewindAvailable(), 199u);
  for (int n = 1; n <= 75; n++) {
    ASSERT_TRUE(RewindStepBack());
    // The current state is hashes[199], so n steps back give hashes[199 - n]. After 75 steps that
    // is hashes[124], the state after 125 frames, and play resumes with input 125.
    ASSERT_EQ(Hash(), hashes[199 - n]) << n;
  }
  RewindFinish();
  for (int f = 125; f < 200; f++) {
    InputSetPad(0, ScriptPad(f));
    RunFrames(1);
  }
  EXPECT_EQ(Hash(), hashes.back());
}

TEST_F(RewindTest, DepthAndMemoryLimitBoundTheRing) {
  RewindConfigure(50, size_t(64) << 20);
  RewindEnable(true);
  RunFrames(120);
  EXPECT_EQ(RewindAvailable(), 49u);
  for (int i = 0; i < 49; i++) ASSERT_TRUE(RewindStepBack());
  EXPECT_FALSE(RewindStepBack());
  RewindFinish();

  // One MiB holds a few hundred frames of the demo: the oldest go, and
  // what is left still steps back to its end.
  const size_t limit = size_t(1) << 20;
  RewindConfigure(1000, limit);
  for (int f = 0; f < 1000; f++) {
    InputSetPad(0, ScriptPad(f));
    RunFrames(1);
    ASSERT_LE(rewind_ring.bytes, limit) << f;
  }
  uint32_t held = RewindAvailable();
  EXPECT_GT(held, 100u);
  // Depth alone would allow 999 steps; fewer means the memory limit dropped the oldest entries.
  EXPECT_LT(held, 999u);
  for (uint32_t i = 0; i < held; i++) ASSERT_TRUE(RewindStepBack()) << i;
  EXPECT_FALSE(RewindStepBack());
  RewindFinish();

  // A limit smaller than one state keeps the newest state alone.
  RewindConfigure(1000, 4096);
  RunFrames(10);
  EXPECT_EQ(rewind_ring.count, 1u);
  EXPECT_FALSE(RewindStepBack());
  RewindEnable(false);
  // Disabling takes the ring out of the frame loop and gives up its contents.
  EXPECT_EQ(emu_plugins.rewind_frame, nullptr);
  EXPECT_EQ(rewind_ring.bytes, 0u);
}

TEST_F(RewindTest, ARewindInARecordingCutsTheMovieAndCountsARerecord) {
  RewindConfigure(300, size_t(64) << 20);
  RewindEnable(true);
  std::string path = Scratch("rewound.zm2");
  ASSERT_TRUE(MovieRecordStart(path.c_str(), true, ""));
  for (int f = 0; f < 100; f++) {
    InputSetPad(0, ScriptPad(f));
    RunFrames(1);
  }
  uint32_t rerecords = movie_session.rerecord_count;
  for (int i = 0; i < 30; i++) ASSERT_TRUE(RewindStepBack());
  RewindFinish();
  EXPECT_EQ(MovieCurrentFrame(), 70);
  EXPECT_EQ(MovieRecordCount(), 70);
  // The 30 steps count as one rerecord. The movie is cut to 100 - 30 = 70 records, and recording
  // goes on from there.
  EXPECT_EQ(movie_session.rerecord_count, rerecords + 1);
  EXPECT_EQ(MovieGetMode(), MovieMode::Recording);
  for (int f = 70; f < 100; f++) {
    InputSetPad(0, ScriptPad(f));
    RunFrames(1);
  }
  uint64_t recorded = Hash();
  MovieStop();
  // The pad is idle and rewind off during playback, so the equal hash comes from the file: 70 kept
  // frames followed by the 30 recorded anew.
  InputSetPad(0, 0);
  RewindEnable(false);
  ASSERT_TRUE(MovieLoad(path.c_str(), true, false, 0));
  RunFrames(100);
  EXPECT_EQ(Hash(), recorded);
}

}  // namespace
