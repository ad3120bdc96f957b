// Server addresses, remote paths and their URLs, and where downloads may write.
#include <gtest/gtest.h>

#include <filesystem>

#include "net/ftp_paths.h"
#include "platform/tests/temp_folder.h"

namespace net {
namespace {

TEST(FtpPaths, ServerAddressesTakeANameOrAddressAndAPort) {
    struct {
        const char *text;
        bool valid;
        const char *host = "";
        int port = 0;
        const char *authority = "";
    } cases[] = {
        {"ftp.example.com", true, "ftp.example.com", 21, "ftp.example.com:21"},
        {"127.0.0.1:2121", true, "127.0.0.1", 2121, "127.0.0.1:2121"},
        {"ftp://files.example.org:65535/", true, "files.example.org", 65535, "files.example.org:65535"},
        {"[::1]:2121", true, "::1", 2121, "[::1]:2121"},
        {"[::1]", true, "::1", 21, "[::1]:21"},
        {"my_host-2", true, "my_host-2", 21, "my_host-2:21"},
        {"", false},
        {"host:", false},
        {"host:0", false},
        {"host:65536", false},
        {"host:21x", false},
        {"host:-1", false},
        {"user@host", false},
        {"user:pass@host", false},
        {"host/path", false},
        {"host?query", false},
        {"host name", false},
        {"host\r\nUSER x", false},
        {"[::1", false},
        {"[]", false},
        {"[::1]x", false},
        {"[::g]", false},
        {"http://host", false},
    };
    for (const auto &c : cases) {
        ServerAddress address;
        std::string why;
        EXPECT_EQ(parseServer(c.text, address, why), c.valid) << c.text;
        // Every refusal must come with a reason text.
        if (!c.valid) {
            EXPECT_FALSE(why.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(urlAuthority(address), c.authority);
    }
}

// Backslashes count as slashes and "." parts are dropped. ".." removes one part but never climbs
// above the root, so "../../../.." from /home/user gives "/". A leading slash restarts from the
// root, and doubled or trailing slashes collapse. An empty folder keeps results relative, and an
// empty name gives the folder itself.
TEST(FtpPaths, RemoteNamesResolveAgainstTheFolderByTheirText) {
    struct {
        const char *folder, *name, *path;
    } cases[] = {
        {"/", "levels", "/levels"},
        {"/home/user", "levels\\one", "/home/user/levels/one"},
        {"/home/user", "..", "/home"},
        {"/home/user", "../../../..", "/"},
        {"/home/user", "/pub//files/", "/pub/files"},
        {"/home/user", "\\pub", "/pub"},
        {"/a", "./b/./c/..", "/a/b"},
        {"", "levels", "levels"},
        {"", "..", ""},
        {"a/b", "../c", "a/c"},
        {"/a", "", "/a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveRemote(c.folder, c.name), c.path) << c.folder << " + " << c.name;
}

// The leading root slash becomes %2F. A folder gains a trailing slash unless it is the root or
// empty. Space, %, ;, ?, #, @, : and bytes above 0x7f are written as %XX in upper-case hex, while
// letters, digits, ~, -, _, . and / stay as they are.
TEST(FtpPaths, UrlPathsEncodeEveryByteThatCouldSteerTheRequest) {
    struct {
        const char *path;
        bool folder;
        const char *url;
    } cases[] = {
        {"/", true, "%2F"},
        {"/", false, "%2F"},
        {"/pub/levels", true, "%2Fpub/levels/"},
        {"/pub/level 1.dat", false, "%2Fpub/level%201.dat"},
        {"", true, ""},
        {"sub/a.txt", false, "sub/a.txt"},
        {"/odd/%;?#@:\xe9", false, "%2Fodd/%25%3B%3F%23%40%3A%E9"},
        {"/~user/a-b_c.d", false, "%2F~user/a-b_c.d"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(urlPath(c.path, c.folder), c.url) << c.path;
}

TEST(FtpPaths, ControlCharactersAreFoundAnywhere) {
    EXPECT_FALSE(hasControlCharacter("plain name.txt"));
    EXPECT_FALSE(hasControlCharacter("\xe9t\xe9"));
    for (const char *text : {"a\r\nDELE b", "tab\t", "\x7f", "\x01"})
        EXPECT_TRUE(hasControlCharacter(text)) << text;
    // The explicit length 4 keeps the NUL inside the text; a plain C string would end before it.
    EXPECT_TRUE(hasControlCharacter(std::string_view("nul\0", 4)));
}

// target/Levels is a real folder, target/escape links to a sibling outside the target, and
// target/inner links back inside it. Names match existing folders in any case and may create new
// ones. Refused are empty names, ".." that leaves the folder, absolute or drive paths, links
// leading outside, and names of existing folders.
TEST(FtpPaths, DownloadsStayInsideTheirFolder) {
    platform::testing::TempFolder dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("target/Levels"));
    fs::create_directories(dir.file("outside"));
    fs::create_symlink(dir.file("outside"), dir.file("target/escape"));
    fs::create_symlink(dir.file("target/Levels"), dir.file("target/inner"));
    const std::string folder = dir.file("target");
    struct {
        const char *name;
        const char *path; // relative to the folder; nullptr when refused
    } cases[] = {
        {"level.dat", "level.dat"},
        {"levels\\one.dat", "Levels/one.dat"},
        {"LEVELS/one.dat", "Levels/one.dat"},
        {"./level.dat", "level.dat"},
        {"inner/one.dat", "inner/one.dat"},
        {"new/one.dat", "new/one.dat"},
        {"", nullptr},
        {"..", nullptr},
        {"../level.dat", nullptr},
        {"Levels/../../level.dat", nullptr},
        {"..\\level.dat", nullptr},
        {"/etc/passwd", nullptr},
        {"\\level.dat", nullptr},
        {"C:\\level.dat", nullptr},
        {"c:level.dat", nullptr},
        {"escape/level.dat", nullptr},
        {"Levels", nullptr},
        {"Levels/", nullptr},
        {"escape", nullptr},
    };
    for (const auto &c : cases) {
        std::string path, why;
        const bool allowed = downloadTarget(c.name, folder, path, why);
        EXPECT_EQ(allowed, c.path != nullptr) << c.name << ": " << why;
        if (allowed && c.path) {
            // The expected path uses the folder's stored spelling, so "LEVELS" must come back as
            // "Levels".
            EXPECT_EQ(path, folder + "/" + c.path) << c.name;
        } else if (!allowed) {
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
}

TEST(FtpPaths, TheLastPartIsTheNameWithoutItsFolders) {
    // Either slash separates parts, and a trailing separator leaves an empty last part.
    EXPECT_EQ(lastPart("score.txt"), "score.txt");
    EXPECT_EQ(lastPart("saves\\slot1\\score.txt"), "score.txt");
    EXPECT_EQ(lastPart("../score.txt"), "score.txt");
    EXPECT_EQ(lastPart("saves/"), "");
}

} // namespace
} // namespace net
