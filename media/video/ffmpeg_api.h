// FFmpeg's functions, reached through a table filled when a program first opens a video or an
// audio file for music. The libraries are not linked: they and the hundred-odd libraries their
// codecs need would be loaded at every start, by every program, for the few that play media. Their
// headers still describe the types and constants.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace media {

// Every FFmpeg function the decoders call, by library. Expanded only here and in ffmpeg_api.cpp.
#define ZV_AVFORMAT_FUNCTIONS(X)                                                                                       \
    X(avformat_open_input) X(avformat_find_stream_info) X(avformat_close_input) X(av_find_best_stream) X(av_read_frame)
#define ZV_AVCODEC_FUNCTIONS(X)                                                                                        \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_parameters_to_context)                                                                                   \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_send_packet)                                                                                             \
    X(avcodec_receive_frame)                                                                                           \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_unref)
#define ZV_AVUTIL_FUNCTIONS(X)                                                                                         \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_rescale_q) X(av_rescale) X(av_log_set_level)
#define ZV_SWSCALE_FUNCTIONS(X) X(sws_getCachedContext) X(sws_scale) X(sws_freeContext)
#define ZV_SWRESAMPLE_FUNCTIONS(X) X(swr_alloc_set_opts2) X(swr_init) X(swr_free) X(swr_get_out_samples) X(swr_convert)

struct FfmpegApi {
#define ZV_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    ZV_AVFORMAT_FUNCTIONS(ZV_FFMPEG_MEMBER)
    ZV_AVCODEC_FUNCTIONS(ZV_FFMPEG_MEMBER)
    ZV_AVUTIL_FUNCTIONS(ZV_FFMPEG_MEMBER)
    ZV_SWSCALE_FUNCTIONS(ZV_FFMPEG_MEMBER)
    ZV_SWRESAMPLE_FUNCTIONS(ZV_FFMPEG_MEMBER)
#undef ZV_FFMPEG_MEMBER
};

// The process's table, loaded on the first call (with the libraries' logging silenced) and kept for
// the life of the process; nullptr with the reason in `error` when a library cannot be loaded.
// Safe from any thread.
const FfmpegApi *ffmpegApi(std::string &error);

} // namespace media
