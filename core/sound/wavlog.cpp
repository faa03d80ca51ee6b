// The WAV log: every frame's output samples as 16-bit mono PCM.
//
// The log is written into "<path>.part" and renamed to its name when it
// ends, so an existing file of that name is only replaced by a finished log.
// A ".part" file left by a run that was killed is the partial log of that
// name: the next log of the name starts it afresh, so stale partial files
// never pile up. The header's two sizes are brought up to date about once a second of sound, so
// the partial file stays a valid WAV (up to that point) if the program stops.
// When a write fails the log stops, the error is reported and the partial
// file is left under its ".part" name rather than passed off as complete.
#include "core/sound/wavlog.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include "core/files/replace.h"
#include "core/hooks.h"
#include "core/log.h"
#include "core/sound/apu.h"

void (*avi_audio_sink)(const int16_t* samples, int32_t count);

namespace {

struct WavLog {
  FILE* file;
  std::string path;       // the name the finished log gets
  std::string part_path;  // where it is written meanwhile
  uint32_t data_bytes;    // sample bytes written so far
  uint32_t unpatched;     // bytes since the header was last updated
  uint32_t patch_every;
  int rate;
  bool failed;
};

WavLog wav;
constexpr uint32_t kHeaderBytes = 44;
// The RIFF sizes are 32-bit; stop well before they would wrap.
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - kHeaderBytes - 1;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

void BuildHeader(uint8_t* h, int rate, uint32_t data_bytes) {
  memcpy(h, "RIFF", 4);
  Put32(h + 4, data_bytes + kHeaderBytes - 8);
  memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, 1);
  Put32(h + 24, static_cast<uint32_t>(rate));
  Put32(h + 28, static_cast<uint32_t>(rate) * 2);
  Put16(h + 32, 2);
  Put16(h + 34, 16);
  memcpy(h + 36, "data", 4);
  Put32(h + 40, data_bytes);
}

// Rewrites the header for the bytes written so far and flushes the file.
bool PatchHeader() {
  uint8_t h[kHeaderBytes];
  BuildHeader(h, wav.rate, wav.data_bytes);
  long end = static_cast<long>(kHeaderBytes) + static_cast<long>(wav.data_bytes);
  bool ok = fseek(wav.file, 0, SEEK_SET) == 0 && fwrite(h, 1, kHeaderBytes, wav.file) == kHeaderBytes &&
            fseek(wav.file, end, SEEK_SET) == 0 && fflush(wav.file) == 0;
  wav.unpatched = 0;
  return ok;
}

void CloseLog() {
  if (wav.file) fclose(wav.file);
  wav.file = nullptr;
}

// Ends the log after a failed write: the good part keeps a valid header.
void FailLog(int error) {
  wav.failed = true;
  if (fflush(wav.file) != 0 || ftruncate(fileno(wav.file), kHeaderBytes + wav.data_bytes) != 0) {
    // Nothing more can be done for a file that no longer takes writes.
  }
  PatchHeader();
  CloseLog();
  EmuPrintError("Error writing WAV file \"%s\": %s.\nSound logging stopped; the sound logged so far is in \"%s\".",
                wav.path.c_str(), strerror(error), wav.part_path.c_str());
}

}  // namespace

bool WavLogActive() { return wav.file != nullptr; }

bool WavLogBegin(const char* path) {
  if (!path || !*path) return false;
  if (wav.file) WavLogEnd();
  int rate = ApuSoundRate() > 0 ? ApuSoundRate() : 44100;
  std::string part = std::string(path) + ".part";
  errno = 0;
  FILE* f = EmuOpenFile(part.c_str(), "wb");
  if (!f) {
    EmuPrintError("Error creating WAV file \"%s\": %s.", path, strerror(errno));
    return false;
  }
  uint8_t h[kHeaderBytes];
  BuildHeader(h, rate, 0);
  if (fwrite(h, 1, kHeaderBytes, f) != kHeaderBytes || fflush(f) != 0) {
    int error = errno;
    fclose(f);
    remove(part.c_str());
    EmuPrintError("Error creating WAV file \"%s\": %s.", path, strerror(error));
    return false;
  }
  wav.file = f;
  wav.path = path;
  wav.part_path = part;
  wav.data_bytes = 0;
  wav.unpatched = 0;
  wav.rate = rate;
  wav.patch_every = static_cast<uint32_t>(rate) * 2;
  wav.failed = false;
  return true;
}

void WavLogWrite(int32_t count) {
  // A file holds one rate: when the sound rate changes under the log, the
  // log is finished rather than filled with sound at the wrong speed.
  if (wav.file && ApuSoundRate() != 0 && ApuSoundRate() != wav.rate) {
    std::string path = wav.path;
    WavLogEnd();
    EmuPrintError("The sound rate changed; WAV logging to \"%s\" stopped.", path.c_str());
  }
  bool avi = avi_audio_sink && emu_plugins.avi_recording && emu_plugins.avi_recording();
  if ((!wav.file && !avi) || count <= 0) return;
  int16_t samples[kOutputWaveSize];
  if (count > kOutputWaveSize) count = kOutputWaveSize;
  uint8_t bytes[kOutputWaveSize * 2];
  for (int32_t i = 0; i < count; i++) {
    uint16_t v = static_cast<uint16_t>(apu_sound.output[i]);
    samples[i] = static_cast<int16_t>(v);
    Put16(bytes + 2 * i, v);
  }
  if (wav.file) {
    uint32_t n = static_cast<uint32_t>(count) * 2;
    if (wav.data_bytes > kMaxDataBytes - n) {
      FailLog(EFBIG);
    } else if (fwrite(bytes, 1, n, wav.file) != n) {
      FailLog(errno ? errno : EIO);
    } else {
      wav.data_bytes += n;
      wav.unpatched += n;
      if (wav.unpatched >= wav.patch_every && !PatchHeader()) FailLog(errno ? errno : EIO);
    }
  }
  if (avi) avi_audio_sink(samples, count);
}

bool WavLogEnd() {
  if (!wav.file) return false;
  bool ok = PatchHeader() && !ferror(wav.file);
  int error = errno;
  ok = (fclose(wav.file) == 0) && ok;
  wav.file = nullptr;
  if (!ok) {
    EmuPrintError("Error writing WAV file \"%s\": %s.\nThe sound logged so far is in \"%s\".", wav.path.c_str(),
                  strerror(error ? error : EIO), wav.part_path.c_str());
    return true;
  }
  if (rename(wav.part_path.c_str(), wav.path.c_str()) != 0) {
    EmuPrintError("Error writing WAV file \"%s\": %s.\nThe sound logged is in \"%s\".", wav.path.c_str(),
                  strerror(errno), wav.part_path.c_str());
  }
  return true;
}
