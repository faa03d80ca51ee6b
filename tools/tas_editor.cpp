// The TAS editor's logic (see tas_editor.h).
#include "tools/tas_editor.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>
#include "core/emu.h"
#include "core/files/file.h"
#include "core/files/names.h"
#include "core/input/input.h"
#include "core/lua/lua.h"
#include "core/ppu/video.h"
#include "core/state/state.h"
#include "tools/state_delta.h"

// Edits the movie's input records and keeps machine snapshots, so that a jump need not replay from
// power-on. TasSavedZoneStep, installed as the tas_snapshot hook, grows the saved zone, rows 0 to
// saved_zone_end - 1; snapshot r is the state before record r plays. Edits run between
// TasBeginChange and TasEndChange, which compares the records, cuts the zone after the first
// changed row, adds a history step and may seek back. Project and autosave files carry records,
// markers and branches, but not snapshots or history. The shared state is in tas_editor,
// movie_session and change.
TasEditorState tas_editor;
// Indexed by the bit number in a pad byte, which is column % 8: bit 0 is A, bit 7 is R.
const char kTasButtonLetters[9] = "ABSTUDLR";
const char kTasDeleteAllError[] =
    "Please don't delete all of the frames in the movie. This violates an internal invariant we need to keep.";
const char kTasDeleteAllTitle[] = "Error deleting";

// zlib's fastest level, for branch states and the state kept while a
// project opens.
static const int kSnapshotLevel = 1;

// ---- Snapshots -------------------------------------------------------------
//
// The first snapshot of every kKeyEvery frames (and the first after a gap)
// is a key: the stored state packed by zlib. The others are deltas against
// their key's stored state, which the step keeps at hand, so a frame costs
// a stored save and one pass over two states; zlib runs once a stretch. A
// jump unpacks at most the key and applies one delta. kKeyEvery is a power
// of two: where the thinning keeps only every k-th frame with k at least
// kKeyEvery, what stays are keys.

enum : uint32_t { kKeyEvery = 16, kNoKey = UINT32_MAX };

static void ShiftMarkers(uint32_t frame, int64_t delta);
static void TasInstallLua(bool engaged);
static void DropOpenChange();

// Releases one row and keeps the books right: a delta gives back its use of its key, and a key
// whose state is in key_state invalidates key_row, so that no new delta is coded against a key
// that is gone. An empty vector means no snapshot; snapshot_key is left stale and has no meaning
// for such a row.
static void DropSnapshot(uint32_t row) {
  TasEditorState& t = tas_editor;
  std::vector<uint8_t>& s = t.snapshots[row];
  if (!s.empty()) {
    uint32_t key = t.snapshot_key[row];
    if (key != row && key < t.key_users.size() && t.key_users[key] > 0) t.key_users[key]--;
    if (key == row && t.key_row == row) t.key_row = kNoKey;
  }
  // The budget counts capacity, not size, so the same measure must be added in SaveSnapshot and
  // taken off here. The swap gives the memory back, which clear() would not do.
  t.snapshot_bytes -= s.capacity();
  std::vector<uint8_t>().swap(s);
}

// Per-record lists as long as n records.
static void ResizeZone(size_t n) {
  TasEditorState& t = tas_editor;
  // The four lists share one row index and change length together. A caller that shortens them
  // must drop the rows first, as FitSnapshots does; otherwise snapshot_bytes would still count the
  // lost ones.
  t.snapshots.resize(n);
  t.snapshot_key.resize(n, kNoKey);
  t.key_users.resize(n, 0);
  t.lag.resize(n, 0);
}

template <typename T>
static void Free(T* v) {
  // Swapping with a temporary releases the buffer too; the temporary takes it along when it is
  // destroyed.
  T().swap(*v);
}

static void ClearZone() {
  TasEditorState& t = tas_editor;
  // Dropping goes through the lists, so they are cleared after it. key_users must still have its
  // length while deltas hand back their uses.
  for (uint32_t i = 0; i < t.snapshots.size(); i++) DropSnapshot(i);
  t.snapshots.clear();
  t.snapshot_key.clear();
  t.key_users.clear();
  t.lag.clear();
  Free(&t.key_state);
  Free(&t.work);
  Free(&t.coded);
  t.key_row = kNoKey;
  t.saved_zone_end = 0;
  t.snapshot_bytes = 0;
}

// Keeps the snapshot list as long as the movie and the zone inside it.
static void FitSnapshots() {
  size_t n = movie_session.data.records.size();
  // Rows past the movie's end are dropped while the lists are still long enough to index, then the
  // lists are cut.
  for (size_t i = n; i < tas_editor.snapshots.size(); i++) DropSnapshot(static_cast<uint32_t>(i));
  ResizeZone(n);
  if (tas_editor.saved_zone_end > n) tas_editor.saved_zone_end = static_cast<uint32_t>(n);
}

// The zone ends after row: later snapshots no longer match the input.
static void CutZone(uint32_t row) {
  // The snapshot of row itself stays, because it was taken before that record played. With a zone
  // end of 50 and a change in record 10, end is 11: snapshots 0 to 10 stay and 11 on go. A delta's
  // key is at or below its own row, so the snapshots that stay keep their keys.
  uint32_t end = std::min<uint32_t>(tas_editor.saved_zone_end, row + 1);
  for (uint32_t i = end; i < tas_editor.snapshots.size(); i++) DropSnapshot(i);
  tas_editor.saved_zone_end = end;
  // The lag of frame r was learnt by emulating it from snapshot r.
  for (size_t i = end == 0 ? 0 : end - 1; i < tas_editor.lag.size(); i++) tas_editor.lag[i] = 0;
}

// The live-input step's switches for the record mode.
static void ApplyRecordMode() {
  TasEditorState& t = tas_editor;
  bool playing_only = t.record_mode == TasRecordMode::Append || t.record_mode == TasRecordMode::ReadOnly;
  uint8_t all = TasPadCount() == 4 ? 0x0F : 0x03;
  // A pad number counts from 1 and 0 means every pad: record_pad 3 gives 1 << 2 = 4, while 0 gives
  // 0x0F with four pads and 0x03 with two.
  movie_session.tas_record_pads = playing_only        ? 0
                                  : t.record_pad == 0 ? all
                                                      : static_cast<uint8_t>(1 << (t.record_pad - 1));
  movie_session.tas_insert = t.record_mode == TasRecordMode::Insert;
}

// After an edit every existing record plays back; only frames past the end
// record the live input.
static void Edited() {
  // UINT32_MAX puts the live range out of reach, so read-only mode takes no live input even past
  // the last record.
  movie_session.tas_live_from = tas_editor.record_mode == TasRecordMode::ReadOnly
                                    ? UINT32_MAX
                                    : static_cast<uint32_t>(movie_session.data.records.size());
  FitSnapshots();
}

// A key that deltas still need stays until they go.
static bool Droppable(uint32_t row) {
  const TasEditorState& t = tas_editor;
  return !t.snapshots[row].empty() && (t.snapshot_key[row] != row || t.key_users[row] == 0);
}

