/*
 * Records the emulator's picture and sound into an AVI file through FFmpeg's libraries. Start
 * stores the settings and has Open build the muxer, encoders and scaler. AddFrame then turns
 * palette indexes into BGR rows, scales them to the encoder's pixel format and encodes them, while
 * AddSamples feeds a mono PCM stream. Both paths end in the packet writer Encode and share valid_,
 * which drops further input once a step has failed. When a file outgrows the limit, AddFrame
 * closes it and opens a numbered continuation with the counters back at zero.
 */
#include "host/avi_writer.h"
#include <cstdio>
#include <cstring>
#include "core/emu.h"
#include "core/ppu/video.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// Owns the FFmpeg objects of one output file. The destructor copes with a half-built object, so
// Open can delete it at whichever step fails. The two AVStream pointers are borrowed: they belong
// to format and go with it.
struct AviStream {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int width = 256, height = 240;

  ~AviStream() {
    if (scaler) sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      // The I/O handle is closed before the context that holds it is freed; it is still null when
      // setup failed before avio_open.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

namespace {

AVPixelFormat ChoosePixelFormat(const AVCodec* codec) {
  // A codec that lists no formats is given BGR24, the layout AviConvertFrame produces. A listed
  // BGR24 is preferred, since it needs no colour conversion.
  if (!codec->pix_fmts) return AV_PIX_FMT_BGR24;
  for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; p++)
    if (*p == AV_PIX_FMT_BGR24) return *p;
  return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr);
}

// Sends one frame (or null to drain) and writes the packets that come out.
bool Encode(AviStream* s, AVCodecContext* ctx, AVStream* st, AVFrame* frame) {
  // The loop below empties the encoder on each call, so the next frame is not turned away because
  // of packets left waiting.
  if (avcodec_send_frame(ctx, frame) < 0) return false;
  for (;;) {
    int r = avcodec_receive_packet(ctx, s->packet);
    // EAGAIN means the encoder wants more input, EOF that a drain is complete; both are normal
    // ends.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // Writing the header may change the stream's time base, so timestamps counted in the encoder's
    // units must be converted before muxing.
    av_packet_rescale_ts(s->packet, ctx->time_base, st->time_base);
    s->packet->stream_index = st->index;
    if (av_interleaved_write_frame(s->format, s->packet) < 0) return false;
  }
}

}  // namespace

std::vector<AviEncoder> AviListEncoders() {
  std::vector<AviEncoder> list;
  const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
  if (!avi) return list;
  void* it = nullptr;
  const AVCodec* codec;
  while ((codec = av_codec_iterate(&it))) {
    if (!av_codec_is_encoder(codec) || codec->type != AVMEDIA_TYPE_VIDEO) continue;
    // Open passes no codec options, and FFmpeg refuses experimental encoders unless they are
    // explicitly allowed.
    if (codec->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE)) continue;
    if (avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) != 1) continue;
    if (ChoosePixelFormat(codec) == AV_PIX_FMT_NONE) continue;
    bool seen = false;
    for (const AviEncoder& e : list) seen = seen || e.name == codec->name;
    if (!seen) list.push_back({codec->name, codec->long_name ? codec->long_name : codec->name});
  }
  return list;
}

void AviSplitName(const std::string& name, std::string* base, std::string* extension) {
  size_t dot = name.find_last_of('.');
  size_t slash = name.find_last_of("/\\");
  // A dot counts only after the last separator: "clips/run.avi" gives "clips/run" and ".avi",
  // while "v1.2/run" keeps its whole name and gets an empty extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    *base = name.substr(0, dot);
    *extension = name.substr(dot);
  } else {
    *base = name;
    extension->clear();
  }
}

std::string AviPartName(const std::string& base, int number, const std::string& extension) {
  return base + "_part" + std::to_string(number) + extension;
}

void AviConvertFrame(const uint8_t* xbuf, int first_line, int last_line, const uint32_t lut[256],
                     uint8_t* out, const uint8_t* emphasis, const EmphasisLookup* elut) {
  int lines = last_line - first_line + 1;
  for (int y = 0; y < lines; y++) {
    const uint8_t* src = xbuf + (first_line + y) * 256;
    const uint8_t* own = emphasis && elut ? emphasis + (first_line + y) * 256 : nullptr;
    uint8_t* row = out + size_t(lines - 1 - y) * 768;
    for (int x = 0; x < 256; x++) {
      uint32_t c = own ? PicturePixel(src[x], own[x], lut, *elut) : lut[src[x]];
      row[x * 3] = uint8_t(c);
      row[x * 3 + 1] = uint8_t(c >> 8);
      row[x * 3 + 2] = uint8_t(c >> 16);
    }
  }
}

