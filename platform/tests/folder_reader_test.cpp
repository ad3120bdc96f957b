// Reading a folder tree without following links, and copying files into an AtomicFile.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/folder_reader.h"
#include "platform/tests/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The tree holds two names that differ only in case, a nested folder, a link to a file outside the
// tree, a link to the nested folder, and a named pipe.
TEST(FolderReader, ListsInByteOrderAndNeverFollowsALink) {
    TempFolder dir;
    dir.write("tree/b.txt", "b");
    dir.write("tree/B.txt", "B");
    dir.write("tree/sub/inner.txt", "inner");
    dir.write("outside.txt", "private");
    fs::create_symlink(dir.file("outside.txt"), dir.file("tree/link.txt"));
    fs::create_directory_symlink(dir.file("tree/sub"), dir.file("tree/linked"));
    ::mkfifo(dir.file("tree/pipe").c_str(), 0644);

    Folder tree;
    // The Folder is opened once and reused below as the base for every openInside call.
    ASSERT_TRUE(tree.open(dir.file("tree")));
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(tree.list(entries));
    std::vector<std::pair<std::string, EntryKind>> seen;
    for (const FolderEntry &entry : entries)
        seen.emplace_back(entry.name, entry.kind);
    // Byte order explains this list: "B.txt" precedes "b.txt" because 'B' is 0x42 and 'b' is 0x62.
    // "link.txt" precedes "linked" because '.' is 0x2E and 'e' is 0x65.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, EntryKind>>{{"B.txt", EntryKind::File},
                                                                    {"b.txt", EntryKind::File},
                                                                    {"link.txt", EntryKind::Link},
                                                                    {"linked", EntryKind::Link},
                                                                    {"pipe", EntryKind::Other},
                                                                    {"sub", EntryKind::Folder}}));
    FileIdentity outside;
    // Each entry's identity must describe the entry itself, so the link.txt entry must not carry
    // the identity of the outside file it points to.
    ASSERT_TRUE(identityOf(dir.file("outside.txt"), outside));
    for (const FolderEntry &entry : entries)
        EXPECT_FALSE(entry.identity == outside) << entry.name << " is the link itself, not what it names";

    // asFolder picks Folder::openInside or InputFile::openInside; a non-null reason is the exact
    // text expected in the reason output.
    struct Case {
        const char *name;
        bool asFolder;
        const char *reason; // nullptr: opens
    } cases[] = {
        {"sub", true, nullptr},
        {"b.txt", false, nullptr},
        {"linked", true, "a symbolic link"},
        {"link.txt", false, "a symbolic link"},
        {"pipe", false, "not a regular file"},
        {"sub", false, "not a regular file"},
        {"b.txt", true, "Not a directory"},
        {"gone", false, "No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        Folder folder;
        InputFile file;
        const bool opened =
            c.asFolder ? folder.openInside(tree, c.name, &reason) : file.openInside(tree, c.name, &reason);
        // opened must be true exactly when no reason is expected; the reason is printed to show
        // why an unexpected failure happened.
        EXPECT_EQ(opened, c.reason == nullptr) << reason;
        if (c.reason)
            EXPECT_EQ(reason, c.reason);
    }
    std::string reason;
    // Opening by plain path reports a missing folder with the same wording that openInside uses
    // for "gone".
    EXPECT_FALSE(Folder().open(dir.file("missing"), &reason));
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(FolderReader, AtomicFileCopiesWholeFilesWithinAndAcrossFileSystems) {
    TempFolder dir;
    const std::string contents(300000, 'c');
    std::vector<std::string> sources = {dir.write("source.bin", contents)};
    // Another file system, where the system cannot copy between the files itself.
    FileIdentity here, there;
    // The process id in the name keeps test processes running at the same time apart.
    const std::string shared = "/dev/shm/zv-folder-reader-" + std::to_string(::getpid());
    // The second source is added only when /dev/shm lies on a different device from the temp
    // folder; otherwise only the same-device copy is tested.
    if (identityOf("/dev/shm", there) && identityOf(dir.path(), here) && here.device != there.device) {
        std::ofstream(shared, std::ios::binary) << contents;
        sources.push_back(shared);
    }
    for (const std::string &source : sources) {
        SCOPED_TRACE(source);
        InputFile file;
        ASSERT_TRUE(file.open(source));
        EXPECT_EQ(file.size(), contents.size());
        AtomicFile out;
        // FileMode::Executable is checked after the commit through the owner-execute bit on
        // copy.bin.
        ASSERT_TRUE(out.open(dir.file("copy.bin"), nullptr, FileMode::Executable));
        ASSERT_TRUE(out.write("head:"));
        std::string error;
        // append copies file.size() bytes from the input's current position after the "head:"
        // prefix; atEnd afterwards shows that the input's position moved over all of them.
        ASSERT_TRUE(out.append(file, file.size(), &error)) << error;
        EXPECT_TRUE(file.atEnd());
        ASSERT_TRUE(out.commit(Durability::Unsynced, &error)) << error;
        EXPECT_EQ(dir.read("copy.bin"), "head:" + contents);
        EXPECT_NE(fs::status(dir.file("copy.bin")).permissions() & fs::perms::owner_exec, fs::perms::none);

        // A file shorter than it was said to be, and one longer.
        ASSERT_TRUE(file.open(source));
        ASSERT_TRUE(out.open(dir.file("copy.bin")));
        // One byte more than the file holds is asked for, so append fails with that message, and
        // the commit that follows fails too.
        EXPECT_FALSE(out.append(file, contents.size() + 1, &error));
        EXPECT_EQ(error, "it became shorter while it was read");
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(dir.read("copy.bin"), "head:" + contents) << "a failed copy replaces nothing";
        ASSERT_TRUE(file.open(source));
        ASSERT_TRUE(out.open(dir.file("copy.bin")));
        // Asking for only 10 of the 300000 bytes succeeds and leaves the input short of its end.
        ASSERT_TRUE(out.append(file, 10));
        EXPECT_FALSE(file.atEnd());
    }
    // This runs even when the shared file was never made; remove then fails without effect.
    std::remove(shared.c_str());
}

} // namespace
} // namespace platform