// Over the budget, older snapshots are thinned: at distance d from the
// cursor only every k-th one stays, k the power of two with
// window * k <= d < window * 2k (1 near the cursor). The window halves until
// the snapshots fit in three quarters of the budget. Multiples of 2k are
// multiples of k, so a snapshot dropped once never had to be kept later.
static void Thin() {
  TasEditorState& t = tas_editor;
  // Going down to three quarters, not just under the budget, leaves room for more snapshots before
  // the next thinning.
  size_t goal = t.memory_budget / 4 * 3;
  uint32_t cursor = movie_frame_counter;
  for (uint32_t window = 1u << 16; window >= 1 && t.snapshot_bytes > goal; window >>= 1) {
    // Row 0 and the zone's last row are left out: TasJump needs a snapshot to fall back on, and
    // TasRunTo resumes from the last one.
    for (uint32_t i = 1; i + 1 < t.saved_zone_end && t.snapshot_bytes > goal; i++) {
      if (!Droppable(i)) continue;
      uint32_t d = i > cursor ? i - cursor : cursor - i;
      // With window 65536 and d 200000, k becomes 2, since 65536 * 2 <= 200000 but 65536 * 4 is
      // above it; odd rows at that distance go. 64 bits keep the product from wrapping for large
      // distances.
      uint64_t k = 1;
      while (uint64_t(window) * k * 2 <= d) k <<= 1;
      if (d >= window && i % k != 0) DropSnapshot(i);
    }
    if (window == 1) break;
  }
  // A budget below a handful of snapshots keeps the first and the last (and
  // the key the last is coded against); deltas go before their keys.
  for (uint32_t i = t.saved_zone_end < 2 ? 0 : t.saved_zone_end - 2;
       i >= 1 && t.snapshot_bytes > t.memory_budget; i--)
    if (Droppable(i)) DropSnapshot(i);
}

static void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

static uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A key: the stored state's size (32 bits, little-endian) and its zlib stream.
static bool PackKey(const std::vector<uint8_t>& state, std::vector<uint8_t>* out) {
  // compressBound gives the worst case, so the buffer holds the stream even when the state does
  // not shrink. compress2 then replaces bound with the real length.
  uLongf bound = compressBound(static_cast<uLong>(state.size()));
  out->resize(4 + bound);
  Put32(out->data(), static_cast<uint32_t>(state.size()));
  if (compress2(out->data() + 4, &bound, state.data(), static_cast<uLong>(state.size()), kSnapshotLevel) !=
      Z_OK)
    return false;
  out->resize(4 + bound);
  // resize keeps the worst-case capacity, which the budget would count. A stream of 3000 bytes has
  // size 3004 and is shrunk when its capacity is above 3004 + 375 = 3379; a tighter one is not
  // worth the copy.
  if (out->capacity() > out->size() + out->size() / 8) out->shrink_to_fit();
  return true;
}

// The stored size is checked against STATE_DELTA_MAX_STATE before it is used to allocate.
// uncompress rewrites size with what it produced, and a stream that gives fewer bytes than claimed
// counts as failed.
static bool UnpackKey(const std::vector<uint8_t>& key, std::vector<uint8_t>* state) {
  if (key.size() < 4) return false;
  uLongf size = Get32(key.data());
  if (size > STATE_DELTA_MAX_STATE) return false;
  state->resize(size);
  return uncompress(state->data(), &size, key.data() + 4, static_cast<uLong>(key.size() - 4)) == Z_OK &&
         size == state->size();
}

// Stores the machine's state as the snapshot of row, as a delta if the right key is at hand and as
// a new key otherwise. On false the row is left empty, and TasSavedZoneStep does not move the
// zone's end.
static bool SaveSnapshot(uint32_t row) {
  TasEditorState& t = tas_editor;
  DropSnapshot(row);
  if (!StateSaveToMemory(&t.work, 0)) return false;
  std::vector<uint8_t>& s = t.snapshots[row];
  // key_row may belong to another stretch after a jump, so its distance is checked too. Row 37
  // with key 32 is a delta (37 % 16 = 5, distance 5); row 37 with key 16 at hand becomes a key
  // itself, because 21 is not below 16.
  bool delta = row % kKeyEvery != 0 && t.key_row != kNoKey && t.key_row < row && row - t.key_row < kKeyEvery;
  if (delta) {
    size_t bound = StateDeltaBound(t.work.size());
    // coded only grows here, so after the first few frames encoding needs no allocation.
    if (t.coded.size() < bound) t.coded.resize(bound);
    // The key takes the part of the newer state although its row is the earlier one: the delta
    // rebuilds its first argument, the state of this row, from the second.
    size_t n = StateDeltaEncode(t.work.data(), t.work.size(), t.key_state.data(), t.key_state.size(),
                                t.coded.data());
    // s was emptied by DropSnapshot, so the copy is made into a new buffer sized for the delta
    // rather than for the worst case in coded.
    s.assign(t.coded.data(), t.coded.data() + n);
    t.snapshot_key[row] = t.key_row;
    t.key_users[t.key_row]++;
  } else {
    if (!PackKey(t.work, &s)) {
      std::vector<uint8_t>().swap(s);
      return false;
    }
    t.snapshot_key[row] = row;
    t.key_users[row] = 0;
    // The swap makes the state just saved the key state without a copy, and the old key buffer
    // becomes the next work buffer. PackKey has to come first, since work no longer holds this
    // state afterwards.
    t.key_state.swap(t.work);
    t.key_row = row;
  }
  t.snapshot_bytes += s.capacity();
  return true;
}

// Loads the snapshot of row; false, with the machine unchanged, when it is
// damaged (a delta that does not rebuild its state is refused).
static bool LoadSnapshot(uint32_t row) {
  TasEditorState& t = tas_editor;
  uint32_t key = t.snapshot_key[row];
  // The bounds test also catches kNoKey, which is larger than any row.
  if (key >= t.snapshots.size() || key > row || t.snapshots[key].empty()) return false;
  if (t.key_row != key) {
    // key_row is cleared before key_state is overwritten. If unpacking fails, the half-written
    // buffer is then not taken for a key by a later load or by SaveSnapshot.
    t.key_row = kNoKey;
    if (!UnpackKey(t.snapshots[key], &t.key_state)) return false;
    t.key_row = key;
  }
  const std::vector<uint8_t>* state = &t.key_state;
  if (key != row) {
    const std::vector<uint8_t>& s = t.snapshots[row];
    if (!StateDeltaApply(t.key_state.data(), t.key_state.size(), s.data(), s.size(), &t.work)) return false;
    state = &t.work;
  }
  return StateLoadFromMemory(state->data(), state->size(), STATE_BACKUP);
}

