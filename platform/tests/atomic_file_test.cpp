// Replacing a file whole: the new bytes or the old file, never a mix, a short file or a left-over
// temporary file, whatever fails and however many writers replace the same file at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/files.h"
#include "platform/tests/file_size_limit.h"
#include "platform/tests/temp_folder.h"

namespace platform {
namespace {

using testing::FileSizeLimit;
using testing::TempFolder;

// The names in a folder; none when it does not exist.
std::set<std::string> namesIn(const std::string &folder) {
    std::set<std::string> names;
    std::error_code missing;
    // The error_code overload makes a missing folder yield no entries instead of throwing.
    for (const auto &entry : std::filesystem::directory_iterator(folder, missing))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesOtherWritersTemporaryFilesAlone) {
    TempFolder dir;
    // The old file is much longer than "short", so any old bytes left past the new end would show
    // in the read.
    const std::string path = dir.write("out.txt", std::string(10000, 'o'));
    // What a crashed run and a writer busy at this moment left beside the target.
    dir.write("out.txt.zvtmp", "stale");
    dir.write("out.txt.tmp-AbC123", "busy");
    std::string error;
    ASSERT_TRUE(writeFileAtomically(path, "short", &error)) << error;
    EXPECT_EQ(dir.read("out.txt"), "short");
    EXPECT_EQ(dir.read("out.txt.tmp-AbC123"), "busy");
    // The listing shows that no temporary file of this write is left and that neither neighbour
    // was removed.
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"out.txt", "out.txt.zvtmp", "out.txt.tmp-AbC123"}));

    // Written piece by piece, and a cache's file without the flush to disk.
    AtomicFile file;
    ASSERT_TRUE(file.open(path, &error)) << error;
    for (const char *piece : {"one ", "two ", "three"})
        ASSERT_TRUE(file.write(piece));
    EXPECT_EQ(dir.read("out.txt"), "short") << "the target changes only at commit";
    ASSERT_TRUE(file.commit(Durability::Unsynced, &error)) << error;
    EXPECT_EQ(dir.read("out.txt"), "one two three");
    // Three names: the target and the two left-over neighbours, so the piecewise write left
    // nothing behind either.
    EXPECT_EQ(namesIn(dir.path()).size(), 3u);
}

TEST(AtomicFile, EveryFailureKeepsTheOldFileAndRemovesTheTemporaryFile) {
    TempFolder dir;
    dir.write("out.txt", "old");
    dir.write("locked/out.txt", "old");
    std::filesystem::create_directory(dir.file("folder.txt"));
    const std::string big(100000, 'n');
    // sizeLimit is applied through FileSizeLimit; 4096 bytes makes writing 100000 bytes fail
    // part-way.
    struct Case {
        const char *name;
        const char *target;
        rlim_t sizeLimit;
    } cases[] = {
        {"the target's folder is missing", "missing/out.txt", RLIM_INFINITY},
        {"the target's folder is read-only", "locked/out.txt", RLIM_INFINITY},
        {"a write fails part-way, as on a full disk", "out.txt", 4096},
        {"a folder cannot be replaced by a file", "folder.txt", RLIM_INFINITY},
    };
    ::chmod(dir.file("locked").c_str(), 0555);
    for (const Case &c : cases) {
        // The superuser writes into read-only folders all the same.
        if (std::string(c.target).starts_with("locked/") && ::geteuid() == 0)
            continue;
        SCOPED_TRACE(c.name);
        const std::string target = dir.file(c.target), folder = folderOf(target);
        // The listing before the write lets the test show that a failed write leaves no temporary
        // file in the folder.
        const auto before = namesIn(folder);
        std::string error;
        bool written;
        {
            // The block confines the limit object to the write itself, ahead of the reads and
            // listings that follow.
            FileSizeLimit limit(c.sizeLimit);
            written = writeFileAtomically(target, big, &error);
        }
        EXPECT_FALSE(written);
        // Each error message must name the target path.
        EXPECT_NE(error.find(target), std::string::npos) << error;
        // Only cases whose target is an existing regular file have old contents to keep; the
        // missing folder and folder.txt do not.
        if (std::filesystem::is_regular_file(target)) {
            EXPECT_EQ(dir.read(c.target), "old");
        }
        EXPECT_EQ(namesIn(folder), before);
    }
    ::chmod(dir.file("locked").c_str(), 0755);
    // The folder that was refused as a target is still a folder.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.txt")));

    // A writer that goes away without committing.
    {
        // Destroyed at the end of the block without a commit.
        AtomicFile file;
        ASSERT_TRUE(file.open(dir.file("out.txt")));
        file.write(big);
    }
    EXPECT_EQ(dir.read("out.txt"), "old");
    // Neither the old contents nor the listing show any trace of the abandoned write.
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"folder.txt", "locked", "out.txt"}));
}

