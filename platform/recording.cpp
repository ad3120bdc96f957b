/*
 * Writes and reads a record of what a run asked of the clock and the event queue. Recorder builds
 * text lines after a header line: repeated equal clock readings and repeated empty polls collapse
 * into one "c value count" or "n count" line, and each event is one "e type a b" line. The text
 * reaches the file in 64 KiB pieces and at finish. Replay parses such text into entries and hands
 * them back in order, with next_ and usedOfNext_ marking how much of the current run is used.
 */
#include "platform/recording.h"

#include <sstream>

#include "platform/files.h"
#include "platform/text_lines.h"

namespace platform {

namespace {
constexpr const char *kRecordingHeader = "zorvane-recording 1";
// Entries gather in memory and go to the file in pieces this large, and at the end.
constexpr size_t kPieceSize = 64 * 1024;
} // namespace

Recorder::~Recorder() {
    finish();
}

bool Recorder::open(const std::string &path, std::string &error) {
    if (!file_.open(path, &error)) {
        error = "cannot write the recording " + path + " (" + error + ")";
        return false;
    }
    pending_ = kRecordingHeader;
    pending_ += '\n';
    return true;
}

void Recorder::writeWhenLarge() {
    if (pending_.size() >= kPieceSize) {
        file_.write(pending_);
        pending_.clear();
    }
}

void Recorder::flushRun() {
    if (!file_.isOpen() || !runKind_)
        return;
    // Example: clock(10) twice, noEvent() three times and then an event give "c 10 2", "n 3" and
    // the event line.
    if (runKind_ == 'c')
        pending_ += "c " + std::to_string(runValue_) + " " + std::to_string(runCount_) + "\n";
    else
        pending_ += "n " + std::to_string(runCount_) + "\n";
    writeWhenLarge();
    runKind_ = 0;
    runCount_ = 0;
}

void Recorder::clock(uint32_t millis) {
    // Only an equal reading extends a clock run; any other reading, and any other call, ends it.
    if (runKind_ == 'c' && runValue_ == millis) {
        ++runCount_;
        return;
    }
    flushRun();
    runKind_ = 'c';
    runValue_ = millis;
    runCount_ = 1;
}

void Recorder::noEvent() {
    if (runKind_ == 'n') {
        ++runCount_;
        return;
    }
    flushRun();
    runKind_ = 'n';
    runCount_ = 1;
}

void Recorder::event(const Event &e) {
    // The pending run is written first, so the file keeps the order of the calls.
    flushRun();
    if (!file_.isOpen())
        return;
    pending_ +=
        std::string("e ") + eventTypeName(e.type) + " " + std::to_string(e.a) + " " + std::to_string(e.b) + "\n";
    writeWhenLarge();
}

bool Recorder::finish(std::string *error) {
    // Fails when the file is not open, which also covers a Recorder that was never opened, as in
    // the destructor's call.
    if (!file_.isOpen()) {
        if (error)
            *error = "the recording was finished already";
        return false;
    }
    flushRun();
    // Everything pending is written before the commit, which asks for synced durability.
    file_.write(pending_);
    pending_.clear();
    return file_.commit(Durability::Synced, error);
}

bool Replay::load(const std::string &path, std::string &error) {
    std::string text;
    if (!readFile(path, text)) {
        error = "cannot read the recording " + path;
        return false;
    }
    return parse(text, path, error);
}

bool Replay::parse(const std::string &text, const std::string &fileName, std::string &error) {
    entries_.clear();
    next_ = usedOfNext_ = 0;
    TextLines lines(text, fileName, error);
    for (std::string line; lines.next(line);) {
        // The first line must be exactly the header; blank lines after it are skipped.
        if (lines.number() == 1) {
            if (line != kRecordingHeader)
                return lines.fail("not a zorvane recording");
            continue;
        }
        std::istringstream words(line);
        std::string kind, rest;
        if (!(words >> kind))
            continue;
        Entry entry{kind[0]};
        if (kind == "c") {
            unsigned long long value, count;
            // Counts must be at least 1 so that consume always moves on, and clock values must fit
            // in 32 bits.
            if (!(words >> value >> count) || value > UINT32_MAX || count == 0)
                return lines.fail("bad clock entry");
            entry.value = static_cast<uint32_t>(value);
            entry.count = count;
        } else if (kind == "n") {
            unsigned long long count;
            if (!(words >> count) || count == 0)
                return lines.fail("bad no-event entry");
            entry.count = count;
        } else if (kind == "e") {
            std::string type;
            if (!(words >> type >> entry.event.a >> entry.event.b))
                return lines.fail("bad event entry");
            entry.event.type = eventTypeFromName(type);
            if (entry.event.type == EventType::None)
                return lines.fail("unknown event '" + type + "'");
            // Key events must carry a scan code from 0 up to, but not including, kKeyCount.
            if ((entry.event.type == EventType::KeyDown || entry.event.type == EventType::KeyUp) &&
                (entry.event.a < 0 || entry.event.a >= kKeyCount))
                return lines.fail("scan code out of range");
        } else {
            return lines.fail("unknown entry '" + kind + "'");
        }
        // Anything after the expected fields makes the line bad.
        if (words >> rest)
            return lines.fail("unexpected '" + rest + "'");
        entries_.push_back(entry);
    }
    if (lines.number() == 0)
        return lines.fail("not a zorvane recording");
    return true;
}

void Replay::consume() {
    // Example: an entry "c 10 2" serves two readings; the second one makes usedOfNext_ 2, reaching
    // the count, so next_ moves on.
    if (++usedOfNext_ >= entries_[next_].count) {
        ++next_;
        usedOfNext_ = 0;
    }
}

bool Replay::clock(uint32_t &millis) {
    // Polls recorded before this reading were taken by a run that is no longer in step; skip them
    // rather than stall, so a diverging replay still ends.
    while (next_ < entries_.size() && entries_[next_].kind == 'n') {
        ++next_;
        usedOfNext_ = 0;
    }
    // Returns false at the end of the entries, or when the next entry is an event, so the run must
    // take its events first.
    if (next_ >= entries_.size() || entries_[next_].kind != 'c')
        return false;
    millis = entries_[next_].value;
    consume();
    return true;
}

// Returns -1 at the end and 1 with an event. It returns 0 for a recorded empty poll, which it uses
// up, and 0 without using anything when a clock reading comes next.
int Replay::poll(Event &event) {
    if (next_ >= entries_.size())
        return -1;
    const Entry &entry = entries_[next_];
    if (entry.kind == 'e') {
        event = entry.event;
        consume();
        return 1;
    }
    if (entry.kind == 'n')
        consume();
    return 0;
}

} // namespace platform
