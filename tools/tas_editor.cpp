// The TAS editor's logic (see tas_editor.h).
#include "tools/tas_editor.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "core/emu.h"
#include "core/files/file.h"
#include "core/input/input.h"
#include "core/ppu/video.h"
#include "core/state/state.h"

TasEditorState tas_editor;
const char kTasButtonLetters[9] = "ABSTUDLR";
const char kTasDeleteAllError[] =
    "Please don't delete all of the frames in the movie. This violates an internal invariant we need to keep.";
const char kTasDeleteAllTitle[] = "Error deleting";

// zlib's fastest level: a state of the demo packs in a few tens of
// microseconds to a fraction of its size.
static const int kSnapshotLevel = 1;

// ---- Snapshots -------------------------------------------------------------

static void DropSnapshot(uint32_t row) {
  std::vector<uint8_t>& s = tas_editor.snapshots[row];
  tas_editor.snapshot_bytes -= s.capacity();
  std::vector<uint8_t>().swap(s);
}

static void ClearZone() {
  for (uint32_t i = 0; i < tas_editor.snapshots.size(); i++) DropSnapshot(i);
  tas_editor.snapshots.clear();
  tas_editor.saved_zone_end = 0;
  tas_editor.snapshot_bytes = 0;
}

// Keeps the snapshot list as long as the movie and the zone inside it.
static void FitSnapshots() {
  size_t n = movie_data.records.size();
  for (size_t i = n; i < tas_editor.snapshots.size(); i++) DropSnapshot(static_cast<uint32_t>(i));
  tas_editor.snapshots.resize(n);
  if (tas_editor.saved_zone_end > n) tas_editor.saved_zone_end = static_cast<uint32_t>(n);
}

// The zone ends after row: later snapshots no longer match the input.
static void CutZone(uint32_t row) {
  uint32_t end = std::min<uint32_t>(tas_editor.saved_zone_end, row + 1);
  for (uint32_t i = end; i < tas_editor.snapshots.size(); i++) DropSnapshot(i);
  tas_editor.saved_zone_end = end;
}

// After an edit every existing record plays back; only frames past the end
// record the live input.
static void Edited() {
  movie_tas_live_from = static_cast<uint32_t>(movie_data.records.size());
  FitSnapshots();
}

// Over the budget, older snapshots are thinned: at distance d from the
// cursor only every k-th one stays, k the power of two with
// window * k <= d < window * 2k (1 near the cursor). The window halves until
// the snapshots fit in three quarters of the budget. Multiples of 2k are
// multiples of k, so a snapshot dropped once never had to be kept later.
static void Thin() {
  TasEditorState& t = tas_editor;
  size_t goal = t.memory_budget / 4 * 3;
  uint32_t cursor = movie_frame_counter;
  for (uint32_t window = 1u << 16; window >= 1 && t.snapshot_bytes > goal; window >>= 1) {
    for (uint32_t i = 1; i + 1 < t.saved_zone_end && t.snapshot_bytes > goal; i++) {
      if (t.snapshots[i].empty()) continue;
      uint32_t d = i > cursor ? i - cursor : cursor - i;
      uint64_t k = 1;
      while (uint64_t(window) * k * 2 <= d) k <<= 1;
      if (d >= window && i % k != 0) DropSnapshot(i);
    }
    if (window == 1) break;
  }
  // A budget below a handful of snapshots keeps the first and the last.
  for (uint32_t i = 1; i + 1 < t.saved_zone_end && t.snapshot_bytes > t.memory_budget; i++)
    if (!t.snapshots[i].empty()) DropSnapshot(i);
}

static bool SaveSnapshot(uint32_t row) {
  std::vector<uint8_t>& s = tas_editor.snapshots[row];
  tas_editor.snapshot_bytes -= s.capacity();
  bool ok = StateSaveToMemory(&s, kSnapshotLevel);
  if (s.capacity() > s.size() + s.size() / 8) s.shrink_to_fit();
  tas_editor.snapshot_bytes += s.capacity();
  return ok;
}

