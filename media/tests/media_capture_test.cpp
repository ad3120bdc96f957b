// Music and a video's sound reach the run's mixed sound: programs run headless with the capture
// file on, and the captured WAV holds the piece for as long as it plays, the clip's 440 Hz tone,
// and silence once a piece has ended.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "media/tests/audio_measure.h"
#include "tests/support/host_fixture.h"

namespace media {
namespace {

const std::string kCorpus = ZV_TESTDATA_DIR;

// The 16-bit stereo samples of a WAV file's data chunk.
std::vector<int16_t> capturedSamples(const std::string &text) {
    std::vector<int16_t> out;
    size_t at = 12;
    while (at + 8 <= text.size()) {
        uint32_t length = 0;
        std::memcpy(&length, text.data() + at + 4, 4);
        if (text.compare(at, 4, "data") == 0) {
            const size_t bytes = std::min<size_t>(length, text.size() - at - 8);
            out.resize(bytes / 2);
            std::memcpy(out.data(), text.data() + at + 8, out.size() * 2);
            return out;
        }
        at += 8 + length;
    }
    return out;
}

std::vector<int16_t> slice(const std::vector<int16_t> &stereo, double fromSeconds, double toSeconds) {
    const size_t from = std::min(stereo.size(), size_t(fromSeconds * 44100) * 2);
    const size_t to = std::min(stereo.size(), size_t(toSeconds * 44100) * 2);
    return std::vector<int16_t>(stereo.begin() + std::ptrdiff_t(from), stereo.begin() + std::ptrdiff_t(to));
}

class MediaCapture : public host::testing::HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        if (!std::filesystem::exists(kCorpus + "/audio/modules/ft2_kxx.xm"))
            GTEST_SKIP() << "test corpus not found at " << kCorpus;
    }
    void copy(const std::string &corpusFile, const std::string &name) {
        std::filesystem::copy_file(kCorpus + "/" + corpusFile, dir.file("start/" + name));
    }
    // Runs the program with the capture on; the captured samples.
    std::vector<int16_t> runCaptured(const std::string &source) {
        host::RunOptions options = headless("", 400);
        options.audioOutFile = dir.file("start/mix.wav");
        host::Host host(paths(), options);
        result = run(host, compile(source));
        return capturedSamples(dir.read("start/mix.wav"));
    }
    host::RunResult result;
};

TEST_F(MediaCapture, AModulePlaysIntoTheMixAndEnds) {
    copy("audio/modules/ft2_kxx.xm", "tune.xm");
    copy("audio/modules/format_it_schism.it", "short.it");
    // 80 frames of 25 ms: two seconds of music; the short piece (0.12 s) ends well before.
    const auto mix = runCaptured("load music \"tune.xm\", 1 : load music \"short.it\", 2\r\n"
                                 "play music 1 : play music 2\r\n"
                                 "for i = 1 to 80 : refresh : next i\r\n"
                                 "print music playing(1); music playing(2)\r\n"
                                 "stop music 1\r\n"
                                 "for i = 1 to 20 : refresh : next i\r\n");
    ASSERT_EQ(result.errorCode, 0) << result.message;
    EXPECT_EQ(console(), "10\n");
    // 100 frames of 25 ms, and the frames of start-up and the end.
    EXPECT_NEAR(double(mix.size()) / 2 / 44100, 2.55, 0.15);
    EXPECT_GT(testing::rms(slice(mix, 0.5, 1.5), 0), 100.0) << "the module is not in the mix";
    EXPECT_LT(testing::rms(slice(mix, 2.2, 2.5), 0), 1.0) << "the stopped module still sounds";
}

TEST_F(MediaCapture, AVideosSoundTrackPlaysWithIt) {
    copy("video/clip_mjpeg_pcm.avi", "clip.avi");
    const auto mix = runCaptured("load animation \"clip.avi\", 1 : play animation 1, 0, 0\r\n"
                                 "for i = 1 to 60 : refresh : next i\r\n");
    ASSERT_EQ(result.errorCode, 0) << result.message;
    const auto during = slice(mix, 0.3, 1.3);
    EXPECT_GT(testing::rms(during, 0), 100.0);
    EXPECT_NEAR(testing::crossingsPerSecond(during, 0) / 2, 440, 440 * 0.03);
}

TEST_F(MediaCapture, TheExampleRunsToItsEndWithMusicAndVideo) {
    const std::filesystem::path examples = std::filesystem::path(ZV_SOURCE_DIR) / "examples";
    std::filesystem::copy(examples / "media", dir.file("start/media"));
    std::ifstream in(examples / "music_and_video.qxa", std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto mix = runCaptured(source);
    ASSERT_EQ(result.errorCode, 0) << result.message;
    EXPECT_EQ(console(), "Played 320 frames; the tune was looping: 1\n");
    EXPECT_GT(testing::rms(slice(mix, 1, 7), 0), 300.0);
}

} // namespace
} // namespace media
