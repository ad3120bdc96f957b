// Sound programs run headless through the host: the commands' bookkeeping as the queries show it,
// their numbered errors, sharing between clones, saving, and the run's mixed sound in a WAV file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "display/display_device.h"
#include "display/display_families.h"
#include "media/engine/wav_writer.h"
#include "media/sound_state.h"
#include "media/tests/audio_measure.h"
#include "media/wav_reader.h"
#include "tests/support/host_fixture.h"

namespace media {
namespace {

using host::testing::lines;

// Each test gets tone.wav in its start folder, and runProgram compiles and runs BASIC source
// through a host with the 3D display turned off.
class SoundProgram : public host::testing::HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        // A half-second tone at 22050 Hz with amplitude 0.5; the speed query's 22050 and the level
        // checks below rely on these values.
        tone = testing::toneSample(441, 0.5, 22050, 0.5f);
        // Written with the same WAV writer that the save test uses to build its expected bytes.
        dir.write("start/tone.wav", engine::pcm16WavFile(tone.pcm, 1, tone.rate));
    }

    // The caller picks the run options, such as an audio output file; everyFrame is appended to
    // frameEnd so a test can inspect the machine after every frame.
    host::RunResult runProgram(const std::string &source, host::RunOptions options,
                               std::function<void(vm::FamilyHost &)> everyFrame = nullptr) {
        host::Host host(paths(), options);
        display::DisplayOptions display;
        display.want3d = false;
        display::displayOptions(host.machine()) = display;
        if (everyFrame)
            host.hooks().frameEnd.push_back(everyFrame);
        return run(host, compile(source));
    }
    // The same run with the plain headless options.
    host::RunResult runProgram(const std::string &source) { return runProgram(source, headless()); }

    engine::SampleData tone;
};

// Values printed with ';' are joined without separators: exist 1, exist 0, type 0, volume 100, pan
// 0, speed 22050 give "100100022050".
TEST_F(SoundProgram, QueriesShowWhatTheCommandsDid) {
    const auto r = runProgram(lines({
        "load sound \"tone.wav\", 1",
        "print sound exist(1); sound exist(2); sound type(1); sound volume(1); sound pan(1); sound speed(1)",
        "set sound volume 1, 50 : set sound pan 1, -2500 : set sound speed 1, 11025",
        "print sound volume(1); sound pan(1); sound speed(1)",
        "play sound 1",
        "print sound playing(1); sound looping(1); sound paused(1)",
        "pause sound 1 : print sound paused(1); sound playing(1)",
        "resume sound 1 : loop sound 1, 10, 20 : print sound looping(1); sound paused(1)",
        "stop sound 1 : print sound playing(1); sound looping(1)",
        "play sound 1 : sleep 400 : print sound playing(1)",
        "sleep 700 : print sound playing(1)",
        "load 3d sound \"tone.wav\", 2 : position sound 2, 1.5, -2, 3",
        "print sound type(2); sound position x(2); sound position y(2); sound position z(2)",
        "position listener 1, 2, 3 : rotate listener 10, 20, 30",
        "print listener position x(); listener position y(); listener position z()",
        "print listener angle x(); listener angle y(); listener angle z()",
        "delete sound 1 : print sound exist(1)",
    }));
    EXPECT_EQ(r.errorCode, 0) << r.message;
    // At 400 ms the tone is still playing because speed 11025 halves the rate, while 1100 ms in it
    // has stopped; the 3D row is type 1 followed by 1.5, -2 and 3.
    EXPECT_EQ(console(), "100100022050\n"
                         "50-250011025\n"
                         "100\n"
                         "11\n"
                         "10\n"
                         "00\n"
                         "1\n" // the speed 11025 makes the half-second tone last a second
                         "0\n"
                         "11.5-23\n"
                         "123\n"
                         "102030\n"
                         "0\n");
}

TEST_F(SoundProgram, ScalesAsTheEngineReceivesThem) {
    struct Case {
        int given, engine;
    };
    for (const Case &c : {Case{5000, 253}, Case{6000, 255}, Case{10000, 255}, Case{-6000, 0}, Case{-5000, 3},
                          Case{0, 128}, Case{39, 128}, Case{-39, 128}, Case{-5119, 1}})
        EXPECT_EQ(enginePanOf(c.given), c.engine) << "pan " << c.given;
    for (const Case &c : {Case{50, 127}, Case{100, 255}, Case{0, 0}, Case{1, 2}, Case{99, 252}})
        EXPECT_EQ(engineVolumeOf(c.given), c.engine) << "volume " << c.given;
}