void TasSavedZoneStep() {
  TasEditorState& t = tas_editor;
  if (!t.engaged) return;
  if (movie_tas_input_changed) {
    movie_tas_input_changed = false;
    // The frame just emulated took new input: the state after it is new.
    if (movie_frame_counter > 0) CutZone(movie_frame_counter - 1);
  }
  uint32_t fc = movie_frame_counter;
  if (fc != t.saved_zone_end) return;
  if (movie_data.records.size() <= fc) movie_data.records.resize(fc + 1, MovieRecord{});
  t.snapshots.resize(movie_data.records.size());
  if (!SaveSnapshot(fc)) {
    DropSnapshot(fc);
    return;
  }
  t.saved_zone_end++;
  if (t.snapshot_bytes > t.memory_budget) Thin();
}

// ---- Engaging ----------------------------------------------------------------

static void ResetProject() {
  ClearZone();
  tas_editor.markers.clear();
  tas_editor.branches.clear();
  tas_editor.project_path.clear();
  movie_tas_record_pads = 0;
  movie_tas_input_changed = false;
}

bool TasEngage() {
  if (!game_info) return false;
  MovieStop();
  ResetProject();
  movie_frame_counter = 0;
  movie_data = MovieData();
  for (uint8_t& b : movie_data.guid) b = static_cast<uint8_t>(rand());
  movie_data.pal = pal_active != 0;
  memcpy(movie_data.rom_checksum, game_info->md5, 16);
  const char* name = game_info->filename ? game_info->filename : "";
  const char* slash = strrchr(name, '/');
  movie_data.rom_filename = slash ? slash + 1 : name;
  movie_data.four_score = four_score;
  movie_data.ports[0] = input_ports[0].type;
  movie_data.ports[1] = input_ports[1].type;
  movie_data.ports[2] = input_expansion.type;
  movie_data.rerecord_count = 0;
  movie_rerecord_count = 0;
  movie_tas_live_from = 0;
  MoviePowerOn();
  EmuSetPauseState(PauseStatePaused);
  movie_mode = MovieMode::TasEditor;
  tas_editor.engaged = true;
  emu_plugins.tas_snapshot = TasSavedZoneStep;
  TasSavedZoneStep();
  VideoShowMessage("Tasedit engaged");
  return true;
}

void TasDisengage() {
  if (!tas_editor.engaged) return;
  tas_editor.engaged = false;
  if (movie_mode == MovieMode::TasEditor) MovieStop();
  movie_mode = MovieMode::Inactive;
  ResetProject();
  movie_data = MovieData();
  movie_tas_live_from = UINT32_MAX;
  VideoShowMessage("Tasedit disengaged");
}

// ---- Moving in time ----------------------------------------------------------

// One frame of emulation whatever the pause state, the picture and sound
// left to the next frame the host shows.
static void EmulateFrame() {
  uint8_t pause = emu_frame_control.pause_state;
  bool advance = emu_frame_control.advance_requested;
  emu_frame_control.pause_state = 0;
  emu_frame_control.advance_requested = false;
  EmuFrame(nullptr, nullptr, nullptr);
  emu_frame_control.pause_state = pause;
  emu_frame_control.advance_requested = advance;
}

// Plays the records up to frame (the zone refills where it reaches its end).
static void EmulateTo(uint32_t frame) {
  while (movie_frame_counter < frame && movie_mode == MovieMode::TasEditor) EmulateFrame();
}

bool TasRecordInZone(uint32_t row) { return row < tas_editor.saved_zone_end; }

