/*
 * Runs the program without a screen. Time is either the wall clock since construction or a virtual
 * microsecond counter, which moves with executed instructions, pacing waits and each reading.
 * Input comes from script events released by frame count. present() passes the frame number on to
 * the scripted controllers, whose steps are keyed by frame, and saves the frame as a numbered PNG
 * when a frame folder was given.
 */
#include "platform/headless/headless_backend.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/headless/png_writer.h"

namespace platform::headless {
namespace {
// steady_clock, so the realtime clock never runs backwards when the system time is changed.
uint64_t wallMicros() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

HeadlessBackend::HeadlessBackend(bool realtime, std::vector<ScriptEvent> script, std::string frameFolder,
                                 std::vector<ControllerStep> controllerSteps)
    : realtime_(realtime), script_(std::move(script)), frameFolder_(std::move(frameFolder)),
      controllers_(std::move(controllerSteps)) {
    startMicros_ = wallMicros();
}

uint64_t HeadlessBackend::clockMicros() {
    if (realtime_)
        return wallMicros() - startMicros_;
    // Each reading adds one microsecond, so a loop that only polls the clock still sees it move.
    return ++virtualMicros_;
}

// The remainder is carried over: with 7 pending and 25 added, 32 become 3 microseconds and 2 stay
// pending.
void HeadlessBackend::addInstructions(uint64_t count) {
    pendingInstructions_ += count;
    virtualMicros_ += pendingInstructions_ / kInstructionsPerMicro;
    pendingInstructions_ %= kInstructionsPerMicro;
}

void HeadlessBackend::waitUntilMicros(uint64_t deadline) {
    if (!realtime_) {
        // Virtual time jumps straight to the deadline without waiting, and never moves backwards.
        if (virtualMicros_ < deadline)
            virtualMicros_ = deadline;
        return;
    }
    uint64_t now = clockMicros();
    if (deadline > now)
        std::this_thread::sleep_for(std::chrono::microseconds(deadline - now));
}

bool HeadlessBackend::nextEvent(Event &event, uint64_t framesPresented) {
    // script_ is sorted by frame, so stopping at the first event of a later frame is enough; each
    // call hands out one event.
    if (nextScripted_ >= script_.size() || script_[nextScripted_].frame > framesPresented)
        return false;
    event = script_[nextScripted_++].event;
    return true;
}

void HeadlessBackend::present(const uint32_t *pixels, uint64_t frameNumber) {
    // The controllers are told before the folder check, so their steps advance even when no frames
    // are saved.
    controllers_.setFramesPresented(frameNumber);
    if (frameFolder_.empty() || !pixels)
        return;
    char name[32];
    // Six zero-padded digits keep frame files in order when sorted by name; larger numbers just
    // get longer. The buffer holds "/frame-", 20 digits, ".png" and the terminator: 32 bytes.
    std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frameNumber));
    std::string error;
    // Kept for the end of the run, which reports it once: a full disk should not bury the
    // program's own output under repeats. Later frames are still tried (the disk may have room again).
    if (!writePng(frameFolder_ + name, pixels, kScreenWidth, kScreenHeight, &error) && frameWriteFailure_.empty())
        frameWriteFailure_ = "cannot save frames: " + error;
}

bool HeadlessBackend::setClipboardText(const std::string &text) {
    clipboard_ = text;
    return true;
}

bool HeadlessBackend::messageBox(const std::string &caption, const std::string &text, MessageIcon) {
    messageToStderr(caption, text);
    return false;
}

} // namespace platform::headless
