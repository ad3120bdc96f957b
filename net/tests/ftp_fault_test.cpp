// Servers that are not there, not FTP servers, or go away in the middle of a transfer: each gives
// the numbered failure with a readable text, never a crash, a hang or a half file under the
// target's name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "net/curl_api.h"
#include "net/ftp_state.h"
#include "net/tests/ftp_test_servers.h"
#include "platform/tests/temp_folder.h"

namespace net::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string bytesOf(size_t size) {
    // The fixed seed gives the same bytes on every run; each byte value, control bytes included,
    // can occur.
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = char(random() & 0xff);
    return bytes;
}

class FtpFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previousFolder_ = fs::current_path();
        fs::create_directories(dir.file("server"));
        fs::create_directories(dir.file("local"));
        // Downloads write only inside the current folder, so the local folder becomes the current
        // one.
        fs::current_path(dir.file("local"));
        // One-second limits let the unreachable cases finish well within the five seconds each is
        // allowed.
        state.timeouts.connectMs = 1000;
        state.timeouts.responseMs = 1000;
    }
    void TearDown() override { fs::current_path(previousFolder_); }

    // Starts the loopback server; false (and the test skipped by the caller) when it cannot run.
    bool startServer(int bytesPerSecond, std::string &why) {
        LoopbackFtpServer::Options options;
        options.bytesPerSecond = bytesPerSecond;
        return server.start(dir.file("server"), dir.path(), options, why);
    }

    // Steps until `done` holds or `seconds` pass; false when they pass.
    template <typename Done> bool stepUntil(Done done, int seconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            // Each pass moves the download in steps on once; the deadline keeps a stuck download
            // from hanging the test.
            proceed(state);
        }
        return true;
    }

    std::vector<std::string> localNames() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir.file("local")))
            names.push_back(entry.path().filename().string());
        // Sorted so that the lists compare equal whatever order the directory gives.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared first, so it is destroyed last, after `state` and `server` have let go of its
    // files.
    platform::testing::TempFolder dir;
    FtpState state; // closed before the server goes
    LoopbackFtpServer server;

  private:
    fs::path previousFolder_;
};

TEST_F(FtpFaultTest, ServersThatCannotBeReachedOrDoNotSpeakFtpFailTheConnect) {
    ClosedPort closed;
    FakeServer junk("\x01\x02 this is not an FTP server\r\n\xff\xfe\r\n", false);
    FakeServer endlessLine(std::string(1 << 20, 'x'), false);
    FakeServer silent("", true);
    FakeServer wrongCode("999 hello\r\n", false);
    struct Case {
        std::string server;
        const char *about;
        const char *textHas;
    } cases[] = {
        // A label longer than 63 characters cannot be resolved: the name is refused before any
        // query leaves the machine.
        {std::string(64, 'a') + ".invalid", "a name that does not resolve", "resolve"},
        {closed.address(), "a closed port", "onnect"},
        {junk.address(), "a server sending junk", ""},
        {endlessLine.address(), "a server sending one endless line", ""},
        {silent.address(), "a server that says nothing", ""},
        {wrongCode.address(), "a greeting with an unknown code", ""},
        {"user@127.0.0.1", "a user name in the address", "not valid"},
        {"127.0.0.1/path", "a path in the address", "not valid"},
        {"127.0.0.1:0", "port 0", "not valid"},
        {"127.0.0.1:65536", "a port above 65535", "not valid"},
        {"[::1", "an unclosed IPv6 address", "not valid"},
        {"", "no server", "not valid"},
    };
    for (const auto &c : cases) {
        // A waiting failure is never overwritten, so without this each case would read the first
        // case's text.
        disconnect(state);
        const auto start = Clock::now();
        EXPECT_FALSE(connect(state, c.server, "user", "pass")) << c.about;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << c.about;
        EXPECT_EQ(state.session, nullptr) << c.about;
        EXPECT_TRUE(state.errorPending) << c.about;
        EXPECT_FALSE(state.errorText.empty()) << c.about;
        // An empty `textHas` is found at position 0, so those cases only check that some text is
        // there.
        EXPECT_NE(state.errorText.find(c.textHas), std::string::npos) << c.about << ": " << state.errorText;
        EXPECT_LE(state.errorText.size(), 255u) << c.about;
    }
}

TEST_F(FtpFaultTest, WithoutTheFtpLibraryTheConnectFailsAndSaysWhy) {
    // A library name that cannot be loaded makes curlApi fail.
    useCurlLibrary("libzorvane-no-such-ftp-library.so.0");
    const bool connected = connect(state, "127.0.0.1:21", "user", "pass");
    // Restored before the expectations, so later tests load the real library even when this one
    // fails.
    useCurlLibrary(kCurlLibrary);
    EXPECT_FALSE(connected);
    // rfind at position 0 checks that the text starts with the phrase.
    EXPECT_EQ(state.errorText.rfind("cannot load the FTP library", 0), 0u) << state.errorText;
}