// Makes a file look last written two minutes ago (links themselves, not what they name).
void age(const std::string &path) {
    // Both access and modification times are set to 120 seconds before now.
    const timespec old{std::time(nullptr) - 120, 0};
    const timespec times[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The temporary file of a writer killed in the middle of its work.
std::string temporaryOfAKilledWriter(const std::string &target) {
    // The pipe tells the parent the child has opened and written, so the kill lands while its
    // temporary file exists.
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFile file;
        if (file.open(target) && file.write("half a file"))
            (void)!::write(ready[1], "!", 1);
        ::pause();
        ::_exit(0);
    }
    char signal = 0;
    EXPECT_EQ(::read(ready[0], &signal, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The set is sorted, so the first name starting with the target's name plus ".tmp-" is
    // returned; empty when there is none.
    for (const std::string &name : namesIn(folderOf(target)))
        if (name.starts_with(std::filesystem::path(target).filename().string() + ".tmp-"))
            return folderOf(target) + "/" + name;
    return {};
}

TEST(AtomicFile, AWriteRemovesWhatAKilledWriterOfTheSameFileLeft) {
    TempFolder dir;
    const std::string target = dir.write("out.txt", "old");
    const std::string killed = temporaryOfAKilledWriter(target);
    ASSERT_FALSE(killed.empty()) << "the killed writer left no temporary file";
    std::string error;

    // Written a moment ago, it may still be some writer's: it stays.
    ASSERT_TRUE(writeFileAtomically(target, "new", &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(killed));

    // Everything else that looks like one stays too: a live writer's (old but locked), another
    // target's, near misses of the pattern, a link and a folder.
    const std::string held = dir.write("out.txt.tmp-Held01", "busy");
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    // An exclusive lock is held on it, which is meant to mark it as belonging to a live writer.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // Near misses: suffixes of five and seven characters, one with a hyphen, an extra leading "x",
    // another target's name, a link and a folder.
    const std::vector<std::string> kept = {
        held,
        dir.write("other.txt.tmp-abc123", "x"),
        dir.write("out.txt.tmp-abc12", "x"),
        dir.write("out.txt.tmp-abc1234", "x"),
        dir.write("out.txt.tmp-abc-12", "x"),
        dir.write("xout.txt.tmp-abc123", "x"),
        dir.file("out.txt.tmp-linked"),
        dir.file("out.txt.tmp-folder"),
    };
    // The link points to linked.txt, whose contents must survive the clean-up.
    std::filesystem::create_symlink(dir.write("linked.txt", "x"), dir.file("out.txt.tmp-linked"));
    std::filesystem::create_directory(dir.file("out.txt.tmp-folder"));
    // Everything is aged, so only its name, lock or type, not its age, can keep it.
    for (const std::string &path : kept)
        age(path);
    age(killed);

    // Now the killed writer's file is two minutes old and unlocked, and this write is expected to
    // remove it.
    ASSERT_TRUE(writeFileAtomically(target, "newer", &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(killed)) << "the killed writer's temporary file is still there";
    EXPECT_EQ(dir.read("out.txt"), "newer");
    for (const std::string &path : kept)
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path))) << path;
    EXPECT_EQ(dir.read("linked.txt"), "x");
    ::close(holder);
}

TEST(AtomicFile, WritersReplacingOneFileAtOnceNeverMixTheirBytes) {
    TempFolder dir;
    const std::string path = dir.file("shared.bin");
    // Two sizes and two letters, so any mix or truncation fails the comparison below.
    const std::string contents[] = {std::string(300000, 'a'), std::string(200000, 'b')};
    ASSERT_TRUE(writeFileAtomically(path, contents[0]));
    // writing counts writers not yet done; the reader loops until both finish and reads at least
    // once.
    std::atomic<int> writing{2};
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (const std::string &mine : contents)
        writers.emplace_back([&] {
            for (int k = 0; k < 40; ++k)
                if (!writeFileAtomically(path, mine, nullptr, Durability::Unsynced))
                    ++failures;
            --writing;
        });
    int reads = 0;
    while (writing > 0 || reads == 0) {
        std::string seen;
        ASSERT_TRUE(readFile(path, seen));
        // Every read must be one whole content, never a blend or a short file.
        ASSERT_TRUE(seen == contents[0] || seen == contents[1]) << "a file of " << seen.size() << " bytes";
        ++reads;
    }
    for (std::thread &writer : writers)
        writer.join();
    EXPECT_EQ(failures, 0);
    // After 80 replacements no temporary file is left.
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"shared.bin"});
}

