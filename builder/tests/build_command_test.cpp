// `zorvane build` started as a child process: a game built with media runs alone in an empty folder
// with a clean environment; rebuilds are the same bytes; errors give their message and exit code.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "platform/tests/temp_folder.h"

namespace builder {
namespace {

namespace fs = std::filesystem;
using platform::ProcessResult;

// A 24-bit BMP of the given size, every pixel grey.
std::string smallBitmap(uint32_t width, uint32_t height) {
    // Each row is padded to a multiple of 4. For 3×2 a row is 9 bytes rounded to 12, so pixels is
    // 24 and the file is 54+24 = 78 bytes, the size the build prints.
    const uint32_t row = (width * 3 + 3) & ~3u, pixels = row * height;
    std::string b = "BM";
    auto put = [&](uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k)
            b.push_back(static_cast<char>(value >> (8 * k)));
    };
    // File header: total size, two reserved zero words, and the pixel offset 54 (a 14-byte file
    // header plus a 40-byte info header).
    put(54 + pixels, 4), put(0, 4), put(54, 4);
    // Info header: its size 40, width, height, one plane, 24 bits per pixel, no compression, and
    // the pixel data size.
    put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(24, 2), put(0, 4), put(pixels, 4);
    // Horizontal and vertical resolution of 2835 pixels per metre, then zero used and important
    // colours.
    put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
    b.append(pixels, '\x40');
    return b;
}

class BuildCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips instead of failing when the command has not been built.
        if (!fs::exists(binary))
            GTEST_SKIP() << binary << " is not built (build the zorvane target)";
        // The program asks for "gfx\Pic.bmp" with a backslash and the on-disk letter case; it
        // prints the bitmap's width and height, which should come out as 3 and 2.
        dir.write("project/game.qxa", "load bitmap \"gfx\\Pic.bmp\", 1\r\nprint bitmap width(1)\r\n"
                                      "print bitmap height(1)\r\nend\r\n");
        dir.write("project/media/gfx/Pic.bmp", smallBitmap(3, 2));
        // A .doc name is not a media extension, so the build reports only one media file.
        dir.write("project/media/notes.doc", "not packed");
    }
    ProcessResult zorvane(std::vector<std::string> args, const std::string &folder = "") {
        args.insert(args.begin(), binary);
        // Config, cache and temporary files go inside the test folder. The display variables are
        // emptied so the child inherits no display from the test's environment.
        return platform::runProcess(args, folder.empty() ? dir.path() : folder,
                                    {"XDG_CONFIG_HOME=" + dir.file("config"), "XDG_CACHE_HOME=" + dir.file("cache"),
                                     "TMPDIR=" + dir.path(), "SDL_VIDEODRIVER=", "SDL_NO_SIGNAL_HANDLERS=1",
                                     "DISPLAY=", "WAYLAND_DISPLAY="});
    }

    platform::testing::TempFolder dir;
    const std::string binary = std::string(ZV_BIN_DIR) + "/zorvane";
};

