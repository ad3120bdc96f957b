// Animation programs run headless through the host: the numbered errors, the flags and
// rectangles the functions report, and the frames themselves — each clip's colours appear on the
// screen or in a bitmap in order, at the requested place, the same on every run, and pausing
// holds the picture still.
#include <gtest/gtest.h>

#include <filesystem>

#include "display/display_families.h"
#include "draw2d/drawing.h"
#include "platform/platform.h"
#include "tests/support/host_fixture.h"

namespace media {
namespace {

const std::string kCorpus = ZV_TESTDATA_DIR;

class AnimationProgram : public host::testing::HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        if (!std::filesystem::exists(kCorpus + "/video/clip_mjpeg_pcm.avi"))
            GTEST_SKIP() << "test corpus not found at " << kCorpus;
        for (const char *clip : {"clip_mjpeg_pcm.avi", "clip_msmpeg4_pcm.avi", "clip_mpeg1.mpg"})
            std::filesystem::copy_file(kCorpus + "/video/" + clip, dir.file(std::string("start/") + clip));
    }

    struct Outcome {
        host::RunResult result;
        std::string console;
        std::vector<uint32_t> screen;    // the screen pixel watched, every presented frame
        std::vector<uint32_t> bitmap;    // bitmap 1's pixel watched, every frame it exists
        std::vector<uint32_t> lastFrame; // 0x00RRGGBB
    };

    Outcome runProgram(const std::string &source, int x = 0, int y = 0, uint64_t maxFrames = 400) {
        display::DisplayOptions options;
        options.want3d = false;
        host::Host host(paths(), headless("", maxFrames));
        display::displayOptions(host.machine()) = options;
        Outcome out;
        host.watchFrames();
        host.hooks().frameEnd.push_back([&out, x, y](vm::FamilyHost &h) {
            out.lastFrame = h.frameBuffer();
            out.screen.push_back(out.lastFrame[size_t(y) * platform::kScreenWidth + size_t(x)]);
            display::Drawing *d = display::drawingOf(h.machine());
            if (d && d->inUse(1))
                out.bitmap.push_back(d->surfaceOf(1)->colour(32, 24));
        });
        out.result = run(host, compile(source));
        out.console = console();
        return out;
    }
};

// Successive distinct colours, each matched to the nearest of red, green, blue, white, black
// (16-bit screens and the codecs shift colours by a few units).
std::string colourNames(const std::vector<uint32_t> &pixels) {
    std::string out;
    for (uint32_t p : pixels) {
        const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
        const char name = r > 200 && g > 200 && b > 200 ? 'W'
                          : r > 200 && g > 200          ? 'Y'
                          : r > 200 && b > 200          ? 'M'
                          : r > 200                     ? 'R'
                          : g > 200                     ? 'G'
                          : b > 200                     ? 'B'
                                                        : 'k';
        if (out.empty() || out.back() != name)
            out += name;
    }
    return out;
}

size_t countOf(const std::vector<uint32_t> &pixels, uint32_t colourMask, uint32_t wanted) {
    return size_t(std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) { return (p & colourMask) == wanted; }));
}

TEST_F(AnimationProgram, BadUseGivesTheNumberedError) {
    struct Case {
        const char *lines;
        int error;
    } cases[] = {
        {"load animation \"clip_mjpeg_pcm.avi\", 33", 2001},
        {"load animation \"clip_mjpeg_pcm.avi\", 0", 2001},
        {"load animation \"missing.avi\", 1", 2002},
        {"load animation \"test.qxa\", 1", 2002},
        {"play animation 1", 2004},
        {"a = animation playing(2)", 2004},
        {"a = animation width(40)", 2001},
        {"load animation \"clip_mjpeg_pcm.avi\", 1 : stop animation 1 : stop animation 1", 2008},
        {"load animation \"clip_mjpeg_pcm.avi\", 1 : pause animation 1", 2008},
        {"load animation \"clip_mjpeg_pcm.avi\", 1 : play animation 1 : pause animation 1 : pause animation 1", 2009},
        {"load animation \"clip_mjpeg_pcm.avi\", 1 : play animation 1 : resume animation 1", 2010},
        {"load animation \"clip_mjpeg_pcm.avi\", 1 : play animation to bitmap 1, 5, 0, 0, 10, 10", 1002},
        {"load animation \"clip_mjpeg_pcm.avi\", 1 : loop animation to bitmap 1, 32, 0, 0, 10, 10", 1001},
        {"load animation \"clip_mjpeg_pcm.avi\", 1 : delete animation 1 : delete animation 1", 2004},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        Outcome out = runProgram(std::string(c.lines) + "\r\nprint \"not reached\"\r\n");
        EXPECT_EQ(out.result.errorCode, c.error) << out.result.message;
        EXPECT_EQ(out.console, "");
    }
}

