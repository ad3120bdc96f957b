// How much memory the system can still hand out, for the program's memory query.
#pragma once

#include <cstdint>

namespace platform {

// Bytes that could still be committed: the memory available without swapping out, plus free swap
// space (Linux's MemAvailable and SwapFree). 0 when the system does not say.
uint64_t availableMemoryBytes();

} // namespace platform
