// The host: start-up, the run loop, the window procedure and shutdown, in their fixed order.
//
// Start-up steps (a failed step skips to a shutdown step; shutdown always runs from there):
//   "keep command line", "register window class", "fix paths", "read settings", "fill error texts",
//   "create window", "set title", "read payload", "start input", "start sound", "allocate 3d store",
//   "load program", "set up display", "enter run loop"
// Shutdown steps:
//   1 "release payload", "release program resources", "unload program", "change to run directory"
//   2 "release devices"
//   3 "report"
//   4 "destroy window"
//   5 "change to start directory"
//   6 "free error texts"
// The steps taken are recorded in steps(), so the order can be checked.
//
// The command families (host/families.cpp) are installed on the machine when the host is made; they
// plug into the run through vm::FamilyHooks: the display fills the frame steps, input polls its
// devices, sound pauses on focus loss, and every family releases its resources.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_paths.h"
#include "host/log_file.h"
#include "host/program_source.h"
#include "host/run_report.h"
#include "host/settings.h"
#include "host/state_store.h"
#include "host/transcript_console.h"
#include "platform/platform.h"
#include "vm/entry_buffer.h"
#include "vm/family.h"
#include "vm/machine.h"

namespace host {

struct RunOptions {
    platform::PlatformOptions platform;
    uint64_t maxFrames = 0;          // 0: until the program ends
    std::string consoleFile;         // empty: stdout
    std::string audioOutFile;        // not empty: the run's mixed sound goes to this WAV file
    std::string commandLine;         // what the program's command-line function returns
    bool fullScreenByDefault = true; // false for development runs: a window unless asked otherwise
    // The program as the user named it (a development run): the window is titled with its file name
    // and errors are reported at its lines. Empty for a standalone game, which names the executable.
    ProgramName program;
    // A development run in a window that ends by itself keeps its last frame with a notice until a
    // key is pressed or the window is closed.
    bool holdLastFrame = false;
    // Frames nobody sees (a headless run that saves none and has no frame watcher) are not composed.
    bool skipUnseenFrames = false;
    // The process ends right after the run: the program's cells are left to the system rather than
    // swept and freed one by one (the sweep reaches table pages the run never touched).
    bool processEndsAfterRun = false;
    // Replaces createPlatform (tests inject their own back-end options here).
    std::function<std::unique_ptr<platform::Platform>(const platform::PlatformOptions &, std::string &)>
        platformFactory;
};

// The options of a run as the zorvane command makes it; tests start from these too. A development run
// (`run`, `exec`) opens an ordinary window unless full screen is asked for; a standalone game
// follows its settings.
RunOptions productRunOptions(bool developmentRun);

struct RunResult {
    int errorCode = 0;
    bool warning = false;
    std::string message; // the composed error message when errorCode > 0
    // A development run's line about how it ended (file:line, error number and text), also on stderr.
    std::string report;
    int errorLine = 0;      // source line of the failing instruction, 0 when unknown
    int unknownCommand = 0; // the command code the program ended on when no handler exists for it
    int unknownCommandLine = 0;
    std::string startupProblem; // why nothing ran (unreadable executable, image not loadable ...)
    // Files the run was asked to write that could not be written (each reason was printed once);
    // the old files stay. The run was for its output, so it failed.
    std::vector<std::string> outputFailures;
    int exitCode() const { return errorCode > 0 || unknownCommand > 0 || !outputFailures.empty() ? 1 : 0; }
};

struct ExitMessage {
    bool registered = false;
    std::string caption;
    std::string text;
};

class Host final : public vm::FamilyHost {
  public:
    Host(HostPaths paths, RunOptions options);
    ~Host();

    // Runs a program from start-up to shutdown.
    RunResult run(ProgramSource &source);

    vm::FamilyHooks &hooks() override { return hooks_; }
    const std::vector<std::string> &steps() const { return steps_; }

