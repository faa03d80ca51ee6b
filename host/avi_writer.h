#pragma once
// AVI recording of the picture and the sound through FFmpeg (the AVI muxer,
// a video encoder the user picks and 16-bit PCM sound). A recording that
// passes the size limit goes on in name_part2.avi, name_part3.avi, ...
#include <cstdint>
#include <string>
#include <vector>
#include "host/picture.h"

struct AviEncoder {
  std::string name;        // FFmpeg's encoder name ("rawvideo", "zmbv", "ffv1", ...)
  std::string description;
};
// The video encoders this FFmpeg offers that the AVI container can hold.
std::vector<AviEncoder> AviListEncoders();

struct AviOptions {
  std::string encoder = "rawvideo";
};

// Splits a name at its last "." when that lies after the last "/".
void AviSplitName(const std::string& name, std::string* base, std::string* extension);
// "%s_part%d%s" of base, number and extension.
std::string AviPartName(const std::string& base, int number, const std::string& extension);
// Rows first_line..last_line of xbuf as a bottom-up picture of 3-byte
// pixels blue, green, red (the first row holds the last line). lut holds
// 0x00RRGGBB per palette index.
// With an emphasis plane, pixels tagged "some emphasis" take their colour
// from elut (see PictureConvert).
void AviConvertFrame(const uint8_t* xbuf, int first_line, int last_line, const uint32_t lut[256],
                     uint8_t* out, const uint8_t* emphasis = nullptr, const EmphasisLookup* elut = nullptr);

struct AviStream;

class AviRecorder {
 public:
  static constexpr uint64_t kDefaultLimit = 2097152000ull;

  ~AviRecorder();
  // Starts a recording (stopping one that runs). sound_rate 0: no sound
  // stream. Reports "Error writing AVI file" on failure.
  bool Start(const std::string& name, const AviOptions& options, int first_line, int last_line, bool pal,
             int sound_rate);
  void AddFrame(const uint8_t* xbuf, const uint32_t lut[256], const uint8_t* emphasis = nullptr,
                const EmphasisLookup* elut = nullptr);
  void AddSamples(const int16_t* samples, int count);
  void Stop();
  bool recording() const { return stream_ != nullptr; }
  bool valid() const { return valid_; }
  int part_number() const { return part_number_; }
  uint64_t frames_written() const { return frames_written_; }
  uint64_t samples_written() const { return samples_written_; }
  uint64_t bytes_written() const { return bytes_written_; }
  const std::string& file_name() const { return file_name_; }
  // The size after which the next file begins (tests lower it).
  uint64_t limit = kDefaultLimit;

 private:
  bool Open(const std::string& name);
  void Close(bool message);

  AviStream* stream_ = nullptr;
  AviOptions options_;
  int first_line_ = 0, last_line_ = 239;
  bool pal_ = false;
  int sound_rate_ = 0;
  bool valid_ = false;
  uint64_t frames_written_ = 0, samples_written_ = 0, bytes_written_ = 0;
  int part_number_ = 0;
  std::string base_name_, extension_, file_name_;
  std::vector<uint8_t> frame_buffer_;
};
