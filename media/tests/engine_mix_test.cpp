// What the loopback device mixes, compared with what the engine's scales promise: level, pan,
// pitch, attenuation with distance, streams, and the fallback when no sound card opens.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "media/engine/audio_engine.h"
#include "media/tests/audio_measure.h"

namespace media::engine {
namespace {

using testing::crossingsPerSecond;
using testing::rms;
using testing::toneSample;

// Speakers are off, so the tests drive the mix themselves through render.
std::unique_ptr<AudioEngine> loopbackEngine() {
    EngineOptions options;
    options.speakers = false;
    // Any notice counts as a failure, so every test using this also checks that the engine starts
    // quietly.
    options.notify = [](const std::string &line) { ADD_FAILURE() << line; };
    auto engine = AudioEngine::start(options);
    EXPECT_TRUE(engine);
    return engine;
}

// Plays `request` of a looping 441 Hz tone and returns the second 0.25 s of the mix (past the
// engine's start-up ramp).
std::vector<int16_t> mixOf(PlayRequest request, float amplitude = 0.5f, int rate = 22050) {
    auto engine = loopbackEngine();
    SampleRef sample = engine->createSample(toneSample(441, 1.0, rate, amplitude));
    // The sample is only 1 s long at its own rate. Played at double rate it lasts 0.5 s, the whole
    // span rendered here, so looping keeps it sounding throughout.
    request.looping = true;
    EXPECT_GE(engine->play(sample, request), 0);
    std::vector<int16_t> mix;
    // The first quarter second is rendered but not kept. The second fills mix with kMixRate / 4
    // interleaved stereo frames.
    engine->render(kMixRate / 4);
    engine->render(kMixRate / 4, &mix);
    return mix;
}

// A default request does not loop, so the sound ends after one pass.
PlayRequest oneShotAt(int frequency) {
    PlayRequest r;
    r.frequency = frequency;
    return r;
}

constexpr double kFullScale = 32768.0;
// The RMS of a sine is 1/√2 of its peak.
constexpr double kSineRms = 0.70710678;

TEST(EngineMix, VolumeScalesTheLevelLinearly) {
    // Default volume is the reference; volume 127 should then measure 127/255 ≈ 0.498 of it.
    const double loudLeft = rms(mixOf(PlayRequest{}), 0);
    for (int volume : {255, 191, 127, 64}) {
        PlayRequest r;
        r.volume = volume;
        const auto mix = mixOf(r);
        EXPECT_NEAR(rms(mix, 0) / loudLeft, volume / 255.0, 0.01) << "volume " << volume;
        EXPECT_NEAR(rms(mix, 0), rms(mix, 1), 1.0) << "a centred sound is as loud on both sides";
    }
    PlayRequest silent;
    // Volume 0 must be exactly silent, not merely quiet.
    silent.volume = 0;
    EXPECT_EQ(rms(mixOf(silent), 0), 0.0);
}

// Pan divides the level between the sides with equal power: left = cos, right = sin of an angle
// from 0 (pan 0) through 45 degrees (pan 128, -3 dB each side) to 90 (pan 255).
TEST(EngineMix, PanFollowsTheEqualPowerLaw) {
    auto panned = [](int pan) {
        auto engine = loopbackEngine();
        SampleRef sample = engine->createSample(toneSample(441, 1.0, 22050, 0.5f));
        PlayRequest r;
        r.looping = true;
        const int channel = engine->play(sample, r);
        engine->setPan(channel, pan);
        std::vector<int16_t> mix;
        engine->render(kMixRate / 4);
        engine->render(kMixRate / 4, &mix);
        return std::pair{rms(mix, 0), rms(mix, 1)};
    };
    // 0.5 × 32768 × 0.7071 ≈ 11585, the RMS of the amplitude-0.5 tone with all of it on one side.
    const double full = 0.5 * kFullScale * kSineRms;
    struct Case {
        int pan;
        double degrees;
    };
    // Below the centre the angle is pan × 45/128, so 32 gives 11.25. Above it the angle is 45 + 45
    // × (pan − 128)/127, so 160 gives about 56.3 and 255 gives 90.
    for (const Case &c : {Case{0, 0}, Case{32, 11.25}, Case{64, 22.5}, Case{96, 33.75}, Case{128, 45},
                          Case{160, 45 + 45 * 32 / 127.0}, Case{255, 90}}) {
        const auto [l, r] = panned(c.pan);
        const double angle = c.degrees * M_PI / 180;
        EXPECT_NEAR(l, full * std::cos(angle), full * 0.01) << "left at pan " << c.pan;
        EXPECT_NEAR(r, full * std::sin(angle), full * 0.01) << "right at pan " << c.pan;
    }
}

TEST(EngineMix, FrequencySetsThePitch) {
    struct Case {
        int sampleRate, playRate;
        double expectedHz;
    };
    for (const Case &c : {Case{22050, 22050, 441}, Case{22050, 44100, 882}, Case{22050, 11025, 220.5},
                          Case{8000, 8000, 441}, Case{44100, 66150, 661.5}}) {
        PlayRequest r;
        r.frequency = c.playRate;
        const auto mix = mixOf(r, 0.5f, c.sampleRate);
        // Half the crossings is the heard pitch, 441 × playRate / sampleRate: 22050 played at
        // 11025 gives 220.5, and 44100 played at 66150 gives 661.5.
        EXPECT_NEAR(crossingsPerSecond(mix, 0) / 2, c.expectedHz, c.expectedHz * 0.02)
            << c.sampleRate << " Hz played at " << c.playRate;
    }
}

// Positioned sounds fade as 1 / (1 + rolloff x (distance x scale - 1)), never above full level.
TEST(EngineMix, DistanceAttenuatesPositionedSounds) {
    auto levelAt = [](float distance, float rolloff, float scale) {
        auto engine = loopbackEngine();
        engine->setRolloff(rolloff);
        engine->setDistanceScale(scale);
        SampleRef sample = engine->createSample(toneSample(441, 1.0, 22050, 0.5f));
        PlayRequest r;
        r.looping = true;
        r.positioned = true;
        r.position = {0, 0, distance};
        engine->play(sample, r);
        std::vector<int16_t> mix;
        engine->render(kMixRate / 4);
        engine->render(kMixRate / 4, &mix);
        return rms(mix, 0);
    };
    struct Case {
        float distance, rolloff, scale;
    };
    // At distance 1 with scale 1, distance × scale − 1 is 0, so this is full level and the
    // reference for every case.
    const double near = levelAt(1, 0.002f, 1);
    for (const Case &c : {Case{0.5f, 0.002f, 1}, Case{501, 0.002f, 1}, Case{1000, 0.002f, 1}, Case{4, 1, 1},
                          Case{40, 1, 0.1f}, Case{100, 0.002f, 10}}) {
        // Distance 501 with rolloff 0.002 gives 1/(1 + 1) = 0.5. Distance 40 at scale 0.1 gives
        // 1/(1 + 3) = 0.25. Distance 0.5 clamps to 0 and stays at 1.
        const double expected = 1.0 / (1.0 + c.rolloff * std::max(c.distance * c.scale - 1.0, 0.0));
        EXPECT_NEAR(levelAt(c.distance, c.rolloff, c.scale) / near, expected, 0.01)
            << "distance " << c.distance << " rolloff " << c.rolloff << " scale " << c.scale;
    }
}

TEST(EngineMix, TheListenerHearsFromItsPositionAndOrientation) {
    auto sides = [](Vec3 soundAt, Vec3 listenerAt, Vec3 forward) {
        auto engine = loopbackEngine();
        engine->setListener(listenerAt, forward, {0, 1, 0});
        SampleRef sample = engine->createSample(toneSample(441, 1.0, 22050, 0.5f));
        PlayRequest r;
        r.looping = true;
        r.positioned = true;
        r.position = soundAt;
        engine->play(sample, r);
        std::vector<int16_t> mix;
        engine->render(kMixRate / 4);
        engine->render(kMixRate / 4, &mix);
        return std::pair{rms(mix, 0), rms(mix, 1)};
    };
    // The listener faces +z with +y up, and a sound at +x must land nearly all on the right; 50
    // times louder allows little leak.
    const auto right = sides({1, 0, 0}, {0, 0, 0}, {0, 0, 1});
    EXPECT_GT(right.second, right.first * 50) << "+x is on the right";
    const auto behindTurned = sides({0, 0, -1}, {0, 0, 0}, {1, 0, 0});
    EXPECT_GT(behindTurned.second, behindTurned.first * 50) << "facing +x, -z is on the right";
    // The listener at (5, 0, -1) facing +z has the sound one unit straight ahead.
    const auto moved = sides({5, 0, 0}, {5, 0, -1}, {0, 0, 1});
    EXPECT_NEAR(moved.first, moved.second, 1.0) << "a sound straight ahead of the moved listener is centred";
}

// A reverb environment leaves a tail after a sound has ended, as long as its decay time; turned off,
// the end of the sound is the end of the sound.
TEST(EngineMix, ReverbLeavesATailAsLongAsItsDecay) {
    auto tailAfter = [](int environment, float decaySeconds) {
        auto engine = loopbackEngine();
        engine->setReverb(environment, 1.0f, decaySeconds, 0.5f);
        SampleRef sample = engine->createSample(toneSample(441, 0.1, 22050, 0.5f));
        PlayRequest r;
        r.positioned = true;
        r.position = {0, 0, 2};
        engine->play(sample, r);
        // The tone lasts 0.1 s and 0.2 s are rendered first, so "early" covers 0.2–0.3 s and
        // "late" covers 1.3–1.4 s, both after the sound itself has ended.
        engine->render(kMixRate / 5);
        std::vector<int16_t> early, late;
        engine->render(kMixRate / 10, &early);
        engine->render(kMixRate, nullptr);
        engine->render(kMixRate / 10, &late);
        return std::pair{rms(early, 0), rms(late, 0)};
    };
    // Environment -1 leaves no tail at all, even in the early window.
    EXPECT_EQ(tailAfter(-1, 0).first, 0.0) << "no environment: nothing after the sound";
    const auto [shortEarly, shortLate] = tailAfter(2, 0.4f);
    const auto [longEarly, longLate] = tailAfter(2, 10.0f);
    EXPECT_GT(shortEarly, 10.0) << "a tail right after the sound";
    EXPECT_LT(shortLate, 1.0) << "gone a second later with a 0.4 s decay";
    EXPECT_GT(longLate, 10.0) << "still there a second later with a 10 s decay";
    EXPECT_GT(longEarly, longLate);
}

TEST(EngineMix, AOneShotEndsAndItsChannelStopsPlaying) {
    auto engine = loopbackEngine();
    SampleRef sample = engine->createSample(toneSample(441, 0.1, 22050, 0.5f));
    // The 0.1 s tone is played at its own rate: at 0.05 s it is still playing, and by 0.15 s it
    // has ended.
    const int channel = engine->play(sample, oneShotAt(22050));
    engine->render(kMixRate / 20);
    EXPECT_TRUE(engine->isPlaying(channel));
    engine->render(kMixRate / 10);
    EXPECT_FALSE(engine->isPlaying(channel));
}

TEST(EngineMix, ChannelsAreTakenFromTheLowestPriorityWhenNoneIsFree) {
    EngineOptions options;
    options.speakers = false;
    // Only two channels, so the third play must take one that is already in use.
    options.channels = 2;
    auto engine = AudioEngine::start(options);
    SampleRef sample = engine->createSample(toneSample(441, 1.0, 22050, 0.5f));
    PlayRequest important;
    important.priority = 1;
    const int kept = engine->play(sample, important);
    const int first = engine->play(sample, PlayRequest{});
    const int second = engine->play(sample, PlayRequest{});
    ASSERT_GE(second, 0);
    EXPECT_TRUE(engine->isPlaying(kept));
    EXPECT_FALSE(engine->isPlaying(first)) << "its channel went to the newer play";
    // The stale handle names the channel that second now uses; stopping it must not stop second,
    // so handles tell plays apart, not only channels.
    engine->stop(first); // a stale handle touches nothing
    EXPECT_TRUE(engine->isPlaying(second));
    EXPECT_GE(engine->play(sample, PlayRequest{}), 0) << "a low-priority play takes the oldest low-priority channel";
    EXPECT_FALSE(engine->isPlaying(second));
    EXPECT_TRUE(engine->isPlaying(kept)) << "and never the priority sound's";
}

// Gives a 441 Hz sine at half scale on the left and silence on the right, for a fixed number of
// frames; at_ keeps the phase across reads.
class ToneStream : public AudioStream {
  public:
    explicit ToneStream(size_t frames) : left_(frames) {}
    int sampleRate() const override { return 22050; }
    int channels() const override { return 2; }
    size_t read(float *out, size_t frames) override {
        // Once left_ runs out, read returns fewer frames than asked, and finally 0, which ends the
        // stream.
        const size_t n = std::min(frames, left_);
        for (size_t k = 0; k < n; ++k, ++at_) {
            const float v = 0.5f * static_cast<float>(std::sin(2 * M_PI * 441 * at_ / 22050.0));
            out[2 * k] = v;
            out[2 * k + 1] = 0;
        }
        left_ -= n;
        return n;
    }

