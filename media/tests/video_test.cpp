// Videos decode with the frame counts, timing and colours independent tools measured (the corpus
// clips show solid colour runs frame by frame), whatever the container's clock starts at; damaged
// files play what they hold or are refused; frames land in their rectangle, clipped and scaled.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "display/surface.h"
#include "media/tests/media_test_support.h"
#include "media/video/animation_slots.h"
#include "media/video/video_playback.h"

namespace media {
namespace {

using testing::corpusFacts;
using testing::kCorpus;

int worstChannelDistance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

struct Played {
    std::vector<VideoFrame> frames; // each distinct frame, as first shown
    int64_t endedAt = -1;           // the clock when playback finished
};

// Plays a clip on a clock moving in 5 ms steps, as the frame cycle would.
Played playToTheEnd(VideoPlayback &video) {
    Played out;
    for (int64_t clock = 0; clock < 60000; clock += 5) {
        const VideoFrame *frame = video.frameAt(clock);
        if (frame && (out.frames.empty() || out.frames.back().millis != frame->millis))
            out.frames.push_back(*frame);
        if (video.finishedAt(clock)) {
            out.endedAt = clock;
            break;
        }
    }
    return out;
}

TEST(VideoCorpus, ClipsShowTheirFramesAtTheRightTimes) {
    auto facts = corpusFacts();
    if (!facts)
        GTEST_SKIP() << "test corpus not found at " << kCorpus;
    for (const auto &entry : (*facts)["video"].items) {
        const std::string file = entry["file"].text, expect = entry["expect"].text;
        SCOPED_TRACE(file);
        std::string why;
        auto video = VideoPlayback::open(kCorpus + "/" + file, &why);
        if (!video) {
            EXPECT_NE(expect, "ok") << why;
            continue;
        }
        EXPECT_EQ(video->width(), int(entry["width"].number));
        EXPECT_EQ(video->height(), int(entry["height"].number));
        EXPECT_TRUE(video->hasSound());
        const Played played = playToTheEnd(*video);
        ASSERT_EQ(played.frames.size(), size_t(entry["frames"].number));
        const double frameMillis = 1000.0 / entry["fps"].number;
        // The first frame shows at once, even where the container's clock starts later (MPEG).
        EXPECT_EQ(played.frames.front().millis, 0);
        EXPECT_NEAR(double(played.endedAt), entry["duration_s"].number * 1000, 5.0 + frameMillis * 0.1);
        size_t index = 0;
        const int tolerance = int(entry["colour_tolerance"].number);
        for (const auto &run : entry["centre_pixel_runs"].items) {
            const uint32_t want = uint32_t(std::stoul(run["rgb"].text, nullptr, 16));
            for (int k = 0; k < int(run["frames"].number); ++k, ++index) {
                const VideoFrame &f = played.frames[index];
                EXPECT_NEAR(double(f.millis), double(index) * frameMillis, 1.0) << "frame " << index;
                const uint32_t centre = f.pixels[size_t(f.height / 2) * size_t(f.width) + size_t(f.width / 2)];
                EXPECT_LE(worstChannelDistance(centre, want), tolerance)
                    << "frame " << index << " centre " << std::hex << centre;
                EXPECT_LE(worstChannelDistance(f.pixels[8 * size_t(f.width) + 8], 0), tolerance)
                    << "frame " << index << " is upside down or shifted";
            }
        }
    }
}

TEST(VideoCorpus, AClockFarAheadPassesEveryFrameWithoutWaitingForever) {
    const std::string clip = kCorpus + "/video/clip_mjpeg_pcm.avi";
    if (!std::filesystem::exists(clip))
        GTEST_SKIP() << "test corpus not found at " << kCorpus;
    auto video = VideoPlayback::open(clip, nullptr);
    ASSERT_TRUE(video);
    // Let the worker fill its queue, then ask for a time past every frame in it: the host drops
    // frames faster than the worker decodes them and must wake it for more.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto done = std::make_shared<std::promise<int64_t>>();
    std::thread([video = video.get(), done] {
        const VideoFrame *last = video->frameAt(60000);
        done->set_value(last && video->finishedAt(60000) ? last->millis : -1);
    }).detach();
    auto result = done->get_future();
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        (void)video.release(); // still in use by the waiting thread
        FAIL() << "the player waits for ever";
    }
    EXPECT_EQ(result.get(), 1900);
}

TEST(VideoCorpus, FilesWithoutVideoAreRefused) {
    const auto folder = std::filesystem::temp_directory_path() / "zv_video_test";
    std::filesystem::create_directories(folder);
    const auto garbage = folder / "garbage.avi";
    std::ofstream(garbage) << std::string(5000, 'x');
    const std::string sound = kCorpus + "/audio/wav/libxmp/blip.wav";
    for (const std::string &path : {garbage.string(), folder.string(), (folder / "missing.avi").string(), sound}) {
        SCOPED_TRACE(path);
        std::string why;
        EXPECT_EQ(VideoPlayback::open(path, &why), nullptr);
        EXPECT_FALSE(why.empty());
    }
    std::filesystem::remove_all(folder);
}

// A 160 x 120 frame whose pixel (x, y) is x + 256 * y, so a copied pixel tells where it came from.
VideoFrame numberedFrame() {
    VideoFrame f;
    f.width = 160;
    f.height = 120;
    f.pixels.resize(160 * 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            f.pixels[size_t(y) * 160 + size_t(x)] = uint32_t(x + 256 * y);
    return f;
}

TEST(AnimationFrames, LandInTheirRectangleClippedAndScaled) {
    const VideoFrame frame = numberedFrame();
    struct Probe {
        int x, y;
        int fromX, fromY; // -1: untouched
    };
    struct Case {
        const char *name;
        AnimationRect destination;
        std::vector<Probe> probes;
    } cases[] = {
        // At (600, 400) on a 640 x 480 screen only the top-left 40 x 80 pixels show.
        {"natural size at the corner",
         {600, 400, 760, 520},
         {{600, 400, 0, 0}, {639, 479, 39, 79}, {599, 400, -1, -1}}},
        {"natural size", {10, 20, 170, 140}, {{10, 20, 0, 0}, {169, 139, 159, 119}, {170, 140, -1, -1}}},
        {"twice the size", {0, 0, 320, 240}, {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 3, 1, 1}, {319, 239, 159, 119}}},
        // Clipped on the left: the source moves by the same proportion.
        {"stretched past the left edge", {-160, 0, 160, 120}, {{0, 0, 80, 0}, {159, 119, 159, 119}}},
        {"half size above the top", {0, -30, 80, 30}, {{0, 0, 0, 60}, {79, 29, 158, 118}}},
        {"empty rectangle", {50, 50, 50, 90}, {{50, 50, -1, -1}}},
        {"outside the screen", {700, 0, 860, 120}, {}},
        {"corners at the ends of the integer range", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {{0, 0, 80, 60}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        display::Surface screen(640, 480, 32);
        screen.fill(0xABCDEF);
        FramePainter().paint(frame, c.destination, screen);
        for (const Probe &p : c.probes) {
            const uint32_t want = p.fromX < 0 ? 0xABCDEF : uint32_t(p.fromX + 256 * p.fromY);
            EXPECT_EQ(screen.pixel(p.x, p.y), want) << "at " << p.x << "," << p.y;
        }
    }
    // A 16-bit target gets the colours packed for its layout.
    VideoFrame red;
    red.width = red.height = 2;
    red.pixels.assign(4, 0xFF0000);
    display::Surface screen16(8, 8, 16);
    FramePainter().paint(red, {1, 1, 3, 3}, screen16);
    EXPECT_EQ(screen16.pixel(1, 1), 0xF800u);
    EXPECT_EQ(screen16.colour(2, 2), 0xFF0000u);
    EXPECT_EQ(screen16.pixel(0, 0), 0u);
}

TEST(AnimationFrames, DestinationIsTheFrameSizeUnlessARectangleIsGiven) {
    EXPECT_EQ(destinationFor({600, 400, 0, 0}, 160, 120).right, 760);
    EXPECT_EQ(destinationFor({600, 400, 0, 0}, 160, 120).bottom, 520);
    EXPECT_EQ(destinationFor({5, 6, 50, 0}, 160, 120).right, 50); // a right edge alone is a rectangle
    EXPECT_EQ(destinationFor({5, 6, 50, 0}, 160, 120).bottom, 0);
    EXPECT_EQ(destinationFor({INT32_MAX - 10, 0, 0, 0}, 160, 120).right, INT32_MAX); // stops at the range's end
}

} // namespace
} // namespace media
