// Movies: recording and playback through the input ports, the recording
// file, rerecord counting and the rules for loading a save state while a
// movie runs. The file format is in movie_format.cpp.
#include "core/state/movie.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include "core/console.h"
#include "core/exact/exact.h"
#include "core/files/file.h"
#include "core/files/names.h"
#include "core/files/replace.h"
#include "core/hooks.h"
#include "core/input/input.h"
#include "core/log.h"
#include "core/ppu/video.h"
#include "core/state/state.h"

MovieSession movie_session;
MovieHooks movie_hooks;

// The counter travels with the save state, so MovieStateLoadFinish compares the frame of the
// loaded state with the movie's length. The null entry ends the table.
const StateField movie_state_fields[] = {
    {&movie_frame_counter, 4 | STATE_LE, "FCNT"},
    {nullptr, 0, nullptr},
};

// A recording is written into the temporary file beside the movie (the
// file-replacing routine's), a whole line per frame, flushed at once, and
// replaces the movie file when it stops. `bytes_on_disk` is the length of
// the whole lines in it and `records_on_disk` how many records they hold;
// after a failed write the file is cut back to whole lines, the rest stays
// in memory and is written again at the end.
struct RecordingFile {
  FILE* fp;
  std::string target;
  long bytes_on_disk;
  size_t records_on_disk;
  // With fp null, no file could be opened and the whole movie must be saved from memory at the
  // stop. With fp set, a write failed and StepRecord stops trying, while FinishRecording tries
  // once more.
  bool failed;
  // The errno of the failure, kept here because later library calls may change errno before the
  // message is built.
  int error;
};

// What the movies keep for themselves.
struct MovieWork {
  uint8_t pending_commands;
  std::string file_name;
  // The last movie that played or recorded while this game is open.
  std::string last_name;
  bool from_archive;
  RecordingFile recording;
  // A state's movie, read before the state is known to load.
  MovieData pending;
  bool pending_valid;
};
static MovieWork movie_work;

const char* MovieFileName() { return movie_work.file_name.c_str(); }

const char* MovieLastFileName() {
  if (movie_mode != MovieMode::Inactive && !movie_work.file_name.empty()) return movie_work.file_name.c_str();
  return movie_work.last_name.c_str();
}

void MovieForgetLast() { movie_work.last_name.clear(); }
int MovieRecordCount() { return static_cast<int>(movie_session.data.records.size()); }

// The editor's mode is left out on purpose of the save-state functions that test this: they
// neither embed nor replace its movie.
static bool Active() { return movie_mode == MovieMode::Recording || movie_mode == MovieMode::Playing; }

// ---- Files ----------------------------------------------------------------

// Reads a movie whole; a file above MovieMaxFileSize is refused (with a
// message when `report`) before more than the limit is read.
static bool ReadMovieFile(const char* path, std::vector<uint8_t>* data, int* archive_count, bool report) {
  GameFile* f = GameFileOpen(path, "rb", nullptr, -1);
  if (!f) return false;
  *archive_count = f->archive_count;
  data->clear();
  uint8_t chunk[65536];
  size_t n;
  struct stat st;
  // Both known lengths are tested before reading. The loop below tests again as it goes, for a
  // stream that delivers more than they said.
  bool ok = f->size <= MovieMaxFileSize &&
            !(f->stream.fp && fstat(fileno(f->stream.fp), &st) == 0 &&
              static_cast<uint64_t>(st.st_size) > MovieMaxFileSize);
  while (ok && (n = GameFileRead(f, chunk, sizeof chunk)) > 0) {
    if (data->size() + n > MovieMaxFileSize) ok = false;
    else data->insert(data->end(), chunk, chunk + n);
  }
  GameFileClose(f);
  if (!ok) {
    data->clear();
    if (report)
      EmuPrintError("The movie file \"%s\" is larger than %u MiB and cannot be read.", path,
                    static_cast<unsigned>(MovieMaxFileSize >> 20));
  }
  return ok;
}

static std::string RecordingTempName(const std::string& target) {
  char name[4096];
  EmuReplaceTempName(target.c_str(), name, sizeof name);
  return name;
}

