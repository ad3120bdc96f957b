// The reader of DDS files, with the detail code it records.
// Links: zv_display
#include "fuzz/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzzing::decodeImage(
        [](display::codecs::Bytes bytes) {
            int detail = 0;
            return display::codecs::decodeDds(bytes, detail);
        },
        data, size);
}
