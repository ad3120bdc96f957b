// Archive blocks: stored names that could leave the target folder are refused, declared sizes are
// never trusted, a folder tree round-trips through a file slot exactly, and unpacking never writes
// outside its folder, through a link or over an existing file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "services/archive_format.h"
#include "services/tests/file_program.h"

namespace services {
namespace {

using testing::FileProgram;
using testing::lines;

namespace fs = std::filesystem;

// Little-endian, lowest byte first: word(2) is the bytes 02 00 00 00.
std::string word(uint32_t value) {
    return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

// One folder block record: the name with its zero, then the file block.
std::string record(const std::string &name, const std::string &bytes) {
    // The stored name length includes the terminating zero: record("a", "xy") is word(2), "a", a
    // zero byte, word(2), then "xy".
    return word(uint32_t(name.size() + 1)) + name + std::string(1, '\0') + word(uint32_t(bytes.size())) + bytes;
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> treeOf(const std::string &folder) {
    std::map<std::string, std::string> found;
    std::error_code error;
    // The error_code overload makes a missing folder give an empty map instead of throwing; keys
    // are paths relative to the folder.
    for (const auto &entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        found[fs::relative(entry.path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return found;
}

// Keeps what a block read hands over, in memory.
class Collected final : public archive::UnpackTarget {
  public:
    // The file is entered even before any bytes arrive, so empty files appear in the map; the
    // declared size is ignored.
    bool begin(const std::string &name, uint32_t) override {
        files[name];
        current = name;
        return true;
    }
    void write(std::string_view bytes) override { files[current] += bytes; }
    // One letter per file the reader ends: "c" when all its declared bytes arrived, "s" when the
    // data ran out first.
    void end(bool complete) override { ends += complete ? "c" : "s"; }
    std::map<std::string, std::string> files;
    std::string current, ends;
};

TEST(StoredNames, OnlyNamesThatStayInsideTheFolderAreAccepted) {
    struct Case {
        const char *stored;
        std::vector<std::string> parts; // empty: refused
    } cases[] = {
        {"file.dat", {"file.dat"}},
        {"sub\\deeper\\file.dat", {"sub", "deeper", "file.dat"}},
        {"sub/./file.dat", {"sub", "file.dat"}},
        {"sub\\\\file.dat", {"sub", "file.dat"}},
        {"..file", {"..file"}},
        {"..\\evil.txt", {}},
        {"sub\\..\\..\\evil.txt", {}},
        {"sub/../evil.txt", {}},
        {"\\evil.txt", {}},
        {"/etc/evil", {}},
        {"C:\\evil.txt", {}},
        {"c:evil.txt", {}},
        {"file.txt:stream", {}},
        {"line\nbreak", {}},
        {"", {}},
        {".\\.", {}},
    };
    // parts is compared on refusal too, so a refused name must leave parts empty.
    for (const Case &c : cases) {
        std::vector<std::string> parts;
        EXPECT_EQ(archive::safeStoredName(c.stored, parts), !c.parts.empty()) << c.stored;
        EXPECT_EQ(parts, c.parts) << c.stored;
    }
}

// In these cases a count of 0xFFFFFFFF with one record ends Short after that file completes ("c").
// A size of 0xFFFFFFFF with only "xyz" left hands over "xyz" and ends the file short ("s"). A name
// length of 4 over "ab\0c" keeps only "ab".
TEST(FolderBlocks, DeclaredSizesAreNeverTrusted) {
    struct Case {
        const char *name;
        std::string bytes;
        archive::BlockEnd end;
        std::map<std::string, std::string> files;
        const char *ends;
    } cases[] = {
        {"a whole block",
         word(2) + record("a", "xy") + record("b\\c", ""),
         archive::BlockEnd::Complete,
         {{"a", "xy"}, {"b\\c", ""}},
         "cc"},
        {"no count", "\x01\x00", archive::BlockEnd::Short, {}, ""},
        {"a count far above the records",
         word(0xFFFFFFFF) + record("a", "x"),
         archive::BlockEnd::Short,
         {{"a", "x"}},
         "c"},
        {"a name no path can have", word(1) + word(0xFFFFFFF0) + "abc", archive::BlockEnd::Damaged, {}, ""},
        {"a name length of 0", word(1) + word(0), archive::BlockEnd::Damaged, {}, ""},
        {"a name cut short", word(1) + word(10) + "abc", archive::BlockEnd::Short, {}, ""},
        {"a size far above the data",
         word(1) + word(2) + std::string("a\0", 2) + word(0xFFFFFFFF) + "xyz",
         archive::BlockEnd::Short,
         {{"a", "xyz"}},
         "s"},
        {"a name with a zero inside",
         word(1) + word(4) + std::string("ab\0c", 4) + word(1) + "z",
         archive::BlockEnd::Complete,
         {{"ab", "z"}},
         "c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source(c.bytes);
        Collected target;
        EXPECT_EQ(archive::readFolderBlock(source, target), c.end);
        EXPECT_EQ(target.files, c.files);
        EXPECT_EQ(target.ends, c.ends);
    }
}

class ArchiveProgram : public FileProgram {};

TEST_F(ArchiveProgram, AFolderTreeAndSingleFilesRoundTripThroughASlot) {
    const std::map<std::string, std::string> tree = {
        {"a.txt", "alpha\r\n"},
        {"Sub/b.bin", std::string("\0\1\2\3\xFF", 5)},
        {"Sub/Deeper/c.txt", std::string(70000, 'c')}, // more than one piece
        {"Sub/empty.dat", ""},
    };
    for (const auto &[name, bytes] : tree)
        startFile("Tree/" + name, bytes);
    startFile("single.txt", "single");
    startFile("Unpacked/existing.txt", "keep me");
    // The read side consumes the pack in order. The dir block goes to the tree and the block aimed
    // at existing.txt is refused but still read past. The next block creates made/here, and the
    // final raw data "single" is what read file string returns, after which file end is 1.
    Outcome out = runProgram(lines({
        "open to write 1, \"pack.dat\"",
        "write dir block 1, \"tree\"",
        "write file block 1, \"single.txt\"",
        "write file block 1, \"SINGLE.TXT\"",
        "write file data 1, \"single.txt\", 0",
        "close file 1",
        "open to read 1, \"pack.dat\"",
        "read dir block 1, \"unpacked\\tree\"",
        "read file block 1, \"unpacked\\existing.txt\"",
        "read file block 1, \"unpacked\\made\\here\\single.txt\"",
        "read file string 1, rest$",
        "print rest$; \" \"; file end(1)",
    }));
    EXPECT_EQ(out.result.errorCode, 0) << out.result.message;
    EXPECT_EQ(out.console, "single 1\n");
    // The whole tree is compared key for key, including the empty file and the 70000-byte one.
    EXPECT_EQ(treeOf(start("Unpacked/tree")), tree);
    EXPECT_EQ(readStart("Unpacked/existing.txt"), "keep me") << "a block never replaces a file";
    EXPECT_EQ(readStart("Unpacked/made/here/single.txt"), "single");
}

TEST_F(ArchiveProgram, UnpackingNeverWritesOutsideItsFolder) {
    fs::create_directories(start("outside"));
    fs::create_directories(start("target"));
    fs::create_directory_symlink(start("outside"), start("target/link"));
    // Nine records: seven names that would land outside target, directly or through the link
    // (whatever case is used), then two good ones.
    const std::string block =
        word(9) + record("..\\evil1.txt", "1") + record("C:\\evil2.txt", "2") + record("\\evil3.txt", "3") +
        record("/evil4.txt", "4") + record("sub\\..\\..\\evil5.txt", "5") + record("link\\evil6.txt", "6") +
        record("LINK\\deeper\\evil7.txt", "7") + record("good\\file.txt", "good") + record("last.txt", "last");
    startFile("hostile.dat", block + "after");

    const std::string program = lines({
        "open to read 1, \"hostile.dat\"",
        "read dir block 1, \"target\"",
        "read file string 1, a$",
        "print a$",
    });
    // A development run stops at the first refused name with 8211 as a warning, naming it in the
    // message.
    Outcome development = runProgram(program);
    EXPECT_EQ(development.result.errorCode, 8211) << "refused names are reported";
    EXPECT_TRUE(development.result.warning);
    EXPECT_NE(development.result.message.find("..\\evil1.txt"), std::string::npos) << development.result.message;
    // Unpacking never replaces an existing file, so the good files from the first run are removed
    // before the game run writes them again.
    fs::remove_all(start("target/good"));
    fs::remove(start("target/last.txt"));

    // A standalone game ignores the recoverable error, so the reader skips the refused records and
    // reads the block to its end, leaving "after" for read file string.
    Outcome game = runGame(program);
    EXPECT_EQ(game.result.errorCode, 0) << "a standalone game goes on";
    EXPECT_EQ(game.console, "after\n") << "the block was read to its end";
    EXPECT_EQ(treeOf(start("target")),
              (std::map<std::string, std::string>{{"good/file.txt", "good"}, {"last.txt", "last"}}));
    EXPECT_TRUE(treeOf(start("outside")).empty());
    // No path anywhere under the test folder may begin with "evil".
    for (const auto &entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("evil", 0), std::string::npos) << entry.path();
}

TEST_F(ArchiveProgram, AnUnpackTheDiskRefusesLeavesNoPartFile) {
    startFile("pack.dat", word(2) + record("small.txt", "small") + record("big.dat", std::string(50000, 'b')));
    // On a full disk small.txt is written, the 50000-byte file fails with 8212, and no partial
    // big.dat may remain.
    const host::RunResult result = runOnFullDisk(lines({"open to read 1, \"pack.dat\"", "read dir block 1, \"out\""}));
    EXPECT_EQ(result.errorCode, 8212);
    EXPECT_EQ(treeOf(start("out")), (std::map<std::string, std::string>{{"small.txt", "small"}}));
}

} // namespace
} // namespace services
