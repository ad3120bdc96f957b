// The Payload reader: the file table at the end of a standalone game, read from the bytes of the
// whole executable. Every entry it accepts must lie inside the bytes it holds.
// Links: zv_builder
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "builder/payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    builder::PayloadReader reader;
    if (reader.readBytes(data, size) != builder::PayloadReader::Status::Ok)
        return 0;
    static volatile unsigned sink; // keeps the reads below from being optimised away
    unsigned sum = 0;
    for (const builder::PayloadEntry &entry : reader.entries()) {
        const uint8_t *bytes = reader.data(entry);
        for (uint32_t k = 0; k < entry.size; ++k) // every byte of every entry is read once
            sum += bytes[k];
        if (entry.name.size() > 255)
            std::abort();
    }
    // Without a temporary folder nothing is written, but the look-ups walk the table.
    std::string name = "gfx/logo.bmp";
    reader.lookUpByPath(name);
    reader.lookUpByFileName(name);
    sink = sum;
    return 0;
}
