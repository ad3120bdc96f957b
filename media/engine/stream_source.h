// A stream played through a queue of OpenAL buffers refilled as they drain: on the loopback device
// before every block it mixes, on a sound card from the engine's feeder thread.
#pragma once

#include <AL/al.h>

#include <array>
#include <memory>
#include <vector>

#include "media/audio_stream.h"

namespace media::engine {

class Core;

class StreamSource {
  public:
    StreamSource(std::shared_ptr<AudioStream> stream, float gain);
    ~StreamSource();
    // Takes an OpenAL source and its buffers, and queues the first data; false when OpenAL has none.
    bool begin();
    void refill();
    void setGain(float gain);
    void setPitch(float ratio);
    void setPaused(bool paused);
    bool playing() const;

  private:
    static constexpr size_t kBufferFrames = 4096;
    bool fillAndQueue(ALuint buffer);

    std::shared_ptr<AudioStream> stream_;
    float gain_;
    ALuint source_ = 0;
    std::array<ALuint, 4> buffers_{};
    bool ended_ = false, paused_ = false;
    std::vector<float> decoded_;
    std::vector<int16_t> pcm_;
};

} // namespace media::engine
