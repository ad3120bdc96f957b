// Program sources: whatever a user's file holds (any bytes, UTF-8 or not, statements that do not
// compile) is converted, compiled and, when it fails, reported with its column, line and notes.
// Links: zv_compiler
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view source(reinterpret_cast<const char *>(data), size);
    const compiler::CompileResult result = compiler::compileSource(source, "fuzz.qxa");
    (void)compiler::formatReport(result);
    return 0;
}
