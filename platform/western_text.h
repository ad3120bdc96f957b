// The system's single-byte Western character set (Windows-1252) and UTF-8. Programs hold their
// strings as single bytes in that set; source files may be written in UTF-8, and terminals and text
// files expect UTF-8. These conversions sit at those borders only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The byte that stands for a character the Western set cannot hold.
inline constexpr char kUnrepresentable = '?';

// The Western byte of a Unicode code point; -1 when the set has no such character.
int westernByteOf(uint32_t codePoint);
// The Unicode code point of a Western byte (the five unassigned bytes keep their own value).
uint32_t codePointOfWestern(unsigned char byte);

// True when the text holds a byte of 0x80 or above (plain ASCII needs no conversion either way).
bool hasHighBytes(std::string_view text);

// True when the text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text);

// Converts UTF-8 to the Western set in place (the text can only shrink). A character the set cannot
// hold, and a malformed sequence, becomes kUnrepresentable; `onUnrepresentable` (when given) hears
// the byte offset in the converted text of each one, in order.
template <class Report> void utf8ToWesternInPlace(std::string &text, Report &&onUnrepresentable);
void utf8ToWesternInPlace(std::string &text);

// Western bytes as UTF-8.
std::string westernToUtf8(std::string_view text);

// --- implementation of the template --------------------------------------------------------------

// The length of the well-formed sequence that starts at `p` and its code point; 0 when malformed.
size_t decodeUtf8(std::string_view text, size_t p, uint32_t &codePoint);

template <class Report> void utf8ToWesternInPlace(std::string &text, Report &&onUnrepresentable) {
    size_t out = 0;
    for (size_t p = 0; p < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[p]);
        if (c < 0x80) {
            text[out++] = static_cast<char>(c);
            ++p;
            continue;
        }
        uint32_t codePoint = 0;
        const size_t length = decodeUtf8(text, p, codePoint);
        const int byte = length ? westernByteOf(codePoint) : -1;
        if (byte < 0)
            onUnrepresentable(out);
        text[out++] = byte < 0 ? kUnrepresentable : static_cast<char>(byte);
        p += length ? length : 1;
    }
    text.resize(out);
}

} // namespace platform
