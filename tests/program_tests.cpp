// Runs every program of tests/programs/<area>/*.qxa and checks what its remarks expect:
//   rem expect: <text>                      the next line of the console transcript
//   rem expect compile error <key> line <n> the compile fails with that COMPILER message at line n
//   rem expect runtime error <code> line <n> the run stops with that error raised at line n
//   rem input: <text>                       typed (then Enter) at once when the program asks for input
// The examples/ folder is run as well: each example must compile and run to its end. Every program
// runs twice, through the interpreter's inline steps and through its handlers alone, with the same results.
#include "compiler/compiler.h"
#include "compiler/compiler_core.h"
#include "display/display_families.h"
#include "host/host.h"
#include "host/program_source.h"
#include "platform/tests/temp_folder.h"
#include "vm/machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

struct Expectations {
    std::vector<std::string> transcript;
    std::deque<int> keys;
    int compileError = 0, compileLine = 0;
    int runtimeError = 0, runtimeLine = 0;
    bool checkTranscript = false;
};

Expectations readExpectations(const std::string &text) {
    Expectations e;
    std::istringstream in(text);
    std::regex compileError(R"(rem expect compile error (\d+) line (\d+))", std::regex::icase);
    std::regex runtimeError(R"(rem expect runtime error (\d+) line (\d+))", std::regex::icase);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        line = line.substr(start);
        std::smatch m;
        if (line.rfind("rem expect:", 0) == 0) {
            std::string expected = line.substr(11);
            if (!expected.empty() && expected[0] == ' ')
                expected.erase(0, 1);
            e.transcript.push_back(rtrim(expected));
            e.checkTranscript = true;
        } else if (line.rfind("rem input:", 0) == 0) {
            std::string typed = line.substr(10);
            if (!typed.empty() && typed[0] == ' ')
                typed.erase(0, 1);
            for (char c : typed)
                e.keys.push_back(static_cast<unsigned char>(c));
            e.keys.push_back(13);
        } else if (std::regex_search(line, m, compileError)) {
            e.compileError = std::stoi(m[1]), e.compileLine = std::stoi(m[2]);
        } else if (std::regex_search(line, m, runtimeError)) {
            e.runtimeError = std::stoi(m[1]), e.runtimeLine = std::stoi(m[2]);
        }
    }
    return e;
}

// The COMPILER key whose text begins the message (the longest that does).
int messageKey(const std::string &message) {
    int best = -1;
    size_t bestLength = 0;
    for (int key = 0; key < 60; ++key) {
        const std::string &text = compiler::LanguageFile::builtIn().text(compiler::LanguageFile::Compiler, key);
        if (!text.empty() && message.rfind(text, 0) == 0 && text.size() > bestLength)
            best = key, bestLength = text.size();
    }
    return best;
}

struct RunOutcome {
    std::vector<std::string> transcript;
    int errorCode = 0, errorLine = 0;
    bool ended = false;
};

