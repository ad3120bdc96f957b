// Writes 24-bit uncompressed BMP files with a 40-byte information header, rows bottom-up.
#include "display/codecs/byte_writer.h"

namespace display::codecs {

// Returns false only when the file size would overflow the 32-bit size field, and out is cleared
// only after that check. For example, width 3 gives a stride of (9 + 3) / 4 * 4 = 12 bytes.
bool encodeBmp(const DecodedImage &image, std::string &out, std::string &error) {
    const size_t stride = (size_t(image.width) * 3 + 3) / 4 * 4;
    const uint64_t pixelBytes = uint64_t(stride) * uint64_t(image.height);
    if (pixelBytes + 54 > 0xFFFFFFFFu) {
        error = "picture is too large for a BMP file";
        return false;
    }
    out.clear();
    out.reserve(size_t(54 + pixelBytes));
    out += "BM";
    // The file size is the 54-byte headers plus the pixel bytes. The pixel data offset written
    // next is 54.
    put32le(out, uint32_t(54 + pixelBytes));
    put32le(out, 0);
    put32le(out, 54);
    put32le(out, 40);
    put32le(out, uint32_t(image.width));
    put32le(out, uint32_t(image.height));
    put16le(out, 1);
    put16le(out, 24);
    put32le(out, 0); // no compression
    put32le(out, uint32_t(pixelBytes));
    put32le(out, 2835); // 72 dots per inch
    put32le(out, 2835);
    put32le(out, 0);
    put32le(out, 0);
    putBgrRowsBottomUp(out, image, 4);
    return true;
}

} // namespace display::codecs