bool TasJump(uint32_t frame) {
  TasEditorState& t = tas_editor;
  if (!t.engaged || frame >= t.saved_zone_end) return false;
  uint32_t from = frame;
  while (from > 0 && t.snapshots[from].empty()) from--;
  const std::vector<uint8_t>& s = t.snapshots[from];
  if (s.empty() || !StateLoadFromMemory(s.data(), s.size(), STATE_BACKUP)) return false;
  movie_frame_counter = from;
  movie_rerecord_count++;
  // The record at the zone's end waits for the live input of its frame.
  uint32_t last = movie_data.records.empty() ? 0 : static_cast<uint32_t>(movie_data.records.size() - 1);
  movie_tas_live_from = std::max(movie_tas_live_from, last);
  EmulateTo(frame);
  return movie_frame_counter == frame;
}

bool TasSeek(uint32_t frame) {
  TasEditorState& t = tas_editor;
  if (!t.engaged || movie_data.records.empty() || t.saved_zone_end == 0) return false;
  frame = std::min<uint32_t>(frame, static_cast<uint32_t>(movie_data.records.size() - 1));
  if (frame < t.saved_zone_end) return TasJump(frame);
  // Only at the zone's last frame is the machine known to match the input.
  if (movie_frame_counter != t.saved_zone_end - 1) {
    if (!TasJump(t.saved_zone_end - 1)) return false;
  }
  EmulateTo(frame);
  return movie_frame_counter == frame;
}

// ---- Button edits --------------------------------------------------------------

static uint8_t* PadByte(uint32_t row, int column) {
  if (row >= movie_data.records.size() || column < 0 || column > 15) return nullptr;
  return &movie_data.records[row].pads[column / 8];
}

bool TasButton(uint32_t row, int column) {
  const uint8_t* pad = PadByte(row, column);
  return pad && (*pad >> (column % 8) & 1);
}

void TasToggleButton(uint32_t row, int column) {
  uint8_t* pad = PadByte(row, column);
  if (!pad) return;
  *pad ^= static_cast<uint8_t>(1 << (column % 8));
  CutZone(row);
  Edited();
}

void TasToggleColumn(const std::vector<uint32_t>& rows, int column) {
  if (rows.empty() || column < 0 || column > 15) return;
  bool any_clear = false;
  uint32_t lowest = UINT32_MAX;
  for (uint32_t r : rows) {
    if (!PadByte(r, column)) continue;
    if (!TasButton(r, column)) any_clear = true;
    lowest = std::min(lowest, r);
  }
  if (lowest == UINT32_MAX) return;
  uint8_t bit = static_cast<uint8_t>(1 << (column % 8));
  for (uint32_t r : rows) {
    uint8_t* pad = PadByte(r, column);
    if (pad) *pad = any_clear ? (*pad | bit) : (*pad & ~bit);
  }
  CutZone(lowest);
  Edited();
}

// ---- Frame commands --------------------------------------------------------------

void TasTruncate() {
  size_t keep = std::min<size_t>(movie_data.records.size(), size_t(movie_frame_counter) + 1);
  movie_data.records.resize(keep);
  CutZone(movie_frame_counter);
  Edited();
}

void TasAppendBlank(int count) {
  if (count < 1) return;
  movie_data.records.resize(movie_data.records.size() + count, MovieRecord{});
  Edited();
}

static std::vector<uint32_t> SortedRows(const std::vector<uint32_t>& rows) {
  std::vector<uint32_t> sorted;
  for (uint32_t r : rows)
    if (r < movie_data.records.size()) sorted.push_back(r);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}

void TasInsertBefore(const std::vector<uint32_t>& rows) {
  std::vector<uint32_t> sorted = SortedRows(rows);
  if (sorted.empty()) return;
  // Snapshots up to the lowest row stay where they are.
  CutZone(sorted.front());
  for (size_t i = sorted.size(); i-- > 0;)
    movie_data.records.insert(movie_data.records.begin() + sorted[i], MovieRecord{});
  Edited();
}

