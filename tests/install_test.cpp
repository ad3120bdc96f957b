// This build tree installed into a folder of the test's own: the files land in the usual places,
// the installed zorvane reads its language files from share/zorvane, and it builds games.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::ProcessResult;

TEST(Install, AnInstalledZorvaneFindsItsFilesAndBuildsGames) {
    if (!fs::exists(ZV_BIN_DIR "/zorvane"))
        GTEST_SKIP() << "zorvane is not built (build the zorvane target)";
    platform::testing::TempFolder dir;
    const std::string prefix = dir.file("usr");
    ProcessResult r = platform::runProcess({ZV_CMAKE_COMMAND, "--install", ZV_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char *installed : {"bin/zorvane", "share/zorvane/LANG/ENGLISH/WORDS.TXT", "share/doc/zorvane/README.md",
                                  "share/doc/zorvane/vocabulary.txt", "share/doc/zorvane/examples/hello.qxa"})
        EXPECT_TRUE(fs::is_regular_file(prefix + "/" + installed)) << installed;
    EXPECT_NE(fs::status(prefix + "/bin/zorvane").permissions() & fs::perms::others_exec, fs::perms::none);

    // A text changed in the installed language file shows that the installed zorvane reads it.
    const std::string words = prefix + "/share/zorvane/LANG/ENGLISH/WORDS.TXT";
    std::string text;
    ASSERT_TRUE(platform::readFile(words, text));
    const size_t line = text.find("\n54=");
    ASSERT_NE(line, std::string::npos);
    text.insert(line + 4, "Installed: ");
    ASSERT_TRUE(platform::writeFileAtomically(words, text));
    const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + dir.file("config"),
                                                  "XDG_CACHE_HOME=" + dir.file("cache"), "TMPDIR=" + dir.path(),
                                                  "SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY="};
    r = platform::runProcess({prefix + "/bin/zorvane", "compile", "missing.qxa"}, dir.path(), environment);
    EXPECT_EQ(r.exitCode, 2); // a source that cannot be read is a mistake on the command line
    EXPECT_NE(r.err.find("missing.qxa: error: Installed: Cannot read the source file"), std::string::npos) << r.err;

    // The installed zorvane is the runtime of the games it builds.
    r = platform::runProcess({prefix + "/bin/zorvane", "build", prefix + "/share/doc/zorvane/examples/hello.qxa", "-o",
                              dir.file("hello"), "--quiet"},
                             dir.path(), environment);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = platform::runProcess({dir.file("hello")}, dir.path(), environment);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Hello from Zorvane!\n", 0), 0u) << r.out;
}

} // namespace