TEST_F(AnimationProgram, FunctionsReportFlagsAndRectangle) {
    Outcome out = runProgram("load animation \"clip_msmpeg4_pcm.avi\", 3\r\n"
                             "print animation exist(3); animation exist(4); animation playing(3)\r\n"
                             "print animation position x(3); animation position y(3); animation width(3); "
                             "animation height(3)\r\n"
                             "loop animation 3\r\n"
                             "print animation playing(3); animation looping(3); animation paused(3)\r\n"
                             "pause animation 3 : print animation paused(3)\r\n"
                             "resume animation 3 : print animation paused(3)\r\n"
                             "play animation 3, 20, 30, 100, 90\r\n"
                             "print animation looping(3); animation position x(3); animation width(3); "
                             "animation height(3)\r\n"
                             "place animation 3, 1, 2, 3, 4 : print animation position y(3); animation width(3)\r\n"
                             "play animation 3, 600, 400 : print animation width(3); animation height(3)\r\n"
                             "stop animation 3 : print animation playing(3); animation exist(3)\r\n"
                             "delete animation 3 : print animation exist(3)\r\n");
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "100\n00160120\n110\n1\n0\n0208060\n22\n160120\n01\n0\n");
}

// The clip is 64 x 48 at 10 frames a second: 5 red, 5 green, 5 blue and 5 white frames (2 s).
const char *kPlayAtCentre = "manual refresh\r\n"
                            "load animation \"clip_mjpeg_pcm.avi\", 1\r\n"
                            "play animation 1, 100, 100\r\n"
                            "while animation playing(1) = 1\r\nrefresh\r\nendwhile\r\n"
                            "print \"ended\"\r\n";

TEST_F(AnimationProgram, FramesShowInOrderAtTheirTimesTheSameEveryRun) {
    Outcome first = runProgram(kPlayAtCentre, 132, 124);
    ASSERT_EQ(first.result.errorCode, 0) << first.result.message;
    EXPECT_EQ(first.console, "ended\n");
    // The clip's colours in order; black before it starts and once it has stopped (manual refresh
    // keeps the last picture until something else is drawn, so only its order matters here).
    const std::string names = colourNames(first.screen);
    EXPECT_NE(names.find("RGBW"), std::string::npos) << names;
    // Each colour lasts half a second on the run's clock: 20 frames of 25 ms (the first and last
    // colours also take in the frames around the play).
    for (uint32_t colour : {0x00E000u, 0x0000E0u})
        EXPECT_NEAR(double(countOf(first.screen, 0xE0E0E0, colour)), 20.0, 1.0) << std::hex << colour;
    Outcome second = runProgram(kPlayAtCentre, 132, 124);
    EXPECT_EQ(second.screen, first.screen) << "frames differ between two runs";
}

TEST_F(AnimationProgram, ClippedAtTheScreenEdgeAndPlayedIntoABitmap) {
    // 160 x 120 at (600, 400): only the top-left 40 x 80 show. The clip starts red.
    Outcome edge = runProgram("load animation \"clip_msmpeg4_pcm.avi\", 1\r\n"
                              "play animation 1, 600, 400\r\nrefresh : refresh : refresh\r\n",
                              639, 479, 20);
    ASSERT_EQ(edge.result.errorCode, 0) << edge.result.message;
    ASSERT_FALSE(edge.lastFrame.empty());
    auto at = [&](int x, int y) { return edge.lastFrame[size_t(y) * platform::kScreenWidth + size_t(x)]; };
    EXPECT_EQ(at(639, 479) & 0xE0E0E0, 0xE00000u);
    EXPECT_EQ(at(605, 405) & 0xE0E0E0, 0u); // the clip's black corner
    EXPECT_EQ(at(599, 479), 0u);

    Outcome bitmap = runProgram("create bitmap 1, 100, 100\r\n"
                                "load animation \"clip_mjpeg_pcm.avi\", 1\r\n"
                                "loop animation to bitmap 1, 1, 0, 0, 64, 48\r\n"
                                "for i = 1 to 150 : refresh : next i\r\n"
                                "print animation looping(1); animation playing(1)\r\n",
                                0, 0, 400);
    ASSERT_EQ(bitmap.result.errorCode, 0) << bitmap.result.message;
    EXPECT_EQ(bitmap.console, "11\n");
    // 150 frames of 25 ms are nearly two passes through the 2-second clip.
    const std::string names = colourNames(bitmap.bitmap);
    EXPECT_NE(names.find("RGBWRGB"), std::string::npos) << names;
}

TEST_F(AnimationProgram, PausingHoldsThePictureAndResumingGoesOnFromIt) {
    Outcome out = runProgram("load animation \"clip_mjpeg_pcm.avi\", 1\r\n"
                             "play animation 1, 100, 100\r\n"
                             "for i = 1 to 4 : refresh : next i\r\n"
                             "pause animation 1\r\n"
                             "for i = 1 to 80 : refresh : next i\r\n"
                             "resume animation 1\r\n"
                             "for i = 1 to 2 : refresh : next i\r\n"
                             "print animation paused(1)\r\n",
                             132, 124, 200);
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "0\n");
    // Two seconds paused would have run past the whole clip; after resuming it is still red.
    ASSERT_FALSE(out.lastFrame.empty());
    EXPECT_EQ(out.lastFrame[124 * platform::kScreenWidth + 132] & 0xE0E0E0, 0xE00000u);
}

} // namespace
} // namespace media
