// Array files in both forms: lines split where the system splits them, words filled as far as the
// file and the array reach, a saved file that replaces the old one only when complete, and the array
// found whatever the number of subscripts.
#include <gtest/gtest.h>

#include "services/array_file_format.h"
#include "services/tests/file_program.h"

namespace services {
namespace {

using testing::FileProgram;
using testing::lines;

// Each case feeds its bytes to a LineReader and collects lines until next reports none. An empty
// line counts only at the very start, so "\r\nx" gives an empty line then x, while "a\r\n\r\nb"
// drops the middle one. 300 x's split into 255 and the remaining 45.
TEST(ArrayLines, LinesEndAtBreaksOrAfter255CharactersAndEmptyLinesGo) {
    struct Case {
        const char *name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"empty lines between are skipped", "a\r\n\r\nb", {"a", "b"}},
        {"a final line break ends the data", "a\r\nb\r\n", {"a", "b"}},
        {"line feeds alone", "a\nb\n\nc", {"a", "b", "c"}},
        {"a first empty line is a line", "\r\nx", {"", "x"}},
        {"no data, no lines", "", {}},
        {"a long line goes on as the next", std::string(300, 'x'), {std::string(255, 'x'), std::string(45, 'x')}},
        {"a full line before a break", std::string(255, 'y') + "\r\nz", {std::string(255, 'y'), "z"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source(c.bytes);
        arrays::LineReader reader(source);
        std::vector<std::string> found;
        for (std::string line; reader.next(line);)
            found.push_back(line);
        EXPECT_EQ(found, c.lines);
    }
}

TEST(ArrayWords, FillAsFarAsEitherLastsAndZeroTheRest) {
    // These are three little-endian words: 01 00 00 00 is 1, four FF bytes are 0xFFFFFFFF, and 00
    // 00 20 40 is 0x40200000. The length is given because the bytes hold zeros, which would end a
    // plain C string.
    const std::string twelve = std::string("\x01\0\0\0\xFF\xFF\xFF\xFF\0\0\x20\x40", 12);
    struct Case {
        size_t count;
        std::vector<uint32_t> words;
    } cases[] = {
        {5, {1, 0xFFFFFFFF, 0x40200000, 0, 0}},
        {2, {1, 0xFFFFFFFF}},
    };
    const std::string file = twelve + "\x07"; // a last byte that makes no word
    for (const Case &c : cases) {
        MemorySource source(file);
        // Filling with 0xAAAAAAAA first shows two things. With a count of 5, the two words past
        // the file's three become zero rather than keeping their old value. With a count of 2,
        // reading stops at the array's end.
        std::vector<uint32_t> words(c.count, 0xAAAAAAAA);
        arrays::readWords(source, words.data(), words.size());
        EXPECT_EQ(words, c.words);
    }
    // wordsOf turns the same words back into the twelve bytes, so reading and writing agree on
    // byte order.
    const uint32_t saved[] = {1, 0xFFFFFFFF, 0x40200000};
    EXPECT_EQ(arrays::wordsOf(saved, 3), twelve);
}

class ArrayFiles : public FileProgram {};

// Loading twelve bytes sets n(0) to n(2) to 1, 2, 3 and zeroes the rest of the ten, hence 12300.
// The saved, empty s$(1) becomes an empty line. Loading lines.txt skips its empty line, so t$
// holds a and b, and the old t$(3) is cleared.
TEST_F(ArrayFiles, BothFormsRoundTripThroughTheirFiles) {
    startFile("twelve.dat", std::string("\x01\0\0\0\x02\0\0\0\x03\0\0\0", 12));
    startFile("lines.txt", "a\r\n\r\nb");
    Outcome out = runProgram(lines({
        "dim n(9)",
        "for k = 0 to 9 : n(k) = 99 : next k",
        "load array \"TWELVE.dat\", n(0)",
        "print n(0); n(1); n(2); n(3); n(9)",
        "dim s$(2)",
        "s$(0) = \"x\" : s$(2) = \"z\"",
        "save array \"saved.txt\", s$(0)",
        "dim t$(3)",
        "t$(3) = \"old\"",
        "load array \"lines.txt\", t$(0)",
        "print t$(0); t$(1); \"[\"; t$(2); t$(3); \"]\"",
        "dim r#(2, 1)",
        "r#(1, 1) = 2.5 : r#(2, 0) = -1",
        "save array \"reals.dat\", r#(0, 0)",
        "dim q#(2, 1)",
        "load array \"reals.dat\", q#(0, 0)",
        "print q#(1, 1); \" \"; q#(2, 0)",
        "load array \"missing.dat\", n(0)",
        "print n(0); file exist(\"missing.dat\")",
    }));
    EXPECT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "12300\nab[]\n2.5 -1\n01\n");
    EXPECT_EQ(readStart("saved.txt"), "x\r\n\r\nz\r\n");
    // r#(2, 1) has 3 by 2 elements, so the file holds six four-byte values.
    EXPECT_EQ(readStart("reals.dat").size(), 6u * 4u);
    EXPECT_EQ(readStart("missing.dat"), "") << "loading creates a missing file";
}

TEST_F(ArrayFiles, ASaveTheDiskRefusesKeepsTheOldFile) {
    startFile("scores.dat", "old scores");
    // Ten thousand words are 40000 bytes, past the 8192-byte limit that runOnFullDisk sets. The
    // save fails with the hard error 104 and must leave the old contents in place.
    const host::RunResult result = runOnFullDisk(lines({"dim n(9999)", "save array \"scores.dat\", n(0)"}));
    EXPECT_EQ(result.errorCode, 104);
    EXPECT_FALSE(result.warning);
    EXPECT_EQ(readStart("scores.dat"), "old scores");
}

TEST_F(ArrayFiles, AnArrayThatDoesNotExistIsError109) {
    // x is a plain variable, not an array, so the save on the second line fails with 109.
    Outcome plain = runProgram(lines({"x = 5", "save array \"x.dat\", x"}));
    EXPECT_EQ(plain.result.errorCode, 109);
    EXPECT_EQ(plain.result.errorLine, 2);
}

} // namespace
} // namespace services
