// The directory commands from programs: the program's own current folder with Windows names, the
// directory search to its end and past it, the printed and list-form listings, and making and
// deleting folders (never a drive's whole folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "services/tests/file_program.h"

namespace services {
namespace {

using testing::FileProgram;
using testing::lines;

class Directories : public FileProgram {
  protected:
    // The base SetUp runs first. Then Folder gets two files and a Sub folder holding one file.
    void SetUp() override {
        FileProgram::SetUp();
        startFile("Folder/b.txt", "bb");
        startFile("Folder/A.dat", "a");
        startFile("Folder/Sub/deep.txt", "d");
    }
};

// Before any search, the name and date are empty and the type is -1. Entries come as . and ..,
// then by name ignoring case, so Sub follows b.txt even though S sorts before b in ASCII. Folders
// are type 1, files 0, and every date has 24 characters. Once the search ends, the name stays Sub
// with type -1, and the next find next is warning 8002.
TEST_F(Directories, ASearchListsEveryEntryThenPassesItsEnd) {
    Outcome out = runProgram(lines({
        "print \"[\"; get file name$(); \"]\"; get file type(); \"[\"; get file date$(); \"]\"",
        "set dir \"FOLDER\"",
        "find first",
        "while get file type() <> -1",
        "print get file name$(); \" \"; get file type(); \" \"; len(get file date$())",
        "find next",
        "endwhile",
        "print get file name$(); \" \"; get file type()",
        "find next",
    }));
    EXPECT_EQ(out.result.errorCode, 8002) << "a search moved past its end";
    EXPECT_TRUE(out.result.warning);
    EXPECT_EQ(out.result.errorLine, 9);
    EXPECT_EQ(out.console, "[]-1[]\n. 1 24\n.. 1 24\nA.dat 0 24\nb.txt 0 24\nSub 1 24\nSub -1\n");
}

TEST_F(Directories, TheSearchDateIsTheLastWriteTimeText) {
    // Three finds pass . and .. to reach deep.txt.
    Outcome out = runProgram(lines({"set dir \"folder\\sub\"", "find first", "find next", "find next",
                                    "print get file name$()", "print get file date$()"}));
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    // The date follows the asctime layout without its newline: weekday, month, space-padded day,
    // time and year.
    EXPECT_TRUE(
        std::regex_match(out.console, std::regex(R"(deep\.txt\n(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 123]\d )"
                                                 R"(\d\d:\d\d:\d\d \d{4}\n)")))
        << out.console;
}

TEST_F(Directories, TheCurrentFolderIsTheProgramsOwnAndRoundTripsAsAWindowsPath) {
    // get dir$ gives the start folder as a Windows path on drive C. Names match ignoring case from
    // the new folder, including through "..". Setting the saved path back makes folder\a.DAT found
    // again. A missing folder is 8003 and not a warning, so the last print never runs.
    Outcome out = runProgram(lines({
        "here$ = get dir$()",
        "set dir \"folder\\SUB\"",
        "print file exist(\"DEEP.TXT\"); path exist(\"..\\b.txt\"); path exist(\"..\\sub\")",
        "set dir here$",
        "print file exist(\"folder\\a.DAT\")",
        "print left$(here$, 3)",
        "set dir \"nowhere\"",
        "print \"not reached\"",
    }));
    EXPECT_EQ(out.result.errorCode, 8003);
    EXPECT_FALSE(out.result.warning) << "a folder that cannot be entered stops even a standalone game";
    EXPECT_EQ(out.console, "111\n1\nC:\\\n");
}

TEST_F(Directories, ListingsPrintAndFillTheQueryList) {
    // list files fills the query list with each name, and value a is 1 for a folder and 0 for a
    // file.
    Outcome out = runProgram(lines({
        "set dir \"folder\"",
        "list files",
        "for k = 1 to query list count()",
        "print query list text$(k); \"=\"; query list value a(k)",
        "next k",
        "list drives",
        "print query list text$(1)",
        "show dir",
    }));
    ASSERT_EQ(out.result.errorCode, 0) << out.result.message;
    // show dir prints the folder as C: plus the real path with slashes turned into backslashes and
    // a closing colon. After that comes one line per entry, with <dir> before folders.
    const std::string folder = dir.file("start/Folder");
    std::string windowsFolder = "C:" + folder;
    std::replace(windowsFolder.begin(), windowsFolder.end(), '/', '\\');
    EXPECT_EQ(out.console, ".=1\n..=1\nA.dat=0\nb.txt=0\nSub=1\nC:\n" + windowsFolder +
                               ":\n<dir>.\n<dir>..\nA.dat\nb.txt\n<dir>Sub\n");
}

TEST_F(Directories, FoldersAreMadeOneLevelAtATimeAndDeletedWithEverythingInThem) {
    // new\Inner finds New ignoring case. Deleting folder removes Folder with its files and Sub.
    // Deleting it again finds nothing and gives 8102 after both prints.
    Outcome out = runProgram(lines({
        "make directory \"New\"",
        "make directory \"new\\Inner\"",
        "print path exist(\"NEW\\INNER\")",
        "delete directory \"folder\"",
        "print path exist(\"folder\"); path exist(\"new\")",
        "delete directory \"folder\", 0",
    }));
    EXPECT_EQ(out.result.errorCode, 8102);
    EXPECT_EQ(out.console, "1\n01\n");
    EXPECT_TRUE(std::filesystem::is_directory(start("New/Inner")));
    EXPECT_FALSE(std::filesystem::exists(start("Folder")));

    // These are separate runs. An empty name is 8102 and leaves New in place. missing\child fails
    // with 8101 because its parent does not exist, and making the existing new fails the same way.
    EXPECT_EQ(runProgram("delete directory \"\"").result.errorCode, 8102) << "an empty name is no folder";
    EXPECT_TRUE(std::filesystem::is_directory(start("New/Inner")));
    EXPECT_EQ(runProgram("make directory \"missing\\child\"").result.errorCode, 8101);
    EXPECT_EQ(runProgram("make directory \"new\"").result.errorCode, 8101);
}

TEST_F(Directories, NoProgramEmptiesAWholeDrive) {
    const std::string drive = dir.file("start/Folder");
    ::setenv("ZORVANE_DRIVE_ROOT", drive.c_str(), 1);
    Outcome root = runProgram("delete directory \"C:\\\"");
    Outcome top = runProgram("delete directory \"c:\"");
    ::unsetenv("ZORVANE_DRIVE_ROOT");
    EXPECT_EQ(root.result.errorCode, 8102);
    EXPECT_EQ(top.result.errorCode, 8102);
    EXPECT_EQ(readStart("Folder/Sub/deep.txt"), "d");
}

} // namespace
} // namespace services