TEST_F(BuildCommand, AGameRunsAloneInAnEmptyFolderWithItsMediaInside) {
    ProcessResult r = zorvane({"build", "project/game.qxa", "--media", "project/media", "-o", "mygame"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The total is read from the built file, so the expectation does not depend on the runtime's
    // size.
    EXPECT_EQ(r.out, "Compiling project/game.qxa...\n"
                     "Adding gfx/Pic.bmp... 78 bytes\n"
                     "Built mygame: the program and 1 media file (78 bytes of media), " +
                         std::to_string(fs::file_size(dir.file("mygame"))) + " bytes in all\n");
    EXPECT_EQ(r.err, "");

    // Nothing of the project or the build tree is left to find: only the game, in a folder of its own,
    // started with no environment but a home and a temporary folder.
    fs::create_directories(dir.file("empty"));
    fs::create_directories(dir.file("home"));
    fs::rename(dir.file("mygame"), dir.file("empty/mygame"));
    // With the project deleted, the bitmap can only come from the game's own Payload.
    fs::remove_all(dir.file("project"));
    // env -i starts the game with nothing but HOME and TMPDIR, both pointing at the home folder.
    r = platform::runProcess(
        {"/usr/bin/env", "-i", "HOME=" + dir.file("home"), "TMPDIR=" + dir.file("home"), "./mygame"},
        dir.file("empty"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "3\n2\n") << r.err;
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(dir.file("empty")))
        left.push_back(entry.path().filename().string());
    // Extracted files go to the temporary folder, which here is home, so the game's own folder
    // must still hold only the game.
    EXPECT_EQ(left, std::vector<std::string>{"mygame"}) << "the game writes nothing beside itself";
}

TEST_F(BuildCommand, RebuildsFromElsewhereAreTheSameBytes) {
    fs::create_directories(dir.file("other"));
    // The first build runs from the test folder with relative paths. The second runs from the
    // project folder with an absolute media path and another output name. Equal bytes show that no
    // path or output name ends up in the game.
    ASSERT_EQ(zorvane({"build", "project/game.qxa", "--media", "project/media", "-o", "first", "--quiet"}).exitCode, 0);
    ProcessResult r = zorvane({"build", "game.qxa", "--media", dir.file("project/media"), "-o", "../other/second"},
                              dir.file("project"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.read("first"), dir.read("other/second"));
    // The rebuilt game must keep the owner's execute bit.
    EXPECT_NE(fs::status(dir.file("first")).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(BuildCommand, ErrorsGiveTheirMessageAndExitCode) {
    dir.write("bad.qxa", "print 1\r\nprint (\r\n");
    // A backslash is an ordinary character in a file name here, and the build must reject it.
    dir.write("ambiguous/a\\b.bmp", "x");
    fs::create_directories(dir.file("linked"));
    // The link points outside the project; the build warns, passes over it, and still exits 0.
    fs::create_symlink("/etc/passwd", dir.file("linked/passwd.txt"));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string inStderr;
    } cases[] = {
        {{"build"}, 2, "which source file?"},
        {{"build", "project/game.qxa", "--media"}, 2, "--media needs a folder"},
        {{"build", "project/game.qxa", "--fast"}, 2, "unknown option '--fast'"},
        {{"build", "project/game.qxa", "-o", "missing/game"}, 2, "no folder for missing/game"},
        {{"build", "project/game.qxa", "-o", "project/game.qxa"}, 2, "would overwrite the source file"},
        {{"build", "bad.qxa"}, 1, "bad.qxa:2:7: error: The brackets do not match"},
        {{"build", "missing.qxa"}, 1, "missing.qxa: error: Cannot read the source file"},
        {{"build", "project/game.qxa", "--media", "nothing", "-o", "g"},
         1,
         "zorvane build: cannot open the media folder nothing: No such file or directory"},
        {{"build", "project/game.qxa", "--media", "ambiguous", "-o", "g"}, 1, "a\\b.bmp: a backslash in a name"},
        {{"build", "project/game.qxa", "--media", "linked", "-o", "g"},
         0,
         "zorvane build: warning: passwd.txt is a symbolic link: passed over"},
    };
    // Exit code 2 marks a bad command line, 1 a failed build, and 0 a build that succeeded with a
    // warning.
    for (const auto &c : cases) {
        ProcessResult r = zorvane(c.args);
        std::string shown;
        for (const std::string &a : c.args)
            shown += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << shown << "\n" << r.err;
        // Only a part of standard error is compared, so other lines around the message do not
        // matter.
        EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << shown << "\n" << r.err;
    }
    // The compile-error case gave no -o, and nothing named bad may appear.
    EXPECT_FALSE(fs::exists(dir.file("bad"))) << "a failed compile writes no game";
    ProcessResult help = zorvane({"build", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // --help prints usage on standard output and exits 0.
    EXPECT_NE(help.out.find("Usage: zorvane build FILE.qxa [--media DIR] [-o GAME]"), std::string::npos);
}

} // namespace
} // namespace builder
