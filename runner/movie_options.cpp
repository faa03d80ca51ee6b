// Movies in the runner: --record FILE with an --input SCRIPT of per-frame
// presses, --play FILE, and --verify, which compares each played frame's
// picture and RAM with what the recording run produced (kept beside the
// movie in FILE.verify, tied to that recording by the movie's length and a
// digest of its records). The script format is described in
// docs/input-script.md.
#include "runner/movie_options.h"
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>
#include "core/emu.h"
#include "core/files/md5.h"
#include "core/input/input.h"
#include "core/netplay/net.h"
#include "core/ppu/video.h"
#include "core/state/movie.h"
#include "runner/device_options.h"
#include "runner/netplay.h"

namespace {

// Gaps between scripted frames rely on these zero defaults: a frame that no line names holds no
// buttons and no commands.
struct ScriptFrame {
  uint8_t pads[4] = {};
  uint8_t commands = 0;   // MovieCmdReset / MovieCmdPower
};

// CRC-32 sums of one emulated frame. Two frames count as equal when both sums agree, so a verify
// file needs no pictures or RAM dumps.
struct FrameCheck {
  uint32_t picture;
  uint32_t ram;
};

// What ties a verify file to its movie: the record count and the MD5 of the
// records in their text form.
struct MovieStamp {
  size_t frames = 0;
  std::string digest;   // 32 hex digits
};

// Recording and verifying both come through here, so a change to the hashing or to the text from
// MovieFormatRecordLine makes existing verify files stop matching their movies. The records go in
// back to back, with nothing added between them.
MovieStamp StampOf(const MovieData& movie) {
  Md5Context md5;
  Md5Begin(&md5);
  for (const MovieRecord& r : movie.records) {
    std::string line = MovieFormatRecordLine(movie, r);
    Md5Add(&md5, line.data(), line.size());
  }
  uint8_t digest[16];
  Md5End(&md5, digest);
  MovieStamp stamp;
  stamp.frames = movie.records.size();
  // Two hex digits and the terminator; a byte of 0x0a becomes "0a", so 16 bytes give exactly 32
  // characters, the length ReadChecks insists on.
  char hex[3];
  for (uint8_t b : digest) {
    snprintf(hex, sizeof hex, "%02x", b);
    stamp.digest += hex;
  }
  return stamp;
}

// State of one run, shared by the functions below. RunnerMovieBegin replaces it whole, so nothing
// carries over from an earlier run.
struct MovieRun {
  std::vector<ScriptFrame> script;   // index = frame number
  std::vector<DeviceWord> device_words;
  std::vector<FrameCheck> recorded;  // the recording run, frame by frame
  std::vector<FrameCheck> expected;  // read back for --verify
  MovieStamp expected_stamp;         // the movie the verify file was made for
  // Frames whose bookkeeping is finished. It lags the emulation by one until RunnerMovieEnd takes
  // in the last frame.
  int frames_done = 0;
  bool mismatch = false;
};
MovieRun run;

std::string VerifyPath(const std::string& movie) { return movie + ".verify"; }

// Sums the 256 x 240 bytes of XBackBuf and the 2048 bytes of console RAM as they stand now. The
// recording and the verifying run must both call it at the same point between frames, or equal
// runs would compare as different.
FrameCheck CheckFrame() {
  FrameCheck c;
  c.picture = static_cast<uint32_t>(crc32(0, XBackBuf, 256 * 240));
  c.ram = static_cast<uint32_t>(crc32(0, RAM, 2048));
  return c;
}

std::string Lower(std::string s) {
  // The cast to unsigned char matters: tolower is undefined for a negative char other than EOF,
  // which a non-ASCII byte in a script could give.
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Expects a word already in lower case and without its pad prefix. On false, *bit is left unset.
bool ParseButton(const std::string& word, uint8_t* bit) {
  static const struct {
    const char* name;
    uint8_t bit;
  } names[] = {{"a", PadA},     {"b", PadB},       {"select", PadSelect}, {"start", PadStart},
               {"up", PadUp},   {"down", PadDown}, {"left", PadLeft},     {"right", PadRight}};
  for (const auto& n : names) {
    if (word == n.name) {
      *bit = n.bit;
      return true;
    }
  }
  return false;
}

// "12" gives 12 to 12 and "5-9" gives 5 to 9. Refused are "-3" (negative), "5-" (no second
// number), "9-5" (backwards) and "5x" (trailing text). A number too big for long is clamped by
// strtol to its maximum, which the caller's limit then rejects.
bool ParseFrames(const std::string& word, long* first, long* last) {
  char* end = nullptr;
  *first = strtol(word.c_str(), &end, 10);
  if (end == word.c_str() || *first < 0) return false;
  if (*end == 0) {
    *last = *first;
    return true;
  }
  if (*end != '-') return false;
  const char* second = end + 1;
  *last = strtol(second, &end, 10);
  return end != second && *end == 0 && *last >= *first;
}

// Bounds the script vector, which is sized by the highest frame named: without it, one short line
// with a huge number would ask for an enormous allocation. Checking the last frame is enough, as
// the first is never above it.
enum : long { kMaxScriptFrame = 10000000 };

// One line: FRAME or FIRST-LAST, then words: buttons (optionally "2:" for
// pad 2, up to "4:"), "reset", "power", or "-" for nothing.
bool ParseLine(const std::string& line, int number, std::vector<ScriptFrame>* script,
               std::vector<DeviceWord>* device_words) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && isspace(static_cast<unsigned char>(line[pos]))) pos++;
    size_t start = pos;
    while (pos < line.size() && !isspace(static_cast<unsigned char>(line[pos]))) pos++;
    if (pos > start) words.push_back(line.substr(start, pos - start));
  }
  // A blank line, or one that held just a comment, is valid and adds nothing.
  if (words.empty()) return true;
  long first, last;
  if (!ParseFrames(words[0], &first, &last) || last > kMaxScriptFrame) {
    fprintf(stderr, "zorven-run: input script line %d: \"%s\" is not a frame number or range\n", number,
            words[0].c_str());
    return false;
  }
  // Collects the buttons and commands of the whole line first, so that the loop at the end can
  // apply them to each frame of the range.
  ScriptFrame add;
  for (size_t i = 1; i < words.size(); i++) {
    std::string w = Lower(words[i]);
    if (w == "-") continue;
    if (w == "reset") { add.commands |= MovieCmdReset; continue; }
    if (w == "power") { add.commands |= MovieCmdPower; continue; }
    DeviceWord device;
    std::string error;
    // Device words are tried before buttons. True means the word was taken as a device word, even
    // a malformed one; a non-empty error then rejects the script.
    if (RunnerParseDeviceWord(w, first, last, &device, &error)) {
      if (!error.empty()) {
        fprintf(stderr, "zorven-run: input script line %d: \"%s\": %s\n", number, words[i].c_str(),
                error.c_str());
        return false;
      }
      device_words->push_back(device);
      continue;
    }
    int pad = 0;
    // "2:a" selects index 1 and leaves "a"; a word without a prefix goes to pad 1, index 0. A bare
    // "2:" or "5:a" does not fit the pattern, keeps its prefix and fails below as an unknown
    // button.
    if (w.size() > 2 && w[1] == ':' && w[0] >= '1' && w[0] <= '4') {
      pad = w[0] - '1';
      w = w.substr(2);
    }
    uint8_t bit;
    if (!ParseButton(w, &bit)) {
      fprintf(stderr, "zorven-run: input script line %d: unknown button \"%s\"\n", number, words[i].c_str());
      return false;
    }
    add.pads[pad] |= bit;
  }
  // Grows the script and never shrinks it, so lines may come in any order: after a line for frame
  // 100, one for frame 5 leaves the size at 101.
  if (script->size() <= static_cast<size_t>(last)) script->resize(last + 1);
  for (long f = first; f <= last; f++) {
    ScriptFrame& sf = (*script)[f];
    // Lines that overlap add up instead of replacing each other: "0-9 right" and "5 a" together
    // hold right and A on frame 5.
    for (int p = 0; p < 4; p++) sf.pads[p] |= add.pads[p];
    sf.commands |= add.commands;
  }
  return true;
}

