// The lines of a text file the platform reads (input scripts, recordings), taken one by one by a
// parser that reports a bad line as "file:line: message".
#pragma once

#include <sstream>
#include <string>
#include <utility>

namespace platform {

class TextLines {
  public:
    // `error` receives the message of fail().
    TextLines(const std::string &text, std::string fileName, std::string &error)
        : lines_(text), fileName_(std::move(fileName)), error_(error) {}

    // The next line without its line end ("\n" or "\r\n"); false after the last.
    bool next(std::string &line) {
        if (!std::getline(lines_, line))
            return false;
        ++number_;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }
    // The number of the line read last, from 1; 0 before the first.
    int number() const { return number_; }

    // Reports the line read last as bad; false, for `return lines.fail("...")`.
    bool fail(const std::string &message) const {
        error_ = fileName_ + ":" + std::to_string(number_) + ": " + message;
        return false;
    }

  private:
    std::istringstream lines_;
    std::string fileName_;
    std::string &error_;
    int number_ = 0;
};

} // namespace platform
