// What every user of FFmpeg's libraries here shares: quiet logging and a safe way to open a file.
#pragma once

#include <string>

#include "media/video/ffmpeg_api.h"

namespace media {

// Loads the libraries, opens a regular file (never a device or a pipe, which could block) and
// reads its stream information. Returns the libraries' table; on failure nullptr, `*format` null
// and `why` saying why.
const FfmpegApi *openInput(const std::string &path, AVFormatContext **format, std::string *why);

// Returns false after setting `why` (when given): the failure paths' one-liner.
bool setWhy(std::string *why, const char *text);

} // namespace media
