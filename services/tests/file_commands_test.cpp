// The whole-file commands from programs: each failure is its numbered error and changes nothing, no
// command replaces an existing file, byte patches keep a file's size, a copy the disk refuses leaves
// nothing behind, and programs are started (and waited for) in the folder asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "services/tests/file_program.h"

namespace services {
namespace {

using testing::FileProgram;
using testing::lines;

namespace fs = std::filesystem;

class WholeFiles : public FileProgram {
  protected:
    // bytes.bin holds 1, 200 and 3. 200 (0xC8) reads back as -56 through the signed peek.
    void SetUp() override {
        FileProgram::SetUp();
        startFile("Old.txt", "old");
        startFile("other.txt", "other");
        startFile("bytes.bin", std::string("\x01\xC8\x03", 3));
    }
    // Every file of the start folder (the fixture's own files left out) with its bytes.
    std::map<std::string, std::string> files() const {
        // Only regular files enter the map, keyed by their path relative to start. Folders count
        // only through the files inside them.
        std::map<std::string, std::string> found;
        for (const auto &entry : fs::recursive_directory_iterator(dir.file("start"))) {
            const std::string name = fs::relative(entry.path(), dir.file("start")).string();
            if (entry.is_regular_file() && name != "test.qxa" && name != "console.txt")
                found[name] = dir.read("start/" + name);
        }
        return found;
    }
};

TEST_F(WholeFiles, FailuresAreNumberedAndChangeNothing) {
    // Each program runs alone against the same files, and the first snapshot must still match
    // after every case. Names match ignoring case, so OLD.TXT is the existing Old.txt and make
    // file refuses it with 8021. Copying, renaming or moving onto an existing file is 106. Every
    // failure is a warning.
    const auto before = files();
    struct Case {
        const char *program;
        int error;
    } cases[] = {
        {"make file \"OLD.TXT\"", 8021},
        {"make file \"no folder\\new.txt\"", 8021},
        {"delete file \"missing.txt\"", 8022},
        {"copy file \"missing.txt\", \"new.txt\"", 105},
        {"copy file \"old.txt\", \"OTHER.txt\"", 106},
        {"rename file \"old.txt\", \"Other.TXT\"", 106},
        {"rename file \"missing.txt\", \"new.txt\"", 8024},
        {"move file \"old.txt\", \"other.txt\"", 106},
        {"move file \"missing.txt\", \"new.txt\"", 8025},
        {"poke file byte \"missing.bin\", 0, 1", 105},
        {"x = peek file byte(\"missing.bin\", 0)", 105},
        {"execute file \"no-such-program-anywhere\", \"\", \"\"", 8103},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        Outcome out = runProgram(c.program);
        EXPECT_EQ(out.result.errorCode, c.error);
        EXPECT_TRUE(out.result.warning);
        EXPECT_EQ(files(), before);
    }
}

TEST_F(WholeFiles, FilesAreMadeCopiedRenamedMovedAndDeleted) {
    // The printed 130 means Empty.txt exists, moved.txt holds the three bytes of old, and
    // other.txt is gone. The map shows that the copy ended as sub/moved.txt and that a made file
    // keeps the case it was given.
    Outcome out = runProgram(lines({
        "make file \"Empty.txt\"",
        "copy file \"OLD.txt\", \"copy.txt\"",
        "rename file \"copy.txt\", \"Renamed.txt\"",
        "make directory \"sub\"",
        "move file \"renamed.TXT\", \"SUB\\moved.txt\"",
        "delete file \"other.txt\"",
        "print file exist(\"empty.txt\"); file size(\"sub\\moved.txt\"); file exist(\"other.txt\")",
    }));
    EXPECT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "130\n");
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"Empty.txt", ""},
                                                           {"Old.txt", "old"},
                                                           {"bytes.bin", std::string("\x01\xC8\x03", 3)},
                                                           {"sub/moved.txt", "old"}}));
}

TEST_F(WholeFiles, BytesArePeekedSignedAndPokedInPlace) {
    // A peek at 1 gives -56, and a peek at 3, past the end, gives 0. Poking 511 at 2 keeps only
    // its low byte, 0xFF, which reads back as -1. Pokes at 3 and -1 write nothing, so the size
    // stays 3. read file byte is unsigned, so the second byte prints 200.
    Outcome out = runProgram(lines({
        "print peek file byte(\"bytes.bin\", 1); \" \"; peek file byte(\"bytes.bin\", 3)",
        "poke file byte \"bytes.bin\", 2, 511",
        "poke file byte \"bytes.bin\", 3, 9",
        "poke file byte \"bytes.bin\", -1, 9",
        "print peek file byte(\"bytes.bin\", 2); \" \"; file size(\"bytes.bin\")",
        "open to read 1, \"bytes.bin\"",
        "read file byte 1, a : read file byte 1, b",
        "print b",
    }));
    EXPECT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "-56 0\n-1 3\n200\n");
    EXPECT_EQ(readStart("bytes.bin"), std::string("\x01\xC8\xFF", 3));
}

TEST_F(WholeFiles, ACopyTheDiskRefusesLeavesNoFileBehind) {
    // 50000 bytes exceed the 8192-byte limit of runOnFullDisk. The copy fails with 106, and the
    // snapshot must be unchanged.
    startFile("big.dat", std::string(50000, 'b'));
    const auto before = files();
    const host::RunResult result = runOnFullDisk("copy file \"big.dat\", \"copy.dat\"");
    EXPECT_EQ(result.errorCode, 106);
    EXPECT_EQ(files(), before) << "neither the copy nor a temporary file is left";
}

TEST_F(WholeFiles, ProgramsStartInTheFolderAskedForAndAreWaitedFor) {
    // The shell writes ran.txt in the folder given as WORK, which matches work ignoring case. The
    // very next line finds the file, so the command has finished before execute file returns. q$
    // holds a double quote.
    fs::create_directory(start("work"));
    Outcome out = runProgram(lines({
        "q$ = chr$(34)",
        "execute file \"/bin/sh\", \"-c \" + q$ + \"echo started > ran.txt\" + q$, \"WORK\", 0",
        "print file exist(\"work\\ran.txt\")",
    }));
    EXPECT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "1\n");
    EXPECT_EQ(readStart("work/ran.txt"), "started\n");
}

} // namespace
} // namespace services
