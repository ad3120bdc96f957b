// The zorvane command: mode selection and argument parsing. A copy of this executable with a
// Payload appended is a standalone game, and then runs only that game.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/build_mode.h"
#include "app/usage.h"
#include "builder/payload.h"
#include "compiler/compiler.h"
#include "host/host.h"
#include "platform/files.h"
#include "platform/headless/input_script.h"
#include "platform/recording.h"
#include "vm/disassembler.h"
#include "vm/machine.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Far beyond the image of the largest source the compiler reads (64 MB); a device or an endless
// file is refused rather than read until memory runs out.
constexpr size_t kMaxProgramImageBytes = size_t(1) << 30;

using app::usageError;

struct RunArguments {
    std::string program;
    host::RunOptions options = host::productRunOptions(true);
    bool help = false;
};

bool parseFrames(const char *text, uint64_t &frames) {
    char *end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (!*text || *end || errno || text[0] == '-' || value == 0)
        return false;
    frames = value;
    return true;
}

// Parses the options shared by run and exec. Returns an exit code, or -1 to go on.
int parseRunArguments(const std::string &mode, int argc, char **argv, RunArguments &out) {
    std::vector<std::string> programArgs;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string &into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        auto &p = out.options.platform;
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--headless") {
            p.headless = true;
        } else if (a == "--realtime") {
            p.realtime = true;
        } else if (a == "--fullscreen") {
            p.fullScreen = true;
        } else if (a == "--frames") {
            std::string n;
            if (!value(n) || !parseFrames(n.c_str(), out.options.maxFrames))
                return usageError(mode, "--frames needs a number of frames above 0");
        } else if (a == "--dump-frames" || a == "--input" || a == "--console" || a == "--record" || a == "--replay" ||
                   a == "--audio-out") {
            std::string v;
            if (!value(v) || v.empty())
                return usageError(mode, a + " needs a file name");
            // Absolute: the program may change the current directory while these files are in use.
            v = platform::absolutePath(v);
            if (a == "--dump-frames")
                p.dumpFramesDir = v;
            else if (a == "--input")
                p.inputScript = v;
            else if (a == "--console")
                out.options.consoleFile = v;
            else if (a == "--record")
                p.recordFile = v;
            else if (a == "--audio-out")
                out.options.audioOutFile = v;
            else
                p.replayFile = v;
        } else if (a == "--") {
            for (++i; i < argc; ++i)
                programArgs.push_back(argv[i]);
        } else if (a.size() > 1 && a[0] == '-') {
            return usageError(mode, "unknown option '" + a + "'");
        } else if (out.program.empty()) {
            out.program = a;
        } else {
            return usageError(mode,
                              "one program at a time ('" + a + "' is one too many); pass program arguments after --");
        }
    }
    if (out.help)
        return -1;
    if (out.program.empty())
        return usageError(mode, "which program? (zorvane " + mode + " FILE)");
    for (size_t k = 0; k < programArgs.size(); ++k) {
        if (k)
            out.options.commandLine += ' ';
        out.options.commandLine += programArgs[k];
    }

    // Input scripts and recordings are checked before anything starts, so a typo is a usage error.
    std::string error, text;
    const auto &p = out.options.platform;
    if (!p.inputScript.empty()) {
        std::vector<platform::headless::ScriptEvent> events;
        if (!platform::readFile(p.inputScript, text))
            return usageError(mode, "cannot read the input script " + p.inputScript);
        if (!platform::headless::parseInputScript(text, p.inputScript, events, error))
            return usageError(mode, error);
    }
    if (!p.replayFile.empty()) {
        platform::Replay replay;
        if (!replay.load(p.replayFile, error))
            return usageError(mode, error);
    }
    for (const std::string *output : {&p.recordFile, static_cast<const std::string *>(&out.options.consoleFile),
                                      static_cast<const std::string *>(&out.options.audioOutFile)}) {
        std::error_code ec;
        if (!output->empty() && !std::filesystem::is_directory(std::filesystem::path(*output).parent_path(), ec))
            return usageError(mode, "no folder for " + *output);
    }
    if (!p.recordFile.empty() && p.recordFile == p.replayFile)
        return usageError(mode, "--record and --replay name the same file");
    return -1;
}

