// Feeds arbitrary bytes to the tracker module loader (media/music/module_stream.h) and renders up
// to two seconds of what it accepts: no module may crash the loader or the player.
// Links: zv_media
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/music/module_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto stream = media::ModuleStream::open(std::span<const uint8_t>(data, size), false, nullptr);
    if (!stream)
        return 0;
    std::vector<float> block(4096 * 2);
    for (int k = 0; k < 2 * media::kMusicSampleRate / 4096; ++k)
        if (stream->read(block.data(), 4096) < 4096)
            break;
    return 0;
}