// Appends text to the recording file; on a failed write the file is cut
// back to the whole lines written before.
static bool AppendRecording(const std::string& text) {
  if (!movie_work.recording.fp) return false;
  errno = 0;
  if (fwrite(text.data(), 1, text.size(), movie_work.recording.fp) == text.size() &&
      fflush(movie_work.recording.fp) == 0) {
    movie_work.recording.bytes_on_disk += static_cast<long>(text.size());
    return true;
  }
  movie_work.recording.error = errno ? errno : EIO;
  clearerr(movie_work.recording.fp);
  if (ftruncate(fileno(movie_work.recording.fp), movie_work.recording.bytes_on_disk) != 0 ||
      fseek(movie_work.recording.fp, movie_work.recording.bytes_on_disk, SEEK_SET) != 0) {
    // The file keeps what it could not give back; its last line may be cut.
  }
  return false;
}

// Writes the records that are only in memory so far.
static bool WritePendingRecords() {
  while (movie_work.recording.records_on_disk < movie_session.data.records.size()) {
    std::string line = MovieFormatRecordLine(
        movie_session.data, movie_session.data.records[movie_work.recording.records_on_disk]);
    if (!AppendRecording(line)) return false;
    movie_work.recording.records_on_disk++;
  }
  return true;
}

static void ReportRecordingError(const char* what) {
  EmuPrintError("Error writing movie file \"%s\": %s.\n%s", movie_work.recording.target.c_str(),
                strerror(movie_work.recording.error), what);
}

// Starts the recording file fp (just opened by EmuReplaceBegin) with the
// whole movie in text form.
static bool StartRecording(FILE* fp, const std::string& target) {
  movie_work.recording.fp = fp;
  movie_work.recording.target = target;
  movie_work.recording.bytes_on_disk = 0;
  movie_work.recording.records_on_disk = 0;
  movie_work.recording.failed = false;
  movie_work.recording.error = 0;
  if (!movie_work.recording.fp) {
    movie_work.recording.failed = true;  // the movie is saved from memory at the end
    movie_work.recording.error = errno ? errno : EIO;
    return false;
  }
  movie_session.data.rerecord_count = static_cast<int>(movie_session.rerecord_count);
  MovieData header_only = movie_session.data;
  header_only.records.clear();
  if (AppendRecording(MovieFormat(header_only, false)) && WritePendingRecords()) return true;
  movie_work.recording.failed = true;
  ReportRecordingError("Recording goes on in memory; the movie file is written when recording stops.");
  return true;
}

static bool OpenRecording(const std::string& target) {
  return StartRecording(EmuReplaceBegin(target.c_str()), target);
}

// Ends the recording file: what is still in memory is written, and the
// movie file is replaced. On failure the movie file stays as it was, the
// temporary file keeps the frames that reached it, and the user is told.
static bool FinishRecording() {
  if (!movie_work.recording.fp) {
    // No recording file could be opened: the movie is in memory only.
    if (!movie_work.recording.failed) return true;
    movie_work.recording.failed = false;
    std::string text = MovieFormat(movie_session.data, false);
    if (EmuReplaceFileWithBytes(movie_work.recording.target.c_str(), text.data(), text.size())) return true;
    movie_work.recording.error = errno ? errno : EIO;
    ReportRecordingError("The movie file was not changed; the recorded frames could not be saved.");
    return false;
  }
  // When not even the header reached the file (it is empty), the whole
  // movie is written now: records alone would make a file without a header.
  bool ok;
  if (movie_work.recording.bytes_on_disk == 0) {
    ok = AppendRecording(MovieFormat(movie_session.data, false));
    if (ok) movie_work.recording.records_on_disk = movie_session.data.records.size();
  } else {
    ok = WritePendingRecords();
  }
  std::string temp = RecordingTempName(movie_work.recording.target);
  FILE* fp = movie_work.recording.fp;
  movie_work.recording.fp = nullptr;
  // An empty temporary file holds nothing of the user's: it is not kept.
  bool empty = movie_work.recording.bytes_on_disk == 0;
  if (ok) {
    errno = 0;
    ok = EmuReplaceCommit(movie_work.recording.target.c_str(), fp);
    if (!ok) {
      movie_work.recording.error = errno ? errno : EIO;
      if (empty) remove(temp.c_str());
    }
  } else {
    EmuReplaceAbandon(movie_work.recording.target.c_str(), fp, empty);
  }
  movie_work.recording.failed = false;
  if (ok) return true;
  if (empty) {
    ReportRecordingError("The movie file was not changed; the recorded frames could not be saved.");
    return false;
  }
  char text[4200];
  snprintf(text, sizeof text, "The movie file was not changed; %zu of the %zu recorded frames are in \"%s\".",
           movie_work.recording.records_on_disk, movie_session.data.records.size(), temp.c_str());
  ReportRecordingError(text);
  return false;
}

