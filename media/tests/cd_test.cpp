// CD tracks from a disc image written by the test (two audio tracks of known tones): the track
// count, each track's exact length and samples, looping, and the answers without a disc.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "media/cd/cd_disc.h"
#include "media/tests/media_test_support.h"
#include "platform/tests/temp_folder.h"

namespace media {
namespace {

constexpr int kSectorFrames = 588; // 2352 bytes of 16-bit stereo

// Sample k of a track: left and right differ so that swapped channels show.
int16_t sampleOf(int track, size_t frame, int channel) {
    return int16_t(std::lround(8000.0 * std::sin(double(frame) * 0.01 * track) + channel * 1000 + track * 100));
}

// disc.bin holds track 1 (150 sectors, 2 s) then track 2 (75 sectors, 1 s); disc.cue describes it.
std::string writeDisc(platform::testing::TempFolder &dir) {
    std::string bin;
    for (int track : {1, 2}) {
        const size_t frames = size_t(track == 1 ? 150 : 75) * kSectorFrames;
        for (size_t f = 0; f < frames; ++f)
            for (int channel = 0; channel < 2; ++channel) {
                const uint16_t v = uint16_t(sampleOf(track, f, channel));
                bin += char(v & 0xFF);
                bin += char(v >> 8);
            }
    }
    dir.write("disc.bin", bin);
    return dir.write("disc.cue", "FILE \"disc.bin\" BINARY\n"
                                 "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n");
}

TEST(CdDisc, TracksOfAnImagePlayTheirSectors) {
    platform::testing::TempFolder dir;
    auto disc = CdDisc::open(writeDisc(dir));
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->trackCount(), 2);
    for (int track : {1, 2}) {
        SCOPED_TRACE(track);
        auto stream = disc->playTrack(track, false);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->sampleRate(), 44100);
        const auto r = testing::renderStream(*stream, 10, true);
        ASSERT_EQ(r.frames, size_t(track == 1 ? 150 : 75) * kSectorFrames);
        for (size_t f : {size_t(0), size_t(1), size_t(587), size_t(588), r.frames - 1})
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_FLOAT_EQ(r.samples[f * 2 + size_t(channel)], float(sampleOf(track, f, channel)) / 32768.0f)
                    << "frame " << f << " channel " << channel;
    }
    for (int missing : {0, 3, -1})
        EXPECT_EQ(disc->playTrack(missing, false), nullptr) << missing;
    auto looped = disc->playTrack(2, true);
    ASSERT_TRUE(looped);
    const auto r = testing::renderStream(*looped, 2.5, true);
    EXPECT_EQ(r.frames, size_t(2.5 * 44100));
    EXPECT_FLOAT_EQ(r.samples[75 * kSectorFrames * 2], r.samples[0]); // the second pass starts again
}

TEST(CdDisc, NoDiscGivesNoHandle) {
    platform::testing::TempFolder dir;
    EXPECT_EQ(CdDisc::open(dir.file("missing.cue")), nullptr);
    EXPECT_EQ(CdDisc::open(dir.write("broken.cue", "FILE \"nothing.bin\" BINARY\n  TRACK 01 AUDIO\n")), nullptr);
}

} // namespace
} // namespace media
