// Tests that start the zorvane command as a child process, in a folder of their own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builder/payload.h"
#include "compiler/compiler.h"
#include "platform/process.h"
#include "platform/tests/temp_folder.h"

namespace host::testing {

class ZorvaneCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(binary_))
            GTEST_SKIP() << binary_ << " is not built (build the zorvane target)";
        std::filesystem::create_directories(dir.file("config"));
    }
    // The child keeps its state and temporary files in the test's folder; with no display and no
    // video driver named it runs headless even where no --headless can be given (a standalone game).
    platform::ProcessResult zorvane(std::vector<std::string> args, const std::string &program = "") {
        args.insert(args.begin(), program.empty() ? binary_ : program);
        return platform::runProcess(args, dir.path(),
                                    {"XDG_CONFIG_HOME=" + dir.file("config"), "TMPDIR=" + dir.path(),
                                     "SDL_VIDEODRIVER=", "SDL_NO_SIGNAL_HANDLERS=1", "DISPLAY=", "WAYLAND_DISPLAY="});
    }
    std::string source(const std::string &name, const std::string &text) { return dir.write(name, text); }
    // A standalone game: a copy of the zorvane command with the compiled program appended.
    std::string game(const std::string &name, const std::string &program) {
        compiler::CompileResult compiled = compiler::compileSource(program, dir.file(name + ".qxa"));
        EXPECT_TRUE(compiled.ok) << compiled.message;
        builder::PayloadWriter writer;
        writer.addFile("_exefile.dat", compiled.image);
        std::string why;
        EXPECT_TRUE(writer.write(binary_, dir.file(name), &why)) << why;
        std::filesystem::permissions(dir.file(name), std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        return dir.file(name);
    }

    platform::testing::TempFolder dir;
    const std::string binary_ = std::string(ZV_BIN_DIR) + "/zorvane";
};

} // namespace host::testing
