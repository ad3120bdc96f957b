// A library opened the first time a part of the media needs it, and the functions found in it:
// the music and video libraries (and the dozens they depend on) are not loaded by programs that
// never play music or video.
#pragma once

#include <string>

#include "platform/shared_library.h"

namespace media {

class LazyLibrary {
  public:
    // `purpose` names the library in messages ("FFmpeg", "FluidSynth").
    LazyLibrary(std::string file, std::string purpose) : file_(std::move(file)), purpose_(std::move(purpose)) {}

    // Opens the library at the first call; false with `error` set when it or the symbol is missing.
    template <typename Function> bool find(const char *symbol, Function &function, std::string &error) {
        if (!handle_ && !open(error))
            return false;
        std::string why;
        function = reinterpret_cast<Function>(platform::librarySymbol(handle_, symbol, why));
        if (!function)
            error = "the " + purpose_ + " library " + file_ + " has no " + symbol + ": " + why;
        return function != nullptr;
    }

  private:
    bool open(std::string &error) {
        std::string why;
        handle_ = platform::openLibrary(file_.c_str(), why);
        if (!handle_)
            error = "cannot load the " + purpose_ + " library " + file_ + ": " + why;
        return handle_ != nullptr;
    }

    std::string file_, purpose_;
    void *handle_ = nullptr;
};

} // namespace media