bool TasDeleteRows(const std::vector<uint32_t>& rows, std::string* error) {
  std::vector<uint32_t> sorted = SortedRows(rows);
  if (sorted.empty()) return true;
  if (sorted.size() >= movie_data.records.size()) {
    if (error) *error = kTasDeleteAllError;
    return false;
  }
  CutZone(sorted.front());
  for (size_t i = sorted.size(); i-- > 0;) {
    movie_data.records.erase(movie_data.records.begin() + sorted[i]);
  }
  Edited();
  // The cursor moves to the zone's last frame; the machine goes with it so
  // that the state shown matches the frame counter.
  uint32_t target = tas_editor.saved_zone_end - 1;
  if (!TasJump(target)) movie_frame_counter = target;
  return true;
}

// ---- Clipboard ---------------------------------------------------------------------

std::string TasCopyText(const std::vector<uint32_t>& rows) {
  std::string text;
  for (uint32_t r : SortedRows(rows)) text += MovieFormatRecordLine(movie_data, movie_data.records[r]);
  return text;
}

static bool ParseRecordLines(const std::string& text, std::vector<MovieRecord>* out) {
  std::string movie = "version 3\n";
  // Only record lines count; a header line in the pasted text is skipped.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos && text[pos] == '|') movie += text.substr(pos, end - pos) + "\n";
    pos = end + 1;
  }
  MovieData parsed;
  parsed.ports[0] = movie_data.ports[0];
  std::string error;
  if (!MovieParse(reinterpret_cast<const uint8_t*>(movie.data()), movie.size(), &parsed, &error)) return false;
  *out = std::move(parsed.records);
  return !out->empty();
}

bool TasPaste(uint32_t row, const std::string& text, bool insert) {
  std::vector<MovieRecord> pasted;
  if (row > movie_data.records.size() || !ParseRecordLines(text, &pasted)) return false;
  CutZone(row);
  std::vector<MovieRecord>& records = movie_data.records;
  if (insert) {
    records.insert(records.begin() + row, pasted.begin(), pasted.end());
  } else {
    if (records.size() < row + pasted.size()) records.resize(row + pasted.size(), MovieRecord{});
    std::copy(pasted.begin(), pasted.end(), records.begin() + row);
  }
  Edited();
  return true;
}

// ---- Markers -------------------------------------------------------------------------

void TasSetMarker(uint32_t frame, const std::string& note) {
  std::vector<TasMarker>& m = tas_editor.markers;
  auto it = std::lower_bound(m.begin(), m.end(), frame,
                             [](const TasMarker& a, uint32_t f) { return a.frame < f; });
  if (it != m.end() && it->frame == frame)
    it->note = note;
  else
    m.insert(it, TasMarker{frame, note});
}

bool TasRemoveMarker(uint32_t frame) {
  std::vector<TasMarker>& m = tas_editor.markers;
  for (auto it = m.begin(); it != m.end(); ++it) {
    if (it->frame != frame) continue;
    m.erase(it);
    return true;
  }
  return false;
}

int64_t TasPreviousMarker(uint32_t frame) {
  int64_t found = -1;
  for (const TasMarker& m : tas_editor.markers)
    if (m.frame < frame) found = m.frame;
  return found;
}

int64_t TasNextMarker(uint32_t frame) {
  for (const TasMarker& m : tas_editor.markers)
    if (m.frame > frame) return m.frame;
  return -1;
}

// ---- Branches -------------------------------------------------------------------------

bool TasSaveBranch(const std::string& name) {
  if (!tas_editor.engaged) return false;
  TasBranch b;
  b.name = name;
  b.frame = movie_frame_counter;
  b.records = movie_data.records;
  if (!StateSaveToMemory(&b.state, kSnapshotLevel)) return false;
  tas_editor.branches.push_back(std::move(b));
  return true;
}