// Slot 1 holds the tone, so slot 5 is empty; 0 and 1026 fall outside the slot numbers, while
// volume, speed and pan just past their ranges each have their own code.
TEST_F(SoundProgram, BadNumbersAndValuesGiveTheirErrors) {
    struct Case {
        const char *statement;
        int error;
    };
    const Case cases[] = {
        {"play sound 0", 3001},
        {"play sound 1026", 3001},
        {"play sound 5", 3004},
        {"x = sound playing(5)", 3004},
        {"x = sound exist(1026)", 3001},
        {"set sound volume 1, 101", 3005},
        {"set sound volume 1, -1", 3005},
        {"set sound volume 5, 200", 3004},
        {"set sound speed 1, 99", 3006},
        {"set sound speed 1, 100001", 3006},
        {"set sound pan 1, 10001", 3007},
        {"set sound pan 1, -10001", 3007},
        {"clone sound 2, 2", 3023},
        {"clone sound 2, 3", 3022},
        {"clone sound 0, 1", 3001},
        {"save sound \"x.wav\", 3", 3008},
        {"load sound \"missing.wav\", 2", 3002},
        {"load 3d sound \"missing.wav\", 2", 3002},
        {"load sound \"test.qxa\", 2", 3002},
        {"reserved sound a \"x\"", 3201},
        {"reserved sound b \"x\", 1", 3003},
        {"reserved sound b \"x\", 2", 3201},
        {"reserved sound b \"x\", 0", 3001},
        {"stop recording sound", 3002},
    };
    for (const Case &c : cases) {
        const auto r = runProgram(lines({"load sound \"tone.wav\", 1", c.statement, "print \"went on\""}));
        EXPECT_EQ(r.errorCode, c.error) << c.statement;
        // Each bad statement sits on the program's second line, so the error must be reported
        // there.
        EXPECT_EQ(r.errorLine, 2) << c.statement;
    }
}

// The hook records a weak pointer to sound 2's sample while it exists, then checks after its
// deletion that the shared data has gone, although sound 1 was deleted first.
TEST_F(SoundProgram, AClonePlaysOnAfterItsSourceIsDeletedAndTheDataGoesWithTheLast) {
    std::weak_ptr<engine::Sample> shared;
    bool cloned = false, freedAfterLast = false;
    const auto r = runProgram(lines({
                                  "load sound \"tone.wav\", 1",
                                  "clone sound 2, 1",
                                  "delete sound 1",
                                  "play sound 2",
                                  "print sound exist(1); sound exist(2); sound playing(2); sound speed(2)",
                                  "sleep 100",
                                  "delete sound 2",
                                  "sleep 100",
                              }),
                              headless(), [&](vm::FamilyHost &h) {
                                  // Slots are indexed by sound number, so slots[2] is sound 2.
                                  const SoundSlot &clone = soundStateOf(h.machine()).slots[2];
                                  if (clone.exists) {
                                      shared = clone.sample;
                                      cloned = true;
                                  } else if (cloned) {
                                      // Set again on every later frame; the value after the last
                                      // frame is what is checked.
                                      freedAfterLast = shared.expired();
                                  }
                              });
    EXPECT_EQ(r.errorCode, 0) << r.message;
    // Sound 1 gone (0), the clone present (1) and playing (1), at the source's speed 22050.
    EXPECT_EQ(console(), "01122050\n");
    EXPECT_TRUE(freedAfterLast);
}

TEST_F(SoundProgram, SavedSoundsLoadBackTheSameAndReplaceOldFilesWhole) {
    // A save that wrote in place without truncating would leave trailing 'o' bytes and fail the
    // comparison below.
    dir.write("start/copy.wav", std::string(100000, 'o')); // longer than what is saved over it
    const auto r = runProgram(lines({
        "load sound \"tone.wav\", 1",
        "save sound \"copy.wav\", 1",
        "load sound \"copy.wav\", 2",
        "save sound \"again.wav\", 2",
    }));
    EXPECT_EQ(r.errorCode, 0) << r.message;
    // Both a first save and a save of the reloaded copy must reproduce the writer's bytes for the
    // original samples.
    const std::string expected = engine::pcm16WavFile(tone.pcm, 1, tone.rate);
    EXPECT_EQ(dir.read("start/copy.wav"), expected);
    EXPECT_EQ(dir.read("start/again.wav"), expected);
    // The 44-byte header plus two bytes per mono 16-bit sample.
    EXPECT_EQ(expected.size(), 44 + tone.pcm.size() * 2);
}

TEST_F(SoundProgram, AFailedSaveKeepsWhatWasThere) {
    // A folder occupies the target name, so the save must fail with 3008 and leave the folder and
    // its file as they were.
    std::filesystem::create_directories(dir.file("start/taken.wav"));
    dir.write("start/taken.wav/inside", "kept");
    const auto r = runProgram(lines({"load sound \"tone.wav\", 1", "save sound \"taken.wav\", 1"}));
    EXPECT_EQ(r.errorCode, 3008);
    EXPECT_EQ(dir.read("start/taken.wav/inside"), "kept");
    // The start folder must hold the same number of entries as before the save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("start")), {}), 4)
        << "no temporary file is left beside the target";
}