// Drops the recording file without touching the movie file (its content
// is about to be written again from memory).
static void DropRecording() {
  if (movie_work.recording.fp)
    EmuReplaceAbandon(movie_work.recording.target.c_str(), movie_work.recording.fp, true);
  movie_work.recording.fp = nullptr;
  movie_work.recording.failed = false;
}

// Replaces path with text through a temporary file.
static bool WriteTextAtomically(const std::string& path, const std::string& text) {
  return EmuReplaceFileWithBytes(path.c_str(), text.data(), text.size());
}

static std::string BaseName(const char* path) {
  std::string s = path ? path : "";
  size_t slash = s.find_last_of('/');
  if (slash != std::string::npos) s = s.substr(slash + 1);
  size_t dot = s.find_last_of('.');
  // A dot at the very start is part of the name: "roms/game.nes" gives "game", but ".nes" stays
  // whole.
  if (dot != std::string::npos && dot > 0) s = s.substr(0, dot);
  return s;
}

// Powers the console with a zeroed save RAM, as movies start.
static void PowerWithoutBattery() {
  bool was = battery_loading_disabled;
  battery_loading_disabled = true;
  if (lifecycle_hooks.power) lifecycle_hooks.power();
  battery_loading_disabled = was;
}

void MoviePowerOn() { PowerWithoutBattery(); }

bool MovieStop() {
  bool saved = true;
  if ((movie_mode == MovieMode::Playing || movie_mode == MovieMode::Recording) &&
      !movie_work.file_name.empty())
    movie_work.last_name = movie_work.file_name;
  if (movie_mode == MovieMode::Playing) {
    VideoShowMessage("Movie playback stopped.");
    movie_mode = MovieMode::Inactive;
  } else if (movie_mode == MovieMode::Recording) {
    VideoShowMessage("Movie recording stopped.");
    saved = FinishRecording();
    movie_mode = MovieMode::Inactive;
  } else if (movie_mode == MovieMode::TasEditor) {
    movie_mode = MovieMode::Inactive;
  }
  movie_work.file_name.clear();
  movie_work.from_archive = false;
  movie_work.pending_commands = 0;
  EmuSetMovieFileName("");
  return saved;
}

bool MovieRecordStart(const char* file_name, bool from_power_on, const char* author) {
  if (!game_info || movie_mode == MovieMode::TasEditor || !file_name || !*file_name) return false;
  MovieStop();
  // The movie file itself is left alone until the recording stops; a name
  // that cannot be a file (a folder) is refused at once.
  struct stat st;
  FILE* fp = nullptr;
  if (stat(file_name, &st) != 0 || S_ISREG(st.st_mode)) fp = EmuReplaceBegin(file_name);
  if (!fp) {
    VideoShowMessage("Error opening movie output file: %s", file_name);
    return false;
  }
  movie_frame_counter = 0;
  emu_lag.counter = 0;
  movie_session.data = MovieData();
  for (uint8_t& b : movie_session.data.guid) b = static_cast<uint8_t>(rand());
  if (author && *author)
    movie_session.data.comments.push_back(MovieFromUtf8(std::string("author ") + author));
  movie_session.data.pal = pal_active != 0 || dendy_active != 0;
  movie_session.data.dendy = dendy_active != 0;
  movie_session.data.accuracy = exact_mode;
  memcpy(movie_session.data.rom_checksum, game_info->md5, 16);
  movie_session.data.rom_filename = BaseName(game_info->filename);
  movie_session.data.four_score = input_state.pads.four_score;
  movie_session.data.ports[0] = input_state.ports[0].type;
  movie_session.data.ports[1] = input_state.ports[1].type;
  movie_session.data.ports[2] = input_state.expansion.type;
  movie_session.data.rerecord_count = 0;
  if (from_power_on) {
    PowerWithoutBattery();
  } else if (!StateSaveToMemory(&movie_session.data.savestate, 9)) {
    EmuReplaceAbandon(file_name, fp, true);
    return false;
  }
  movie_session.rerecord_count = 0;
  StartRecording(fp, file_name);
  movie_work.file_name = file_name;
  EmuSetMovieFileName(file_name);
  movie_mode = MovieMode::Recording;
  movie_session.read_only = false;
  movie_work.pending_commands = 0;
  VideoShowMessage("Movie recording started.");
  return true;
}

