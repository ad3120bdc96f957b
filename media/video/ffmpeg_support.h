// What every user of FFmpeg's libraries here shares: quiet logging and a safe way to open a file.
#pragma once

#include <string>

struct AVFormatContext;

namespace media {

// Opens a regular file (never a device or a pipe, which could block) and reads its stream
// information. On failure `*format` is null and `why` says why.
bool openInput(const std::string &path, AVFormatContext **format, std::string *why);

// Returns false after setting `why` (when given): the failure paths' one-liner.
bool setWhy(std::string *why, const char *text);

} // namespace media