// Runs after an emulated frame, when movie_frame_counter already names the next one; the record
// just played is the counter minus 1. It first deals with new input, then notes the lag, then
// stores a snapshot if the counter has reached the zone's end.
void TasSavedZoneStep() {
  TasEditorState& t = tas_editor;
  if (!t.engaged) return;
  if (movie_session.tas_input_changed) {
    // The flags are taken and cleared here, so one recorded frame is handled once. For frame 20,
    // with the counter at 21, the cut leaves the zone's end at 21 at most; if it is 21, the code
    // below stores the new state of row 21 in the same call.
    movie_session.tas_input_changed = false;
    // The frame just emulated took new input: the state after it is new.
    if (movie_frame_counter > 0) CutZone(movie_frame_counter - 1);
    if (movie_session.tas_inserted && movie_frame_counter > 0) ShiftMarkers(movie_frame_counter - 1, 1);
    movie_session.tas_inserted = false;
    FitSnapshots();
    // Recorded input makes no history step, so the serial is what tells TasAutosaveTick that the
    // project changed.
    t.history_serial++;
  }
  uint32_t fc = movie_frame_counter;
  if (fc > 0 && fc <= t.saved_zone_end) {
    if (t.lag.size() < fc) t.lag.resize(fc, 0);
    // 0 means not known, 1 no lag and 2 lag; TasLag turns these into -1, 0 and 1.
    t.lag[fc - 1] = emu_lag.flag ? 2 : 1;
  }
  // Read-only play stops with the counter on the last record: with 100 records it pauses at 99.
  if (t.record_mode == TasRecordMode::ReadOnly && fc + 1 == movie_session.data.records.size() &&
      !EmuIsPaused())
    EmuSetPauseState(PauseStatePaused);
  // Below the end, the row was covered earlier and may have been thinned on purpose; above it, a
  // snapshot would leave a gap in the zone.
  if (fc != t.saved_zone_end) return;
  // The zone may not reach past the records, so a blank record is added for the frame about to
  // come. This is also how a new project gets its record 0.
  if (movie_session.data.records.size() <= fc) movie_session.data.records.resize(fc + 1, MovieRecord{});
  ResizeZone(movie_session.data.records.size());
  if (!SaveSnapshot(fc)) return;
  t.saved_zone_end++;
  if (t.snapshot_bytes > t.memory_budget) Thin();
}

// ---- Engaging ----------------------------------------------------------------

static void ResetProject() {
  // ClearZone comes before the caller replaces the movie. The open change is dropped as well, so
  // that a late TasEndChange finds depth 0 and does not compare the old movie with the new one.
  ClearZone();
  tas_editor.markers.clear();
  tas_editor.branches.clear();
  tas_editor.project_path.clear();
  DropOpenChange();
  tas_editor.history.clear();
  tas_editor.history_position = 0;
  tas_editor.history_serial = 0;
  tas_editor.autosaved_version = 0;
  movie_session.tas_record_pads = 0;
  movie_session.tas_insert = false;
  movie_session.tas_input_changed = false;
}

int TasPadCount() { return movie_session.data.four_score ? 4 : 2; }

// Starts an empty project from power-on. False when no game is loaded, before anything is touched.
// The movie header is filled from the running game and its input ports.
bool TasEngage() {
  if (!game_info) return false;
  MovieStop();
  ResetProject();
  movie_frame_counter = 0;
  movie_session.data = MovieData();
  for (uint8_t& b : movie_session.data.guid) b = static_cast<uint8_t>(rand());
  movie_session.data.pal = pal_active != 0 || dendy_active != 0;
  movie_session.data.dendy = dendy_active != 0;
  memcpy(movie_session.data.rom_checksum, game_info->md5, 16);
  const char* name = game_info->filename ? game_info->filename : "";
  const char* slash = strrchr(name, '/');
  movie_session.data.rom_filename = slash ? slash + 1 : name;
  movie_session.data.four_score = input_state.pads.four_score;
  movie_session.data.ports[0] = input_state.ports[0].type;
  movie_session.data.ports[1] = input_state.ports[1].type;
  movie_session.data.ports[2] = input_state.expansion.type;
  movie_session.data.rerecord_count = 0;
  movie_session.rerecord_count = 0;
  movie_session.tas_live_from = 0;
  MoviePowerOn();
  EmuSetPauseState(PauseStatePaused);
  movie_mode = MovieMode::TasEditor;
  // This must be set before the TasSavedZoneStep call below, which returns at once when the editor
  // is not engaged. That call stores snapshot 0, and later jumps fall back on it.
  tas_editor.engaged = true;
  emu_plugins.tas_snapshot = TasSavedZoneStep;
  TasInstallLua(true);
  ApplyRecordMode();
  TasSavedZoneStep();
  VideoShowMessage("Tasedit engaged");
  return true;
}

void TasDisengage() {
  if (!tas_editor.engaged) return;
  // The tas_snapshot hook stays installed; with engaged cleared first, TasSavedZoneStep does
  // nothing if a frame still runs it.
  tas_editor.engaged = false;
  if (movie_mode == MovieMode::TasEditor) MovieStop();
  movie_mode = MovieMode::Inactive;
  TasInstallLua(false);
  ResetProject();
  movie_session.data = MovieData();
  movie_session.tas_live_from = UINT32_MAX;
  VideoShowMessage("Tasedit disengaged");
}

// ---- Moving in time ----------------------------------------------------------

// One frame of emulation whatever the pause state, the picture and sound
// left to the next frame the host shows.
static void EmulateFrame() {
  // The pause state and the advance request are put back after the frame, so a seek leaves a
  // paused editor paused. Whatever the frame itself sets in these two is overwritten.
  uint8_t pause = emu_frame_control.pause_state;
  bool advance = emu_frame_control.advance_requested;
  emu_frame_control.pause_state = 0;
  emu_frame_control.advance_requested = false;
  EmuFrame(nullptr, nullptr, nullptr);
  emu_frame_control.pause_state = pause;
  emu_frame_control.advance_requested = advance;
}

typedef bool (*TasProgress)(uint32_t done, uint32_t total, void* context);

// Plays the records up to frame (the zone refills where it reaches its end).
static void EmulateTo(uint32_t frame, TasProgress progress = nullptr, void* context = nullptr) {
  uint32_t from = movie_frame_counter;
  // The mode is tested for each frame because one may end the movie; the loop would otherwise wait
  // for a counter that no longer moves.
  while (movie_frame_counter < frame && movie_mode == MovieMode::TasEditor) {
    EmulateFrame();
    uint32_t done = movie_frame_counter - from;
    // progress is asked after every 64th frame, and false from it stops the run there. The
    // snapshots made so far stay, so a later call continues from the new zone end.
    if (progress && done % 64 == 0 && !progress(done, frame - from, context)) return;
  }
}

bool TasRecordInZone(uint32_t row) { return row < tas_editor.saved_zone_end; }

// Loads the nearest snapshot at or before frame and plays the records from there. If frame 1003
// was thinned and 1000 is the nearest left, 3 frames are emulated. False for a frame outside the
// zone, a snapshot that does not load, or a replay that stops early.
bool TasJump(uint32_t frame) {
  TasEditorState& t = tas_editor;
  if (!t.engaged || frame >= t.saved_zone_end) return false;
  uint32_t from = frame;
  while (from > 0 && t.snapshots[from].empty()) from--;
  if (t.snapshots[from].empty() || !LoadSnapshot(from)) return false;
  movie_frame_counter = from;
  movie_session.rerecord_count++;
  // The record at the zone's end waits for the live input of its frame.
  uint32_t last =
      movie_session.data.records.empty() ? 0 : static_cast<uint32_t>(movie_session.data.records.size() - 1);
  // With 100 records the live range starts at 99 or later, so the replay does not overwrite
  // records 0 to 98. max keeps the UINT32_MAX of read-only mode.
  movie_session.tas_live_from = std::max(movie_session.tas_live_from, last);
  EmulateTo(frame);
  return movie_frame_counter == frame;
}

bool TasSeek(uint32_t frame) { return TasRunTo(frame, nullptr, nullptr); }

