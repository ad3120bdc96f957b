// Tracker modules (MOD, S3M, XM, IT and the other formats libopenmpt reads) rendered as a stream.
// Dither is off, so the same module renders the same samples every run.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "media/audio_stream.h"

namespace media {

// Larger files are refused before they are read: no module anybody plays comes near it.
inline constexpr size_t kMaxMusicFileBytes = 64u << 20;
inline constexpr int kMusicSampleRate = 44100;

class ModuleStream final : public AudioStream {
  public:
    ~ModuleStream() override;
    // nullptr with `why` set when libopenmpt does not take the bytes.
    static std::unique_ptr<ModuleStream> open(std::span<const uint8_t> bytes, bool looping, std::string *why);

    int sampleRate() const override { return kMusicSampleRate; }
    int channels() const override { return 2; }
    size_t read(float *out, size_t frames) override;
    // One pass through the order list, as the module states it.
    double durationSeconds() const;

  private:
    explicit ModuleStream(void *module) : module_(module) {}
    void *module_; // openmpt_module, kept out of this header
};

} // namespace media
