// Every wave file of the shared test corpus decodes with the rate, length and levels independent
// tools measured; broken files are refused with a reason, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "display/tests/json_reader.h"
#include "media/engine/wav_writer.h"
#include "media/wav_reader.h"

namespace media {
namespace {

using display::testing::Json;

const std::string kCorpus = ZV_TESTDATA_DIR;

std::optional<Json> loadFacts() {
    return display::testing::loadCorpusFacts(kCorpus);
}

TEST(WavCorpus, EveryFileDecodesAsMeasured) {
    auto facts = loadFacts();
    if (!facts)
        GTEST_SKIP() << "test corpus not found at " << kCorpus;
    int checked = 0;
    for (const Json &entry : (*facts)["wav"].items) {
        const std::string file = entry["file"].text;
        SCOPED_TRACE(file);
        engine::SampleData data;
        std::string why;
        const bool ok = readSoundFile(kCorpus + "/" + file, data, why);
        if (entry["expect"].text != "ok") {
            EXPECT_FALSE(ok) << "a broken file decoded";
            continue;
        }
        ASSERT_TRUE(ok) << why;
        ++checked;
        EXPECT_EQ(data.rate, int(entry["sample_rate"].number));
        // ADPCM comes in blocks, and decoders differ on the last, partly filled one (libsndfile drops
        // it; the fact chunk may not count its padding): within a block will do.
        const double tolerance = entry["encoding"].text.find("ADPCM") != std::string::npos ? 1024 : 0;
        EXPECT_NEAR(double(data.pcm.size()), entry["frames"].number, tolerance);
        if (entry["channels"].number != 1 || data.pcm.empty())
            continue; // a mixed-down stereo file has levels of its own
        const auto [low, high] = std::minmax_element(data.pcm.begin(), data.pcm.end());
        EXPECT_NEAR(*low / 32768.0, entry["amplitude_min_max"].items[0].number, 0.002);
        EXPECT_NEAR(*high / 32768.0, entry["amplitude_min_max"].items[1].number, 0.002);
    }
    EXPECT_GT(checked, 0);
}

TEST(WavReader, StereoIsMixedDownAndSixteenBitsComeBackExactly) {
    const std::vector<int16_t> stereo = {1000, 3000, -32768, -32768, 32767, 32767, 7, -7};
    engine::SampleData data;
    std::string why;
    ASSERT_TRUE(decodeSound(engine::pcm16WavFile(stereo, 2, 16000), data, why)) << why;
    EXPECT_EQ(data.rate, 16000);
    EXPECT_EQ(data.pcm, (std::vector<int16_t>{2000, -32768, 32767, 0}));

    const std::vector<int16_t> mono = {0, 1, -1, 12345, -32768, 32767};
    ASSERT_TRUE(decodeSound(engine::pcm16WavFile(mono, 1, 8000), data, why)) << why;
    EXPECT_EQ(data.pcm, mono);
}

// A wave header with every field given: the format tag, channels, rate, bits and the data bytes.
std::string waveFile(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const std::string &data,
                     uint32_t claimedDataBytes) {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint16_t block = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    return "RIFF" + u32(36 + claimedDataBytes) + "WAVEfmt " + u32(16) + u16(format) + u16(channels) + u32(rate) +
           u32(rate * block) + u16(block) + u16(bits) + "data" + u32(claimedDataBytes) + data;
}

TEST(WavReader, BrokenFilesAreRefusedWithAReason) {
    const std::string tone(64, '\x10');
    const std::string good = waveFile(1, 1, 8000, 16, tone, 64);
    struct Case {
        const char *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"only the RIFF tag", "RIFF"},
        {"not a sound file at all", std::string(200, 'x')},
        {"header cut inside the format chunk", good.substr(0, 30)},
        {"no channels", waveFile(1, 0, 8000, 16, tone, 64)},
        {"a rate of 0", waveFile(1, 1, 0, 16, tone, 64)},
        {"an unknown encoding", waveFile(0x3456, 1, 8000, 16, tone, 64)},
        {"no data chunk", good.substr(0, 36)},
        {"a thousand channels", waveFile(1, 1000, 8000, 16, tone, 64)},
    };
    for (const Case &c : cases) {
        engine::SampleData data;
        std::string why;
        EXPECT_FALSE(decodeSound(c.bytes, data, why))
            << c.what << ": " << data.pcm.size() << " samples at " << data.rate;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

// A header that claims more data than the file holds gives what is there; nothing is allocated
// for the claim.
TEST(WavReader, ADataChunkClaimingMoreThanTheFileHoldsGivesWhatIsThere) {
    engine::SampleData data;
    std::string why;
    ASSERT_TRUE(decodeSound(waveFile(1, 1, 8000, 16, std::string(64, '\x01'), 0x7FFFFFF0), data, why)) << why;
    EXPECT_EQ(data.pcm.size(), 32u);
    EXPECT_EQ(data.pcm[0], 0x0101);
}

} // namespace
} // namespace media