// Goes to any frame of the movie; one past the last record is brought back to it. Inside the zone
// this is a plain jump. Beyond it, play starts at the zone's last row and fills the zone on the
// way. False also when progress stopped the run.
bool TasRunTo(uint32_t frame, TasProgress progress, void* context) {
  TasEditorState& t = tas_editor;
  if (!t.engaged || movie_session.data.records.empty() || t.saved_zone_end == 0) return false;
  frame = std::min<uint32_t>(frame, static_cast<uint32_t>(movie_session.data.records.size() - 1));
  if (frame < t.saved_zone_end) return TasJump(frame);
  // Only at the zone's last frame is the machine known to match the input.
  if (movie_frame_counter != t.saved_zone_end - 1) {
    if (!TasJump(t.saved_zone_end - 1)) return false;
  }
  EmulateTo(frame, progress, context);
  return movie_frame_counter == frame;
}

// ---- History -------------------------------------------------------------------

namespace {

// The movie and markers as they were when the outermost change was opened. depth counts nested
// openings, so that a compound edit becomes one history step.
struct OpenChange {
  int depth = 0;
  std::string name;
  uint32_t first = UINT32_MAX;  // the lowest frame the edit names
  std::vector<MovieRecord> records;
  std::vector<TasMarker> markers;
  uint32_t cursor = 0;
};
OpenChange change;

bool SameRecord(const MovieRecord& a, const MovieRecord& b) { return memcmp(&a, &b, sizeof a) == 0; }

bool SameMarkers(const std::vector<TasMarker>& a, const std::vector<TasMarker>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].frame != b[i].frame || a[i].note != b[i].note) return false;
  return true;
}

// The edit names the frames it changes from row on.
void Touch(uint32_t row) { change.first = std::min(change.first, row); }

}  // namespace

// A change still open when the project goes (a drag cut short) is dropped.
static void DropOpenChange() {
  // With depth 0 the matching TasEndChange returns without doing anything.
  change.depth = 0;
  change.records.clear();
  change.markers.clear();
}

// With auto-restore, an edit that cut the zone above the current frame
// emulates back to it; otherwise the machine stays where it is.
static void RestorePosition(uint32_t cursor) {
  // A cursor still inside the zone needs nothing, because the machine's state there depends on
  // records before the change. One past the end of a shortened movie has no record to go to.
  if (!tas_editor.auto_restore || tas_editor.saved_zone_end == 0) return;
  if (cursor >= tas_editor.saved_zone_end && cursor < movie_session.data.records.size()) TasSeek(cursor);
}

void TasBeginChange(const char* name) {
  // An inner call only counts; the outermost one gives the step its name, its starting copy and
  // its cursor.
  if (change.depth++ > 0) return;
  change.name = name ? name : "";
  change.first = UINT32_MAX;
  change.records = movie_session.data.records;
  change.markers = tas_editor.markers;
  change.cursor = movie_frame_counter;
}

void TasEndChange() {
  if (change.depth == 0 || --change.depth > 0) return;
  TasEditorState& t = tas_editor;
  const std::vector<MovieRecord>& before = change.records;
  const std::vector<MovieRecord>& after = movie_session.data.records;
  size_t prefix = 0;
  // The first differing record is found by comparison, so an edit that names no frame with Touch
  // is still recorded, and one that changes nothing makes no step.
  while (prefix < before.size() && prefix < after.size() && SameRecord(before[prefix], after[prefix]))
    prefix++;
  bool records_same = prefix == before.size() && prefix == after.size();
  bool markers_same = SameMarkers(change.markers, t.markers);
  if (records_same && markers_same) {
    change.records.clear();
    return;
  }
  TasHistoryStep step;
  step.name = change.name;
  // The named frame can be lower than the first difference. A blank inserted at 5 in front of
  // blanks 5 to 9 first differs at 10 or later, but the step starts at 5, where the edit was made.
  step.start = static_cast<uint32_t>(std::min<size_t>(prefix, change.first));
  // The common tail is left out, so a step holds just the middle. A B C D changed to A B X C D has
  // start 2 and suffix 2: before is empty and after is X. Both bounds stop at start, so the two
  // ends cannot overlap.
  size_t suffix = 0;
  while (suffix < before.size() - step.start && suffix < after.size() - step.start &&
         SameRecord(before[before.size() - 1 - suffix], after[after.size() - 1 - suffix]))
    suffix++;
  step.before.assign(before.begin() + step.start, before.end() - suffix);
  step.after.assign(after.begin() + step.start, after.end() - suffix);
  step.markers_before = std::move(change.markers);
  step.markers_after = t.markers;
  change.records.clear();
  // A change of markers alone leaves the input as it was, so the snapshots stay valid.
  if (!records_same) CutZone(step.start);
  Edited();
  // A new step discards those that were undone. When the limit is passed the oldest step goes, and
  // the position is set to the end again.
  t.history.resize(t.history_position);
  t.history.push_back(std::move(step));
  if (t.history.size() > t.history_limit) t.history.erase(t.history.begin());
  t.history_position = t.history.size();
  t.history_serial++;
  // This comes last: it may emulate many frames, and the history and the cut zone have to be
  // settled before TasSavedZoneStep runs for them.
  if (!records_same) RestorePosition(change.cursor);
}

// Puts one side of the step in place of the other at step.start. This fits only if the records are
// as the step left them, so steps have to be applied in strict order, as TasUndo and TasRedo do.
static void ApplyStep(const TasHistoryStep& step, bool undo) {
  const std::vector<MovieRecord>& out = undo ? step.after : step.before;
  const std::vector<MovieRecord>& in = undo ? step.before : step.after;
  std::vector<MovieRecord>& records = movie_session.data.records;
  size_t at = std::min<size_t>(step.start, records.size());
  size_t end = std::min(records.size(), at + out.size());
  records.erase(records.begin() + at, records.begin() + end);
  records.insert(records.begin() + at, in.begin(), in.end());
  tas_editor.markers = undo ? step.markers_before : step.markers_after;
  // Both sides are empty for a step that changed markers alone, and then the zone is kept.
  if (!out.empty() || !in.empty()) CutZone(step.start);
  Edited();
  tas_editor.history_serial++;
}

bool TasUndo() {
  TasEditorState& t = tas_editor;
  // While a change is open the records are half edited, and its end would take the undo for a part
  // of that edit.
  if (change.depth > 0 || t.history_position == 0) return false;
  uint32_t cursor = movie_frame_counter;
  ApplyStep(t.history[--t.history_position], true);
  RestorePosition(cursor);
  return true;
}

bool TasRedo() {
  TasEditorState& t = tas_editor;
  if (change.depth > 0 || t.history_position >= t.history.size()) return false;
  uint32_t cursor = movie_frame_counter;
  ApplyStep(t.history[t.history_position++], false);
  RestorePosition(cursor);
  return true;
}

// Walks one step at a time, since each step fits only the records its neighbour leaves. If one is
// refused, the position stays where the walk stopped.
bool TasHistoryGo(size_t position) {
  if (position > tas_editor.history.size()) return false;
  while (tas_editor.history_position > position)
    if (!TasUndo()) return false;
  while (tas_editor.history_position < position)
    if (!TasRedo()) return false;
  return true;
}

// One edit as one step, unless a caller already opened a bigger one.
namespace {
// Closes the change when the scope ends, so a return in the middle of an edit cannot leave it
// open.
struct Step {
  explicit Step(const char* name) { TasBeginChange(name); }
  ~Step() { TasEndChange(); }
};
}  // namespace

// ---- Button edits --------------------------------------------------------------

static uint8_t* PadByte(uint32_t row, int column) {
  if (row >= movie_session.data.records.size() || column < 0 || column >= 8 * TasPadCount()) return nullptr;
  return &movie_session.data.records[row].pads[column / 8];
}