// An input script holds a line per frame; this is hours of frames, and it
// keeps a file that never ends from filling the memory.
constexpr size_t kMaxInputScript = size_t(64) << 20;

bool LoadScript(const std::string& path, std::vector<ScriptFrame>* script,
                std::vector<DeviceWord>* device_words) {
  FILE* fp = EmuOpenRegularFile(path.c_str());
  if (!fp) {
    fprintf(stderr, "zorven-run: cannot read the input script %s: %s\n", path.c_str(),
            EmuIsIrregularFile(path.c_str()) ? "it is not a regular file" : strerror(errno));
    return false;
  }
  char buf[4096];
  int number = 0;
  bool ok = true;
  size_t read = 0;
  while (ok && fgets(buf, sizeof buf, fp)) {
    // Counts what has been read instead of asking for the file's size beforehand, so the limit
    // also holds for a file that grows while it is read.
    read += strlen(buf);
    if (read > kMaxInputScript) {
      fprintf(stderr, "zorven-run: the input script %s is larger than %zu MiB\n", path.c_str(),
              kMaxInputScript >> 20);
      ok = false;
      break;
    }
    number++;
    std::string line = buf;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    ok = ParseLine(line, number, script, device_words);
  }
  fclose(fp);
  return ok;
}

// The context handed through EmuReplaceFile's void pointer. It borrows the checks, so the vector
// must outlive the call.
struct VerifyData {
  MovieStamp stamp;
  const std::vector<FrameCheck>* checks;
};

