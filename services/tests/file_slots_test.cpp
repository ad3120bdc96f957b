// The file slots from programs: every write and read form round-trips through a file with the exact
// bytes on disk, text lines end where the system ends them, the end flag follows the reads, every
// misuse gives its numbered error, a standalone game reads its packed files, and a disk that refuses
// a write gives the write error.
#include <gtest/gtest.h>

#include "services/tests/file_program.h"

namespace services {
namespace {

using testing::FileProgram;
using testing::lines;

class FileSlots : public FileProgram {};

TEST_F(FileSlots, EveryTypeRoundTripsWithItsBytesOnDisk) {
    struct Case {
        const char *write;   // writes `x` into slot 1
        const char *read;    // reads slot 2 into `y`, y# or y$
        const char *value;   // the value written
        const char *printed; // what reading it back prints
        std::string bytes;   // the file's bytes
    } cases[] = {
        {"write file byte", "read file byte 2, y : print y", "200", "200", "\xC8"},
        {"write file byte", "read file byte 2, y : print y", "300", "44", "\x2C"},
        {"write file word", "read file word 2, y : print y", "65537", "1", std::string("\x01\x00", 2)},
        {"write file word", "read file word 2, y : print y", "-2", "65534", "\xFE\xFF"},
        {"write file long", "read file long 2, y : print y", "-5", "-5", "\xFB\xFF\xFF\xFF"},
        {"write file long", "read file long 2, y : print y", "305419896", "305419896", "\x78\x56\x34\x12"},
        {"write file float", "read file float 2, y# : print y#", "2.5", "2.5", std::string("\x00\x00\x20\x40", 4)},
        {"write file string", "read file string 2, y$ : print y$", "\"hello world\"", "hello world", "hello world\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.write) + " " + c.value);
        std::filesystem::remove(start("f.dat"));
        Outcome out = runProgram(lines({
            "open to write 1, \"f.dat\"",
            std::string(c.write) + " 1, " + c.value,
            "close file 1",
            "open to read 2, \"F.DAT\"",
            c.read,
            "print file end(2)",
            "read file byte 2, z",
            "print file end(2)",
            "close file 2",
            "print file end(2)",
        }));
        EXPECT_EQ(out.result.errorCode, 0) << out.result.message;
        EXPECT_EQ(readStart("f.dat"), c.bytes);
        // The end flag comes with the first read that finds no byte, and goes with closing.
        EXPECT_EQ(out.console, std::string(c.printed) + "\n0\n1\n0\n");
    }
}

TEST_F(FileSlots, TextLinesEndAtAnyControlByteAndKeep255Characters) {
    struct Case {
        const char *name;
        std::string bytes;
        std::string lines; // three reads, each printed between brackets
    } cases[] = {
        {"carriage return and line feed", "one\r\ntwo\r\n", "[one]\n[two]\n[]\n"},
        {"line feed alone", "one\ntwo", "[one]\n[two]\n[]\n"},
        {"a tab ends the line", "one\ttwo\r\n", "[one]\n[two]\n[]\n"},
        {"carriage return alone keeps the next line whole", "one\rtwo", "[one]\n[two]\n[]\n"},
        {"empty lines are lines", "\r\n\r\nx", "[]\n[]\n[x]\n"},
        {"a long line keeps 255 characters", std::string(300, 'x') + "\r\ny",
         "[" + std::string(255, 'x') + "]\n[y]\n[]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startFile("lines.txt", c.bytes);
        Outcome out = runProgram(lines({
            "open to read 1, \"lines.txt\"",
            "for k = 1 to 3",
            "read file string 1, a$",
            "print \"[\"; a$; \"]\"",
            "next k",
        }));
        EXPECT_EQ(out.result.errorCode, 0) << out.result.message;
        EXPECT_EQ(out.console, c.lines);
    }
}

TEST_F(FileSlots, MisusesGiveTheirNumberedErrors) {
    startFile("there.txt", "x");
    struct Case {
        const char *program;
        int error;
    } cases[] = {
        {"open to read 1, \"missing.txt\"", 105},
        {"open to read 0, \"there.txt\"", 8213},
        {"open to write 33, \"new.txt\"", 8213},
        {"x = file open(40)", 8213},
        {"open to write 1, \"THERE.txt\"", 106},
        {"open to read 1, \"there.txt\"\r\nopen to read 1, \"there.txt\"", 8203},
        {"close file 3", 8204},
        {"read file byte 3, x", 8204},
        {"write file long 32, 5", 8204},
        {"open to read 1, \"there.txt\"\r\nwrite file byte 1, 5", 8212},
        {"open to write 1, \"new.txt\"\r\nread file byte 1, x", 8211},
        {"open to write 1, \"nofolder\\new.txt\"", 8202},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        std::filesystem::remove(start("new.txt"));
        Outcome out = runProgram(c.program);
        EXPECT_EQ(out.result.errorCode, c.error);
        EXPECT_TRUE(out.result.warning) << "every slot error is recoverable";
    }
    EXPECT_EQ(readStart("there.txt"), "x");
}

TEST_F(FileSlots, AStandaloneGameReadsPackedFilesAndGoesOnPastItsErrors) {
    startFile("disk.txt", "from disk\r\n");
    Outcome out = runGame(lines({
                              "print file exist(\"Levels\\One.txt\"); file size(\"levels/one.TXT\")",
                              "open to read 1, \"levels\\one.txt\"",
                              "open to read 1, \"disk.txt\"",
                              "read file string 1, a$",
                              "print a$; \" \"; file open(1)",
                              "close file 1",
                              "close file 1",
                              "print \"on\"",
                          }),
                          {{"Levels\\One.txt", "packed level\r\n"}});
    EXPECT_EQ(out.result.errorCode, 0);
    // The second open (8203) and the second close (8204) are ignored; the first file stays open.
    EXPECT_EQ(out.console, "114\npacked level 1\non\n");
}

TEST_F(FileSlots, AWriteTheDiskRefusesGivesTheWriteError) {
    const std::string program = lines({
        "open to write 1, \"big.dat\"",
        "for k = 1 to 5000",
        "write file long 1, k",
        "next k",
        "close file 1",
    });
    const host::RunResult result = runOnFullDisk(program);
    EXPECT_EQ(result.errorCode, 8212);
}

} // namespace
} // namespace services
