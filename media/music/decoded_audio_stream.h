// Any audio file FFmpeg's libraries read (WAV, MP3, Ogg Vorbis, FLAC, ... and the sound track of a
// video), decoded as it plays and converted to 44.1 kHz stereo.
#pragma once

#include <memory>
#include <string>

#include "media/audio_stream.h"

namespace media {

class DecodedAudioStream final : public AudioStream {
  public:
    ~DecodedAudioStream() override;
    // nullptr with `why` set when the file cannot be opened or has no audio the libraries decode.
    static std::unique_ptr<DecodedAudioStream> open(const std::string &path, bool looping, std::string *why);

    int sampleRate() const override;
    int channels() const override { return 2; }
    size_t read(float *out, size_t frames) override;

  private:
    DecodedAudioStream() = default;
    struct Decoder;
    std::unique_ptr<Decoder> decoder_;
    std::string path_;
    bool looping_ = false;
};

} // namespace media