bool TasButton(uint32_t row, int column) {
  const uint8_t* pad = PadByte(row, column);
  return pad && (*pad >> (column % 8) & 1);
}

static void SetButton(uint32_t row, int column, bool pressed) {
  uint8_t* pad = PadByte(row, column);
  if (!pad) return;
  uint8_t bit = static_cast<uint8_t>(1 << (column % 8));
  *pad = pressed ? (*pad | bit) : (*pad & ~bit);
  Touch(row);
}

void TasToggleButton(uint32_t row, int column) {
  if (!PadByte(row, column)) return;
  Step step("Toggle");
  SetButton(row, column, !TasButton(row, column));
}

// One clear button among the rows makes the whole column pressed; only when all are pressed are
// they cleared. Rows outside the movie have no say, and if none is inside no step is opened.
void TasToggleColumn(const std::vector<uint32_t>& rows, int column) {
  bool any_clear = false, any = false;
  for (uint32_t r : rows) {
    if (!PadByte(r, column)) continue;
    any = true;
    if (!TasButton(r, column)) any_clear = true;
  }
  if (!any) return;
  Step step(any_clear ? "Set column" : "Clear column");
  for (uint32_t r : rows) SetButton(r, column, any_clear);
}

// The ends may come in either order, as in a drag upwards. A range that starts past the movie does
// nothing, and one that runs over its end is cut.
void TasPaint(uint32_t from, uint32_t to, int column, bool pressed) {
  if (from > to) std::swap(from, to);
  if (!PadByte(from, column)) return;
  Step step(pressed ? "Paint" : "Erase");
  for (uint32_t r = from; r <= to && r < movie_session.data.records.size(); r++)
    SetButton(r, column, pressed);
}

// ---- Frame commands --------------------------------------------------------------

static std::vector<uint32_t> SortedRows(const std::vector<uint32_t>& rows) {
  std::vector<uint32_t> sorted;
  for (uint32_t r : rows)
    if (r < movie_session.data.records.size()) sorted.push_back(r);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted;
}

bool TasPatternFill(const std::vector<uint32_t>& rows, int column, const std::string& pattern) {
  std::vector<uint32_t> sorted = SortedRows(rows);
  if (pattern.empty() || sorted.empty() || !PadByte(sorted.front(), column)) return false;
  std::vector<bool> press;
  char letter = kTasButtonLetters[column % 8];
  // The whole pattern is read before the step opens, so one bad character leaves the movie
  // untouched.
  for (char c : pattern) {
    if (c == '1' || c == 'x' || c == 'X' || c == '*' || toupper(static_cast<unsigned char>(c)) == letter)
      press.push_back(true);
    else if (c == '0' || c == '.' || c == '-' || c == ' ') press.push_back(false);
    else return false;
  }
  Step step("Pattern");
  // The pattern follows the order in the selection, not the frame numbers: "10" on rows 4, 7 and 9
  // presses 4 and 9 and clears 7.
  for (size_t k = 0; k < sorted.size(); k++) SetButton(sorted[k], column, press[k % press.size()]);
  return true;
}

// Markers at or after frame move by delta; those landing before frame
// (their frames were deleted) go.
static void ShiftMarkers(uint32_t frame, int64_t delta) {
  std::vector<TasMarker>& m = tas_editor.markers;
  std::vector<TasMarker> kept;
  for (TasMarker& marker : m) {
    if (marker.frame < frame) {
      kept.push_back(marker);
    } else if (int64_t(marker.frame) + delta >= int64_t(frame)) {
      // After deleting frame 5, a marker on 6 moves to 5 and one on 5 would land on 4, so it is
      // removed. With an insertion delta is positive and each marker stays.
      marker.frame = static_cast<uint32_t>(int64_t(marker.frame) + delta);
      kept.push_back(marker);
    }
  }
  m = std::move(kept);
}

// first must not point into the movie's own records, since the insertion can move them; TasClone
// copies them out for that reason. Markers at or after the place move along.
static void InsertRecords(uint32_t at, const MovieRecord* first, size_t count) {
  std::vector<MovieRecord>& records = movie_session.data.records;
  at = std::min<uint32_t>(at, static_cast<uint32_t>(records.size()));
  records.insert(records.begin() + at, first, first + count);
  ShiftMarkers(at, static_cast<int64_t>(count));
  Touch(at);
}

void TasTruncate() {
  // The record under the cursor stays: at frame 20 records 0 to 20 are kept, which is 21 of them.
  size_t keep = std::min<size_t>(movie_session.data.records.size(), size_t(movie_frame_counter) + 1);
  Step step("Truncate");
  movie_session.data.records.resize(keep);
  std::vector<TasMarker>& m = tas_editor.markers;
  m.erase(std::remove_if(m.begin(), m.end(), [keep](const TasMarker& x) { return x.frame >= keep; }),
          m.end());
  Touch(movie_frame_counter);
}

void TasAppendBlank(int count) {
  if (count < 1) return;
  Step step("Append frames");
  Touch(static_cast<uint32_t>(movie_session.data.records.size()));
  movie_session.data.records.resize(movie_session.data.records.size() + count, MovieRecord{});
}

void TasInsertBefore(const std::vector<uint32_t>& rows) {
  std::vector<uint32_t> sorted = SortedRows(rows);
  if (sorted.empty()) return;
  Step step("Insert");
  MovieRecord blank{};
  // Going from the last row to the first keeps the smaller row numbers valid. Rows 2 and 5 end up
  // with blanks at 2 and 6, each just before the record that was selected.
  for (size_t i = sorted.size(); i-- > 0;) InsertRecords(sorted[i], &blank, 1);
}

void TasInsertBlank(uint32_t row, int count) {
  if (count < 1 || row > movie_session.data.records.size()) return;
  Step step("Insert blank frames");
  std::vector<MovieRecord> blank(static_cast<size_t>(count), MovieRecord{});
  InsertRecords(row, blank.data(), blank.size());
}

void TasClone(const std::vector<uint32_t>& rows) {
  std::vector<uint32_t> sorted = SortedRows(rows);
  if (sorted.empty()) return;
  std::vector<MovieRecord> copies;
  for (uint32_t r : sorted) copies.push_back(movie_session.data.records[r]);
  Step step("Clone");
  // The copies go in together after the last selected row: cloning 1 and 3 puts them at 4 and 5.
  InsertRecords(sorted.back() + 1, copies.data(), copies.size());
}

// Refuses to empty the movie and then changes nothing. Having no valid row to delete counts as
// success.
bool TasDeleteRows(const std::vector<uint32_t>& rows, std::string* error) {
  std::vector<uint32_t> sorted = SortedRows(rows);
  if (sorted.empty()) return true;
  if (sorted.size() >= movie_session.data.records.size()) {
    if (error) *error = kTasDeleteAllError;
    return false;
  }
  {
    // The inner scope closes the step before the jump below, because TasEndChange cuts the zone
    // and the jump reads its new end.
    Step step("Delete");
    for (size_t i = sorted.size(); i-- > 0;) {
      movie_session.data.records.erase(movie_session.data.records.begin() + sorted[i]);
      ShiftMarkers(sorted[i], -1);
    }
    Touch(sorted.front());
  }
  // The cursor moves to the zone's last frame; the machine goes with it so
  // that the state shown matches the frame counter.
  uint32_t target = tas_editor.saved_zone_end - 1;
  if (!TasJump(target)) movie_frame_counter = target;
  return true;
}