static void ApplyMoviePorts(const MovieData& m) {
  movie_session.four_score_option = m.four_score;
  input_state.pads.four_score = m.four_score;
  const int expansion = m.ports[2] < 0 ? 0 : m.ports[2];
  if (movie_hooks.ports_changed) {
    movie_hooks.ports_changed(MoviePortKind(m, 0), MoviePortKind(m, 1), expansion, m.four_score);
    return;
  }
  InputSetupPorts(MoviePortKind(m, 0), MoviePortKind(m, 1), expansion, m.four_score);
}

// What loading a movie changes before its start state is read.
struct MachineBefore {
  std::vector<uint8_t> state;
  int pal;
  bool four_score, four_score_option;
  InputPort ports[2];
  InputExpansionPort expansion;
  int accuracy_setting;
  uint8_t exact_mode;
};

static bool KeepMachine(MachineBefore* m) {
  if (!StateSaveToMemory(&m->state, 0)) return false;
  m->pal = emu_settings.pal;
  m->four_score = input_state.pads.four_score;
  m->four_score_option = movie_session.four_score_option;
  m->ports[0] = input_state.ports[0];
  m->ports[1] = input_state.ports[1];
  m->expansion = input_state.expansion;
  m->accuracy_setting = accuracy_setting;
  m->exact_mode = exact_mode;
  return true;
}

static void RestoreMachine(const MachineBefore& m) {
  // The state is of the console that ran before (a state of the other one
  // is refused), so that console comes back first.
  if (exact_mode != m.exact_mode) ExactForceMode(m.exact_mode);
  accuracy_setting = m.accuracy_setting;
  if (lifecycle_hooks.set_video_system) lifecycle_hooks.set_video_system(m.pal);
  input_state.pads.four_score = m.four_score;
  movie_session.four_score_option = m.four_score_option;
  for (int p = 0; p < 2; p++) InputSetPort(p, m.ports[p].type, m.ports[p].data, m.ports[p].attrib);
  InputSetExpansion(m.expansion.type, m.expansion.data, m.expansion.attrib);
  StateLoadFromMemory(m.state.data(), m.state.size(), 0);
}

bool MovieLoad(const char* file_name, bool read_only, bool tas_editor, uint32_t stop_frame) {
  if (!game_info || !file_name) return false;
  if (movie_mode == MovieMode::TasEditor && !tas_editor) return false;
  std::string name = file_name;   // may be our own file name, which MovieStop forgets
  MovieStop();
  std::vector<uint8_t> data;
  int archive_count = -1;
  if (!ReadMovieFile(name.c_str(), &data, &archive_count, true)) return false;
  bool from_archive = archive_count > 0;
  if (from_archive && !read_only) {
    VideoShowMessage("Cannot open a movie in read+write from an archive.");
    return false;
  }
  MovieData parsed;
  std::string error;
  if (!MovieParse(data.data(), data.size(), &parsed, &error)) {
    if (!error.empty()) EmuPrintError("%s", error.c_str());
    return false;
  }
  // A movie that starts from a state may still fail after the console was
  // powered for it: the machine, its video system and its ports are put
  // back as they were.
  MachineBefore before;
  if (!parsed.savestate.empty() && !KeepMachine(&before)) {
    EmuPrintError("The movie \"%s\" was not started: the running game could not be kept to return to.",
                  name.c_str());
    return false;
  }
  if (lifecycle_hooks.set_video_system)
    lifecycle_hooks.set_video_system(parsed.dendy ? VideoDendy : parsed.pal ? VideoPal : VideoNtsc);
  // The movie plays on the console it was made on.
  if (parsed.accuracy != accuracy_setting) {
    ExactForceMode(parsed.accuracy);
    VideoShowMessage(parsed.accuracy ? "The movie switched to the cycle-exact console."
                                     : "The movie switched to the classic console.");
  }
  ApplyMoviePorts(parsed);
  PowerWithoutBattery();
  if (!parsed.savestate.empty() &&
      !StateLoadFromMemory(parsed.savestate.data(), parsed.savestate.size(), STATE_BACKUP)) {
    RestoreMachine(before);
    state_flags.load_failed = true;
    EmuPrintError("The movie \"%s\" was not started: the save state it starts from could not be loaded.",
                  name.c_str());
    return false;
  }
  movie_session.data = std::move(parsed);
  movie_work.file_name = name;
  movie_work.from_archive = from_archive;
  EmuSetMovieFileName(name.c_str());
  movie_frame_counter = 0;
  movie_session.pause_frame = stop_frame;
  movie_work.pending_commands = 0;
  if (tas_editor) {
    movie_mode = MovieMode::TasEditor;
    return true;
  }
  movie_session.read_only = read_only;
  movie_mode = MovieMode::Playing;
  movie_session.rerecord_count = static_cast<uint32_t>(movie_session.data.rerecord_count);
  VideoShowMessage(read_only ? "Replay started Read-Only." : "Replay started Read+Write.");
  return true;
}