// Writes the version line, the movie's stamp, then one line per frame with its number and both
// sums. ReadChecks parses exactly this layout; a change here needs a change there and a new
// version number.
bool WriteCheckLines(FILE* fp, void* context) {
  const VerifyData& v = *static_cast<const VerifyData*>(context);
  bool ok = fprintf(fp, "zorven-verify 2\nmovie %zu %s\n", v.stamp.frames, v.stamp.digest.c_str()) > 0;
  for (size_t i = 0; ok && i < v.checks->size(); i++)
    ok = fprintf(fp, "%zu %08x %08x\n", i, (*v.checks)[i].picture, (*v.checks)[i].ram) > 0;
  return ok;
}

bool WriteChecks(const std::string& path, const MovieStamp& stamp, const std::vector<FrameCheck>& checks) {
  VerifyData v{stamp, &checks};
  return EmuReplaceFile(path.c_str(), WriteCheckLines, &v);
}

// Old is a version 1 file, which has no movie line; Damaged covers an unknown header and any line
// that does not parse.
enum class VerifyRead { Ok, Missing, Old, Damaged };

VerifyRead ReadChecks(const std::string& path, MovieStamp* stamp, std::vector<FrameCheck>* checks) {
  FILE* fp = fopen(path.c_str(), "r");
  if (!fp) return VerifyRead::Missing;
  char line[128];
  // Starts as Damaged so that an empty file or an unknown first line needs no case of its own.
  VerifyRead result = VerifyRead::Damaged;
  if (fgets(line, sizeof line, fp)) {
    if (strcmp(line, "zorven-verify 1\n") == 0) result = VerifyRead::Old;
    else if (strcmp(line, "zorven-verify 2\n") == 0) result = VerifyRead::Ok;
  }
  // The scan takes at most 32 digits plus the terminator, so 40 bytes are enough; the length check
  // afterwards refuses a shorter digest.
  char digest[40] = {};
  if (result == VerifyRead::Ok &&
      (!fgets(line, sizeof line, fp) || sscanf(line, "movie %zu %32[0-9a-f]", &stamp->frames, digest) != 2 ||
       strlen(digest) != 32))
    result = VerifyRead::Damaged;
  stamp->digest = digest;
  while (result == VerifyRead::Ok && fgets(line, sizeof line, fp)) {
    size_t frame;
    unsigned picture, ram;
    if (sscanf(line, "%zu %x %x", &frame, &picture, &ram) != 3 || frame != checks->size())
      result = VerifyRead::Damaged;
    else checks->push_back({picture, ram});
  }
  fclose(fp);
  return result;
}