// The whole mix of a headless run goes to the file, as long as the run's clock ran, the same bytes
// every time. A pan set while the sound is stopped is not heard: the play starts centred, while the
// pan query returns the value set; a pan set while it plays is heard at once.
TEST_F(SoundProgram, AHeadlessRunWritesItsMixToTheAudioFile) {
    const std::string program = lines({
        "load sound \"tone.wav\", 1",
        "set sound pan 1, 10000",
        "play sound 1",
        "sleep 200",
        "print sound pan(1)",
        "set sound pan 1, -10000",
        "sleep 1000",
    });
    // With audioOutFile set, the run writes its mix to that WAV file.
    host::RunOptions options = headless();
    options.audioOutFile = dir.file("start/mix.wav");
    ASSERT_EQ(runProgram(program, options).errorCode, 0);
    EXPECT_EQ(console(), "10000\n");
    const std::string first = dir.read("start/mix.wav");
    // The second run overwrites the same file, so equality requires a deterministic mix.
    ASSERT_EQ(runProgram(program, options).errorCode, 0);
    EXPECT_EQ(dir.read("start/mix.wav"), first) << "the same bytes every time";

    ASSERT_EQ(first.substr(0, 4), "RIFF");
    // Frames are the bytes after the 44-byte header, four per stereo 16-bit frame.
    const size_t frames = (first.size() - 44) / 4;
    // sleep 200 plus sleep 1000 gives 1.2 s; the 1.5 s ceiling leaves room for the rest of the
    // run.
    EXPECT_GE(frames, size_t(engine::kMixRate) * 6 / 5) << "1.2 s slept is 1.2 s mixed";
    EXPECT_LT(frames, size_t(engine::kMixRate) * 3 / 2);
    std::vector<int16_t> stereo(frames * 2);
    std::memcpy(stereo.data(), first.data() + 44, stereo.size() * 2);
    // Converts seconds to interleaved sample indices, two per frame.
    auto window = [&stereo](double from, double to) {
        return std::vector<int16_t>(stereo.begin() + 2 * size_t(from * engine::kMixRate),
                                    stereo.begin() + 2 * size_t(to * engine::kMixRate));
    };
    // Amplitude 0.5 of 32767 times 0.7071 is the RMS of the sine, about 11585; a centred sound
    // gets another 0.7071 per channel, about 8192.
    const double full = 0.5 * 32767 * 0.7071;
    EXPECT_NEAR(testing::rms(window(0.04, 0.18), 0), full * 0.7071, full * 0.02) << "started centred";
    EXPECT_NEAR(testing::rms(window(0.04, 0.18), 1), full * 0.7071, full * 0.02) << "started centred";
    // The pan was set hard left at 0.2 s, so the left channel carries the full level and the right
    // one nothing.
    EXPECT_NEAR(testing::rms(window(0.38, 0.48), 0), full, full * 0.02) << "then hard left";
    EXPECT_LT(testing::rms(window(0.38, 0.48), 1), 1.0);
    // The half-second tone started at zero, so nothing is left from 0.6 s on.
    EXPECT_EQ(testing::rms(window(0.6, 1.2), 0), 0.0) << "the half-second tone has ended";
}

