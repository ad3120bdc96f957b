// The clipboard, registry values that persist from run to run, and the system commands: the Escape
// switch, the desktop's keys, the exit message after any error's box, free memory, the quotations.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "services/tests/file_program.h"

namespace services {
namespace {

using testing::FileProgram;
using testing::lines;

class SystemProgram : public FileProgram {};

TEST_F(SystemProgram, RegistryValuesPersistFromRunToRun) {
    // The first run writes. A name may hold =, a 254-character name is stored, and a 255-character
    // name is not.
    Outcome first = runProgram(lines({
        "write to registry \"Software\\Zorvane\\Highscores\", \"Best=Score\", 1234",
        "write to registry \"Software\\Zorvane\\Highscores\", \"Lowest\", -7",
        "n$ = \"\" : for k = 1 to 254 : n$ = n$ + \"n\" : next k",
        "write to registry \"Software\\Other\", n$, 254",
        "write to registry \"Software\\Other\", n$ + \"n\", 255",
    }));
    ASSERT_EQ(first.result.errorCode, 0) << first.result.message;
    // The second run reads back. The key path matches ignoring case and with forward slashes, and
    // a missing value or key reads as 0.
    Outcome second = runProgram(lines({
        "print get registry(\"software/zorvane/HIGHSCORES\", \"best=score\")",
        "print get registry(\"Software\\Zorvane\\Highscores\", \"Lowest\")",
        "print get registry(\"Software\\Zorvane\\Highscores\", \"Missing\")",
        "print get registry(\"Software\\Nowhere\", \"Best=Score\")",
    }));
    EXPECT_EQ(second.console, "1234\n-7\n0\n0\n");
    // The values live in the run's configuration folder; a name of 255 characters is refused.
    int32_t value = 0;
    // This opens the registry.ini in the run's configuration folder to check what the runs left.
    platform::Registry registry(dir.file("config/registry.ini"));
    EXPECT_TRUE(registry.integer("Software\\Zorvane\\Highscores", "Best=Score", value));
    EXPECT_EQ(value, 1234);
    EXPECT_TRUE(registry.integer("Software\\Other", std::string(254, 'n'), value));
    EXPECT_EQ(value, 254);
    EXPECT_FALSE(registry.integer("Software\\Other", std::string(255, 'n'), value));
}

TEST_F(SystemProgram, ClipboardTextComesBackAndIsEmptyBeforeAnyIsPut) {
    // Nothing is on the clipboard before the first write, so the first print shows empty brackets.
    Outcome out = runProgram(lines({
        "print \"[\"; get clipboard$(); \"]\"",
        "write to clipboard \"copied text\"",
        "print get clipboard$()",
    }));
    EXPECT_EQ(out.console, "[]\ncopied text\n");
}

TEST_F(SystemProgram, TheExitMessageComesAfterAnError) {
    Outcome out = runProgram(lines({
        "exit message \"Goodbye\", \"Thanks for playing\"",
        "open to read 1, \"missing.txt\"",
    }));
    EXPECT_EQ(out.result.errorCode, 105);
    // Both texts must be in the captured standard error, with the error's report first.
    const size_t error = stderrText.find(out.result.report), exit = stderrText.find("Goodbye: Thanks for playing");
    ASSERT_NE(error, std::string::npos) << stderrText;
    ASSERT_NE(exit, std::string::npos) << stderrText;
    EXPECT_LT(error, exit);
}

TEST_F(SystemProgram, EscapeEndsTheProgramOnlyWhileItIsSwitchedOn) {
    const std::string program = lines({
        "disable escape key",
        "for k = 1 to 20 : wait 30 : next k",
        "print \"survived\"",
        "enable escape key",
        "do : wait 30 : loop",
    });
    // The script presses a key at frames 5 and 100. The first press falls within the twenty waits
    // while Escape is off, so survived prints. The second comes after Escape is on and ends the
    // endless loop. The frameEnd hook counts frames to bound when that happened.
    host::Host host(paths(), headless("frame 5 key 1\nframe 100 key 1\n", 300));
    int frames = 0;
    host.hooks().frameEnd.push_back([&frames](vm::FamilyHost &) { ++frames; });
    host::RunResult result = run(host, compile(program));
    EXPECT_EQ(result.errorCode, 0);
    EXPECT_EQ(console(), "survived\n");
    EXPECT_GT(frames, 5);
    EXPECT_LE(frames, 101) << "the second Escape ended the endless loop";

    host::Host keys(paths(), headless("", 20));
    bool held = false;
    // The hook records whether the system keys were off at any frame end. After the run they must
    // be on again.
    keys.hooks().frameEnd.push_back([&](vm::FamilyHost &h) { held |= !h.machine().systemKeysEnabled; });
    run(keys, compile(lines({"disable system keys", "wait 100"})));
    EXPECT_TRUE(held);
    EXPECT_TRUE(keys.machine().systemKeysEnabled) << "the program's end gives the keys back";
}

TEST_F(SystemProgram, FreeMemoryQuotationsAndReservedSwitches) {
    Outcome out = runProgram(lines({
        "print system free memory() > 0",
        "quotation a : quotation b : quotation c",
        "reserved switch a on : reserved switch a off : reserved switch c off",
        "print \"end\"",
    }));
    EXPECT_EQ(out.result.errorCode, 0) << out.result.message;
    std::vector<std::string> printed;
    // This splits the console at each newline into printed lines.
    for (size_t at = 0, next; (next = out.console.find('\n', at)) != std::string::npos; at = next + 1)
        printed.push_back(out.console.substr(at, next - at));
    // There are five lines: the comparison printed as 1, one line per quotation, and end. The
    // reserved switches print nothing.
    ASSERT_EQ(printed.size(), 5u) << out.console;
    EXPECT_EQ(printed.front(), "1");
    EXPECT_EQ(printed.back(), "end");
    for (size_t k = 1; k < 4; ++k)
        EXPECT_GT(printed[k].size(), 10u) << "a quotation on a line of its own";
}

} // namespace
} // namespace services