// The verify data must have been made for this very movie.
bool VerifyMatchesMovie(const std::string& verify_path) {
  // Reads the session's records, so the movie must already be loaded when this is called.
  MovieStamp now = StampOf(movie_session.data);
  if (now.frames == run.expected_stamp.frames && now.digest == run.expected_stamp.digest) return true;
  fprintf(stderr,
          "zorven-run: %s was not made for this movie: it belongs to a recording of %zu frames (records "
          "digest %s), the movie has %zu frames (digest %s); record the movie again to verify it\n",
          verify_path.c_str(), run.expected_stamp.frames, run.expected_stamp.digest.c_str(), now.frames,
          now.digest.c_str());
  return false;
}

// Takes a zero-based frame number. Only the first difference is reported, since later frames
// usually differ as a consequence; frames past the end of the recorded run have nothing to compare
// with and are passed over.
void Compare(int frame) {
  if (run.mismatch || frame >= static_cast<int>(run.expected.size())) return;
  FrameCheck now = CheckFrame();
  const FrameCheck& want = run.expected[frame];
  bool picture = now.picture != want.picture, ram = now.ram != want.ram;
  if (!picture && !ram) return;
  run.mismatch = true;
  printf("verify: frame %d differs from the recorded run (%s)\n", frame,
         picture && ram ? "picture and RAM" : picture ? "picture" : "RAM");
}

// Bookkeeping after frame f - 1 has been emulated.
void AfterFrame(const RunnerOptions& opts, int frame) {
  // Before frame 0 nothing has been emulated yet. From then on the argument is the count of
  // finished frames: 1 means that frame 0 is compared, and its check is stored at index 0.
  if (frame <= 0) return;
  if (!opts.record_path.empty()) run.recorded.push_back(CheckFrame());
  if (opts.verify) Compare(frame - 1);
  run.frames_done = frame;
}

}  // namespace

bool RunnerMovieWanted(const RunnerOptions& opts) {
  return !opts.record_path.empty() || !opts.play_path.empty() ||
         !opts.input_path.empty() || opts.verify;
}

bool RunnerMovieBegin(const RunnerOptions& opts) {
  run = MovieRun();
  if (!opts.record_path.empty()) {
    // The script is read before the recording starts, so a mistake in it ends the run without
    // touching the movie file.
    if (!opts.input_path.empty() && !LoadScript(opts.input_path, &run.script, &run.device_words)) return false;
    // From power-on, or from the state given with --load-state.
    if (!MovieRecordStart(opts.record_path.c_str(), opts.load_state_path.empty(), "")) {
      fprintf(stderr, "zorven-run: cannot record to %s\n", opts.record_path.c_str());
      return false;
    }
    return true;
  }
  // Network play without a movie: the script feeds the pads.
  if (!opts.input_path.empty() && !LoadScript(opts.input_path, &run.script, &run.device_words)) return false;
  if (!opts.play_path.empty()) {
    std::string verify_path = VerifyPath(opts.play_path);
    if (opts.verify) {
      // The verify file is checked first, so a missing or damaged one is reported before the movie
      // is loaded; whether it belongs to this movie can only be told once the records are there.
      VerifyRead read = ReadChecks(verify_path, &run.expected_stamp, &run.expected);
      if (read == VerifyRead::Missing) {
        fprintf(stderr, "zorven-run: --verify needs %s, written when the movie was recorded\n",
                verify_path.c_str());
        return false;
      }
      if (read != VerifyRead::Ok) {
        fprintf(stderr, "zorven-run: %s %s; record the movie again to verify it\n", verify_path.c_str(),
                read == VerifyRead::Old ? "was written without the movie's length and digest, so it cannot be "
                                          "matched to the movie"
                                        : "is damaged");
        return false;
      }
    }
    if (!MovieLoad(opts.play_path.c_str(), true, false, 0)) {
      fprintf(stderr, "zorven-run: cannot play the movie %s\n", opts.play_path.c_str());
      return false;
    }
    if (opts.verify && !VerifyMatchesMovie(verify_path)) {
      // The movie is already loaded at this point, so it has to be stopped before the run is given
      // up.
      MovieStop();
      return false;
    }
    // Without --frames a played movie runs to its end. The options belong to
    // main(), which hands them on by reference.
    if (opts.frames < 0) const_cast<RunnerOptions&>(opts).frames = MovieRecordCount();
  }
  return true;
}