void MoviePlayFromBeginning() {
  if (movie_mode == MovieMode::TasEditor) return;
  std::string name = MovieLastFileName();
  if (name.empty()) {
    VideoShowMessage("No movie to play.");
    return;
  }
  if (MovieLoad(name.c_str(), true, false, 0))
    VideoShowMessage("Movie is now Read-Only. Playing from beginning.");
}

void MovieToggleReadOnly() {
  if (movie_mode == MovieMode::Inactive) {
    VideoShowMessage("No movie is playing or recording.");
    return;
  }
  VideoShowMessage(movie_session.read_only ? "Movie is now Read+Write." : "Movie is now Read-Only.");
  movie_session.read_only = !movie_session.read_only;
}

void MovieAddCommand(uint8_t command) {
  if (movie_mode == MovieMode::Recording) movie_work.pending_commands |= command;
}

// ---- Per frame ------------------------------------------------------------

static void LogPorts(MovieRecord* r) {
  *r = {};
  for (int p = 0; p < 2; p++) {
    const InputDriver* d = input_state.ports[p].driver;
    if (d && d->Log) d->Log(p, r);
  }
}

static void LoadPorts(const MovieRecord& r) {
  for (int p = 0; p < 2; p++) {
    const InputDriver* d = input_state.ports[p].driver;
    if (d && d->Load) d->Load(p, &r);
  }
}

static void StepRecord() {
  MovieRecord r;
  LogPorts(&r);
  r.commands = movie_work.pending_commands;
  movie_work.pending_commands = 0;
  movie_session.data.records.push_back(r);
  // After a failed write the frames wait in memory until the recording stops.
  if (movie_work.recording.fp && !movie_work.recording.failed && !WritePendingRecords()) {
    movie_work.recording.failed = true;
    ReportRecordingError("Recording goes on in memory; the movie file is written when recording stops.");
  }
}

static void StepPlay() {
  size_t count = movie_session.data.records.size();
  if (movie_frame_counter >= count) {
    MovieStop();
    return;
  }
  const MovieRecord r = movie_session.data.records[movie_frame_counter];
  if ((r.commands & MovieCmdPower) && lifecycle_hooks.power) lifecycle_hooks.power();
  if ((r.commands & MovieCmdReset) && lifecycle_hooks.reset) lifecycle_hooks.reset();
  LoadPorts(r);
  if (movie_frame_counter + 1 == count && movie_session.pause_after_playback) EmuTogglePause();
  // A stop frame equal to the length names the end: the last frame pauses.
  bool stop_here = movie_session.pause_frame == movie_frame_counter ||
                   (movie_session.pause_frame == count && movie_frame_counter + 1 == count);
  if (movie_session.pause_frame != 0 && stop_here) {
    movie_session.pause_frame = 0;
    if (!EmuIsPaused()) {
      EmuSetPauseState(PauseStatePaused);
      VideoShowMessage("Paused at specified movie frame");
    }
  }
}

