// Starting files as a program's execute commands do: the command line split as Windows programs split
// theirs, the working folder, waiting, and failures reported rather than hidden.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/process.h"
#include "platform/tests/temp_folder.h"

namespace platform {
namespace {

// The cases cover separators, including runs of blanks and tabs, and quotes that group blanks. A
// quote in the middle of a word joins its pieces, so a"b c"d becomes ab cd. Empty quotes give an
// empty argument, \" gives a literal quote, and a backslash before anything else stays as it is.
TEST(CommandLine, SplitsAsWindowsProgramsDo) {
    struct Case {
        const char *line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"", {}},
        {"  one   two\tthree ", {"one", "two", "three"}},
        {"\"with blanks\" plain", {"with blanks", "plain"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"C:\\Games\\x.dat", {"C:\\Games\\x.dat"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(splitCommandLine(c.line), c.arguments) << c.line;
}

// openFile takes the program, its argument line, the working folder and whether to wait for the
// program to end.
TEST(OpenFile, RunsProgramsInTheirFolderWaitsAndReportsFailures) {
    testing::TempFolder dir;
    // pwd shows that the shell ran in dir, and "done" arriving after the sleep shows that the call
    // returned only once the shell had finished.
    EXPECT_TRUE(openFile("/bin/sh", "-c \"pwd > where.txt; sleep 0.2; echo done >> where.txt\"", dir.path(), true));
    EXPECT_EQ(dir.read("where.txt"), dir.path() + "\ndone\n") << "waited for the end";

    EXPECT_TRUE(openFile("sh", "-c \"echo later > later.txt\"", dir.path(), false)) << "a bare name from $PATH";
    // Without waiting, the test polls up to 200 times at 10 ms each, about two seconds, for the
    // file to appear.
    for (int k = 0; k < 200 && dir.read("later.txt").empty(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(dir.read("later.txt"), "later\n");

    // A missing program, a missing file path and a missing working folder must each make openFile
    // return false.
    EXPECT_FALSE(openFile("no-such-program-anywhere", "", dir.path(), true));
    EXPECT_FALSE(openFile(dir.file("missing"), "", dir.path(), false));
    EXPECT_FALSE(openFile("/bin/sh", "-c true", dir.file("no-such-folder"), true)) << "a folder that is not there";
}

} // namespace
} // namespace platform
