// Fuzzes the array file readers with untrusted bytes: words into arrays of several sizes, and lines
// into string elements, which must never be longer than a string value.
// Links: zv_services
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "services/array_file_format.h"
#include "services/byte_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    for (size_t count : {size_t(1), size_t(7), size_t(1000)}) {
        services::MemorySource source(bytes);
        std::vector<uint32_t> words(count);
        services::arrays::readWords(source, words.data(), words.size());
    }
    services::MemorySource source(bytes);
    services::arrays::LineReader lines(source);
    // Every line takes at least one byte of the data (its characters or the break that ends it).
    size_t characters = 0, count = 0;
    for (std::string line; lines.next(line); characters += line.size(), ++count)
        if (line.size() > services::arrays::kMaxLine || line.find_first_of("\r\n") != std::string::npos ||
            characters + line.size() > size || count >= size)
            std::abort();
    return 0;
}
