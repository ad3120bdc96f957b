// Remembered fonts: the cache folder is the user's, and another program (or a damaged disk) may leave
// anything in a file there. A file is decoded under a fixed key and, when accepted, every glyph is
// taken from it.
// Links: zv_display
#include <cstddef>
#include <cstdint>
#include <string>

#include "display/fonts/font_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string key = "fuzz font key";
    auto font = display::RememberedFont::decode(key, std::string(reinterpret_cast<const char *>(data), size));
    if (!font)
        return 0;
    display::FontGlyph glyph;
    for (int byte = 0; byte < 256; ++byte)
        font->glyph(static_cast<unsigned char>(byte), glyph);
    return 0;
}
