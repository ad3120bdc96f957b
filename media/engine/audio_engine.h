// The sound mixing engine: OpenAL Soft behind the few operations the sound, music and video
// commands need. Nothing outside media/engine/ includes OpenAL.
//
// Two outputs. The sound card, when one opens; otherwise, and always in a headless run or when the
// mixed sound goes to a file, OpenAL Soft's loopback device, which mixes only when asked: advance()
// renders exactly as many samples as the run's clock says have passed since the start. That keeps
// a silent run's timing (a sound "plays" for its length) and makes a headless run's audio the same
// bytes every time, since the virtual clock is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_stream.h"

namespace media::engine {

constexpr int kMixRate = 44100;

// Positions and directions are the game world's: +x right, +y up, +z ahead (left-handed).
struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// 16-bit mono PCM, as every sound is held.
struct SampleData {
    int rate = kMixRate;
    std::vector<int16_t> pcm;
};

class Core;

// Sample data handed to the engine. Shared by the slots that play it (clones) and by the channel
// playing it, so it lives until the last of them lets go.
class Sample {
  public:
    Sample(std::shared_ptr<Core> core, SampleData data, unsigned buffer);
    ~Sample();
    Sample(const Sample &) = delete;
    Sample &operator=(const Sample &) = delete;
    const SampleData &data() const { return data_; }
    unsigned buffer() const { return buffer_; }

  private:
    std::shared_ptr<Core> core_;
    SampleData data_;
    unsigned buffer_;
};
using SampleRef = std::shared_ptr<Sample>;

struct PlayRequest {
    int frequency = kMixRate; // playback rate in Hz
    int volume = 255;         // 0..255
    bool looping = false;
    bool positioned = false; // a 3D sound at `position`; otherwise centred (pan 128)
    Vec3 position;
    int priority = 0; // a channel of lower priority is taken first when none is free
};

struct EngineOptions {
    bool speakers = true;                            // try the sound card first
    std::string deviceName;                          // the sound card to open; empty: the system's default
    std::string captureFile;                         // not empty: every mixed sample goes to this WAV file at finish()
    int channels = 32;                               // channels for play(); streams have their own
    std::function<uint64_t()> clockMs;               // milliseconds since the run started (the loopback's pace)
    std::function<void(const std::string &)> notify; // a line for the user (stderr)
};

class AudioEngine : public StreamPlayer {
  public:
    // The device opens when something first needs it (at once for a capture, which nullptr here
    // means failed). A sound card that does not open gives the loopback device, and `notify` hears
    // one line about it; when not even the loopback device opens, sounds fail to load.
    static std::unique_ptr<AudioEngine> start(const EngineOptions &options);
    ~AudioEngine() override;

    // True when nobody hears the mix (no sound card, or the mix goes to a file). Opens the device.
    bool onLoopback();

    // nullptr when the engine refuses the data (too long, bad rate).
    SampleRef createSample(SampleData data);

    // A channel handle, or -1. The handle goes stale when its channel is given to another play;
    // a stale handle is a stopped channel to every call below.
    int play(const SampleRef &sample, const PlayRequest &request);
    void stop(int channel);
    void setPaused(int channel, bool paused);
    bool isPlaying(int channel);
    void setFrequency(int channel, int hz);
    void setVolume(int channel, int volume255);
    void setPan(int channel, int pan255); // 0 left, 128 centre, 255 right (equal power)
    void setPosition(int channel, Vec3 position);
    void setLooping(int channel, bool looping);

    void setListener(Vec3 position, Vec3 forward, Vec3 up);
    // World units to the engine's distances (raised to 0.0001).
    void setDistanceScale(float scale);
    // How fast positioned sounds fade with distance: gain = 1 / (1 + rolloff x (distance - 1)).
    void setRolloff(float rolloff);
    // An environment 0..25 in the published reverb preset order, with its mix volume, decay time
    // in seconds and high-frequency damping; volume 0 turns reverb off.
    void setReverb(int environment, float volume, float decaySeconds, float damping);

    // The loopback device mixes up to the clock's present moment (nothing on a sound card).
    void advance();
    // Mixes `frames` more frames of the loopback device regardless of the clock (tests, benchmarks);
    // `out` receives them as interleaved 16-bit stereo when given.
    void render(size_t frames, std::vector<int16_t> *out = nullptr);
    // Mixes up to the clock, stops everything, and writes the capture file when there is one.
    bool finish(std::string &error);

    std::unique_ptr<StreamVoice> play(std::shared_ptr<AudioStream> stream, float gain) override;

  private:
    explicit AudioEngine(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core_;
};

} // namespace media::engine
