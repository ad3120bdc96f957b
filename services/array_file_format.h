// Array files, in their two forms: the raw 32-bit elements of an integer or real array, and the
// lines of a string array (each element followed by a carriage return and a line feed).
//
// A file read into an array comes from the user, so it is read only as far as the array reaches:
// however large the file, no more than the array's elements (and one line) are ever held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/byte_stream.h"

namespace services::arrays {

// The longest line a string element takes (a string value's limit); a longer line goes on as the
// next element.
constexpr size_t kMaxLine = 255;

// Reads little-endian 32-bit words into `count` elements of 4 bytes (integers or reals) from the
// first, as far as either lasts; the rest become 0.
void readWords(ByteSource &in, void *elements, size_t count);
// The bytes of a saved integer or real array: every element as a little-endian 32-bit word.
std::string wordsOf(const void *elements, size_t count);

// The lines of an array file, read as they are needed. A line ends before a carriage return or a line
// feed, after 255 characters, or at the end of the data; the run of carriage returns and line feeds
// after a line is skipped, so empty lines between lines are dropped.
class LineReader {
  public:
    explicit LineReader(ByteSource &in) : in_(in) {}
    // The next line; false at the end of the data.
    bool next(std::string &line);

  private:
    bool fill();
    ByteSource &in_;
    char buffer_[4096];
    size_t at_ = 0, end_ = 0;
    bool lineEnded_ = false; // the last line ended at a line break whose run is not skipped yet
};

// The bytes of a saved string array: every element's text (nothing for an element that holds no
// string) followed by a carriage return and a line feed.
std::string linesOf(const char *const *elements, size_t count);

} // namespace services::arrays
