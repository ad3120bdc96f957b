/*
 * Converts array elements to and from the two file forms. readWords decodes little-endian words
 * through a fixed piece buffer and zero-fills whatever it did not reach, and wordsOf encodes them
 * back. LineReader pulls lines from a buffered source only as they are asked for; it keeps a flag
 * between calls so that the break run after a line is skipped on the next call. linesOf joins the
 * elements with CRLF.
 */
#include "services/array_file_format.h"

#include <cstring>

namespace services::arrays {
namespace {

bool isLineBreak(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

void readWords(ByteSource &in, void *elements, size_t count) {
    char *into = static_cast<char *>(elements);
    uint8_t piece[4096];
    size_t filled = 0;
    while (filled < count) {
        // A whole number of words, at most 1024; count 3 with nothing filled asks for 12 bytes.
        const size_t want = std::min(sizeof piece / 4, count - filled) * 4;
        const size_t got = in.read(piece, want);
        for (size_t k = 0; k + 4 <= got; k += 4, ++filled) {
            const uint32_t word = uint32_t(piece[k]) | uint32_t(piece[k + 1]) << 8 | uint32_t(piece[k + 2]) << 16 |
                                  uint32_t(piece[k + 3]) << 24;
            std::memcpy(into + filled * 4, &word, 4);
        }
        // A short read ends the input, and a trailing partial word of 1 to 3 bytes is dropped.
        if (got < want)
            break;
    }
    // When every element was filled, count - filled is 0 and nothing is cleared.
    std::memset(into + filled * 4, 0, (count - filled) * 4);
}

std::string wordsOf(const void *elements, size_t count) {
    const char *from = static_cast<const char *>(elements);
    std::string bytes(count * 4, '\0');
    for (size_t k = 0; k < count; ++k) {
        uint32_t word;
        std::memcpy(&word, from + k * 4, 4);
        for (size_t b = 0; b < 4; ++b)
            bytes[k * 4 + b] = static_cast<char>(word >> (8 * b));
    }
    return bytes;
}

bool LineReader::fill() {
    // Reads more only once the buffer is used up, and returns false only when the source gives
    // nothing.
    if (at_ < end_)
        return true;
    at_ = 0;
    end_ = in_.read(buffer_, sizeof buffer_);
    return end_ > 0;
}

bool LineReader::next(std::string &line) {
    line.clear();
    if (lineEnded_) {
        while (fill() && isLineBreak(buffer_[at_]))
            ++at_;
        lineEnded_ = false;
    }
    if (!fill())
        return false;
    // 300 characters without a break give a 255-character line, then a 45-character one.
    while (line.size() < kMaxLine && fill() && !isLineBreak(buffer_[at_]))
        line += buffer_[at_++];
    // A full line goes on as the next one unless a line break follows it.
    lineEnded_ = fill() && isLineBreak(buffer_[at_]);
    return true;
}

std::string linesOf(const char *const *elements, size_t count) {
    std::string bytes;
    for (size_t k = 0; k < count; ++k) {
        if (elements[k])
            bytes += elements[k];
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace services::arrays
