// Sound files decoded into 16-bit mono samples at the file's own rate, through libsndfile: every
// wave encoding (PCM 8 to 32 bits, float, A-law, mu-law, IMA and MS ADPCM) and the other formats the
// library reads. Stereo and wider files are mixed down to one channel.
#pragma once

#include <string>
#include <string_view>

#include "media/engine/audio_engine.h"

namespace media {

// Sound files above this size are refused before they are read.
constexpr size_t kMaxSoundFileBytes = size_t{256} << 20;

// False with `why` set when the bytes are no sound file the library can decode, or a broken one.
bool decodeSound(std::string_view bytes, engine::SampleData &out, std::string &why);
// Reads and decodes a file.
bool readSoundFile(const std::string &path, engine::SampleData &out, std::string &why);

} // namespace media
