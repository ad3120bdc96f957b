// Programs of the file families run headless through the host: as a development run (recoverable
// errors stop the program), or as a standalone game with packed media (they are ignored).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "builder/payload.h"
#include "host/program_source.h"
#include "platform/tests/file_size_limit.h"
#include "tests/support/host_fixture.h"

namespace services::testing {

using host::testing::lines;

class FileProgram : public host::testing::HostTest {
  protected:
    struct Outcome {
        host::RunResult result;
        std::string console;
    };

    Outcome runProgram(const std::string &source) {
        host::Host host(paths(), headless());
        Outcome out;
        out.result = run(host, compile(source));
        EXPECT_EQ(out.result.startupProblem, "");
        out.console = console();
        return out;
    }

    // Runs the program while files may grow to `bytes` at most: a write past it fails as on a full
    // disk. The program is compiled before the limit holds.
    host::RunResult runOnFullDisk(const std::string &source, rlim_t bytes = 8192) {
        std::vector<uint8_t> image = compile(source);
        host::Host host(paths(), headless());
        platform::testing::FileSizeLimit limit(bytes);
        return run(host, image);
    }

    // A standalone game made of the program and media files (stored name, bytes).
    Outcome runGame(const std::string &source, const std::vector<std::pair<std::string, std::string>> &media = {}) {
        builder::PayloadWriter writer;
        std::vector<uint8_t> image = compile(source);
        writer.addFile("_exefile.dat", image);
        for (const auto &[name, bytes] : media)
            writer.addFile(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        const std::string game = dir.file("bin/game");
        std::string why;
        EXPECT_TRUE(writer.writeWithRuntime(std::vector<uint8_t>(64, 0x90), game, &why)) << why;
        host::Host host(paths(), headless());
        auto source_ = host::payloadSource(game);
        ::testing::internal::CaptureStderr();
        Outcome out;
        out.result = host.run(*source_);
        stderrText = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.result.startupProblem, "");
        out.console = console();
        return out;
    }

    // A file in the start folder, where the programs start.
    std::string start(const std::string &name) const { return dir.file("start/" + name); }
    std::string startFile(const std::string &name, const std::string &bytes) const {
        return dir.write("start/" + name, bytes);
    }
    std::string readStart(const std::string &name) const { return dir.read("start/" + name); }
};

} // namespace services::testing
