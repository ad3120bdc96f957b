// Feeds arbitrary bytes, as a file, to the video player (media/video/video_playback.h) and plays
// at most 200 frames' worth of what it opens on a clock of its own: no file may crash the decoder
// or its worker thread, hang the player or give a frame of another size than the video's.
// Links: zv_media
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/video/video_playback.h"

namespace {

// One file per process, rewritten for every input and removed at exit.
struct InputFile {
    std::string path;
    InputFile() {
        const char *folder = std::getenv("TMPDIR");
        path = std::string(folder && *folder ? folder : "/tmp") + "/zv_video_fuzz_" + std::to_string(getpid());
    }
    ~InputFile() { std::remove(path.c_str()); }
};

const std::string &inputPath() {
    static const InputFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *file = std::fopen(inputPath().c_str(), "wb");
    if (!file)
        return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written)
        return 0;
    auto video = media::VideoPlayback::open(inputPath(), nullptr);
    if (!video)
        return 0;
    for (int64_t clock = 0; clock < 200 * 40; clock += 40) {
        const media::VideoFrame *frame = video->frameAt(clock);
        if (frame && (frame->width != video->width() || frame->height != video->height() ||
                      frame->pixels.size() != size_t(frame->width) * size_t(frame->height)))
            __builtin_trap();
        if (video->finishedAt(clock))
            break;
    }
    return 0;
}
