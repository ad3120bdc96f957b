// What a command family sees of the program's host, and how it joins a run.
//
// A family is a table of commands plus, optionally, state it keeps on the machine (vm::FamilySlots)
// and steps it adds to the host's fixed order (FamilyHooks): creating its devices at start-up,
// the frame steps, input polling, window activation and the releases at shutdown. The host lists
// every family once (host/families.cpp) and installs them all in each new host, the same way for
// the zorvane command and for every test. Families depend on this interface, never on the host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vm/entry_buffer.h"
#include "vm/run_settings.h"

namespace platform {
class Platform;
}

namespace vm {

struct Machine;
class FamilyHost;

using FamilyStep = std::function<void(FamilyHost &)>;

// Steps a family adds to the host's run, each list run in the order the families were installed.
struct FamilyHooks {
    std::vector<std::function<bool(FamilyHost &)>> startInput; // any false: system error 10007
    std::vector<FamilyStep> startSound;
    std::vector<FamilyStep> allocate3dStore;
    // The display is set up in two rounds: every family makes or attaches its display-side state,
    // then the device creates its surfaces. Each returns 0, or the system error 10003..10005.
    std::vector<std::function<int(FamilyHost &)>> setUpDisplay;
    std::vector<std::function<int(FamilyHost &)>> createDisplay;
    std::vector<FamilyStep> pollInput;  // every run loop turn
    std::vector<FamilyStep> frameStart; // before the slice
    std::vector<FamilyStep> frameEnd;   // after pacing, before presentation
    std::vector<std::function<void(FamilyHost &, bool active)>> activation;
    std::vector<FamilyStep> windowChanged;           // moved or resized: show the frame again
    std::vector<FamilyStep> releaseProgramResources; // shutdown step 1, family by family
    std::vector<FamilyStep> releaseDevices;          // shutdown step 2; harmless when repeated
};

class FamilyHost {
  public:
    virtual ~FamilyHost() = default;

    virtual Machine &machine() = 0;
    virtual FamilyHooks &hooks() = 0;
    // nullptr before the window is created and after it is destroyed.
    virtual platform::Platform *platform() = 0;
    virtual const RunSettings &settings() const = 0;
    // Remembered state between runs (the user's win.ini).
    virtual std::string readState(const std::string &key, const std::string &fallback) = 0;
    virtual void writeState(const std::string &key, const std::string &value) = 0;
    // A line in the log's engine-error section (debug mode).
    virtual void logEngineError(const std::string &text) = 0;
    // The file to open for reading a name the program gives: a standalone game's packed media file
    // when it carries one, else the name mapped onto the host's files (platform/program_files.h).
    virtual std::string mediaPath(const std::string &name) = 0;
    // The WAV file that receives everything the run's sound mixes (empty: the sound card's).
    virtual std::string audioOutputFile() const { return {}; }
    // The message box shown when the program has ended, after any error's box.
    virtual void setExitMessage(const std::string &caption, const std::string &text) = 0;
    virtual EntryBuffer &entryBuffer() = 0;
    // The composed frame (kScreenWidth x kScreenHeight), made at first use.
    virtual std::vector<uint32_t> &frameBuffer() = 0;
    // Whether anybody sees presented frames; when not, frames need not be composed.
    virtual bool framesSeen() const = 0;
    virtual int anyClick() const = 0;
    virtual bool framedWindow() const = 0;
    // For handlers that wait: only every 50001st call drains the event queue.
    virtual void pumpThrottled() = 0;
};

struct Family {
    const char *name;
    // Registers the family's commands on host.machine() and adds its state and steps.
    void (*install)(FamilyHost &host);
};

} // namespace vm
