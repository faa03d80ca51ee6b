#pragma once
// Movies: the record of every frame's input, its text file format, the
// modes, rerecord counting and the hand-over with save states.
#include <cstdint>
#include <string>
#include <vector>
#include "core/state/movie_mode.h"

enum : uint8_t { MovieCmdReset = 1, MovieCmdPower = 2 };

void MovieAddCommand(uint8_t command);   // into the current frame's command bits
// Stops a recording or playback. False when a recording could not be saved
// (the user has been told why and where its frames are).
bool MovieStop();

// ---- Movie data ----------------------------------------------------------

struct MovieZapper {
  uint8_t x, y, buttons, trigger_hold;
  uint64_t hit_time;
};

struct MovieRecord {
  uint8_t pads[4];          // pad bytes 1-4 (bit 0 A ... bit 7 Right)
  MovieZapper zapper[2];
  uint8_t commands;         // bit 0 soft reset, bit 1 power
};

struct MovieData {
  int version = 3;
  int emu_version = 20003;
  int rerecord_count = 1;
  bool pal = false;    // 50 Hz timing (PAL, or the Dendy with dendy set)
  bool dendy = false;  // "dendyFlag 1": recorded on the Dendy's timing
  int accuracy = 0;    // 1: made on the cycle-exact console ("accuracy" key)
  std::string rom_filename;
  uint8_t rom_checksum[16] = {};
  uint8_t guid[16] = {};
  bool four_score = false;
  int ports[3] = {-1, -1, -1};        // -1: not given
  bool binary = false;
  std::vector<std::u32string> comments;
  std::vector<uint8_t> savestate;      // empty: starts from power-on
  std::vector<MovieRecord> records;
};

enum : int { MovieKeyVersion = 3, MovieEmuVersion = 20003 };
// Movie files (and legacy movies) larger than this are not read: a long
// four-player movie with an embedded start state stays far below it.
enum : size_t { MovieMaxFileSize = 256u << 20 };

// Parses a movie (text or binary records). Returns false, with a reason in
// *error when given, when the data is not a movie of this format or its
// header holds values out of range.
bool MovieParse(const uint8_t* data, size_t size, MovieData* out, std::string* error);
// The device of a port as the input layer takes it (a gamepad for ports the
// movie leaves unset).
int MoviePortKind(const MovieData& m, int port);
// The file form: header and text records (binary=true: "binary 1" records).
std::string MovieFormat(const MovieData& movie, bool binary);
std::string MovieFormatRecordLine(const MovieData& movie, const MovieRecord& record);
std::string MovieGuidText(const uint8_t guid[16]);
// Byte strings in headers: decimal (1, 2, 4 bytes), "base64:..." or "0x...".
std::string MovieEncodeBytes(const uint8_t* data, size_t size);
bool MovieDecodeBytes(const std::string& text, std::vector<uint8_t>* out, size_t fixed_size);
std::string MovieUtf8(const std::u32string& text);
std::u32string MovieFromUtf8(const std::string& text);

// ---- State ---------------------------------------------------------------

// The movie being recorded or played and the host's movie options.
struct MovieSession {
  MovieData data;
  bool read_only;
  // The TAS editor's input step (mode TasEditor): frames from live_from on
  // record the live input; earlier frames play their records, except the pads
  // whose bit (1 pad 1, 2 pad 2, 4 pad 3, 8 pad 4) is in record_pads, which
  // take the live input and raise input_changed when that differs from the
  // record.
  uint32_t tas_live_from = UINT32_MAX;
  // With insert set, each played frame gets a new record before it instead
  // (the recorded pads live, the rest copied) and inserted is raised too.
  uint8_t tas_record_pads;
  bool tas_insert;
  bool tas_input_changed;
  bool tas_inserted;
  uint32_t rerecord_count;
  uint32_t pause_frame;
  bool load_successful;
  bool rerecord_counting_suspended;  // a script suspended counting
  bool pause_after_playback;         // host option "pauseAfterPlayback"
  bool four_score_option;            // host four-score option
};
extern MovieSession movie_session;
// The frame counter is movie_frame_counter (core/state/movie_mode.h).
extern const struct StateField movie_state_fields[];  // section 6: "FCNT"

// Program hooks of the movies.
struct MovieHooks {
  // Asked when a state's movie belongs to another movie; null: refused.
  bool (*confirm)(const char* title, const char* text);
  // Builds the ports a movie being loaded asks for (device codes of its
  // "port0".."port2", with or without the four-score adapter) and hands each
  // device the host's data, so that the devices stay live once playback ends
  // or turns into recording. Null: the core builds them, and devices other
  // than the gamepads then read only what the movie gives them.
  void (*ports_changed)(int port0, int port1, int expansion, bool four_score);
};
extern MovieHooks movie_hooks;

// ---- Entry points --------------------------------------------------------

bool MovieRecordStart(const char* file_name, bool from_power_on, const char* author);
bool MovieLoad(const char* file_name, bool read_only, bool tas_editor, uint32_t stop_frame);
// The active movie, else the last one played or recorded since the game
// was opened, read-only from its start; "No movie to play." when there is none.
void MoviePlayFromBeginning();
// Powers the console on as a movie starts (battery RAM not loaded).
void MoviePowerOn();
// Without an active movie it only says so.
void MovieToggleReadOnly();
const char* MovieFileName();
// The active movie's file, else the last movie played or recorded since
// the game was opened ("" when none).
const char* MovieLastFileName();
// The game closes: no last movie any more.
void MovieForgetLast();
int MovieRecordCount();
// Once per frame from the input update: record or play the frame.
void MovieInputStep();

// Section 7 of a save state.
uint32_t MovieWriteState(std::vector<uint8_t>* out);
// Checks a state's embedded movie; the changes are applied by
// MovieStateLoadFinish once the rest of the state has loaded.
bool MovieReadState(const uint8_t* data, uint32_t length, bool old_format);
void MovieStateLoadBegin();
// The machine was rewound to the state before frame: the frame counter
// follows; a recording is cut there as a read+write state load cuts it.
void MovieRewound(uint32_t frame);
bool MovieStateLoadFinish();

struct MovieInfo {
  int version, emu_version;
  uint32_t record_count, rerecord_count;
  bool pal, power_on;
  std::string rom_filename;
  uint8_t rom_checksum[16], guid[16];
  std::vector<std::u32string> comments;
};
bool MovieGetInfo(const char* file_name, MovieInfo* info);
std::string MovieLengthText(uint32_t frames, bool pal);   // "%02d:%02d:%02d.%02d"

// ---- Legacy movies -------------------------------------------------------

// 0 success, 1 cannot open / wrong magic, 2 version 1, 3 other versions,
// 4 starts from a save state (5: the output file cannot be written).
int MovieConvertLegacy(const char* path, std::string* out_path);
int MovieConvertLegacyData(const uint8_t* data, size_t size, MovieData* out);
const char* MovieConvertResultText(int result);
// The menu command: converts each file, shows every failure and the summary.
void MovieConvertLegacyFiles(const std::vector<std::string>& paths);

// Installs the frame counter's video source; EmuInitialize calls it.
void MovieInstallHooks();
