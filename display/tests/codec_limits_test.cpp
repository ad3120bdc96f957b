// Hostile files: tiny files that claim enormous pictures are refused at once, before the picture
// is allocated, and damaged TIFF files read through libtiff without touching freed memory (the
// sanitizer build checks the latter).
#include <gtest/gtest.h>
#include <zlib.h> // crc32 for the hand-made PNG chunk

#include <chrono>
#include <fstream>
#include <functional>

#include "display/codecs/image_codec.h"

namespace display {
namespace {

using codecs::Bytes;
using codecs::DecodeResult;

// Little- and big-endian numbers appended to a file being made.
struct FileBytes {
    std::vector<uint8_t> bytes;
    FileBytes &text(const char *s) {
        while (*s)
            bytes.push_back(uint8_t(*s++));
        return *this;
    }
    FileBytes &le(uint64_t value, int size) {
        for (int k = 0; k < size; ++k)
            bytes.push_back(uint8_t(value >> (8 * k)));
        return *this;
    }
    FileBytes &be(uint64_t value, int size) {
        for (int k = size - 1; k >= 0; --k)
            bytes.push_back(uint8_t(value >> (8 * k)));
        return *this;
    }
    FileBytes &zeros(size_t count) {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    FileBytes &padTo(size_t size) { return zeros(size > bytes.size() ? size - bytes.size() : 0); }
};

// Headers of every format claiming a picture of 16384 x 4096 (the largest the size limit allows in
// that shape) or more, followed by a few bytes: far too few to hold it.
std::vector<uint8_t> bmpClaiming() {
    FileBytes f;
    f.text("BM").le(0, 8).le(54, 4);                         // file header: pixels at 54
    f.le(40, 4).le(16384, 4).le(4096, 4).le(1, 2).le(24, 2); // information header: 24 bits
    return f.padTo(300).bytes;
}

std::vector<uint8_t> pcxClaiming() {
    FileBytes f;
    f.le(10, 1).le(5, 1).le(1, 1).le(8, 1).le(0, 4).le(16383, 2).le(4095, 2); // run-length, 8 bits
    f.padTo(65).le(1, 1).le(16384, 2);                                        // one plane
    return f.padTo(300).bytes;
}

std::vector<uint8_t> psdClaiming(int compression) {
    FileBytes f;
    f.text("8BPS").be(1, 2).zeros(6).be(3, 2).be(4096, 4).be(16384, 4).be(8, 2).be(3, 2); // RGB, 8 bits
    f.zeros(12).be(compression, 2);                                                       // no sections
    return f.padTo(300).bytes;
}

std::vector<uint8_t> targaClaiming(int type) {
    FileBytes f;
    f.le(0, 2).le(type, 1).zeros(9).le(16384, 2).le(4096, 2).le(24, 1).le(0, 1);
    return f.padTo(300).bytes;
}

std::vector<uint8_t> ddsClaiming() {
    FileBytes f;
    f.text("DDS ").le(124, 4).le(0, 4).le(4096, 4).le(16384, 4);
    f.padTo(4 + 72).le(32, 4).le(4, 4).text("DXT1"); // pixel format: a four-character code
    return f.padTo(300).bytes;
}

// A grey TIFF of one strip whose header claims `width` x `height`, with a few bytes of pixels.
std::vector<uint8_t> tiffClaiming(uint32_t width, uint32_t height) {
    FileBytes f;
    f.text("II").le(42, 2).le(8, 4);
    const std::pair<uint16_t, uint32_t> entries[] = {{256, width}, {257, height}, {258, 8},      {259, 1},  {262, 1},
                                                     {273, 200},   {277, 1},      {278, height}, {279, 100}};
    f.le(std::size(entries), 2);
    for (auto [tag, value] : entries)
        f.le(tag, 2).le(4, 2).le(1, 4).le(value, 4); // LONG, one value
    f.le(0, 4);
    return f.padTo(300).bytes;
}

std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height) {
    FileBytes f;
    f.be(0x89504E47, 4).be(0x0D0A1A0A, 4).be(13, 4);
    const size_t chunk = f.bytes.size();
    f.text("IHDR").be(width, 4).be(height, 4).be(8, 1).be(2, 1).zeros(3);
    f.be(crc32(0, f.bytes.data() + chunk, uInt(f.bytes.size() - chunk)), 4);
    return f.padTo(200).bytes;
}

TEST(CodecLimits, TinyFilesClaimingHugePicturesAreRefusedAtOnce) {
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        std::function<DecodeResult(Bytes)> decode;
    } cases[] = {
        {"BMP of 16384 x 4096, 24 bits", bmpClaiming(), codecs::decodeBmp},
        {"PCX of 16384 x 4096, 8 bits", pcxClaiming(), codecs::decodePcx},
        {"PSD of 16384 x 4096, raw", psdClaiming(0), codecs::decodePsd},
        {"PSD of 16384 x 4096, PackBits", psdClaiming(1), codecs::decodePsd},
        {"TARGA of 16384 x 4096, raw", targaClaiming(2), codecs::decodeTga},
        {"TARGA of 16384 x 4096, run-length", targaClaiming(10), codecs::decodeTga},
        {"DDS of 16384 x 4096, DXT1", ddsClaiming(),
         [](Bytes data) {
             int detail = 0;
             return codecs::decodeDds(data, detail);
         }},
        {"TIFF of 60000 x 60000", tiffClaiming(60000, 60000), codecs::decodeTiff},
        {"PNG of 60000 x 60000", pngClaiming(60000, 60000), codecs::decodePng},
    };
    // libtiff is opened by the first TIFF read; that is not what is timed here.
    const std::vector<uint8_t> small = tiffClaiming(1, 1);
    codecs::decodeTiff(Bytes(small.data(), small.size()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const DecodeResult result = c.decode(Bytes(c.file.data(), c.file.size()));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(result.ok());
        EXPECT_FALSE(result.error.empty());
        EXPECT_LT(seconds, 0.05) << "the refusal took as long as allocating the picture";
    }
    EXPECT_EQ(codecs::decodeTiff(Bytes(tiffClaiming(60000, 60000).data(), 300)).error,
              "TIFF picture size is zero or too large");
}

// Single bytes of a 16-bit TIFF with premultiplied alpha changed where the directory lives: one
// such change once made a general image library read freed memory. Every outcome but a crash or a
// read outside the file passes; a picture, when there is one, has the size the header gives.
TEST(CodecLimits, DamagedTiffDirectoriesReadSafely) {
    std::ifstream in(std::string(ZV_TESTDATA_DIR) + "/images/tiff/tiff_16bit_RGBa.tiff", std::ios::binary);
    if (!in)
        GTEST_SKIP() << "test corpus not found at " << ZV_TESTDATA_DIR;
    const std::vector<uint8_t> original((std::istreambuf_iterator<char>(in)), {});
    for (size_t offset : {106, 248})
        for (int value : {0x00, 0x09, 0x7F, 0xFF}) {
            SCOPED_TRACE(::testing::Message() << "byte " << offset << " = " << value);
            std::vector<uint8_t> damaged = original;
            ASSERT_LT(offset, damaged.size());
            damaged[offset] = uint8_t(value);
            const DecodeResult result = codecs::decodeTiff(Bytes(damaged.data(), damaged.size()));
            if (result.ok()) {
                EXPECT_EQ(result.image.pixels.size(), size_t(result.image.width) * size_t(result.image.height));
            }
        }
}

} // namespace
} // namespace display
