#include "media/video/ffmpeg_support.h"

#include <filesystem>

namespace media {

bool setWhy(std::string *why, const char *text) {
    if (why)
        *why = text;
    return false;
}

const FfmpegApi *openInput(const std::string &path, AVFormatContext **format, std::string *why) {
    *format = nullptr;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) {
        setWhy(why, "the file does not exist or is not a regular file");
        return nullptr;
    }
    std::string error;
    const FfmpegApi *ff = ffmpegApi(error);
    if (!ff) {
        if (why)
            *why = error;
        return nullptr;
    }
    if (ff->avformat_open_input(format, path.c_str(), nullptr, nullptr) < 0) {
        *format = nullptr;
        setWhy(why, "the libraries do not recognise the file");
        return nullptr;
    }
    if (ff->avformat_find_stream_info(*format, nullptr) < 0) {
        ff->avformat_close_input(format);
        setWhy(why, "the file's streams cannot be read");
        return nullptr;
    }
    return ff;
}

} // namespace media
