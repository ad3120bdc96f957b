// The reader of sound files (wave files and whatever else libsndfile decodes): a decoded sound has a
// sane rate and no more samples than the longest sound may have.
// Links: zv_media
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "media/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    media::engine::SampleData sound;
    std::string why;
    if (media::decodeSound(std::string_view(reinterpret_cast<const char *>(data), size), sound, why)) {
        if (sound.rate < 1 || sound.rate > 768000 || sound.pcm.size() > (size_t{1} << 26))
            std::abort();
    } else if (why.empty()) {
        std::abort(); // every refusal says why
    }
    return 0;
}
