// Recording through SDL's audio capture. The device's callback runs on SDL's audio thread and fills
// the buffer up to its capacity; everything after that is dropped.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/audio_capture.h"
#include "platform/quiet_stderr.h"
#include "platform/sdl/sdl_api.h"

namespace platform {
namespace {

// Owns SDL's audio subsystem and one capture device from open until close; samples_ is written by
// receive on the audio thread and read by stop and recorded on other threads, so after open each
// access holds lock_.
class SdlAudioCapture : public AudioCapture {
  public:
    SdlAudioCapture(const sdl::SdlApi &sdl, size_t capacity) : sdl_(sdl), capacity_(capacity) {
        // The reservation is capped at 1 << 22 samples (8 MiB of 16-bit samples), so a large
        // capacity is not allocated up front; any further growth happens in receive's resize.
        samples_.reserve(std::min<size_t>(capacity, size_t{1} << 22));
    }
    ~SdlAudioCapture() override { close(); }

    bool open(int rate, std::string &error) {
        // Without a card the sound system says so in many lines of its own; the program's error is one.
        QuietStderr quiet;
        if (sdl_.InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("no sound system: ") + sdl_.GetError();
            return false;
        }
        // Set before the device is opened, so close still quits the subsystem when OpenAudioDevice
        // fails and the destructor runs.
        initialised_ = true;
        SDL_AudioSpec want{}, have{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        want.callback = &SdlAudioCapture::receive;
        want.userdata = this;
        // A null name picks the default device and 1 asks for capture; with no allowed changes SDL
        // converts the data to the wanted mono signed 16-bit format.
        device_ = sdl_.OpenAudioDevice(nullptr, 1, &want, &have, 0);
        if (device_ == 0) {
            error = std::string("no capture device: ") + sdl_.GetError();
            return false;
        }
        // Devices open paused; unpausing starts the callbacks.
        sdl_.PauseAudioDevice(device_, 0);
        return true;
    }

    std::vector<int16_t> stop() override {
        // The device is closed before lock_ is taken, so no callback adds samples after the move;
        // a callback waiting for lock_ while close waits for it would deadlock.
        close();
        std::lock_guard<std::mutex> hold(lock_);
        return std::move(samples_);
    }

    size_t recorded() const override {
        std::lock_guard<std::mutex> hold(lock_);
        return samples_.size();
    }

  private:
    static void receive(void *self, Uint8 *bytes, int length) {
        auto *capture = static_cast<SdlAudioCapture *>(self);
        std::lock_guard<std::mutex> hold(capture->lock_);
        // length is in bytes, two per sample, and the count is cut to the room left: with capacity
        // 1500, 1000 held and 2048 bytes arriving, count = min(1024, 500) = 500; once full, count
        // is 0 and the data is dropped.
        const size_t count = std::min(static_cast<size_t>(length) / 2, capture->capacity_ - capture->samples_.size());
        const size_t start = capture->samples_.size();
        capture->samples_.resize(start + count);
        // AUDIO_S16SYS is native byte order, so the bytes copy straight into int16_t.
        std::memcpy(capture->samples_.data() + start, bytes, count * 2);
    }

    // Safe to call twice, as stop and then the destructor do: each handle is zeroed after release.
    void close() {
        if (device_ != 0)
            sdl_.CloseAudioDevice(device_);
        device_ = 0;
        if (initialised_)
            sdl_.QuitSubSystem(SDL_INIT_AUDIO);
        initialised_ = false;
    }

    const sdl::SdlApi &sdl_;
    size_t capacity_;
    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    mutable std::mutex lock_;
    std::vector<int16_t> samples_;
};

} // namespace

// On any failure it returns null with error set, and the partly opened capture is destroyed here,
// releasing what open acquired.
std::unique_ptr<AudioCapture> startAudioCapture(int rate, size_t capacity, std::string &error) {
    const sdl::SdlApi *sdl = sdl::sdlApi(error);
    if (!sdl)
        return nullptr;
    auto capture = std::make_unique<SdlAudioCapture>(*sdl, capacity);
    if (!capture->open(rate, error))
        return nullptr;
    return capture;
}

} // namespace platform