// The editor's movie: frames before movie_session.tas_live_from play their records
// (pads chosen in movie_session.tas_record_pads take the live input instead, and a
// changed pad raises movie_session.tas_input_changed); from there on the live input
// is recorded, appending records as the emulation goes.
static void StepTasEditor() {
  if (movie_frame_counter >= movie_session.data.records.size())
    movie_session.data.records.resize(movie_frame_counter + 1);
  MovieRecord& r = movie_session.data.records[movie_frame_counter];
  if (movie_frame_counter >= movie_session.tas_live_from) {
    LogPorts(&r);
    r.commands = 0;
    return;
  }
  if (movie_session.tas_record_pads) {
    MovieRecord live;
    LogPorts(&live);
    if (movie_session.tas_insert) {
      // A new frame before this one: the recorded pads live, the others as
      // the frame it pushes down.
      MovieRecord fresh = r;
      fresh.commands = 0;
      for (int p = 0; p < 4; p++)
        if (movie_session.tas_record_pads & (1 << p)) fresh.pads[p] = live.pads[p];
      movie_session.data.records.insert(movie_session.data.records.begin() + movie_frame_counter, fresh);
      if (movie_session.tas_live_from != UINT32_MAX) movie_session.tas_live_from++;
      movie_session.tas_input_changed = true;
      movie_session.tas_inserted = true;
      LoadPorts(movie_session.data.records[movie_frame_counter]);
      return;
    }
    for (int p = 0; p < 4; p++) {
      if (!(movie_session.tas_record_pads & (1 << p)) || r.pads[p] == live.pads[p]) continue;
      r.pads[p] = live.pads[p];
      movie_session.tas_input_changed = true;
    }
  }
  if ((r.commands & MovieCmdReset) && lifecycle_hooks.reset) lifecycle_hooks.reset();
  LoadPorts(r);
}

void MovieInputStep() {
  switch (movie_mode) {
    case MovieMode::Recording: StepRecord(); break;
    case MovieMode::Playing: StepPlay(); break;
    case MovieMode::TasEditor: StepTasEditor(); break;
    case MovieMode::Inactive: break;
  }
  // Counts in every mode, Inactive included. The start and load functions set it to 0 again.
  movie_frame_counter++;
}

// ---- Save states ------------------------------------------------------------

uint32_t MovieWriteState(std::vector<uint8_t>* out) {
  if (!Active()) return 0;
  movie_session.data.rerecord_count = static_cast<int>(movie_session.rerecord_count);
  std::string text = MovieFormat(movie_session.data, true);
  out->insert(out->end(), text.begin(), text.end());
  return static_cast<uint32_t>(text.size());
}

void MovieStateLoadBegin() {
  movie_session.load_successful = false;
  movie_work.pending_valid = false;
}

bool MovieReadState(const uint8_t* data, uint32_t length, bool old_format) {
  movie_session.load_successful = false;
  movie_work.pending_valid = false;
  if (!movie_session.read_only && movie_work.from_archive && Active()) {
    VideoShowMessage("Cannot loadstate in Read+Write with movie from archive. Movie is now Read-Only.");
    movie_session.read_only = true;
  }
  if (!MovieParse(data, length, &movie_work.pending, nullptr)) {
    if (old_format && Active()) {
      MovieStop();
      EmuPrintError(
          "You have tried to use an old savestate while playing a movie. This is unsupported (since "
          "the old savestate has old-format movie data in it which can't be converted on the fly)");
    }
    return false;
  }
  movie_work.pending_valid = true;
  if (!Active()) movie_session.load_successful = true;
  return true;
}

static bool ConfirmGuid(const MovieData& embedded) {
  if (memcmp(embedded.guid, movie_session.data.guid, 16) == 0) return true;
  std::string text = "There is a mismatch between savestate's movie and current movie.\ncurrent: " +
                     MovieGuidText(movie_session.data.guid) + "\nsavestate: " + MovieGuidText(embedded.guid) +
                     "\n\nThis means that you have loaded a savestate belonging to a different movie "
                     "than the one you are playing now.\n\nContinue loading this savestate anyway?";
  if (movie_hooks.confirm) return movie_hooks.confirm("Error loading savestate", text.c_str());
  EmuPrintf("%s\n", text.c_str());
  return false;
}

