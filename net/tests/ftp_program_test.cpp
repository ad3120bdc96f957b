// The FTP commands as programs use them, against a real server on 127.0.0.1: every command's
// success, the failures each command reports (as warnings that stop a development run, and as
// error texts a standalone game reads), and the download in steps with its progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "net/tests/ftp_program_fixture.h"

namespace net::testing {
namespace {

// A given size and seed always give the same mt19937 bytes, so a download can be compared with a
// freshly made copy.
std::string bytesOf(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = char(random() & 0xff);
    return bytes;
}

// Listing order is up to the server, so console lines are sorted before comparing; getline drops
// each newline.
std::vector<std::string> sortedLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

using Lines = std::vector<std::string>;

// The console shows 0 before connecting and 1 after. The listing shows score.txt, just uploaded,
// with 11 bytes and no longer shows the deleted old.txt. Type 1 marks the folder sub. After the
// last entry the type is -1, the folder text after ".." is empty and the error is 0. The final 0
// comes after disconnecting.
TEST_F(FtpProgramTest, EveryCommandDoesItsWork) {
    dir.write("server/levels.dat", bytesOf(5000, 1));
    dir.write("server/sub/level 2.dat", "second level");
    dir.write("server/old.txt", "to be deleted");
    dir.write("start/score.txt", "1000 points");
    Outcome out = runProgram("print ftp connected()\n"
                             "ftp connect \"SERVER\", \"user\", \"pass\"\n"
                             "print ftp connected()\n"
                             "ftp put file \"score.txt\"\n"
                             "ftp delete file \"old.txt\"\n"
                             "ftp get file \"levels.dat\", \"levels.dat\"\n"
                             "ftp set dir \"sub\"\n"
                             "ftp get file \"level 2.dat\", \"second.dat\"\n"
                             "ftp set dir \"..\"\n"
                             "ftp find first\n"
                             "while ftp file type() <> -1\n"
                             "  print \"entry \"; ftp file name$(); \" \"; ftp file type(); \" \"; ftp file size()\n"
                             "  ftp find next\n"
                             "endwhile\n"
                             "print ftp file type(); \" [\"; ftp dir$(); \"] \"; ftp error()\n"
                             "ftp disconnect\n"
                             "print ftp connected()\n");
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message << stderrText;
    EXPECT_EQ(sortedLines(out.console),
              (Lines{"-1 [] 0", "0", "0", "1", "entry levels.dat 0 5000", "entry score.txt 0 11", "entry sub 1 0"}));
    EXPECT_EQ(serverFile("score.txt"), "1000 points");
    EXPECT_FALSE(serverHas("old.txt"));
    EXPECT_EQ(startFile("levels.dat"), bytesOf(5000, 1));
    EXPECT_EQ(startFile("second.dat"), "second level");
}

// Covers a backslash in set dir, an upload from a subfolder that keeps only the file's last part,
// "/" as the root, a get by path from the root, and "sub/./deeper/../.." leading back to the root.
TEST_F(FtpProgramTest, FoldersAreFollowedAcrossRequestsAndFromTheTop) {
    dir.write("server/sub/deeper/file.txt", "deep");
    dir.write("server/top.txt", "top");
    dir.write("start/saves/slot.txt", "saved");
    Outcome out = runProgram("ftp connect \"SERVER\", \"user\", \"pass\"\n"
                             "ftp set dir \"sub\\deeper\"\n"
                             "ftp put file \"saves\\slot.txt\"\n"
                             "ftp find first\n"
                             "print ftp file name$()\n"
                             "ftp set dir \"/\"\n"
                             "ftp get file \"sub/deeper/file.txt\", \"deep.txt\"\n"
                             "ftp set dir \"sub/./deeper/../..\"\n"
                             "ftp get file \"top.txt\", \"top.txt\"\n"
                             "print ftp error()\n");
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "file.txt\n0\n");
    EXPECT_EQ(startFile("deep.txt"), "deep");
    EXPECT_EQ(startFile("top.txt"), "top");
    EXPECT_EQ(serverFile("sub/deeper/slot.txt"), "saved") << "an upload keeps the file's own name";
}

TEST_F(FtpProgramTest, EachFailureRaisesItsWarningAtItsLine) {
    struct Case {
        const char *lines;
        int error;
    } cases[] = {
        {"ftp connect \"SERVER\", \"user\", \"wrong\"", 8301},
        {"ftp connect \"SERVER\", \"user\", \"pass\"\nftp connect \"SERVER\", \"user\", \"pass\"", 8301},
        {"ftp connect \"SERVER\", \"user\", \"pass\"\nftp set dir \"nowhere\"", 8302},
        {"ftp connect \"SERVER\", \"user\", \"pass\"\nftp put file \"missing.txt\"", 8303},
        {"ftp connect \"SERVER\", \"user\", \"pass\"\nftp delete file \"missing.txt\"", 8304},
        {"ftp connect \"SERVER\", \"user\", \"pass\"\nftp get file \"missing.txt\", \"m.txt\"", 8305},
        {"ftp connect \"SERVER\", \"user\", \"pass\"\nftp get file \"missing.txt\", \"m.txt\", 10", 8305},
        {"ftp set dir \"sub\"", 8302},
        {"ftp put file \"test.qxa\"", 8303},
        {"ftp delete file \"a.txt\"", 8304},
        {"ftp get file \"a.txt\", \"a.txt\"", 8305},
        {"ftp get file \"a.txt\", \"a.txt\", 10", 8305},
    };
    for (const auto &c : cases) {
        const std::string lines = c.lines;
        const int line = int(std::count(lines.begin(), lines.end(), '\n')) + 1;
        // false makes this a development run, so the first warning stops it.
        Outcome out = runProgram(lines + "\nprint \"not reached\"\n", false);
        EXPECT_EQ(out.result.errorCode, c.error) << c.lines;
        EXPECT_TRUE(out.result.warning) << c.lines;
        EXPECT_EQ(out.result.errorLine, line) << c.lines;
        EXPECT_EQ(out.console, "") << c.lines;
    }
}

// In a standalone game, failures become values. After the wrong password, connected() is 0 and
// error$() holds the server's reply. ftp error() gives 1, then 0 on the next read, while the text
// stays. Of two failures in a row, only the first text is kept. A second connect keeps the first
// connection, and disconnect clears flag and text.
TEST_F(FtpProgramTest, AStandaloneGameReadsEachFailureOnce) {
    Outcome out = runProgram("ftp connect \"SERVER\", \"user\", \"wrong\"\n"
                             "print ftp connected(); \" \"; ftp error$()\n"
                             "print ftp error(); ftp error(); \" \"; ftp error$()\n"
                             "ftp connect \"SERVER\", \"user\", \"pass\"\n"
                             "ftp get file \"missing.txt\", \"m.txt\"\n"
                             "ftp delete file \"missing.txt\"\n"
                             "print ftp error(); \" \"; ftp error$()\n"
                             "ftp find first\n"
                             "print ftp error(); \" \"; ftp connected()\n"
                             "ftp connect \"SERVER\", \"user\", \"pass\"\n"
                             "print ftp error(); \" \"; ftp connected()\n"
                             "ftp disconnect\n"
                             "print ftp connected(); \" \"; ftp error(); \" [\"; ftp error$(); \"]\"\n");
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    std::istringstream lines(out.console);
    std::vector<std::string> printed;
    for (std::string line; std::getline(lines, line);)
        printed.push_back(line);
    ASSERT_EQ(printed.size(), 6u) << out.console;
    EXPECT_EQ(printed[0].rfind("0 530 ", 0), 0u) << "the server's reply to the wrong password: " << printed[0];
    // "1" and "0" print with no space between, giving "10"; substr(2) drops the leading "0 " of
    // the first line.
    EXPECT_EQ(printed[1], "10 " + printed[0].substr(2)) << "the text stays after the flag is read";
    EXPECT_EQ(printed[2].rfind("1 550 ", 0), 0u) << "the first of two failures is kept: " << printed[2];
    EXPECT_EQ(printed[3], "0 1") << "the root listed without failure";
    EXPECT_EQ(printed[4], "0 1") << "a second connect keeps the first connection and captures nothing";
    EXPECT_EQ(printed[5], "0 0 []") << "a disconnect forgets the failure";
}

// With an expected size, progress starts at 0, climbs as a percent of the bytes received, reaches
// 100 and then turns -1 once finished. With zero or a negative expected size, progress stays at 1
// until the end. An empty file goes straight from 0 to -1. The loop prints after each proceed, so
// every run ends with -1.
TEST_F(FtpProgramTest, StepsReportPercentsOfTheExpectedSizeOrOneWhenItIsUnknown) {
    struct Case {
        size_t size;
        int expected;
        const char *progress;
    } cases[] = {
        {10000, 10000, "0\n30\n61\n92\n100\n-1\n"},
        {7000, 0, "0\n1\n1\n1\n-1\n"},
        {7000, -5, "0\n1\n1\n1\n-1\n"},
        {0, 100, "0\n-1\n"},
    };
    for (const Case &c : cases) {
        dir.write("server/level.bin", bytesOf(c.size, 2));
        Outcome out = runProgram("ftp connect \"SERVER\", \"user\", \"pass\"\n"
                                 "ftp get file \"level.bin\", \"level.bin\", " +
                                 std::to_string(c.expected) +
                                 "\n"
                                 "print ftp progress()\n"
                                 "while ftp progress() >= 0\n"
                                 "  ftp proceed\n"
                                 "  print ftp progress()\n"
                                 "endwhile\n");
        ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
        EXPECT_EQ(out.console, c.progress) << c.size << " bytes, " << c.expected << " expected";
        EXPECT_EQ(startFile("level.bin"), bytesOf(c.size, 2));
    }
}

// steps >= 196 prints 1 when true. falls stays 0 only if progress never dropped. The start folder
// keeps its old big.bin until the new one is complete, and afterwards holds no part file.
TEST_F(FtpProgramTest, ALargeFileArrivesInStepsWithRisingProgressAndNoTemporaryFileStays) {
    const std::string big = bytesOf(600000, 4);
    dir.write("server/big.bin", big);
    dir.write("start/big.bin", "the old file stays until the new one is complete");
    Outcome out = runProgram("ftp connect \"SERVER\", \"user\", \"pass\"\n"
                             "ftp get file \"big.bin\", \"big.bin\", 600000\n"
                             "last = 0 : steps = 0 : falls = 0\n"
                             "while ftp progress() >= 0\n"
                             "  if ftp progress() < last then falls = falls + 1\n"
                             "  last = ftp progress()\n"
                             "  ftp proceed\n"
                             "  steps = steps + 1\n"
                             "endwhile\n"
                             "print last; \" \"; falls; \" \"; steps >= 196; \" \"; ftp error()\n");
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "100 0 1 0\n");
    EXPECT_EQ(startFile("big.bin"), big);
    EXPECT_EQ(startFolderNames(), (Lines{"big.bin", "console.txt", "test.qxa"}));
}

