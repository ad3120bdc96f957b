// How a development run ends in front of its user: the report of a runtime error or of a command this
// version lacks (file:line, number and text, once), the window's title, and the last frame kept with
// a notice until a key is pressed.
#include "host/end_notice.h"
#include "platform/backend.h"
#include "platform/session.h"
#include "tests/support/host_fixture.h"

namespace host::testing {
namespace {

// What the user of a watched window saw, kept beyond the window (which goes at the run's end).
struct Seen {
    std::string title;
    std::vector<std::string> boxes;
    int noticeFrames = 0;
    std::vector<std::pair<uint64_t, platform::Event>> script; // what the user does, by frame
};

// A window on a screen somebody looks at, which shows message boxes. Once a frame with the end
// notice is presented, the user presses A.
class WatchedWindow final : public platform::Backend {
  public:
    explicit WatchedWindow(Seen &seen) : seen_(seen) {}

    std::string name() const override { return "watched"; }
    bool headless() const override { return true; } // the program's clock stays exact
    uint64_t clockMicros() override { return ++micros_; }
    void addInstructions(uint64_t count) override { micros_ += count / 10; }
    void waitUntilMicros(uint64_t deadline) override { micros_ = std::max(micros_, deadline); }
    bool nextEvent(platform::Event &event, uint64_t framesPresented) override {
        if (answerNotice_) {
            answerNotice_ = false;
            event = {platform::EventType::KeyDown, 30};
            return true;
        }
        if (next_ < seen_.script.size() && seen_.script[next_].first <= framesPresented) {
            event = seen_.script[next_++].second;
            return true;
        }
        return false;
    }
    void present(const uint32_t *pixels, uint64_t) override {
        // The notice's bar runs along the frame's foot.
        const size_t corner = size_t(platform::kScreenHeight - 1) * platform::kScreenWidth;
        if (pixels && pixels[corner] == 0x303030 && pixels[corner + platform::kScreenWidth - 1] == 0x303030)
            ++seen_.noticeFrames, answerNotice_ = true;
    }
    bool setClipboardText(const std::string &) override { return true; }
    std::string clipboardText() override { return {}; }
    bool messageBox(const std::string &, const std::string &text, platform::MessageIcon) override {
        seen_.boxes.push_back(text);
        return true;
    }
    bool showsMessageBoxes() const override { return true; }
    bool onScreen() const override { return true; }
    void setTitle(const std::string &text) override { seen_.title = text; }

