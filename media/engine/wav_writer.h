// A 16-bit PCM wave file's bytes: the 44-byte header and the samples, little-endian.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace media::engine {

std::string pcm16WavFile(std::span<const int16_t> samples, int channels, int rate);

} // namespace media::engine