// ---- Clipboard ---------------------------------------------------------------------

std::string TasCopyText(const std::vector<uint32_t>& rows) {
  std::string text;
  for (uint32_t r : SortedRows(rows))
    text += MovieFormatRecordLine(movie_session.data, movie_session.data.records[r]);
  return text;
}

static bool ParseRecordLines(const std::string& text, std::vector<MovieRecord>* out) {
  std::string movie = "version 3\n";
  // Only record lines count; a header line in the pasted text is skipped.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    // Only lines that start with "|" are passed on, behind a version line that makes them a movie
    // MovieParse can read.
    if (end > pos && text[pos] == '|') movie += text.substr(pos, end - pos) + "\n";
    pos = end + 1;
  }
  MovieData parsed;
  // The pasted lines have no header to name the device on this port, so the current movie's is
  // used.
  parsed.ports[0] = movie_session.data.ports[0];
  std::string error;
  if (!MovieParse(reinterpret_cast<const uint8_t*>(movie.data()), movie.size(), &parsed, &error)) return false;
  *out = std::move(parsed.records);
  return !out->empty();
}

bool TasPaste(uint32_t row, const std::string& text, bool insert) {
  std::vector<MovieRecord> pasted;
  // A row equal to the movie's length is allowed and appends. The text is parsed before the step
  // opens, so bad text changes nothing.
  if (row > movie_session.data.records.size() || !ParseRecordLines(text, &pasted)) return false;
  Step step(insert ? "Paste insert" : "Paste");
  std::vector<MovieRecord>& records = movie_session.data.records;
  if (insert) {
    InsertRecords(row, pasted.data(), pasted.size());
  } else {
    // Overwriting may run past the end: 5 records pasted at row 8 of 10 make the movie 13 long.
    // Unlike an insertion, this leaves the markers where they are.
    if (records.size() < row + pasted.size()) records.resize(row + pasted.size(), MovieRecord{});
    std::copy(pasted.begin(), pasted.end(), records.begin() + row);
    Touch(row);
  }
  return true;
}

// ---- Markers -------------------------------------------------------------------------

void TasSetMarker(uint32_t frame, const std::string& note) {
  Step step("Marker");
  Touch(frame);
  std::vector<TasMarker>& m = tas_editor.markers;
  // The markers are kept in ascending order with one for each frame, which this search needs and
  // the insertion at it keeps.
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
    Step step("Remove marker");
    Touch(frame);
    m.erase(it);
    return true;
  }
  return false;
}

int64_t TasPreviousMarker(uint32_t frame) {
  int64_t found = -1;
  // The order is ascending, so the last match is the nearest one.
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

static bool FillBranch(TasBranch* b) {
  b->frame = movie_frame_counter;
  b->records = movie_session.data.records;
  b->markers = tas_editor.markers;
  b->picture.assign(size_t(kTasPictureWidth) * kTasPictureHeight, 0);
  // Takes every fourth pixel of every fourth row: picture x 10, y 5 is byte 20 * 256 + 40 = 5160
  // of the buffer. Without a buffer the picture stays all zero.
  if (XBuf)
    for (int y = 0; y < kTasPictureHeight; y++)
      for (int x = 0; x < kTasPictureWidth; x++)
        b->picture[y * kTasPictureWidth + x] = XBuf[(y * 4) * 256 + x * 4];
  return StateSaveToMemory(&b->state, kSnapshotLevel);
}

bool TasSaveBranch(const std::string& name) {
  if (!tas_editor.engaged) return false;
  TasBranch b;
  b.name = name;
  // The branch is built aside, so a failed state save leaves the list as it was.
  if (!FillBranch(&b)) return false;
  tas_editor.branches.push_back(std::move(b));
  // Branches are not part of the history; the serial is raised so that the autosave sees the
  // change.
  tas_editor.history_serial++;
  return true;
}

bool TasSaveBranchOver(size_t index) {
  if (!tas_editor.engaged || index >= tas_editor.branches.size()) return false;
  TasBranch b;
  b.name = tas_editor.branches[index].name;
  if (!FillBranch(&b)) return false;
  tas_editor.branches[index] = std::move(b);
  tas_editor.history_serial++;
  return true;
}

static uint32_t SamePrefix(const std::vector<MovieRecord>& a, const std::vector<MovieRecord>& b) {
  uint32_t same = 0;
  while (same < a.size() && same < b.size() && SameRecord(a[same], b[same])) same++;
  return same;
}

// Gives the first frame where the movie and the branch differ. If one is just longer, that is the
// length of the shorter one. -1 means they are equal or there is no such branch.
int64_t TasCompareBranch(size_t index) {
  if (index >= tas_editor.branches.size()) return -1;
  const std::vector<MovieRecord>& theirs = tas_editor.branches[index].records;
  uint32_t same = SamePrefix(movie_session.data.records, theirs);
  if (same == theirs.size() && same == movie_session.data.records.size()) return -1;
  return same;
}

bool TasLoadBranch(size_t index) {
  if (!tas_editor.engaged || index >= tas_editor.branches.size()) return false;
  const TasBranch& b = tas_editor.branches[index];
  // The state is loaded before the records are touched, so one that does not load leaves the
  // project as it was.
  if (!StateLoadFromMemory(b.state.data(), b.state.size(), STATE_BACKUP)) return false;
  {
    Step step("Load branch");
    // TasBeginChange has noted the old position; the end of this step should return to the
    // branch's frame instead.
    change.cursor = b.frame;
    // This compares with the current records, so it has to come before they are replaced.
    Touch(SamePrefix(movie_session.data.records, b.records));
    movie_session.data.records = b.records;
    tas_editor.markers = b.markers;
  }
  movie_frame_counter = b.frame;
  movie_session.rerecord_count++;
  return true;
}

int TasLag(uint32_t frame) {
  if (frame >= tas_editor.lag.size() || tas_editor.lag[frame] == 0) return -1;
  return tas_editor.lag[frame] == 2 ? 1 : 0;
}

void TasSetRecordMode(TasRecordMode mode, int pad) {
  tas_editor.record_mode = mode;
  tas_editor.record_pad = pad < 0 || pad > TasPadCount() ? 0 : pad;
  ApplyRecordMode();
  if (tas_editor.engaged) Edited();
}

// ---- Files ----------------------------------------------------------------------------

bool TasExport(const char* path, std::string* error) {
  // The session keeps the running count; the header takes it over just before writing.
  movie_session.data.rerecord_count = static_cast<int>(movie_session.rerecord_count);
  std::string text = MovieFormat(movie_session.data, false);
  if (EmuReplaceFileWithBytes(path, text.data(), text.size())) return true;
  if (error) *error = std::string("Could not write ") + path;
  return false;
}

// Text as a header byte string. The header form writes 1, 2 and 4 bytes as
// a decimal number, which reads back without its length: those go as hex.
static std::string Bytes(const std::string& s) {
  if (s.size() != 1 && s.size() != 2 && s.size() != 4)
    return MovieEncodeBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  static const char kHex[] = "0123456789abcdef";
  std::string out = "0x";
  // Two digits for each byte keep the length: "Hi" becomes 0x4869.
  for (unsigned char c : s) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

static std::string RecordsText(const std::vector<MovieRecord>& records) {
  std::string text;
  for (const MovieRecord& r : records) text += MovieFormatRecordLine(movie_session.data, r);
  return text;
}

// A branch's markers: "<frame> <note as bytes>" lines.
static std::string MarkersText(const std::vector<TasMarker>& markers) {
  std::string text;
  for (const TasMarker& m : markers) text += std::to_string(m.frame) + " " + Bytes(m.note) + "\n";
  return text;
}

// "-" for no picture, else its bytes.
static std::string PictureText(const std::vector<uint8_t>& picture) {
  return picture.empty() ? "-" : MovieEncodeBytes(picture.data(), picture.size());
}

// The header keys the project adds, written before the first record line:
// "tasMarker <frame> <note as bytes>" and
// "tasBranch <frame> <name> <record lines> <state>" (each as bytes).
std::string TasProjectText() {
  movie_session.data.rerecord_count = static_cast<int>(movie_session.rerecord_count);
  std::string movie = MovieFormat(movie_session.data, false);
  std::string keys = "tasVersion " + std::to_string(kTasProjectVersion) + "\n";
  for (const TasMarker& m : tas_editor.markers)
    keys += "tasMarker " + std::to_string(m.frame) + " " + Bytes(m.note) + "\n";
  // Six words follow the key: frame, name, records, state, markers and picture. ParseProjectLine
  // checks that number, so another word here needs a new project version there.
  for (const TasBranch& b : tas_editor.branches)
    keys += "tasBranch " + std::to_string(b.frame) + " " + Bytes(b.name) + " " +
            Bytes(RecordsText(b.records)) + " " + MovieEncodeBytes(b.state.data(), b.state.size()) + " " +
            Bytes(MarkersText(b.markers)) + " " + PictureText(b.picture) + "\n";
  // The keys go after the line break before the first record line, or at the end when there are no
  // records.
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
    // Several spaces in a row count as one, so no word is empty.
    if (end > pos) words->push_back(value.substr(pos, end - pos));
    pos = end + 1;
  }
  return true;
}

static bool ParseFrame(const std::string& word, uint32_t* frame) {
  // Ten digits are enough for the largest frame number, 4294967295. strtoul would accept a minus
  // sign and wrap the value, so that is refused by its first character.
  if (word.empty() || word.size() > 10) return false;
  char* end = nullptr;
  unsigned long v = strtoul(word.c_str(), &end, 10);
  if (*end || word[0] == '-' || v > UINT32_MAX) return false;
  *frame = static_cast<uint32_t>(v);
  return true;
}

// Projects written before short texts went as hex hold texts of 1, 2 or 4
// bytes as a bare decimal number. Text has no zero bytes, so the number's
// size gives the length back.
static size_t OldShortTextSize(const std::string& word) {
  if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos) return 0;
  // At most ten digits get here, so stoull cannot go out of range. 65 is one byte, and 16961,
  // which is 0x4241, is two.
  uint64_t v = std::stoull(word);
  return v < 0x100 ? 1 : v < 0x10000 ? 2 : v <= 0xFFFFFFFFull ? 4 : 0;
}

