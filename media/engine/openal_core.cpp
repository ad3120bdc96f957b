/*
 * Drives OpenAL for the engine: Core opens a sound card or falls back to the loopback device,
 * hands out channels (pairs of sources) by handle, keeps listener, distance and reverb settings,
 * and for the loopback device mixes on demand up to a frame count derived from the run's clock,
 * capturing the result when asked. Streams register with Core and are refilled either by a feeder
 * thread every 10 ms (sound card) or just before each loopback block is rendered. Every OpenAL
 * call is meant to run under Core::Lock, which serialises the process and makes this core's
 * context current.
 */
#include "media/engine/openal_core.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "media/engine/reverb_presets.h"
#include "media/engine/stream_source.h"
#include "platform/quiet_stderr.h"

namespace media::engine {
namespace {

// Handles stay below 2^30 because generations wrap at 2^20; e.g. channel 3 in generation 5 is
// handle 3 + 5 x 1024 = 5123.
constexpr int kHandleStride = 1024; // channel handle = index + generation x stride
// advanceTo mixes in pieces of at most this many frames, so a long catch-up reuses the same buffer
// sizes.
constexpr size_t kBlockFrames = 1024;
// Stereo sources requested from the device for streams, separate from the mono pairs used by
// channels.
constexpr int kStreamSources = 16;

} // namespace

// Any non-finite input, including +infinity, yields lo rather than hi.
float clampFinite(float v, float lo, float hi) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
}

// Defaults to AL_STOPPED, so a failed query reads as a stopped source.
ALint Channel::state() const {
    ALint state = AL_STOPPED;
    alGetSourcei(source(), AL_SOURCE_STATE, &state);
    return state;
}

bool Channel::busy() const {
    const ALint s = state();
    return s == AL_PLAYING || s == AL_PAUSED;
}

// Equal-power pan: the angle runs 0..90 degrees as pan runs 0..255, the halves scaled by 128 below
// centre and 127 above so both ends are exact. Pan 0 gives angle 0 (left 1, right 0); 128 gives 45
// degrees (both about 0.707); 255 gives 90 degrees (left 0, right 1).
void Channel::setGains() const {
    if (positioned) {
        alSourcef(sources[0], AL_GAIN, gain);
        return;
    }
    const double half = pan >= 128 ? 127.0 : 128.0;
    const double angle = (M_PI / 4) * (1.0 + (std::clamp(pan, 0, 255) - 128) / half);
    alSourcef(sources[0], AL_GAIN, gain * static_cast<float>(std::cos(angle)));
    alSourcef(sources[1], AL_GAIN, gain * static_cast<float>(std::sin(angle)));
}

// Touches only the sources the channel uses: one for a positioned sound, both otherwise.
void Channel::setSourcef(ALenum parameter, float value) const {
    for (ALsizei k = 0; k < used(); ++k)
        alSourcef(sources[k], parameter, value);
}

void Channel::setSourcei(ALenum parameter, ALint value) const {
    for (ALsizei k = 0; k < used(); ++k)
        alSourcei(sources[k], parameter, value);
}

// One mutex for the whole process because the current OpenAL context is process-wide; recursive so
// a method holding the lock can call another that takes it.
std::recursive_mutex &Core::processLock() {
    static std::recursive_mutex lock;
    return lock;
}

// The context is switched only when it differs, so nested locks on one engine cost no extra call.
Core::Lock::Lock(const Core &core) : hold_(processLock()) {
    if (core.context && alcGetCurrentContext() != core.context)
        alcMakeContextCurrent(core.context);
}

Core::Lock::~Lock() = default;

