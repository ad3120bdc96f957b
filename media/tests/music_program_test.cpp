// Music programs run headless through the host: the numbered errors, the flags the functions
// report through a piece's life, and CD tracks from a disc image (or none).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/host_fixture.h"

namespace media {
namespace {

// The corpus folder comes from a build definition; SetUp skips the whole fixture when one known
// module is absent there.
const std::string kCorpus = ZV_TESTDATA_DIR;

// Each test gets the same start folder: a module, a text file under a MIDI name, and a short WAV.
// The disc variable points at a cue sheet that is never written, so CD loads fail in the same way
// on every machine.
class MusicProgram : public host::testing::HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        if (!std::filesystem::exists(kCorpus + "/audio/modules/ft2_kxx.xm"))
            GTEST_SKIP() << "test corpus not found at " << kCorpus;
        std::filesystem::copy_file(kCorpus + "/audio/modules/ft2_kxx.xm", dir.file("start/tune.xm"));
        std::filesystem::copy_file(kCorpus + "/audio/midi/test-not-a-midi-file.mid", dir.file("start/text.mid"));
        std::filesystem::copy_file(kCorpus + "/audio/wav/libxmp/blip.wav", dir.file("start/blip.wav"));
        // No drive and no image: the disc look-up finds nothing on any machine.
        setenv("ZORVANE_CD", dir.file("no-disc.cue").c_str(), 1);
    }
    // The disc variable is process-wide, so it is cleared here; otherwise it would leak into the
    // tests that run after this one.
    void TearDown() override {
        unsetenv("ZORVANE_CD");
        HostTest::TearDown();
    }

    // A fresh host is built for each run, so no slot state carries over between programs.
    host::RunResult runProgram(const std::string &source) {
        host::Host host(paths(), headless("", 100));
        return run(host, compile(source));
    }
};

// Slots 0 and 33 (music and CD) and CD slot 40 give 3501, while slot 32 is accepted and only
// reports 3504 because nothing is loaded there. 3502 covers files or discs that cannot be loaded,
// and volume on an empty slot. 3507 is pausing a piece that is not playing, including one that was
// stopped.
TEST_F(MusicProgram, BadUseGivesTheNumberedError) {
    struct Case {
        const char *lines;
        int error;
    } cases[] = {
        {"load music \"tune.xm\", 33", 3501},
        {"load music \"tune.xm\", 0", 3501},
        {"load music \"missing.xm\", 1", 3502},
        {"load music \"text.mid\", 1", 3502},
        {"load music \"test.qxa\", 1", 3502}, // no sound in it for the decoder
        {"load cd music 1, 1", 3502},
        {"load cd music 1, 40", 3501},
        {"play music 1", 3504},
        {"loop music 32", 3504},
        {"stop music 1", 3504},
        {"delete music 1", 3504},
        {"resume music 1", 3504},
        {"set music volume 1, 50", 3502},
        {"set music level 0, 50", 3501},
        {"a = music playing(1)", 3504},
        {"a = music exist(33)", 3501},
        {"load music \"tune.xm\", 1 : pause music 1", 3507},
        {"load music \"tune.xm\", 1 : play music 1 : stop music 1 : pause music 1", 3507},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        // The print line after each case checks that the error ends the run: an empty console
        // shows it was never reached.
        const host::RunResult r = runProgram(std::string(c.lines) + "\r\nprint \"not reached\"\r\n");
        EXPECT_EQ(r.errorCode, c.error) << r.message;
        EXPECT_EQ(console(), "");
    }
}

// Trace of the expected console: exist(1) before loading is 0; then exist 1, exist 1, playing 0;
// after play, playing 1 and looping 0; a second pause is no error and paused is 1; after resume,
// paused 0 and playing 1; after loop, looping 1; after stop, playing 0 and looping 0; after
// delete, exist 0.
TEST_F(MusicProgram, FlagsFollowTheCommands) {
    const host::RunResult r = runProgram("print music exist(1)\r\n"
                                         "load music \"tune.xm\", 1 : load music \"blip.wav\", 2\r\n"
                                         "print music exist(1); music exist(2); music playing(1)\r\n"
                                         "play music 1 : print music playing(1); music looping(1)\r\n"
                                         "pause music 1 : pause music 1 : print music paused(1)\r\n"
                                         "resume music 1 : print music paused(1); music playing(1)\r\n"
                                         "loop music 1 : print music looping(1)\r\n"
                                         "set music volume 1, 50 : set music level 2, 10\r\n"
                                         "stop music 1 : print music playing(1); music looping(1)\r\n"
                                         "delete music 1 : print music exist(1)\r\n");
    ASSERT_EQ(r.errorCode, 0) << r.message;
    EXPECT_EQ(console(), "0\n110\n10\n1\n01\n1\n00\n0\n");
}

// The image is 150 raw sectors of 2352 bytes, two seconds of silence at 75 sectors a second. Track
// 2's index 00:01:00 starts one second (75 sectors) in, so track 2 holds the last second.
TEST_F(MusicProgram, CdTracksComeFromTheDiscImage) {
    std::string bin(2352 * 150, '\0');
    dir.write("disc.bin", bin);
    const std::string cue = dir.write("disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                                  "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n");
    // This overrides the missing cue set in SetUp; TearDown still clears it.
    setenv("ZORVANE_CD", cue.c_str(), 1);
    const host::RunResult r = runProgram("load cd music 2, 5 : print music exist(5)\r\n"
                                         "loop music 5 : print music playing(5); music looping(5)\r\n"
                                         "set music volume 5, 20 : delete music 5 : print music exist(5)\r\n");
    ASSERT_EQ(r.errorCode, 0) << r.message;
    EXPECT_EQ(console(), "1\n11\n0\n");
}

} // namespace
} // namespace media
