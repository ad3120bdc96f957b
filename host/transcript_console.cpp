#include "host/transcript_console.h"

#include <cstdio>

#include "platform/western_text.h"

namespace host {

TranscriptConsole::~TranscriptConsole() {
    finish();
}

bool TranscriptConsole::openFile(const std::string &path, std::string &error) {
    if (file_.open(path, &error))
        return true;
    error = "cannot write the console transcript " + path + " (" + error + ")";
    return false;
}

// A line goes out as soon as it is finished. A failed write is remembered by the file, which then
// drops the rest and refuses to be put in place.
void TranscriptConsole::emit(const std::string &bytes) {
    if (file_.isOpen()) {
        file_.write(bytes);
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void TranscriptConsole::print(const std::string &text, bool stayOnLine, bool, bool) {
    size_t x = static_cast<size_t>(cursorX_);
    if (line_.size() < x)
        line_.resize(x, ' ');
    line_.replace(x, std::min(text.size(), line_.size() - x), text);
    cursorX_ = static_cast<int>(x + text.size());
    if (!stayOnLine) {
        emit(platform::westernToUtf8(line_) + "\n");
        line_.clear();
        cursorX_ = 0;
    }
}

void TranscriptConsole::erase(int startX, int length) {
    if (startX < 0 || length <= 0 || static_cast<size_t>(startX) >= line_.size())
        return;
    size_t end = std::min(line_.size(), static_cast<size_t>(startX) + static_cast<size_t>(length));
    if (end == line_.size())
        line_.resize(static_cast<size_t>(startX));
    else
        line_.replace(static_cast<size_t>(startX), end - startX, end - startX, ' ');
}

bool TranscriptConsole::finish(std::string *error) {
    if (finished_)
        return true;
    finished_ = true;
    if (!line_.empty())
        emit(platform::westernToUtf8(line_));
    line_.clear();
    // Output each run makes afresh: not forced to the disk before the rename.
    return !file_.isOpen() || file_.commit(platform::Durability::Unsynced, error);
}

} // namespace host
