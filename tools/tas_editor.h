#pragma once
// The TAS editor's logic: the movie being made as a table of frames, the
// saved zone (a complete state in memory for each leading frame already
// emulated, so that a jump back is a state load), button edits, frame
// insertion and deletion, clipboard text, markers, branches, project files
// and the export to a movie file. Windows call these; nothing here draws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "core/state/movie.h"

struct TasMarker {
  uint32_t frame;
  std::string note;
};

// A saved alternative: the whole input log, the frame it was taken at and
// the machine's state there.
struct TasBranch {
  std::string name;
  uint32_t frame = 0;
  std::vector<MovieRecord> records;
  std::vector<uint8_t> state;
  std::vector<TasMarker> markers;
  // The picture at the branch's frame, every 4th pixel of every 4th line
  // (64 x 60 palette indices); empty when none was kept.
  std::vector<uint8_t> picture;
};
enum : int { kTasPictureWidth = 64, kTasPictureHeight = 60 };

// One undoable edit: records start..start+before.size()-1 became after, and
// the marker list markers_before became markers_after.
struct TasHistoryStep {
  std::string name;
  uint32_t start = 0;
  std::vector<MovieRecord> before, after;
  std::vector<TasMarker> markers_before, markers_after;
};

// What the live input does to the frames the emulation plays in the editor.
// Append: frames play their records, frames past the end record the live
// input (the mode the editor opens in). Overwrite: the live input of the
// recorded pads also replaces the frames played. Insert: each frame played
// gets a new frame with the live input before it. ReadOnly: nothing is
// recorded, and the emulation pauses on the movie's last frame.
enum class TasRecordMode : int { Append = 0, Overwrite = 1, Insert = 2, ReadOnly = 3 };

struct TasEditorState {
  bool engaged = false;
  // One entry per record of movie_session.data; empty when the record has no
  // snapshot (beyond the saved zone, or thinned to stay within the budget).
  // A snapshot is a key (the stored state packed by zlib) or a delta
  // (tools/state_delta.h) that rebuilds its state from the stored state of
  // the key at snapshot_key[row]; a key names itself there.
  std::vector<std::vector<uint8_t>> snapshots;
  std::vector<uint32_t> snapshot_key;
  std::vector<uint32_t> key_users;  // per key: the deltas coded against it
  // The stored state of the key new deltas are coded against (key_row), and
  // the buffers of the step; not part of snapshot_bytes.
  std::vector<uint8_t> key_state, work, coded;
  uint32_t key_row = UINT32_MAX;
  uint32_t saved_zone_end = 0;     // records 0..saved_zone_end-1 are in the zone
  size_t snapshot_bytes = 0;       // memory the snapshots hold
  size_t memory_budget = size_t(1) << 30;
  std::vector<TasMarker> markers;  // ordered by frame, at most one per frame
  std::vector<TasBranch> branches;
  std::string project_path;        // empty until saved or opened
  // Per record: 0 not known (not emulated since its input last changed),
  // 1 the game read the pads in that frame, 2 it did not (a lag frame).
  std::vector<uint8_t> lag;
  std::vector<TasHistoryStep> history;
  size_t history_position = 0;  // steps 0..position-1 are applied
  size_t history_limit = 500;
  TasRecordMode record_mode = TasRecordMode::Append;
  int record_pad = 0;  // 0 all pads, 1-4 that pad alone
  // After an edit above the current frame, emulate back to it.
  bool auto_restore = false;
  int autosave_minutes = 5;        // 0: no autosave
  double last_autosave = 0;        // the clock's reading at the last one
  uint64_t autosaved_version = 0;  // change count and length at the last autosave
  uint64_t history_serial = 0;     // grows with every change, undo and redo
};
extern TasEditorState tas_editor;

// Column letters of each pad's 8 button columns.
extern const char kTasButtonLetters[9];   // "ABSTUDLR"
// The pads the movie has: 4 with the Four Score, else 2. Button columns are
// pad * 8 + bit.
int TasPadCount();
// Project files this editor writes (and the newest it reads).
enum : int { kTasProjectVersion = 2 };

// Engages the editor on the loaded game: a fresh movie from power-on, the
// emulation paused, mode TasEditor and the first snapshot. False without a game.
bool TasEngage();
// Leaves the editor: mode Inactive, the project dropped.
void TasDisengage();
// After each emulated frame in mode TasEditor (emu_plugins.tas_snapshot).
void TasSavedZoneStep();

bool TasRecordInZone(uint32_t row);
// Jumps to a frame of the saved zone (re-emulating from the nearest earlier
// snapshot when that frame's own was thinned). False outside the zone or
// when the snapshot cannot be loaded (the machine is then unchanged).
bool TasJump(uint32_t frame);
// Goes to any frame of the movie: a jump inside the zone, otherwise a jump
// to the zone's end and emulation of the records up to the frame, refilling
// the zone. The target is clamped to the last record.
bool TasSeek(uint32_t frame);

