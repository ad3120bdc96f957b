#include "net/ftp_listing.h"

#include <array>
#include <limits>

namespace net {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool allDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

// Decimal digits to a number that stops at UINT64_MAX instead of wrapping.
uint64_t saturatingNumber(std::string_view digits) {
    uint64_t value = 0;
    for (char c : digits) {
        const uint64_t digit = uint64_t(c - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return std::numeric_limits<uint64_t>::max();
        value = value * 10 + digit;
    }
    return value;
}

// A name the program can ask for again in the listed folder: not empty, not the folder itself or
// its parent, no folder separator and no control character (which could end a command line).
bool usableName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '/')
            return false;
    }
    return true;
}

// The text split at runs of blanks; each word remembers where it ends in the text.
struct Word {
    std::string_view text;
    size_t end;
};

std::vector<Word> wordsOf(std::string_view line, size_t most) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size() && words.size() < most) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            words.push_back({line.substr(start, i - start), i});
    }
    return words;
}

bool isMonth(std::string_view word) {
    static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    for (std::string_view month : kMonths)
        if (equalsIgnoringCase(word, month))
            return true;
    return false;
}

// "12:30" or "12:30:59".
bool isClockTime(std::string_view word) {
    return word.size() >= 4 && word.size() <= 8 && word.find(':') != std::string_view::npos &&
           word.find_first_not_of("0123456789:") == std::string_view::npos;
}

// "2020-01-31".
bool isIsoDate(std::string_view word) {
    return word.size() == 10 && allDigits(word.substr(0, 4)) && word[4] == '-' && allDigits(word.substr(5, 2)) &&
           word[7] == '-' && allDigits(word.substr(8, 2));
}

// Where the date of a Unix line ends: after "Jan 31 12:30", "Jan 31 2020" or "2020-01-31 12:30".
// `at` is the index of the word holding the size; npos when the line has no date.
size_t unixDateEnd(const std::vector<Word> &words, size_t &at) {
    for (size_t i = 2; i + 1 < words.size(); ++i) {
        if (!allDigits(words[i - 1].text))
            continue;
        if (isMonth(words[i].text) && i + 2 < words.size() && allDigits(words[i + 1].text) &&
            words[i + 1].text.size() <= 2 &&
            (isClockTime(words[i + 2].text) || (allDigits(words[i + 2].text) && words[i + 2].text.size() == 4))) {
            at = i - 1;
            return words[i + 2].end;
        }
        if (isIsoDate(words[i].text) && isClockTime(words[i + 1].text)) {
            at = i - 1;
            return words[i + 1].end;
        }
    }
    return std::string_view::npos;
}

bool parseUnixLine(std::string_view line, ListingEntry &entry) {
    static constexpr std::string_view kTypes = "-dlbcps";
    if (line.size() < 10 || kTypes.find(line[0]) == std::string_view::npos)
        return false;
    // The permissions, links, owner, group, size and a three-word date come first; some servers
    // leave out the group or add a column, none adds more than a few.
    const std::vector<Word> words = wordsOf(line, 12);
    size_t sizeWord = 0;
    const size_t dateEnd = unixDateEnd(words, sizeWord);
    if (dateEnd == std::string_view::npos || dateEnd >= line.size())
        return false;
    // The name follows the date after one blank, and may itself start with blanks.
    std::string_view name = line.substr(dateEnd + 1);
    if (line[0] == 'l') {
        const size_t arrow = name.find(" -> ");
        if (arrow != std::string_view::npos)
            name = name.substr(0, arrow);
    }
    if (!usableName(name))
        return false;
    entry.name = std::string(name);
    entry.directory = line[0] == 'd';
    entry.size = entry.directory ? 0 : saturatingNumber(words[sizeWord].text);
    return true;
}

// "01-31-20" or "01/31/2020".
bool isDosDate(std::string_view word) {
    return word.size() >= 8 && word.size() <= 10 && isDigit(word[0]) &&
           word.find_first_not_of("0123456789-/") == std::string_view::npos;
}

// "10:30AM", "10:30PM" or "22:30".
bool isDosTime(std::string_view word) {
    if (word.size() > 2) {
        std::string_view end = word.substr(word.size() - 2);
        if (equalsIgnoringCase(end, "am") || equalsIgnoringCase(end, "pm"))
            word.remove_suffix(2);
    }
    return isClockTime(word);
}

bool parseDosLine(std::string_view line, ListingEntry &entry) {
    const std::vector<Word> words = wordsOf(line, 3);
    if (words.size() < 3 || !isDosDate(words[0].text) || !isDosTime(words[1].text))
        return false;
    const bool directory = equalsIgnoringCase(words[2].text, "<dir>");
    if (!directory && !allDigits(words[2].text))
        return false;
    const size_t start = line.find_first_not_of(" \t", words[2].end);
    if (start == std::string_view::npos)
        return false;
    std::string_view name = line.substr(start);
    if (!usableName(name))
        return false;
    entry.name = std::string(name);
    entry.directory = directory;
    entry.size = directory ? 0 : saturatingNumber(words[2].text);
    return true;
}

} // namespace

bool parseFactsLine(std::string_view line, ListingEntry &entry) {
    // Facts end at the first blank; the name is everything after it.
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return false;
    std::string_view facts = line.substr(0, blank);
    std::string_view name = line.substr(blank + 1);
    bool directory = false;
    uint64_t size = 0;
    while (!facts.empty()) {
        const size_t end = facts.find(';');
        std::string_view fact = facts.substr(0, end);
        facts = end == std::string_view::npos ? std::string_view() : facts.substr(end + 1);
        const size_t equals = fact.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = fact.substr(0, equals);
        std::string_view value = fact.substr(equals + 1);
        if (equalsIgnoringCase(key, "type")) {
            // The listed folder and its parent are not entries of it.
            if (equalsIgnoringCase(value, "cdir") || equalsIgnoringCase(value, "pdir"))
                return false;
            directory = equalsIgnoringCase(value, "dir");
        } else if (equalsIgnoringCase(key, "size") && allDigits(value)) {
            size = saturatingNumber(value);
        }
    }
    if (!usableName(name))
        return false;
    entry.name = std::string(name);
    entry.directory = directory;
    entry.size = directory ? 0 : size;
    return true;
}

bool parsePlainLine(std::string_view line, ListingEntry &entry) {
    return parseUnixLine(line, entry) || parseDosLine(line, entry);
}

bool parseListing(std::string_view text, ListingFormat format, std::vector<ListingEntry> &entries, size_t maxEntries) {
    size_t taken = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ListingEntry entry;
        const bool read = format == ListingFormat::Facts ? parseFactsLine(line, entry) : parsePlainLine(line, entry);
        if (!read)
            continue;
        if (taken == maxEntries)
            return false;
        entries.push_back(std::move(entry));
        ++taken;
    }
    return true;
}

int32_t programSize(const ListingEntry &entry) {
    return entry.size <= uint64_t(std::numeric_limits<int32_t>::max()) ? int32_t(entry.size) : 0;
}

} // namespace net
