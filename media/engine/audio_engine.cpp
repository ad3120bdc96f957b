/*
 * Mixes sounds and streamed audio through OpenAL, either on a sound card or on a loopback device
 * that the host advances by its own clock and that can capture to a wave file. Every public call
 * takes the core's lock; calls that change or query a channel first call advance, which on
 * loopback mixes up to the host clock's present time. Samples own an OpenAL buffer, and channels
 * numbered by handles are played from the core's channel table with a priority. Streams are
 * wrapped in a StreamSource registered with the core, and finish writes the capture once the run
 * is over.
 */
#include "media/engine/audio_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "media/engine/openal_core.h"
#include "media/engine/stream_source.h"
#include "media/engine/wav_writer.h"
#include "platform/files.h"

namespace media::engine {
namespace {

// With 2 bytes a sample, 2^28 samples make 2^29 bytes, within the positive range of a signed
// 32-bit int.
constexpr size_t kMaxSampleFrames = size_t{1} << 28; // OpenAL sizes buffers in a signed int of bytes
constexpr int kMaxRate = 768000;

class EngineStreamVoice : public StreamVoice {
  public:
    EngineStreamVoice(std::shared_ptr<Core> core, std::unique_ptr<StreamSource> source)
        : core_(std::move(core)), source_(std::move(source)) {}
    // Unregisters the source under the core's lock before destroying it, so the mixer never finds
    // a destroyed source in its list.
    ~EngineStreamVoice() override {
        Core::Lock lock(*core_);
        core_->removeStream(source_.get());
        source_.reset();
    }
    void setGain(float gain) override {
        Core::Lock lock(*core_);
        source_->setGain(gain);
    }
    void setPitch(float ratio) override {
        Core::Lock lock(*core_);
        source_->setPitch(ratio);
    }
    void pause() override {
        Core::Lock lock(*core_);
        source_->setPaused(true);
    }
    void resume() override {
        Core::Lock lock(*core_);
        source_->setPaused(false);
    }
    bool playing() const override {
        Core::Lock lock(*core_);
        return source_->playing();
    }

