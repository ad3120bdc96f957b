/*
 * Serves the Platform through one back-end while keeping input state itself and linking recording
 * and replay. millis and pollEvent take time and events from the replay while it lasts and from
 * the back-end afterwards, and hand each result to the recorder. track updates keys, buttons,
 * pointer and wheel from every event taken, so keyDown and the mouse queries reflect replayed
 * events too.
 */
#include "platform/session.h"

namespace platform {

Session::Session(std::unique_ptr<Backend> backend, std::unique_ptr<Recorder> recorder, std::unique_ptr<Replay> replay)
    : backend_(std::move(backend)), recorder_(std::move(recorder)), replay_(std::move(replay)) {}

Session::~Session() {
    // The destructor finishes the recording but drops any failure; finishOutputs reports it.
    if (recorder_)
        recorder_->finish();
}

std::vector<std::string> Session::finishOutputs() {
    std::vector<std::string> failures;
    std::string why;
    if (recorder_ && !recorder_->finish(&why))
        failures.push_back(why);
    if (std::string frames = backend_->outputFailure(); !frames.empty())
        failures.push_back(frames);
    return failures;
}

uint32_t Session::millis() {
    uint32_t now;
    if (replay_ && !liveClock_) {
        // When the replay has no reading, the last value repeats; once the replay is finished the
        // live clock takes over from that value.
        if (!replay_->clock(now)) {
            now = lastMillis_;
            if (replay_->finished()) {
                liveClock_ = true;
                liveBaseMicros_ = backend_->clockMicros();
                liveBaseMillis_ = lastMillis_;
            }
        }
    } else if (liveClock_) {
        // Example: last replayed reading 5000 ms, back-end at 80,000,000 µs at the switch;
        // 1,500,000 µs later this yields 5000 + 1500 = 6500.
        now = liveBaseMillis_ + static_cast<uint32_t>((backend_->clockMicros() - liveBaseMicros_) / 1000);
    } else {
        now = static_cast<uint32_t>(backend_->clockMicros() / 1000);
    }
    lastMillis_ = now;
    if (recorder_)
        recorder_->clock(now);
    return now;
}

void Session::waitUntil(uint32_t deadline) {
    if (replay_) {
        // The replayed clock already holds the recorded time; wait only as long as the recorded run did.
        uint32_t ahead = deadline > lastMillis_ ? deadline - lastMillis_ : 0;
        if (ahead > 0)
            backend_->waitUntilMicros(backend_->clockMicros() + uint64_t(ahead) * 1000);
        return;
    }
    // Without a replay, millis is the back-end clock in milliseconds, so the deadline converts
    // directly to back-end microseconds.
    backend_->waitUntilMicros(uint64_t(deadline) * 1000);
}

bool Session::pollEvent(Event &event) {
    bool got = false;
    if (replay_ && !replay_->finished()) {
        // The live back-end is still drained so the window stays responsive; only closing it counts.
        Event live;
        while (backend_->nextEvent(live, frames_))
            if (live.type == EventType::Quit)
                quit_ = true;
        // Only a result of 1 counts as an event.
        got = replay_->poll(event) == 1;
    } else {
        got = backend_->nextEvent(event, frames_);
    }
    if (recorder_) {
        if (got)
            recorder_->event(event);
        else
            recorder_->noEvent();
    }
    if (got)
        track(event);
    return got;
}

void Session::warpMouse(int x, int y) {
    // The position is ours at once; the back-end moves the real pointer to match.
    mouseX_ = x;
    mouseY_ = y;
    backend_->warpMouse(x, y);
}

void Session::track(const Event &event) {
    switch (event.type) {
    case EventType::KeyDown:
    case EventType::KeyUp:
        // Codes outside 0..kKeyCount-1 are ignored.
        if (event.a >= 0 && event.a < kKeyCount)
            keys_[event.a] = event.type == EventType::KeyDown;
        break;
    case EventType::MouseMove:
        mouseX_ = event.a;
        mouseY_ = event.b;
        break;
    case EventType::MouseDown:
    case EventType::MouseUp: {
        // Buttons 1, 2 and 3 map to bits 1, 2 and 4; any other number gives 0 and changes nothing.
        int bit = event.a == 1 ? 1 : event.a == 2 ? 2 : event.a == 3 ? 4 : 0;
        if (event.type == EventType::MouseDown)
            buttons_ |= bit;
        else
            buttons_ &= ~bit;
        break;
    }
    case EventType::MouseWheel:
        wheel_ += event.a;
        break;
    case EventType::FocusLost:
        // Keys released while another window has the focus never reach us: forget them all.
        keys_.fill(false);
        buttons_ = 0;
        break;
    default:
        break;
    }
}

} // namespace platform
