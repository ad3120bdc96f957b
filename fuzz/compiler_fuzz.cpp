// The compiler: any source text gives an image or a message with a line, never a crash or a hang.
// The source is named inside a folder that does not exist, so relative includes find nothing.
// Links: zv_compiler
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "compiler/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view source(reinterpret_cast<const char *>(data), size);
    const compiler::CompileResult result = compiler::compileSource(source, "/nonexistent-fuzz-folder/fuzz.qxa");
    if (!result.ok && result.message.empty())
        std::abort(); // every failure says why
    return 0;
}
