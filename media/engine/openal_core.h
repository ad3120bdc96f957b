// The engine's OpenAL state: one device and context, the channels sounds play on, the streams, the
// reverb slot, and for the loopback device its clock and capture. Inside media/engine/ only.
//
// OpenAL's current context belongs to the process, so every call into OpenAL happens under
// Core::Lock, which also makes this core's context current: two engines in one process (tests,
// the benchmark) never mix up their sources.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "media/engine/audio_engine.h"

namespace media::engine {

class StreamSource;

// A channel plays a positioned sound on its first source, placed in the world. Any other sound
// plays on both, the first hard left and the second hard right, started together, with the pan
// dividing the level between them with equal power (cos and sin of 0..90 degrees): the library's
// own panning of a direction ahead is uneven (full on one side already at 60 degrees).
struct Channel {
    ALuint sources[2] = {0, 0};
    uint32_t generation = 0;
    SampleRef sample; // what the sources hold, kept alive while they may still play
    int priority = 0;
    uint64_t startOrder = 0;
    bool positioned = false;
    float gain = 1.0f;
    int pan = 128;

    ALuint source() const { return sources[0]; }
    ALsizei used() const { return positioned ? 1 : 2; }
    ALint state() const;
    bool busy() const; // playing or paused
    void setGains() const;
    void setSourcef(ALenum parameter, float value) const;
    void setSourcei(ALenum parameter, ALint value) const;
};

struct EfxCalls {
    LPALGENEFFECTS genEffects = nullptr;
    LPALDELETEEFFECTS deleteEffects = nullptr;
    LPALEFFECTI effecti = nullptr;
    LPALEFFECTF effectf = nullptr;
    LPALGENAUXILIARYEFFECTSLOTS genSlots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS deleteSlots = nullptr;
    LPALAUXILIARYEFFECTSLOTI sloti = nullptr;
};

class Core {
  public:
    class Lock {
      public:
        explicit Lock(const Core &core);
        ~Lock();

      private:
        std::unique_lock<std::recursive_mutex> hold_;
    };

    ~Core();

    // Opens the device the options ask for; false with `why` set when nothing opened.
    bool open(const EngineOptions &options, std::string &notice, std::string &why);

    Channel *channel(int handle); // nullptr when stale or out of range (under the lock)
    int acquireChannel(int priority);
    void releaseFinished(Channel &c);
    void placeChannel(Channel &c, const PlayRequest &request);
    void applyDistanceScale();

    void addStream(StreamSource *s);
    void removeStream(StreamSource *s);
    void refillStreams();
    void advanceTo(uint64_t frames);
    void renderBlock(size_t frames, std::vector<int16_t> *out);
    bool anythingPlaying();

    ALCdevice *device = nullptr;
    ALCcontext *context = nullptr;
    bool loopback = false;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    EfxCalls efx;
    ALuint reverbSlot = 0, reverbEffect = 0;
    ALenum reverbType = 0;

    std::vector<Channel> channels;
    uint64_t plays = 0;
    float distanceScale = 1.0f, rolloff = 0.002f;

    EngineOptions options;
    uint64_t renderedFrames = 0;
    std::vector<int16_t> captured; // interleaved stereo, when capturing

    std::vector<StreamSource *> streams;

  private:
    void startFeeder();
    void stopFeeder();

    static std::recursive_mutex &processLock();
    std::vector<float> mixed_;
    std::thread feeder_;
    std::atomic<bool> feederStop_{false};
};

} // namespace media::engine