TEST_F(FtpFaultTest, AServerThatWentAwayClosesTheConnectionAndItsFailureStaysReadable) {
    std::string why;
    fs::create_directories(dir.file("server/sub"));
    if (!startServer(0, why))
        GTEST_SKIP() << why;
    ASSERT_TRUE(connect(state, server.address(), "user", "pass")) << state.errorText;
    findFirst(state);
    ASSERT_EQ(state.entryName, "sub");
    // The server goes after the listing, so the next folder change fails and the check that
    // follows finds nobody.
    server.stop();

    EXPECT_FALSE(changeFolder(state, "sub"));
    EXPECT_EQ(state.session, nullptr) << "the connection check found no server";
    EXPECT_TRUE(state.errorPending);
    EXPECT_FALSE(state.errorText.empty());
    EXPECT_EQ(state.entryType, -1) << "the listing went with the connection";
    EXPECT_EQ(state.entryName, "");
}

TEST_F(FtpFaultTest, AServerStoppedInTheMiddleOfStepsLeavesNoFile) {
    std::string why;
    dir.write("server/big.bin", bytesOf(4 << 20));
    // 4 MiB at 200000 bytes a second takes about 21 seconds, so the server is still sending when
    // it stops.
    if (!startServer(200000, why))
        GTEST_SKIP() << why;
    ASSERT_TRUE(connect(state, server.address(), "user", "pass")) << state.errorText;
    ASSERT_TRUE(startDownload(state, "big.bin", "big.bin", 4 << 20)) << state.errorText;
    ASSERT_TRUE(stepUntil([&] { return state.download->bytesWritten > 30000; }, 20));
    // While the download runs, the only local file is the temporary one; the target name does not
    // exist yet.
    EXPECT_EQ(localNames().size(), 1u) << "the download writes a temporary file";
    EXPECT_FALSE(fs::exists("big.bin"));

    server.stop();
    // progress goes back to -1 once the download in steps has ended, here by failing.
    ASSERT_TRUE(stepUntil([&] { return state.progress == -1; }, 20));
    EXPECT_TRUE(localNames().empty()) << "the partial file is removed";
    EXPECT_TRUE(state.errorPending);
    EXPECT_EQ(state.session, nullptr) << "the connection check found the server gone";
}

TEST_F(FtpFaultTest, AServerThatStopsSendingStopsTheDownloadAfterTheStallTime) {
    std::string why;
    dir.write("server/big.bin", bytesOf(4 << 20));
    dir.write("local/big.bin", "old");
    if (!startServer(100000, why))
        GTEST_SKIP() << why;
    // With a 300 ms stall limit the frozen server stops the download quickly, and the check below
    // measures that limit.
    state.timeouts.stallMs = 300;
    ASSERT_TRUE(connect(state, server.address(), "user", "pass")) << state.errorText;
    ASSERT_TRUE(startDownload(state, "big.bin", "big.bin", 4 << 20)) << state.errorText;
    ASSERT_TRUE(stepUntil([&] { return state.download->bytesWritten > 10000; }, 20));

    server.freeze();
    const auto frozen = Clock::now();
    ASSERT_TRUE(stepUntil([&] { return state.progress == -1; }, 20));
    EXPECT_GE(Clock::now() - frozen, std::chrono::milliseconds(300));
    // The stall failure is expected word for word, with the limit in milliseconds.
    EXPECT_EQ(state.errorText, "the server sent nothing for 300 ms");
    EXPECT_EQ(dir.read("local/big.bin"), "old");
    // The temporary file is gone and the old target is unchanged.
    EXPECT_EQ(localNames(), std::vector<std::string>{"big.bin"});
    EXPECT_EQ(state.session, nullptr) << "the frozen server did not answer the connection check";
}

TEST_F(FtpFaultTest, AServerStoppedDuringADownloadInOneCallKeepsTheOldFile) {
    std::string why;
    dir.write("server/big.bin", bytesOf(2 << 20));
    dir.write("local/big.bin", "old");
    // 2 MiB at 200000 bytes a second takes about 10 seconds, so the stop after 500 ms comes in the
    // middle of the transfer.
    if (!startServer(200000, why))
        GTEST_SKIP() << why;
    ASSERT_TRUE(connect(state, server.address(), "user", "pass")) << state.errorText;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        server.stop();
    });
    const bool downloaded = download(state, "big.bin", "big.bin");
    // Joined before the checks, so the server has surely stopped and the thread is not left
    // running.
    stopper.join();
    EXPECT_FALSE(downloaded);
    EXPECT_TRUE(state.errorPending);
    EXPECT_EQ(dir.read("local/big.bin"), "old");
    EXPECT_EQ(localNames(), std::vector<std::string>{"big.bin"});
}

} // namespace
} // namespace net::testing