AviRecorder::~AviRecorder() { Close(false); }

// Reads the options, line range, region and sound rate from the members, so they must be set
// beforehand. stream_ is assigned only at the very end, so a stream that exists has its header
// written, and a failure leaves stream_ untouched.
bool AviRecorder::Open(const std::string& name) {
  // Create the file first (through the core, which makes missing folders).
  FILE* probe = EmuOpenFile(name.c_str(), "wb");
  if (!probe) return false;
  fclose(probe);

  auto s = new AviStream;
  auto fail = [&]() {
    delete s;
    return false;
  };
  int lines = last_line_ - first_line_ + 1;
  s->width = 256;
  s->height = lines;
  if (avformat_alloc_output_context2(&s->format, nullptr, "avi", name.c_str()) < 0 || !s->format) return fail();
  const AVCodec* codec = avcodec_find_encoder_by_name(options_.encoder.c_str());
  if (!codec) return fail();
  s->video_stream = avformat_new_stream(s->format, nullptr);
  s->video = avcodec_alloc_context3(codec);
  if (!s->video_stream || !s->video) return fail();
  s->video->width = s->width;
  s->video->height = s->height;
  s->video->pix_fmt = ChoosePixelFormat(codec);
  // One tick is one frame: 1008307711 / 2^24 is about 60.0998 frames a second, and 838977920 /
  // 2^24 about 50.007 for PAL.
  s->video->time_base = AVRational{1 << 24, int(pal_ ? 838977920 : 1008307711)};
  s->video->framerate = AVRational{s->video->time_base.den, s->video->time_base.num};
  s->video->gop_size = 1;   // every frame a key frame
  // Has to be set before avcodec_open2, which is when the encoder decides where its headers go.
  if (s->format->oformat->flags & AVFMT_GLOBALHEADER) s->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(s->video, codec, nullptr) < 0) return fail();
  s->video_stream->time_base = s->video->time_base;
  // Copied after the encoder is opened, so that any extra data it generated reaches the file
  // header.
  if (avcodec_parameters_from_context(s->video_stream->codecpar, s->video) < 0) return fail();

  if (sound_rate_ > 0) {
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    s->audio_stream = avformat_new_stream(s->format, nullptr);
    s->audio = pcm ? avcodec_alloc_context3(pcm) : nullptr;
    if (!s->audio_stream || !s->audio) return fail();
    s->audio->sample_fmt = AV_SAMPLE_FMT_S16;
    s->audio->sample_rate = sound_rate_;
    av_channel_layout_default(&s->audio->ch_layout, 1);
    s->audio->time_base = AVRational{1, sound_rate_};
    if (avcodec_open2(s->audio, pcm, nullptr) < 0) return fail();
    s->audio_stream->time_base = s->audio->time_base;
    if (avcodec_parameters_from_context(s->audio_stream->codecpar, s->audio) < 0) return fail();
  }
  if (avio_open(&s->format->pb, name.c_str(), AVIO_FLAG_WRITE) < 0) return fail();
  if (avformat_write_header(s->format, nullptr) < 0) return fail();
  s->frame = av_frame_alloc();
  s->packet = av_packet_alloc();
  if (!s->frame || !s->packet) return fail();
  s->frame->format = s->video->pix_fmt;
  s->frame->width = s->width;
  s->frame->height = s->height;
  if (av_frame_get_buffer(s->frame, 0) < 0) return fail();
  // Source and target sizes are equal, so the scaler changes only the pixel format.
  s->scaler = sws_getContext(s->width, s->height, AV_PIX_FMT_BGR24, s->width, s->height, s->video->pix_fmt,
                             SWS_POINT, nullptr, nullptr, nullptr);
  if (!s->scaler) return fail();
  stream_ = s;
  return true;
}

bool AviRecorder::Start(const std::string& name, const AviOptions& options, int first_line, int last_line,
                        bool pal, int sound_rate) {
  // Finishes a running recording first, because Open would overwrite stream_ and the old file
  // would lose its trailer.
  if (recording()) Stop();
  options_ = options;
  first_line_ = first_line;
  last_line_ = last_line;
  pal_ = pal;
  sound_rate_ = sound_rate;
  part_number_ = 0;
  if (!Open(name)) {
    EmuPrintError("Error writing AVI file");
    return false;
  }
  frame_buffer_.assign(size_t(last_line - first_line + 1) * 768, 0);
  frames_written_ = samples_written_ = bytes_written_ = 0;
  valid_ = true;
  file_name_ = name;
  AviSplitName(name, &base_name_, &extension_);
  VideoShowMessage("AVI recording started.");
  return true;
}

