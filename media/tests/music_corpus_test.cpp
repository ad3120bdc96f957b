// Every module, MIDI file and WAV file of the shared test corpus: valid files render with the
// duration independent tools measured and with sound in them, broken files are refused or play
// what they hold, and the same file renders the same samples every time.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/music/decoded_audio_stream.h"
#include "media/music/midi_stream.h"
#include "media/music/module_stream.h"
#include "media/tests/media_test_support.h"
#include "platform/files.h"

namespace media {
namespace {

using testing::corpusFacts;
using testing::kCorpus;
using testing::renderStream;

std::vector<uint8_t> fileBytes(const std::string &path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::readRegularFile(path, bytes)) << path;
    return bytes;
}

// The General MIDI font the expectations were measured with, named so that they do not depend on
// which other fonts the machine has.
const std::string kTestSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

TEST(MusicCorpus, ModulesRenderTheirMeasuredLengthOrAreRefused) {
    auto facts = corpusFacts();
    if (!facts)
        GTEST_SKIP() << "test corpus not found at " << kCorpus;
    for (const auto &entry : (*facts)["modules"].items) {
        const std::string file = entry["file"].text, expect = entry["expect"].text;
        SCOPED_TRACE(file);
        std::string why;
        auto stream = ModuleStream::open(fileBytes(kCorpus + "/" + file), false, &why);
        if (expect == "fail") {
            EXPECT_EQ(stream, nullptr) << "a broken module was accepted";
            EXPECT_FALSE(why.empty());
            continue;
        }
        if (!stream) {
            EXPECT_NE(expect, "ok") << "a valid module was refused: " << why;
            continue;
        }
        const double measured = entry["duration_s"].number;
        const auto rendered = renderStream(*stream, measured + 30);
        if (expect != "ok")
            continue;
        // The player renders one pass and a short tail; durations the tools dispute are only
        // asserted to within a few per cent.
        const double tolerance = entry["duration_disputed"].boolean ? measured * 0.08 : 0.25;
        EXPECT_NEAR(rendered.seconds(kMusicSampleRate), measured, tolerance);
        // zob-the-zob's samples hold nothing: every player renders it silent.
        if (file.find("zob-the-zob") != std::string::npos)
            EXPECT_EQ(rendered.rms, 0.0);
        else
            EXPECT_GT(rendered.rms, 1e-6) << "the module rendered silence";
    }
}

TEST(MusicCorpus, ModulesRenderTheSameSamplesEveryRun) {
    // With dither the library adds random noise to every sample; these would then differ.
    for (const char *file : {"audio/modules/ft2_kxx.xm", "audio/modules/TDZ3.MOD", "audio/modules/mm2flash.s3m"}) {
        const std::string path = kCorpus + "/" + file;
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "test corpus not found at " << kCorpus;
        SCOPED_TRACE(file);
        const auto bytes = fileBytes(path);
        auto first = ModuleStream::open(bytes, false, nullptr), second = ModuleStream::open(bytes, false, nullptr);
        ASSERT_TRUE(first && second);
        const auto a = renderStream(*first, 10, true), b = renderStream(*second, 10, true);
        EXPECT_EQ(a.samples, b.samples);
    }
}

TEST(MusicCorpus, MidiFilesRenderTheirLengthAndNonMidiFilesAreRefused) {
    auto facts = corpusFacts();
    if (!facts)
        GTEST_SKIP() << "test corpus not found at " << kCorpus;
    if (!std::filesystem::exists(kTestSoundFont))
        GTEST_SKIP() << "the TimGM6mb sound font is not installed";
    for (const auto &entry : (*facts)["midi"].items) {
        const std::string file = entry["file"].text, expect = entry["expect"].text;
        SCOPED_TRACE(file);
        std::string why;
        auto stream = MidiStream::open(fileBytes(kCorpus + "/" + file), kTestSoundFont, false, &why);
        if (expect == "fail") {
            EXPECT_EQ(stream, nullptr) << "a file that is no MIDI file was accepted";
            continue;
        }
        if (!stream) {
            EXPECT_NE(expect, "ok") << "a valid MIDI file was refused: " << why;
            continue;
        }
        const double measured = entry["duration_s"].isNull() ? 10 : entry["duration_s"].number;
        const auto rendered = renderStream(*stream, measured + 30);
        if (expect != "ok")
            continue;
        // The player ends a little after the last event, when the notes have died away.
        EXPECT_GE(rendered.seconds(kMusicSampleRate), measured);
        EXPECT_LE(rendered.seconds(kMusicSampleRate), measured + 4);
        if (entry["notes"].number > 0)
            EXPECT_GT(rendered.rms, 0.001) << "the notes rendered silence";
    }
}

TEST(MusicCorpus, AudioFilesDecodeToTheirLengthAtTheMixingRate) {
    auto facts = corpusFacts();
    if (!facts)
        GTEST_SKIP() << "test corpus not found at " << kCorpus;
    for (const auto &entry : (*facts)["wav"].items) {
        const std::string file = entry["file"].text;
        SCOPED_TRACE(file);
        std::string why;
        auto stream = DecodedAudioStream::open(kCorpus + "/" + file, false, &why);
        if (entry["expect"].text == "fail") {
            EXPECT_EQ(stream, nullptr);
            continue;
        }
        if (!stream) {
            EXPECT_NE(entry["expect"].text, "ok") << why;
            continue;
        }
        const auto rendered = renderStream(*stream, 200);
        // Resampled to 44.1 kHz: the length stays, to within a resampler's filter delay.
        const double measured = double(entry["frames_ffmpeg"].number) / entry["sample_rate"].number;
        EXPECT_NEAR(rendered.seconds(kMusicSampleRate), measured, 0.005);
        EXPECT_GT(rendered.rms, 0.001);
    }
}

} // namespace
} // namespace media
