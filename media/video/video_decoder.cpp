/*
 * Turns one video stream into VideoFrame values. open opens the stream through StreamDecoder and
 * records its declared size, a per-frame duration taken from the frame rate, and whether the file
 * also has an audio stream. next pulls decoded frames and converts each with a cached scaling
 * context to BGR0 at the declared size. It stamps each frame in milliseconds from the first
 * timestamp. state_ is replaced only when open succeeds, so a failed open leaves it as it was.
 */
#include "media/video/video_decoder.h"

#include <algorithm>

#include "media/video/ffmpeg_support.h"

namespace media {

struct VideoDecoder::State {
    StreamDecoder input;
    SwsContext *scaler = nullptr;
    int width = 0, height = 0;
    int frameMillis = 40;
    bool hasSound = false;
    int64_t origin = AV_NOPTS_VALUE; // the first frame's timestamp
    int64_t lastMillis = -1;
    AVRational timeBase{1, 1000};

    ~State() {
        if (scaler)
            input.api().sws_freeContext(scaler);
    }

    int64_t millisOf(const AVFrame *f) {
        const int64_t stamp = f->best_effort_timestamp;
        // A frame without a timestamp follows the previous one by one frame's duration; the first
        // such frame is at 0.
        int64_t ms = lastMillis < 0 ? 0 : lastMillis + frameMillis;
        if (stamp != AV_NOPTS_VALUE) {
            if (origin == AV_NOPTS_VALUE)
                origin = stamp;
            // Example: time base 1/90000 and stamp - origin = 180000 give 2000 ms.
            ms = input.api().av_rescale_q(stamp - origin, timeBase, AVRational{1, 1000});
        }
        // Frames are shown in order: a timestamp going backwards (damaged file) follows the last one.
        if (ms <= lastMillis)
            ms = lastMillis + 1;
        lastMillis = ms;
        return ms;
    }
};

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::open(const std::string &path, std::string *why) {
    auto s = std::make_unique<State>();
    if (!s->input.open(path, AVMEDIA_TYPE_VIDEO, "video", why, kMaxVideoSide))
        return false;
    const FfmpegApi &ff = s->input.api();
    const AVStream *stream = s->input.stream();
    s->width = stream->codecpar->width;
    s->height = stream->codecpar->height;
    // A time base that is not positive falls back to milliseconds.
    s->timeBase = stream->time_base.num > 0 && stream->time_base.den > 0 ? stream->time_base : AVRational{1, 1000};
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        s->frameMillis = std::clamp(int(ff.av_rescale(1000, rate.den, rate.num)), 1, 10000);
    // A stream index of 0 or more means the file holds an audio stream.
    s->hasSound = ff.av_find_best_stream(s->input.format(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    state_ = std::move(s);
    return true;
}

int VideoDecoder::width() const {
    return state_ ? state_->width : 0;
}
int VideoDecoder::height() const {
    return state_ ? state_->height : 0;
}
int VideoDecoder::frameMillis() const {
    return state_ ? state_->frameMillis : 40;
}
bool VideoDecoder::hasSound() const {
    return state_ && state_->hasSound;
}

bool VideoDecoder::next(VideoFrame &out) {
    if (!state_)
        return false;
    State &s = *state_;
    const FfmpegApi &ff = s.input.api();
    while (s.input.next()) {
        const AVFrame *f = s.input.frame();
        // Frames that decode to no size or beyond the limit are skipped, not converted.
        if (f->width <= 0 || f->height <= 0 || f->width > kMaxVideoSide || f->height > kMaxVideoSide)
            continue;
        // Every frame comes out at the stream's declared size, whatever size a damaged packet decodes to.
        s.scaler = ff.sws_getCachedContext(s.scaler, f->width, f->height, AVPixelFormat(f->format), s.width, s.height,
                                           AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
        // Without a conversion context this frame is dropped and the next one tried.
        if (!s.scaler)
            continue;
        out.width = s.width;
        out.height = s.height;
        out.pixels.resize(size_t(s.width) * size_t(s.height));
        // BGR0 bytes in memory are B, G, R, 0, which read as a little-endian uint32 give
        // 0x00RRGGBB.
        uint8_t *planes[1] = {reinterpret_cast<uint8_t *>(out.pixels.data())};
        // Destination rows are packed tightly, 4 bytes a pixel.
        const int strides[1] = {s.width * 4};
        // Scales the whole source height into the declared size.
        ff.sws_scale(s.scaler, f->data, f->linesize, 0, f->height, planes, strides);
        out.millis = s.millisOf(f);
        return true;
    }
    return false;
}

} // namespace media