void AviRecorder::AddFrame(const uint8_t* xbuf, const uint32_t lut[256], const uint8_t* emphasis,
                           const EmphasisLookup* elut) {
  if (!recording() || !valid_) return;
  AviStream* s = stream_;
  AviConvertFrame(xbuf, first_line_, last_line_, lut, frame_buffer_.data(), emphasis, elut);
  // The encoder may still hold a reference to the previous picture; this gives the frame its own
  // buffer before the pixels are overwritten.
  if (av_frame_make_writable(s->frame) < 0) {
    valid_ = false;
    return;
  }
  // The buffer is bottom-up: hand the scaler its last row with a negative stride.
  const uint8_t* src[1] = {frame_buffer_.data() + size_t(s->height - 1) * 768};
  const int stride[1] = {-768};
  sws_scale(s->scaler, src, stride, 0, s->height, s->frame->data, s->frame->linesize);
  // Timestamps are frame numbers, matching the one-frame time base.
  s->frame->pts = int64_t(frames_written_);
  s->frame->key_frame = 1;
  s->frame->pict_type = AV_PICTURE_TYPE_I;
  if (!Encode(s, s->video, s->video_stream, s->frame)) {
    valid_ = false;
    return;
  }
  frames_written_++;
  // The file position serves as the size so far; a failed query keeps the last known value.
  int64_t size = avio_tell(s->format->pb);
  if (size > 0) bytes_written_ = uint64_t(size);
  // The size is checked once every 60 frames, so a file can run somewhat past the limit before the
  // switch.
  if (frames_written_ % 60 == 0 && bytes_written_ > limit) {
    // Go on in the next file with the same options, without a message.
    int part = part_number_ + 1;
    Close(false);
    // The first file has no number, so the first continuation (part 1) is named "_part2".
    std::string next = AviPartName(base_name_, part + 1, extension_);
    if (!Open(next)) {
      EmuPrintError("Error writing AVI file");
      return;
    }
    part_number_ = part;
    file_name_ = next;
    // The new file's timestamps start from zero again, for picture and sound alike.
    frames_written_ = samples_written_ = bytes_written_ = 0;
    valid_ = true;
  }
}

void AviRecorder::AddSamples(const int16_t* samples, int count) {
  if (!recording() || !valid_ || !stream_->audio || count <= 0) return;
  AviStream* s = stream_;
  AVFrame* f = av_frame_alloc();
  if (!f) {
    valid_ = false;
    return;
  }
  f->format = AV_SAMPLE_FMT_S16;
  f->nb_samples = count;
  f->sample_rate = sound_rate_;
  av_channel_layout_default(&f->ch_layout, 1);
  bool ok = av_frame_get_buffer(f, 0) >= 0;
  if (ok) {
    memcpy(f->data[0], samples, size_t(count) * 2);
    // With a time base of 1 / sound_rate_, the count of samples already written is the timestamp:
    // after two blocks of 735, the third starts at 1470.
    f->pts = int64_t(samples_written_);
    ok = Encode(s, s->audio, s->audio_stream, f);
  }
  av_frame_free(&f);
  if (!ok) {
    valid_ = false;
    return;
  }
  samples_written_ += uint64_t(count);
  int64_t size = avio_tell(s->format->pb);
  if (size > 0) bytes_written_ = uint64_t(size);
}

void AviRecorder::Close(bool message) {
  if (!stream_) return;
  AviStream* s = stream_;
  // Null frames flush packets the encoders still hold. After a failure this is skipped, but the
  // trailer is still written.
  if (valid_) {
    Encode(s, s->video, s->video_stream, nullptr);
    if (s->audio) Encode(s, s->audio, s->audio_stream, nullptr);
  }
  // The trailer needs the open file and the stream data, so it comes before the delete.
  av_write_trailer(s->format);
  delete s;
  stream_ = nullptr;
  if (message) VideoShowMessage("AVI recording ended.");
}

// A stop always says so; only the switch to a continuation file is silent.
void AviRecorder::Stop() {
  if (!recording()) return;
  Close(true);
  frame_buffer_.clear();
}
