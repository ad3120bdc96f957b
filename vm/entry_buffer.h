// The text-entry buffer: every character typed since it was last cleared, always zero-terminated.
// It starts with room for 256 bytes; when the room minus 5 is less than the length, the room doubles
// before the next character goes in.
//
// The input statement takes the characters from here one at a time, in the order they were typed,
// so none is lost when several arrive within one frame; it keeps its own place in the buffer. What
// the program has read from the keyboard in another way is passed over, so a game's key presses do
// not turn up in a later input.
#pragma once

#include <string>
#include <vector>

namespace vm {

class EntryBuffer {
  public:
    static constexpr size_t kInitialCapacity = 256;

    EntryBuffer() : bytes_(kInitialCapacity, 0) {}

    void append(char c) {
        if (bytes_.size() - 5 < length_) {
            std::vector<char> bigger(bytes_.size() * 2, 0);
            std::copy(bytes_.begin(), bytes_.begin() + static_cast<long>(length_), bigger.begin());
            bytes_.swap(bigger);
        }
        bytes_[length_++] = c;
        bytes_[length_] = 0;
    }
    void clear() {
        length_ = 0;
        bytes_[0] = 0;
        taken_ = 0;
    }
    // The next character the input statement has not taken yet (0 when there is none).
    int takeNext() { return taken_ < length_ ? static_cast<unsigned char>(bytes_[taken_++]) : 0; }
    // Lets the input statement pass over everything typed so far (the program has seen it).
    void skipTyped() { taken_ = length_; }
    // How many characters the input statement has still to take.
    size_t untaken() const { return length_ - taken_; }
    std::string text() const { return std::string(bytes_.data(), length_); }
    size_t length() const { return length_; }
    size_t capacity() const { return bytes_.size(); }
    // The byte after the text (always 0).
    char terminator() const { return bytes_[length_]; }

  private:
    std::vector<char> bytes_;
    size_t length_ = 0;
    size_t taken_ = 0;
};

} // namespace vm
