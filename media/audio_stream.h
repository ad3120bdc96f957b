// The boundary between what decodes sound as it plays (music, a video's sound track) and the audio
// engine that mixes it: the engine pulls PCM from a stream as its buffers drain, so music and video
// sound reach the speakers and a headless run's audio capture through the same mixer as sounds.
//
// The sound family keeps the machine's engine as `m.families.get<media::StreamPlayer>()` (nullptr
// until sound has started); music and animations play through it and never open a device of their own.
#pragma once

#include <cstddef>
#include <memory>

namespace media {

// PCM made on demand. Called from the engine's mixing thread; a stream is used by one voice at a time.
// (On a sound card that is a feeder thread of the engine; on the loopback device, which headless runs
// and --audio-out use, it is the thread that drives the engine, the host's: read() may run either way.)
class AudioStream {
  public:
    virtual ~AudioStream() = default;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0; // 1 or 2
    // Writes up to `frames` frames of interleaved samples in [-1, 1]; returns how many it wrote.
    // Fewer than asked means the stream has ended (a looping stream rewinds itself and never ends).
    virtual size_t read(float *out, size_t frames) = 0;
};

// One stream being played. Destroying it stops the stream.
class StreamVoice {
  public:
    virtual ~StreamVoice() = default;
    virtual void setGain(float gain) = 0;   // 0 silent .. 1 as decoded
    virtual void setPitch(float ratio) = 0; // 1 as decoded
    virtual void pause() = 0;
    virtual void resume() = 0;
    // True until the stream has ended and everything it gave has been heard.
    virtual bool playing() const = 0;
};

class StreamPlayer {
  public:
    virtual ~StreamPlayer() = default;
    virtual std::unique_ptr<StreamVoice> play(std::shared_ptr<AudioStream> stream, float gain) = 0;
};

} // namespace media
