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
};

struct TasEditorState {
  bool engaged = false;
  // One entry per record of movie_data; empty when the record has no
  // snapshot (beyond the saved zone, or thinned to stay within the budget).
  std::vector<std::vector<uint8_t>> snapshots;
  uint32_t saved_zone_end = 0;     // records 0..saved_zone_end-1 are in the zone
  size_t snapshot_bytes = 0;       // memory the snapshots hold
  size_t memory_budget = size_t(1) << 30;
  std::vector<TasMarker> markers;  // ordered by frame, at most one per frame
  std::vector<TasBranch> branches;
  std::string project_path;        // empty until saved or opened
};
extern TasEditorState tas_editor;

// Column letters of the table's 16 button columns (pad 1, then pad 2).
extern const char kTasButtonLetters[9];   // "ABSTUDLR"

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

// Button edits. column 0..15: bit column % 8 of pad column / 8.
bool TasButton(uint32_t row, int column);
void TasToggleButton(uint32_t row, int column);
// Header click: sets the bit in every row of rows when one of them has it
// clear, otherwise clears it in all. rows need not be sorted.
void TasToggleColumn(const std::vector<uint32_t>& rows, int column);

// Frame commands.
void TasTruncate();
void TasAppendBlank(int count);
void TasInsertBefore(const std::vector<uint32_t>& rows);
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

// Markers (one per frame; adding on a marked frame replaces its note).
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
bool TasParseProject(const uint8_t* data, size_t size, MovieData* movie,
                     std::vector<TasMarker>* markers, std::vector<TasBranch>* branches,
                     std::string* error);