  private:
    std::shared_ptr<Core> core_;
    std::unique_ptr<StreamSource> source_;
};

} // namespace

Sample::Sample(std::shared_ptr<Core> core, SampleData data, unsigned buffer)
    : core_(std::move(core)), data_(std::move(data)), buffer_(buffer) {}

Sample::~Sample() {
    Core::Lock lock(*core_);
    alDeleteBuffers(1, &buffer_);
}

std::unique_ptr<AudioEngine> AudioEngine::start(const EngineOptions &options) {
    auto core = std::make_shared<Core>();
    core->options = options;
    // A capture starts with the run; otherwise the device opens when something first needs it,
    // which spares every run that makes no sound the library's start (tens of milliseconds).
    if (!options.captureFile.empty() && !core->ready())
        return nullptr;
    return std::unique_ptr<AudioEngine>(new AudioEngine(std::move(core)));
}

AudioEngine::AudioEngine(std::shared_ptr<Core> core) : core_(std::move(core)) {}

AudioEngine::~AudioEngine() {
    Core::Lock lock(*core_);
    // Releases every channel that still has a source while the core's lock is held.
    for (Channel &c : core_->channels)
        if (c.source())
            core_->releaseFinished(c);
}

bool AudioEngine::onLoopback() {
    Core::Lock lock(*core_);
    return core_->ready() && core_->loopback;
}

SampleRef AudioEngine::createSample(SampleData data) {
    if (data.rate <= 0 || data.rate > kMaxRate || data.pcm.size() > kMaxSampleFrames)
        return nullptr;
    Core::Lock lock(*core_);
    if (!core_->ready())
        return nullptr;
    // Clears any earlier error so the check after alGenBuffers sees only this call's result.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    // An empty sound still needs a buffer OpenAL accepts: one silent sample, never heard for long.
    const int16_t silence = 0;
    const int16_t *pcm = data.pcm.empty() ? &silence : data.pcm.data();
    const size_t frames = std::max<size_t>(data.pcm.size(), 1);
    // Mono 16-bit; the byte count fits the cast because frames is at most kMaxSampleFrames.
    alBufferData(buffer, AL_FORMAT_MONO16, pcm, static_cast<ALsizei>(frames * sizeof(int16_t)), data.rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return nullptr;
    }
    return std::make_shared<Sample>(core_, std::move(data), buffer);
}

int AudioEngine::play(const SampleRef &sample, const PlayRequest &request) {
    if (!sample)
        return -1;
    Core::Lock lock(*core_);
    advance();
    // The priority decides whether a busy channel can be taken; a handle with no channel makes
    // play return -1.
    const int handle = core_->acquireChannel(request.priority);
    Channel *c = core_->channel(handle);
    if (!c)
        return -1;
    c->sample = sample;
    core_->placeChannel(*c, request);
    c->setSourcei(AL_BUFFER, static_cast<ALint>(sample->buffer()));
    c->setSourcei(AL_LOOPING, request.looping ? AL_TRUE : AL_FALSE);
    // Pitch is the requested rate over the sample's own: 44100 for a 22050 Hz sample gives 2.0; a
    // frequency of 0 or less counts as 1.
    c->setSourcef(AL_PITCH, static_cast<float>(std::max(request.frequency, 1)) / sample->data().rate);
    // With a reverb slot present, each of the channel's sources sends to it with no filter.
    if (core_->reverbSlot)
        for (ALsizei k = 0; k < c->used(); ++k)
            alSource3i(c->sources[k], AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(core_->reverbSlot), 0,
                       AL_FILTER_NULL);
    alSourcePlayv(c->used(), c->sources);
    return handle;
}

void AudioEngine::stop(int channel) {
    Core::Lock lock(*core_);
    advance();
    if (Channel *c = core_->channel(channel))
        core_->releaseFinished(*c);
}

void AudioEngine::setPaused(int channel, bool paused) {
    Core::Lock lock(*core_);
    advance();
    Channel *c = core_->channel(channel);
    if (!c)
        return;
    const ALint state = c->state();
    // Only a playing channel is paused and only a paused one resumed, so a stopped channel does
    // not restart.
    if (paused && state == AL_PLAYING)
        alSourcePausev(c->used(), c->sources);
    else if (!paused && state == AL_PAUSED)
        alSourcePlayv(c->used(), c->sources);
}

bool AudioEngine::isPlaying(int channel) {
    Core::Lock lock(*core_);
    advance();
    Channel *c = core_->channel(channel);
    return c && c->busy();
}

void AudioEngine::setFrequency(int channel, int hz) {
    Core::Lock lock(*core_);
    advance();
    if (Channel *c = core_->channel(channel); c && c->sample)
        c->setSourcef(AL_PITCH, static_cast<float>(std::max(hz, 1)) / c->sample->data().rate);
}

void AudioEngine::setVolume(int channel, int volume255) {
    Core::Lock lock(*core_);
    advance();
    if (Channel *c = core_->channel(channel)) {
        // 0..255 maps to a gain of 0..1, values outside it clamped: 128 gives about 0.502.
        c->gain = std::clamp(volume255, 0, 255) / 255.0f;
        c->setGains();
    }
}

void AudioEngine::setPan(int channel, int pan255) {
    Core::Lock lock(*core_);
    advance();
    // Pan applies only to channels that are not positioned in 3D; the position in setPosition
    // applies only to positioned ones.
    if (Channel *c = core_->channel(channel); c && !c->positioned) {
        c->pan = std::clamp(pan255, 0, 255);
        c->setGains();
    }
}

void AudioEngine::setPosition(int channel, Vec3 position) {
    Core::Lock lock(*core_);
    advance();
    if (Channel *c = core_->channel(channel); c && c->positioned)
        alSource3f(c->source(), AL_POSITION, position.x, position.y, -position.z);
}

void AudioEngine::setLooping(int channel, bool looping) {
    Core::Lock lock(*core_);
    if (Channel *c = core_->channel(channel))
        c->setSourcei(AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

void AudioEngine::setListener(Vec3 position, Vec3 forward, Vec3 up) {
    Core::Lock lock(*core_);
    advance();
    core_->listenerPosition = position;
    core_->listenerForward = forward;
    core_->listenerUp = up;
    core_->applyListener();
}

void AudioEngine::setDistanceScale(float scale) {
    Core::Lock lock(*core_);
    advance();
    // The lower bound keeps the scale above zero.
    core_->distanceScale = clampFinite(scale, 0.0001f, std::numeric_limits<float>::max());
    core_->applyDistanceScale();
}

void AudioEngine::setRolloff(float rolloff) {
    Core::Lock lock(*core_);
    advance();
    core_->rolloff = clampFinite(rolloff, 0.0f, 1.0e6f);
    core_->applyDistanceScale();
}

void AudioEngine::setReverb(int environment, float volume, float decaySeconds, float damping) {
    Core::Lock lock(*core_);
    advance();
    core_->reverb = {environment, volume, decaySeconds, damping};
    core_->applyReverb();
}

void AudioEngine::advance() {
    Core::Lock lock(*core_);
    // Only the loopback device with a clock is advanced; on a sound card the device plays on its
    // own.
    if (!core_->loopback || !core_->options.clockMs)
        return;
    // The clock's milliseconds become mix frames: 1500 ms is 1.5 × kMixRate frames.
    core_->advanceTo(core_->options.clockMs() * kMixRate / 1000);
}

void AudioEngine::render(size_t frames, std::vector<int16_t> *out) {
    Core::Lock lock(*core_);
    if (!core_->ready() || !core_->loopback)
        return;
    while (frames > 0) {
        // Renders at most 1024 frames at a time: 2500 frames go as 1024, 1024 and 452.
        const size_t block = std::min<size_t>(frames, 1024);
        core_->renderBlock(block, out);
        frames -= block;
    }
}

bool AudioEngine::finish(std::string &error) {
    Core::Lock lock(*core_);
    advance();
    // Channels are released before the capture is written, so nothing is left playing afterwards.
    for (Channel &c : core_->channels)
        if (c.source())
            core_->releaseFinished(c);
    if (core_->options.captureFile.empty())
        return true;
    if (core_->captured.size() >= Core::kMaxCapturedSamples && core_->options.notify)
        core_->options.notify("zorvane: the audio file holds the run's first 6.7 hours only (a wave file's limit)");
    // The capture is written as 16-bit stereo at the mixing rate; it is cleared once converted,
    // and the file is replaced only if the whole write succeeds.
    const std::string bytes = pcm16WavFile(core_->captured, 2, kMixRate);
    core_->captured.clear();
    if (!platform::writeFileAtomically(core_->options.captureFile, bytes, &error)) {
        error = "cannot write the audio file " + core_->options.captureFile + ": " + error;
        return false;
    }
    return true;
}

std::unique_ptr<StreamVoice> AudioEngine::play(std::shared_ptr<AudioStream> stream, float gain) {
    if (!stream)
        return nullptr;
    Core::Lock lock(*core_);
    if (!core_->ready())
        return nullptr;
    advance();
    // A stream whose begin fails is dropped here and never registered with the core.
    auto source = std::make_unique<StreamSource>(std::move(stream), gain);
    if (!source->begin())
        return nullptr;
    core_->addStream(source.get());
    return std::make_unique<EngineStreamVoice>(core_, std::move(source));
}

} // namespace media::engine
