// Measuring mixed sound in tests: level, zero crossings, and tones to measure.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "media/engine/audio_engine.h"

namespace media::testing {

// A sine tone of `amplitude` (0..1 of full scale) as a 16-bit mono sample.
inline engine::SampleData toneSample(double hz, double seconds, int rate, float amplitude) {
    engine::SampleData data;
    data.rate = rate;
    const size_t frames = static_cast<size_t>(seconds * rate);
    for (size_t k = 0; k < frames; ++k)
        data.pcm.push_back(static_cast<int16_t>(std::lrint(amplitude * 32767 * std::sin(2 * M_PI * hz * k / rate))));
    return data;
}

// Root mean square of one channel of interleaved stereo.
inline double rms(const std::vector<int16_t> &stereo, int channel) {
    double sum = 0;
    size_t n = 0;
    for (size_t k = static_cast<size_t>(channel); k < stereo.size(); k += 2, ++n)
        sum += static_cast<double>(stereo[k]) * stereo[k];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// Sign changes per second of one channel of interleaved stereo at the mixing rate (twice the
// frequency of a pure tone).
inline double crossingsPerSecond(const std::vector<int16_t> &stereo, int channel) {
    size_t crossings = 0, n = 0;
    int previous = 0;
    for (size_t k = static_cast<size_t>(channel); k < stereo.size(); k += 2, ++n) {
        const int sign = stereo[k] > 0 ? 1 : stereo[k] < 0 ? -1 : 0;
        if (sign != 0 && previous != 0 && sign != previous)
            ++crossings;
        if (sign != 0)
            previous = sign;
    }
    return n ? static_cast<double>(crossings) * engine::kMixRate / static_cast<double>(n) : 0;
}

} // namespace media::testing
