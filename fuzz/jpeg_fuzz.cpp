// The reader of JPEG files (through libjpeg).
// Links: zv_display
#include "fuzz/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzzing::decodeImage(display::codecs::decodeJpeg, data, size);
}
