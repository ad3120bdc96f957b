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

// `v` within [lo, hi]; lo when it is not a number.
float clampFinite(float v, float lo, float hi);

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

    // Opens the device the options ask for, once; false when nothing opened (`options.notify` is told
    // why, and of a fallback to the loopback device).
    bool ready();
    bool opened() const { return context != nullptr; }

    void applyListener();
    void applyReverb();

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
    // Settings kept before the device opens, and applied when it does.
    float distanceScale = 1.0f, rolloff = 0.002f;
    Vec3 listenerPosition, listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
    struct Reverb {
        int environment = -1;
        float volume = 0, decaySeconds = 0, damping = 0;
    } reverb;

    EngineOptions options;
    uint64_t renderedFrames = 0;
    // Interleaved stereo, when capturing: as much as a wave file's 32-bit sizes can hold (6.7 hours).
    static constexpr size_t kMaxCapturedSamples = (size_t{0xFFFFFFFF} - 36) / 2 / 2 * 2;
    std::vector<int16_t> captured;

    std::vector<StreamSource *> streams;

  private:
    bool open(std::string &notice, std::string &why);
    void startFeeder();
    void stopFeeder();

    static std::recursive_mutex &processLock();
    std::vector<float> mixed_;
    std::thread feeder_;
    std::atomic<bool> feederStop_{false};
    bool tried_ = false;
};

} // namespace media::engine
