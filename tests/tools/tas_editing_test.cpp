// The TAS editor's editing on the running demo cartridge: the history of
// edits with its saved-zone cuts, markers carried through inserts and
// deletions, paint and pattern fill, lag per frame, branches with their
// markers and picture, the recording modes, run-to, project versions, the
// autosave side file and the script library.
#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include "core/files/names.h"
#include "core/lua/lua.h"
#include "tests/state/machine.h"
#include "tests/support/files.h"
#include "tools/tas_editor.h"

namespace {

using machine::Hash;
using machine::RunFrames;

std::string Scratch(const std::string& name) { return machine::ScratchDir() + "/" + name; }

// Each entry is held for 7 frames, so the cycle is 56 long: frame 13 gives 13 / 7 = 1, PadRight,
// and frame 14 gives entry 2, PadRight with PadA. The pad depends on the frame number alone, so
// tests can rely on what a given row holds.
uint8_t ScriptPad(int frame) {
  static const uint8_t pattern[] = {0,        PadRight, PadRight | PadA, PadDown, PadLeft | PadB, PadUp,
                                    PadStart, 0};
  return pattern[(frame / 7) % 8];
}

// A directory counts as existing too, since only the success of stat is looked at.
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Fixture for the tests below. The editor, the movie session and the pads are globals, so each
// test starts from a newly engaged editor and TearDown puts back the settings that would leak into
// the next one.
class TasEditing : public machine::Console {
 protected:
  void SetUp() override {
    machine::Console::SetUp();
    EmuSetBaseDirectory(machine::ScratchDir().c_str());
    ASSERT_TRUE(TasEngage());
  }
  // The script stops first, while the editor it may call is still engaged, and the base class goes
  // last. Limits and intervals such as history_limit and autosave_minutes are not reset here; a
  // test that changes them sets them back itself.
  void TearDown() override {
    LuaStop();
    TasSetRecordMode(TasRecordMode::Append, 0);
    tas_editor.auto_restore = false;
    TasDisengage();
    InputSetPad(0, 0);
    InputSetPad(1, 0);
    machine::Console::TearDown();
  }
  // Leaves the emulation paused whatever its state was before, so edits made between two runs act
  // on a machine that stands still.
  void Run(int n) {
    EmuSetPauseState(0);
    RunFrames(n);
    EmuSetPauseState(PauseStatePaused);
  }
  // frames of scripted pad 1 input from power-on.
  void Record(int frames) {
    // The pad is set before each single frame is run, so record f gets ScriptPad(f). The count
    // starts at 0 on each call, whatever frame the movie has reached.
    for (int f = 0; f < frames; f++) {
      InputSetPad(0, ScriptPad(f));
      Run(1);
    }
    // Releases the pad, or a later Run would go on recording the last scripted buttons.
    InputSetPad(0, 0);
  }
  // Both ends are included: Range(60, 64) gives five rows. With from above to the list is empty.
  std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> rows;
    for (uint32_t r = from; r <= to; r++) rows.push_back(r);
    return rows;
  }
  // Writes the markers in the order the editor holds them, each followed by a space, so a
  // comparison with "3:a 12:b " checks frames, notes and order at once.
  std::string Markers() {
    std::string s;
    for (const TasMarker& m : tas_editor.markers) s += std::to_string(m.frame) + ":" + m.note + " ";
    return s;
  }
};

bool SameRecords(const std::vector<MovieRecord>& a, const std::vector<MovieRecord>& b) {
  // The sizes are compared first because memcmp reads a.size() records from both sides. Two empty
  // lists are equal without calling it, as data() may then be null.
  return a.size() == b.size() &&
         (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(MovieRecord)) == 0);
}