TEST(AtomicFile, ANewFileNeverReplacesOneThatAppearedMeanwhile) {
    TempFolder dir;
    std::filesystem::create_directory(dir.file("folder"));
    // A dangling link: elsewhere.txt does not exist.
    std::filesystem::create_symlink(dir.file("elsewhere.txt"), dir.file("link.txt"));
    for (const char *existing : {"file.txt", "folder", "link.txt"}) {
        SCOPED_TRACE(existing);
        // file.txt is created for its own case; the folder and the link exist from the start.
        if (std::string(existing) == "file.txt")
            dir.write("file.txt", "first");
        AtomicFile file;
        ASSERT_TRUE(file.open(dir.file(existing)));
        file.write("second");
        std::string error;
        // Each existing kind of entry, file, folder or link, is refused, with "exists" in the
        // error.
        EXPECT_FALSE(file.commitAsNew(Durability::Unsynced, &error));
        EXPECT_NE(error.find("exists"), std::string::npos) << error;
    }
    EXPECT_EQ(dir.read("file.txt"), "first");
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere.txt"))) << "a link is not followed";
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"file.txt", "folder", "link.txt"}));

    AtomicFile fresh;
    ASSERT_TRUE(fresh.open(dir.file("new.txt")));
    fresh.write("new");
    // The default arguments commit as well.
    EXPECT_TRUE(fresh.commitAsNew());
    EXPECT_EQ(dir.read("new.txt"), "new");
}

TEST(AtomicFile, CopiesAndRenamesRefuseAnExistingTarget) {
    TempFolder dir;
    const std::string big(200000, 'x');
    dir.write("source.txt", big);
    dir.write("taken.txt", "taken");
    // A copy refuses an existing target, and fails on a missing source.
    EXPECT_FALSE(copyToNewFile(dir.file("source.txt"), dir.file("taken.txt")));
    EXPECT_FALSE(copyToNewFile(dir.file("missing.txt"), dir.file("copy.txt")));
    EXPECT_TRUE(copyToNewFile(dir.file("source.txt"), dir.file("copy.txt")));
    EXPECT_EQ(dir.read("copy.txt"), big);
    // A rename refuses a taken name and leaves that file unchanged.
    EXPECT_FALSE(renameToNewName(dir.file("copy.txt"), dir.file("taken.txt")));
    EXPECT_TRUE(renameToNewName(dir.file("copy.txt"), dir.file("renamed.txt")));
    EXPECT_EQ(dir.read("taken.txt"), "taken");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"renamed.txt", "source.txt", "taken.txt"}));
    {
        // A 4096-byte limit makes copying 200000 bytes fail part-way; the listing after the block
        // shows no short.txt was left.
        FileSizeLimit limit(4096);
        EXPECT_FALSE(copyToNewFile(dir.file("source.txt"), dir.file("short.txt")));
    }
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"renamed.txt", "source.txt", "taken.txt"}));
}

} // namespace
} // namespace platform
