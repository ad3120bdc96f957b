// absolutePath says what the file system library's absolute().lexically_normal() says.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"

namespace platform {
namespace {

TEST(AbsolutePath, MatchesTheLibrarysLexicalNormalForm) {
    // Cases cover trailing and doubled slashes, "." and ".." segments, climbing above the current
    // folder and the root, and a space in a name.
    for (const char *path : {"out.txt", "./out.txt", "frames/", "frames//sub/./x", "a/../b", "../x", "../../../../..",
                             "/", "/tmp/", "/tmp/a/..", "/tmp/a/.", "/..", "//double//slash", "a/b/../../..", ".", "..",
                             "x/./", "name with space/f.png"}) {
        // std::filesystem::absolute resolves relative paths against the current working directory.
        const std::string expected = std::filesystem::absolute(path).lexically_normal().string();
        EXPECT_EQ(absolutePath(path), expected) << path;
    }
}

} // namespace
} // namespace platform
