// Recording from the default capture device (the microphone) as 16-bit mono samples, through SDL's
// audio capture: its disk driver reads a file as the microphone, so recording can be tested.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class AudioCapture {
  public:
    virtual ~AudioCapture() = default;
    // Stops recording and hands over what was recorded (at most the capacity it was started with).
    virtual std::vector<int16_t> stop() = 0;
    // Samples recorded so far.
    virtual size_t recorded() const = 0;
};

// Starts recording up to `capacity` samples at `rate` Hz; nullptr with `error` set when no capture
// device opens.
std::unique_ptr<AudioCapture> startAudioCapture(int rate, size_t capacity, std::string &error);

} // namespace platform