bool TasLoadBranch(size_t index) {
  if (!tas_editor.engaged || index >= tas_editor.branches.size()) return false;
  const TasBranch& b = tas_editor.branches[index];
  if (!StateLoadFromMemory(b.state.data(), b.state.size(), STATE_BACKUP)) return false;
  std::vector<MovieRecord>& records = movie_data.records;
  uint32_t same = 0;
  while (same < records.size() && same < b.records.size() &&
         memcmp(&records[same], &b.records[same], sizeof(MovieRecord)) == 0)
    same++;
  records = b.records;
  CutZone(same);
  Edited();
  movie_frame_counter = b.frame;
  movie_rerecord_count++;
  return true;
}

// ---- Files ----------------------------------------------------------------------------

bool TasExport(const char* path, std::string* error) {
  movie_data.rerecord_count = static_cast<int>(movie_rerecord_count);
  std::string text = MovieFormat(movie_data, false);
  if (EmuReplaceFileWithBytes(path, text.data(), text.size())) return true;
  if (error) *error = std::string("Could not write ") + path;
  return false;
}

static std::string Bytes(const std::string& s) {
  return MovieEncodeBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

static std::string RecordsText(const std::vector<MovieRecord>& records) {
  std::string text;
  for (const MovieRecord& r : records) text += MovieFormatRecordLine(movie_data, r);
  return text;
}

// The header keys the project adds, written before the first record line:
// "tasMarker <frame> <note as bytes>" and
// "tasBranch <frame> <name> <record lines> <state>" (each as bytes).
std::string TasProjectText() {
  movie_data.rerecord_count = static_cast<int>(movie_rerecord_count);
  std::string movie = MovieFormat(movie_data, false);
  std::string keys;
  for (const TasMarker& m : tas_editor.markers)
    keys += "tasMarker " + std::to_string(m.frame) + " " + Bytes(m.note) + "\n";
  for (const TasBranch& b : tas_editor.branches)
    keys += "tasBranch " + std::to_string(b.frame) + " " + Bytes(b.name) + " " +
            Bytes(RecordsText(b.records)) + " " + MovieEncodeBytes(b.state.data(), b.state.size()) + "\n";
  size_t records = movie.find("\n|");
  size_t at = records == std::string::npos ? movie.size() : records + 1;
  movie.insert(at, keys);
  return movie;
}

static bool SplitWords(const std::string& value, std::vector<std::string>* words) {
  words->clear();
  size_t pos = 0;
  while (pos < value.size()) {
    size_t end = value.find(' ', pos);
    if (end == std::string::npos) end = value.size();
    if (end > pos) words->push_back(value.substr(pos, end - pos));
    pos = end + 1;
  }
  return true;
}

static bool ParseFrame(const std::string& word, uint32_t* frame) {
  if (word.empty() || word.size() > 10) return false;
  char* end = nullptr;
  unsigned long v = strtoul(word.c_str(), &end, 10);
  if (*end || word[0] == '-' || v > UINT32_MAX) return false;
  *frame = static_cast<uint32_t>(v);
  return true;
}

static bool DecodeText(const std::string& word, std::string* out) {
  std::vector<uint8_t> bytes;
  if (!MovieDecodeBytes(word, &bytes, 0)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

static bool ParseProjectLine(const std::string& key, const std::string& value,
                             std::vector<TasMarker>* markers, std::vector<TasBranch>* branches) {
  std::vector<std::string> w;
  SplitWords(value, &w);
  if (key == "tasMarker") {
    TasMarker m;
    if (w.size() != 2 || !ParseFrame(w[0], &m.frame) || !DecodeText(w[1], &m.note)) return false;
    if (!markers->empty() && markers->back().frame >= m.frame) return false;
    markers->push_back(m);
    return true;
  }
  TasBranch b;
  std::string records;
  std::vector<uint8_t> state;
  if (w.size() != 4 || !ParseFrame(w[0], &b.frame) || !DecodeText(w[1], &b.name) ||
      !DecodeText(w[2], &records) || !MovieDecodeBytes(w[3], &b.state, 0) || b.state.empty())
    return false;
  std::string text = "version 3\n" + records;
  MovieData parsed;
  std::string error;
  if (!MovieParse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &parsed, &error)) return false;
  b.records = std::move(parsed.records);
  branches->push_back(std::move(b));
  return true;
}

bool TasParseProject(const uint8_t* data, size_t size, MovieData* movie,
                     std::vector<TasMarker>* markers, std::vector<TasBranch>* branches,
                     std::string* error) {
  std::string reason;
  if (!MovieParse(data, size, movie, &reason)) {
    if (error) *error = reason.empty() ? "not a movie file" : reason;
    return false;
  }
  markers->clear();
  branches->clear();
  size_t pos = 0;
  int line = 0;
  while (pos < size && data[pos] != '|') {
    size_t end = pos;
    while (end < size && data[end] != '\n' && data[end] != '\r') end++;
    line++;
    std::string text(reinterpret_cast<const char*>(data + pos), end - pos);
    size_t space = text.find(' ');
    std::string key = text.substr(0, space);
    if (key == "tasMarker" || key == "tasBranch") {
      std::string value = space == std::string::npos ? "" : text.substr(space + 1);
      if (!ParseProjectLine(key, value, markers, branches)) {
        if (error) *error = "damaged " + key + " entry on line " + std::to_string(line);
        return false;
      }
    }
    pos = end;
    while (pos < size && (data[pos] == '\n' || data[pos] == '\r')) pos++;
  }
  return true;
}

bool TasSaveProject(const char* path, std::string* error) {
  std::string text = TasProjectText();
  if (!EmuReplaceFileWithBytes(path, text.data(), text.size())) {
    if (error) *error = std::string("Could not write ") + path;
    return false;
  }
  tas_editor.project_path = path;
  return true;
}

static bool ReadWhole(const char* path, std::vector<uint8_t>* data) {
  FILE* fp = fopen(path, "rb");
  if (!fp) return false;
  uint8_t chunk[65536];
  size_t n;
  data->clear();
  while ((n = fread(chunk, 1, sizeof chunk, fp)) > 0) {
    data->insert(data->end(), chunk, chunk + n);
    if (data->size() > MovieMaxFileSize) break;
  }
  bool ok = !ferror(fp) && data->size() <= MovieMaxFileSize;
  fclose(fp);
  return ok;
}

bool TasOpenProject(const char* path, std::string* error) {
  if (!game_info) return false;
  std::vector<uint8_t> data;
  MovieData movie;
  std::vector<TasMarker> markers;
  std::vector<TasBranch> branches;
  std::string reason;
  if (!ReadWhole(path, &data)) {
    reason = "cannot be read";
  } else if (!TasParseProject(data.data(), data.size(), &movie, &markers, &branches, &reason)) {
  } else {
    // What is there now, in case the movie's start state does not load.
    std::vector<uint8_t> before;
    MovieData old_movie = movie_data;
    uint32_t old_frame = movie_frame_counter;
    bool have_before = StateSaveToMemory(&before, kSnapshotLevel);
    if (MovieLoad(path, true, true, 0)) {
      ResetProject();
      movie_data = std::move(movie);
      tas_editor.markers = std::move(markers);
      tas_editor.branches = std::move(branches);
      tas_editor.project_path = path;
      tas_editor.engaged = true;
      movie_rerecord_count = static_cast<uint32_t>(std::max(0, movie_data.rerecord_count));
      movie_tas_live_from = static_cast<uint32_t>(movie_data.records.size());
      emu_plugins.tas_snapshot = TasSavedZoneStep;
      EmuSetPauseState(PauseStatePaused);
      TasSavedZoneStep();
      return true;
    }
    movie_data = std::move(old_movie);
    if (have_before) StateLoadFromMemory(before.data(), before.size(), STATE_BACKUP);
    movie_frame_counter = old_frame;
    movie_mode = MovieMode::TasEditor;
    reason = "its start state could not be loaded";
  }
  if (error) *error = std::string(path) + ": " + reason;
  return false;
}
