// TIFF files through libtiff's RGBA reader: strips or tiles, chunky or planar samples, 1 to 16
// bits, grey, RGB, palette, YCbCr, CMYK and CIE Lab pictures, uncompressed or compressed with LZW,
// PackBits, deflate, JPEG or fax codes; the first page only. The size is checked from the header
// before any pixel is allocated, and every allocation of the library itself is capped.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "display/codecs/decoded_image.h"
#include "display/codecs/tiff_library.h"

namespace display::codecs {
namespace {

// The library's largest single allocation: a strip or tile buffer as large as our own decoded
// picture may be (a whole 64 M pixel picture stored in one strip still reads).
constexpr tmsize_t kLibraryAllocationLimit = tmsize_t(kMaxPixels * 4);

// The file in memory, read through the library's client interface.
struct MemoryFile {
    Bytes data;
    toff_t position = 0;
    std::string firstError; // the library's first complaint, for the failure text
};

tmsize_t readBytes(thandle_t handle, void *out, tmsize_t count) {
    auto *file = static_cast<MemoryFile *>(handle);
    if (count <= 0 || file->position >= file->data.size())
        return 0;
    const size_t n = std::min<size_t>(size_t(count), file->data.size() - size_t(file->position));
    std::memcpy(out, file->data.data() + file->position, n);
    file->position += n;
    return tmsize_t(n);
}

tmsize_t refuseWrite(thandle_t, void *, tmsize_t) {
    return -1;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
    auto *file = static_cast<MemoryFile *>(handle);
    const toff_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->data.size() : 0;
    if (offset > ~toff_t(0) - base)
        return toff_t(-1);
    file->position = base + offset;
    return file->position;
}

int closeNothing(thandle_t) {
    return 0;
}

toff_t sizeOf(thandle_t handle) {
    return static_cast<MemoryFile *>(handle)->data.size();
}

int noMapping(thandle_t, void **, toff_t *) {
    return 0;
}

void noUnmapping(thandle_t, void *, toff_t) {}

// Errors are kept for the failure text; warnings (unknown tags and the like) are dropped. Returning
// 1 keeps the message away from the library's own handlers, which print to the terminal.
int keepFirstError(TIFF *, void *user, const char *module, const char *format, va_list arguments) {
    auto *file = static_cast<MemoryFile *>(user);
    if (file->firstError.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        file->firstError = text;
    }
    return 1;
}

int dropWarning(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF *tif) const { tiffLibrary().close(tif); }
};
struct OptionsFreer {
    void operator()(TIFFOpenOptions *options) const { tiffLibrary().openOptionsFree(options); }
};

struct RgbaReader {
    TIFFRGBAImage image{};
    bool begun = false;
    ~RgbaReader() {
        if (begun)
            tiffLibrary().rgbaImageEnd(&image);
    }
};

uint32_t unpremultiplied(uint32_t channel, uint32_t alpha) {
    return std::min(255u, (channel * 255 + alpha / 2) / alpha);
}

DecodeResult failure(const char *what, const MemoryFile &file) {
    return DecodeResult::fail(file.firstError.empty() ? std::string(what) : std::string(what) + ": " + file.firstError);
}

} // namespace

DecodeResult decodeTiff(Bytes data) {
    if (data.size() < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
        return DecodeResult::fail("not a TIFF file");
    const TiffLibrary &lib = tiffLibrary();
    if (!lib.error.empty())
        return DecodeResult::fail(lib.error);
    MemoryFile file{data, 0, {}};
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(lib.openOptionsAlloc());
    if (!options)
        return DecodeResult::fail("out of memory");
    lib.setMaxSingleMemAlloc(options.get(), kLibraryAllocationLimit);
    lib.setErrorHandlerExtR(options.get(), keepFirstError, &file);
    lib.setWarningHandlerExtR(options.get(), dropWarning, nullptr);
    // "m": read through the procedures above, never from a mapping the library might write into.
    std::unique_ptr<TIFF, TiffCloser> tif(lib.clientOpenExt("image.tif", "rm", &file, readBytes, refuseWrite, seekTo,
                                                            closeNothing, sizeOf, noMapping, noUnmapping,
                                                            options.get()));
    if (!tif)
        return failure("TIFF file could not be opened", file);

    uint32_t width = 0, height = 0;
    lib.getField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    lib.getField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    if (!sizeAllowed(width, height))
        return DecodeResult::fail("TIFF picture size is zero or too large");

    char why[1024] = "";
    if (!lib.rgbaImageOk(tif.get(), why))
        return DecodeResult::fail(std::string("TIFF layout is not supported: ") + why);
    RgbaReader reader;
    reader.begun = lib.rgbaImageBegin(&reader.image, tif.get(), 1, why) != 0;
    if (!reader.begun)
        return DecodeResult::fail(std::string("TIFF layout is not supported: ") + why);
    reader.image.req_orientation = ORIENTATION_TOPLEFT;

    DecodedImage image{int(width), int(height)};
    if (!lib.rgbaImageGet(&reader.image, image.pixels.data(), width, height))
        return failure("TIFF pixels could not be decoded", file);

    // The reader gives red in the low byte and alpha in the high one, with the colours multiplied
    // by alpha whatever the file stored; pictures are kept with plain colours.
    const bool hasAlpha = reader.image.alpha != 0;
    for (uint32_t &pixel : image.pixels) {
        uint32_t r = TIFFGetR(pixel), g = TIFFGetG(pixel), b = TIFFGetB(pixel), a = TIFFGetA(pixel);
        if (!hasAlpha)
            a = 255;
        else if (a > 0 && a < 255)
            r = unpremultiplied(r, a), g = unpremultiplied(g, a), b = unpremultiplied(b, a);
        pixel = argb(r, g, b, a);
    }
    return DecodeResult::done(std::move(image));
}

} // namespace display::codecs
