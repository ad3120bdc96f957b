#include "platform/system_memory.h"

#include <cstdlib>
#include <string>

#include "platform/files.h"

namespace platform {
namespace {

// The value of a "/proc/meminfo" line in kilobytes; 0 when the line is missing. `lines` starts with
// a line break, so that every label follows one.
uint64_t kilobytesOf(const std::string &lines, const char *label) {
    const std::string key = std::string("\n") + label + ":";
    const size_t at = lines.find(key);
    return at == std::string::npos ? 0 : std::strtoull(lines.c_str() + at + key.size(), nullptr, 10);
}

} // namespace

uint64_t availableMemoryBytes() {
    std::string meminfo;
    if (!readFile("/proc/meminfo", meminfo))
        return 0;
    meminfo.insert(0, 1, '\n');
    return (kilobytesOf(meminfo, "MemAvailable") + kilobytesOf(meminfo, "SwapFree")) * 1024;
}

} // namespace platform
