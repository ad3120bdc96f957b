// PNG through libpng. Errors leave libpng by a C++ exception thrown from its error callback, so
// no jump buffer is needed and the structures are freed by their guard. Text chunks are never
// read (a 57-byte file can otherwise claim a gigabyte of text) and sizes are capped.
#include <png.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "display/codecs/decoded_image.h"

namespace display::codecs {
namespace {

// Carries libpng's message from the callbacks to the catch blocks in decodePng and encodePng.
struct PngError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An error callback must not return to libpng, and the throw leaves it by unwinding. When libpng
// passes a null message, a fixed text is used instead.
[[noreturn]] void onError(png_structp, png_const_charp message) {
    throw PngError(message ? message : "PNG error");
}
// Warnings are ignored.
void onWarning(png_structp, png_const_charp) {}

struct MemorySource {
    Bytes data;
    size_t position = 0;
};

// Comparing count with the bytes that remain, rather than position + count with the size, cannot
// overflow. png_error throws through onError, so the copy never runs past the data.
void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto *source = static_cast<MemorySource *>(png_get_io_ptr(png));
    if (count > source->data.size() - source->position)
        png_error(png, "file is cut short");
    std::copy_n(source->data.data() + source->position, count, out);
    source->position += count;
}

// Appends to the string handed to png_set_write_fn, so anything already in `out` stays in front of
// the file.
void writeToString(png_structp png, png_bytep bytes, png_size_t count) {
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(bytes), count);
}
// Everything is written to memory, so there is nothing to flush.
void flushNothing(png_structp) {}

// Frees the structures on every way out of decodePng, early returns and exceptions alike. info is
// passed only once it has been created.
struct ReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct WriteGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteGuard() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

} // namespace

DecodeResult decodePng(Bytes data) {
    // Checks the eight-byte PNG signature.
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0)
        return DecodeResult::fail("not a PNG file");
    ReadGuard g;
    g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!g.png)
        return DecodeResult::fail("out of memory");
    g.info = png_create_info_struct(g.png);
    if (!g.info)
        return DecodeResult::fail("out of memory");
    MemorySource source{data};
    try {
        png_set_read_fn(g.png, &source, readFromMemory);
        // The literal packs three 4-byte chunk names, each ended by a NUL, which is the
        // five-byte-per-name layout libpng takes; hence the count 3.
        static const png_byte kTextChunks[] = "tEXt\0zTXt\0iTXt";
        png_set_keep_unknown_chunks(g.png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
        // libpng rejects wider or taller headers during png_read_info. chunk_malloc_max caps any
        // single chunk at 64 MB.
        png_set_user_limits(g.png, kMaxSide, kMaxSide);
        png_set_chunk_malloc_max(g.png, 64u << 20);
        png_read_info(g.png, g.info);
        const png_uint_32 width = png_get_image_width(g.png, g.info), height = png_get_image_height(g.png, g.info);
        // sizeAllowed also caps the total pixel count at 2^26, which the side limits alone do not.
        if (!sizeAllowed(width, height))
            return DecodeResult::fail("PNG picture is larger than the system accepts");
        // Everything becomes 8-bit blue, green, red, alpha: palettes and grey expanded, tRNS made
        // alpha, 16 bits scaled. On a little-endian machine those bytes are the 0xAARRGGBB words of
        // the picture, so the rows are decoded straight into it with no second buffer.
        static_assert(std::endian::native == std::endian::little);
        png_set_expand(g.png);
        png_set_scale_16(g.png);
        png_set_gray_to_rgb(g.png);
        png_set_bgr(g.png);
        png_set_add_alpha(g.png, 0xFF, PNG_FILLER_AFTER);
        // This makes png_read_image run every pass of an interlaced file.
        png_set_interlace_handling(g.png);
        // Applies the transforms so that the row size checked below is the output size.
        png_read_update_info(g.png, g.info);
        // Each row pointer has room for exactly width * 4 bytes, and any other output size is
        // refused before writing. For example, width 100 must give 400.
        if (png_get_rowbytes(g.png, g.info) != size_t(width) * 4)
            return DecodeResult::fail("PNG pixel layout is unexpected");
        DecodedImage image{int(width), int(height)};
        // The row pointers aim into image.pixels, so libpng fills the result in place.
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = reinterpret_cast<png_bytep>(image.row(int(y)));
        png_read_image(g.png, rows.data());
        return DecodeResult::done(std::move(image));
    } catch (const PngError &e) {
        return DecodeResult::fail(std::string("PNG: ") + e.what());
    }
}

bool encodePng(const DecodedImage &image, std::string &out, std::string &error) {
    WriteGuard g;
    g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (g.png)
        g.info = png_create_info_struct(g.png);
    if (!g.png || !g.info) {
        error = "out of memory";
        return false;
    }
    try {
        png_set_write_fn(g.png, &out, writeToString, flushNothing);
        // Writes eight-bit RGB without interlacing; alpha is not written.
        png_set_IHDR(g.png, g.info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(g.png, g.info);
        std::vector<uint8_t> row(size_t(image.width) * 3);
        for (int y = 0; y < image.height; ++y) {
            const uint32_t *src = image.row(y);
            for (int x = 0; x < image.width; ++x) {
                // Bytes go out as red, green, blue from the 0xAARRGGBB word.
                row[x * 3] = uint8_t(src[x] >> 16);
                row[x * 3 + 1] = uint8_t(src[x] >> 8);
                row[x * 3 + 2] = uint8_t(src[x]);
            }
            png_write_row(g.png, row.data());
        }
        // If an exception occurs, `out` may already hold part of the file. writeImage stores
        // nothing in that case because false comes back.
        png_write_end(g.png, nullptr);
        return true;
    } catch (const PngError &e) {
        error = std::string("PNG: ") + e.what();
        return false;
    }
}

} // namespace display::codecs
