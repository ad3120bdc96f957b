// Recording through SDL's disk audio driver, which reads a file as the microphone: the samples
// arrive as they are in the file, the quiet lead-in is dropped, a silent recording leaves no sound,
// and no capture device gives the load error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "display/display_device.h"
#include "display/display_families.h"
#include "media/sound_state.h"
#include "platform/audio_capture.h"
#include "tests/support/host_fixture.h"

namespace media {
namespace {

// The disk driver as the microphone for the test's length, the previous driver afterwards.
class DiskMicrophone {
  public:
    explicit DiskMicrophone(const std::string &inputFile) {
        previous_ = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", inputFile.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
    }
    ~DiskMicrophone() {
        if (previous_.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", previous_.c_str(), 1);
        unsetenv("SDL_DISKAUDIOFILEIN");
        unsetenv("SDL_DISKAUDIODELAY");
    }

  private:
    std::string previous_;
};

std::string rawBytes(const std::vector<int16_t> &samples) {
    std::string bytes(samples.size() * 2, '\0');
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// `quiet` samples within the silence threshold, then a ramp that is loud from its first sample.
std::vector<int16_t> recordingInput(size_t quiet, size_t total) {
    std::vector<int16_t> samples(total);
    for (size_t k = 0; k < total; ++k)
        samples[k] = k < quiet ? static_cast<int16_t>((k % 4096) - 2048)
                               : static_cast<int16_t>(3000 + static_cast<int>(k % 20000));
    return samples;
}

bool waitFor(const std::function<bool()> &done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class Recording : public host::testing::HostTest {
  protected:
    host::RunResult record(const std::string &program) {
        host::Host host(paths(), headless());
        display::DisplayOptions display;
        display.want3d = false;
        display::displayOptions(host.machine()) = display;
        // Recording runs in real time: each frame waits until the recording is full.
        host.hooks().frameEnd.push_back([](vm::FamilyHost &h) {
            SoundState &s = soundStateOf(h.machine());
            if (s.capture) {
                EXPECT_TRUE(waitFor([&s] { return s.capture->recorded() >= s.recordingCapacity; }));
            }
        });
        return run(host, compile(program));
    }
};

TEST_F(Recording, TheMicrophoneGivesTheFilesSamples) {
    const auto input = recordingInput(0, 30000);
    DiskMicrophone microphone(dir.write("mic.raw", rawBytes(input)));
    std::string error;
    auto capture = platform::startAudioCapture(44100, 20000, error);
    ASSERT_TRUE(capture) << error;
    ASSERT_TRUE(waitFor([&] { return capture->recorded() >= 20000; }));
    const std::vector<int16_t> got = capture->stop();
    EXPECT_EQ(got, std::vector<int16_t>(input.begin(), input.begin() + 20000)) << "nothing beyond the capacity";
}

TEST_F(Recording, ARecordedSoundStartsAtItsFirstLoudSample) {
    const auto input = recordingInput(5000, 50000);
    DiskMicrophone microphone(dir.write("mic.raw", rawBytes(input)));
    const auto r = record("record sound 3, 1\r\nsleep 50\r\nstop recording sound\r\n"
                          "print sound exist(3); sound speed(3)\r\nsave sound \"rec.wav\", 3\r\n");
    EXPECT_EQ(r.errorCode, 0) << r.message;
    EXPECT_EQ(console(), "144100\n");
    const std::string saved = dir.read("start/rec.wav");
    ASSERT_EQ(saved.size(), 44u + (44100 - 5000) * 2);
    EXPECT_EQ(saved.substr(44), rawBytes(std::vector<int16_t>(input.begin() + 5000, input.begin() + 44100)));
}

TEST_F(Recording, ARecordingThatStaysQuietLeavesNoSound) {
    DiskMicrophone microphone(dir.write("mic.raw", rawBytes(recordingInput(50000, 50000))));
    const auto quiet = record("record sound 3\r\nsleep 50\r\nstop recording sound\r\nprint sound exist(3)\r\n");
    EXPECT_EQ(quiet.errorCode, 0) << quiet.message;
    EXPECT_EQ(console(), "0\n");
}

TEST_F(Recording, NoCaptureDeviceGivesTheLoadError) {
    DiskMicrophone microphone(dir.file("no-such-microphone.raw"));
    const auto r = record("print \"before\"\r\nrecord sound 3, 2\r\nprint \"after\"\r\n");
    EXPECT_EQ(r.errorCode, 3002);
    EXPECT_EQ(r.errorLine, 2);
}

} // namespace
} // namespace media
