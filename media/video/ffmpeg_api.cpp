/*
 * Looks up every FFmpeg function the decoders use, by soname, in the five libraries, and fills one
 * process-wide table on the first call. Each ZV_*_FUNCTIONS list expands to one lookup per
 * function against its own library. Once a lookup fails, `ok` short-circuits all the rest, so
 * `out.error` keeps the first failure.
 */
#include "media/video/ffmpeg_api.h"

#include "media/lazy_library.h"

namespace media {

namespace {

struct LoadedFfmpeg {
    FfmpegApi api;
    std::string error;
    bool loaded = false;
};

// The sonames of the versions whose headers this was built with.
std::string soname(const char *base, int major) {
    // Example: base "libavutil" with major 58 gives "libavutil.so.58".
    return std::string(base) + ".so." + std::to_string(major);
}

LoadedFfmpeg load() {
    LoadedFfmpeg out;
    LazyLibrary util(soname("libavutil", LIBAVUTIL_VERSION_MAJOR), "FFmpeg"),
        codec(soname("libavcodec", LIBAVCODEC_VERSION_MAJOR), "FFmpeg"),
        format(soname("libavformat", LIBAVFORMAT_VERSION_MAJOR), "FFmpeg"),
        scale(soname("libswscale", LIBSWSCALE_VERSION_MAJOR), "FFmpeg"),
        resample(soname("libswresample", LIBSWRESAMPLE_VERSION_MAJOR), "FFmpeg");
    bool ok = true;
#define ZV_FIND_UTIL(name) ok = ok && util.find(#name, out.api.name, out.error);
#define ZV_FIND_CODEC(name) ok = ok && codec.find(#name, out.api.name, out.error);
#define ZV_FIND_FORMAT(name) ok = ok && format.find(#name, out.api.name, out.error);
#define ZV_FIND_SCALE(name) ok = ok && scale.find(#name, out.api.name, out.error);
#define ZV_FIND_RESAMPLE(name) ok = ok && resample.find(#name, out.api.name, out.error);
    ZV_AVUTIL_FUNCTIONS(ZV_FIND_UTIL)
    ZV_AVCODEC_FUNCTIONS(ZV_FIND_CODEC)
    ZV_AVFORMAT_FUNCTIONS(ZV_FIND_FORMAT)
    ZV_SWSCALE_FUNCTIONS(ZV_FIND_SCALE)
    ZV_SWRESAMPLE_FUNCTIONS(ZV_FIND_RESAMPLE)
#undef ZV_FIND_UTIL
#undef ZV_FIND_CODEC
#undef ZV_FIND_FORMAT
#undef ZV_FIND_SCALE
#undef ZV_FIND_RESAMPLE
    if (!ok)
        return out;
    // The libraries log every damaged packet to stderr; failures are reported by the commands.
    out.api.av_log_set_level(AV_LOG_QUIET);
    out.loaded = true;
    return out;
}

} // namespace

const FfmpegApi *ffmpegApi(std::string &error) {
    // A function-local static is built once, even when several threads call at the same time. A
    // failed load is kept too, so later calls return the same error without trying again.
    static const LoadedFfmpeg table = load();
    if (!table.loaded) {
        error = table.error;
        return nullptr;
    }
    return &table.api;
}

} // namespace media
