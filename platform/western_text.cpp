/*
 * Maps single bytes of the Western set to Unicode code points and back, and converts whole strings
 * of those bytes to and from UTF-8. decodeUtf8 is the only UTF-8 reader here. isValidUtf8 and the
 * in-place converter in the header both step through text with it, while westernToUtf8 encodes
 * each byte through codePointOfWestern. hasHighBytes lets callers skip either conversion for pure
 * ASCII text.
 */
#include "platform/western_text.h"

#include <cstring>

namespace platform {

namespace {

// Bytes 0x80 to 0x9F of the Western set; 0 marks the five bytes the set leaves unassigned.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

int westernByteOf(uint32_t codePoint) {
    // Below 0x80 and from 0xA0 to 0xFF the byte equals the code point, so only 0x80 to 0x9F and
    // larger values need the table.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    // The five unassigned bytes stand for the control characters of their own value.
    if (codePoint >= 0x80 && codePoint < 0xA0 && kHighControls[codePoint - 0x80] == 0)
        return static_cast<int>(codePoint);
    // A linear search of the 32 entries. A code point of 0x80 or more can never match a zero
    // entry.
    for (int k = 0; k < 32; ++k)
        if (kHighControls[k] == codePoint)
            return 0x80 + k;
    return -1;
}

uint32_t codePointOfWestern(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0 && kHighControls[byte - 0x80] != 0)
        return kHighControls[byte - 0x80];
    return byte;
}

bool hasHighBytes(std::string_view text) {
    // Eight bytes at a time: a source file is mostly ASCII and this runs on every compile.
    constexpr uint64_t kTop = 0x8080808080808080ull;
    // Copying eight bytes into a word with memcpy avoids an unaligned read. Testing the top bit of
    // every byte gives the same answer in either byte order.
    size_t p = 0;
    for (; p + 8 <= text.size(); p += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + p, 8);
        if (word & kTop)
            return true;
    }
    // The last zero to seven bytes are checked one at a time.
    for (; p < text.size(); ++p)
        if (static_cast<unsigned char>(text[p]) >= 0x80)
            return true;
    return false;
}

// Precondition: p is inside text. A 0xC0 or 0xC1 lead could only start an overlong two-byte form,
// and a lead past 0xF4 only a value past U+10FFFF, so both are refused at once.
size_t decodeUtf8(std::string_view text, size_t p, uint32_t &codePoint) {
    const unsigned char lead = static_cast<unsigned char>(text[p]);
    size_t length;
    uint32_t value, minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (p + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[p + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Example: C3 A9 starts with value 0x03, then (0x03 << 6) | 0x29 = 0xE9, with length 2.
        value = (value << 6) | (next & 0x3F);
    }
    // Catches what the lead byte alone cannot. E0 80 80 decodes to 0, which is under the 0x800
    // minimum, and ED A0 80 decodes to the surrogate 0xD800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

bool isValidUtf8(std::string_view text) {
    for (size_t p = 0; p < text.size();) {
        if (static_cast<unsigned char>(text[p]) < 0x80) {
            ++p;
            continue;
        }
        uint32_t codePoint;
        const size_t length = decodeUtf8(text, p, codePoint);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

void utf8ToWesternInPlace(std::string &text) {
    utf8ToWesternInPlace(text, [](size_t) {});
}

std::string westernToUtf8(std::string_view text) {
    if (!hasHighBytes(text))
        return std::string(text);
    std::string out;
    // Only an estimate of the grown size; the string still grows past it when more bytes need two
    // or three UTF-8 bytes.
    out.reserve(text.size() + text.size() / 2);
    for (char c : text) {
        const uint32_t codePoint = codePointOfWestern(static_cast<unsigned char>(c));
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            // Example: byte 0xE9 becomes 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (codePoint >> 6));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            // The table holds 16-bit values and other bytes are at most 0xFF, so no code point
            // here passes 0xFFFF and three UTF-8 bytes always suffice.
            out += static_cast<char>(0xE0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return out;
}

} // namespace platform
