// A video being played: a worker thread decodes a few frames ahead of the host, which asks for the
// frame to show at a time on its own clock. The host waits for the worker when the frame it needs is
// not decoded yet, so the frames shown depend on the clock only, never on how fast the machine is:
// a headless run on the virtual clock shows the same frames every time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/video/video_decoder.h"

namespace media {

class VideoPlayback {
  public:
    // nullptr with `why` set when the file cannot be decoded.
    static std::unique_ptr<VideoPlayback> open(const std::string &path, std::string *why);
    ~VideoPlayback();
    VideoPlayback(const VideoPlayback &) = delete;
    VideoPlayback &operator=(const VideoPlayback &) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool hasSound() const { return hasSound_; }
    // The frame shown at `millis` from the start: the last whose time has come (the first frame
    // before then). nullptr when the file gave no frame at all. Valid until the next call.
    const VideoFrame *frameAt(int64_t millis);
    // True once every frame has been shown for its whole time.
    bool finishedAt(int64_t millis);

  private:
    VideoPlayback() = default;
    void decodeAhead();
    // Waits until the frame after the front is decoded or the stream has ended (lock held).
    void waitForSecond(std::unique_lock<std::mutex> &lock);

    std::unique_ptr<VideoDecoder> decoder_;
    int width_ = 0, height_ = 0, frameMillis_ = 40;
    bool hasSound_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<VideoFrame> frames_; // decoded, not yet passed; the front is the one shown
    std::vector<VideoFrame> spare_; // passed frames whose pixel memory the worker decodes into again
    bool ended_ = false;            // the worker has no more frames to give
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace media