// Five proceeds reach 15 percent. terminate sets progress to -1 but stays connected, leaves the
// old big.bin untouched and removes the partial file, and a plain get afterwards succeeds.
TEST_F(FtpProgramTest, TerminatingADownloadRemovesItsPartAndKeepsTheOldFile) {
    dir.write("server/big.bin", bytesOf(100000, 5));
    dir.write("start/big.bin", "old");
    Outcome out = runProgram("ftp connect \"SERVER\", \"user\", \"pass\"\n"
                             "ftp get file \"big.bin\", \"big.bin\", 100000\n"
                             "for i = 1 to 5 : ftp proceed : next i\n"
                             "print ftp progress()\n"
                             "ftp terminate\n"
                             "print ftp progress(); \" \"; ftp connected()\n"
                             "ftp get file \"big.bin\", \"copy.bin\"\n"
                             "print ftp error()\n");
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "15\n-1 1\n0\n") << "the connection goes on after the stop";
    EXPECT_EQ(startFile("big.bin"), "old");
    EXPECT_EQ(startFile("copy.bin"), bytesOf(100000, 5));
    EXPECT_EQ(startFolderNames(), (Lines{"big.bin", "console.txt", "copy.bin", "test.qxa"}));
}

// With no proceed called, the stepped download stays at 0. set dir and a second stepped get both
// set the error flag and are not carried out, so again.bin is never made.
TEST_F(FtpProgramTest, OtherRequestsWaitUntilTheDownloadInStepsEnds) {
    dir.write("server/big.bin", bytesOf(100000, 6));
    Outcome out = runProgram("ftp connect \"SERVER\", \"user\", \"pass\"\n"
                             "ftp get file \"big.bin\", \"big.bin\", 100000\n"
                             "ftp set dir \"sub\"\n"
                             "print ftp error(); \" \"; ftp progress(); \" \"; ftp connected()\n"
                             "ftp get file \"big.bin\", \"again.bin\", 100000\n"
                             "print ftp error(); \" \"; ftp progress()\n");
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "1 0 1\n1 0\n");
    EXPECT_FALSE(startHas("again.bin"));
}