// The listener turned about Y faces another way: a sound on the right (+x) is on the left when the
// listener has turned round, and straight ahead after a quarter turn to the right, which puts what
// was ahead (+z) on the left. A larger distance scale makes the same distance count for more.
TEST_F(SoundProgram, TheListenersTurnAndScaleReachTheMix) {
    host::RunOptions options = headless();
    options.audioOutFile = dir.file("start/mix.wav");
    const auto r = runProgram(lines({
                                  "load 3d sound \"tone.wav\", 1",
                                  "position sound 1, 10, 0, 0",
                                  "loop sound 1 : print timer()",
                                  "sleep 500",
                                  "rotate listener 0, 180, 0 : print timer()",
                                  "sleep 500",
                                  "rotate listener 0, 90, 0 : print timer()",
                                  "sleep 500",
                                  "position sound 1, 0, 0, 10 : print timer()",
                                  "sleep 500",
                                  "position sound 1, 10, 0, 0 : scale listener 1000 : print timer()",
                                  "sleep 500",
                              }),
                              options);
    ASSERT_EQ(r.errorCode, 0) << r.message;
    // Each phase prints timer() in milliseconds; converting to seconds places the phases in the
    // mix.
    std::vector<double> changedAt; // seconds
    std::istringstream printed(console());
    for (std::string line; std::getline(printed, line);)
        changedAt.push_back(std::stoi(line) / 1000.0);
    ASSERT_EQ(changedAt.size(), 5u) << console();
    const std::string mix = dir.read("start/mix.wav");
    std::vector<int16_t> stereo((mix.size() - 44) / 2);
    std::memcpy(stereo.data(), mix.data() + 44, stereo.size() * 2);
    // Left and right levels over 0.05 to 0.4 s after each change.
    auto levels = [&](int phase) {
        // The window starts 50 ms after each change and ends at 400 ms, inside the 500 ms sleep.
        const size_t from = 2 * size_t((changedAt[phase] + 0.05) * engine::kMixRate);
        const size_t to = 2 * size_t((changedAt[phase] + 0.4) * engine::kMixRate);
        // Flags a window that runs past the mix; std::min keeps the copy within the buffer anyway.
        EXPECT_LE(to, stereo.size());
        std::vector<int16_t> part(stereo.begin() + from, stereo.begin() + std::min(to, stereo.size()));
        return std::pair{testing::rms(part, 0), testing::rms(part, 1)};
    };
    const auto [facingL, facingR] = levels(0);
    // A factor of 100 means one channel alone; the max with 1.0 avoids comparing against an exact
    // zero.
    EXPECT_GT(facingR, 100 * std::max(facingL, 1.0)) << "facing +z, +x is on the right";
    const auto [turnedL, turnedR] = levels(1);
    EXPECT_GT(turnedL, 100 * std::max(turnedR, 1.0)) << "turned round, it is on the left";
    const auto [aheadL, aheadR] = levels(2);
    // Nearly: the angle's conversion is not exactly pi / 180, so 90 degrees is 0.05 degrees short.
    EXPECT_NEAR(aheadL, aheadR, aheadL * 0.01) << "a quarter turn right faces it";
    const auto [wasAheadL, wasAheadR] = levels(3);
    EXPECT_GT(wasAheadL, 100 * std::max(wasAheadR, 1.0)) << "and what was ahead is on the left";
    const auto [scaledL, scaledR] = levels(4);
    // The expected ratio is a gain of 1 / (1 + 0.002 × (distance − 1)) at 10 against 100: 1.018 /
    // 1.198 ≈ 0.850.
    EXPECT_NEAR(scaledL / aheadL, (1 + 0.002 * 9) / (1 + 0.002 * 99), 0.01) << "10 units count as 100";
}

// A full-screen game that loses the focus stops being heard, and every playing sound goes on when
// it is back, one the program had paused too.
TEST_F(SoundProgram, SoundsPauseWhileTheWindowIsInactive) {
    // A second tone at another pitch, so the two loops are distinct sounds.
    const engine::SampleData other = testing::toneSample(660, 0.5, 22050, 0.5f);
    dir.write("start/other.wav", engine::pcm16WavFile(other.pcm, 1, other.rate));
    // The headless script loses the focus at frame 10 and regains it at frame 40.
    host::RunOptions options = headless("frame 10 focuslost\nframe 40 focusgained\n", 70);
    options.audioOutFile = dir.file("start/mix.wav");
    std::vector<uint32_t> frameEndMs;
    const auto r =
        runProgram(lines({"load sound \"tone.wav\", 1", "loop sound 1", "load sound \"other.wav\", 2",
                          "loop sound 2 : pause sound 2", "do", "loop"}),
                   options, [&frameEndMs](vm::FamilyHost &h) { frameEndMs.push_back(h.platform()->millis()); });
    EXPECT_EQ(r.errorCode, 0) << r.message;
    ASSERT_GE(frameEndMs.size(), 65u);
    const std::string mix = dir.read("start/mix.wav");
    std::vector<int16_t> stereo((mix.size() - 44) / 2);
    std::memcpy(stereo.data(), mix.data() + 44, stereo.size() * 2);
    auto levelBetween = [&](int fromFrame, int toFrame) {
        // Milliseconds times the mix rate over 1000 give a frame index, doubled for the
        // interleaved channels.
        const size_t from = size_t(frameEndMs[fromFrame]) * engine::kMixRate / 1000 * 2;
        const size_t to = std::min(stereo.size(), size_t(frameEndMs[toFrame]) * engine::kMixRate / 1000 * 2);
        return testing::rms(std::vector<int16_t>(stereo.begin() + from, stereo.begin() + to), 0);
    };
    // The full sine RMS times the centred 0.7071, as in the headless mix test.
    const double one = 0.5 * 32767 * 0.7071 * 0.7071; // one centred tone
    EXPECT_NEAR(levelBetween(2, 8), one, one * 0.05) << "the looping sound, the paused one silent";
    EXPECT_EQ(levelBetween(15, 35), 0.0) << "nothing while inactive";
    // Two different tones at equal level add in power, so their RMS is √2 times one; this shows
    // the program-paused sound resumed too.
    EXPECT_NEAR(levelBetween(45, 65), std::sqrt(2.0) * one, one * 0.05) << "both tones once active again";
}

} // namespace
} // namespace media
