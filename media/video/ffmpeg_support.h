// What every user of FFmpeg's libraries here shares: opening a file safely and decoding one of its
// streams frame by frame.
#pragma once

#include <string>

#include "media/video/ffmpeg_api.h"

namespace media {

// Returns false after setting `why` (when given): the failure paths' one-liner.
bool setWhy(std::string *why, const char *text);

// The best stream of one kind in a file, with its demuxer and decoder. Damaged packets are skipped;
// a stream too broken to go on ends where it breaks.
class StreamDecoder {
  public:
    StreamDecoder() = default;
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder &) = delete;
    StreamDecoder &operator=(const StreamDecoder &) = delete;

    // Loads the libraries and opens a regular file (never a device or a pipe, which could block)
    // and its best stream of `type`; false with `why` set when any of it fails. `what` names the
    // stream in messages ("sound", "video"). A picture stream must declare a size of 1 to
    // `maxSide` pixels each way (checked before the decoder is made).
    bool open(const std::string &path, AVMediaType type, const char *what, std::string *why, int maxSide = 0);
    // The next decoded frame into frame() (unreferenced by the next call); false at the end.
    bool next();

    const FfmpegApi &api() const { return *ff_; }
    AVStream *stream() const { return format_->streams[streamIndex_]; }
    AVFormatContext *format() const { return format_; }
    AVCodecContext *codec() const { return codec_; }
    AVFrame *frame() const { return frame_; }

  private:
    const FfmpegApi *ff_ = nullptr;
    AVFormatContext *format_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *frame_ = nullptr;
    int streamIndex_ = -1;
    bool inputEnded_ = false, outputEnded_ = false;
};

} // namespace media
