// Little-endian numbers and pixel rows appended to a file being built in memory: the writers'
// side of byte_reader.h.
#pragma once

#include <cstdint>
#include <string>

#include "display/codecs/decoded_image.h"

namespace display::codecs {

inline void put16le(std::string &out, uint32_t value) {
    out.push_back(char(value));
    out.push_back(char(value >> 8));
}

inline void put32le(std::string &out, uint32_t value) {
    put16le(out, value & 0xFFFF);
    put16le(out, value >> 16);
}

// The picture's rows bottom-up, three bytes a pixel in blue, green, red order, each row padded with
// zeros to a multiple of `rowAlignment` bytes: the pixel data of BMP and TARGA files.
inline void putBgrRowsBottomUp(std::string &out, const DecodedImage &image, size_t rowAlignment = 1) {
    const size_t rowBytes = size_t(image.width) * 3;
    const size_t padding = (rowAlignment - rowBytes % rowAlignment) % rowAlignment;
    out.reserve(out.size() + (rowBytes + padding) * size_t(image.height));
    for (int y = image.height - 1; y >= 0; --y) {
        const uint32_t *src = image.row(y);
        for (int x = 0; x < image.width; ++x) {
            out.push_back(char(src[x]));
            out.push_back(char(src[x] >> 8));
            out.push_back(char(src[x] >> 16));
        }
        out.append(padding, '\0');
    }
}

} // namespace display::codecs