TEST_F(FtpProgramTest, DownloadsNeverWriteOutsideTheCurrentFolder) {
    dir.write("server/evil.txt", "payload");
    std::filesystem::create_directories(dir.file("start/sub"));
    // start/sub/out links to a folder outside the start folder.
    std::filesystem::create_symlink(dir.file("bin"), dir.file("start/sub/out"));
    const char *names[] = {"../evil.txt", "..\\evil.txt", "sub/../../evil.txt", "/tmp/evil.txt",
                           "\\evil.txt",  "C:\\evil.txt", "sub/out/evil.txt",   "",
                           "sub"};
    for (const char *name : names) {
        // Each name is tried as a plain get and as a stepped get expecting 7 bytes, the length of
        // "payload".
        for (const char *expected : {"", ", 7"}) {
            Outcome out =
                runProgram("ftp connect \"SERVER\", \"user\", \"pass\"\n"
                           "ftp get file \"evil.txt\", \"" +
                           std::string(name) + "\"" + expected + "\nprint ftp error(); \" \"; ftp progress()\n");
            ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
            // Each refusal sets the flag to 1 and leaves no download running.
            EXPECT_EQ(out.console, "1 -1\n") << name;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("evil.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("bin/evil.txt")));
    EXPECT_FALSE(std::filesystem::exists("/tmp/evil.txt"));
    EXPECT_EQ(startFolderNames(), (Lines{"console.txt", "sub", "test.qxa"}));
}

TEST_F(FtpProgramTest, TheConnectionClosesWhenTheProgramEnds) {
    Outcome out = runProgram("ftp connect \"SERVER\", \"user\", \"pass\"\nprint ftp connected()\n");
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "1\n");
    // When the program ends, the machine's FTP state holds no session.
    EXPECT_EQ(ftpStateOf(host_->machine()).session, nullptr);
}

class FtpPlainListingTest : public FtpProgramTest {
    // Turns off the machine-readable listing so the client must read plain lines.
    LoopbackFtpServer::Options serverOptions() const override {
        LoopbackFtpServer::Options options;
        options.factsListing = false;
        return options;
    }
};

TEST_F(FtpPlainListingTest, AServerWithoutTheMachineReadableListingIsListedAllTheSame) {
    dir.write("server/with spaces.txt", "12345");
    dir.write("server/sub/inner.txt", "x");
    // The second pass shows that find first starts the listing again; the name with spaces comes
    // through whole.
    Outcome out = runProgram("ftp connect \"SERVER\", \"user\", \"pass\"\n"
                             "for pass = 1 to 2\n"
                             "  ftp find first\n"
                             "  while ftp file type() <> -1\n"
                             "    print ftp file name$(); \" \"; ftp file type(); \" \"; ftp file size()\n"
                             "    ftp find next\n"
                             "  endwhile\n"
                             "next pass\n"
                             "print \"end \"; ftp error()\n");
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(sortedLines(out.console),
              (Lines{"end 0", "sub 1 0", "sub 1 0", "with spaces.txt 0 5", "with spaces.txt 0 5"}));
}

} // namespace
} // namespace net::testing
