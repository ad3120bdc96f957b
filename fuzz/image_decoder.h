// What every image harness does with its input: decode it with one reader and check that a picture,
// when there is one, is as large as it says. The sanitizers catch the rest (a read outside the
// file, a write outside the picture, a leak, an overflow).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "display/codecs/decoded_image.h"

namespace fuzzing {

template <typename Decode> int decodeImage(Decode decode, const uint8_t *data, size_t size) {
    const display::codecs::DecodeResult result = decode(display::codecs::Bytes(data, size));
    if (result.ok() && (!display::codecs::sizeAllowed(result.image.width, result.image.height) ||
                        result.image.pixels.size() != size_t(result.image.width) * size_t(result.image.height)))
        std::abort();
    return 0;
}

} // namespace fuzzing
