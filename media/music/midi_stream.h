// MIDI files played by FluidSynth with a General MIDI sound font, rendered as a stream.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "media/audio_stream.h"

namespace media {

// The sound font to use: $ZORVANE_SOUNDFONT when set, else the system's General MIDI default
// (Debian's default-GM.sf2 alternative) or one of the fonts Debian packages; empty when none exists.
std::string defaultSoundFont();

class MidiStream final : public AudioStream {
  public:
    ~MidiStream() override;
    // nullptr with `why` set when the bytes are no Standard MIDI File or the synthesiser cannot
    // start (no sound font).
    static std::unique_ptr<MidiStream> open(std::span<const uint8_t> bytes, const std::string &soundFont, bool looping,
                                            std::string *why);

    int sampleRate() const override;
    int channels() const override { return 2; }
    size_t read(float *out, size_t frames) override;

  private:
    MidiStream() = default;
    struct Synth;
    std::unique_ptr<Synth> synth_;
};

} // namespace media