// Called just before each frame is emulated. It first settles the frame before, then sets the
// input for the coming one; the last frame has no following call and is left to RunnerMovieEnd.
bool RunnerMovieFrame(const RunnerOptions& opts, int frame) {
  AfterFrame(opts, frame);
  // False makes RunFrames stop and mark the movie as failed, so a run ends right after its first
  // differing frame.
  if (run.mismatch) return false;
  bool scripted = !opts.record_path.empty() ? MovieGetMode() == MovieMode::Recording : !opts.input_path.empty();
  if (scripted) {
    ScriptFrame sf;
    // Past the end of the script the empty default stays, which releases all four pads instead of
    // holding the last buttons.
    if (frame < static_cast<int>(run.script.size())) sf = run.script[frame];
    for (int p = 0; p < 4; p++) InputSetPad(p, sf.pads[p]);
    if (!run.device_words.empty()) RunnerApplyDeviceWords(run.device_words, frame);
    // Through the server while a network game runs: every client then
    // performs the command on the same frame.
    if ((sf.commands & MovieCmdPower) && !RunnerNetCommand(kNetCmdPower)) EmuPower();
    // Comes after the power command, so a frame that asks for both is powered on first and then
    // reset.
    if ((sf.commands & MovieCmdReset) && !RunnerNetCommand(kNetCmdReset)) EmuReset();
  }
  return true;
}

int RunnerMovieEnd(const RunnerOptions& opts) {
  if (!RunnerMovieWanted(opts)) return kExitOk;
  // Takes in the last frame. After three frames, RunnerMovieFrame(2) left frames_done at 2, so
  // this handles frame 2 and sets it to 3. After a mismatch the run stopped before another frame
  // was emulated, so there is nothing left to take in.
  if (!run.mismatch) AfterFrame(opts, run.frames_done + 1);
  int status = kExitOk;
  if (!opts.record_path.empty()) {
    // The count and the stamp are taken while the recording is still open, before MovieStop ends
    // the session they are read from.
    int records = MovieRecordCount();
    MovieStamp stamp = StampOf(movie_session.data);
    if (!MovieStop()) {
      // The core has said why and where the frames are.
      fprintf(stderr, "zorven-run: recording %d frames to %s failed\n", records, opts.record_path.c_str());
      // No verify file is written for a movie that could not be saved.
      return kExitFailure;
    }
    if (!WriteChecks(VerifyPath(opts.record_path), stamp, run.recorded)) {
      fprintf(stderr, "zorven-run: cannot write %s\n", VerifyPath(opts.record_path).c_str());
      status = kExitFailure;
    }
    printf("movie: recorded %d frames to %s\n", records, opts.record_path.c_str());
  }
  if (!opts.play_path.empty()) {
    if (opts.verify && !run.mismatch) {
      // The smaller of the frames played and the frames recorded. With 600 recorded, a run cut to
      // 100 by --frames compares 100 and fails as incomplete, even though each of them matched; a
      // run of 700 compares 600 and passes.
      int compared = run.frames_done < static_cast<int>(run.expected.size()) ? run.frames_done
                                                                            : static_cast<int>(run.expected.size());
      if (compared < static_cast<int>(run.expected.size())) {
        printf("verify: only %d of %zu recorded frames were played\n", compared, run.expected.size());
        status = kExitFailure;
      } else {
        printf("verify: all %d frames match the recorded run\n", compared);
      }
    }
    if (run.mismatch) status = kExitFailure;
    MovieStop();
  }
  return status;
}