// Runs the program as `zorvane run --headless` does, with every command family the product has.
// Typed keys reach the program a line at a time, whenever an input statement waits.
RunOutcome run(const std::vector<uint8_t> &image, std::deque<int> keys, bool handlersOnly = false,
               bool example = false) {
    platform::testing::TempFolder dir;
    for (const char *sub : {"bin", "start", "tmp", "config"})
        fs::create_directories(dir.file(sub));
    // An example finds its sounds and pictures in media\ beside it, as it does when run from examples/.
    if (example)
        fs::copy(fs::path(ZV_SOURCE_DIR) / "examples" / "media", dir.file("start/media"), fs::copy_options::recursive);
    host::RunOptions options = host::productRunOptions(true);
    options.platform.headless = true;
    options.consoleFile = dir.file("start/console.txt");
    options.maxFrames = 100'000; // a program that never ends stops here and fails
    host::Host host(host::hostPathsFor(dir.file("start"), dir.file("bin/zorvane"), dir.file("tmp"), dir.file("config")),
                    options);
    host.machine().handlersOnly = handlersOnly;
    // While an input statement waits, the next answer is typed all at once, as a fast typist's keys
    // reach the program within one frame.
    host.hooks().frameStart.push_back([&keys](vm::FamilyHost &h) {
        const vm::Machine &m = h.machine();
        const bool waiting = m.pc && (m.pc->n == 351 || m.pc->n == 352 || m.pc->n == 355);
        while (waiting && !keys.empty() && h.entryBuffer().untaken() == 0) {
            const int key = keys.front();
            keys.pop_front();
            h.machine().lastKey = key;
            h.entryBuffer().append(static_cast<char>(key));
            if (key == 13)
                break;
        }
    });
    auto source = host::imageSource(image);
    ::testing::internal::CaptureStderr();
    const host::RunResult result = host.run(*source);
    ::testing::internal::GetCapturedStderr();

    RunOutcome outcome;
    outcome.ended = host.machine().programEnded || result.errorCode > 0;
    outcome.errorCode = result.errorCode;
    outcome.errorLine = result.errorLine;
    std::istringstream transcript(dir.read("start/console.txt"));
    for (std::string line; std::getline(transcript, line);)
        outcome.transcript.push_back(rtrim(line));
    while (!outcome.transcript.empty() && outcome.transcript.back().empty())
        outcome.transcript.pop_back();
    return outcome;
}

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> programFiles(const fs::path &root) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        // Files under a lib folder are included by other programs, not run on their own.
        if (it->path().extension() == ".qxa" && it->path().parent_path().filename() != "lib")
            files.push_back(fs::relative(it->path(), ZV_SOURCE_DIR).string());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> allPrograms() {
    std::vector<std::string> files = programFiles(fs::path(ZV_SOURCE_DIR) / "tests" / "programs");
    for (const std::string &example : programFiles(fs::path(ZV_SOURCE_DIR) / "examples"))
        files.push_back(example);
    return files;
}

class Program : public ::testing::TestWithParam<std::string> {};

TEST_P(Program, RunsAsItsRemarksExpect) {
    fs::path path = fs::path(ZV_SOURCE_DIR) / GetParam();
    std::string source = readFile(path);
    Expectations expected = readExpectations(source);
    compiler::CompileResult compiled = compiler::compileFile(path.string());
    if (expected.compileError) {
        ASSERT_FALSE(compiled.ok) << "the program compiled";
        EXPECT_EQ(messageKey(compiled.message), expected.compileError) << compiled.message;
        EXPECT_EQ(compiled.line, expected.compileLine) << compiled.message;
        return;
    }
    ASSERT_TRUE(compiled.ok) << compiled.file << ":" << compiled.line << ": " << compiled.message;
    // An example that asks for input without a scripted answer is only compiled.
    if (GetParam().rfind("examples", 0) == 0 && expected.keys.empty() && source.find("input") != std::string::npos)
        return;
    const bool example = GetParam().rfind("examples", 0) == 0;
    RunOutcome outcome = run(compiled.image, expected.keys, false, example);
    // The interpreter's inline steps and its handlers must agree on every program.
    const RunOutcome throughHandlers = run(compiled.image, expected.keys, true, example);
    EXPECT_EQ(throughHandlers.transcript, outcome.transcript) << "run through the handlers alone";
    EXPECT_EQ(throughHandlers.errorCode, outcome.errorCode) << "run through the handlers alone";
    EXPECT_EQ(throughHandlers.errorLine, outcome.errorLine) << "run through the handlers alone";
    EXPECT_TRUE(outcome.ended) << "the program did not end";
    if (expected.runtimeError) {
        EXPECT_EQ(outcome.errorCode, expected.runtimeError);
        EXPECT_EQ(outcome.errorLine, expected.runtimeLine);
    } else {
        EXPECT_EQ(outcome.errorCode, 0) << "runtime error at line " << outcome.errorLine;
    }
    if (expected.checkTranscript) {
        EXPECT_EQ(outcome.transcript, expected.transcript);
    }
}

std::string testName(const ::testing::TestParamInfo<std::string> &info) {
    std::string name = info.param;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, Program, ::testing::ValuesIn(allPrograms()), testName);

} // namespace
