// The vocabulary text a vocabulary.txt beside the executable replaces the built-in one with.
// Links: zv_compiler
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler/vocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    compiler::Vocabulary vocabulary;
    vocabulary.parse(std::string_view(reinterpret_cast<const char *>(data), size));
    for (int code : {0, 1, 255, 9995, 10000, -1})
        vocabulary.commandByCode(code);
    return 0;
}
