// Program sources: whatever a user's file holds (any bytes, UTF-8 or not, statements that do not
// compile) is converted, compiled and, when it fails, reported with its column, line and notes.
// Links: zv_compiler
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "compiler/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view source(reinterpret_cast<const char *>(data), size);
    // Named inside a folder that does not exist, so relative includes find nothing.
    const compiler::CompileResult result = compiler::compileSource(source, "/nonexistent-fuzz-folder/fuzz.qxa");
    if (!result.ok && result.message.empty())
        std::abort(); // every failure says why
    (void)compiler::formatReport(result);
    return 0;
}
