#include "media/video/video_decoder.h"

#include <algorithm>

#include "media/video/ffmpeg_support.h"

namespace media {

struct VideoDecoder::State {
    const FfmpegApi *ff = nullptr;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwsContext *scaler = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int streamIndex = -1;
    int width = 0, height = 0;
    int frameMillis = 40;
    bool hasSound = false;
    bool inputEnded = false, outputEnded = false;
    int64_t origin = AV_NOPTS_VALUE; // the first frame's timestamp
    int64_t lastMillis = -1;
    AVRational timeBase{1, 1000};

    ~State() {
        if (!ff)
            return;
        ff->sws_freeContext(scaler);
        ff->av_frame_free(&frame);
        ff->av_packet_free(&packet);
        ff->avcodec_free_context(&codec);
        ff->avformat_close_input(&format);
    }

    // The next decoded frame into `frame`; false when there is none.
    bool decodeFrame() {
        while (!outputEnded) {
            const int got = ff->avcodec_receive_frame(codec, frame);
            if (got == 0)
                return true;
            if (got != AVERROR(EAGAIN)) { // the end, or a stream too broken to go on
                outputEnded = true;
                break;
            }
            if (inputEnded || ff->av_read_frame(format, packet) < 0) {
                inputEnded = true;
                ff->avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex)
                ff->avcodec_send_packet(codec, packet); // a damaged packet is skipped
            ff->av_packet_unref(packet);
        }
        return false;
    }

    int64_t millisOf(const AVFrame *f) {
        const int64_t stamp = f->best_effort_timestamp;
        int64_t ms = lastMillis < 0 ? 0 : lastMillis + frameMillis;
        if (stamp != AV_NOPTS_VALUE) {
            if (origin == AV_NOPTS_VALUE)
                origin = stamp;
            ms = ff->av_rescale_q(stamp - origin, timeBase, AVRational{1, 1000});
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
    s->ff = openInput(path, &s->format, why);
    if (!s->ff)
        return false;
    const FfmpegApi *ff = s->ff;
    const AVCodec *decoder = nullptr;
    s->streamIndex = ff->av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (s->streamIndex < 0 || !decoder)
        return setWhy(why, "the file has no video the libraries decode");
    AVStream *stream = s->format->streams[s->streamIndex];
    const AVCodecParameters *parameters = stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxVideoSide ||
        parameters->height > kMaxVideoSide)
        return setWhy(why, "the video's frame size is missing or too large");
    s->codec = ff->avcodec_alloc_context3(decoder);
    if (!s->codec || ff->avcodec_parameters_to_context(s->codec, parameters) < 0)
        return setWhy(why, "the video's decoder cannot start");
    // One decoding thread: the worker that calls this is already off the host thread, and the
    // machine is shared with other work.
    s->codec->thread_count = 1;
    if (ff->avcodec_open2(s->codec, decoder, nullptr) < 0)
        return setWhy(why, "the video's decoder cannot start");
    s->width = parameters->width;
    s->height = parameters->height;
    s->timeBase = stream->time_base.num > 0 && stream->time_base.den > 0 ? stream->time_base : AVRational{1, 1000};
    AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        s->frameMillis = std::clamp(int(ff->av_rescale(1000, rate.den, rate.num)), 1, 10000);
    s->hasSound = ff->av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    s->packet = ff->av_packet_alloc();
    s->frame = ff->av_frame_alloc();
    if (!s->packet || !s->frame)
        return setWhy(why, "not enough memory");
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
    const FfmpegApi *ff = s.ff;
    while (s.decodeFrame()) {
        AVFrame *f = s.frame;
        if (f->width <= 0 || f->height <= 0 || f->width > kMaxVideoSide || f->height > kMaxVideoSide) {
            ff->av_frame_unref(f);
            continue;
        }
        // Every frame comes out at the stream's declared size, whatever size a damaged packet decodes to.
        s.scaler = ff->sws_getCachedContext(s.scaler, f->width, f->height, AVPixelFormat(f->format), s.width, s.height,
                                            AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
        if (!s.scaler) {
            ff->av_frame_unref(f);
            continue;
        }
        out.width = s.width;
        out.height = s.height;
        out.pixels.resize(size_t(s.width) * size_t(s.height));
        uint8_t *planes[1] = {reinterpret_cast<uint8_t *>(out.pixels.data())};
        const int strides[1] = {s.width * 4};
        ff->sws_scale(s.scaler, f->data, f->linesize, 0, f->height, planes, strides);
        out.millis = s.millisOf(f);
        ff->av_frame_unref(f);
        return true;
    }
    return false;
}

} // namespace media