// The feeder is stopped before taking the lock: it takes the same lock each cycle, and joining it
// while holding the lock would wait forever.
Core::~Core() {
    stopFeeder();
    Lock lock(*this);
    for (Channel &c : channels) {
        if (c.source()) {
            releaseFinished(c);
            alDeleteSources(2, c.sources);
        }
    }
    // The effect is detached from the slot before either is deleted.
    if (reverbSlot) {
        efx.sloti(reverbSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        efx.deleteSlots(1, &reverbSlot);
    }
    if (reverbEffect)
        efx.deleteEffects(1, &reverbEffect);
    // The context stops being current before it is destroyed.
    if (alcGetCurrentContext() == context)
        alcMakeContextCurrent(nullptr);
    if (context)
        alcDestroyContext(context);
    if (device)
        alcCloseDevice(device);
}

// Opening is attempted once; later calls report the earlier outcome without retrying. The notice
// covers both a fallback to loopback and outright failure.
bool Core::ready() {
    if (tried_)
        return opened();
    tried_ = true;
    std::string notice, why;
    const bool ok = open(notice, why);
    if (!ok)
        notice = "zorvane: sound is not available: " + why;
    if (!notice.empty() && options.notify)
        options.notify(notice);
    return ok;
}

bool Core::open(std::string &notice, std::string &why) {
    // The first eight values are four key/value pairs a sound card accepts; the format pairs that
    // follow are only meaningful to the loopback device. With 32 channels the mono source count is
    // 65.
    const ALCint attributes[] = {ALC_FREQUENCY,
                                 kMixRate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_MONO_SOURCES,
                                 2 * std::max(options.channels, 1) + 1, // two for every channel, one to spare
                                 ALC_STEREO_SOURCES,
                                 kStreamSources,
                                 ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 0};
    if (options.speakers && options.captureFile.empty()) {
        // The format attributes only concern a loopback device: a sound card's context ends them.
        std::vector<ALCint> cardAttributes(attributes, attributes + 8);
        // Terminates the shortened list, as OpenAL attribute lists end in 0.
        cardAttributes.push_back(0);
        {
            // Without a card the sound system says so in many lines of its own; ours is one.
            platform::QuietStderr quiet;
            device = alcOpenDevice(options.deviceName.empty() ? nullptr : options.deviceName.c_str());
            if (device) {
                context = alcCreateContext(device, cardAttributes.data());
                if (!context) {
                    alcCloseDevice(device);
                    device = nullptr;
                }
            }
        }
        if (!device)
            notice = "zorvane: no sound card could be opened; sounds play silently";
    }
    // Reached when the card was not tried (speakers off or capturing) or did not open.
    if (!device) {
        auto openLoopback =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        // renderSamples is kept for renderBlock; both entry points must exist before a loopback
        // device is usable.
        renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!openLoopback || !renderSamples) {
            why = "the sound library has no loopback device";
            return false;
        }
        device = openLoopback(nullptr);
        if (device)
            context = alcCreateContext(device, attributes);
        if (!context) {
            why = "the sound library's loopback device did not open";
            return false;
        }
        loopback = true;
    }
    // Setup below needs the new context current, which the lock ensures.
    Lock lock(*this);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    if (alcIsExtensionPresent(device, "ALC_EXT_EFX")) {
        efx.genEffects = reinterpret_cast<LPALGENEFFECTS>(alGetProcAddress("alGenEffects"));
        efx.deleteEffects = reinterpret_cast<LPALDELETEEFFECTS>(alGetProcAddress("alDeleteEffects"));
        efx.effecti = reinterpret_cast<LPALEFFECTI>(alGetProcAddress("alEffecti"));
        efx.effectf = reinterpret_cast<LPALEFFECTF>(alGetProcAddress("alEffectf"));
        efx.genSlots = reinterpret_cast<LPALGENAUXILIARYEFFECTSLOTS>(alGetProcAddress("alGenAuxiliaryEffectSlots"));
        efx.deleteSlots =
            reinterpret_cast<LPALDELETEAUXILIARYEFFECTSLOTS>(alGetProcAddress("alDeleteAuxiliaryEffectSlots"));
        efx.sloti = reinterpret_cast<LPALAUXILIARYEFFECTSLOTI>(alGetProcAddress("alAuxiliaryEffectSloti"));
        if (efx.genEffects && efx.deleteEffects && efx.effecti && efx.effectf && efx.genSlots && efx.deleteSlots &&
            efx.sloti) {
            // Clears any stale error so the check after generating reflects only these two calls;
            // on failure reverb stays off because applyReverb returns early on a zero slot.
            alGetError();
            efx.genSlots(1, &reverbSlot);
            efx.genEffects(1, &reverbEffect);
            if (alGetError() != AL_NO_ERROR)
                reverbSlot = reverbEffect = 0;
        }
    }
    // Channels start without sources; acquireChannel generates each pair on first use.
    channels.resize(static_cast<size_t>(std::max(options.channels, 1)));
    // Settings made before the device opened are applied now.
    applyListener();
    applyReverb();
    // The mix starts at the run's start, whenever the device opened: a capture gets the silence
    // before the first sound too.
    if (loopback && options.clockMs)
        advanceTo(options.clockMs() * kMixRate / 1000);
    return true;
}

