/*
 * Opens one audio or video stream of a file with FFmpeg and hands out its decoded frames one at a
 * time. `open` checks the file, fetches the function table, picks the best stream of the requested
 * type and starts its decoder. `next` then runs the send and receive loop, reading packets only
 * when the decoder asks for more. The destructor frees resources only when `ff_` is set, that is,
 * once `open` has got the table.
 */
#include "media/video/ffmpeg_support.h"

#include <filesystem>

namespace media {

// It always returns false, so a failure can be written as `return setWhy(...)`.
bool setWhy(std::string *why, const char *text) {
    if (why)
        *why = text;
    return false;
}

StreamDecoder::~StreamDecoder() {
    if (!ff_)
        return;
    ff_->av_frame_free(&frame_);
    ff_->av_packet_free(&packet_);
    ff_->avcodec_free_context(&codec_);
    ff_->avformat_close_input(&format_);
}

bool StreamDecoder::open(const std::string &path, AVMediaType type, const char *what, std::string *why, int maxSide) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored))
        return setWhy(why, "the file does not exist or is not a regular file");
    std::string error;
    const FfmpegApi *ff = ffmpegApi(error);
    if (!ff) {
        if (why)
            *why = error;
        return false;
    }
    ff_ = ff;
    if (ff->avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) {
        // The context pointer is reset so the destructor has nothing to close for an open that
        // failed.
        format_ = nullptr;
        return setWhy(why, "the libraries do not recognise the file");
    }
    if (ff->avformat_find_stream_info(format_, nullptr) < 0)
        return setWhy(why, "the file's streams cannot be read");
    const AVCodec *decoder = nullptr;
    streamIndex_ = ff->av_find_best_stream(format_, type, -1, -1, &decoder, 0);
    if (streamIndex_ < 0 || !decoder) {
        if (why)
            *why = std::string("the file has no ") + what + " the libraries decode";
        return false;
    }
    const AVCodecParameters *declared = stream()->codecpar;
    // A `maxSide` of 0 or less skips the check. Example: with `maxSide` 4096, a declared width of
    // 8000 or a width of 0 is refused before any decoder is made.
    if (maxSide > 0 &&
        (declared->width <= 0 || declared->height <= 0 || declared->width > maxSide || declared->height > maxSide)) {
        if (why)
            *why = std::string("the ") + what + "'s frame size is missing or too large";
        return false;
    }
    codec_ = ff->avcodec_alloc_context3(decoder);
    if (!codec_ || ff->avcodec_parameters_to_context(codec_, stream()->codecpar) < 0) {
        if (why)
            *why = std::string("the ") + what + "'s decoder cannot start";
        return false;
    }
    // One decoding thread: a video is already decoded off the host thread, sound on the mixer's.
    codec_->thread_count = 1;
    if (ff->avcodec_open2(codec_, decoder, nullptr) < 0) {
        if (why)
            *why = std::string("the ") + what + "'s decoder cannot start";
        return false;
    }
    packet_ = ff->av_packet_alloc();
    frame_ = ff->av_frame_alloc();
    return packet_ && frame_ ? true : setWhy(why, "not enough memory");
}

bool StreamDecoder::next() {
    // Releases the previous frame's buffers before the decoder reuses `frame_`.
    ff_->av_frame_unref(frame_);
    while (!outputEnded_) {
        const int got = ff_->avcodec_receive_frame(codec_, frame_);
        if (got == 0)
            return true;
        // EAGAIN means the decoder wants more input; any other code, including the end after
        // draining, ends the output for good.
        if (got != AVERROR(EAGAIN)) { // the end, or a stream too broken to go on
            outputEnded_ = true;
            break;
        }
        // Once input runs out, a null packet starts the drain; the loop then receives the frames
        // still buffered until the decoder reports the end.
        if (inputEnded_ || ff_->av_read_frame(format_, packet_) < 0) {
            inputEnded_ = true;
            ff_->avcodec_send_packet(codec_, nullptr);
            continue;
        }
        // Packets of the file's other streams are read but not decoded.
        if (packet_->stream_index == streamIndex_)
            ff_->avcodec_send_packet(codec_, packet_); // a damaged packet is skipped
        ff_->av_packet_unref(packet_);
    }
    return false;
}

} // namespace media
