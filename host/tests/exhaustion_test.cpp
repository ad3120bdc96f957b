// The zorvane command when the disk fills up or memory runs out: an output that cannot be written
// keeps the old file, leaves no temporary file, is reported once and fails the command; memory
// running out is a numbered error or a compile message, never an abort.
#include <gtest/gtest.h>

#include <fcntl.h> // utimensat: a file made to look old
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "host/tests/zorvane_command.h"
#include "platform/tests/file_size_limit.h"

namespace host {
namespace {

using platform::ProcessResult;
using testing::ZorvaneCommand;

size_t occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A full disk, as the system reports it: files the command writes may not grow past the limit.
TEST_F(ZorvaneCommand, AnOutputThatCannotBeWrittenKeepsTheOldFileAndFailsTheCommand) {
    source("talk.qxa",
           "for i = 1 to 3000\r\nprint \"line \"; i; \" of a transcript that outgrows the disk\"\r\nnext i\r\n");
    source("quiet.qxa", "do\r\nloop\r\n");
    std::string longer;
    for (int k = 0; k < 2000; ++k)
        longer += "a = a + " + std::to_string(k) + "\r\n";
    source("long.qxa", longer);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string output; // the file (or frame) the command could not write
        rlim_t limit;
    } cases[] = {
        {"console transcript", {"run", "talk.qxa", "--headless", "--console", "out.txt"}, "out.txt", 64 << 10},
        {"compiled image", {"compile", "long.qxa", "-o", "long.img"}, "long.img", 16 << 10},
        {"saved frames",
         {"run", "quiet.qxa", "--headless", "--frames", "5", "--dump-frames", "frames"},
         "frames/frame-000001.png",
         512},
        {"recording", {"run", "quiet.qxa", "--headless", "--frames", "100", "--record", "run.rec"}, "run.rec", 2048},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(c.output, "the old file");
        ProcessResult r;
        {
            platform::testing::FileSizeLimit fullDisk(c.limit);
            r = zorvane(c.args);
        }
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(dir.read(c.output) == "the old file") << "the old file was replaced";
        EXPECT_EQ(occurrences(r.err, c.output + ": File too large"), 1u) << r.err;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

// A compile killed half way leaves its temporary file; the next compile to the same image removes
// it once it is clearly abandoned (unchanged for a minute and held by no writer).
TEST_F(ZorvaneCommand, ACompileRemovesWhatAKilledCompileLeft) {
    source("game.qxa", "print 1\r\n");
    const std::string left = dir.write("game.img.tmp-Killed", "half an image");
    const timespec old{::time(nullptr) - 120, 0};
    const timespec times[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, left.c_str(), times, 0), 0);
    ProcessResult r = zorvane({"compile", "game.qxa", "-o", "game.img"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(dir.file("game.img")));
}

// Memory runs out (the address space is limited the way a small machine or a container limits it):
// a program's run ends with the numbered error, a compile with its message.
TEST_F(ZorvaneCommand, RunningOutOfMemoryIsReportedNotAborted) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    source("fill.qxa", "dim a$(5000000)\r\nfor i = 1 to 5000000\r\na$(i) = space$(200)\r\nnext i\r\n");
    {
        std::ofstream big(dir.file("huge.qxa"), std::ios::binary);
        const std::string lines = [] {
            std::string text;
            for (int k = 0; k < 100000; ++k)
                text += "a=1\r\n";
            return text;
        }();
        for (int k = 0; k < 120; ++k) // 60 MB of short lines: within the size limit for sources
            big << lines;
    }
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"run", "fill.qxa", "--headless"}, "fill.qxa:3: error 101: Not enough memory"},
        {{"compile", "huge.qxa"}, "huge.qxa: error: Not enough memory to compile the program"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> limited = {"/bin/sh", "-c", "ulimit -v 400000 && exec \"$0\" \"$@\"", binary_};
        limited.insert(limited.end(), c.args.begin(), c.args.end());
        ProcessResult r = platform::runProcess(limited, dir.path(),
                                               {"XDG_CONFIG_HOME=" + dir.file("config"), "TMPDIR=" + dir.path(),
                                                "SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY="});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace host
