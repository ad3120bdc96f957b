// Video frames from a file, in display order, as 0x00RRGGBB pixels with times measured from the
// first frame (an MPEG program stream's clock does not start at zero).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media {

// Larger frames are refused before anything is allocated for them.
inline constexpr int kMaxVideoSide = 4096;

struct VideoFrame {
    int64_t millis = 0; // when it is shown, from the first frame
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // rows top to bottom, 0x00RRGGBB
};

class VideoDecoder {
  public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder &) = delete;
    VideoDecoder &operator=(const VideoDecoder &) = delete;

    // False with `why` set when the file has no video stream the libraries decode.
    bool open(const std::string &path, std::string *why);
    int width() const;
    int height() const;
    int frameMillis() const; // how long one frame shows (from the frame rate; 40 when unknown)
    bool hasSound() const;
    // The next frame, false at the end of the stream (or where a damaged file stops making sense).
    bool next(VideoFrame &frame);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace media