void Core::applyListener() {
    if (!opened())
        return;
    // The world is left-handed with +z ahead while OpenAL looks down -z, so every z is negated on
    // the way in.
    alListener3f(AL_POSITION, listenerPosition.x, listenerPosition.y, -listenerPosition.z);
    const ALfloat orientation[] = {listenerForward.x, listenerForward.y, -listenerForward.z,
                                   listenerUp.x,      listenerUp.y,      -listenerUp.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

void Core::applyReverb() {
    if (!reverbSlot)
        return;
    const EFXEAXREVERBPROPERTIES *preset = reverbPreset(reverb.environment);
    // A volume that is zero, negative or NaN, or an environment outside the presets, detaches the
    // effect and so silences reverb.
    if (!preset || !(reverb.volume > 0)) {
        efx.sloti(reverbSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        return;
    }
    const ALuint effect = reverbEffect;
    efx.effecti(effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    efx.effectf(effect, AL_REVERB_DENSITY, preset->flDensity);
    efx.effectf(effect, AL_REVERB_DIFFUSION, preset->flDiffusion);
    efx.effectf(effect, AL_REVERB_GAIN, clampFinite(reverb.volume, 0.0f, 1.0f));
    efx.effectf(effect, AL_REVERB_GAINHF, preset->flGainHF);
    efx.effectf(effect, AL_REVERB_DECAY_TIME, clampFinite(reverb.decaySeconds, 0.1f, 20.0f));
    efx.effectf(effect, AL_REVERB_DECAY_HFRATIO, clampFinite(reverb.damping, 0.1f, 2.0f));
    efx.effectf(effect, AL_REVERB_REFLECTIONS_GAIN, preset->flReflectionsGain);
    efx.effectf(effect, AL_REVERB_REFLECTIONS_DELAY, preset->flReflectionsDelay);
    efx.effectf(effect, AL_REVERB_LATE_REVERB_GAIN, preset->flLateReverbGain);
    efx.effectf(effect, AL_REVERB_LATE_REVERB_DELAY, preset->flLateReverbDelay);
    efx.effectf(effect, AL_REVERB_AIR_ABSORPTION_GAINHF, preset->flAirAbsorptionGainHF);
    efx.effectf(effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, preset->flRoomRolloffFactor);
    efx.effecti(effect, AL_REVERB_DECAY_HFLIMIT, preset->iDecayHFLimit);
    // Reattaching the effect copies its new parameters into the slot; changing the effect alone
    // would not reach the mix.
    efx.sloti(reverbSlot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect));
}

// Decodes index and generation from the handle, e.g. 5123 gives index 3 and generation 5, and
// accepts it only if that channel has sources and is still in that generation.
Channel *Core::channel(int handle) {
    if (handle < 0)
        return nullptr;
    const size_t index = static_cast<size_t>(handle % kHandleStride);
    if (index >= channels.size())
        return nullptr;
    Channel &c = channels[index];
    return c.source() && c.generation == static_cast<uint32_t>(handle / kHandleStride) ? &c : nullptr;
}

// A free channel, else the lowest priority's oldest; the chosen channel is stopped and renamed.
int Core::acquireChannel(int priority) {
    // Scans all channels: the first idle one wins at once; otherwise the busy channel with the
    // lowest priority not above the request, the oldest start among equals. For a request of
    // priority 1 with busy channels (0, start 7), (0, start 3), (2, start 1), the one started
    // third is taken.
    Channel *chosen = nullptr;
    for (Channel &c : channels) {
        if (!c.source()) {
            alGetError();
            alGenSources(2, c.sources);
            // A pair that cannot be generated is zeroed and skipped, so a later call tries again.
            if (alGetError() != AL_NO_ERROR) {
                c.sources[0] = c.sources[1] = 0;
                continue;
            }
        }
        if (!c.busy()) {
            chosen = &c;
            break;
        }
        if (c.priority <= priority && (!chosen || c.priority < chosen->priority ||
                                       (c.priority == chosen->priority && c.startOrder < chosen->startOrder)))
            chosen = &c;
    }
    if (!chosen)
        return -1;
    releaseFinished(*chosen);
    // Bumping the generation makes every earlier handle for this channel stale.
    chosen->generation = (chosen->generation + 1) % (1u << 20);
    chosen->priority = priority;
    chosen->startOrder = ++plays;
    return static_cast<int>(chosen - channels.data()) + static_cast<int>(chosen->generation) * kHandleStride;
}

void Core::releaseFinished(Channel &c) {
    // Buffers are detached so the sample's buffer is no longer held by a source, then the sample
    // reference is dropped.
    alSourceStopv(2, c.sources);
    for (ALuint source : c.sources)
        alSourcei(source, AL_BUFFER, 0);
    c.sample.reset();
}

void Core::placeChannel(Channel &c, const PlayRequest &request) {
    c.positioned = request.positioned;
    c.pan = 128;
    // Volume 0..255 maps to gain 0..1, e.g. 128 gives about 0.502; the pan resets to centre for
    // each play.
    c.gain = std::clamp(request.volume, 0, 255) / 255.0f;
    if (request.positioned) {
        alSourcei(c.source(), AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(c.source(), AL_POSITION, request.position.x, request.position.y, -request.position.z);
        // The reference distance is the inverse of the distance scale, e.g. scale 0.01 puts full
        // level out to 100 world units.
        alSourcef(c.source(), AL_REFERENCE_DISTANCE, 1.0f / distanceScale);
        alSourcef(c.source(), AL_ROLLOFF_FACTOR, rolloff);
    } else {
        // Unpositioned sounds use two listener-relative sources at hard left and right with no
        // rolloff, so distance never changes them and setGains alone sets the balance.
        for (int side = 0; side < 2; ++side) {
            alSourcei(c.sources[side], AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(c.sources[side], AL_POSITION, side == 0 ? -1.0f : 1.0f, 0.0f, 0.0f);
            alSourcef(c.sources[side], AL_REFERENCE_DISTANCE, 1.0f);
            alSourcef(c.sources[side], AL_ROLLOFF_FACTOR, 0.0f);
        }
    }
    c.setGains();
}

// Only positioned channels depend on these settings; the two-source pairs keep their fixed values.
void Core::applyDistanceScale() {
    for (Channel &c : channels)
        if (c.source() && c.positioned) {
            alSourcef(c.source(), AL_REFERENCE_DISTANCE, 1.0f / distanceScale);
            alSourcef(c.source(), AL_ROLLOFF_FACTOR, rolloff);
        }
}

void Core::addStream(StreamSource *s) {
    streams.push_back(s);
    // A sound card needs a thread to keep streams fed; the loopback device refills them itself
    // before each block.
    if (!loopback && !feeder_.joinable())
        startFeeder();
}

void Core::removeStream(StreamSource *s) {
    streams.erase(std::remove(streams.begin(), streams.end(), s), streams.end());
}

void Core::refillStreams() {
    for (StreamSource *s : streams)
        s->refill();
}

// A registered stream counts as playing even while paused, so its time is still mixed.
bool Core::anythingPlaying() {
    if (!streams.empty())
        return true;
    for (Channel &c : channels)
        if (c.source() && c.state() == AL_PLAYING)
            return true;
    return false;
}

// Mixed as floats and rounded here: the library's own 16-bit output adds dither noise to silence.
void Core::renderBlock(size_t frames, std::vector<int16_t> *out) {
    // The loopback device renders interleaved stereo floats, two values per frame.
    mixed_.resize(frames * 2);
    std::vector<int16_t> block(frames * 2);
    // Streams are topped up first so the block does not run a stream dry mid-render.
    refillStreams();
    renderSamples(device, mixed_.data(), static_cast<ALCsizei>(frames));
    for (size_t k = 0; k < block.size(); ++k) {
        const float v = mixed_[k];
        block[k] =
            std::isfinite(v) ? static_cast<int16_t>(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))) : 0;
    }
    if (!options.captureFile.empty()) {
        // Capture stops growing at kMaxCapturedSamples; anything beyond is dropped while the mix
        // continues.
        const size_t room = kMaxCapturedSamples - std::min(captured.size(), kMaxCapturedSamples);
        const auto kept = static_cast<ptrdiff_t>(std::min(block.size(), room));
        captured.insert(captured.end(), block.begin(), block.begin() + kept);
    }
    if (out)
        out->insert(out->end(), block.begin(), block.end());
    // Counts frames mixed, whether or not they are kept, so the clock comparison stays exact.
    renderedFrames += frames;
}

// A target at or before what was already mixed does nothing, so the mix never goes back in time.
void Core::advanceTo(uint64_t frames) {
    if (!loopback || frames <= renderedFrames)
        return;
    // Mixing silence nobody keeps is skipped: a silent run costs nothing while nothing plays.
    if (options.captureFile.empty() && !anythingPlaying()) {
        // The frames count as mixed without being rendered, keeping later timing aligned with the
        // clock.
        renderedFrames = frames;
        return;
    }
    // Mixes in pieces, e.g. a gap of 2500 frames renders 1024, 1024 and 452.
    while (renderedFrames < frames)
        renderBlock(std::min<uint64_t>(frames - renderedFrames, kBlockFrames), nullptr);
}

void Core::startFeeder() {
    feederStop_ = false;
    // Refills under the lock, then sleeps 10 ms outside it so the engine's own calls are not held
    // up.
    feeder_ = std::thread([this] {
        while (!feederStop_) {
            {
                Lock lock(*this);
                refillStreams();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
}

void Core::stopFeeder() {
    feederStop_ = true;
    if (feeder_.joinable())
        feeder_.join();
}

} // namespace media::engine
