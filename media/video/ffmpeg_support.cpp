#include "media/video/ffmpeg_support.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <filesystem>
#include <mutex>

namespace media {

bool setWhy(std::string *why, const char *text) {
    if (why)
        *why = text;
    return false;
}

bool openInput(const std::string &path, AVFormatContext **format, std::string *why) {
    // The libraries log every damaged packet to stderr; failures are reported by the commands.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    *format = nullptr;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored))
        return setWhy(why, "the file does not exist or is not a regular file");
    if (avformat_open_input(format, path.c_str(), nullptr, nullptr) < 0) {
        *format = nullptr;
        return setWhy(why, "the libraries do not recognise the file");
    }
    if (avformat_find_stream_info(*format, nullptr) < 0) {
        avformat_close_input(format);
        return setWhy(why, "the file's streams cannot be read");
    }
    return true;
}

} // namespace media