static bool DecodeText(const std::string& word, std::string* out) {
  std::vector<uint8_t> bytes;
  if (!MovieDecodeBytes(word, &bytes, OldShortTextSize(word))) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

static bool ParseMarker(const std::string& frame, const std::string& note, std::vector<TasMarker>* markers) {
  TasMarker m;
  if (!ParseFrame(frame, &m.frame) || !DecodeText(note, &m.note)) return false;
  // Strictly ascending frames are demanded because the marker functions rely on the order; a
  // duplicate is refused as well.
  if (!markers->empty() && markers->back().frame >= m.frame) return false;
  markers->push_back(m);
  return true;
}

static bool ParseBranchMarkers(const std::string& text, std::vector<TasMarker>* markers) {
  size_t pos = 0;
  std::vector<std::string> w;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    SplitWords(text.substr(pos, end - pos), &w);
    if (w.size() != 2 || !ParseMarker(w[0], w[1], markers)) return false;
    pos = end + 1;
  }
  return true;
}

static bool ParseProjectLine(const std::string& key, const std::string& value, int version,
                             std::vector<TasMarker>* markers, std::vector<TasBranch>* branches) {
  std::vector<std::string> w;
  SplitWords(value, &w);
  if (key == "tasMarker") return w.size() == 2 && ParseMarker(w[0], w[1], markers);
  TasBranch b;
  std::string records, branch_markers;
  std::vector<uint8_t> state;
  // Version 1 branches end after the state; from version 2 on the markers and the picture follow.
  size_t words = version >= 2 ? 6 : 4;
  if (w.size() != words || !ParseFrame(w[0], &b.frame) || !DecodeText(w[1], &b.name) ||
      !DecodeText(w[2], &records) || !MovieDecodeBytes(w[3], &b.state, 0) || b.state.empty())
    return false;
  if (words == 6) {
    if (!DecodeText(w[4], &branch_markers) || !ParseBranchMarkers(branch_markers, &b.markers)) return false;
    if (w[5] != "-" && !MovieDecodeBytes(w[5], &b.picture, size_t(kTasPictureWidth) * kTasPictureHeight))
      return false;
  }
  // The branch's record lines are read as a small movie of their own. The branch joins the list
  // after all its parts have been read.
  std::string text = "version 3\n" + records;
  MovieData parsed;
  std::string error;
  if (!MovieParse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &parsed, &error)) return false;
  b.records = std::move(parsed.records);
  branches->push_back(std::move(b));
  return true;
}

static bool SeenEntry(const std::vector<TasMarker>* markers, const std::vector<TasBranch>* branches) {
  return !markers->empty() || !branches->empty();
}