int finishRun(const host::RunResult &result, const std::string &what) {
    if (result.errorCode == 0 && !result.startupProblem.empty()) {
        std::fprintf(stderr, "zorvane: cannot run %s: %s\n", what.c_str(), result.startupProblem.c_str());
        return kExitFailed;
    }
    // The host has reported a runtime error or a command this version lacks.
    return result.exitCode();
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Ends the process once a run is over and reported. By then the run has written and closed every
// file (the console transcript, recordings, the log) and removed its temporary files; what is left
// is giving memory back. The machine's tables, the sprite number maps and the font file are large
// mappings, and unmapping each one costs about a tenth of a millisecond on a 2-core machine (the
// other core is told to forget them), more than a short program's whole run; the system takes them
// all back at once when the process ends. Sanitizer builds free everything, so the leak check
// still sees every allocation released.
[[noreturn]] void endProcess(int exitCode) {
    std::fflush(nullptr);
    if (kSanitized)
        std::exit(exitCode);
    std::_Exit(exitCode);
}

// Runs the program and ends the process with the run's exit code. `sourceLines`: the lines of the
// program's own source file, when it was compiled from one.
[[noreturn]] void runImage(std::vector<uint8_t> image, RunArguments &args, int sourceLines = 0) {
    args.options.program = {args.program, sourceLines};
    args.options.holdLastFrame = true;
    auto host = std::make_unique<host::Host>(host::fixHostPaths(), args.options);
    auto source = host::imageSource(std::move(image));
    const int exitCode = finishRun(host->run(*source), args.program);
    if (kSanitized) {
        source.reset();
        host.reset();
    }
    endProcess(exitCode);
}

compiler::CompileOptions compileOptions() {
    compiler::CompileOptions options;
    options.installFolder = platform::installFolder();
    return options;
}

// The compile's report (its error with notes, its warnings) on stderr.
void printCompileReport(compiler::CompileResult r, const std::string &source) {
    if (r.file.empty())
        r.file = source;
    std::fputs(compiler::formatReport(r).c_str(), stderr);
}

// Whether this version has a command: a machine with every command family has a handler for it. The
// core instructions answer most codes, so the families are installed only for a code they lack.
class CommandCheck {
  public:
    bool operator()(int32_t code) {
        if (!core_)
            core_ = vm::createMachine();
        if (vm::hasHandler(*core_, code))
            return true;
        if (!host_)
            host_ = std::make_shared<host::Host>(host::fixHostPaths(), host::productRunOptions(true));
        return vm::hasHandler(host_->machine(), code);
    }

  private:
    std::shared_ptr<vm::Machine> core_;
    std::shared_ptr<host::Host> host_;
};

// A source that cannot be read is a problem with the command line, not with the program.
int compileFailed(const compiler::CompileResult &r) {
    return r.unreadable ? kExitUsage : kExitFailed;
}

int modeRun(int argc, char **argv) {
    RunArguments args;
    if (int code = parseRunArguments("run", argc, argv, args); code >= 0)
        return code;
    if (args.help)
        return app::printUsage("run");
    compiler::CompileResult compiled = compiler::compileFile(args.program, compileOptions());
    printCompileReport(compiled, args.program);
    if (!compiled.ok)
        return compileFailed(compiled);
    runImage(std::move(compiled.image), args, compiled.mainLines);
}

int modeExec(int argc, char **argv) {
    RunArguments args;
    if (int code = parseRunArguments("exec", argc, argv, args); code >= 0)
        return code;
    if (args.help)
        return app::printUsage("exec");
    if (args.program.size() > 4 && args.program.compare(args.program.size() - 4, 4, ".qxa") == 0)
        return usageError("exec", args.program + " is a source file: run it with 'zorvane run " + args.program + "'");
    std::string bytes, why;
    if (platform::readBoundedFile(args.program, bytes, kMaxProgramImageBytes, &why) != platform::ReadOutcome::Read) {
        std::fprintf(stderr, "zorvane: cannot read %s (%s)\n", args.program.c_str(), why.c_str());
        return kExitFailed;
    }
    runImage(std::vector<uint8_t>(bytes.begin(), bytes.end()), args);
}

int modeCompile(int argc, char **argv) {
    std::string source, output;
    bool list = false;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h")
            return app::printUsage("compile");
        if (a == "--list") {
            list = true;
        } else if (a == "-o") {
            if (i + 1 >= argc || !*argv[i + 1])
                return usageError("compile", "-o needs a file name");
            output = argv[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return usageError("compile", "unknown option '" + a + "'");
        } else if (source.empty()) {
            source = a;
        } else {
            return usageError("compile", "one source file at a time");
        }
    }
    if (source.empty())
        return usageError("compile", "which source file? (zorvane compile FILE [-o IMAGE])");
    if (output.empty()) {
        size_t dot = source.find_last_of('.');
        size_t slash = source.find_last_of('/');
        output =
            (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? source.substr(0, dot) : source) +
            ".img";
    }
    if (output == source)
        return usageError("compile", "the image would overwrite the source file");
    compiler::CompileOptions options = compileOptions();
    options.keepImage = list; // only a listing reads the image back; otherwise it goes straight to the file
    // The commands this version has: those a machine with every command family has handlers for.
    options.commandAvailable = CommandCheck();
    compiler::CompileResult compiled = compiler::compileFileTo(source, output, options);
    printCompileReport(compiled, source);
    if (!compiled.ok)
        return compileFailed(compiled);
    if (list) {
        auto machine = vm::createMachine();
        std::string why;
        if (!vm::loadImage(*machine, compiled.image.data(), compiled.image.size(), &why)) {
            std::fprintf(stderr, "zorvane: the image cannot be listed: %s\n", why.c_str());
            return kExitFailed;
        }
        std::fputs(vm::disassemble(*machine).c_str(), stdout);
    }
    return kExitOk;
}

int notYet(const std::string &mode, int argc, char **argv) {
    for (int i = 0; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h"))
            return app::printUsage(mode);
    std::fprintf(stderr, "zorvane %s: not available in this version yet.\n", mode.c_str());
    return kExitUsage;
}

// A standalone game: everything on the command line belongs to the game.
[[noreturn]] void standaloneRun(int argc, char **argv, const std::string &executable) {
    host::RunOptions options = host::productRunOptions(false);
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            options.commandLine += ' ';
        options.commandLine += argv[i];
    }
    // A game's settings file sits beside it, wherever an installed zorvane keeps its own.
    host::HostPaths paths = host::fixHostPaths();
    paths.installFolder = paths.executableFolder;
    auto host = std::make_unique<host::Host>(std::move(paths), options);
    auto source = host::payloadSource(executable);
    const int exitCode = finishRun(host->run(*source), executable);
    if (kSanitized) {
        source.reset();
        host.reset();
    }
    endProcess(exitCode);
}

int runCommand(int argc, char **argv) {
    std::string executable = platform::executablePath();
    builder::PayloadReader probe;
    if (probe.read(executable) == builder::PayloadReader::Status::Ok) {
        probe.release();
        standaloneRun(argc, argv, executable);
    }
    if (argc < 2) {
        app::printUsage("", stderr);
        return kExitUsage;
    }
    std::string mode = argv[1];
    if (mode == "--help" || mode == "-h")
        return app::printUsage("");
    if (mode == "--version") {
        std::printf("zorvane %s\n", app::kVersion);
        return kExitOk;
    }
    if (mode == "run")
        return modeRun(argc - 2, argv + 2);
    if (mode == "exec")
        return modeExec(argc - 2, argv + 2);
    if (mode == "compile")
        return modeCompile(argc - 2, argv + 2);
    if (mode == "build")
        return app::buildMode(argc - 2, argv + 2);
    if (mode == "edit" || mode == "help")
        return notYet(mode, argc - 2, argv + 2);
    return usageError("", "unknown mode '" + mode + "'");
}

} // namespace

int main(int argc, char **argv) {
    // Runs and compiles report running out of memory themselves; this catches what happens outside
    // them (reading a program, listing it), with a message that needs no memory to print.
    try {
        return runCommand(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fputs("zorvane: not enough memory\n", stderr);
        return kExitFailed;
    }
}
