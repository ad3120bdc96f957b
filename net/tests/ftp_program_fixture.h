// Programs run through the product's wiring against a loopback FTP server that serves the folder
// "server" of the test's own folder; downloads land in its start folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/program_source.h"
#include "net/ftp_state.h"
#include "net/tests/ftp_test_servers.h"
#include "tests/support/host_fixture.h"

namespace net::testing {

// The program of a standalone game: its warnings do not stop it, so it can read the failures.
class StandaloneSource : public host::ProgramSource {
  public:
    explicit StandaloneSource(std::unique_ptr<host::ProgramSource> image) : image_(std::move(image)) {}
    bool open(const host::HostPaths &paths, std::string &why) override { return image_->open(paths, why); }
    host::LoadOutcome load(vm::Machine &m, const host::HostPaths &paths, std::string &why) override {
        return image_->load(m, paths, why);
    }
    void release() override { image_->release(); }
    bool standalone() const override { return true; }

  private:
    std::unique_ptr<host::ProgramSource> image_;
};

class FtpProgramTest : public host::testing::HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        std::filesystem::create_directories(dir.file("server/sub"));
        std::string why;
        if (!server.start(dir.file("server"), dir.path(), serverOptions(), why))
            GTEST_SKIP() << why;
    }

    virtual LoopbackFtpServer::Options serverOptions() const { return {}; }

    struct Outcome {
        host::RunResult result;
        std::string console;
    };

    // Runs the program (lines ended by "\n"; SERVER stands for the server's address) as a
    // standalone game, or as a development run, where the first warning stops it.
    Outcome runProgram(const std::string &lines, bool standalone = true) {
        std::string source;
        for (char c : lines) {
            if (c == '\n')
                source += '\r';
            source += c;
        }
        for (size_t at; (at = source.find("SERVER")) != std::string::npos;)
            source.replace(at, 6, server.address());
        host_ = std::make_unique<host::Host>(paths(), headless("", 100000));
        tune(ftpStateOf(host_->machine()));
        std::unique_ptr<host::ProgramSource> program = host::imageSource(compile(source));
        if (standalone)
            program = std::make_unique<StandaloneSource>(std::move(program));
        ::testing::internal::CaptureStderr();
        Outcome out;
        out.result = host_->run(*program);
        stderrText = ::testing::internal::GetCapturedStderr();
        out.console = console();
        return out;
    }

    // Adjusts the FTP state before the run (shorter time limits).
    virtual void tune(FtpState &) {}

    std::string serverFile(const std::string &name) const { return dir.read("server/" + name); }
    bool serverHas(const std::string &name) const { return std::filesystem::exists(dir.file("server/" + name)); }
    std::string startFile(const std::string &name) const { return dir.read("start/" + name); }
    bool startHas(const std::string &name) const { return std::filesystem::exists(dir.file("start/" + name)); }

    // Files in the start folder besides the program and its console: no temporary file may stay.
    std::vector<std::string> startFolderNames() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir.file("start")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    LoopbackFtpServer server;
    std::unique_ptr<host::Host> host_;
};

} // namespace net::testing
