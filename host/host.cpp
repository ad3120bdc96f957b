// Start-up and shutdown of a run. The run loop and the window procedure are in run_loop.cpp.
#include "host/host.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "builder/payload.h"
#include "compiler/language_file.h"
#include "host/families.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/program_files.h"

namespace host {
namespace {


constexpr size_t kMaxRuntimeTestBoxText = 10230;
// Enough for the shutdown steps and the report; untouched until then, so it costs no memory.
constexpr size_t kMemoryReserveBytes = size_t(8) << 20;

std::string upper(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void printLine(const std::string &line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void changeDirectory(const std::string &path) {
    std::error_code ec;
    if (!path.empty())
        std::filesystem::current_path(path, ec);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

RunOptions productRunOptions(bool developmentRun) {
    RunOptions options;
    options.fullScreenByDefault = !developmentRun;
    options.skipUnseenFrames = true;
    // Sanitizer builds free everything, so the leak check sees every allocation released.
    options.processEndsAfterRun = !kSanitized;
    return options;
}

Host::Host(HostPaths paths, RunOptions options)
    : paths_(std::move(paths)), options_(std::move(options)), log_(paths_.executableFolder + "/" + kLogFile),
      state_(paths_.configFolder, [this](const std::string &text) { warn(text); }),
      memoryReserve_(new char[kMemoryReserveBytes]), machine_(vm::createMachine()) {
    for (const vm::Family &family : commandFamilies())
        family.install(*this);
}

std::string Host::mediaPath(const std::string &name) {
    std::string path = name;
    if (builder::PayloadReader *reader = payload()) {
        // A packed media file is extracted under the name's own ending, so readers still know the format.
        std::string ending = name.size() >= 3 ? name.substr(name.size() - 3) : std::string("dat");
        for (char &c : ending)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (reader->lookUpByPath(path, ending))
            return path;
    }
    return platform::mapProgramPath(machine_->families.get<platform::ProgramFiles>(), name);
}

std::vector<uint32_t> &Host::frameBuffer() {
    if (frameBuffer_.empty())
        frameBuffer_.assign(size_t(platform::kScreenWidth) * size_t(platform::kScreenHeight), 0u);
    return frameBuffer_;
}

bool Host::framesSeen() const {
    return !options_.skipUnseenFrames || framesWatched_ || !platform_ || platform_->showsFrames();
}

Host::~Host() = default;

void Host::warn(const std::string &text) {
    warnings_.push_back(text);
    std::fprintf(stderr, "zorvane: warning: %s\n", text.c_str());
}

void Host::outputFailed(const std::string &why) {
    outputFailures_.push_back(why);
    std::fprintf(stderr, "zorvane: %s\n", why.c_str());
}

void Host::finishOutputs() {
    std::string why;
    if (console_ && !console_->finish(&why))
        outputFailed(why);
    if (platform_)
        for (const std::string &failure : platform_->finishOutputs())
            outputFailed(failure);
}

void Host::requestQuit() {
    if (platform_)
        platform_->postQuit();
    if (machine_)
        machine_->quitPosted = true;
}

void Host::loadErrorTexts() {
    // Development runs show the interface language's texts; a standalone game keeps "ERROR k".
    // Only a run that ends with an error reads them (composeMessage is their one reader), so a run
    // without one never reads and parses the language file.
    if (!machine_)
        return;
    vm::resetErrorTexts(*machine_);
    if (machine_->standaloneRun)
        return;
    // The built-in English texts stand for a language file that is missing or lacks a text.
    std::vector<std::pair<int, std::string>> texts;
    const compiler::LanguageFile &builtIn = compiler::LanguageFile::builtIn();
    for (int slot = 0; slot < compiler::LanguageFile::kSectionSizes[compiler::LanguageFile::Errors]; ++slot)
        if (const std::string &text = builtIn.text(compiler::LanguageFile::Errors, slot); !text.empty())
            texts.emplace_back(slot, text);
    vm::setErrorTexts(*machine_, texts);
    texts.clear();
    std::string words = paths_.installFolder + "/LANG/" + upper(settings_.textLanguage) + "/WORDS.TXT";
    platform::ProfileFile file(words);
    if (file.load() != platform::ProfileFile::LoadStatus::Ok)
        return;
    for (const auto &[key, value] : file.entries("ERRORS")) {
        char *end = nullptr;
        long slot = std::strtol(key.c_str(), &end, 10);
        if (end != key.c_str() && *end == '\0' && slot >= 0 && slot < 200)
            texts.emplace_back(int(slot), value);
    }
    if (!texts.empty())
        vm::setErrorTexts(*machine_, texts);
}

bool Host::startUp(ProgramSource &source, RunResult &result, int &shutdownFrom) {
    step("keep command line");
    step("register window class");

    step("fix paths");
    if (paths_.temporaryFolder.empty())
        paths_.temporaryFolder = paths_.startDirectory;
    platform::makeFolders(paths_.temporaryFolder);
    changeDirectory(paths_.startDirectory);

    step("read settings");
    std::vector<std::string> settingsWarnings;
    settings_ = readSettings(paths_, settingsWarnings);
    for (const auto &w : settingsWarnings)
        warn(w);
    log_.setEnabled(settings_.debugMode);

    step("fill error texts");
    vm::Machine &m = *machine_;
    m.standaloneRun = source.standalone();
    m.commandLine = options_.commandLine;
    m.executablePath = paths_.executablePath;
    m.windowsFolder = paths_.configFolder;
    m.logPath = log_.path();
    m.debugMode = settings_.debugMode;
    m.runtimeTestMode = settings_.runtimeTest;
    if (m.debugMode)
        m.traceInstruction = [this](int position, int code) { log_.trace(position, code); };
    step("create window");
    platform::PlatformOptions platformOptions = options_.platform;
    // A game follows WINDOWMODE: full screen, or a window covering the screen. A development run
    // opens an ordinary window unless full screen was asked for.
    if (options_.fullScreenByDefault && !platformOptions.fullScreen) {
        platformOptions.fullScreen = settings_.fullScreen;
        platformOptions.coverScreen = settings_.windowMode;
    }
    framedWindow_ = !platformOptions.fullScreen;
    std::string why;
    platform_ = options_.platformFactory ? options_.platformFactory(platformOptions, why)
                                         : platform::createPlatform(platformOptions, why);
    if (!platform_) {
        m.errorCode = kSystemErrorNoWindow;
        m.engineDetail = why;
        shutdownFrom = 2;
        return false;
    }
    m.platform = platform_.get();
    console_ = std::make_unique<TranscriptConsole>();
    if (!options_.consoleFile.empty() && !console_->openFile(options_.consoleFile, why)) {
        outputFailed(why + "; printing to the terminal instead");
        console_ = std::make_unique<TranscriptConsole>();
    }
    m.console = console_.get();
    m.typed = &entry_;

    step("set title");
    // The program's file name until the program sets a title of its own.
    platform_->setTitle(fileNameOf(options_.program.path.empty() ? paths_.executablePath : options_.program.path));

    step("read payload");
    if (!source.open(paths_, why)) {
        result.startupProblem = why;
        shutdownFrom = 2;
        return false;
    }

    step("start input");
    for (auto &start : hooks_.startInput) {
        if (!start(*this)) {
            m.errorCode = kSystemErrorNoInput;
            shutdownFrom = 2;
            return false;
        }
    }
    step("start sound");
    for (auto &start : hooks_.startSound)
        start(*this);
    step("allocate 3d store");
    for (auto &allocate : hooks_.allocate3dStore)
        allocate(*this);

    step("load program");
    LoadOutcome outcome = source.load(m, paths_, why);
    if (outcome != LoadOutcome::Loaded) {
        result.startupProblem = why;
        shutdownFrom = 2;
        return false;
    }
    programLoaded_ = true;

    step("set up display");
    for (auto *round : {&hooks_.setUpDisplay, &hooks_.createDisplay}) {
        for (auto &setUp : *round) {
            if (int code = setUp(*this); code != 0) {
                m.errorCode = code;
                shutdownFrom = 2;
                return false;
            }
        }
    }
    paths_.runDirectory = platform::currentDirectory();

    step("enter run loop");
    return true;
}

void Host::shutDown(int fromStep, ProgramSource &source, RunResult &result) {
    vm::Machine *m = machine_.get();
    if (fromStep <= 1) {
        step("release payload");
        source.release();
        step("release program resources");
        for (auto &release : hooks_.releaseProgramResources)
            release(*this);
        entry_.clear();
        step("unload program");
        // After memory ran out the program's memory is given back before the report is made.
        if (m && (!options_.processEndsAfterRun || m->errorCode == vm::kNotEnoughMemory))
            vm::unloadProgram(*m);
        programLoaded_ = false;
        step("change to run directory");
        changeDirectory(paths_.runDirectory);
    }
    if (fromStep <= 2) {
        step("release devices");
        for (auto &release : hooks_.releaseDevices)
            release(*this);
        // A start-up that failed after extracting or loading still cleans up after itself.
        source.release();
        if (m && programLoaded_)
            vm::unloadProgram(*m);
        programLoaded_ = false;
    }
    if (fromStep <= 3) {
        step("report");
        if (m && m->debugMode)
            log_.flushTrace();
        report(result);
        if (exitMessage_.registered) {
            if (platform_)
                platform_->messageBox(exitMessage_.caption, exitMessage_.text, platform::MessageIcon::None);
            else
                printLine(exitMessage_.caption + ": " + exitMessage_.text);
        }
    }
    if (fromStep <= 4) {
        step("destroy window");
        finishOutputs();
        if (m) {
            m->platform = nullptr;
            m->console = nullptr;
        }
        platform_.reset();
    }
    if (fromStep <= 5) {
        step("change to start directory");
        changeDirectory(paths_.startDirectory);
        std::remove(paths_.waveWorkFile.c_str());
    }
    step("free error texts");
    if (m)
        vm::resetErrorTexts(*m);
}

void Host::report(RunResult &result) {
    vm::Machine *m = machine_.get();
    if (!m)
        return;
    // A development run says where it ended and why in the form editors jump to, once on stderr
    // (before any box, which would hold it back) and in a box where one can be shown.
    const bool development = !m->standaloneRun && !m->runtimeTestMode;
    const std::string installFolder = paths_.installFolder;
    ProgramName program = options_.program;
    if (program.path.empty())
        program.path = paths_.executablePath;
    auto tell = [&](const std::string &text) {
        result.report = text;
        printLine(text);
        if (platform_ && platform_->showsMessageBoxes())
            platform_->messageBox(kErrorCaption, text, platform::MessageIcon::Error);
    };
    if (m->errorCode <= 0) {
        // A command without a handler ends the program silently, as the system defines; the
        // terminal still hears which command it was.
        if (result.unknownCommand > 0) {
            const std::string text =
                unavailableCommandReport(result.unknownCommand, result.unknownCommandLine, program, installFolder);
            if (development)
                tell(text);
            else
                printLine(text);
        }
        return;
    }
    result.errorCode = m->errorCode;
    result.warning = m->warning;
    result.errorLine = m->errorLine;
    loadErrorTexts();
    result.message = vm::composeMessage(*m);
    log_.logRuntimeError(result.message);
    if (development)
        return tell(runtimeErrorReport(*m, program));
    std::string text = result.message, caption = kErrorCaption;
    if (m->runtimeTestMode) {
        text = m->errorDumpText.size() < kMaxRuntimeTestBoxText ? m->errorDumpText : "";
        caption = kRuntimeTestCaptionPrefix + result.message;
    }
    // A game keeps the system's own box. A box goes away with the window: the terminal keeps the
    // message too; where no box can be shown, the box's texts go to stderr instead.
    if (!platform_)
        printLine(result.message);
    else if (platform_->messageBox(caption, text, platform::MessageIcon::Error))
        printLine(result.message);
}

// A program that ended on a command this version has no handler for ends silently, as the system
// defines; the result keeps the code and line so a development run can say why it stopped.
void Host::noteUnknownCommand(RunResult &result) const {
    const vm::Machine *m = machine_.get();
    if (!m || !m->program.loaded || !m->pc || m->errorCode > 0 || m->programEnded)
        return;
    const vm::Op *begin = m->program.code.data();
    if (m->pc < begin || m->pc >= begin + m->program.codeSize)
        return;
    const int32_t code = m->pc->n;
    if (code <= 0 || vm::hasHandler(*m, code))
        return;
    result.unknownCommand = code;
    result.unknownCommandLine = vm::sourceLine(*m, m->pc);
}

void Host::outOfMemory() {
    memoryReserve_.reset();
    vm::raise(*machine_, vm::kNotEnoughMemory);
    requestQuit();
}

RunResult Host::run(ProgramSource &source) {
    RunResult result;
    steps_.clear();
    int shutdownFrom = 1;
    source_ = &source;
    try {
        if (startUp(source, result, shutdownFrom)) {
            runLoop();
            noteUnknownCommand(result);
            // A program that ended by itself without an error keeps its picture until the user has seen it.
            if (options_.holdLastFrame && !options_.maxFrames && platform_->onScreen() && !quitByUser_ &&
                machine_->errorCode <= 0 && result.unknownCommand == 0)
                holdLastFrame();
        }
    } catch (const std::bad_alloc &) {
        outOfMemory();
    }
    if (machine_->errorCode == vm::kNotEnoughMemory)
        memoryReserve_.reset(); // the interpreter caught it: shutting down needs the room all the same
    shutDown(shutdownFrom, source, result);
    result.outputFailures = std::move(outputFailures_);
    outputFailures_.clear();
    source_ = nullptr;
    return result;
}

} // namespace host