static bool RefuseLateFrame(size_t record_count) {
  // Frames are numbered from 0, so the last one is the record count minus 1.
  VideoShowMessage("Savestate is from a frame (%u) after the final frame in the movie (%d). This is not permitted.",
                   movie_frame_counter, static_cast<int>(record_count) - 1);
  return false;
}

// The movie is cut at the frame counter and recording goes on from there
// (a read+write state load, a rewind); the cut counts as a rerecord.
static void CutRecording() {
  DropRecording();
  if (movie_session.data.records.size() > movie_frame_counter)
    movie_session.data.records.resize(movie_frame_counter);
  if (!movie_session.rerecord_counting_suspended) movie_session.rerecord_count++;
  movie_session.data.rerecord_count = static_cast<int>(movie_session.rerecord_count);
  // The movie file is replaced whole by the cut movie; new frames then go
  // into a fresh recording file that replaces it again when recording
  // stops. When it cannot be written the old file stays as it was and
  // recording goes on in memory.
  if (!movie_work.file_name.empty()) {
    if (!WriteTextAtomically(movie_work.file_name, MovieFormat(movie_session.data, false)))
      EmuPrintError("Error writing movie file \"%s\": the file was not changed.",
                    movie_work.file_name.c_str());
    if (!OpenRecording(movie_work.file_name))
      EmuPrintError("Error opening movie output file: %s", movie_work.file_name.c_str());
  }
  movie_mode = MovieMode::Recording;
  movie_work.pending_commands = 0;
}

void MovieRewound(uint32_t frame) {
  if (movie_mode != MovieMode::Recording && movie_mode != MovieMode::Playing) return;
  movie_frame_counter = frame;
  // Playback keeps its records and simply goes on from the earlier frame; a recording loses the
  // frames after it.
  if (movie_mode == MovieMode::Recording) CutRecording();
}

bool MovieStateLoadFinish() {
  if (!Active()) return true;
  if (!movie_work.pending_valid) return false;
  if (!ConfirmGuid(movie_work.pending)) return false;
  if (movie_session.read_only) {
    if (movie_frame_counter > movie_session.data.records.size())
      return RefuseLateFrame(movie_session.data.records.size());
    // A recording turned into playback: what was recorded is saved now.
    if (movie_mode == MovieMode::Recording) FinishRecording();
    movie_mode = MovieMode::Playing;
  } else {
    if (movie_frame_counter > movie_work.pending.records.size())
      return RefuseLateFrame(movie_work.pending.records.size());
    movie_session.data = std::move(movie_work.pending);
    CutRecording();
  }
  movie_work.pending_valid = false;
  movie_session.load_successful = true;
  return true;
}

// ---- Information for the replay dialog ------------------------------------

bool MovieGetInfo(const char* file_name, MovieInfo* info) {
  // Reads and parses the complete movie, since the record count is not in the header. Failures
  // give no message, and *info stays untouched on them.
  std::vector<uint8_t> data;
  int archive_count = -1;
  if (!file_name || !ReadMovieFile(file_name, &data, &archive_count, false)) return false;
  MovieData m;
  if (!MovieParse(data.data(), data.size(), &m, nullptr)) return false;
  info->version = m.version;
  info->emu_version = m.emu_version;
  info->record_count = static_cast<uint32_t>(m.records.size());
  info->rerecord_count = static_cast<uint32_t>(m.rerecord_count);
  info->pal = m.pal;
  // A movie without a start state begins at power-on.
  info->power_on = m.savestate.empty();
  info->rom_filename = m.rom_filename;
  memcpy(info->rom_checksum, m.rom_checksum, 16);
  memcpy(info->guid, m.guid, 16);
  info->comments = m.comments;
  return true;
}

// The last two digits are hundredths of a second: 3725 frames at 60 per second are 62 seconds and
// 5 frames, 5 * 100 / 60 = 8, which gives "00:01:02.08".
std::string MovieLengthText(uint32_t frames, bool pal) {
  uint32_t fps = pal ? 50 : 60;
  uint32_t seconds = frames / fps;
  char text[32];
  snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", seconds / 3600, (seconds / 60) % 60, seconds % 60,
           (frames % fps) * 100 / fps);
  return text;
}

static int CounterRecordCount() { return MovieRecordCount(); }

void MovieInstallHooks() { video_sources.movie_record_count = CounterRecordCount; }
