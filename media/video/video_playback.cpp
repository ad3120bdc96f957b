/*
 * Runs a VideoDecoder on a worker thread that keeps up to kFramesAhead frames queued, while the
 * host calls frameAt and finishedAt. Both sides share frames_, spare_, ended_ and stopping_ under
 * one mutex and signal each other through one condition variable. The worker waits for room, and
 * the host waits for a second frame or the end. Frames the host passes go to spare_, so the worker
 * decodes into their pixel buffers again.
 */
#include "media/video/video_playback.h"

namespace media {

namespace {
// Frames decoded ahead of the one shown: enough to hide a slow frame, little memory.
constexpr size_t kFramesAhead = 4;
} // namespace

std::unique_ptr<VideoPlayback> VideoPlayback::open(const std::string &path, std::string *why) {
    auto decoder = std::make_unique<VideoDecoder>();
    if (!decoder->open(path, why))
        return nullptr;
    std::unique_ptr<VideoPlayback> p(new VideoPlayback());
    p->width_ = decoder->width();
    p->height_ = decoder->height();
    p->frameMillis_ = decoder->frameMillis();
    p->hasSound_ = decoder->hasSound();
    p->decoder_ = std::move(decoder);
    // Started only after every field is set, since the worker reads decoder_ at once; the raw
    // pointer stays valid because the destructor joins before the members go.
    p->worker_ = std::thread([raw = p.get()] { raw->decodeAhead(); });
    return p;
}

VideoPlayback::~VideoPlayback() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so the worker's wait predicate cannot miss it.
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void VideoPlayback::decodeAhead() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Sleeps while the queue is full.
            changed_.wait(lock, [this] { return stopping_ || frames_.size() < kFramesAhead; });
            if (stopping_)
                return;
        }
        VideoFrame frame;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Reuses a passed frame's buffer when one is waiting.
            if (!spare_.empty()) {
                frame = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        // Decoded without the lock, so the host can read frames_ meanwhile.
        const bool got = decoder_->next(frame);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (got)
                frames_.push_back(std::move(frame));
            else
                ended_ = true;
        }
        changed_.notify_all();
        if (!got)
            return;
    }
}

void VideoPlayback::waitForSecond(std::unique_lock<std::mutex> &lock) {
    changed_.wait(lock, [this] { return ended_ || frames_.size() >= 2; });
}

const VideoFrame *VideoPlayback::frameAt(int64_t millis) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        waitForSecond(lock);
        // Example: frames at 0, 40, 80 and millis 50 drop the frame at 0, then stop because 80 >
        // 50, and the frame at 40 is returned.
        if (frames_.size() < 2 || frames_[1].millis > millis)
            break;
        spare_.push_back(std::move(frames_.front()));
        frames_.pop_front();
        // At once, not after the loop: the worker may be waiting for room while this waits for it.
        changed_.notify_all();
    }
    // Empty only when the worker ended without giving a frame.
    return frames_.empty() ? nullptr : &frames_.front();
}

bool VideoPlayback::finishedAt(int64_t millis) {
    std::unique_lock<std::mutex> lock(mutex_);
    waitForSecond(lock);
    // Not finished while the stream may still give frames or one is queued after the front.
    if (!ended_ || frames_.size() > 1)
        return false;
    // The last frame shows for one frame's duration: a last frame at 80 with 40 ms frames finishes
    // at 120.
    return frames_.empty() || millis >= frames_.front().millis + frameMillis_;
}

} // namespace media
