/*
 * Loads an INI-style text file into a ProfileFile and answers get calls with Windows lookup rules,
 * while set and save, or the path-based writeProfileString and readProfileString, write values
 * back. The tests check how values are found, that each file's line endings are kept, and where a
 * replaced or new key lands. They also cover a missing file, which reads as defaults and is
 * created on the first write, and an unreadable one, which is never replaced. FileSizeLimit forces
 * a write to fail partway, and the old text must survive it.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include "platform/tests/file_size_limit.h"
#include "platform/tests/temp_folder.h"

namespace platform {
namespace {

using testing::FileSizeLimit;
using testing::TempFolder;

// Each feature here has a matching lookup below: a remark, a value followed by a blank, quotes,
// two keys differing only in case, an empty value, a 300-character value, blanks inside brackets,
// and a second header whose name matches the first one ignoring case.
const std::string kFile = "; remark\r\n"
                          "[Settings]\r\n"
                          "WindowMode = 1 \r\n"
                          "Name=\"quoted value\"\r\n"
                          "Dup=first\r\n"
                          "dup=second\r\n"
                          "Empty=\r\n"
                          "Long=" +
                          std::string(300, 'x') +
                          "\r\n"
                          "\r\n"
                          "[ Other ]\r\n"
                          "key=other\r\n"
                          "[settings]\r\n"
                          "late=from the second header\r\n";

TEST(ProfileFile, ReadsWithWindowsSemantics) {
    struct Case {
        const char *section;
        const char *key;
        std::string expected;
    } cases[] = {
        {"SETTINGS", "windowmode", "1"},             // case-insensitive, blanks trimmed
        {"Settings", "Name", "quoted value"},        // matching quotes dropped
        {"Settings", "DUP", "first"},                // the first of duplicate keys counts
        {"Settings", "Empty", ""},                   // present but empty: not the default
        {"Settings", "Long", std::string(255, 'x')}, // cut at 255
        {"Other", "key", "other"},                   // blanks inside the brackets ignored
        {"Settings", "late", "default"},             // only the first section of a name counts
        {"Missing", "key", "default"},               // missing section
        {"Settings", "missing", "default"},          // missing key
        {"Settings", "; remark", "default"},         // remarks are no keys
    };
    TempFolder dir;
    // load must return Ok before get is used, and the third argument of get is what comes back
    // when nothing matches.
    ProfileFile file(dir.write("a.ini", kFile));
    ASSERT_EQ(file.load(), ProfileFile::LoadStatus::Ok);
    for (const auto &c : cases)
        EXPECT_EQ(file.get(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
}

// The loop runs once with LF and once with CR LF; the file is rewritten each time, so each pass
// starts from its own text.
TEST(ProfileFile, LfAndCrLfFilesReadAlikeAndKeepTheirStyleWhenWritten) {
    TempFolder dir;
    for (const char *ending : {"\n", "\r\n"}) {
        std::string text = std::string("[A]") + ending + "k=v" + ending;
        std::string path = dir.write("e.ini", text);
        ProfileFile file(path);
        ASSERT_EQ(file.load(), ProfileFile::LoadStatus::Ok);
        EXPECT_EQ(file.get("a", "K"), "v");
        // set adds k2 to the existing section "A" after the last key, using the ending the file
        // already has, so "k=v\n" is followed by "k2=w\n".
        file.set("A", "k2", "w");
        ASSERT_TRUE(file.save());
        EXPECT_EQ(dir.read("e.ini"), text + "k2=w" + ending) << "ending " << (ending[1] ? "CR LF" : "LF");
    }
}

TEST(ProfileFile, WritingReplacesInPlaceAndAppendsNewKeysToTheirSection) {
    TempFolder dir;
    // The file holds A and a as duplicates in section One, a blank line, and then section Two.
    std::string path = dir.write("w.ini", "[One]\r\nA=1\r\na=dup\r\n\r\n[Two]\r\nB=2\r\n");
    ASSERT_TRUE(writeProfileString(path, "one", "A", "10"));            // the first of the duplicates is replaced
    ASSERT_TRUE(writeProfileString(path, "ONE", "C", "3"));             // new key: end of its section, before the blank
    ASSERT_TRUE(writeProfileString(path, "Three", "D", "4"));           // new section at the end
    ASSERT_TRUE(writeProfileString(path, "Two", "B", "line\r\nbreak")); // no line injection
    EXPECT_EQ(dir.read("w.ini"),
              "[One]\r\nA=10\r\na=dup\r\nC=3\r\n\r\n[Two]\r\nB=line  break\r\n\r\n[Three]\r\nD=4\r\n");
    // Key a is found as A because keys match without case, and the first match wins.
    EXPECT_EQ(readProfileString(path, "one", "a"), "10");
}

TEST(ProfileFile, MissingFileGivesDefaultsAndIsCreatedOnWrite) {
    TempFolder dir;
    std::string path = dir.file("new.ini");
    ProfileFile file(path);
    // Missing is a status distinct from Unreadable, so an absent file still reads as defaults.
    EXPECT_EQ(file.load(), ProfileFile::LoadStatus::Missing);
    EXPECT_EQ(file.get("S", "k", "dflt"), "dflt");
    ASSERT_TRUE(writeProfileString(path, "S", "k", "v"));
    // The file is created with CR LF endings, even though nothing existed to copy the style from.
    EXPECT_EQ(dir.read("new.ini"), "[S]\r\nk=v\r\n");
}

TEST(ProfileFile, FailedWriteLeavesTheOldFileIntact) {
    TempFolder dir;
    std::string path = dir.write("keep.ini", "[S]\r\nk=old\r\n");
    std::string error;
    {
        // The new text "[S]\r\nk=new\r\n" is 12 bytes, so a 4-byte cap stops it partway; the scope
        // ends the cap before the file is read back.
        FileSizeLimit limit(4); // the new text cannot be written whole
        EXPECT_FALSE(writeProfileString(path, "S", "k", "new", &error));
    }
    // The error names the file that could not be written.
    EXPECT_NE(error.find("keep.ini"), std::string::npos) << error;
    EXPECT_EQ(dir.read("keep.ini"), "[S]\r\nk=old\r\n");
}

TEST(ProfileFile, UnreadableFileIsNeverReplaced) {
    TempFolder dir;
    std::filesystem::create_directory(dir.file("dir.ini")); // reading a folder fails even for root
    ProfileFile file(dir.file("dir.ini"));
    // The path is a folder, so load reports Unreadable, and the write then refuses to replace it.
    EXPECT_EQ(file.load(), ProfileFile::LoadStatus::Unreadable);
    EXPECT_FALSE(writeProfileString(dir.file("dir.ini"), "S", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("dir.ini")));
}

TEST(ProfileFile, BinaryGarbageReadsAsDefaults) {
    TempFolder dir;
    // The length is given explicitly because the text starts with a NUL byte, which would
    // otherwise end it at once.
    std::string garbage("\0\xff[\x01=\n]]]==\r\r\n[", 16);
    ProfileFile file(dir.write("g.ini", garbage));
    ASSERT_EQ(file.load(), ProfileFile::LoadStatus::Ok);
    // Unparseable bytes still load as Ok and simply match no key.
    EXPECT_EQ(file.get("SETTINGS", "DEBUGMODE", "0"), "0");
}

} // namespace
} // namespace platform