    // State other families use while running.
    vm::Machine &machine() override { return *machine_; }
    platform::Platform *platform() override { return platform_.get(); }
    const HostPaths &paths() const { return paths_; }
    const Settings &settings() const override { return settings_; }
    LogFile &log() { return log_; }
    StateStore &state() { return state_; }
    vm::EntryBuffer &entryBuffer() override { return entry_; }
    ExitMessage &exitMessage() { return exitMessage_; }
    // The composed frame (kScreenWidth x kScreenHeight), made at first use.
    std::vector<uint32_t> &frameBuffer() override;
    // Whether anybody sees presented frames; when not, frames need not be composed.
    bool framesSeen() const override;
    int anyClick() const override { return anyClick_; }
    bool framedWindow() const override { return framedWindow_; }
    std::string readState(const std::string &key, const std::string &fallback) override {
        return state_.get(key, fallback);
    }
    void writeState(const std::string &key, const std::string &value) override { state_.set(key, value); }
    void logEngineError(const std::string &text) override { log_.logEngineError(text); }
    std::string mediaPath(const std::string &name) override;
    std::string audioOutputFile() const override { return options_.audioOutFile; }
    void setExitMessage(const std::string &caption, const std::string &text) override {
        exitMessage_ = ExitMessage{true, caption, text};
    }
    const std::vector<std::string> &warnings() const { return warnings_; }
    // The Payload of a standalone game while it runs (media look-up of file-opening commands);
    // nullptr in development runs and outside a run.
    builder::PayloadReader *payload() { return source_ ? source_->payload() : nullptr; }

    // Declares that somebody looks at every composed frame (a test reading frameBuffer() in a
    // frame-end step), so frames are composed even when nothing presents them.
    void watchFrames() { framesWatched_ = true; }

    // Requests the end of the program: the run loop ends after the current frame.
    void requestQuit();
    // For handlers that wait: only every 50001st call drains the event queue.
    void pumpThrottled() override;
    // Blocks while Escape, F11 or F12 is down (at most a few seconds), then drains the queue.
    void waitForBreakKeysReleased();
    // The window procedure: what one event does.
    void handleEvent(const platform::Event &event);

  private:
    void step(const char *name) { steps_.emplace_back(name); }
    bool startUp(ProgramSource &source, RunResult &result, int &shutdownFrom);
    void runLoop();
    void runFrame();
    void shutDown(int fromStep, ProgramSource &source, RunResult &result);
    void warn(const std::string &text);
    void drainEvents(bool skipBreakKeys);
    void loadErrorTexts();
    void noteUnknownCommand(RunResult &result) const;
    void report(RunResult &result);
    void holdLastFrame();
    // Memory ran out outside the interpreter's own guard: the run ends with "Not enough memory".
    void outOfMemory();
    // Prints why an output file of the run was not written and makes the run fail.
    void outputFailed(const std::string &why);
    void finishOutputs();

    HostPaths paths_;
    RunOptions options_;
    vm::FamilyHooks hooks_;
    std::vector<std::string> steps_;
    std::vector<std::string> warnings_;
    std::vector<std::string> outputFailures_;
    Settings settings_;
    LogFile log_;
    StateStore state_;
    vm::EntryBuffer entry_;
    ExitMessage exitMessage_;
    // Memory held back for ending a run whose memory ran out: freed then, it gives shutting down
    // and reporting room to work in.
    std::unique_ptr<char[]> memoryReserve_;
    std::unique_ptr<vm::Machine> machine_;
    std::unique_ptr<platform::Platform> platform_;
    std::unique_ptr<TranscriptConsole> console_;
    std::vector<uint32_t> frameBuffer_;
    ProgramSource *source_ = nullptr;
    int anyClick_ = 0;
    bool framedWindow_ = false;
    bool quitByUser_ = false; // the window was closed or Escape pressed
    bool framesWatched_ = false;
    bool programLoaded_ = false;
    uint32_t lastFrameMs_ = 0;
    int pumpCounter_ = 0;
};

constexpr const char *kErrorCaption = "Error In Program";
constexpr const char *kRuntimeTestCaptionPrefix = "ERRORINFO: ";
constexpr int kSystemErrorNoWindow = 10002;
constexpr int kSystemErrorNoInput = 10007;

} // namespace host
