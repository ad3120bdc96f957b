/*
 * Tests the payload format end to end: PayloadWriter puts files after a runtime, and PayloadReader
 * finds their table through the file's last word, extracts entries into a temporary folder and
 * answers look-ups by path or by file name. Each fixture test writes a game into a fresh folder,
 * reads it back, and checks the exact bytes, the look-up rules, the refusal of damaged files and
 * the errors for missing or unsuitable inputs. The expected layout is the runtime, then per entry
 * a little-endian name length counting the zero, the name and its zero, a size word and the data,
 * then a zero word and a last word holding the runtime size.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "builder/payload.h"

using namespace builder;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> bytesOf(const std::string &text) {
    return {text.begin(), text.end()};
}

std::string fileText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Appends value as four bytes, least significant first, which is the word order the expected
// layouts use.
void putWord(std::vector<uint8_t> &out, uint32_t value) {
    for (int b = 0; b < 4; ++b)
        out.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

// A folder of its own per test, removed afterwards.
class PayloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A random suffix gives each test its own folder; tmp is the extraction folder that the
        // readers are pointed at.
        folder = fs::temp_directory_path() / ("zv_payload_" + std::to_string(std::random_device{}()));
        fs::create_directories(folder / "tmp");
    }
    void TearDown() override { fs::remove_all(folder); }

    // Writes a game from a fake runtime and the given files; returns its path.
    fs::path writeGame(const std::vector<std::pair<std::string, std::string>> &files, const std::string &runtime) {
        PayloadWriter writer;
        for (const auto &[name, data] : files)
            writer.addFile(name, bytesOf(data));
        fs::path game = folder / "game";
        std::string why;
        EXPECT_TRUE(writer.writeWithRuntime(bytesOf(runtime), game.string(), &why)) << why;
        return game;
    }

    fs::path folder;
};

// Starts like an ELF file but is no real program; only its bytes and its length, 22 here, matter
// to the layout checks.
const std::string kRuntime = "\x7f"
                             "ELF runtime bytes \x01\x02\x03";

} // namespace

TEST_F(PayloadTest, WrittenGameHasTheExactLayout) {
    fs::path game = writeGame({{"C:\\TMP\\_exefile.dat", "PROG"}}, kRuntime);
    std::vector<uint8_t> expected = bytesOf(kRuntime);
    putWord(expected, 20); // "C:\TMP\_exefile.dat" + its zero
    for (char c : std::string("C:\\TMP\\_exefile.dat"))
        expected.push_back(static_cast<uint8_t>(c));
    expected.push_back(0);
    putWord(expected, 4);
    for (char c : std::string("PROG"))
        expected.push_back(static_cast<uint8_t>(c));
    // A zero word ends the table, and the last word is the runtime size (22), so it points at the
    // first entry's name length.
    putWord(expected, 0);
    putWord(expected, static_cast<uint32_t>(kRuntime.size()));
    EXPECT_EQ(fileText(game), std::string(expected.begin(), expected.end()));
    // The written game must be executable by its owner.
    EXPECT_TRUE((fs::status(game).permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(PayloadTest, RoundTripAndLookUps) {
    fs::path game = writeGame({{"C:\\TMP\\_exefile.dat", "program image"},
                               {"Gfx\\Logo.BMP", "logo pixels"},
                               {"music\\Theme.MP3", "theme"},
                               {"dup.txt", "first"},
                               {"DUP.TXT", "second"},
                               {"other\\logo.bmp", "other logo"}},
                              kRuntime);
    PayloadReader reader;
    reader.setTemporaryFolder((folder / "tmp").string());
    std::string why;
    ASSERT_EQ(reader.read(game.string(), &why), PayloadReader::Status::Ok) << why;
    ASSERT_EQ(reader.entries().size(), 6u);
    // Names are stored folded to lower case; the size is the data's length, 11 for "logo pixels".
    EXPECT_EQ(reader.entries()[1].name, "gfx\\logo.bmp");
    EXPECT_EQ(reader.entries()[1].size, 11u);

    std::string program;
    ASSERT_TRUE(reader.extractProgram(&program));
    // The first entry is the program, and it is extracted under the fixed name _virtual.dat in the
    // temporary folder.
    EXPECT_EQ(program, (folder / "tmp" / "_virtual.dat").string());
    EXPECT_EQ(fileText(program), "program image");

    struct Case {
        const char *asked;
        bool byFileName;
        const char *extension;
        const char *contents; // nullptr: not found
    };
    // Look-ups ignore case and accept either slash; a hit replaces name with the path of the
    // extracted copy, _virtual plus the asked extension, and a miss leaves name untouched.
    const Case cases[] = {
        {"gfx/logo.bmp", false, "bmp", "logo pixels"},
        {"GFX\\LOGO.BMP", false, "dat", "logo pixels"},
        {"Music/theme.mp3", false, "mp3", "theme"},
        {"dup.txt", false, "dat", "first"}, // two equal names: the first wins
        {"gfx/missing.bmp", false, "dat", nullptr},
        {"logo.bmp", false, "dat", nullptr}, // by path the folder must match
        {"LOGO.bmp", true, "bmp", "logo pixels"},
        {"theme.mp3", true, "dat", "theme"},
        {"gfx\\logo.bmp", true, "dat", nullptr}, // by file name only the last part is compared
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        std::string name = c.asked;
        bool found = c.byFileName ? reader.lookUpByFileName(name, c.extension) : reader.lookUpByPath(name, c.extension);
        EXPECT_EQ(found, c.contents != nullptr);
        if (!c.contents) {
            EXPECT_EQ(name, c.asked);
            continue;
        }
        EXPECT_EQ(name, (folder / "tmp" / (std::string("_virtual.") + c.extension)).string());
        EXPECT_EQ(fileText(name), c.contents);
    }

    // Release drops the table and deletes what was extracted.
    reader.release();
    EXPECT_FALSE(reader.hasPayload());
    EXPECT_TRUE(fs::is_empty(folder / "tmp")) << "release deletes the extraction files";
}

TEST_F(PayloadTest, LookUpKeepsExtractionInsideTheTemporaryFolder) {
    fs::path game = writeGame({{"prog", "p"}, {"a.bmp", "pixels"}}, kRuntime);
    PayloadReader reader;
    reader.setTemporaryFolder((folder / "tmp").string());
    ASSERT_EQ(reader.read(game.string()), PayloadReader::Status::Ok);
    std::string name = "a.bmp";
    // An extension that tries to climb out of the folder still yields a file directly inside tmp.
    ASSERT_TRUE(reader.lookUpByPath(name, "/../../x"));
    EXPECT_EQ(fs::path(name).parent_path(), folder / "tmp");

    PayloadReader noFolder;
    ASSERT_EQ(noFolder.read(game.string()), PayloadReader::Status::Ok);
    name = "a.bmp";
    // A reader with no temporary folder cannot extract, so look-ups fail and leave name unchanged;
    // the same holds below when the folder does not exist.
    EXPECT_FALSE(noFolder.lookUpByPath(name)) << "nowhere to extract to: not found";
    EXPECT_EQ(name, "a.bmp");
    noFolder.setTemporaryFolder((folder / "missing" / "deeper").string());
    EXPECT_FALSE(noFolder.lookUpByFileName(name)) << "an extraction that cannot be written: not found";
    EXPECT_EQ(name, "a.bmp");
}

TEST_F(PayloadTest, EmptyTableAndProgramOnlyPayloads) {
    PayloadReader reader;
    reader.setTemporaryFolder((folder / "tmp").string());
    ASSERT_EQ(reader.read(writeGame({}, kRuntime).string()), PayloadReader::Status::Ok);
    EXPECT_TRUE(reader.entries().empty());
    std::string path;
    // With no entries there is no program, so extraction fails.
    EXPECT_FALSE(reader.extractProgram(&path)) << "no program to extract";

    ASSERT_EQ(reader.read(writeGame({{"prog", "image"}}, kRuntime).string()), PayloadReader::Status::Ok);
    ASSERT_EQ(reader.entries().size(), 1u);
    std::string name = "gfx/logo.bmp";
    // The only entry is named prog, so nothing matches a graphics path.
    EXPECT_FALSE(reader.lookUpByPath(name));
    EXPECT_EQ(name, "gfx/logo.bmp");
}

TEST_F(PayloadTest, BuildingFromAGameDropsItsPayload) {
    fs::path first = writeGame({{"prog", "old program"}, {"old.bmp", "old"}}, kRuntime);
    PayloadWriter writer;
    writer.addFile("prog", bytesOf("new program"));
    fs::path second = folder / "second";
    // write takes the runtime from an existing game and drops that game's payload, so only the new
    // entry remains.
    ASSERT_TRUE(writer.write(first.string(), second.string()));
    PayloadReader reader;
    ASSERT_EQ(reader.read(second.string()), PayloadReader::Status::Ok);
    ASSERT_EQ(reader.entries().size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reader.data(reader.entries()[0])), 11), "new program");
    EXPECT_EQ(fileText(second).substr(0, kRuntime.size()), kRuntime);
    // 22 runtime bytes, then 4 + 5 for the name length and "prog" with its zero, 4 + 11 for the
    // size and data, and 8 for the zero word and the trailer.
    EXPECT_EQ(fs::file_size(second), kRuntime.size() + 4 + 5 + 4 + 11 + 8);
}

TEST_F(PayloadTest, RefusesFilesWhoseLastWordLeadsToNoValidTable) {
    const fs::path game = writeGame({{"prog", "program"}, {"a.bmp", "pixels"}}, kRuntime);
    const std::string good = fileText(game);
    // The table starts at the runtime size, so s is the first name length, s+4+4 the zero after
    // "prog", and s+4+5 the first data size.
    const uint32_t s = static_cast<uint32_t>(kRuntime.size());
    // Writes all four bytes; every offset used by the cases lies inside the file.
    auto setWord = [](std::string &b, size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k)
            b[at + k] = static_cast<char>(value >> (8 * k));
    };
    using Mutation = std::function<void(std::string &)>;
    struct Case {
        const char *name;
        Mutation mutate;
        PayloadReader::Status expected;
    };
    // Each corruption must be refused as NoPayload: the table pointed at the trailer itself or at
    // byte 3 of the runtime, a size claiming 8 bytes for the 7 of "program", the zero word turned
    // into 1, or one terminator byte removed so the trailer shifts into it.
    const Case cases[] = {
        {"empty file", [](std::string &b) { b.clear(); }, PayloadReader::Status::NoPayload},
        {"seven bytes", [](std::string &b) { b.resize(7); }, PayloadReader::Status::NoPayload},
        {"offset past the end", [&](std::string &b) { setWord(b, b.size() - 4, 0xfffffff0u); },
         PayloadReader::Status::NoPayload},
        {"offset on the trailer", [&](std::string &b) { setWord(b, b.size() - 4, uint32_t(b.size() - 4)); },
         PayloadReader::Status::NoPayload},
        {"offset inside the runtime", [&](std::string &b) { setWord(b, b.size() - 4, 3); },
         PayloadReader::Status::NoPayload},
        {"name length past the end", [&](std::string &b) { setWord(b, s, 0x7fffffffu); },
         PayloadReader::Status::NoPayload},
        {"name not zero-terminated", [&](std::string &b) { b[s + 4 + 4] = 'X'; }, PayloadReader::Status::NoPayload},
        {"data size past the end", [&](std::string &b) { setWord(b, s + 4 + 5, 0xfffffff0u); },
         PayloadReader::Status::NoPayload},
        {"data size one byte too long", [&](std::string &b) { setWord(b, s + 4 + 5, 8); },
         PayloadReader::Status::NoPayload},
        {"terminator missing", [&](std::string &b) { setWord(b, b.size() - 8, 1); }, PayloadReader::Status::NoPayload},
        {"truncated trailer", [&](std::string &b) { b.erase(b.size() - 5, 1); }, PayloadReader::Status::NoPayload},
        {"data appended after the trailer and S again",
         [&](std::string &b) {
             // Puts text and then a fresh last word pointing at the same table after the old
             // trailer; the reader accepts this.
             b += "signature block";
             b.append(4, '\0');
             setWord(b, b.size() - 4, s);
         },
         PayloadReader::Status::Ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = good;
        c.mutate(bad);
        PayloadReader fromMemory;
        std::string why;
        // Each case is read both from memory and from a file, and both must give the expected
        // status.
        EXPECT_EQ(fromMemory.readBytes(reinterpret_cast<const uint8_t *>(bad.data()), bad.size(), &why), c.expected);
        EXPECT_EQ(fromMemory.hasPayload(), c.expected == PayloadReader::Status::Ok);
        std::ofstream(folder / "bad", std::ios::binary).write(bad.data(), static_cast<std::streamsize>(bad.size()));
        PayloadReader fromFile;
        EXPECT_EQ(fromFile.read((folder / "bad").string(), &why), c.expected);
        if (c.expected != PayloadReader::Status::Ok) {
            // A refusal must say why and leave the reader without entries.
            EXPECT_FALSE(why.empty());
            EXPECT_TRUE(fromFile.entries().empty());
        }
    }
}

TEST_F(PayloadTest, PlainExecutablesAndMissingFiles) {
    PayloadReader reader;
    std::string why;
    // The test binary itself carries no payload, so a plain executable is NoPayload rather than a
    // failure to open it; the reason for an absent file names its path.
    EXPECT_EQ(reader.read(ZV_BIN_DIR "/zv_builder_tests", &why), PayloadReader::Status::NoPayload) << why;
    EXPECT_EQ(reader.read((folder / "absent").string(), &why), PayloadReader::Status::CannotOpen);
    EXPECT_NE(why.find("absent"), std::string::npos);
    EXPECT_EQ(reader.read(folder.string(), &why), PayloadReader::Status::CannotOpen) << "a folder";
    PayloadWriter writer;
    // A folder cannot serve as the runtime, and the failed write leaves no output file.
    EXPECT_FALSE(writer.write(folder.string(), (folder / "game").string(), &why)) << "a folder as the runtime";
    EXPECT_FALSE(fs::exists(folder / "game"));
}

TEST(MediaFiles, AcceptedNames) {
    // Acceptance follows the extension in any case: txt, x, bmp, mid and 3ds pass while doc and
    // jpeg do not; a bare "bmp" passes, but "ab" and an empty name do not.
    const std::pair<const char *, bool> cases[] = {
        {"readme.txt", true}, {"notes.doc", false}, {"level1.x", true},  {"MODEL.X", true},
        {"intro.BMP", true},  {"song.Mid", true},   {"scene.3ds", true}, {"photo.jpeg", false},
        {"bmp", true},        {"ab", false},        {"", false},
    };
    for (auto [name, accepted] : cases)
        EXPECT_EQ(isMediaFileName(name), accepted) << name;
}
