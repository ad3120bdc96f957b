// Start-up and shutdown order, error reports, and the window procedure of a headless run.
#include <gtest/gtest.h>

#include "builder/payload.h"
#include "platform/profile.h"
#include "tests/support/host_fixture.h"
#include "vm/machine.h"

namespace host {
namespace {

using testing::HostTest;

// Every start-up step in the order Host::steps() records them; a full start-up ends with the run
// loop itself.
const std::vector<std::string> kStartUp = {
    "keep command line", "register window class", "fix paths",   "read settings", "fill error texts",  "create window",
    "set title",         "read payload",          "start input", "start sound",   "allocate 3d store", "load program",
    "set up display",    "enter run loop",        "run loop",
};
// Shutdown steps that follow only a start-up that reached the run loop; the failed start-up cases
// below expect none of them.
const std::vector<std::string> kShutdownFromStep1 = {
    "release payload",
    "release program resources",
    "unload program",
    "change to run directory",
};
// Shutdown steps taken by every run, whether or not start-up finished, always after those of
// kShutdownFromStep1.
const std::vector<std::string> kShutdownFromStep2 = {
    "release devices", "report", "destroy window", "change to start directory", "free error texts",
};

// Takes the first list by value so the constant step lists stay untouched while the copy grows.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A full run records every start-up step, then both shutdown lists in order.
TEST_F(HostTest, ANormalRunTakesEveryStepInOrder) {
    Host host(paths(), headless());
    RunResult r = run(host, compile("print \"hi\"\r\nend\r\n"));
    EXPECT_EQ(r.errorCode, 0);
    EXPECT_EQ(r.exitCode(), 0);
    EXPECT_EQ(host.steps(), join(join(kStartUp, kShutdownFromStep1), kShutdownFromStep2));
    EXPECT_EQ(console(), "hi\n");
    EXPECT_EQ(stderrText, "");
}

TEST_F(HostTest, AFailedStartUpStepSkipsTheLaterOnesAndShutsDownFromStep2) {
    struct Case {
        const char *name;
        std::function<void(vm::FamilyHost &)> breakIt;
        std::vector<uint8_t> image;
        const char *lastStartUpStep;
        // Zero marks a case whose failure is the image itself, where startupProblem must hold a
        // text instead of a numbered error.
        int errorCode;
    } cases[] = {
        {"image not loadable", [](vm::FamilyHost &) {}, {1, 2, 3}, "load program", 0},
        {"no program", [](vm::FamilyHost &) {}, {}, "load program", 0},
        {"input fails",
         [](vm::FamilyHost &h) { h.hooks().startInput.push_back([](vm::FamilyHost &) { return false; }); },
         {},
         "start input",
         10007},
        {"display fails",
         [](vm::FamilyHost &h) { h.hooks().setUpDisplay.push_back([](vm::FamilyHost &) { return 10004; }); },
         {},
         "set up display",
         10004},
    };
    std::vector<uint8_t> good = compile("print \"never\"\r\n");
    for (auto &c : cases) {
        Host host(paths(), headless());
        c.breakIt(host);
        bool released = false;
        // Devices must be released even though start-up never reached the run loop.
        host.hooks().releaseDevices.push_back([&](vm::FamilyHost &) { released = true; });
        std::string name = c.name;
        // Hook-breaking cases need a loadable image so start-up gets as far as the hook; the
        // others run their own bad or empty image.
        RunResult r = run(host, c.errorCode ? good : c.image);
        // kStartUp up to and including the failing step; for "start input" that is the first nine
        // names.
        std::vector<std::string> expected(kStartUp.begin(),
                                          std::find(kStartUp.begin(), kStartUp.end(), c.lastStartUpStep) + 1);
        EXPECT_EQ(host.steps(), join(expected, kShutdownFromStep2)) << name;
        EXPECT_TRUE(released) << name;
        EXPECT_EQ(r.errorCode, c.errorCode) << name;
        EXPECT_EQ(console(), "") << name;
        if (c.errorCode)
            EXPECT_NE(stderrText.find(": error " + std::to_string(c.errorCode)), std::string::npos) << stderrText;
        else
            EXPECT_FALSE(r.startupProblem.empty()) << name;
    }
}

TEST_F(HostTest, TheErrorBoxComesBeforeTheExitMessage) {
    Host host(paths(), headless());
    // frameEnd fires each frame, so the exit message is in place before the division by zero on
    // the program's second line stops the run.
    host.hooks().frameEnd.push_back([&host](vm::FamilyHost &) {
        host.exitMessage() = ExitMessage{true, "Bye", "Thanks for playing"};
    });
    RunResult r = run(host, compile("print \"start\"\r\nx = 1 / 0\r\nprint \"not reached\"\r\n"));
    EXPECT_EQ(r.errorCode, 111);
    EXPECT_TRUE(r.warning); // outside a standalone run division by zero stops the program as a warning
    EXPECT_EQ(r.exitCode(), 1);
    // The error report comes first, then the exit message as title, colon and text.
    EXPECT_EQ(stderrText, r.report + "\nBye: Thanks for playing\n");
    EXPECT_EQ(r.message.rfind("Runtime Warning : ", 0), 0u) << r.message;
    EXPECT_EQ(console(), "start\n");
}

// The texts are read when a run ends with an error, from the language folder beside the executable;
// the built-in English texts stand for a missing file and for the texts it lacks.
TEST_F(HostTest, ErrorMessagesUseTheInterfaceLanguageTexts) {
    // errorSlot maps error 111 to the key the [ERRORS] section uses; the first case puts it in
    // place of %s.
    const std::string slot = std::to_string(vm::errorSlot(111));
    struct Case {
        const char *name;
        const char *wordsFile; // nullptr = no language file
        std::string expected;
    } cases[] = {
        {"language file", "[GENERAL]\r\nA=b\r\n[ERRORS]\r\n0=Zero\r\n%s=Geteilt durch null\r\n",
         "Runtime Warning : Geteilt durch null. "},
        {"slot missing from the file", "[ERRORS]\r\n0=Zero\r\n", "Runtime Warning : Division by zero. "},
        {"no language file", nullptr, "Runtime Warning : Division by zero. "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a language folder so a file written by an earlier case can't be
        // read.
        std::filesystem::remove_all(dir.file("bin/LANG"));
        if (c.wordsFile) {
            std::string text = c.wordsFile;
            if (auto at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, slot);
            std::filesystem::create_directories(dir.file("bin/LANG/ENGLISH"));
            dir.write("bin/LANG/ENGLISH/WORDS.TXT", text);
        }
        Host host(paths(), headless());
        RunResult r = run(host, compile("print \"a\"\r\nx = 1 / 0\r\n"));
        EXPECT_EQ(r.errorCode, 111);
        EXPECT_EQ(r.message, c.expected);
        EXPECT_EQ(console(), "a\n");
    }
}

TEST_F(HostTest, DebugModeLogsTheErrorAndTheTraceInTheExecutableFolder) {
    dir.write("bin/SETUP.INI", "[SETTINGS]\r\nDEBUGMODE=1\r\n");
    Host host(paths(), headless());
    RunResult r = run(host, compile("x = 2\r\ny = x / 0\r\n"));
    ASSERT_EQ(r.errorCode, 111);
    platform::ProfileFile log(dir.file("bin/QX.LOG"));
    ASSERT_EQ(log.load(), platform::ProfileFile::LoadStatus::Ok);
    auto errors = log.keys("ERRORLOG");
    ASSERT_EQ(errors.size(), 1u);
    // Exactly one error entry, keyed by the RUNTIMEERROR time stamp that LogFile::errorKey builds.
    EXPECT_EQ(errors[0].rfind("RUNTIMEERROR ON ", 0), 0u) << errors[0];
    // Profile values lose their outer blanks when read, as on Windows.
    EXPECT_EQ(log.get("ERRORLOG", errors[0]) + " ", r.message);
    EXPECT_NE(log.get("ZORVANELOOPMIDDLE", "PC0"), ""); // the first instruction was traced
}

TEST_F(HostTest, RuntimeTestModeShowsTheDumpWithTheMessageInTheCaption) {
    // RUNTIMETEST counts only in the start directory's SETUP.INI, so the file goes under start.
    dir.write("start/SETUP.INI", "[SETTINGS]\r\nRUNTIMETEST=1\r\n");
    Host host(paths(), headless());
    RunResult r = run(host, compile("dim a(5)\r\na(10) = 1\r\n"));
    ASSERT_EQ(r.errorCode, 102);
    // The dump begins stderr: the message, then the program line of the failed index and a command
    // number.
    EXPECT_EQ(stderrText.rfind("ERRORINFO: " + r.message + ": Line Number:2\nCommand Number:", 0), 0u) << stderrText;
    EXPECT_EQ(host.platform(), nullptr); // the window is gone after shutdown
}

TEST_F(HostTest, EscapeEndsTheProgramOnlyWhileEscapeQuits) {
    // A program that never ends by itself: only Escape (or the frame limit) stops it.
    auto image = compile("do\r\nloop\r\n");
    {
        // headless takes the event script and a frame limit; with 1000 frames the scripted key,
        // not the limit, ends the run with no error.
        Host host(paths(), headless("frame 5 keydown 1\nframe 6 keyup 1\n", 1000));
        RunResult r = run(host, image);
        EXPECT_EQ(r.errorCode, 0);
        EXPECT_EQ(host.machine().lastKey, 0);
    }
    {
        Host host(paths(), headless("frame 5 keydown 1\nframe 6 keyup 1\n", 20));
        // frameStart runs before every frame, so escapeQuits is already off when the key arrives
        // at frame 5.
        host.hooks().frameStart.push_back([](vm::FamilyHost &h) { h.machine().escapeQuits = false; });
        size_t frames = 0;
        host.hooks().frameEnd.push_back([&](vm::FamilyHost &) { ++frames; });
        run(host, image);
        EXPECT_EQ(frames, 20u); // ran until the frame limit
    }
}

TEST_F(HostTest, TheRunEndsEvenWhileABreakKeyStaysDown) {
    // The key goes down at frame 3 and is never released; the Quit at frame 4 must still end the
    // run.
    Host host(paths(), headless("frame 3 keydown 88\nframe 4 quit\n", 1000));
    RunResult r = run(host, compile("do\r\nloop\r\n"));
    EXPECT_EQ(r.errorCode, 0);
    // Shutdown ran to its very last step.
    EXPECT_EQ(host.steps().back(), "free error texts");
}

TEST_F(HostTest, TheWindowProcedure) {
    // No scripted events; the hook below sends them.
    Host host(paths(), headless("", 0));
    std::vector<bool> activations;
    host.hooks().activation.push_back([&](vm::FamilyHost &, bool active) { activations.push_back(active); });
    // Drive the window procedure from inside the run, then let the program end.
    host.hooks().frameStart.push_back([&](vm::FamilyHost &) {
        Host &h = host;
        using platform::Event;
        using platform::EventType;
        vm::Machine &m = h.machine();
        // The hook fires every frame; this guard sends the events once, while exactly one frame
        // has been presented.
        if (h.platform()->framesPresented() != 1)
            return;
        h.handleEvent(Event{EventType::Character, 'A'});
        EXPECT_EQ(m.lastKey, 'A');
        h.handleEvent(Event{EventType::MouseMove, 5, 6}); // any message clears the last key
        EXPECT_EQ(m.lastKey, 0);
        // Characters still gather in the entry buffer after lastKey was cleared, one byte each,
        // including 0xE9.
        h.handleEvent(Event{EventType::Character, 0xE9});
        EXPECT_EQ(h.entryBuffer().text(), "A\xE9");
        h.handleEvent(Event{EventType::MouseDown, 2});
        EXPECT_EQ(h.anyClick(), 2);
        h.handleEvent(Event{EventType::MouseUp, 2});
        EXPECT_EQ(h.anyClick(), 0);
        // Full screen: losing the focus pauses, regaining it resumes.
        h.handleEvent(Event{EventType::FocusLost});
        EXPECT_FALSE(m.windowActive);
        h.handleEvent(Event{EventType::FocusGained});
        EXPECT_TRUE(m.windowActive);
        // A key press, even Space, posts no quit; only the Quit event does.
        h.handleEvent(Event{EventType::KeyDown, platform::kScanSpace});
        EXPECT_FALSE(h.platform()->quitPosted());
        h.handleEvent(Event{EventType::Quit});
        EXPECT_TRUE(h.platform()->quitPosted());
    });
    run(host, compile("do\r\nloop\r\n"));
    // The focus events reach the activation hooks in order: false on losing focus, true on
    // regaining it.
    EXPECT_EQ(activations, (std::vector<bool>{false, true}));
}

TEST_F(HostTest, AFramedWindowKeepsRunningWithoutFocus) {
    RunOptions o = headless("frame 2 focuslost\n", 10);
    o.fullScreenByDefault = false; // a development run: a window
    Host host(paths(), o);
    int activations = 0;
    host.hooks().activation.push_back([&](vm::FamilyHost &, bool) { ++activations; });
    run(host, compile("do\r\nloop\r\n"));
    EXPECT_TRUE(host.framedWindow());
    // With a framed window, losing focus at frame 2 calls no activation hook and the machine stays
    // active.
    EXPECT_EQ(activations, 0);
    EXPECT_TRUE(host.machine().windowActive);
}

TEST(EntryBuffer, DoublesBeforeItRunsOutAndStaysZeroTerminated) {
    vm::EntryBuffer buffer;
    struct Step {
        size_t length;   // after appending up to this length
        size_t capacity; // expected room
    } steps[] = {{1, 256}, {252, 256}, {253, 512}, {508, 512}, {509, 1024}};
    size_t length = 0;
    // Room starts at 256 and doubles once fewer than four bytes would stay free: 252 still fits in
    // 256, 253 needs 512, 508 fits in 512, 509 needs 1024.
    for (const auto &s : steps) {
        // Letters cycle a to z, so the buffer's text begins "abc".
        while (length < s.length)
            buffer.append(static_cast<char>('a' + length++ % 26));
        EXPECT_EQ(buffer.capacity(), s.capacity) << "length " << s.length;
        EXPECT_EQ(buffer.terminator(), 0);
        EXPECT_EQ(buffer.length(), s.length);
    }
    EXPECT_EQ(buffer.text().substr(0, 3), "abc");
    buffer.clear();
    EXPECT_EQ(buffer.text(), "");
}

} // namespace
} // namespace host

namespace host {
namespace {

TEST_F(HostTest, AStandaloneRunOffersItsPayloadToTheCommands) {
    builder::PayloadWriter writer;
    writer.addFile("_exefile.dat", compile("do\r\nloop\r\n"));
    writer.addFile("Gfx\\Logo.BMP", {'B', 'M'});
    std::string game = dir.file("bin/zorvane");
    std::string why;
    // why receives the reason if the game file can't be written.
    ASSERT_TRUE(writer.writeWithRuntime({'E', 'L', 'F'}, game, &why)) << why;

    Host host(paths(), headless("", 3));
    std::string found;
    bool standalone = false;
    host.hooks().frameStart.push_back([&](vm::FamilyHost &) {
        Host &h = host;
        standalone = h.machine().standaloneRun;
        std::string name = "gfx/logo.bmp";
        // On success lookUpByPath rewrites name to the path of the extracted file, which the
        // checks below inspect; the stored name differs in case and slash direction.
        if (h.payload() && h.payload()->lookUpByPath(name, "bmp"))
            found = name;
    });
    // The run reads its program from the payload inside the written game file.
    auto source = payloadSource(game);
    ::testing::internal::CaptureStderr();
    // Stderr is captured around the run and thrown away so the run's output stays out of the test
    // log.
    RunResult r = host.run(*source);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.errorCode, 0);
    EXPECT_TRUE(standalone);
    // Extracted into the run's own folder inside the temporary folder, which goes at shutdown.
    const std::string folder = std::filesystem::path(found).parent_path().string();
    EXPECT_EQ(std::filesystem::path(found).filename(), "_virtual.bmp");
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), dir.file("tmp"));
    EXPECT_EQ(host.payload(), nullptr); // only while running
    // The extraction folder was removed at shutdown.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
} // namespace host
