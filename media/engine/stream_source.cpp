/*
 * Plays one decoded AudioStream on a single OpenAL source through a fixed set of buffers: begin
 * checks the format, creates the source and buffers, and queues as many filled buffers as the
 * stream provides. Each refill unqueues finished buffers, decodes more float frames into 16-bit
 * PCM and requeues them, restarting a source that ran dry unless paused. A short read marks the
 * stream ended, after which playing() follows the source's own state. Core::refillStreams drives
 * refill for every registered stream.
 */
#include "media/engine/stream_source.h"

#include <algorithm>
#include <cmath>

namespace media::engine {

StreamSource::StreamSource(std::shared_ptr<AudioStream> stream, float gain) : stream_(std::move(stream)), gain_(gain) {}

// Buffers are detached from the stopped source before being deleted.
StreamSource::~StreamSource() {
    if (source_) {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
        alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
    }
}

bool StreamSource::begin() {
    const int channels = stream_->channels();
    const int rate = stream_->sampleRate();
    // Only mono and stereo are accepted because only the MONO16 and STEREO16 formats are used.
    if ((channels != 1 && channels != 2) || rate <= 0)
        return false;
    alGetError();
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) {
        source_ = 0;
        return false;
    }
    alGenBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &source_);
        source_ = 0;
        return false;
    }
    // Music and video sound are heard as recorded, wherever the listener stands.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source_, AL_POSITION, 0, 0, 0);
    alSourcef(source_, AL_ROLLOFF_FACTOR, 0);
    alSourcef(source_, AL_GAIN, gain_);
    for (ALuint buffer : buffers_)
        if (!fillAndQueue(buffer))
            break;
    // Starts playback: the buffers are queued and the source is not yet playing.
    refill();
    return true;
}

bool StreamSource::fillAndQueue(ALuint buffer) {
    if (ended_)
        return false;
    const int channels = stream_->channels();
    decoded_.resize(kBufferFrames * channels);
    // The count is capped at what was asked for, so the copy below never overruns decoded_.
    const size_t got = std::min(stream_->read(decoded_.data(), kBufferFrames), kBufferFrames);
    if (got < kBufferFrames)
        ended_ = true;
    // An empty read leaves the buffer unqueued; it is not used again.
    if (got == 0)
        return false;
    pcm_.resize(got * channels);
    for (size_t k = 0; k < pcm_.size(); ++k) {
        const float v = std::clamp(decoded_[k], -1.0f, 1.0f);
        // Samples are clamped to -1..1 and scaled by 32768, with +1.0 held to 32767 and -1.0
        // reaching -32768.
        pcm_[k] = static_cast<int16_t>(std::lrint(std::min(v * 32768.0f, 32767.0f)));
    }
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm_.data(),
                 static_cast<ALsizei>(pcm_.size() * sizeof(int16_t)), stream_->sampleRate());
    alSourceQueueBuffers(source_, 1, &buffer);
    return true;
}

void StreamSource::refill() {
    if (!source_)
        return;
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    // Each finished buffer is refilled and requeued at the back.
    while (processed-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source_, 1, &buffer);
        fillAndQueue(buffer);
    }
    ALint state = 0, queued = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    // A source that ran dry before its next buffer came stops by itself: start it again.
    if (!paused_ && queued > 0 && state != AL_PLAYING)
        alSourcePlay(source_);
}

void StreamSource::setGain(float gain) {
    // A negative gain becomes 0; the value is kept even without a source so begin applies it.
    gain_ = std::max(gain, 0.0f);
    if (source_)
        alSourcef(source_, AL_GAIN, gain_);
}

void StreamSource::setPitch(float ratio) {
    // A non-positive ratio is ignored.
    if (source_ && ratio > 0)
        alSourcef(source_, AL_PITCH, ratio);
}

void StreamSource::setPaused(bool paused) {
    paused_ = paused;
    if (!source_)
        return;
    if (paused)
        alSourcePause(source_);
    else
        refill();
}

bool StreamSource::playing() const {
    if (!source_)
        return false;
    // Until the stream has run out it counts as playing regardless of the source state.
    if (!ended_)
        return true;
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

} // namespace media::engine
