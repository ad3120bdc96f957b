// Standalone games started side by side: each extracts its program into a folder of its own, so
// none ever runs another's program or deletes its files, and each leaves nothing behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "host/tests/zorvane_command.h"

namespace host {
namespace {

using platform::ProcessResult;
using testing::ZorvaneCommand;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kPairs = 60; // each start costs the sanitizers' set-up
#else
constexpr int kPairs = 300;
#endif

// Everything under a folder, with paths relative to it.
std::vector<std::string> everythingIn(const std::string &folder) {
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        found.push_back(std::filesystem::relative(entry.path(), folder).string());
    return found;
}

std::string userTemporaryFolder(const std::string &tmpdir) {
    return tmpdir + "/zorvane-" + std::to_string(::getuid());
}

TEST_F(ZorvaneCommand, GamesStartedTogetherEachRunTheirOwnProgram) {
    const std::string games[] = {game("alpha", "print \"alpha\"\r\nend\r\n"),
                                 game("beta", "print \"beta\"\r\nend\r\n")};
    const std::string expected[] = {"alpha\n", "beta\n"};
    int mixedUp = 0, failed = 0;
    auto start = [&](int which, int round, std::vector<ProcessResult> &results) {
        results[size_t(round)] = zorvane({}, games[which]);
    };
    // Pairs of the two games, then ten copies at once.
    std::vector<ProcessResult> first(kPairs), second(kPairs);
    for (int round = 0; round < kPairs; ++round) {
        std::thread a(start, 0, round, std::ref(first));
        std::thread b(start, 1, round, std::ref(second));
        a.join();
        b.join();
    }
    for (int round = 0; round < kPairs; ++round) {
        for (const auto &[result, which] :
             {std::pair{&first[size_t(round)], 0}, std::pair{&second[size_t(round)], 1}}) {
            failed += result->exitCode != 0;
            mixedUp += result->exitCode == 0 && result->out != expected[which];
        }
    }
    EXPECT_EQ(failed, 0) << first[0].err << second[0].err;
    EXPECT_EQ(mixedUp, 0) << "a game ran the other's program";

    std::vector<ProcessResult> copies(10);
    std::vector<std::thread> threads;
    for (int k = 0; k < 10; ++k)
        threads.emplace_back(start, k % 2, k, std::ref(copies));
    for (std::thread &t : threads)
        t.join();
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(copies[size_t(k)].exitCode, 0) << copies[size_t(k)].err;
        EXPECT_EQ(copies[size_t(k)].out, expected[k % 2]);
    }
    EXPECT_EQ(everythingIn(userTemporaryFolder(dir.path())), std::vector<std::string>{}) << "a game left files";
}

// A game that was killed leaves its folder; the next game removes it once it is clearly abandoned,
// and never touches a folder another game still holds or anything it did not make.
TEST_F(ZorvaneCommand, AGameRemovesTheFolderAKilledGameLeft) {
    const std::string alpha = game("alpha", "print \"alpha\"\r\nend\r\n");
    ASSERT_EQ(zorvane({}, alpha).exitCode, 0);
    const std::string temporary = userTemporaryFolder(dir.path());
    // What a killed game leaves: its folder and the extracted program, unchanged for two minutes.
    auto leftover = [&](const std::string &name, const std::vector<std::string> &files) {
        std::filesystem::create_directory(temporary + "/" + name);
        for (const std::string &file : files)
            dir.write(std::filesystem::relative(temporary, dir.path()).string() + "/" + name + "/" + file, "x");
        const timespec old{::time(nullptr) - 120, 0};
        const timespec times[2] = {old, old};
        ::utimensat(AT_FDCWD, (temporary + "/" + name).c_str(), times, 0);
    };
    leftover("game-Killed", {"_virtual.dat", "_virtual.bmp"});
    leftover("game-Mixed1", {"_virtual.dat", "notes.txt"}); // somebody else's file is inside
    leftover("game-Young1", {"_virtual.dat"});
    leftover("other-Abc123", {"_virtual.dat"});                              // not a game's folder
    ::utimensat(AT_FDCWD, (temporary + "/game-Young1").c_str(), nullptr, 0); // changed just now

    ASSERT_EQ(zorvane({}, alpha).exitCode, 0);
    auto left = everythingIn(temporary);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"game-Mixed1", "game-Mixed1/notes.txt", "game-Young1",
                                        "game-Young1/_virtual.dat", "other-Abc123", "other-Abc123/_virtual.dat"}));
}

} // namespace
} // namespace host