bool TasParseProject(const uint8_t* data, size_t size, MovieData* movie,
                     std::vector<TasMarker>* markers, std::vector<TasBranch>* branches,
                     std::string* error) {
  std::string reason;
  // The file is read twice: MovieParse takes the movie itself, and the loop below picks out the
  // project's keys. On false the lists may be partly filled, so they are of use only after true.
  if (!MovieParse(data, size, movie, &reason)) {
    if (error) *error = reason.empty() ? "not a movie file" : reason;
    return false;
  }
  markers->clear();
  branches->clear();
  size_t pos = 0;
  int line = 0;
  int version = 1;  // projects from before the version key
  // pos stands at the start of a line on each pass, so "|" there is the first record and ends the
  // header. Keys other than the project's are passed over.
  while (pos < size && data[pos] != '|') {
    size_t end = pos;
    while (end < size && data[end] != '\n' && data[end] != '\r') end++;
    line++;
    std::string text(reinterpret_cast<const char*>(data + pos), end - pos);
    size_t space = text.find(' ');
    std::string key = text.substr(0, space);
    std::string value = space == std::string::npos ? "" : text.substr(space + 1);
    if (key == "tasVersion") {
      uint32_t v = 0;
      // The version decides how branch lines are read, so it has to come before any marker or
      // branch.
      if (!ParseFrame(value, &v) || v < 1 || SeenEntry(markers, branches)) {
        if (error) *error = "damaged tasVersion entry on line " + std::to_string(line);
        return false;
      }
      if (v > kTasProjectVersion) {
        if (error)
          *error = "the project is of version " + std::to_string(v) + ", newer than this editor reads (" +
                   std::to_string(int(kTasProjectVersion)) + ")";
        return false;
      }
      version = static_cast<int>(v);
    } else if (key == "tasMarker" || key == "tasBranch") {
      if (!ParseProjectLine(key, value, version, markers, branches)) {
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
  // The side file of the unsaved project, or of this one, has served.
  TasDropAutosave();
  // TasAutosavePath depends on project_path. The call before this line removes the side file of
  // the old path, the one after it that of the new path.
  tas_editor.project_path = path;
  TasDropAutosave();
  return true;
}

// ---- Autosave ---------------------------------------------------------------------

std::string TasAutosavePath() {
  if (!tas_editor.project_path.empty()) return tas_editor.project_path + ".autosave";
  std::string name = movie_session.data.rom_filename.empty() ? "project" : movie_session.data.rom_filename;
  size_t dot = name.rfind('.');
  // "Game.nes" gives "Game"; a name whose only dot comes first is kept whole, since cutting there
  // would leave nothing.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return EmuGetDirectory(DirKind::Movies) + "/" + name + ".tasproject.autosave";
}

bool TasAutosaveTick(double now_seconds, std::string* error) {
  TasEditorState& t = tas_editor;
  if (!t.engaged || t.autosave_minutes <= 0) return false;
  // The first call starts the clock, so nothing is written before one full interval has passed.
  if (t.last_autosave == 0) t.last_autosave = now_seconds;
  if (now_seconds - t.last_autosave < t.autosave_minutes * 60.0) return false;
  // The clock restarts before the outcome is known, so an unchanged project or a failed write
  // waits a full interval for the next try.
  t.last_autosave = now_seconds;
  // The serial covers edits, recorded input and branches; the record count adds the growth of the
  // movie during play, which does not raise the serial.
  uint64_t version = t.history_serial * 1000003u + movie_session.data.records.size();
  if (version == t.autosaved_version) return false;
  std::string path = TasAutosavePath();
  std::string text = TasProjectText();
  if (!EmuReplaceFileWithBytes(path.c_str(), text.data(), text.size())) {
    if (error) *error = "Could not write the autosave " + path;
    return false;
  }
  t.autosaved_version = version;
  return true;
}

void TasDropAutosave() {
  std::string path = TasAutosavePath();
  struct stat st;
  if (stat(path.c_str(), &st) == 0) remove(path.c_str());
  tas_editor.autosaved_version = 0;
}

bool TasRecover(const char* project_path, std::string* error) {
  std::string keep = project_path ? project_path : "";
  std::string saved = tas_editor.project_path;
  // The path is set for a moment so that TasAutosavePath names the side file of that project, then
  // put back, so that a failed opening leaves the current project's path alone.
  tas_editor.project_path = keep;
  std::string side = TasAutosavePath();
  tas_editor.project_path = saved;
  if (!TasOpenProject(side.c_str(), error)) return false;
  // TasOpenProject has set the path to the side file; the next save must go to the project itself,
  // or ask for a path when keep is empty.
  tas_editor.project_path = keep;
  // The recovered work is not in the project file yet: the side file stays
  // until the project is saved.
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
    // Reading stops soon after the limit is passed, so a huge file is not taken into memory whole.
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
  // The file is read and parsed into locals first, so a damaged one leaves the project and the
  // machine untouched. TasParseProject fills in reason when it fails.
  if (!ReadWhole(path, &data)) {
    reason = "cannot be read";
  } else if (!TasParseProject(data.data(), data.size(), &movie, &markers, &branches, &reason)) {
  } else {
    // What is there now, in case the movie's start state does not load.
    std::vector<uint8_t> before;
    MovieData old_movie = movie_session.data;
    uint32_t old_frame = movie_frame_counter;
    bool have_before = StateSaveToMemory(&before, kSnapshotLevel);
    if (MovieLoad(path, true, true, 0)) {
      // This empties the markers, branches and history, so the parsed ones are moved in after it.
      ResetProject();
      movie_session.data = std::move(movie);
      tas_editor.markers = std::move(markers);
      tas_editor.branches = std::move(branches);
      tas_editor.project_path = path;
      tas_editor.engaged = true;
      movie_session.rerecord_count = static_cast<uint32_t>(std::max(0, movie_session.data.rerecord_count));
      movie_session.tas_live_from = static_cast<uint32_t>(movie_session.data.records.size());
      emu_plugins.tas_snapshot = TasSavedZoneStep;
      TasInstallLua(true);
      ApplyRecordMode();
      Edited();
      EmuSetPauseState(PauseStatePaused);
      // engaged is already set and the zone is empty, so this stores the first snapshot if the
      // counter is at frame 0.
      TasSavedZoneStep();
      return true;
    }
    movie_session.data = std::move(old_movie);
    if (have_before) StateLoadFromMemory(before.data(), before.size(), STATE_BACKUP);
    movie_frame_counter = old_frame;
    movie_mode = MovieMode::TasEditor;
    reason = "its start state could not be loaded";
  }
  if (error) *error = std::string(path) + ": " + reason;
  return false;
}

// ---- Scripts ------------------------------------------------------------------------

namespace {

int LuaLag(uint32_t frame) { return TasLag(frame); }
uint32_t LuaZoneEnd() { return tas_editor.saved_zone_end; }
// The pointer belongs to the marker's own string and is good only until the markers change.
const char* LuaNote(uint32_t frame) {
  for (const TasMarker& m : tas_editor.markers)
    if (m.frame == frame) return m.note.c_str();
  return nullptr;
}
int64_t LuaMarkerBefore(uint32_t frame) {
  const char* here = LuaNote(frame);
  return here ? int64_t(frame) : TasPreviousMarker(frame);
}
void LuaSetMarker(uint32_t frame, const char* note) { TasSetMarker(frame, note ? note : ""); }
bool LuaRemoveMarker(uint32_t frame) { return TasRemoveMarker(frame); }
bool LuaApply(const LuaTasInput* inputs, size_t count, const char* name) {
  // All inputs become one step, named "Script" when the script gives no name. A seek back, if one
  // is due, then happens once at the end.
  TasBeginChange(name && *name ? name : "Script");
  for (size_t i = 0; i < count; i++) {
    const LuaTasInput& in = inputs[i];
    if (in.pad < 0 || in.pad >= TasPadCount()) continue;
    if (movie_session.data.records.size() <= in.frame) {
      // The old length is named before the movie grows, because the blank records added start
      // there, possibly well before in.frame.
      Touch(static_cast<uint32_t>(movie_session.data.records.size()));
      movie_session.data.records.resize(size_t(in.frame) + 1, MovieRecord{});
    }
    movie_session.data.records[in.frame].pads[in.pad] = in.value;
    Touch(in.frame);
  }
  TasEndChange();
  return true;
}
bool LuaSeek(uint32_t frame) { return TasSeek(frame); }

}  // namespace

static void TasInstallLua(bool engaged) {
  if (!engaged) {
    // A fresh object clears every hook at once, so scripts no longer reach the editor after it is
    // left.
    lua_taseditor = LuaTasEditor{};
    return;
  }
  lua_taseditor.lag = LuaLag;
  lua_taseditor.saved_zone_end = LuaZoneEnd;
  lua_taseditor.marker_note = LuaNote;
  lua_taseditor.marker_at_or_before = LuaMarkerBefore;
  lua_taseditor.set_marker = LuaSetMarker;
  lua_taseditor.remove_marker = LuaRemoveMarker;
  lua_taseditor.apply_inputs = LuaApply;
  lua_taseditor.seek = LuaSeek;
}