TEST_F(TasEditing, EveryEditIsOneStepThatUndoesAndRedoesExactlyAndCutsTheZoneAtItsFirstFrame) {
  // One row per kind of edit. The same steps run on each: record, edit, check the cut, undo, redo.
  struct Case {
    const char* what;
    // Frame first still has a valid state, because a state is taken before its frame's input is
    // played. The zone must therefore end at first + 1: a toggle at 40 keeps states 0 to 40 and
    // gives 41.
    uint32_t first;  // the first frame the edit changes
    std::function<void()> edit;
  };
  // Rows are chosen so that the records really change under the input of Record(60). The erase
  // covers 14 to 20, the seven frames where ScriptPad holds PadRight and PadA, and the paint is
  // dragged upwards from 52 to 45, so its first frame is the second argument.
  const Case cases[] = {
      {"toggle", 40, [] { TasToggleButton(40, 0); }},
      {"column", 33,
       [&] {
         // The rows come unsorted on purpose: the cut has to be at the smallest, 33, not at the
         // first one listed.
         TasToggleColumn({50, 33, 41}, 9);
       }},
      {"paint", 45, [] { TasPaint(52, 45, 3, true); }},
      {"erase", 14, [] { TasPaint(14, 20, 7, false); }},
      {"pattern", 30,
       [&] {
         // Five rows over four characters: the pattern starts again at row 34.
         EXPECT_TRUE(TasPatternFill({30, 31, 32, 33, 34}, 0, "1.0x"));
       }},
      {"insert blank", 25, [] { TasInsertBlank(25, 3); }},
      {"insert before", 12,
       [] {
         TasInsertBefore({12, 30});
       }},
      {"clone", 23,
       [] {
         // The copies go in after the selection, so rows 20 to 22 keep their states and 23 is the
         // first to change.
         TasClone({20, 21, 22});
       }},
      {"delete", 18,
       [] {
         // The cut follows the row deleted, not the first byte that differs: rows 18 to 20 hold
         // the same buttons, so the records differ only from row 20 on, yet the zone ends at 19.
         std::string error;
         EXPECT_TRUE(TasDeleteRows({18, 44}, &error));
       }},
      {"paste", 35,
       [] { EXPECT_TRUE(TasPaste(35, "|0|R..DU..A|........||\n|0|.......A|.....S..||\n", false)); }},
      {"paste insert", 8, [] { EXPECT_TRUE(TasPaste(8, "|0|R..DU..A|........||\n", true)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets a new project, so neither the history nor the inputs of the case before it
    // can reach this one.
    ASSERT_TRUE(TasEngage());
    Record(60);
    TasSetMarker(10, "ten");
    TasSetMarker(40, "forty");
    std::vector<MovieRecord> before = movie_session.data.records;
    std::vector<TasMarker> markers_before = tas_editor.markers;
    // Taken after the two markers are set, because setting a marker is a step of the history too.
    size_t steps = tas_editor.history_position;
    c.edit();
    std::vector<MovieRecord> after = movie_session.data.records;
    std::vector<TasMarker> markers_after = tas_editor.markers;
    ASSERT_FALSE(SameRecords(before, after));
    EXPECT_EQ(tas_editor.history_position, steps + 1);
    EXPECT_EQ(tas_editor.saved_zone_end, c.first + 1);
    // The frames before the edit keep their states: a jump there lands on
    // the straight run's machine.
    for (uint32_t r = 0; r <= c.first; r++) ASSERT_FALSE(tas_editor.snapshots[r].empty()) << r;

    // Undo puts the inputs back but emulates nothing, so the states past the edit do not return.
    // The zone may stay where the edit cut it or shrink, but must not grow.
    ASSERT_TRUE(TasUndo());
    EXPECT_TRUE(SameRecords(movie_session.data.records, before));
    EXPECT_EQ(tas_editor.markers.size(), markers_before.size());
    EXPECT_LE(tas_editor.saved_zone_end, c.first + 1);
    ASSERT_TRUE(TasRedo());
    EXPECT_TRUE(SameRecords(movie_session.data.records, after));
    EXPECT_EQ(tas_editor.markers.size(), markers_after.size());
    // The edit was the newest step, so after one redo there is nothing left to redo.
    EXPECT_FALSE(TasRedo());
    TasDisengage();
  }
}

TEST_F(TasEditing, TheHistoryListJumpsToAnyStepAndANewEditDropsTheStepsUndone) {
  Record(30);
  // Index i holds the records after i steps, index 0 those before the first edit. It is compared
  // below with the result of jumping to position i.
  std::vector<std::vector<MovieRecord>> at;  // the records after each step
  at.push_back(movie_session.data.records);
  TasToggleButton(5, 0);
  at.push_back(movie_session.data.records);
  TasBeginChange("Drag");  // a drag over several cells: one step
  // The two paints overlap at row 12, and together they must leave one step that starts at 10, the
  // lowest row touched.
  TasPaint(10, 12, 1, true);
  TasPaint(12, 15, 1, true);
  TasEndChange();
  at.push_back(movie_session.data.records);
  TasInsertBlank(3, 2);
  at.push_back(movie_session.data.records);
  // The drag set rows 10 to 15, and the two blanks inserted at 3 moved them to 12 to 17. Painting
  // 12 to 14 changes no record, so the history stays at three steps.
  TasPaint(12, 14, 1, true);  // painted already (moved down by 2): no step
  ASSERT_EQ(tas_editor.history.size(), 3u);
  EXPECT_EQ(tas_editor.history[1].name, "Drag");
  EXPECT_EQ(tas_editor.history[1].start, 10u);

  // The order covers jumps of several steps both ways as well as single ones, including from the
  // newest step straight back to the start.
  for (size_t position : {0u, 3u, 1u, 2u, 0u}) {
    ASSERT_TRUE(TasHistoryGo(position)) << position;
    EXPECT_TRUE(SameRecords(movie_session.data.records, at[position])) << position;
  }
  // Three steps give the positions 0 to 3, so 4 is the first one refused.
  EXPECT_FALSE(TasHistoryGo(4));
  ASSERT_TRUE(TasHistoryGo(1));
  TasToggleButton(20, 2);
  // One step was kept and the new toggle is the second; the drag and the insert, undone by the
  // jump, are gone.
  EXPECT_EQ(tas_editor.history.size(), 2u);
  EXPECT_FALSE(TasRedo());

  // Past the limit the oldest steps go.
  tas_editor.history_limit = 3;
  for (uint32_t r = 0; r < 5; r++) TasToggleButton(r, 4);
  EXPECT_EQ(tas_editor.history.size(), 3u);
  // The limit is a field of the global editor and outlives this test.
  tas_editor.history_limit = 500;

  // A drag cut short by a new project does not swallow later edits.
  TasBeginChange("Drag");
  // Engaging has to close the change left open above. If it stayed open, the append and the toggle
  // below would be gathered into it instead of making two steps.
  ASSERT_TRUE(TasEngage());
  TasAppendBlank(2);
  TasToggleButton(1, 0);
  EXPECT_EQ(tas_editor.history.size(), 2u);
  EXPECT_TRUE(TasUndo());
}

TEST_F(TasEditing, AutoRestoreEmulatesBackToTheFrameAnEditLeft) {
  Record(80);
  uint64_t straight = Hash();
  tas_editor.auto_restore = true;
  // The toggle cuts the zone back to 41, and the restore then plays on to frame 80 with the
  // changed input. Only the second toggle makes the inputs equal to the recording again, so the
  // hash is compared after both.
  TasToggleButton(40, 0);
  TasToggleButton(40, 0);  // back to the recorded input
  EXPECT_EQ(MovieCurrentFrame(), 80);
  EXPECT_EQ(Hash(), straight);
  // States 0 to 80 are all there again, which makes 81.
  EXPECT_EQ(tas_editor.saved_zone_end, 81u);
}

TEST_F(TasEditing, MarkersMoveWithTheirFramesAndGoWithDeletedOnes) {
  Run(40);
  TasSetMarker(3, "a");
  TasSetMarker(10, "b");
  TasSetMarker(20, "c");
  TasInsertBlank(5, 2);
  EXPECT_EQ(Markers(), "3:a 12:b 22:c ");
  TasInsertBlank(3, 1);  // a frame inserted on a marked row pushes it down
  EXPECT_EQ(Markers(), "4:a 13:b 23:c ");
  std::string error;
  // Marker b sits on the deleted row 13 and goes with it. Row 0 lies before a, which moves from 4
  // to 3, and both rows lie before c, which moves from 23 to 21.
  ASSERT_TRUE(TasDeleteRows({13, 0}, &error));
  EXPECT_EQ(Markers(), "3:a 21:c ");
  // The copies of rows 1 and 2 become rows 3 and 4, so the marker on row 3 moves to 5.
  TasClone({1, 2});
  EXPECT_EQ(Markers(), "5:a 23:c ");
  ASSERT_TRUE(TasPaste(0, "|0|.......A|........||\n", true));
  EXPECT_EQ(Markers(), "6:a 24:c ");
  // Truncating acts at the current frame, so the seek decides what is dropped: the marker at 24
  // goes, the one at 6 stays.
  ASSERT_TRUE(TasSeek(10));
  TasTruncate();
  EXPECT_EQ(Markers(), "6:a ");
  ASSERT_TRUE(TasUndo());
  EXPECT_EQ(Markers(), "6:a 24:c ");
  // Position 0 lies before the first marker was set, since markers are steps as well.
  ASSERT_TRUE(TasHistoryGo(0));
  EXPECT_EQ(Markers(), "");
}

TEST_F(TasEditing, PatternFillRunsOverTheSelectedFramesInOrderAndRefusesForeignPatterns) {
  // A new project already has one row, so 11 more make rows 0 to 11.
  TasAppendBlank(11);
  struct Case {
    std::vector<uint32_t> rows;
    int column;
    const char* pattern;
    const char* expect;  // the column over rows 0..11
  };
  // The second case lists its rows out of order. The pattern runs over them sorted, 2, 7, 9, 11,
  // which gives 1, 0, 1, 0. Each case uses its own column, so they can share one project.
  const Case cases[] = {
      {{0, 1, 2, 3, 4, 5}, 0, "10", "101010......"},
      {{11, 2, 7, 9}, 8 + 3, "T.", "..1....0.1.0"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8}, 1, "xx-", "110110110..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    ASSERT_TRUE(TasPatternFill(c.rows, c.column, c.pattern));
    std::string got;
    for (uint32_t r = 0; r < 12; r++) {
      bool selected = std::find(c.rows.begin(), c.rows.end(), r) != c.rows.end();
      // Unselected rows show a dot whatever their button is, so this string checks only the
      // selected ones.
      got += !selected ? '.' : TasButton(r, c.column) ? '1' : '0';
    }
    EXPECT_EQ(got, c.expect);
  }
  // A refused fill must not leave a step behind, not even for "1q", whose first character is
  // valid.
  size_t steps = tas_editor.history.size();
  EXPECT_FALSE(TasPatternFill({0, 1}, 0, ""));
  EXPECT_FALSE(TasPatternFill({0, 1}, 0, "1q"));
  EXPECT_FALSE(TasPatternFill({0, 1}, 16, "1"));  // no pad 3 without the Four Score
  EXPECT_EQ(tas_editor.history.size(), steps);
}

TEST_F(TasEditing, LagIsRecordedPerFrameAndForgottenWhereTheInputChanged) {
  uint32_t lag_before = emu_lag.counter;
  Run(120);
  int lagged = 0;
  for (uint32_t f = 0; f < 120; f++) {
    ASSERT_NE(TasLag(f), -1) << f;
    lagged += TasLag(f);
  }
  // TasLag gives 0 or 1 for an emulated frame, so the sum over the run must match what the
  // emulator's own counter gained.
  EXPECT_EQ(uint32_t(lagged), emu_lag.counter - lag_before);
  EXPECT_EQ(TasLag(120), -1);  // not emulated yet
  // The lag of frame 49 was decided before the changed input and stays known; from 50 on it is
  // forgotten until the seek plays those frames again.
  TasToggleButton(50, 0);
  EXPECT_NE(TasLag(49), -1);
  EXPECT_EQ(TasLag(50), -1);
  EXPECT_EQ(TasLag(90), -1);
  ASSERT_TRUE(TasSeek(100));
  for (uint32_t f = 50; f < 100; f++) ASSERT_NE(TasLag(f), -1) << f;
}

TEST_F(TasEditing, BranchesKeepMarkersAndAPictureAndCompareWithTheCurrentInputs) {
  Record(50);
  TasSetMarker(12, "jump");
  ASSERT_TRUE(TasSaveBranch("a"));
  const TasBranch& a = tas_editor.branches[0];
  ASSERT_EQ(a.picture.size(), size_t(kTasPictureWidth * kTasPictureHeight));
  // The picture is a quarter of the screen's size each way: its pixel (20, 10) is taken from (80,
  // 40) in XBuf, whose rows are 256 bytes long.
  EXPECT_EQ(a.picture[10 * kTasPictureWidth + 20], XBuf[40 * 256 + 80]);
  EXPECT_EQ(TasCompareBranch(0), -1);

  TasToggleButton(30, 1);
  TasSetMarker(40, "later");
  TasRemoveMarker(12);
  // The comparison is about inputs. The markers differ as well by now, and they do not count, as
  // the result 51 below shows.
  EXPECT_EQ(TasCompareBranch(0), 30);
  TasAppendBlank(1);
  TasToggleButton(30, 1);
  // The branch has 51 records, rows 0 to 50, and the movie now has 52, so row 51 is the first that
  // only one of them has.
  EXPECT_EQ(TasCompareBranch(0), 51);  // only the length differs

  ASSERT_TRUE(TasSaveBranch("b"));
  ASSERT_TRUE(TasLoadBranch(0));
  EXPECT_EQ(Markers(), "12:jump ");
  EXPECT_EQ(MovieCurrentFrame(), 50);
  ASSERT_TRUE(TasUndo());  // loading a branch is a step of the history
  EXPECT_EQ(Markers(), "40:later ");
  EXPECT_EQ(movie_session.data.records.size(), 52u);

  // Saving over a branch replaces its inputs and markers but keeps its name.
  ASSERT_TRUE(TasSaveBranchOver(0));
  EXPECT_EQ(tas_editor.branches[0].name, "a");
  EXPECT_EQ(TasCompareBranch(0), -1);
  EXPECT_EQ(tas_editor.branches[0].markers.size(), 1u);
  EXPECT_FALSE(TasSaveBranchOver(2));
  // The answer for a branch that does not exist is the same -1 as for no difference, so a caller
  // cannot tell the two apart by it.
  EXPECT_EQ(TasCompareBranch(7), -1);
}

TEST_F(TasEditing, ProjectsCarryTheirVersionBranchDetailsAndRefuseNewerOrDamagedOnes) {
  Record(30);
  TasSetMarker(5, "five");
  ASSERT_TRUE(TasSaveBranch("with note"));
  std::string path = Scratch("versioned.ztp");
  std::string error;
  ASSERT_TRUE(TasSaveProject(path.c_str(), &error)) << error;
  std::vector<uint8_t> bytes = TestReadFile(path);
  std::string text(bytes.begin(), bytes.end());
  ASSERT_NE(text.find("tasVersion 2\n"), std::string::npos);

  TasToggleButton(3, 0);
  ASSERT_TRUE(TasOpenProject(path.c_str(), &error)) << error;
  ASSERT_EQ(tas_editor.branches.size(), 1u);
  EXPECT_EQ(tas_editor.branches[0].markers.size(), 1u);
  EXPECT_EQ(tas_editor.branches[0].markers[0].note, "five");
  EXPECT_EQ(tas_editor.branches[0].picture.size(), size_t(kTasPictureWidth * kTasPictureHeight));
  EXPECT_TRUE(tas_editor.history.empty());

  // A project from before the version key: branches of four fields.
  size_t branch = text.find("tasBranch ");
  size_t branch_end = text.find('\n', branch);
  std::string line = text.substr(branch, branch_end - branch);
  // Cuts the last two fields, the markers and the picture, off the branch line. The second search
  // starts one before the space just found, or it would find that same space again.
  size_t cut = line.rfind(' ');
  cut = line.rfind(' ', cut - 1);
  std::string old_text = text.substr(0, branch) + line.substr(0, cut) + text.substr(branch_end);
  // 13 is the length of the version line with its line break.
  old_text.erase(old_text.find("tasVersion 2\n"), 13);
  std::string old_path = Scratch("old.ztp");
  ASSERT_TRUE(TestWriteFile(old_path, old_text));
  ASSERT_TRUE(TasOpenProject(old_path.c_str(), &error)) << error;
  ASSERT_EQ(tas_editor.branches.size(), 1u);
  EXPECT_TRUE(tas_editor.branches[0].markers.empty());
  EXPECT_TRUE(tas_editor.branches[0].picture.empty());

  // Such projects wrote notes and names of 1, 2 or 4 bytes as a number.
  std::string hex_note = "tasMarker 5 0x66697665\n", old_note = "tasMarker 5 1702259046\n";
  std::string numbered = old_text;
  ASSERT_NE(numbered.find(hex_note), std::string::npos);
  // The number is the note's bytes read with the lowest first: "five" is 66 69 76 65 in hex, so
  // 0x65766966, which is 1702259046.
  numbered.replace(numbered.find(hex_note), hex_note.size(), old_note);
  ASSERT_TRUE(TestWriteFile(old_path, numbered));
  ASSERT_TRUE(TasOpenProject(old_path.c_str(), &error)) << error;
  ASSERT_EQ(tas_editor.markers.size(), 1u);
  EXPECT_EQ(tas_editor.markers[0].note, "five");

  struct Bad {
    std::string text;
    const char* reason;
  };
  std::string v = "tasVersion 2\n";
  size_t at = text.find(v);
  // The third text keeps version 2 but has the short branch line. Four fields are accepted only in
  // a project without the version key.
  const Bad bad[] = {
      {text.substr(0, at) + "tasVersion 3\n" + text.substr(at + v.size()), "version 3, newer"},
      {text.substr(0, at) + "tasVersion two\n" + text.substr(at + v.size()), "damaged tasVersion"},
      {text.substr(0, branch) + line.substr(0, cut) + text.substr(branch_end), "damaged tasBranch"},
  };
  // A project that is refused must leave the open one and the machine as they were, so both are
  // recorded before the attempts.
  uint64_t machine_before = Hash();
  std::vector<MovieRecord> records_before = movie_session.data.records;
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.reason);
    std::string bad_path = Scratch("bad-version.ztp");
    ASSERT_TRUE(TestWriteFile(bad_path, b.text));
    // Emptied each time so that a message from the case before cannot satisfy the checks below.
    error.clear();
    EXPECT_FALSE(TasOpenProject(bad_path.c_str(), &error));
    EXPECT_NE(error.find(bad_path), std::string::npos) << error;
    EXPECT_NE(error.find(b.reason), std::string::npos) << error;
    EXPECT_TRUE(SameRecords(movie_session.data.records, records_before));
    EXPECT_EQ(Hash(), machine_before);
  }
}

TEST_F(TasEditing, TheRecordModesOverwriteInsertOrLeaveTheFramesPlayed) {
  Record(40);
  // Gives pad 2 a button on every recorded frame, so a mode that wrongly wrote pad 2 would show.
  TasPaint(0, 39, 8 + 2, true);
  TasSetMarker(25, "m");
  ASSERT_TRUE(TasSeek(10));
  std::vector<MovieRecord> recorded = movie_session.data.records;

  // Overwrite, pad 1 alone: pad 2's frames stay.
  TasSetRecordMode(TasRecordMode::Overwrite, 1);
  InputSetPad(0, PadB);
  InputSetPad(1, PadA);
  Run(5);
  // Pad 2 holds PadA during the run, yet its records keep PadSelect, because the mode was set for
  // pad 1 alone.
  for (uint32_t r = 10; r < 15; r++) {
    EXPECT_EQ(movie_session.data.records[r].pads[0], PadB) << r;
    EXPECT_EQ(movie_session.data.records[r].pads[1], PadSelect) << r;
  }
  EXPECT_EQ(movie_session.data.records[15].pads[0], recorded[15].pads[0]);
  EXPECT_EQ(movie_session.data.records.size(), recorded.size());

  // Insert, all pads: a new frame before each frame played.
  TasSetRecordMode(TasRecordMode::Append, 0);
  // The seek is made in Append mode and the copy taken after it, so what is compared below comes
  // from Insert alone.
  ASSERT_TRUE(TasSeek(20));
  recorded = movie_session.data.records;
  TasSetRecordMode(TasRecordMode::Insert, 0);
  Run(3);
  EXPECT_EQ(movie_session.data.records.size(), recorded.size() + 3);
  for (uint32_t r = 20; r < 23; r++) EXPECT_EQ(movie_session.data.records[r].pads[1], PadA) << r;
  // Three frames went in at 20, so the record that was there is now at 23, and the marker moves
  // from 25 to 28 in the same way.
  EXPECT_EQ(memcmp(&movie_session.data.records[23], &recorded[20], sizeof(MovieRecord)), 0);
  EXPECT_EQ(Markers(), "28:m ");
  EXPECT_EQ(tas_editor.snapshots.size(), movie_session.data.records.size());

  // Read-only: nothing changes, and the emulation stops on the last frame.
  TasSetRecordMode(TasRecordMode::ReadOnly, 0);
  std::vector<MovieRecord> now = movie_session.data.records;
  ASSERT_TRUE(TasSeek(30));
  // Asks for more frames than are left after 30, so the run has to be stopped by the end of the
  // movie.
  Run(static_cast<int>(now.size()));
  EXPECT_TRUE(SameRecords(movie_session.data.records, now));
  EXPECT_EQ(MovieCurrentFrame(), static_cast<int>(now.size() - 1));
}

// Progress callback for TasRunTo: returning false asks it to stop. It notes each call, so the test
// can also see how often progress is reported.
bool StopAt128(uint32_t done, uint32_t total, void* context) {
  auto* calls = static_cast<std::vector<uint32_t>*>(context);
  calls->push_back(done);
  EXPECT_EQ(total, 300u);
  return done < 128;
}

TEST_F(TasEditing, RunToReportsProgressAndStopsWhenAsked) {
  TasAppendBlank(400);
  std::vector<uint32_t> calls;
  EXPECT_FALSE(TasRunTo(300, StopAt128, &calls));
  // Progress comes every 64 frames. The call at 128 returns false and the run ends right there,
  // with the frames up to 128 kept.
  EXPECT_EQ(calls, (std::vector<uint32_t>{64, 128}));
  EXPECT_EQ(MovieCurrentFrame(), 128);
  EXPECT_TRUE(TasRunTo(300, nullptr, nullptr));
  EXPECT_EQ(MovieCurrentFrame(), 300);
  // The second run went on from 128 without a callback, and the states 0 to 300 make 301.
  EXPECT_EQ(tas_editor.saved_zone_end, 301u);
  EXPECT_TRUE(TasRunTo(5000, nullptr, nullptr));  // clamped to the last frame
  EXPECT_EQ(MovieCurrentFrame(), 400);
}

TEST_F(TasEditing, AutosaveWritesTheSideFileOnlyWhenDueAndChangedAndRecoversFromIt) {
  // Two minutes are 120 seconds. With the clock started at 1000, a tick at 1100 is too early and
  // one at 1121 is due.
  tas_editor.autosave_minutes = 2;
  std::string error;
  std::string unsaved_side = TasAutosavePath();
  EXPECT_EQ(unsaved_side.find(EmuGetDirectory(DirKind::Movies)), 0u);
  EXPECT_FALSE(TasAutosaveTick(1000, &error));  // starts the clock
  Run(10);
  EXPECT_FALSE(TasAutosaveTick(1100, &error));  // not due
  EXPECT_TRUE(TasAutosaveTick(1121, &error)) << error;
  EXPECT_TRUE(FileExists(unsaved_side));
  EXPECT_FALSE(TasAutosaveTick(1300, &error));  // nothing changed

  std::string project = Scratch("autosaved.ztp");
  ASSERT_TRUE(TasSaveProject(project.c_str(), &error)) << error;
  // Saving the project removes the side file, and from then on the side file's path is derived
  // from the project's path.
  EXPECT_FALSE(FileExists(unsaved_side));
  EXPECT_EQ(TasAutosavePath(), project + ".autosave");

  TasToggleButton(4, 0);
  TasSetMarker(6, "not saved");
  EXPECT_TRUE(TasAutosaveTick(1500, &error)) << error;
  std::vector<MovieRecord> worked = movie_session.data.records;
  // The program ends without saving; the project is opened again and the
  // side file recovered on request.
  TasDisengage();
  ASSERT_TRUE(TasEngage());
  ASSERT_TRUE(TasOpenProject(project.c_str(), &error)) << error;
  // Opening reads the project as it was saved, without the toggle; the side file is used only when
  // TasRecover is called.
  EXPECT_FALSE(TasButton(4, 0));
  ASSERT_TRUE(TasRecover(project.c_str(), &error)) << error;
  EXPECT_TRUE(SameRecords(movie_session.data.records, worked));
  EXPECT_EQ(Markers(), "6:not saved ");
  // After recovery the project path is still that of the project, not of the side file, so the
  // next save goes to the right place.
  EXPECT_EQ(tas_editor.project_path, project);
  ASSERT_TRUE(TasSaveProject(project.c_str(), &error));
  EXPECT_FALSE(FileExists(project + ".autosave"));
  // The save has just removed the side file, so there is nothing to recover from.
  EXPECT_FALSE(TasRecover(project.c_str(), &error));

  // A side file that cannot be written is reported.
  tas_editor.project_path = Scratch("autosaved.ztp/inside");
  TasToggleButton(2, 0);
  EXPECT_FALSE(TasAutosaveTick(2000, &error));
  EXPECT_NE(error.find("autosave"), std::string::npos);
  // TearDown does not touch the interval, so it is put back here.
  tas_editor.autosave_minutes = 5;
}

TEST_F(TasEditing, AnExportedMovieReplaysFrameForFrameLikeTheEditor) {
  Record(90);
  TasPaint(20, 35, 0, true);
  EXPECT_TRUE(TasPatternFill(Range(40, 70), 7, "10"));
  TasInsertBlank(50, 4);
  TasClone(Range(60, 64));
  uint32_t length = static_cast<uint32_t>(movie_session.data.records.size());
  std::vector<uint64_t> hashes;
  ASSERT_TRUE(TasJump(0));
  // hashes[f] is the machine after frame f was played. The last record is the row the editor
  // stands on at the end and is not played, so there are length - 1 hashes.
  for (uint32_t f = 0; f + 1 < length; f++) {
    ASSERT_TRUE(TasSeek(f + 1));
    hashes.push_back(Hash());
  }
  std::string path = Scratch("edited.zm2");
  std::string error;
  ASSERT_TRUE(TasExport(path.c_str(), &error)) << error;
  // The editor is gone before the movie is loaded, so the replay depends on the exported file
  // alone.
  TasDisengage();

  ASSERT_TRUE(MovieLoad(path.c_str(), true, false, 0));
  EmuSetPauseState(0);
  for (uint32_t f = 0; f + 1 < length; f++) {
    RunFrames(1);
    ASSERT_EQ(Hash(), hashes[f]) << "frame " << f;
  }
}

// Global because the print hook is a plain function without a context argument; the test empties
// it before use.
std::vector<std::string> script_lines;
void ScriptPrint(const char* text) { script_lines.push_back(text); }

TEST_F(TasEditing, ScriptsReadTheEditorAndChangeInputsAsOneUndoableStep) {
  LuaHost saved_host = lua_host;
  lua_host.print = ScriptPrint;
  script_lines.clear();
  Run(30);
  TasSetMarker(4, "start");
  std::string script = Scratch("tas.lua");
  // The script queues two input changes and checks that the first is not visible until
  // applyinputchanges, which reports 2. The loop at its end keeps the script alive, so that the
  // auto-function goes on being called.
  ASSERT_TRUE(
      TestWriteFile(script,
                    "taseditor.registerauto(function() print('auto ' .. taseditor.getcurrentframe()) end)\n"
                    "assert(taseditor.engaged())\n"
                    "assert(taseditor.getcurrentframe() == 30)\n"
                    "assert(taseditor.getmarker(10) == 4 and taseditor.getnote(4) == 'start')\n"
                    "assert(taseditor.markedframe(4) and not taseditor.markedframe(5))\n"
                    "assert(taseditor.getlag(40) == nil and taseditor.getlag(10) ~= nil)\n"
                    "assert(taseditor.insavedzone(30) and not taseditor.insavedzone(31))\n"
                    "taseditor.submitinputchange(8, 1, 129)\n"
                    "taseditor.submitinputchange(9, 2, 3)\n"
                    "assert(taseditor.getinput(8, 1) == 0)\n"
                    "assert(taseditor.applyinputchanges('bot') == 2)\n"
                    "assert(taseditor.getinput(8, 1) == 129 and taseditor.getinput(9, 2) == 3)\n"
                    "taseditor.setmarker(12, 'bot mark')\n"
                    "while true do emu.frameadvance() end\n"));
  ASSERT_TRUE(LuaLoadScript(script.c_str()));
  Run(3);
  EXPECT_STREQ(LuaLastError(), "");
  EXPECT_EQ(movie_session.data.records[8].pads[0], 129);
  // The script's first change is at frame 8, so the zone ends at 9. The three frames run
  // afterwards start at 30 and do not extend it across the gap.
  EXPECT_EQ(tas_editor.saved_zone_end, 9u);
  ASSERT_GE(tas_editor.history.size(), 2u);
  // The newest step is the marker set at 12, so the input changes are the one before it, named by
  // the text passed to applyinputchanges.
  EXPECT_EQ(tas_editor.history[tas_editor.history.size() - 2].name, "bot");
  EXPECT_EQ(Markers(), "4:start 12:bot mark ");
  EXPECT_EQ(script_lines, (std::vector<std::string>{"auto 31", "auto 32"}));
  // The first undo takes back the marker, the second both input changes together.
  TasUndo();
  TasUndo();
  EXPECT_EQ(movie_session.data.records[8].pads[0], 0);
  EXPECT_EQ(movie_session.data.records[9].pads[1], 0);
  LuaStop();
  lua_host = saved_host;
}

// The auto-function runs under the script's time limit like every other call
// into the script: a runaway one stops the script and the editor goes on.
TEST_F(TasEditing, ARunawayAutoFunctionIsStoppedAndTheEditorGoesOn) {
  int saved_limit = lua_limits.resume_ms;
  // A short limit keeps the test quick, as the endless loop runs until the limit stops it.
  lua_limits.resume_ms = 100;
  Run(5);
  std::string script = Scratch("runaway.lua");
  ASSERT_TRUE(TestWriteFile(script,
                            "taseditor.registerauto(function() while true do end end)\n"
                            "while true do emu.frameadvance() end\n"));
  ASSERT_TRUE(LuaLoadScript(script.c_str()));
  Run(3);
  EXPECT_FALSE(LuaRunning());
  EXPECT_NE(std::string(LuaLastError()).find("without yielding to the emulator"), std::string::npos)
      << LuaLastError();
  // The frame counter must go on advancing once the script has been stopped.
  uint32_t frame = movie_frame_counter;
  Run(2);
  EXPECT_EQ(movie_frame_counter, frame + 2);
  lua_limits.resume_ms = saved_limit;
}

}  // namespace
