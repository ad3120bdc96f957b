// Recordings (--replay): parsed, then replayed as a run asks for them, a bounded number of times
// (a count in the file may be as large as it likes).
// Links: zv_platform
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    platform::Replay replay;
    std::string error;
    if (!replay.parse(std::string(reinterpret_cast<const char *>(data), size), "fuzz.rec", error))
        return 0;
    for (int step = 0; step < 4096 && !replay.finished(); ++step) {
        uint32_t millis = 0;
        platform::Event event;
        if (step % 2 == 0)
            replay.clock(millis);
        else
            replay.poll(event);
    }
    return 0;
}
