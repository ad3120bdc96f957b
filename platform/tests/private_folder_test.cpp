// Private folders: made fresh and unguessable, removed by their maker only when empty, and removed
// by a later maker only when the process that made them is gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "platform/private_folder.h"
#include "platform/tests/temp_folder.h"

namespace platform {
namespace {

using testing::TempFolder;

bool extracted(const std::string &name) {
    return name.starts_with("_virtual.");
}

void age(const std::string &path) {
    const timespec old{std::time(nullptr) - 120, 0};
    const timespec times[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(PrivateFolder, IsMadeFreshForItsMakerAloneAndGoesWhenEmpty) {
    TempFolder dir;
    PrivateFolder one, two;
    std::string error;
    ASSERT_TRUE(one.create(dir.path(), "game-", extracted, &error)) << error;
    ASSERT_TRUE(two.create(dir.path(), "game-", extracted, &error)) << error;
    EXPECT_NE(one.path(), two.path());
    struct stat st {};
    ASSERT_EQ(::stat(one.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // What its owner left inside keeps it; once empty it goes.
    const std::string kept = two.path();
    dir.write(std::filesystem::relative(kept, dir.path()).string() + "/notes.txt", "x");
    two.remove();
    EXPECT_TRUE(std::filesystem::exists(kept + "/notes.txt"));
    const std::string gone = one.path();
    one.remove();
    EXPECT_FALSE(std::filesystem::exists(gone));

    EXPECT_FALSE(PrivateFolder().create(dir.file("missing"), "game-", extracted, &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(PrivateFolder, AFolderStillHeldByItsMakerIsNeverTaken) {
    TempFolder dir;
    PrivateFolder running;
    ASSERT_TRUE(running.create(dir.path(), "game-", extracted));
    dir.write(std::filesystem::relative(running.path(), dir.path()).string() + "/_virtual.dat", "program");
    age(running.path());
    PrivateFolder next;
    ASSERT_TRUE(next.create(dir.path(), "game-", extracted));
    EXPECT_TRUE(std::filesystem::exists(running.path() + "/_virtual.dat"));
}

} // namespace
} // namespace platform
