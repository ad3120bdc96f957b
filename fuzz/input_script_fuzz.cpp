// The input scripts of headless runs (--input): events and game controller steps by frame.
// Links: zv_platform
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<platform::headless::ScriptEvent> events;
    std::vector<platform::headless::ControllerStep> steps;
    std::string error;
    platform::headless::parseInputScript(text, "fuzz.txt", events, error, &steps);
    return 0;
}
