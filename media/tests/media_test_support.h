// Shared by the media tests: the corpus facts, rendering a stream to its end, and a stand-in for
// the audio engine that records what it was asked to play.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/tests/json_reader.h"
#include "media/audio_stream.h"

namespace media::testing {

using display::testing::Json;

inline const std::string kCorpus = ZV_TESTDATA_DIR;

inline std::optional<Json> corpusFacts() {
    return display::testing::loadCorpusFacts(kCorpus);
}

struct Rendered {
    size_t frames = 0;
    double rms = 0;
    std::vector<float> samples; // kept only when asked for
    double seconds(int rate) const { return double(frames) / rate; }
};

// Reads a stream until it ends or `maxSeconds` have been rendered.
inline Rendered renderStream(AudioStream &stream, double maxSeconds, bool keep = false) {
    Rendered r;
    const size_t limit = size_t(maxSeconds * stream.sampleRate());
    const int channels = stream.channels();
    std::vector<float> block(4096 * size_t(channels));
    double sum = 0;
    while (r.frames < limit) {
        const size_t want = std::min<size_t>(4096, limit - r.frames);
        const size_t got = stream.read(block.data(), want);
        for (size_t k = 0; k < got * size_t(channels); ++k)
            sum += double(block[k]) * block[k];
        if (keep)
            r.samples.insert(r.samples.end(), block.begin(), block.begin() + std::ptrdiff_t(got * size_t(channels)));
        r.frames += got;
        if (got < want)
            break;
    }
    r.rms = r.frames ? std::sqrt(sum / double(r.frames * size_t(channels))) : 0;
    return r;
}

// Records the streams it is given; each voice keeps its gain, pitch and pause state for the test.
class FakeStreamPlayer final : public StreamPlayer {
  public:
    struct Voice final : StreamVoice {
        FakeStreamPlayer *owner;
        std::shared_ptr<AudioStream> stream;
        float gain = 1;
        bool paused = false, ended = false;
        void setGain(float g) override { gain = g; }
        void setPitch(float) override {}
        void pause() override { paused = true; }
        void resume() override { paused = false; }
        bool playing() const override { return !ended; }
        ~Voice() override {
            owner->live.erase(std::remove(owner->live.begin(), owner->live.end(), this), owner->live.end());
        }
    };
    std::unique_ptr<StreamVoice> play(std::shared_ptr<AudioStream> stream, float gain) override {
        auto v = std::make_unique<Voice>();
        v->owner = this;
        v->stream = std::move(stream);
        v->gain = gain;
        live.push_back(v.get());
        ++started;
        return v;
    }
    std::vector<Voice *> live;
    int started = 0;
};

} // namespace media::testing