  private:
    Seen &seen_;
    uint64_t micros_ = 0;
    size_t next_ = 0;
    bool answerNotice_ = false;
};

class RunEnd : public HostTest {
  protected:
    // The options `zorvane run folder/game.qxa` gives, in a watched window.
    RunOptions development(Seen &seen, uint64_t maxFrames = 0) {
        RunOptions o = productRunOptions(true);
        o.program = {"folder/game.qxa", 3};
        o.holdLastFrame = true;
        o.maxFrames = maxFrames;
        o.consoleFile = dir.file("start/console.txt");
        o.platformFactory = [&seen](const platform::PlatformOptions &, std::string &) {
            return std::make_unique<platform::Session>(std::make_unique<WatchedWindow>(seen), nullptr, nullptr);
        };
        return o;
    }
};

TEST_F(RunEnd, ARuntimeErrorIsReportedOnceWithFileLineNumberAndText) {
    struct Case {
        const char *program;
        std::string report;
    } cases[] = {
        {"dim a(3)\r\na(5) = 1\r\n", "folder/game.qxa:2: error 102: Array index out of bounds"},
        {"x = 0\r\nprint 1 / x\r\n", "folder/game.qxa:2: warning 111: Division by zero"},
        // Lines after the source's own belong to an included file.
        {"print 1\r\nprint 2\r\nprint 3\r\ndim a(1)\r\na(2) = 0\r\n",
         "folder/game.qxa: line 5: error 102: Array index out of bounds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        RunOptions options = headless();
        options.program = {"folder/game.qxa", 3};
        Host host(paths(), options);
        RunResult r = run(host, compile(c.program));
        EXPECT_EQ(r.report, c.report);
        EXPECT_EQ(stderrText, c.report + "\n");
        EXPECT_EQ(r.exitCode(), 1);
    }
    // In a window the box shows the same line, which is on stderr before the box holds the run up.
    Seen seen;
    Host host(paths(), development(seen));
    run(host, compile("dim a(3)\r\na(5) = 1\r\n"));
    EXPECT_EQ(seen.boxes, std::vector<std::string>{"folder/game.qxa:2: error 102: Array index out of bounds"});
    EXPECT_EQ(stderrText, "folder/game.qxa:2: error 102: Array index out of bounds\n");
    EXPECT_EQ(seen.noticeFrames, 0); // the box has shown the end already
}

TEST_F(RunEnd, ACommandWithoutAHandlerEndsTheRunWithExitCodeOne) {
    RunOptions options = headless();
    options.program = {"game.qxa", 4};
    Host host(paths(), options);
    vm::setHandler(host.machine(), 212, nullptr); // as if this version had no cls yet
    RunResult r = run(host, compile("print 1\r\ncls\r\nprint 2\r\n"));
    EXPECT_EQ(r.errorCode, 0);
    EXPECT_EQ(r.unknownCommand, 212);
    EXPECT_EQ(r.exitCode(), 1);
    EXPECT_EQ(stderrText, "game.qxa:2: error: 'cls' is not available in this version yet; the program stopped there\n");
    EXPECT_EQ(console(), "1\n");
}

TEST_F(RunEnd, TheWindowIsTitledWithTheProgramsFileName) {
    Seen seen;
    {
        Host host(paths(), development(seen));
        run(host, compile("print 1\r\n"));
        EXPECT_EQ(seen.title, "game.qxa");
    }
    {
        // A game names its executable; a title the program sets replaces it.
        RunOptions options = development(seen);
        options.program = {};
        Host host(paths(), options);
        run(host, compile("set window title \"Mine\"\r\n"));
        EXPECT_EQ(seen.title, "Mine");
        Host second(paths(), options);
        run(second, compile("print 1\r\n"));
        EXPECT_EQ(seen.title, "zorvane");
    }
}

TEST_F(RunEnd, AWindowKeepsTheLastFrameUntilAKeyOnlyWhenTheProgramEndedByItself) {
    const platform::Event quit{platform::EventType::Quit}, escape{platform::EventType::KeyDown, platform::kScanEscape};
    struct Case {
        const char *name;
        const char *program;
        uint64_t maxFrames;
        std::vector<std::pair<uint64_t, platform::Event>> script;
        bool holds;
    } cases[] = {
        {"the end of the program", "ink rgb(255, 0, 0), 0\r\nbox 10, 10, 100, 100\r\nrefresh\r\n", 0, {}, true},
        {"the end statement", "print 1\r\nend\r\nprint 2\r\n", 0, {}, true},
        {"--frames", "do\r\nloop\r\n", 5, {}, false},
        {"a runtime error", "dim a(1)\r\na(3) = 1\r\n", 0, {}, false},
        {"the window closed", "do\r\nloop\r\n", 0, {{3, quit}}, false},
        {"escape", "do\r\nloop\r\n", 0, {{3, escape}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        seen.script = c.script;
        Host host(paths(), development(seen, c.maxFrames));
        run(host, compile(c.program));
        EXPECT_EQ(seen.noticeFrames, c.holds ? 1 : 0);
    }
    // A game ends at once.
    Seen seen;
    RunOptions options = development(seen);
    options.holdLastFrame = false;
    Host host(paths(), options);
    run(host, compile("print 1\r\n"));
    EXPECT_EQ(seen.noticeFrames, 0);
}

TEST(EndNotice, ABarWithTheNoticeAcrossTheFootOfTheFrame) {
    std::vector<uint32_t> frame(size_t(platform::kScreenWidth) * platform::kScreenHeight, 0x0000FF);
    drawEndNotice(frame);
    size_t white = 0, bar = 0, untouched = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        white += frame[i] == 0xFFFFFF;
        bar += frame[i] == 0x303030;
        untouched += frame[i] == 0x0000FF;
    }
    EXPECT_GT(white, 200u); // the text
    EXPECT_GT(bar, 640u * 10);
    EXPECT_EQ(frame[0], 0x0000FFu); // the picture above stays
    EXPECT_EQ(frame.back(), 0x303030u);
}

} // namespace
} // namespace host::testing