  private:
    size_t left_, at_ = 0;
};

TEST(EngineMix, StreamsPlayThroughTheSameMixUntilTheyEnd) {
    auto engine = loopbackEngine();
    // 22050 / 2 frames at 22050 Hz is half a second of stream.
    auto voice = engine->play(std::make_shared<ToneStream>(22050 / 2), 1.0f);
    ASSERT_TRUE(voice);
    std::vector<int16_t> mix;
    engine->render(kMixRate / 8);
    engine->render(kMixRate / 4, &mix);
    EXPECT_NEAR(rms(mix, 0), 0.5 * kFullScale * kSineRms, 0.5 * kFullScale * kSineRms * 0.02)
        << "the stream's left channel stays left";
    EXPECT_LT(rms(mix, 1), 1.0);
    EXPECT_NEAR(crossingsPerSecond(mix, 0) / 2, 441, 441 * 0.02);
    EXPECT_TRUE(voice->playing());
    voice->setPitch(2.0f);
    // After 0.375 s only 0.125 s of stream remain, so a full second of mixing goes past its end.
    engine->render(kMixRate);
    EXPECT_FALSE(voice->playing());
}

// On a sound card (OpenAL Soft's null back-end in the tests, which plays in real time) sounds play
// for their length and streams are fed by the engine's own thread until they end.
TEST(EngineMix, OnASoundCardSoundsAndStreamsPlayInRealTime) {
    EngineOptions options;
    auto engine = AudioEngine::start(options);
    // Without a real device the engine falls back to loopback, where nothing plays in real time.
    if (engine->onLoopback())
        GTEST_SKIP() << "no sound card (run with ALSOFT_DRIVERS=null for the library's own)";
    using Clock = std::chrono::steady_clock;
    // Polls every 5 ms and gives up after 5 s, so a sound that never ends fails the upper bound
    // instead of hanging the test.
    auto secondsUntil = [](const std::function<bool()> &ended) {
        const auto start = Clock::now();
        while (!ended() && Clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // A 0.2 s one-shot; the bounds leave room for start-up and scheduling delays.
    const int channel = engine->play(engine->createSample(toneSample(441, 0.2, 22050, 0.5f)), oneShotAt(22050));
    EXPECT_TRUE(engine->isPlaying(channel));
    const double soundSeconds = secondsUntil([&] { return !engine->isPlaying(channel); });
    EXPECT_GT(soundSeconds, 0.15);
    EXPECT_LT(soundSeconds, 2.0);

    auto voice = engine->play(std::make_shared<ToneStream>(22050 / 2), 1.0f);
    ASSERT_TRUE(voice);
    const double streamSeconds = secondsUntil([&] { return !voice->playing(); });
    EXPECT_GT(streamSeconds, 0.4) << "half a second of stream, more than its first buffers";
    EXPECT_LT(streamSeconds, 3.0);
}

TEST(EngineMix, NoSoundCardFallsBackToTheLoopbackDeviceOnTheClock) {
    uint64_t now = 0;
    EngineOptions options;
    options.deviceName = "no such sound card";
    // The fallback device plays against this injected clock, which the test moves by hand.
    options.clockMs = [&now] { return now; };
    std::vector<std::string> notices;
    options.notify = [&notices](const std::string &line) { notices.push_back(line); };
    auto engine = AudioEngine::start(options);
    ASSERT_TRUE(engine);
    // No notice yet, because the device is opened lazily. onLoopback opens it and produces the one
    // notice checked below.
    EXPECT_TRUE(notices.empty()) << "the device opens when first needed";
    EXPECT_TRUE(engine->onLoopback());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].find('\n'), std::string::npos);
    EXPECT_NE(notices[0].find("silently"), std::string::npos) << notices[0];
    SampleRef sample = engine->createSample(toneSample(441, 0.5, 22050, 0.5f));
    const int channel = engine->play(sample, oneShotAt(22050));
    // The 0.5 s sound is still playing at 450 ms and has ended by 520 ms.
    now = 450;
    EXPECT_TRUE(engine->isPlaying(channel)) << "a sound plays for its length";
    now = 520;
    EXPECT_FALSE(engine->isPlaying(channel));
}

} // namespace
} // namespace media::engine