// Button edits. column 0..31: bit column % 8 of pad column / 8. Each edit
// below is one step of the history; the saved zone ends after the first
// frame it changes.
bool TasButton(uint32_t row, int column);
void TasToggleButton(uint32_t row, int column);
// Header click: sets the bit in every row of rows when one of them has it
// clear, otherwise clears it in all. rows need not be sorted.
void TasToggleColumn(const std::vector<uint32_t>& rows, int column);

// Paints the button over rows from..to (either order): pressed or released.
void TasPaint(uint32_t from, uint32_t to, int column, bool pressed);
// Autofire over the selection: the k-th selected row (in frame order) gets
// pattern[k % length]; '1', 'x', '*' or the button's letter press, '0', '.',
// '-' and ' ' release. False (nothing changed) for an empty or foreign pattern.
bool TasPatternFill(const std::vector<uint32_t>& rows, int column, const std::string& pattern);

// Several calls as one step of the history (a drag, a script's changes).
// Steps nest: only the outermost end records the step.
void TasBeginChange(const char* name);
void TasEndChange();
bool TasUndo();
bool TasRedo();
// Undoes or redoes steps until position steps are applied.
bool TasHistoryGo(size_t position);

// Frame commands.
void TasTruncate();
void TasAppendBlank(int count);
void TasInsertBefore(const std::vector<uint32_t>& rows);
// count blank frames before row (row may be the movie's length).
void TasInsertBlank(uint32_t row, int count);
// A copy of the selected frames right after the last of them.
void TasClone(const std::vector<uint32_t>& rows);
// False (and *error holds the refusal text) when every record is selected.
bool TasDeleteRows(const std::vector<uint32_t>& rows, std::string* error);
extern const char kTasDeleteAllError[];
extern const char kTasDeleteAllTitle[];

// Clipboard: the selected records as movie record lines, and the reverse.
std::string TasCopyText(const std::vector<uint32_t>& rows);
// Overwrites the records from row on with the pasted ones (extending the
// movie when needed); insert=true puts them before row instead ("Paste to
// New"). False, with nothing changed, when the text holds no record line.
bool TasPaste(uint32_t row, const std::string& text, bool insert);

// Markers (one per frame; adding on a marked frame replaces its note). They
// move with their frames when frames are inserted or deleted before them; a
// deleted frame takes its marker with it.
void TasSetMarker(uint32_t frame, const std::string& note);
bool TasRemoveMarker(uint32_t frame);
// The marked frame before / after frame (-1 when there is none).
int64_t TasPreviousMarker(uint32_t frame);
int64_t TasNextMarker(uint32_t frame);

// Branches: save the current input log and state under a name; restoring
// one puts its input log back, loads its state and cuts the saved zone at
// the first frame whose input differs.
bool TasSaveBranch(const std::string& name);
bool TasLoadBranch(size_t index);
// Puts the current inputs, markers, state and picture into branch index.
bool TasSaveBranchOver(size_t index);
// The first frame where the branch's inputs and the current ones differ
// (a length difference counts at the shorter length), -1 when the same.
int64_t TasCompareBranch(size_t index);

// Lag of a frame: 1 lagged, 0 the pads were read, -1 not known.
int TasLag(uint32_t frame);

// Runs to frame (clamped to the last record) as TasSeek does, without
// presenting pictures; progress, when given, is told every 64 frames and
// may return false to stop there. False when stopped or it cannot get there.
bool TasRunTo(uint32_t frame, bool (*progress)(uint32_t done, uint32_t total, void* context), void* context);
// The mode and the recorded pad take effect on the next frame.
void TasSetRecordMode(TasRecordMode mode, int pad);

// The movie as a movie file (text records), through the file-replacing
// routine. False with a reason in *error when it cannot be written.
bool TasExport(const char* path, std::string* error);
// Project files: a movie file whose header also carries the markers and the
// branches (keys other readers skip). Opening replaces the project only when
// the whole file reads; otherwise *error names the file and the reason.
bool TasSaveProject(const char* path, std::string* error);
bool TasOpenProject(const char* path, std::string* error);
// The project file's text, and its reader over bytes (for tests and fuzzing).
std::string TasProjectText();
// Autosave: the side file of the project (its path with ".autosave", or the
// game's name in the movie folder before the project has a file).
std::string TasAutosavePath();
// Called with a clock in seconds: writes the side file when autosave is on,
// the interval has passed and the project changed since the last one. True
// when it wrote; false with a reason in *error when writing failed.
bool TasAutosaveTick(double now_seconds, std::string* error);
// The side file is dropped once the project was saved or closed on purpose;
// one left beside a project means the program ended without saving.
void TasDropAutosave();
// Opens the side file as the project, which keeps the project's own path.
bool TasRecover(const char* project_path, std::string* error);
bool TasParseProject(const uint8_t* data, size_t size, MovieData* movie,
                     std::vector<TasMarker>* markers, std::vector<TasBranch>* branches,
                     std::string* error);
