// The reader of BMP, RLE and DIB files.
// Links: zv_display
#include "fuzz/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzzing::decodeImage(display::codecs::decodeBmp, data, size);
}
